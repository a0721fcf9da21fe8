# Sourced by scripts/test, scripts/demo and the end-to-end set-up: an X display for Wine
# (Xvfb when there is none) and a private Wine prefix with its services started.
#   wine_session_display         uses $DISPLAY when it answers, else starts Xvfb and exports DISPLAY
#   wine_session_prefix PREFIX   exports WINEPREFIX and WINEDEBUG, makes the prefix once, starts its services
#   wine_session_end             stops that prefix's wineserver and the Xvfb started here, by its pid
wine_session_xvfb_pid=""

wine_session_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local numberFile
  numberFile=$(mktemp)
  # Xvfb picks a free display itself and writes its number, so two runs never race for one.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
  wine_session_xvfb_pid=$!
  local waited=0
  until [ -s "$numberFile" ]; do
    if [ $waited -ge 100 ] || ! kill -0 "$wine_session_xvfb_pid" 2>/dev/null; then
      rm -f "$numberFile"; echo "Xvfb did not start" >&2; return 1
    fi
    sleep 0.1; waited=$((waited + 1))
  done
  export DISPLAY=":$(tr -dc 0-9 <"$numberFile")"
  rm -f "$numberFile"
}

wine_session_prefix() {
  WINEPREFIX=$(realpath -m "$1")  # Wine takes only an absolute prefix
  export WINEPREFIX WINEDEBUG=-all
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "creating the Wine prefix $WINEPREFIX"
    # No Mono or Gecko: their install prompts would wait for someone to answer them.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 || echo "wineboot reported an error" >&2
    # In the session that made the prefix, Wine's COM service never reaches the desktop shell's
    # window list, through which the updater has programs started; the prefix's own server,
    # started afresh, does.
    wineserver -k >/dev/null 2>&1 || true
  fi
  wineserver -p >/dev/null 2>&1 || true  # one server for the whole session
  # Wine's own services start now, detached from any test's output pipes, so that a test
  # program's exit is not held up by helpers that inherited its pipes.
  wine wineboot >/dev/null 2>&1 || true
}

wine_session_end() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
  if [ -n "$wine_session_xvfb_pid" ]; then
    kill "$wine_session_xvfb_pid" 2>/dev/null || true
    wait "$wine_session_xvfb_pid" 2>/dev/null || true
    wine_session_xvfb_pid=""
  fi
}

# wine_session_shoot FILE DRIVER...: a picture of the part of the screen whose geometry
# (WIDTHxHEIGHT+X+Y) the UI driver command DRIVER... prints, such as a window's client area.
wine_session_shoot() {
  local file=$1 geometry
  shift
  geometry=$("$@" | tr -d '\r') || return 1
  import -window root -crop "$geometry" +repage "$file" 2>/dev/null
}
