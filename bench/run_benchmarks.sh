#!/usr/bin/env bash
# Runs the benchmarks on the native release build, and the download on the shipped Windows
# build under Wine, and prints their figures.
#   bench/run_benchmarks.sh [ROUNDS]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_TESTS=OFF >/dev/null
cmake --build "$build" --target ftp_throughput ftps_download install_throughput quorvex-release zkc >/dev/null

# FTP: a 256 MiB file from pyftpdlib on loopback, our client against curl.
dir="$build/ftp"
. "$here/scripts/lib/wine-session.sh"
. "$here/bench/figures.sh"
trap 'bash "$here/tests/integration/ftp_server.sh" stop "$dir"; wine_session_end' EXIT
bash "$here/tests/integration/ftp_server.sh" start "$dir" >/dev/null
head -c $((256 << 20)) /dev/urandom > "$dir/root/pub/Versions/Quorvex_256MiB"
echo "== FTP download throughput"
"$build/bench/ftp_throughput" 127.0.0.1 "$(cat "$dir/port")" quorvex s3cret /pub/ Quorvex_256MiB "$rounds"

# The install path: a 96 MiB program of real binary bytes, deflated as the release tool does.
install="$build/install"
bash "$here/bench/real_program.sh" "$install/program.exe" /dev/null 96
[ -s "$install/program.z" ] || /usr/bin/python3 -c "
import sys, zlib
open(sys.argv[2], 'wb').write(zlib.compress(open(sys.argv[1], 'rb').read(), 9))" "$install/program.exe" "$install/program.z"
mkdir -p "$install/native" "$install/windows"
echo
echo "== Install path: inflate, write and sync (native)"
"$build/bench/install_throughput" "$install/program.exe" "$install/program.z" "$install/native/" "$rounds"
"$build/bench/install_throughput" "$install/program.exe" "$install/program.z" "$install/native/" memory

echo
echo "== FTP download on the shipped Windows build under Wine, with the window (Wine figures, not Windows ones)"
winbuild="$here/build/bench-windows"
cmake --preset windows -B "$winbuild" -DQUORVEX_TESTS=OFF >/dev/null
cmake --build "$winbuild" --target window_download ftps_download install_throughput >/dev/null
cp "$winbuild/bin/libmariadb.dll" "$winbuild/bench/" 2>/dev/null || true
wine_session_display
wine_session_prefix "$build/wine-prefix" >/dev/null
port=$(cat "$dir/port")
url="ftp://quorvex:s3cret@127.0.0.1:$port/pub/Versions/Quorvex_256MiB"
# The same bytes as a release file, for the signed download: window_download signs it.
ln -f "$dir/root/pub/Versions/Quorvex_256MiB" "$dir/root/pub/Versions/Quorvex_65542"
local_copy=$(winepath -w "$dir/root/pub/Versions/Quorvex_65542" 2>/dev/null)
# window_round PORT FILE [LOCAL_COPY]: seconds, the window's longest answer, and the seconds of
# the pumping passes alone, of one download
window_round() {
  local seconds bytes gap pumping
  read -r seconds bytes gap pumping < <(wine "$winbuild/bench/window_download.exe" 127.0.0.1 "$1" quorvex s3cret \
                                          /pub/ "$2" 1 ${3:+"$3"} | tr -d '\r')
  [ "$bytes" = $((256 << 20)) ] || echo "the download under Wine got $bytes bytes" >&2
  echo "$seconds $gap $pumping"
}
unsigned=() signed=() curl_times=() gaps_unsigned=() gaps_signed=() pumping=()
for _ in $(seq 1 "$rounds"); do
  read -r t g p < <(window_round "$port" Quorvex_256MiB); unsigned+=("$t") gaps_unsigned+=("$g") pumping+=("$p")
  curl_times+=("$(curl -s -o /dev/shm/quorvex-bench-curl.bin -w '%{time_total}' "$url")")
  read -r t g p < <(window_round "$port" Quorvex_65542 "$local_copy"); signed+=("$t") gaps_signed+=("$g") pumping+=("$p")
done
rm -f /dev/shm/quorvex-bench-curl.bin
# From a server throttled to 10 MB/s, which sends in bursts and sleeps between them: one round each.
throttled="$build/ftp-throttled"
bash "$here/tests/integration/ftp_server.sh" serve "$throttled" "$dir/root" 10000000 >/dev/null
read -r t_slow_unsigned g_slow_unsigned _ < <(window_round "$(cat "$throttled/port")" Quorvex_256MiB)
read -r t_slow_signed g_slow_signed _ < <(window_round "$(cat "$throttled/port")" Quorvex_65542 "$local_copy")
bash "$here/tests/integration/ftp_server.sh" stop "$throttled" >/dev/null
longest() { printf '%s\n' "$@" | sort -g | tail -n 1; }
awk -v u="$(median "${unsigned[@]}")" -v s="$(median "${signed[@]}")" -v c="$(median "${curl_times[@]}")" -v r="$rounds" \
    -v gu="$(longest "${gaps_unsigned[@]}")" -v gs="$(longest "${gaps_signed[@]}")" \
    -v tu="$t_slow_unsigned" -v ts="$t_slow_signed" -v su="$g_slow_unsigned" -v ss="$g_slow_signed" \
    -v p="$(median "${pumping[@]}")" 'BEGIN {
  printf "file: 256 MiB, %d rounds, alternating\n", r
  printf "ours under Wine, unsigned: median %.3f s, %.1f MiB/s\n", u, 256 / u
  printf "ours under Wine, signed:   median %.3f s, %.1f MiB/s\n", s, 256 / s
  printf "curl (native):             median %.3f s, %.1f MiB/s\n", c, 256 / c
  printf "ratio ours/curl: unsigned %.3f, signed %.3f (target at least 0.5)\n", c / u, c / s
  printf "the window'"'"'s share alone, 8192 passes of bar and pumping without the network: median %.3f s\n", p
  printf "  (at least 0.5 of curl leaves %.3f s for the whole download)\n", 2 * c
  printf "the window'"'"'s longest answer to WM_NULL, full speed: unsigned %.1f ms, signed %.1f ms (target under 16)\n", gu, gs
  printf "the same from a server throttled to 10 MB/s: unsigned %.1f ms (%.1f s), signed %.1f ms (%.1f s)\n", su, tu, ss, ts
}'

echo
echo "== Install path: inflate, write and sync on the Windows build under Wine (Wine figures, not Windows ones)"
wine_install() { wine "$winbuild/bench/install_throughput.exe" "$(winepath -w "$install/program.exe")" \
                   "$(winepath -w "$install/program.z")" "$(winepath -w "$install/windows")\\" "$@" | tr -d '\r'; }
wine_install "$rounds"
wine_install memory

echo
bash "$here/bench/ftps.sh" "$rounds" "$build/bench" "$winbuild/bench"

echo
echo "== Whole update on the shipped Windows build under Wine (Wine figures, not Windows ones)"
bash "$here/bench/whole_update.sh" "$rounds" "$build/whole" unsigned
bash "$here/bench/whole_update.sh" "$rounds" "$build/whole" signed

echo
echo "== Deltas: size, making one, and the whole update under Wine on a 10 MB/s server (Wine figures)"
bash "$here/bench/delta_update.sh" "$rounds" "$build/delta"
