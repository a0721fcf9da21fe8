# Sourced by scripts/test and scripts/demo: sets the machine and this checkout up first when
# they are not yet, through scripts/bootstrap. Without root it says what to run and stops.
ensure_set_up() {
  local here=$1
  "$here/scripts/bootstrap" --check && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "This machine or checkout is not set up yet. Run, as root:  $here/scripts/bootstrap" >&2
    exit 1
  fi
  echo "setting the machine up first (scripts/bootstrap)"
  "$here/scripts/bootstrap" || { echo "scripts/bootstrap failed" >&2; exit 1; }
}
