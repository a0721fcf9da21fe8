#!/usr/bin/env bash
# The download on the shipped Windows build under Wine, with the updater's window (Wine figures,
# not Windows ones): a 256 MiB file from pyftpdlib through DownloadFromFtp, unsigned and signed,
# against curl run natively, alternating; the unsigned download also with every pumping pass a
# full look at the queue, as before the passes were gated by the queue's status; the cost of the
# pumping passes alone, gated and not; the window's longest answer, at full speed and from a
# server throttled to 10 MB/s.
#   bench/window.sh ROUNDS BUILD WINDOWS_BUILD     (run by bench/run_benchmarks.sh)
set -eu
rounds=$1 build=$2 winbuild=$3
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/lib/wine-session.sh"
. "$here/bench/figures.sh"
dir="$build/ftp-window" throttled="$build/ftp-throttled"
trap 'bash "$here/tests/integration/ftp_server.sh" stop "$dir"; bash "$here/tests/integration/ftp_server.sh" stop "$throttled"; wine_session_end' EXIT
bash "$here/tests/integration/ftp_server.sh" start "$dir" >/dev/null
head -c $((256 << 20)) /dev/urandom >"$dir/root/pub/Versions/Quorvex_256MiB"
cmake --preset windows -B "$winbuild" -DQUORVEX_TESTS=OFF >/dev/null
cmake --build "$winbuild" --target window_download >/dev/null
wine_session_display
wine_session_prefix "$build/wine-prefix" >/dev/null
port=$(cat "$dir/port")
url="ftp://quorvex:s3cret@127.0.0.1:$port/pub/Versions/Quorvex_256MiB"
# The same bytes as a release file, for the signed download: window_download signs it.
ln -f "$dir/root/pub/Versions/Quorvex_256MiB" "$dir/root/pub/Versions/Quorvex_65542"
local_copy=$(winepath -w "$dir/root/pub/Versions/Quorvex_65542" 2>/dev/null)
# window_round PORT FILE [LOCAL_COPY]: seconds, the window's longest answer, and the seconds of
# the pumping passes alone, gated and not, of one download
window_round() {
  local seconds bytes gap gated ungated
  read -r seconds bytes gap gated ungated < <(wine "$winbuild/bench/window_download.exe" 127.0.0.1 "$1" quorvex \
                                                 s3cret /pub/ "$2" 1 ${3:+"$3"} | tr -d '\r')
  [ "$bytes" = $((256 << 20)) ] || echo "the download under Wine got $bytes bytes" >&2
  echo "$seconds $gap $gated $ungated"
}
unsigned=() ungated=() signed=() curl_times=() gaps_unsigned=() gaps_signed=() passes=() full_passes=()
for _ in $(seq 1 "$rounds"); do
  read -r t g p f < <(window_round "$port" Quorvex_256MiB)
  unsigned+=("$t") gaps_unsigned+=("$g") passes+=("$p") full_passes+=("$f")
  curl_times+=("$(curl -s -o /dev/shm/quorvex-bench-curl.bin -w '%{time_total}' "$url")")
  read -r t _ < <(QUORVEX_BENCH_UNGATED=1 window_round "$port" Quorvex_256MiB)
  ungated+=("$t")
  read -r t g _ < <(window_round "$port" Quorvex_65542 "$local_copy")
  signed+=("$t") gaps_signed+=("$g")
done
rm -f /dev/shm/quorvex-bench-curl.bin
# From a server throttled to 10 MB/s, which sends in bursts and sleeps between them: one round each.
bash "$here/tests/integration/ftp_server.sh" serve "$throttled" "$dir/root" 10000000 >/dev/null
read -r t_slow_unsigned g_slow_unsigned _ < <(window_round "$(cat "$throttled/port")" Quorvex_256MiB)
read -r t_slow_signed g_slow_signed _ < <(window_round "$(cat "$throttled/port")" Quorvex_65542 "$local_copy")
longest() { printf '%s\n' "$@" | sort -g | tail -n 1; }
awk -v u="$(median "${unsigned[@]}")" -v s="$(median "${signed[@]}")" -v c="$(median "${curl_times[@]}")" -v r="$rounds" \
    -v n="$(median "${ungated[@]}")" -v gu="$(longest "${gaps_unsigned[@]}")" -v gs="$(longest "${gaps_signed[@]}")" \
    -v tu="$t_slow_unsigned" -v ts="$t_slow_signed" -v su="$g_slow_unsigned" -v ss="$g_slow_signed" \
    -v p="$(median "${passes[@]}")" -v f="$(median "${full_passes[@]}")" 'BEGIN {
  printf "file: 256 MiB, %d rounds, alternating\n", r
  printf "ours under Wine, unsigned: median %.3f s, %.1f MiB/s\n", u, 256 / u
  printf "ours under Wine, unsigned, every pass a full look (before the gate): median %.3f s\n", n
  printf "ours under Wine, signed:   median %.3f s, %.1f MiB/s\n", s, 256 / s
  printf "curl (native):             median %.3f s, %.1f MiB/s\n", c, 256 / c
  printf "ratio ours/curl: unsigned %.3f (before the gate %.3f), signed %.3f (target at least 0.5)\n", c / u, c / n, c / s
  printf "the window'"'"'s share alone, 8192 passes of bar and pumping without the network: median %.3f s, %.1f us a pass\n", p, p * 1e6 / 8192
  printf "  every pass a full look (before the gate): median %.3f s, %.1f us a pass\n", f, f * 1e6 / 8192
  printf "  (at least 0.5 of curl leaves %.3f s for the whole download)\n", 2 * c
  printf "the window'"'"'s longest answer to WM_NULL, full speed: unsigned %.1f ms, signed %.1f ms (target under 16)\n", gu, gs
  printf "the same from a server throttled to 10 MB/s: unsigned %.1f ms (%.1f s), signed %.1f ms (%.1f s)\n", su, tu, ss, ts
}'
