#!/usr/bin/env bash
# The release tool over TLS, against the FTPS servers and the MariaDB server of the fixture
# "tlsservers": publish, list, verify and withdraw with --tls-ca and --db-fingerprints, and
# servers that cannot prove themselves refused, naming why.
# usage: release_tls_test.sh FIXTURES TLS_DIR TOOL [ARGS...]
set -u
fixtures=$1 tls=$2; shift 2
tool=("$@")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/checks.sh"
make_scratch_folder
cd "$work"
[ -s "$tls/good.port" ] || { echo "no TLS servers"; exit 1; }
# A table of its own, so that the update runs of the fixture keep theirs.
mariadb --no-defaults -S "$tls/mariadb/sock" -uroot -e \
  "DROP DATABASE IF EXISTS tool; CREATE DATABASE tool; CREATE TABLE tool.versions (version BIGINT)" ||
  { echo "the fixture's database cannot be set up"; exit 1; }
rm -rf "$tls/root/pub/Tool" && mkdir -p "$tls/root/pub/Tool"
rows() { mariadb --no-defaults -S "$tls/mariadb/sock" -uroot -N -e "SELECT COUNT(*) FROM tool.versions"; }
pin=$(cat "$tls/mariadb/fingerprint")
cp "$tls/pki/ca.pem" ca.pem
cp "$tls/pki/rogue-ca.pem" rogue-ca.pem
dest="ftp://publisher@127.0.0.1:$(cat "$tls/good.port")/pub/Tool/"
db=(--db "127.0.0.1:$(cat "$tls/mariadb/port")" --db-user quorvex_admin --db-name tool)
export QUORVEX_PUBLISHER_DB_PASSWORD=admin QUORVEX_FTP_PASSWORD=pub-s3cret
release() { "${tool[@]}" "$@" </dev/null >out.txt 2>err.txt; }
cp "$fixtures/pe/Quorvex-1.6.exe" program.exe

release publish program.exe "$dest" "${db[@]}" --tls-ca ca.pem --db-fingerprints "$pin" ||
  fail "publish over TLS: $(cat err.txt)"
grep -q "TLS 1.[23], the FTP server's certificate: CN=Quorvex test good" err.txt ||
  fail "publish does not say what the FTP server proved: $(cat err.txt)"
[ -s "$tls/root/pub/Tool/Quorvex_65542" ] || fail "publish over TLS left no file"
[ "$(rows)" = 1 ] || fail "publish over TLS inserted $(rows) rows"
release list "$dest" "${db[@]}" --unsigned --tls-ca ca.pem --db-fingerprints "$pin" || fail "list over TLS: $(cat err.txt)"
grep -q "65542" out.txt || fail "list over TLS shows no 65542: $(cat out.txt)"
release verify 1.6 "$dest" --unsigned --tls-ca ca.pem || fail "verify over TLS: $(cat err.txt)"

# Servers that cannot prove themselves get nothing: the exit status 1 and the reason.
refused() {  # refused WHY ARGS...
  local why=$1
  shift
  release "$@"
  [ $? = 1 ] || fail "$* was not refused: $(cat out.txt err.txt)"
  grep -q "$why" err.txt || fail "$* does not say '$why': $(cat err.txt)"
}
refused "does not chain to a CA of the build" list "$dest" --unsigned --tls-ca rogue-ca.pem
refused "did not prove itself over TLS" list "$dest" "${db[@]}" --unsigned --tls-ca ca.pem \
  --db-fingerprints 00112233445566778899AABBCCDDEEFF00112233
refused "is not for 127.0.0.1" verify 1.6 "ftp://quorvex@127.0.0.1:$(cat "$tls/wrong-name.port")/pub/Versions/" \
  --unsigned --tls-ca ca.pem
release list "$dest" --tls-ca missing.pem
[ $? = 2 ] || fail "a missing --tls-ca file is not a usage error: $(cat err.txt)"
release list "ftp://publisher@127.1:$(cat "$tls/good.port")/pub/Tool/" --unsigned --tls-ca ca.pem
[ $? = 2 ] && grep -q "the host 127.1 is neither a name nor an IPv4 address written in full" err.txt ||
  fail "a host no certificate can be checked against is not a usage error: $(cat err.txt)"

# Servers that script replies or cut answers short: nothing read before the handshake is taken
# after it, and only close_notify (or a whole file of the reported size) ends a transfer.
scripted() { echo "ftp://publisher@127.0.0.1:$(cat "$tls/$1.port")/pub/Tool/"; }
: >"$tls/root/pub/Tool/0-listed-first"
refused "more came after the server's 234 to AUTH TLS" list "$(scripted inject)" --unsigned --tls-ca ca.pem
refused "the data connection ended without close_notify after 16 bytes" list "$(scripted cut-listing)" --unsigned \
  --tls-ca ca.pem
refused "the data connection ended without close_notify after 0 bytes" list "$(scripted cut-empty)" --unsigned \
  --tls-ca ca.pem
# pyftpdlib ends an empty listing without close_notify: STAT confirms it over the control connection.
mkdir -p "$tls/root/pub/Empty"
release list "ftp://publisher@127.0.0.1:$(cat "$tls/good.port")/pub/Empty/" --unsigned --tls-ca ca.pem &&
  grep -q "no releases" out.txt || fail "an empty folder cannot be listed over TLS: $(cat out.txt err.txt)"
release list "$(scripted cut-empty | sed 's|/Tool/|/Empty/|')" --unsigned --tls-ca ca.pem ||
  fail "an empty listing that STAT confirms was refused: $(cat err.txt)"
refused "the data connection ended without close_notify" withdraw 1.6 "$(scripted cut-listing)" "${db[@]}" \
  --delete-files --tls-ca ca.pem --db-fingerprints "$pin"
[ "$(rows)" = 1 ] && [ -s "$tls/root/pub/Tool/Quorvex_65542" ] ||
  fail "a withdrawal whose listing was cut changed something: $(rows) rows, $(ls "$tls/root/pub/Tool")"
refused "would be refused" verify 1.6 "$(scripted cut-record)" --unsigned --tls-ca ca.pem
grep -q "the data connection ended without close_notify" out.txt || fail "verify does not say why: $(cat out.txt)"
release verify 1.6 "$(scripted no-close-notify)" --unsigned --tls-ca ca.pem ||
  fail "a whole file of the reported size, without close_notify, was refused: $(cat err.txt)"
rm "$tls/root/pub/Tool/0-listed-first"

release withdraw 1.6 "$dest" "${db[@]}" --delete-files --tls-ca ca.pem --db-fingerprints "$pin" ||
  fail "withdraw over TLS: $(cat err.txt)"
[ "$(rows)" = 0 ] || fail "withdraw over TLS left $(rows) rows"
[ -e "$tls/root/pub/Tool/Quorvex_65542" ] && fail "withdraw --delete-files over TLS left the file"
finish "the release tool over TLS"
