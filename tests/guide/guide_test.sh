#!/usr/bin/env bash
# The deployment guide, run as a vendor runs it: its marked blocks in their order, in a copy of
# the sources, against a fresh MariaDB (anonymous accounts included) and an FTP server with the
# guide's two accounts, with a throwaway code-signing certificate; then the updater the guide
# built, under Wine, against what the guide published; then the blocks for after an update.
# usage: guide_test.sh SOURCE_DIR WORK_DIR SAMPLES_DIR DRIVER
set -u
src=$(cd "$1" && pwd) work=$(realpath -m "$2") samples=$3 driver=$4
here=$(cd "$(dirname "$0")" && pwd)
guide="$src/docs/deployment.md"
wine_run="$src/scripts/wine-run"
. "$here/../support/checks.sh"
. "$src/scripts/lib/wine-session.sh"
blocks() { /usr/bin/python3 "$here/guide_blocks.py" "$guide" "$1"; }

stop_servers() {
  bash "$src/tests/integration/ftp_server.sh" stop "$work/ftp-server" >/dev/null 2>&1
  bash "$src/tests/integration/mariadb_server.sh" stop "$work/mariadb" >/dev/null 2>&1
}
rm -rf "$work"
mkdir -p "$work/src" "$work/ftp-root/pub/Versions" "$work/secrets" "$work/client/updater" "$work/client/install"
trap stop_servers EXIT

# A copy of the sources as a clone has them; the bootstrapped libraries are shared.
(cd "$src" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) | tar -C "$work/src" -xf - ||
  { echo "copying the sources failed"; exit 1; }
ln -s "$src/.cache" "$work/src/.cache"

bash "$src/tests/integration/mariadb_server.sh" bare "$work/mariadb" >/dev/null || { echo "MariaDB did not start"; exit 1; }
bash "$src/tests/integration/ftp_server.sh" publish "$work/ftp-server" "$work/ftp-root" >/dev/null ||
  { echo "the FTP server did not start"; exit 1; }
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Throwaway Vendor" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/secrets/codesign.key" -out "$work/secrets/codesign.pem" 2>/dev/null &&
  openssl pkcs12 -export -inkey "$work/secrets/codesign.key" -in "$work/secrets/codesign.pem" \
    -out "$work/secrets/codesign.p12" -passout pass:Cert-9x || { echo "no throwaway certificate"; exit 1; }
cp "$samples/1.6/Quorvex.exe" "$work/Quorvex.exe"

# The guide's first block names the values; here they are ours. A guide that names others drifts.
values="DB_HOST DB_PORT FTP_HOST FTP_PORT FTP_PATH SECRETS PROGRAM BUILD_LABEL AUTHENTICODE_CERT TIMESTAMP_URL CA_FILE
DB_READ_PASSWORD DB_PUBLISH_PASSWORD FTP_READ_PASSWORD FTP_PUBLISH_PASSWORD AUTHENTICODE_PASSWORD"
named=$(blocks settings | sed -nE 's/^([A-Z_]+)=.*/\1/p; s/^read -rsp .* ([A-Z_]+); echo$/\1/p' | sort | tr '\n' ' ')
[ "$named" = "$(tr ' \n' '\n\n' <<<"$values" | grep . | sort | tr '\n' ' ')" ] ||
  fail "the guide's values are not the ones this test sets: $named"

cat > "$work/guide.sh" <<SETTINGS
set -e
DB_HOST=127.0.0.1
DB_PORT=$(cat "$work/mariadb/port")
FTP_HOST=127.0.0.1
FTP_PORT=$(cat "$work/ftp-server/port")
FTP_PATH=/pub/
SECRETS="$work/secrets"
PROGRAM="$work/Quorvex.exe"
BUILD_LABEL="guide run"
AUTHENTICODE_CERT="$work/secrets/codesign.p12"
TIMESTAMP_URL=
CA_FILE="$work/secrets/codesign.pem"
DB_READ_PASSWORD=Rd-guide-7
DB_PUBLISH_PASSWORD=Pb-guide-8
FTP_READ_PASSWORD=s3cret
FTP_PUBLISH_PASSWORD=pub-s3cret
AUTHENTICODE_PASSWORD=Cert-9x
# The database server's root, as the guide's "mariadb" on the server is.
mariadb() { command mariadb --no-defaults -S "$work/mariadb/sock" -uroot "\$@"; }
SETTINGS
{ blocks run; echo 'bash "$GUIDE_TEST" client "$PWD/ship" "$KEYS"'; blocks after-update; } >>"$work/guide.sh" || exit 1
blocks registry | grep -v '^# ' >"$work/registry.bat" || exit 1

echo "running the guide's blocks (log: $work/guide.log)"
if ! (cd "$work/src" && GUIDE_TEST="$here/guide_client.sh" GUIDE_WORK="$work" GUIDE_SAMPLES="$samples" \
        GUIDE_DRIVER="$driver" GUIDE_WINE_RUN="$wine_run" timeout 2400 bash -x "$work/guide.sh") >"$work/guide.log" 2>&1; then
  tail -n 40 "$work/guide.log"
  fail "the guide's blocks failed"
fi
grep -q "Authenticode:     QuorvexUpdater.exe and libmariadb.dll signed" "$work/guide.log" ||
  fail "the vendor build's summary does not say that it signs"
grep -q "CMake Warning" "$work/guide.log" && fail "the guide's build drew a warning: $(grep -A3 'CMake Warning' "$work/guide.log")"
grep -q "^the client was updated$" "$work/guide.log" || fail "the client's run did not end"
# Withdrawn: no row, no files.
rows=$(command mariadb --no-defaults -S "$work/mariadb/sock" -uroot -N -e 'SELECT COUNT(*) FROM quorvex.versions')
[ "$rows" = 0 ] || fail "the withdrawn version left $rows rows"
[ -z "$(ls "$work/ftp-root/pub/Versions")" ] || fail "the withdrawn version left $(ls "$work/ftp-root/pub/Versions")"

finish "the deployment guide"
