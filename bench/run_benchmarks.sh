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
bash "$here/bench/window.sh" "$rounds" "$build" "$winbuild"
cmake --build "$winbuild" --target ftps_download install_throughput >/dev/null
cp "$winbuild/bin/libmariadb.dll" "$winbuild/bench/" 2>/dev/null || true
wine_session_display
wine_session_prefix "$build/wine-prefix" >/dev/null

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
