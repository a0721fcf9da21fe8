#!/usr/bin/env bash
# A whole update on the shipped Windows build under Wine, from the updater's start to the new
# program's own start (when it writes started.txt), against a scripted fetch (curl), inflate
# (Python's zlib), write and sync of the same file. The updater is built to trust a key of the
# benchmark's own and the releases are signed with it, as a vendor deploys it. The fixed cost (Wine's start, the window,
# the database query) is measured by the same update to a small program and taken off both.
# The large program is the sample main program carrying 1.6 with real binary bytes after it
# (shared libraries of this machine), at least 96 MiB.
#   bench/whole_update.sh ROUNDS BUILD_DIR     (run by bench/run_benchmarks.sh)
set -eu
rounds=$1 work=$(realpath -m "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/lib/wine-session.sh"
. "$here/scripts/lib/ftp-settings.sh"
. "$here/scripts/lib/updater-install.sh"
. "$here/bench/figures.sh"
cleanup() {
  bash "$here/tests/integration/ftp_server.sh" stop "$work/ftp" >/dev/null 2>&1 || true
  bash "$here/tests/integration/mariadb_server.sh" stop "$work/mariadb" >/dev/null 2>&1 || true
  wine_session_end
}
trap cleanup EXIT

bash "$here/tests/integration/mariadb_server.sh" start "$work/mariadb" >/dev/null
db_port=$(cat "$work/mariadb/port")
cmake --build "$here/build/bench" --target quorvex-release >/dev/null
release="$here/build/bench/bin/quorvex-release"
[ -s "$work/release.key" ] && [ -s "$work/release.pub" ] ||
  "$release" keygen "$work/release.key" >"$work/release.pub"
win="$work/windows"
cmake --preset windows -B "$win" -S "$here" -DQUORVEX_TESTS=OFF -DQUORVEX_DB_PORT="$db_port" \
  "-DQUORVEX_RELEASE_KEYS=$(cat "$work/release.pub")" >/dev/null
cmake --build "$win" --target QuorvexUpdater sample_main_1_5 sample_main_1_6 ui_driver >/dev/null

# The programs: the sample 1.6, and the same with real binary bytes after it.
programs="$work/programs"
mkdir -p "$programs/small" "$programs/large"
cp "$win/bin/sample/1.6/Quorvex.exe" "$programs/small/Quorvex.exe"
bash "$here/bench/real_program.sh" "$programs/large/Quorvex.exe" "$win/bin/sample/1.6/Quorvex.exe" 96

bash "$here/tests/integration/ftp_server.sh" start "$work/ftp" >/dev/null
ftp_port=$(cat "$work/ftp/port")
versions="$work/ftp/root/pub/Versions"
published() { ls "$versions" | grep -v '\.sig$'; }  # the compressed program, beside its signature
wine_session_display
wine_session_prefix "$work/wine-prefix" >/dev/null
drive="$WINEPREFIX/drive_c"
mkdir -p "$drive/Quorvex"
install_updater "$win/bin" "$drive/QuorvexUpdater"
set_updater_registry wine 'C:\Quorvex\' '' 0
shell_for_elevated_programs  # the updater has the desktop's shell start the new program
zkc="$here/build/bench/bin/zkc"
cmake --build "$here/build/bench" --target zkc >/dev/null
rm -f "$drive/QuorvexUpdater/quorvex.zkc"
write_ftp_settings "$drive/QuorvexUpdater/quorvex.zkc" "$ftp_port" "$zkc"

now() { date +%s.%N; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", a - b }'; }
# Each program is deflated and signed once, before the rounds: a run starts on a machine that
# is not just coming out of seconds of compressing.
for size in small large; do
  rm -rf "$work/releases/$size" && mkdir -p "$work/releases/$size"
  "$release" --sign "$work/release.key" "$programs/$size/Quorvex.exe" "$work/releases/$size" >/dev/null
done
# update SIZE: seconds from the updater's start to the new program's start
update() {
  rm -rf "$drive/Quorvex" "$versions"/* && mkdir -p "$drive/Quorvex"
  cp "$win/bin/sample/1.5/Quorvex.exe" "$drive/Quorvex/Quorvex.exe"
  cp "$work/releases/$1"/* "$versions/"
  local name
  name=$(published)
  mariadb --no-defaults -h127.0.0.1 -P"$db_port" -uquorvex_admin -padmin quorvex \
    -e "DELETE FROM versions; INSERT INTO versions (version) VALUES (${name#Quorvex_})"
  sync
  local start
  start=$(now)
  timeout 300 wine 'C:\QuorvexUpdater\QuorvexUpdater.exe' >/dev/null 2>&1 || true
  for _ in $(seq 1 100); do [ -s "$drive/Quorvex/started.txt" ] && break; sleep 0.1; done
  cmp -s "$drive/Quorvex/Quorvex.exe" "$programs/$1/Quorvex.exe" || echo "the $1 update did not install" >&2
  minus "$(stat -c %.9Y "$drive/Quorvex/started.txt")" "$start"
  for pid in $(tr -d '\r' <"$drive/Quorvex/started.pid"); do wine "$win/tools/ui_driver.exe" end-process "$pid" 10; done
}
# reference: curl, Python's zlib, write and fsync of the file published last
reference() {
  local start
  start=$(now)
  curl -s -o "$work/download.z" "ftp://quorvex:s3cret@127.0.0.1:$ftp_port/pub/Versions/$(published)"
  /usr/bin/python3 -c "
import os, sys, zlib
data = zlib.decompress(open(sys.argv[1], 'rb').read())
with open(sys.argv[2], 'wb') as f:
    f.write(data); f.flush(); os.fsync(f.fileno())" "$work/download.z" "$work/reference.exe"
  minus "$(now)" "$start"
}

update small >/dev/null  # a first run warms Wine up; it is not counted
ours_small=() ours_large=() ref_small=() ref_large=()
for _ in $(seq 1 "$rounds"); do
  for size in small large; do
    t=$(update "$size"); [ "$size" = small ] && ours_small+=("$t") || ours_large+=("$t")
    t=$(reference); [ "$size" = small ] && ref_small+=("$t") || ref_large+=("$t")
  done
done
size_mib=$(($(stat -c %s "$programs/large/Quorvex.exe") >> 20))
# The updater logs its working set before the download and its peak as it ends; the install
# path takes what lies between. The last run was the large one.
log_mib() { tr -d '\r' <"$drive/QuorvexUpdater/QuorvexUpdater.log" | sed -n "s/.* $1 \([0-9]*\) MiB$/\1/p" | tail -n 1; }
peak=$(log_mib 'peak memory') before=$(log_mib 'memory in use before the download')
allowed=$((($(stat -c %s "$versions/$(published)") + $(stat -c %s "$programs/large/Quorvex.exe")) / 1048576 + 16))
awk -v os="$(median "${ours_small[@]}")" -v ol="$(median "${ours_large[@]}")" \
    -v rs="$(median "${ref_small[@]}")" -v rl="$(median "${ref_large[@]}")" -v mib="$size_mib" -v r="$rounds" \
    -v peak="${peak:-0}" -v before="${before:-0}" -v allowed="$allowed" 'BEGIN {
  printf "program: %d MiB of real binary bytes after the sample 1.6, %d rounds, alternating\n", mib, r
  printf "updater under Wine: small %.3f s, large %.3f s; size-dependent part %.3f s\n", os, ol, ol - os
  printf "scripted reference: small %.3f s, large %.3f s; size-dependent part %.3f s\n", rs, rl, rl - rs
  printf "ratio ours/reference (size-dependent): %.3f (target at most 1.0, aim 0.7)\n", (ol - os) / (rl - rs)
  printf "memory of the install path, large update: %d MiB, the updater peaking at %d MiB from %d MiB before the download\n", peak - before, peak, before
  printf "  (target at most compressed + inflated + 16 = %d MiB)\n", allowed
}'
