#!/usr/bin/env bash
# One end-to-end scenario: the shipped updater under Wine against the servers of e2e_env.sh,
# with the sample main program installed, the registry set in the test prefix, releases
# published with the release tool, and the UI driver standing in for the user. Pictures of the
# windows at each stage go to ENV/screenshots.
# usage: scenario.sh NAME ENV WINE_RUN DRIVER ZKC
set -u
name=$1 env=$(realpath -m "$2") wine_run=$3 driver=$4 zkc=$5
bin="$env/build/bin"
updater_bin=$bin
case $name in signed*) updater_bin="$env/build-signed/bin" ;; esac  # the build that trusts release.key
run="$env/runs/$name"
shots="$env/screenshots"
rm -rf "$run" && mkdir -p "$run/install" "$run/updater" "$shots"
. "$(dirname "$0")/../support/checks.sh"
. "$(dirname "$0")/../../scripts/lib/wine-session.sh"
. "$(dirname "$0")/../../scripts/lib/ftp-settings.sh"
. "$(dirname "$0")/../../scripts/lib/updater-install.sh"
shot() { wine_session_shoot "$shots/$name-$1.png" "$wine_run" "$driver" client-rect "$2" 30 || true; }  # shot NAME CLASS
sql() { mariadb --no-defaults -h127.0.0.1 -P"$(cat "$env/mariadb/port")" -uquorvex_admin -padmin quorvex -e "$1"; }
win() { winepath -w "$1" 2>/dev/null; }
reg() { "$wine_run" reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1; }
same() { cmp -s "$1" "$2"; }
logged() { grep -qF -- "$1" "$run/updater/QuorvexUpdater.log" 2>/dev/null || fail "the log lacks \"$1\""; }

cp "$bin/sample/1.5/Quorvex.exe" "$run/install/Quorvex.exe"
install_updater "$updater_bin" "$run/updater"
ftp_port=$(cat "$env/ftp-fast/port")
[ "$name" = abort ] || [ "$name" = russian ] && ftp_port=$(cat "$env/ftp-slow/port")
write_ftp_settings "$(win "$run/updater/quorvex.zkc")" "$ftp_port" "$wine_run" "$zkc" || fail "writing quorvex.zkc"
set_updater_registry "$wine_run" "$(win "$run/install")\\" '-e2e "two words"' "$([ "$name" = russian ] && echo 2 || echo 0)" ||
  fail "setting the registry values"

publish() {  # publish PROGRAM [--sign]: the only published version is PROGRAM's, signed with release.key
  sql "DELETE FROM versions;"
  local sign=()
  [ "${2:-}" = --sign ] && sign=(--sign "$(win "$env/release.key")")
  QUORVEX_PUBLISHER_DB_PASSWORD=admin "$wine_run" "$bin/quorvex-release.exe" "${sign[@]}" "$(win "$1")" \
    "$(win "$env/ftp/pub/Versions")" --db "127.0.0.1:$(cat "$env/mariadb/port")" --db-user quorvex_admin \
    --db-name quorvex >/dev/null || fail "publishing $1"
}
# publish_with_delta PROGRAM OLD [FOLDER [KEY]]: PROGRAM signed, with its delta from OLD, made by the
# release tool for Linux (the Windows build makes no deltas), into FOLDER (the served one and
# the row by default) with KEY (release.key by default).
publish_with_delta() {
  local folder=${3:-$env/ftp/pub/Versions} key=${4:-$env/release.key} db=()
  [ -z "${3:-}" ] && { sql "DELETE FROM versions;"; db=(--db "127.0.0.1:$(cat "$env/mariadb/port")" --db-user quorvex_admin --db-name quorvex); }
  QUORVEX_PUBLISHER_DB_PASSWORD=admin "$env/tools/bin/quorvex-release" publish --sign "$key" --delta-from "$2" "$1" \
    "$folder" "${db[@]}" >/dev/null || fail "publishing $1 with its delta from $2"
}
flip_byte() { /usr/bin/python3 -c "import sys; p=sys.argv[1]; b=bytearray(open(p,'rb').read()); b[len(b)//2]^=1; open(p,'wb').write(b)" "$1"; }
transferred() { grep -q "^RETR $1 " "$env/ftp-fast/transfers.log" 2>/dev/null; }
sql "DELETE FROM versions;"
rm -f "$env/ftp/pub/Versions/"*

# The updater has the desktop's shell start the program; a new Wine prefix's shell answers late.
"$wine_run" "$driver" wait-shell 60 >/dev/null || fail "the desktop's shell did not answer"
updater_pid=""
start_updater() {
  "$wine_run" "$run/updater/QuorvexUpdater.exe" >/dev/null 2>&1 &
  updater_pid=$!
}
# The updater must end by itself within the limit.
wait_updater() {
  for _ in $(seq 1 "${1:-60}" | sed 's/$/ /'); do
    kill -0 "$updater_pid" 2>/dev/null || return 0
    sleep 1
  done
  fail "the updater did not end within its limit"
  kill "$updater_pid" 2>/dev/null
}
started_line() { tr -d '\r' <"$run/install/started.txt" 2>/dev/null | tail -n 1; }
# Wine gives every process an elevated token: the updater asks the desktop's shell to start the
# program, which is then explorer.exe's child, not the updater's.
started_by_the_shell() {
  local parent
  parent=$(tr -d '\r' <"$run/install/started.parent" 2>/dev/null | tail -n 1)
  [ "$parent" = explorer.exe ] || fail "the main program was started by '$parent', not by the shell"
  logged "through the signed-in user's shell"
}
expect_box() {  # expect_box TEXT
  local got
  got=$("$wine_run" "$driver" wait-box 30 | tr -d '\r')
  [ "$got" = "$1" ] || fail "message box said '$got', expected '$1'"
}

case $name in
  main_program_open)
    publish "$bin/sample/1.6/Quorvex.exe"
    "$wine_run" "$run/install/Quorvex.exe" >/dev/null 2>&1 &
    sample_pid=$!
    "$wine_run" "$driver" wait-window TFormEnter 30 >/dev/null || fail "the sample did not open its window"
    start_updater
    shot message "#32770"
    expect_box "Close all open {Quorvex} programs to update!"
    wait_updater
    for _ in $(seq 1 30); do kill -0 "$sample_pid" 2>/dev/null || break; sleep 1; done
    kill -0 "$sample_pid" 2>/dev/null && fail "the main program's window was not closed"
    same "$run/install/Quorvex.exe" "$bin/sample/1.5/Quorvex.exe" || fail "Quorvex.exe was touched"
    [ -e "$run/install/Quorvex.temp" ] && fail "Quorvex.temp appeared"
    ;;
  nothing_published)
    start_updater
    "$wine_run" "$driver" no-box 3 || fail "a message was shown"
    wait_updater
    [ -e "$run/install/started.txt" ] && fail "the main program was started"
    same "$run/install/Quorvex.exe" "$bin/sample/1.5/Quorvex.exe" || fail "Quorvex.exe was touched"
    ;;
  database_unreachable)
    publish "$bin/sample/1.6/Quorvex.exe"
    kill -STOP "$(cat "$env/mariadb/pid")"  # accepts connections, never answers
    start_updater
    wait_updater 60
    kill -CONT "$(cat "$env/mariadb/pid")"
    [ -e "$run/install/started.txt" ] && fail "the main program was started"
    same "$run/install/Quorvex.exe" "$bin/sample/1.5/Quorvex.exe" || fail "Quorvex.exe was touched"
    ;;
  up_to_date)
    publish "$bin/sample/1.5/Quorvex.exe"
    start_updater
    shot message "#32770"
    expect_box "You have the latest version of the program installed!"
    wait_updater
    sleep 2
    case "$(started_line)" in *'-e2e "two words"') ;; *) fail "started as '$(started_line)'" ;; esac
    started_by_the_shell
    ;;
  newer)
    publish "$bin/sample/1.6/Quorvex.exe"
    start_updater
    wait_updater
    sleep 2; shot started TFormEnter
    same "$run/install/Quorvex.exe" "$bin/sample/1.6/Quorvex.exe" || fail "Quorvex.exe is not the published build"
    [ -e "$run/install/Quorvex.temp" ] && fail "Quorvex.temp is still there"
    case "$(started_line)" in *'-e2e "two words"') ;; *) fail "started as '$(started_line)'" ;; esac
    started_by_the_shell
    logged "ftp > PASS ****"
    logged "the run ends: version 65542 (1.6) is installed"
    grep -q "s3cret" "$run/updater/QuorvexUpdater.log" && fail "the log holds the FTP password"
    grep -qE "^[0-9-]{10}T[0-9:.]{12}Z QuorvexUpdater [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+ starts" \
      "$run/updater/QuorvexUpdater.log" || fail "the log does not start with the updater's version"
    ;;
  abort)
    publish "$bin/sample/1.6/Quorvex.exe"
    head -c 300000 /dev/urandom >> "$env/ftp/pub/Versions/Quorvex_65542"  # a slow, long transfer
    start_updater
    progress=$("$wine_run" "$driver" click-abort 30 | tr -d '\r') || fail "could not click Abort: $progress"
    echo "$progress"
    wait_updater
    same "$run/install/Quorvex.exe" "$bin/sample/1.5/Quorvex.exe" || fail "the previous program is not back"
    [ -e "$run/install/Quorvex.temp" ] && fail "Quorvex.temp is still there"
    [ -e "$run/install/started.txt" ] && fail "something was started"
    ;;
  not_zlib)
    publish "$bin/sample/1.6/Quorvex.exe"
    cp "$bin/sample/1.6/Quorvex.exe" "$env/ftp/pub/Versions/Quorvex_65542"
    start_updater
    expect_box "data error."
    shot restored "#32770"
    expect_box "The update could not be completed. The previous version has been restored."
    wait_updater
    same "$run/install/Quorvex.exe" "$bin/sample/1.5/Quorvex.exe" || fail "the previous program is not back"
    [ -e "$run/install/started.txt" ] && fail "something was started"
    ;;
  cut_off)
    publish "$bin/sample/1.6/Quorvex.exe"
    f="$env/ftp/pub/Versions/Quorvex_65542"; head -c $(($(stat -c %s "$f") / 2)) "$f" > "$f.cut" && mv "$f.cut" "$f"
    start_updater
    expect_box "The update could not be completed. The previous version has been restored."
    wait_updater
    same "$run/install/Quorvex.exe" "$bin/sample/1.5/Quorvex.exe" || fail "the previous program is not back"
    ;;
  second_instance)
    publish "$bin/sample/1.5/Quorvex.exe"
    start_updater
    first_pid=$updater_pid
    "$wine_run" "$driver" wait-window '#32770' 30 >/dev/null || fail "the first updater showed no message"
    start_updater  # a double click: the second must leave at once, touching nothing
    wait_updater 20
    logged "another updater is running: this one ends at once"
    same "$run/install/Quorvex.exe" "$bin/sample/1.5/Quorvex.exe" || fail "Quorvex.exe was touched"
    [ -e "$run/install/started.txt" ] && fail "the second updater started the program"
    updater_pid=$first_pid
    expect_box "You have the latest version of the program installed!"
    wait_updater
    sleep 2
    [ "$(tr -d '\r' <"$run/install/started.txt" | wc -l)" = 1 ] || fail "the program was not started exactly once"
    ;;
  relative_install_path)
    # Before, an empty or relative folder started whatever Quorvex.exe the search found first,
    # here the one beside the updater. Now the database is asked, the user told the latest
    # version is installed, and nothing is started or read by that name.
    publish "$bin/sample/1.5/Quorvex.exe"
    cp "$bin/sample/1.5/Quorvex.exe" "$run/updater/Quorvex.exe"
    for path in '.\' ''; do
      reg 'HKCU\SOFTWARE\Zantorvik\Quorvex\Update' InstallPath REG_SZ "$path"
      rm -f "$run/updater/QuorvexUpdater.log"
      (cd "$run/updater" && "$wine_run" "$run/updater/QuorvexUpdater.exe" >/dev/null 2>&1) &
      updater_pid=$!
      expect_box "You have the latest version of the program installed!"
      wait_updater
      [ -e "$run/updater/started.txt" ] && fail "a program was started for InstallPath '$path'"
      logged "nothing is started: the install folder is not an absolute path on a drive"
    done
    ;;
  share_install_path)
    # A folder on a share holds no update, whatever is published: no file there is touched, and
    # the user is told the program is up to date. Wine has no shares, so the start itself fails.
    publish "$bin/sample/1.6/Quorvex.exe"
    for path in '\\host\share\' '\\?\UNC\host\share\' '\\localhost\C$\' '\\127.0.0.1\C$\'; do
      reg 'HKCU\SOFTWARE\Zantorvik\Quorvex\Update' InstallPath REG_SZ "$path"
      rm -f "$run/updater/QuorvexUpdater.log"
      start_updater
      expect_box "You have the latest version of the program installed!"
      wait_updater
      logged "the install folder lies on a share or on a volume of another machine: no update is made there"
      same "$run/install/Quorvex.exe" "$bin/sample/1.5/Quorvex.exe" || fail "a file was touched for InstallPath '$path'"
    done
    ;;
  signed)
    publish "$bin/sample/1.6/Quorvex.exe" --sign
    start_updater
    wait_updater
    sleep 2
    same "$run/install/Quorvex.exe" "$bin/sample/1.6/Quorvex.exe" || fail "the signed release was not installed"
    case "$(started_line)" in *'-e2e "two words"') ;; *) fail "started as '$(started_line)'" ;; esac
    logged "the signature is valid, by key"
    ;;
  signed_delta)
    publish_with_delta "$bin/sample/1.6/Quorvex.exe" "$bin/sample/1.5/Quorvex.exe"
    : >"$env/ftp-fast/transfers.log"
    start_updater
    wait_updater
    sleep 2
    same "$run/install/Quorvex.exe" "$bin/sample/1.6/Quorvex.exe" || fail "the signed release was not installed from its delta"
    logged "delta from 65541 (1.5): "
    transferred Quorvex_65542.from_65541 || fail "the server sent no delta"
    transferred Quorvex_65542 && fail "the server sent the full file"
    started_by_the_shell
    ;;
  signed_delta_fallbacks)
    # Every way a delta fails ends with the full file in the same run.
    scratch="$run/scratch" && mkdir -p "$scratch"
    versions="$env/ftp/pub/Versions"
    "$env/tools/bin/quorvex-release" keygen "$scratch/foreign.key" >/dev/null
    cp "$bin/sample/1.5/Quorvex.exe" "$scratch/other-1.5.exe" && flip_byte "$scratch/other-1.5.exe"
    cp "$bin/sample/1.6/Quorvex.exe" "$scratch/other-1.6.exe" && printf 'another build' >>"$scratch/other-1.6.exe"
    # Random bytes that 1.6 and a base of 1.5 share, and the installed 1.5 lacks: a delta takes
    # them from its base.
    head -c 65536 /dev/urandom >"$scratch/tail"
    cat "$bin/sample/1.5/Quorvex.exe" "$scratch/tail" >"$scratch/tail-1.5.exe"
    cat "$bin/sample/1.6/Quorvex.exe" "$scratch/tail" >"$scratch/tail-1.6.exe"
    for case in no_delta no_signature foreign_key another_version another_program another_base corrupt cut \
                installed_differs unsigned_build; do
      rm -f "$versions"/*
      expected="$bin/sample/1.6/Quorvex.exe"
      [ "$case" = another_base ] && expected="$scratch/tail-1.6.exe"
      publish_with_delta "$expected" "$bin/sample/1.5/Quorvex.exe"
      delta="$versions/Quorvex_65542.from_65541"
      rm -rf "$scratch/pub" && mkdir -p "$scratch/pub"
      cp "$bin/sample/1.5/Quorvex.exe" "$run/install/Quorvex.exe"
      rm -f "$run/updater/QuorvexUpdater.log" "$run/install/started.txt"
      install_updater "$updater_bin" "$run/updater"
      case $case in
        no_delta) rm "$delta" "$delta.sig" ;;
        no_signature) rm "$delta.sig" ;;
        foreign_key)
          publish_with_delta "$bin/sample/1.6/Quorvex.exe" "$bin/sample/1.5/Quorvex.exe" "$scratch/pub" "$scratch/foreign.key"
          cp "$scratch/pub/Quorvex_65542.from_65541.sig" "$delta.sig" ;;
        another_version)
          publish_with_delta "$bin/sample/2.3/Quorvex.exe" "$bin/sample/1.5/Quorvex.exe" "$scratch/pub"
          cp "$scratch/pub/Quorvex_131075.from_65541" "$delta" && cp "$scratch/pub/Quorvex_131075.from_65541.sig" "$delta.sig" ;;
        another_program)
          publish_with_delta "$scratch/other-1.6.exe" "$bin/sample/1.5/Quorvex.exe" "$scratch/pub"
          cp "$scratch/pub/Quorvex_65542.from_65541" "$delta" && cp "$scratch/pub/Quorvex_65542.from_65541.sig" "$delta.sig" ;;
        another_base)
          publish_with_delta "$expected" "$scratch/tail-1.5.exe" "$scratch/pub"
          cp "$scratch/pub/Quorvex_65542.from_65541" "$delta" && cp "$scratch/pub/Quorvex_65542.from_65541.sig" "$delta.sig" ;;
        corrupt) flip_byte "$delta" ;;
        cut) head -c $(($(stat -c %s "$delta") / 2)) "$delta" >"$delta.cut" && mv "$delta.cut" "$delta" ;;
        installed_differs) cp "$scratch/other-1.5.exe" "$run/install/Quorvex.exe" ;;
        unsigned_build) install_updater "$bin" "$run/updater" ;;
      esac
      : >"$env/ftp-fast/transfers.log"
      start_updater
      wait_updater
      same "$run/install/Quorvex.exe" "$expected" || fail "$case: 1.6 was not installed"
      transferred Quorvex_65542 || fail "$case: the full file was not fetched"
      if [ "$case" = unsigned_build ]; then
        grep -q "from_" "$run/updater/QuorvexUpdater.log" && fail "$case: a delta was asked for"
      else
        logged "the delta from 65541 (1.5) was not used ("
      fi
      for pid in $(tr -d '\r' <"$run/install/started.pid" 2>/dev/null); do
        "$wine_run" "$driver" end-process "$pid" 10 >/dev/null || fail "could not end the main program $pid"
      done
      rm -f "$run/install/started.pid"
    done
    ;;
  signed_tampered)
    publish "$bin/sample/1.6/Quorvex.exe" --sign
    f="$env/ftp/pub/Versions/Quorvex_65542"
    /usr/bin/python3 -c "import sys; p=sys.argv[1]; b=bytearray(open(p,'rb').read()); b[len(b)//2]^=1; open(p,'wb').write(b)" "$f"
    start_updater
    expect_box "The downloaded file does not match its signature."
    expect_box "The update could not be completed. The previous version has been restored."
    wait_updater
    same "$run/install/Quorvex.exe" "$bin/sample/1.5/Quorvex.exe" || fail "the previous program is not back"
    [ -e "$run/install/started.txt" ] && fail "something was started"
    ;;
  russian)
    publish "$bin/sample/1.6/Quorvex.exe"
    head -c 60000 /dev/urandom >> "$env/ftp/pub/Versions/Quorvex_65542"
    start_updater
    window=$("$wine_run" "$driver" read-window 30 | tr -d '\r')
    shot downloading TFormMain
    echo "$window"
    grep -qx "caption: Обновление {Quorvex}" <<<"$window" || fail "caption"
    grep -qx "panel: Загрузка..." <<<"$window" || fail "info panel"
    grep -qx "button: Прервать" <<<"$window" || fail "Abort button"
    wait_updater 90
    ;;
  *) echo "unknown scenario $name"; exit 2 ;;
esac
# End the main programs this scenario caused to start, and only those: each recorded its own id.
for pid in $(tr -d '\r' <"$run/install/started.pid" 2>/dev/null); do
  "$wine_run" "$driver" end-process "$pid" 10 || fail "could not end the main program $pid"
done
finish "scenario $name"
