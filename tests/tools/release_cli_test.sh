#!/usr/bin/env bash
# The release tool: the published file inflates to the program byte for byte, the SQL is
# printed, bad input gets one line and a non-zero exit, and with database settings the
# version is published in the test server's table. keygen makes a key only its owner reads and
# never overwrites one; --sign writes a signature file naming that key; a missing or damaged
# key file gives one line and exit status 2, and nothing is published.
# usage: release_cli_test.sh FIXTURES DB_DIR TOOL [ARGS...]
set -u
fixtures=$1 db_dir=$2; shift 2
tool=("$@")
. "$(dirname "$0")/../support/checks.sh"
make_scratch_folder
cd "$work"
cp "$fixtures/pe/Quorvex-1.6.exe" program.exe
cp "$fixtures/pe/Quorvex-none.exe" none.exe
printf 'plain text' > notes.txt
mkdir -p Versions

out=$("${tool[@]}" program.exe Versions | tr -d '\r') || fail "release exited $?"
grep -q '^INSERT INTO `versions` (`version`) VALUES (65542);$' <<<"$out" || fail "no SQL: $out"
[ -f Versions/Quorvex_65542 ] || fail "no Versions/Quorvex_65542"
/usr/bin/python3 -c "import zlib,sys; sys.exit(0 if zlib.decompress(open('Versions/Quorvex_65542','rb').read()) == open('program.exe','rb').read() else 1)" ||
  fail "the published file does not inflate to the program"
[ "$("${tool[@]}" --version program.exe | tr -d '\r')" = "65542 (1.6)" ] || fail "--version"

for bad in "notes.txt Versions" "none.exe Versions" "absent.exe Versions" "program.exe no/such/folder"; do
  # shellcheck disable=SC2086
  "${tool[@]}" $bad >out.txt 2>err.txt && fail "release $bad succeeded"
  [ "$(tr -d '\r' <err.txt | wc -l)" = 1 ] || fail "release $bad wrote $(wc -l <err.txt) lines"
done
ls Versions/*.partial >/dev/null 2>&1 && fail "a partial file was left behind"

# Signing keys and signed releases.
public=$("${tool[@]}" keygen release.key | tr -d '\r') || fail "keygen exited $?"
[[ "$public" =~ ^[A-Za-z0-9+/]{43}=$ ]] || fail "keygen printed '$public', not one public key"
head -n 1 release.key | grep -qx 'quorvex-release-secret-key 1' || fail "the key file's first line"
case "${tool[*]}" in
  *.exe*) ;;  # under Wine the file's access list is Windows' business
  *) [ "$(stat -c %a release.key)" = 600 ] || fail "the key file is readable by others: $(stat -c %a release.key)" ;;
esac
cp release.key release.key.before
"${tool[@]}" keygen release.key >out.txt 2>err.txt && fail "keygen overwrote an existing key"
[ "$(tr -d '\r' <err.txt | wc -l)" = 1 ] || fail "keygen over an existing key wrote $(wc -l <err.txt) lines"
cmp -s release.key release.key.before || fail "keygen changed an existing key"
[ "$("${tool[@]}" pubkey release.key | tr -d '\r')" = "$public" ] || fail "pubkey does not print the key's public key"
"${tool[@]}" pubkey missing.key >out.txt 2>err.txt
[ $? = 2 ] || fail "pubkey of a missing key file did not exit 2"

# The usage, asked for, is no error; a wrong command line is, in one line.
"${tool[@]}" --help >out.txt 2>err.txt || fail "--help exited $?"
grep -q "^usage: quorvex-release" out.txt || fail "--help printed: $(cat out.txt)"
"${tool[@]}" one two three >out.txt 2>err.txt
[ $? = 2 ] || fail "a wrong command line did not exit 2"
[ "$(tr -d '\r' <err.txt | wc -l)" = 1 ] || fail "a wrong command line wrote $(wc -l <err.txt) lines"

mkdir -p Signed
"${tool[@]}" --sign release.key program.exe Signed >out.txt 2>err.txt || fail "signing exited $?: $(cat err.txt)"
[ -f Signed/Quorvex_65542 ] || fail "no Signed/Quorvex_65542"
tr -d '\r' <Signed/Quorvex_65542.sig >sig.txt
[ "$(wc -l <sig.txt)" = 8 ] || fail "the signature file has $(wc -l <sig.txt) lines"
grep -qx "key $public" sig.txt || fail "the signature names another key"
grep -qx "version 65542" sig.txt || fail "the signature's version"
grep -qx "program-size $(stat -c %s program.exe)" sig.txt || fail "the signed program size"
grep -qx "compressed-sha256 $(sha256sum Signed/Quorvex_65542 | cut -d' ' -f1)" sig.txt || fail "the compressed SHA-256"
grep -qx "program-sha256 $(sha256sum program.exe | cut -d' ' -f1)" sig.txt || fail "the program's SHA-256"

printf 'quorvex-release-secret-key 1\nnot base64\n' > damaged.key
sed '2s/^A/#/;2s/^[^#]/A/;2s/^#/B/' release.key > altered.key  # the seed changes; its public half no longer follows
mkdir -p Refused
for key in absent.key damaged.key altered.key; do
  "${tool[@]}" --sign "$key" program.exe Refused >out.txt 2>err.txt
  rc=$?
  [ "$rc" = 2 ] || fail "--sign $key exited $rc, not 2"
  [ "$(tr -d '\r' <err.txt | wc -l)" = 1 ] || fail "--sign $key wrote $(wc -l <err.txt) lines"
done
[ -z "$(ls Refused)" ] || fail "a refused key still published: $(ls Refused)"

if [ -s "$db_dir/port" ]; then
  port=$(cat "$db_dir/port")
  mariadb --no-defaults -h127.0.0.1 -P"$port" -uquorvex_admin -padmin quorvex -e 'DELETE FROM versions' 2>/dev/null
  "${tool[@]}" program.exe Versions --db "127.0.0.1:$port" --db-user quorvex_admin --db-password admin --db-name quorvex \
    >/dev/null || fail "publishing in the database"
  got=$(mariadb --no-defaults -h127.0.0.1 -P"$port" -uquorvex_admin -padmin quorvex -N -e 'SELECT MAX(version) FROM versions')
  [ "$got" = 65542 ] || fail "the table holds '$got'"
  # Withdrawn: its row first, then its files; the password from the environment, not the command line.
  [ -f Versions/Quorvex_65542 ] || fail "nothing published to withdraw"
  QUORVEX_DB_PASSWORD=admin "${tool[@]}" withdraw 1.6 Versions --db "127.0.0.1:$port" --db-user quorvex_admin \
    --db-name quorvex --delete-files >out.txt 2>err.txt || fail "withdraw exited $?: $(cat err.txt)"
  got=$(mariadb --no-defaults -h127.0.0.1 -P"$port" -uquorvex_admin -padmin quorvex -N -e 'SELECT COUNT(*) FROM versions')
  [ "$got" = 0 ] || fail "withdraw left $got rows"
  [ -e Versions/Quorvex_65542 ] && fail "withdraw --delete-files left the release file"
  "${tool[@]}" withdraw 1.x Versions --db "127.0.0.1:$port" >out.txt 2>err.txt
  [ $? = 2 ] || fail "withdraw of '1.x' did not exit 2"
  mariadb --no-defaults -h127.0.0.1 -P"$port" -uquorvex_admin -padmin quorvex -e 'DELETE FROM versions' 2>/dev/null
fi

finish "release tool"
