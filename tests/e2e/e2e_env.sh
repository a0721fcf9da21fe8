#!/usr/bin/env bash
# The servers and the build the end-to-end tests share:
#   start DIR SOURCE   a private MariaDB on a free port, pyftpdlib serving DIR/ftp plainly and
#                      slowed, and the shipped program built to reach that database's port; then
#                      a release key (DIR/release.key) and the updater alone built again to trust
#                      only that key (DIR/build-signed); the release tool for Linux, which makes
#                      deltas, in DIR/tools
#   stop DIR           stop the servers (the build stays, for the next run)
set -eu
trap 'echo "end-to-end set-up failed at line $LINENO: $BASH_COMMAND"' ERR
mode=$1 dir=$(realpath -m "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
case $mode in
  start)
    . "$here/../scripts/lib/wine-session.sh"
    xdpyinfo >/dev/null 2>&1 || { echo "no X display for Wine: run scripts/test, or set DISPLAY"; exit 1; }
    wine_session_prefix "${WINEPREFIX:-$here/../build/wine-prefix}" >/dev/null
    bash "$here/integration/mariadb_server.sh" start "$dir/mariadb"
    port=$(cat "$dir/mariadb/port")
    rm -rf "$dir/ftp" && mkdir -p "$dir/ftp/pub/Versions"
    bash "$here/integration/ftp_server.sh" serve "$dir/ftp-fast" "$dir/ftp"
    bash "$here/integration/ftp_server.sh" serve "$dir/ftp-slow" "$dir/ftp" 4096
    (cd "$3" && cmake --preset windows -B "$dir/build" -DQUORVEX_DB_PORT="$port" -DQUORVEX_TESTS=OFF >/dev/null)
    cmake --build "$dir/build" --target QuorvexUpdater quorvex-release sample_main_1_5 sample_main_1_6 sample_main_2_3 >"$dir/build.log" 2>&1 ||
      { tail -n 30 "$dir/build.log"; exit 1; }
    rm -f "$dir/release.key"
    key=$("$here/../scripts/wine-run" "$dir/build/bin/quorvex-release.exe" keygen "$(winepath -w "$dir/release.key")" | tr -d '\r')
    (cd "$3" && cmake --preset windows -B "$dir/build-signed" -DQUORVEX_DB_PORT="$port" -DQUORVEX_TESTS=OFF \
       "-DQUORVEX_RELEASE_KEYS=$key" >/dev/null)
    cmake --build "$dir/build-signed" --target QuorvexUpdater >"$dir/build-signed.log" 2>&1 ||
      { tail -n 30 "$dir/build-signed.log"; exit 1; }
    (cd "$3" && cmake --preset vendor-tools -B "$dir/tools" >/dev/null)
    cmake --build "$dir/tools" --target quorvex-release >"$dir/tools.log" 2>&1 || { tail -n 30 "$dir/tools.log"; exit 1; }
    echo "end-to-end: database on $port, updater built in $dir/build, and in $dir/build-signed trusting $key"
    ;;
  stop)
    bash "$here/integration/ftp_server.sh" stop "$dir/ftp-fast" || true
    bash "$here/integration/ftp_server.sh" stop "$dir/ftp-slow" || true
    bash "$here/integration/mariadb_server.sh" stop "$dir/mariadb" || true
    ;;
esac
