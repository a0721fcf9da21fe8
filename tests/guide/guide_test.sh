#!/usr/bin/env bash
# The deployment guide, run as a vendor runs it: in a copy of the sources, with a home of its own,
# against a fresh MariaDB (anonymous accounts and test grants included) and an FTP server with the
# guide's two accounts. A first shell follows the guide from top to bottom, from its values to a
# signed release that a client under Wine installs, as the guide tries it; a second shell, weeks
# later, has only the guide's settings file and the vendor's next build at $PROGRAM, rolls over to
# a new release key and publishes the next release with a delta from the first, which the client
# installs from that delta with the updater built for it; then it withdraws the release and checks
# whether the old key may be dropped. Passwords are typed on standard input, where the guide's
# prompts read them.
# usage: guide_test.sh SOURCE_DIR WORK_DIR SAMPLES_DIR DRIVER
set -u
src=$(cd "$1" && pwd) work=$(realpath -m "$2") samples=$3 driver=$4
here=$(cd "$(dirname "$0")" && pwd)
guide="$src/docs/deployment.md"
home="$work/home"
. "$here/../support/checks.sh"
blocks() { /usr/bin/python3 "$here/guide_blocks.py" "$guide" "$1"; }

stop_servers() {
  WINEPREFIX="$home/quorvex-wine" wineserver -k >/dev/null 2>&1
  bash "$src/tests/integration/ftp_server.sh" stop "$work/ftp-server" >/dev/null 2>&1
  bash "$src/tests/integration/mariadb_server.sh" stop "$work/mariadb" >/dev/null 2>&1
}
rm -rf "$work"
mkdir -p "$work/src" "$work/ftp-root/pub/Versions" "$home"
trap stop_servers EXIT

# A copy of the sources as a clone has them; the bootstrapped libraries are shared.
(cd "$src" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) | tar -C "$work/src" -xf - ||
  { echo "copying the sources failed"; exit 1; }
ln -s "$src/.cache" "$work/src/.cache"

# The guide's settings block with this machine's servers in place of its examples (their ports
# once they run); the rest of its values stand as the guide has them.
settings=$(blocks settings | sed -E -e "s|^DB_HOST=[^ ]*|DB_HOST=127.0.0.1|" -e "s|^FTP_HOST=[^ ]*|FTP_HOST=127.0.0.1|")
for value in "DB_HOST=127.0.0.1" "FTP_HOST=127.0.0.1" "DB_PORT=[0-9]" "FTP_PORT=[0-9]" 'PROGRAM=\$HOME/Quorvex.exe' \
  'SECRETS=\$HOME/quorvex-secrets'; do
  grep -q "^$value" <<<"$settings" || fail "the guide's settings block has no line $value"
done

# A shell as the guide starts one, then the named kinds of blocks; the servers' root is the
# guide's "mariadb" on the server.
shell() {  # shell NAME TIMEOUT PASSWORDS SCRIPT...
  local name=$1 limit=$2 passwords=$3
  shift 3
  { echo 'set -e'
    echo "mariadb() { command mariadb --no-defaults -S '$work/mariadb/sock' -uroot \"\$@\"; }"
    printf '%s\n' "$@"; } >"$work/$name.sh"
  echo "running the guide's blocks: $name (log: $work/$name.log)"
  if ! (cd "$work/src" && printf '%s\n' $passwords |
        HOME="$home" GUIDE_DRIVER="$driver" timeout "$limit" bash -x "$work/$name.sh") >"$work/$name.log" 2>&1; then
    tail -n 40 "$work/$name.log"
    fail "the guide's blocks failed in $name"
    finish "the deployment guide"
  fi
}
check_client='WINEPREFIX="$HOME/quorvex-wine" bash "'"$here"'/guide_client.sh" "$RELEASE" "$KEYS" "$BUILD_LABEL"'
# The order of the session's prompts: publisher (database), publisher (FTP), certificate; then
# the first setup's own: quorvex (database), quorvex (FTP).
session_passwords="Pb-guide-8 pub-s3cret Cert-9x"

# The guide's values and its certificates first: the servers speak TLS with them.
shell certificates 300 "$session_passwords" "$settings" "$(blocks session)" "$(blocks tls)"
tls="$home/quorvex-secrets/tls"
bash "$src/tests/integration/mariadb_server.sh" bare "$work/mariadb" "$tls/db.pem" "$tls/db.key" >/dev/null ||
  { echo "MariaDB did not start"; exit 1; }
cat "$tls/ftp.pem" "$tls/ftp.key" >"$work/ftp.both.pem"
bash "$src/tests/integration/ftp_server.sh" publish "$work/ftp-server" "$work/ftp-root" --tls-cert "$work/ftp.both.pem" \
  >/dev/null || { echo "the FTP server did not start"; exit 1; }
# The FTP server's port is known now: the values file takes it, as a vendor writes theirs.
sed -i -E "s|^FTP_PORT=[^ ]*|FTP_PORT=$(cat "$work/ftp-server/port")|; s|^DB_PORT=[^ ]*|DB_PORT=$(cat "$work/mariadb/port")|" \
  "$home/quorvex-secrets/vendor.env"

shell first-release 1200 "$session_passwords Rd-guide-7 s3cret" "$(blocks session)" \
  "$(blocks setup,certificate,build,ship,samples,release,client)" "$check_client 65542"
grep -q "FTP TLS:          required" "$work/first-release.log" &&
  grep -q "database TLS:     required, 1 pinned" "$work/first-release.log" ||
  fail "the vendor build's summary does not say that it requires TLS to both servers"
grep -q "Authenticode:     QuorvexUpdater.exe and libmariadb.dll signed" "$work/first-release.log" ||
  fail "the vendor build's summary does not say that it signs"
grep -q "CMake Warning" "$work/first-release.log" &&
  fail "the guide's build drew a warning: $(grep -A3 'CMake Warning' "$work/first-release.log")"
grep -q "^the client was updated$" "$work/first-release.log" || fail "the first client run did not end"
grep -q "^no version below 65542 (1.6) is published in .*: no delta to make" "$work/first-release.log" ||
  fail "the first release found versions to make deltas from"
grep -q "timestamp:        none: the signatures end with the certificate" "$work/first-release.log" ||
  fail "the vendor build's summary does not say that no timestamp server is set"
[ -e "$home/quorvex-secrets/codesign.key" ] && fail "the unencrypted certificate key is left beside the .p12"
cmp -s "$home/Quorvex.exe" "$work/src/build/vendor/bin/sample/1.6/Quorvex.exe" || fail "signing changed \$PROGRAM"
# The updater's read-only account may write nowhere: not in the test databases either.
command mariadb --no-defaults --ssl -h127.0.0.1 -P"$(cat "$work/mariadb/port")" -uquorvex -pRd-guide-7 \
  -e 'CREATE DATABASE test_quorvex' >/dev/null 2>&1 && fail "the read-only account can make a test database"
command mariadb --no-defaults --ssl -h127.0.0.1 -P"$(cat "$work/mariadb/port")" -uquorvex -pRd-guide-7 \
  -e 'SELECT 1' >/dev/null 2>&1 || fail "the read-only account cannot log in over TLS"
command mariadb --no-defaults --skip-ssl -h127.0.0.1 -P"$(cat "$work/mariadb/port")" -uquorvex -pRd-guide-7 \
  -e 'SELECT 1' >/dev/null 2>&1 && fail "the read-only account logs in without TLS"

# Weeks later: a new shell, the vendor's next build of the program, and the guide's roll-over.
cp "$samples/2.3/Quorvex.exe" "$home/Quorvex.exe"
ship_again="( $(blocks ship) ) && echo 'the ship step shipped a label twice' || echo 'the ship step refused the label again'"
shell second-release 1200 "$session_passwords" "$(blocks session)" "$(blocks rollover-trust)" "$(blocks build)" \
  "$(blocks ship)" "$ship_again" "$(blocks rollover-sign)" "$(blocks release)" "$(blocks client)" \
  "$check_client 131075" "$(blocks withdraw)" "$(blocks rollover-check)"
log="$work/second-release.log"
grep -q "^the client was updated$" "$log" || fail "the second client run did not end"
grep -q "^delta from 65542 (1.6): [0-9]* bytes" "$log" || fail "the second release made no delta from the first"
grep -q "delta from 65542 (1.6): an updater with 65542 (1.6) installed would install from it" "$log" ||
  fail "verify did not apply the delta to its base"
grep -q "delta from 65542 (1.6): [0-9,]* bytes instead of" \
  "$work/home/quorvex-wine/drive_c/Program Files/Quorvex Updater/QuorvexUpdater.log" ||
  fail "the client with 1.6 did not install the second release from its delta"
grep -q "^the ship step refused the label again$" "$log" || fail "the ship step did not refuse a label shipped before"
grep -q "^not yet: an updater that trusts only the new key would refuse" "$log" ||
  fail "the roll-over check did not say that the old key is still needed after the withdrawal"
# Withdrawn: 2.3's row, its files and the delta to it; 1.6 stays published.
rows=$(command mariadb --no-defaults -S "$work/mariadb/sock" -uroot -N -e 'SELECT GROUP_CONCAT(version) FROM quorvex.versions')
[ "$rows" = 65542 ] || fail "after the withdrawal the table holds $rows"
[ "$(ls "$work/ftp-root/pub/Versions" | tr '\n' ' ')" = "Quorvex_65542 Quorvex_65542.sig " ] ||
  fail "the withdrawal left $(ls "$work/ftp-root/pub/Versions")"
shipped="$home/quorvex-shipped"
[ -f "$shipped/first release/QuorvexUpdater.exe" ] && [ -f "$shipped/keys 1+2/QuorvexUpdater.exe" ] &&
  ! cmp -s "$shipped/first release/QuorvexUpdater.exe" "$shipped/keys 1+2/QuorvexUpdater.exe" ||
  fail "each shipped build is not kept in a folder of its own: $(ls "$shipped")"
grep -qF "publish --sign $home/quorvex-secrets/release-2.key" "$work/second-release.log" ||
  fail "the second release was not signed with the new key"

finish "the deployment guide"
