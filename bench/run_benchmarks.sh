#!/usr/bin/env bash
# Runs the benchmarks on the native release build and prints their figures.
#   bench/run_benchmarks.sh [ROUNDS]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_TESTS=OFF >/dev/null
cmake --build "$build" --target ftp_throughput install_throughput >/dev/null

# FTP: a 256 MiB file from pyftpdlib on loopback, our client against curl.
dir="$build/ftp"
trap 'bash "$here/tests/integration/ftp_server.sh" stop "$dir"' EXIT
bash "$here/tests/integration/ftp_server.sh" start "$dir" >/dev/null
head -c $((256 << 20)) /dev/urandom > "$dir/root/pub/Versions/Quorvex_256MiB"
echo "== FTP download throughput"
"$build/bench/ftp_throughput" 127.0.0.1 "$(cat "$dir/port")" quorvex s3cret /pub/ Quorvex_256MiB "$rounds"

echo
echo "== Install path: inflate and write"
"$build/bench/install_throughput" "$rounds"
