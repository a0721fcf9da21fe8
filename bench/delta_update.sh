#!/usr/bin/env bash
# Deltas: their size, what making one costs, and whole updates under Wine on an FTP server
# throttled to 10 MB/s, from the delta against from the full file.
# The pair: the sample 1.5 followed by 96 MiB of this machine's shared libraries, and its next
# version (the sample 1.6 in front, thousands of scattered small changes and a few inserted and
# removed runs after it: bench/program_pair.py). The fixed cost of an update is that of the same
# update between the small samples, taken off both, as bench/whole_update.sh does. Also the cost
# of asking for a delta the server does not have (from the updater's log), the memory applying
# a delta takes, and the delta between this project's own QuorvexUpdater.exe at two commits.
#   bench/delta_update.sh ROUNDS BUILD_DIR     (run by bench/run_benchmarks.sh)
set -eu
rounds=$1 work=$(realpath -m "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/lib/update-bench.sh"
update_bench_build "$work"
rate=$((10 * 1000 * 1000))

programs="$work/programs"
mkdir -p "$programs"
cp "$win/bin/sample/1.5/Quorvex.exe" "$programs/small-old.exe"
cp "$win/bin/sample/1.6/Quorvex.exe" "$programs/small-new.exe"
bash "$here/bench/real_program.sh" "$programs/large-old.exe" "$win/bin/sample/1.5/Quorvex.exe" 96
/usr/bin/python3 "$here/bench/program_pair.py" "$programs/large-old.exe" "$win/bin/sample/1.5/Quorvex.exe" \
  "$win/bin/sample/1.6/Quorvex.exe" "$programs/large-new.exe"

# The releases, made once: each new program signed, with its delta from the old one.
releases="$work/releases"
for size in small large; do
  rm -rf "$releases/$size" && mkdir -p "$releases/$size"
  start=$(now)
  "$release" publish --sign "$work/release.key" --delta-from "$programs/$size-old.exe" "$programs/$size-new.exe" \
    "$releases/$size" >"$work/publish-$size.txt"
  printf -v "made_$size" '%s' "$(minus "$(now)" "$start")"
done
full_bytes=$(stat -c %s "$releases/large/Quorvex_65542")
delta_bytes=$(stat -c %s "$releases/large/Quorvex_65542.from_65541")
# What making the delta alone costs: the publish without it, taken off.
rm -rf "$releases/plain" && mkdir -p "$releases/plain"
start=$(now)
"$release" publish --sign "$work/release.key" "$programs/large-new.exe" "$releases/plain" >/dev/null
made_plain=$(minus "$(now)" "$start")

# Making the program from the delta against from the full file, without the transfer: natively,
# and on the Windows build under Wine.
apply_args=("$programs/large-old.exe" "$releases/large/Quorvex_65542.from_65541.sig" "$releases/large/Quorvex_65542"
            "$releases/large/Quorvex_65542.from_65541")
cmake --build "$here/build/bench" --target delta_apply >/dev/null
cmake --build "$win" --target delta_apply >/dev/null
cp "$win/bin/libmariadb.dll" "$win/bench/"
echo "applying, native:"
"$here/build/bench/bench/delta_apply" "${apply_args[@]}" "$rounds"
"$here/build/bench/bench/delta_apply" "${apply_args[@]}" memory
echo "applying, the Windows build under Wine:"
wine_session_display
wine_session_prefix "$work/wine-prefix" >/dev/null
wine_args=()
for file in "${apply_args[@]}"; do wine_args+=("$(winepath -w "$file" 2>/dev/null)"); done
wine "$win/bench/delta_apply.exe" "${wine_args[@]}" "$rounds" | tr -d '\r'
wine "$win/bench/delta_apply.exe" "${wine_args[@]}" memory | tr -d '\r'

rm -rf "$work/ftp-root" && mkdir -p "$work/ftp-root/pub/Versions"
versions="$work/ftp-root/pub/Versions"
bash "$here/tests/integration/ftp_server.sh" serve "$work/ftp" "$work/ftp-root" "$rate" >/dev/null
update_bench_client "$work" "$(cat "$work/ftp/port")"

# update SIZE WAY: seconds from the updater's start to the new program's; WAY is delta (the
# release and its delta published) or full (the release alone: the delta is asked for, and missing).
update() {
  rm -rf "$drive/Quorvex" "$versions"/* && mkdir -p "$drive/Quorvex"
  cp "$programs/$1-old.exe" "$drive/Quorvex/Quorvex.exe"
  cp "$releases/$1"/* "$versions/"
  [ "$2" = delta ] || rm "$versions"/*.from_*
  publish_row "$versions"
  rm -f "$drive/QuorvexUpdater/QuorvexUpdater.log"
  local seconds
  update_bench_run seconds "$programs/$1-new.exe"
  echo "$seconds"
}

update small full >/dev/null  # a first run warms Wine up; it is not counted
declare -A times
for _ in $(seq 1 "$rounds"); do
  for size in small large; do
    for way in delta full; do times[$size-$way]+=" $(update "$size" "$way")"; done
  done
done
# The last run: the large update from the full file, after the request for the missing delta's
# signature; the log's times of that request and its answer.
log="$drive/QuorvexUpdater/QuorvexUpdater.log"
asked=$(tr -d '\r' <"$log" | awk '/ftp > PASV/ { pasv = $1 } /ftp > RETR Quorvex_65542.from_65541.sig/ { t0 = pasv }
  t0 && /ftp < 550/ { print t0, $1; exit }')
missing_ms=$(/usr/bin/python3 -c "
import sys, datetime
a, b = (datetime.datetime.strptime(t, '%Y-%m-%dT%H:%M:%S.%fZ') for t in sys.argv[1:3])
print('%.1f' % ((b - a).total_seconds() * 1000))" $asked)
# Memory: one more large update from the delta; the updater logs its working set before the
# download and its peak as it ends.
update large delta >/dev/null
log_mib() { tr -d '\r' <"$log" | sed -n "s/.* $1 \([0-9]*\) MiB$/\1/p" | tail -n 1; }
peak=$(log_mib 'peak memory') before=$(log_mib 'memory in use before the download')
allowed=$((($(stat -c %s "$programs/large-old.exe") + $(stat -c %s "$programs/large-new.exe") + delta_bytes) / 1048576 + 16))

# The project's own updater at two commits: the one before deltas came, and this one.
own="" old_commit=$(git -C "$here" log --format=%h -n 1 --grep="^Signed deltas" 2>/dev/null || true)
if [ -n "$old_commit" ] && git -C "$here" worktree add --detach "$work/own-old" "$old_commit~1" >/dev/null 2>&1; then
  ln -s "$here/.cache" "$work/own-old/.cache"
  if (cd "$work/own-old" && cmake --preset windows -B "$work/own-old/build" -DQUORVEX_TESTS=OFF >/dev/null &&
      cmake --build "$work/own-old/build" --target QuorvexUpdater >/dev/null 2>&1); then
    rm -rf "$releases/own" && mkdir -p "$releases/own"
    cp "$work/own-old/build/bin/QuorvexUpdater.exe" "$releases/own/old.exe"
    cp "$win/bin/QuorvexUpdater.exe" "$releases/own/new.exe"
    own=$(/usr/bin/python3 -c "
import sys, zlib, subprocess
old, new = (open(p, 'rb').read() for p in sys.argv[1:3])
full = len(zlib.compress(new, 9))
delta = len(subprocess.run(['zstd', '-q', '-c', '-12', '--long=27', '--patch-from=' + sys.argv[1], sys.argv[2]],
                           capture_output=True, check=True).stdout)
print('%d %d' % (delta, full))" "$releases/own/old.exe" "$releases/own/new.exe")
  fi
  git -C "$here" worktree remove --force "$work/own-old" >/dev/null 2>&1 || true
fi

awk -v full="$full_bytes" -v delta="$delta_bytes" -v made="$made_large" -v plain="$made_plain" -v r="$rounds" \
    -v ds="$(median ${times[small-delta]})" -v fs="$(median ${times[small-full]})" \
    -v dl="$(median ${times[large-delta]})" -v fl="$(median ${times[large-full]})" -v missing="$missing_ms" \
    -v peak="${peak:-0}" -v before="${before:-0}" -v allowed="$allowed" -v own="$own" 'BEGIN {
  printf "pair: 96 MiB of real binary bytes after the samples 1.5 and 1.6, 5000 small changes, 8 runs inserted or removed\n"
  printf "size: delta %d bytes, full file %d bytes: %.2f%% of the full file (target at most 10%%)\n", delta, full, 100 * delta / full
  printf "making the delta: %.1f s (the publish with it %.1f s, without it %.1f s)\n", made - plain, made, plain
  printf "whole update under Wine, FTP at 10 MB/s, %d rounds, alternating:\n", r
  printf "  small: delta %.3f s, full %.3f s\n", ds, fs
  printf "  large: delta %.3f s, full %.3f s\n", dl, fl
  printf "  size-dependent part: delta %.3f s, full %.3f s: %.1f times faster (target at least 5)\n", dl - ds, fl - fs, (fl - fs) / (dl - ds)
  printf "asking for a delta the server does not have: %s ms, one request answered 550\n", missing
  printf "memory of the install path from a delta: %d MiB (peak %d from %d MiB before the download);\n", peak - before, peak, before
  printf "  target at most old + delta + new + 16 = %d MiB\n", allowed
  if (own != "") { split(own, o, " "); printf "QuorvexUpdater.exe, before deltas and now (the zstd command line at the same level): delta %d bytes, full file %d bytes (%.1f%%)\n", o[1], o[2], 100 * o[1] / o[2] }
}'
