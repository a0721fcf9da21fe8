#!/usr/bin/env bash
# What TLS costs: a 256 MiB download over FTPS from pyftpdlib by our client against Python's
# ftplib over FTPS from the same server (the target: at least 1.0 of it), and against our own
# plain download from the same folder (reported: pyftpdlib serves FTPS at a fraction of its plain
# rate, so that ratio measures the server); and what the handshakes add to a whole update (a
# session fetching a small file and the database's answer, with TLS and without). Natively, and
# on the Windows build under Wine. The servers are the TLS tests' (tests/integration/tls_servers.sh).
#   bench/ftps.sh ROUNDS NATIVE_BIN WINDOWS_BIN     (run by bench/run_benchmarks.sh)
set -eu
rounds=$1 native=$2 windows=$3
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
dir=$(dirname "$native")/tls
bash "$here/tests/integration/tls_servers.sh" start "$dir" >/dev/null
trap 'bash "$here/tests/integration/tls_servers.sh" stop "$dir"' EXIT
head -c $((256 << 20)) /dev/urandom >"$dir/root/pub/Versions/Quorvex_256MiB"
tls_port=$(cat "$dir/good.port") plain_port=$(cat "$dir/plain.port") db_port=$(cat "$dir/mariadb/port")
fingerprint=$(cat "$dir/mariadb/fingerprint")
ca="$dir/pki/ca.pem"

# ratios NAME RUNNER... : the rounds of one build, alternating with ftplib's
ratios() {
  local name=$1 ca_arg
  shift
  ca_arg=$ca
  [ "$name" = Wine ] && ca_arg=$(winepath -w "$ca" 2>/dev/null)
  local ours=() plain=() theirs=() seconds bytes
  for _ in $(seq 1 "$rounds"); do
    read -r seconds bytes < <("$@" fetch 127.0.0.1 "$tls_port" /pub/ Quorvex_256MiB "$ca_arg" | tr -d '\r')
    [ "$bytes" = $((256 << 20)) ] || echo "our FTPS download got $bytes bytes" >&2
    ours+=("$seconds")
    read -r seconds bytes < <(/usr/bin/python3 "$here/bench/ftplib_download.py" 127.0.0.1 "$tls_port" /pub/ \
                                Quorvex_256MiB "$ca")
    theirs+=("$seconds")
    read -r seconds bytes < <("$@" fetch 127.0.0.1 "$plain_port" /pub/ Quorvex_256MiB | tr -d '\r')
    plain+=("$seconds")
  done
  local o t p
  o=$(median "${ours[@]}") t=$(median "${theirs[@]}") p=$(median "${plain[@]}")
  echo "$name: FTPS ours $o s, ftplib $t s: $(awk -v o="$o" -v t="$t" 'BEGIN {printf "%.3f", t / o}') of ftplib" \
       "(target at least 1.0); our plain download $p s: FTPS takes $(awk -v o="$o" -v p="$p" 'BEGIN {printf "%.2f", o / p}')" \
       "times as long"
  read -r plain_s tls_s added < <("$@" sessions 127.0.0.1 "$plain_port" "$tls_port" /pub/ empty.bin "$ca_arg" \
                                    "$db_port" "$fingerprint" "$rounds" | tr -d '\r')
  echo "$name: a session and the database's answer, plain $plain_s s, with TLS $tls_s s: the handshakes add $added s"
}

echo "== FTPS: 256 MiB from pyftpdlib, and what the handshakes add to an update"
ratios native "$native/ftps_download"
if [ -z "${WINEPREFIX:-}" ]; then  # run alone, not from run_benchmarks.sh
  . "$here/scripts/lib/wine-session.sh"
  wine_session_display
  wine_session_prefix "$(dirname "$native")/wine-prefix" >/dev/null
  trap 'bash "$here/tests/integration/tls_servers.sh" stop "$dir"; wine_session_end' EXIT
fi
ratios Wine wine "$windows/ftps_download.exe"
