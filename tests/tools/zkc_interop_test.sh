#!/usr/bin/env bash
# The Windows zkc.exe (under Wine) and the Linux zkc read each other's files.
# usage: zkc_interop_test.sh NATIVE_ZKC WINE_RUN WINDOWS_ZKC
set -u
native=$1 wine_run=$2 windows=$3
[ -x "$native" ] || { echo "no native zkc at $native: build the native preset first"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fill() {  # fill ZKC... FILE
  local file=${*: -1}; local cmd=("${@:1:$#-1}")
  "${cmd[@]}" set "$file" FTP_Host string ftp.example.com &&
  "${cmd[@]}" set "$file" FTP_Port uint16 2121 &&
  "${cmd[@]}" set "$file" FTP_Password string 'pässwörd "x"' &&
  "${cmd[@]}" set "$file" When datetime 2030-01-02T03:04:05 &&
  "${cmd[@]}" set "$file" Ratio single 1.5
}
fill "$native" from-linux.zkc || { echo "native set failed"; exit 1; }
fill "$wine_run" "$windows" from-windows.zkc || { echo "Windows set failed"; exit 1; }
cmp -s from-linux.zkc from-windows.zkc || { echo "the two builds wrote different files"; exit 1; }
"$native" show from-windows.zkc > a.txt || exit 1
"$wine_run" "$windows" show from-linux.zkc | tr -d '\r' > b.txt || exit 1
diff a.txt b.txt || { echo "the two builds read different parameters"; exit 1; }
grep -q "FTP_Password	string	pässwörd \"x\"" a.txt || { echo "text did not survive: $(cat a.txt)"; exit 1; }
echo "zkc interop: files identical and read alike"
