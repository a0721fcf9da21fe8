#!/usr/bin/env bash
# A whole update on the shipped Windows build under Wine, from the updater's start to the new
# program's own start (when it writes started.txt), against a scripted fetch (curl), inflate
# (Python's zlib), write and sync of the same file. Signed: the updater is built to trust a key of
# the benchmark's own and the releases are signed with it, as a vendor deploys it; unsigned: an
# updater that trusts no key, and releases without signatures. The fixed cost (Wine's start, the
# window, the database query) is measured by the same update to a small program and taken off both.
# The large program is the sample main program carrying 1.6 with real binary bytes after it
# (shared libraries of this machine), at least 96 MiB.
#   bench/whole_update.sh ROUNDS BUILD_DIR signed|unsigned     (run by bench/run_benchmarks.sh)
set -eu
rounds=$1 work=$(realpath -m "$2") mode=$3
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/lib/update-bench.sh"
case $mode in
  signed) update_bench_build "$work"; sign=(--sign "$work/release.key") target=0.5 ;;
  unsigned) update_bench_build "$work" unsigned; sign=() target=1.0 ;;
  *) echo "signed or unsigned, not $mode" >&2; exit 2 ;;
esac

# The programs: the sample 1.6, and the same with real binary bytes after it.
programs="$work/programs"
mkdir -p "$programs/small" "$programs/large"
cp "$win/bin/sample/1.6/Quorvex.exe" "$programs/small/Quorvex.exe"
bash "$here/bench/real_program.sh" "$programs/large/Quorvex.exe" "$win/bin/sample/1.6/Quorvex.exe" 96

bash "$here/tests/integration/ftp_server.sh" start "$work/ftp" >/dev/null
ftp_port=$(cat "$work/ftp/port")
versions="$work/ftp/root/pub/Versions"
published() { ls "$versions" | grep -v '\.sig$'; }  # the compressed program, beside its signature
update_bench_client "$work" "$ftp_port"

# Each program is deflated and signed once, before the rounds: a run starts on a machine that
# is not just coming out of seconds of compressing.
for size in small large; do
  rm -rf "$work/releases/$size" && mkdir -p "$work/releases/$size"
  "$release" publish "${sign[@]}" "$programs/$size/Quorvex.exe" "$work/releases/$size" >/dev/null
done
# update SIZE: seconds from the updater's start to the new program's start
update() {
  rm -rf "$drive/Quorvex" "$versions"/* && mkdir -p "$drive/Quorvex"
  cp "$win/bin/sample/1.5/Quorvex.exe" "$drive/Quorvex/Quorvex.exe"
  cp "$work/releases/$1"/* "$versions/"
  publish_row "$versions"
  local seconds
  update_bench_run seconds "$programs/$1/Quorvex.exe"
  echo "$seconds"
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
    -v peak="${peak:-0}" -v before="${before:-0}" -v allowed="$allowed" -v mode="$mode" -v target="$target" 'BEGIN {
  printf "%s releases; program: %d MiB of real binary bytes after the sample 1.6, %d rounds, alternating\n", mode, mib, r
  printf "updater under Wine: small %.3f s, large %.3f s; size-dependent part %.3f s\n", os, ol, ol - os
  printf "scripted reference: small %.3f s, large %.3f s; size-dependent part %.3f s\n", rs, rl, rl - rs
  printf "ratio ours/reference (size-dependent): %.3f (target at most %.1f)\n", (ol - os) / (rl - rs), target
  printf "memory of the install path, large update: %d MiB, the updater peaking at %d MiB from %d MiB before the download\n", peak - before, peak, before
  printf "  (target at most compressed + inflated + 16 = %d MiB)\n", allowed
}'
