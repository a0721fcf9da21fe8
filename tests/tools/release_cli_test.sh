#!/usr/bin/env bash
# The release tool: the published file inflates to the program byte for byte, the SQL is
# printed, bad input gets one line and a non-zero exit, and with database settings the
# version is published in the test server's table.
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

if [ -s "$db_dir/port" ]; then
  port=$(cat "$db_dir/port")
  mariadb --no-defaults -h127.0.0.1 -P"$port" -uquorvex_admin -padmin quorvex -e 'DELETE FROM versions' 2>/dev/null
  "${tool[@]}" program.exe Versions --db "127.0.0.1:$port" --db-user quorvex_admin --db-password admin --db-name quorvex \
    >/dev/null || fail "publishing in the database"
  got=$(mariadb --no-defaults -h127.0.0.1 -P"$port" -uquorvex_admin -padmin quorvex -N -e 'SELECT MAX(version) FROM versions')
  [ "$got" = 65542 ] || fail "the table holds '$got'"
  mariadb --no-defaults -h127.0.0.1 -P"$port" -uquorvex_admin -padmin quorvex -e 'DELETE FROM versions' 2>/dev/null
fi

finish "release tool"
