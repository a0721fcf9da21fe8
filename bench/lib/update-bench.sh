# Sourced by the benchmarks of whole updates under Wine: a private MariaDB, the release tool, the
# shipped Windows build trusting a key of the benchmark's own, and a Wine prefix with the updater
# installed at C:\QuorvexUpdater for C:\Quorvex\, as a vendor deploys it.
#   update_bench_build WORK [unsigned]   sets db_port, release (the tool for Linux) and win (the
#                                    build; with unsigned, one that trusts no key and installs
#                                    unsigned releases); on exit, the servers (the FTP server's in
#                                    WORK/ftp) are stopped
#   update_bench_client WORK PORT    sets drive (the prefix's C:) with the updater reaching PORT
#   update_bench_stop WORK FTP_DIR   stops what update_bench_build and the FTP server started
#   update_bench_run SECONDS_VAR PROGRAM: runs the updater once; the seconds from its start to the
#                    new program's, which must be PROGRAM, and the ids of what it started ended
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$here/scripts/lib/wine-session.sh"
. "$here/scripts/lib/ftp-settings.sh"
. "$here/scripts/lib/updater-install.sh"
. "$here/bench/figures.sh"

update_bench_build() {
  local work=$1 keys
  trap "update_bench_stop '$work' '$work/ftp'" EXIT
  bash "$here/tests/integration/mariadb_server.sh" start "$work/mariadb" >/dev/null
  db_port=$(cat "$work/mariadb/port")
  cmake --build "$here/build/bench" --target quorvex-release zkc >/dev/null
  release="$here/build/bench/bin/quorvex-release"
  [ -s "$work/release.key" ] && [ -s "$work/release.pub" ] ||
    "$release" keygen "$work/release.key" >"$work/release.pub"
  win="$work/windows${2:+-$2}"
  keys=$(cat "$work/release.pub")
  [ "${2:-}" = unsigned ] && keys=
  cmake --preset windows -B "$win" -S "$here" -DQUORVEX_TESTS=OFF -DQUORVEX_DB_PORT="$db_port" \
    "-DQUORVEX_RELEASE_KEYS=$keys" >/dev/null
  cmake --build "$win" --target QuorvexUpdater sample_main_1_5 sample_main_1_6 ui_driver >/dev/null
}

update_bench_client() {
  local work=$1 port=$2
  wine_session_display
  wine_session_prefix "$work/wine-prefix" >/dev/null
  drive="$WINEPREFIX/drive_c"
  mkdir -p "$drive/Quorvex"
  install_updater "$win/bin" "$drive/QuorvexUpdater"
  set_updater_registry wine 'C:\Quorvex\' '' 0
  shell_for_elevated_programs  # the updater has the desktop's shell start the new program
  rm -f "$drive/QuorvexUpdater/quorvex.zkc"
  write_ftp_settings "$drive/QuorvexUpdater/quorvex.zkc" "$port" "$here/build/bench/bin/zkc"
}

update_bench_stop() {
  bash "$here/tests/integration/ftp_server.sh" stop "$2" >/dev/null 2>&1 || true
  bash "$here/tests/integration/mariadb_server.sh" stop "$1/mariadb" >/dev/null 2>&1 || true
  wine_session_end
}

now() { date +%s.%N; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", a - b }'; }

# The version row of the release file in FOLDER.
publish_row() {
  local name
  name=$(ls "$1" | grep -E '^Quorvex_[0-9]+$')
  mariadb --no-defaults -h127.0.0.1 -P"$db_port" -uquorvex_admin -padmin quorvex \
    -e "DELETE FROM versions; INSERT INTO versions (version) VALUES (${name#Quorvex_})"
}

update_bench_run() {
  local start
  # On a signed-in Windows desktop the shell is up before any updater runs; Wine starts its own
  # on demand, which is not the updater's cost.
  wine "$win/tools/ui_driver.exe" wait-shell 60 >/dev/null || echo "the desktop's shell did not answer" >&2
  sync
  start=$(now)
  timeout 300 wine 'C:\QuorvexUpdater\QuorvexUpdater.exe' >/dev/null 2>&1 || true
  for _ in $(seq 1 100); do [ -s "$drive/Quorvex/started.txt" ] && break; sleep 0.1; done
  cmp -s "$drive/Quorvex/Quorvex.exe" "$2" || echo "the update to $2 did not install" >&2
  printf -v "$1" '%s' "$(minus "$(stat -c %.9Y "$drive/Quorvex/started.txt")" "$start")"
  for pid in $(tr -d '\r' <"$drive/Quorvex/started.pid"); do wine "$win/tools/ui_driver.exe" end-process "$pid" 10; done
}
