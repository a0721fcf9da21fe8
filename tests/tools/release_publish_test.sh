#!/usr/bin/env bash
# The release tool against a folder and a real FTP server, with the test database: a publish,
# a second one refused, --replace, a failure before the renames, a refused row, a server that
# keeps existing names; list, verify of a good and a tampered release, and withdraw.
# usage: release_publish_test.sh FIXTURES DB_DIR TOOL [ARGS...]
set -u
fixtures=$1 db_dir=$2; shift 2
tool=("$@")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/checks.sh"
[ -s "$db_dir/port" ] || { echo "no test database"; exit 1; }
work=$(mktemp -d)
# Every server this test started has its folder $work/NAME-server: start_server runs in a
# command substitution, whose variables never reach this shell.
cleanup() {
  for server in "$work"/*-server; do
    [ -d "$server" ] && bash "$here/../integration/ftp_server.sh" stop "$server" >/dev/null 2>&1
  done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
db_port=$(cat "$db_dir/port")
sql() { mariadb --no-defaults -h127.0.0.1 -P"$db_port" -uquorvex_admin -padmin quorvex -N -e "$1"; }
rows() { sql "SELECT COUNT(*) FROM versions WHERE version = 65542"; }
db=(--db "127.0.0.1:$db_port" --db-user quorvex_admin --db-name quorvex)
export QUORVEX_DB_PASSWORD=admin QUORVEX_FTP_PASSWORD=pub-s3cret
release() { "${tool[@]}" "$@" </dev/null >out.txt 2>err.txt; }
one_line() { [ "$(tr -d '\r' <err.txt | wc -l)" = 1 ] || fail "$1 wrote $(wc -l <err.txt) lines: $(cat err.txt)"; }
start_server() {  # start_server NAME [OPTIONS...]: its root is $work/NAME-root
  mkdir -p "$work/$1-root/pub/Versions"
  bash "$here/../integration/ftp_server.sh" publish "$work/$1-server" "$work/$1-root" "${@:2}" >/dev/null ||
    { echo "the FTP server did not start"; exit 1; }
  echo "ftp://publisher@127.0.0.1:$(cat "$work/$1-server/port")/pub/Versions/"
}

cp "$fixtures/pe/Quorvex-1.6.exe" program.exe
cp program.exe other.exe && printf 'another build' >> other.exe  # the same version, other bytes
public=$("${tool[@]}" keygen release.key </dev/null | tr -d '\r')
keys=(--keys "$public")
mkdir -p folder
ftp_url=$(start_server plain)

for dest in folder ftp; do
  case $dest in
    folder) target=folder/ files=folder ;;
    ftp) target=$ftp_url files=plain-root/pub/Versions ;;
  esac
  sql "DELETE FROM versions"
  # A failure before the renames leaves nothing under the final names, and no upload behind.
  mkdir "$files/Quorvex_65542.sig.partial"
  release publish --sign release.key program.exe "$target" "${db[@]}" && fail "$dest: a refused upload succeeded"
  one_line "$dest: a refused upload"
  grep -q "uploading" err.txt || fail "$dest: the failed step is not named: $(cat err.txt)"
  [ -z "$(ls "$files" | grep -v '^Quorvex_65542.sig.partial$')" ] || fail "$dest: a refused upload left $(ls "$files")"
  rmdir "$files/Quorvex_65542.sig.partial"

  # A refused row takes back the files, so that the same command works again.
  QUORVEX_DB_PASSWORD=quorvex release publish --sign release.key program.exe "$target" --db "127.0.0.1:$db_port" \
    --db-user quorvex --db-name quorvex && fail "$dest: a refused row succeeded"
  one_line "$dest: a refused row"
  grep -q "inserting the row" err.txt || fail "$dest: the refused row is not named: $(cat err.txt)"
  [ -z "$(ls "$files")" ] || fail "$dest: a refused row left $(ls "$files")"
  [ "$(rows)" = 0 ] || fail "$dest: a refused row left a row"

  release publish --sign release.key program.exe "$target" "${db[@]}" || fail "$dest: publish exited $?: $(cat err.txt)"
  [ "$(rows)" = 1 ] || fail "$dest: no row after publishing"
  [ -f "$files/Quorvex_65542" ] && [ -f "$files/Quorvex_65542.sig" ] || fail "$dest: the files are not in place"
  ls "$files" | grep -q partial && fail "$dest: a temporary file is left: $(ls "$files")"
  release verify 1.6 "$target" "${keys[@]}" || fail "$dest: verify of a good release exited $?: $(cat out.txt err.txt)"
  grep -q "would install it, signed by ${public:0:8}" out.txt || fail "$dest: verify said $(cat out.txt)"
  cp "$files/Quorvex_65542" good.release
  printf '\x00' | dd of="$files/Quorvex_65542" bs=1 seek=100 conv=notrunc status=none  # tampered with on the server
  release verify 1.6 "$target" "${keys[@]}"
  [ $? = 1 ] || fail "$dest: verify of a tampered release did not exit 1"
  grep -q "would refuse it: the download differs from the signed SHA-256" out.txt || fail "$dest: verify said $(cat out.txt)"
  cp good.release "$files/Quorvex_65542"

  # Published once: again, or another build of the same number, only with --replace.
  cp "$files/Quorvex_65542.sig" sig.before
  for program in program.exe other.exe; do
    release publish --sign release.key "$program" "$target" "${db[@]}"
    [ $? = 2 ] || fail "$dest: publishing $program again did not exit 2"
    one_line "$dest: publishing $program again"
    grep -q -- "--replace" err.txt || fail "$dest: the refusal does not name --replace: $(cat err.txt)"
  done
  cmp -s sig.before "$files/Quorvex_65542.sig" || fail "$dest: a refused publish changed the signature"
  release publish --sign release.key other.exe "$target" "${db[@]}" --replace || fail "$dest: --replace exited $?: $(cat err.txt)"
  [ "$(rows)" = 1 ] || fail "$dest: --replace left $(rows) rows"
  cmp -s sig.before "$files/Quorvex_65542.sig" && fail "$dest: --replace kept the old signature"
  # An unsigned release in its place takes the stale signature away.
  release publish program.exe "$target" "${db[@]}" --replace || fail "$dest: unsigned --replace exited $?: $(cat err.txt)"
  [ -e "$files/Quorvex_65542.sig" ] && fail "$dest: a stale .sig is left beside an unsigned release"
  release verify 65542 "$target" "${keys[@]}"
  [ $? = 1 ] || fail "$dest: verify of an unsigned release did not exit 1"
  grep -q "would refuse it: the server has no signature file" out.txt || fail "$dest: verify said $(cat out.txt)"

  # Withdrawn: the row first, then the files.
  release withdraw 1.6 "$target" "${db[@]}" --delete-files || fail "$dest: withdraw exited $?: $(cat err.txt)"
  [ "$(rows)" = 0 ] || fail "$dest: withdraw left a row"
  [ -z "$(ls "$files")" ] || fail "$dest: withdraw left $(ls "$files")"
  # A second withdrawal finds nothing: an error naming what it looked for, not a success.
  release withdraw 1.6 "$target" "${db[@]}" --delete-files
  [ $? = 1 ] || fail "$dest: withdrawing an unpublished version did not exit 1"
  grep -q "is not published: no row in the table versions of the database quorvex" err.txt ||
    fail "$dest: withdraw of nothing said $(cat err.txt)"
done

# A server that keeps existing names: --replace deletes first.
keeping_url=$(start_server keeping --keep-names)
sql "DELETE FROM versions"
release publish --sign release.key program.exe "$keeping_url" || fail "publish to a name-keeping server: $(cat err.txt)"
release publish --sign release.key other.exe "$keeping_url" --replace || fail "--replace on a name-keeping server: $(cat err.txt)"
release verify 1.6 "$keeping_url" "${keys[@]}" || fail "after --replace on a name-keeping server: $(cat out.txt)"

# A publish whose connection ends at each command that changes files in turn, as the tool's
# death there would end it: under the final names there is never a part of a file nor a signature
# without its program, and the same command run again completes the publish.
echo 0 >drop-at
dropping_url=$(start_server dropping --drop-at-file "$work/drop-at")
dropped=dropping-root/pub/Versions
sql "DELETE FROM versions"
release publish --sign release.key program.exe "$dropping_url" || fail "publish to the dropping server: $(cat err.txt)"
cp "$dropped/Quorvex_65542" whole.release && cp "$dropped/Quorvex_65542.sig" whole.sig
for k in 1 2 3 4 5 6; do
  rm -f "$dropped"/*
  echo "$k" >drop-at
  release publish --sign release.key program.exe "$dropping_url" "${db[@]}" && fail "a publish that lost its server at $k succeeded"
  [ -e "$dropped/Quorvex_65542" ] && ! cmp -s "$dropped/Quorvex_65542" whole.release && fail "a part of the release after $k"
  [ -e "$dropped/Quorvex_65542.sig" ] && [ ! -e "$dropped/Quorvex_65542" ] && fail "a signature without its release after $k"
  [ "$(rows)" = 0 ] || fail "a row after losing the server at $k"
  echo 0 >drop-at
  release publish --sign release.key program.exe "$dropping_url" "${db[@]}" || fail "the rerun after $k: $(cat err.txt)"
  cmp -s "$dropped/Quorvex_65542" whole.release && cmp -s "$dropped/Quorvex_65542.sig" whole.sig ||
    fail "the rerun after $k did not put the release in place"
  [ "$(ls "$dropped" | wc -l)" = 2 ] || fail "the rerun after $k left $(ls "$dropped")"
  [ "$(rows)" = 1 ] || fail "the rerun after $k left $(rows) rows"
  sql "DELETE FROM versions"
done

# Notes that end a publish well: a program without an Authenticode signature, and a version below
# the highest published, to which no updater is sent.
mkdir below
release publish --sign release.key program.exe below/ || fail "publishing 1.6 to below/: $(cat err.txt)"
grep -q "program.exe carries no Authenticode signature" out.txt || fail "no note of the missing Authenticode signature: $(cat out.txt)"
cp "$fixtures/pe/Quorvex-1.5.exe" old.exe
release publish --sign release.key old.exe below/ || fail "publishing 1.5 below 1.6 exited $?: $(cat err.txt)"
grep -q "note: no updater is sent to 65541 (1.5): .* holds the higher version 65542 (1.6)" out.txt ||
  fail "publishing below the highest said: $(cat out.txt)"

# list: a row without a file, a file without a row, a bad signature.
cp "$fixtures/pe/Quorvex-1.5.exe" old.exe
release publish --sign release.key old.exe folder/ || fail "publishing 1.5"
release publish --sign release.key program.exe folder/ "${db[@]}" || fail "publishing 1.6"
sql "INSERT INTO versions VALUES (65543)"
sed -i 's/^compressed-size .*/compressed-size 1/' folder/Quorvex_65542.sig
release list folder "${db[@]}" "${keys[@]}"
[ $? = 1 ] || fail "list exited $? though the version updaters are sent to would be refused: $(cat err.txt)"
tr -d '\r' <out.txt >list.txt
grep -q '^65541 (1.5): file of [0-9]* bytes, .sig, no row; missing: the row' list.txt || fail "list, file without a row: $(cat list.txt)"
grep -q '^65542 (1.6): .*, .sig, row; the updater would refuse it: the signature' list.txt || fail "list, bad .sig: $(cat list.txt)"
grep -q '^65543 (1.7): no file, no .sig, row; missing: the file  <- updaters are sent to this version, and would refuse it$' list.txt ||
  fail "list, row without a file, marked as the one updaters get: $(cat list.txt)"
sql "DELETE FROM versions"

# Deltas, made by the tools for Linux, published to the FTP server: from a program given and from
# the published versions; listed, verified (a tampered one refused), replaced, and withdrawn with
# the version they lead to, while those from it stay.
case "${tool[*]}" in
  *.exe*)
    release publish --sign release.key --delta-from old.exe program.exe folder/
    [ $? = 2 ] && grep -q "makes no deltas" err.txt || fail "the Windows tool did not refuse to make a delta: $(cat err.txt)" ;;
  *)
    versions=plain-root/pub/Versions
    rm -f "$versions"/*
    release publish --delta-from old.exe program.exe "$ftp_url"
    [ $? = 2 ] && grep -q "only for signed releases" err.txt || fail "a delta without --sign was not refused: $(cat err.txt)"
    release publish --sign release.key --deltas 3 old.exe "$ftp_url" "${db[@]}" || fail "publishing 1.5: $(cat err.txt)"
    grep -q "^no version below 65541 (1.5) is published in .*: no delta to make$" out.txt ||
      fail "a first release with --deltas said $(cat out.txt)"
    release publish --sign release.key --deltas 3 program.exe "$ftp_url" "${db[@]}" || fail "--deltas 3: $(cat err.txt)"
    grep -q "^delta from 65541 (1.5): [0-9]* bytes" out.txt || fail "--deltas said $(cat out.txt)"
    # An earlier program that is not the one its .sig signs (the same version, other bytes) is no
    # base: the key signs nothing made from it.
    rm -rf unverified && mkdir unverified
    release publish --sign release.key old.exe unverified/ || fail "publishing 1.5 to a folder: $(cat err.txt)"
    /usr/bin/python3 -c "import sys, zlib; open(sys.argv[2], 'wb').write(zlib.compress(open(sys.argv[1], 'rb').read() + b'shaped'))" \
      old.exe unverified/Quorvex_65541
    release publish --sign release.key --deltas 3 program.exe unverified/ || fail "--deltas over an unverified base: $(cat err.txt)"
    grep -q "^no delta from 65541 (1.5): .*Quorvex_65541 does not verify (the updater would refuse it: " out.txt ||
      fail "--deltas over an unverified base said $(cat out.txt)"
    ls unverified | grep -q "from_" && fail "a delta was made from an unverified base: $(ls unverified)"
    # verify applies a delta only to a base that verifies.
    release publish --sign release.key --delta-from old.exe program.exe unverified/ --replace ||
      fail "a delta from a file given: $(cat err.txt)"
    release verify 1.6 unverified/ "${keys[@]}"
    grep -q "delta from 65541 (1.5): not checked: its base 65541 (1.5) is not at hand (the updater would refuse it: " out.txt ||
      fail "verify over an unverified base said $(cat out.txt)"
    # Published already: refused before any delta is made.
    release publish --sign release.key --deltas 3 program.exe "$ftp_url" "${db[@]}"
    [ $? = 2 ] && grep -q "already published" err.txt || fail "a second publish of 1.6 was not refused: $(cat err.txt)"
    grep -q "^delta from" out.txt && fail "a refused publish made its deltas first: $(cat out.txt)"
    [ -f "$versions/Quorvex_65542.from_65541" ] && [ -f "$versions/Quorvex_65542.from_65541.sig" ] ||
      fail "--deltas put no delta in place: $(ls "$versions")"
    ls "$versions" | grep -q partial && fail "a temporary file is left: $(ls "$versions")"
    release list "$ftp_url" "${db[@]}" "${keys[@]}" || fail "list with a delta exited $?: $(cat err.txt)"
    grep -q "^65542 (1.6): .*; deltas from 65541 (1.5) ([0-9]* bytes), row" out.txt || fail "list said $(cat out.txt)"
    release verify 1.6 "$ftp_url" "${keys[@]}" || fail "verify with a good delta exited $?: $(cat out.txt)"
    grep -q "delta from 65541 (1.5): an updater with 65541 (1.5) installed would install from it" out.txt ||
      fail "verify said $(cat out.txt)"
    cp "$versions/Quorvex_65542.from_65541" good.delta
    printf '\x00' | dd of="$versions/Quorvex_65542.from_65541" bs=1 seek=20 conv=notrunc status=none
    release verify 1.6 "$ftp_url" "${keys[@]}"
    [ $? = 1 ] || fail "verify of a tampered delta did not exit 1"
    grep -q "delta from 65541 (1.5): refused, updaters take the full file: the delta differs from the signed SHA-256" out.txt ||
      fail "verify of a tampered delta said $(cat out.txt)"
    # --replace makes the deltas anew, and takes away those it does not make.
    release publish --sign release.key --delta-from old.exe other.exe "$ftp_url" "${db[@]}" --replace ||
      fail "--replace with a delta: $(cat err.txt)"
    cmp -s good.delta "$versions/Quorvex_65542.from_65541" && fail "--replace kept the old delta"
    release verify 1.6 "$ftp_url" "${keys[@]}" || fail "verify after --replace: $(cat out.txt)"
    release publish --sign release.key program.exe "$ftp_url" "${db[@]}" --replace || fail "--replace without deltas: $(cat err.txt)"
    ls "$versions" | grep -q "from_" && fail "--replace without deltas left $(ls "$versions")"
    # Withdrawn with the version it leads to; a delta from the version stays for its clients.
    release publish --sign release.key --delta-from old.exe program.exe "$ftp_url" "${db[@]}" --replace ||
      fail "publishing 1.6 with its delta again: $(cat err.txt)"
    cp "$fixtures/pe/Quorvex-2.3.exe" newer.exe
    release publish --sign release.key --delta-from program.exe newer.exe "$ftp_url" "${db[@]}" || fail "publishing 2.3: $(cat err.txt)"
    release withdraw 1.6 "$ftp_url" "${db[@]}" --delete-files || fail "withdraw with deltas: $(cat err.txt)"
    [ "$(ls "$versions" | grep -c '^Quorvex_65542')" = 0 ] || fail "withdraw left $(ls "$versions")"
    [ -f "$versions/Quorvex_131075.from_65542" ] && [ -f "$versions/Quorvex_131075.from_65542.sig" ] ||
      fail "withdraw took the delta from the withdrawn version: $(ls "$versions")"
    sql "DELETE FROM versions"
    rm -f "$versions"/*
    ;;
esac

# On a terminal, a password that is not in the environment is asked for, and not shown.
case "${tool[*]}" in
  *.exe*) ;;  # Wine gives the program no console of its own to ask on
  *)
    env -u QUORVEX_FTP_PASSWORD /usr/bin/python3 "$here/terminal_password.py" "FTP password for" pub-s3cret \
      "${tool[@]}" list "$ftp_url" --unsigned >out.txt 2>&1 || fail "asking for the FTP password on a terminal: $(cat out.txt)"
    grep -q "no releases in" out.txt || fail "the listing after the asked-for password: $(cat out.txt)"
    ;;
esac

# While a publish runs, no password stands in its command line, where every user of the machine
# could read it: the passwords come from the environment.
slow_url=$(start_server slow --upload-throttle 4096)
release publish --sign release.key program.exe "$slow_url" "${db[@]}" --replace &
publisher=$!
seen=""
command_lines() {  # command_lines PID: the command lines of PID and of everything below it
  tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null; echo
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do command_lines "$child"; done
}
for _ in $(seq 1 50); do
  seen+=$(command_lines "$publisher")
  kill -0 "$publisher" 2>/dev/null || break
  sleep 0.1
done
grep -q "program.exe" <<<"$seen" || fail "the publish's own command line was never read: $seen"
wait "$publisher" || fail "the slow publish exited $?: $(cat err.txt)"
[ -n "$seen" ] || fail "the publish ended before its command line could be read"
# The FTP password, and the database password ("admin", which the account name quorvex_admin holds).
for secret in pub-s3cret admin; do
  case "${seen//quorvex_admin/}" in *"$secret"*) fail "a password stood in the publish's command line: $seen" ;; esac
done
sql "DELETE FROM versions"

# Without a terminal, a missing password is a usage error that names its variable.
env -u QUORVEX_FTP_PASSWORD "${tool[@]}" list "$ftp_url" --unsigned </dev/null >out.txt 2>err.txt
[ $? = 2 ] || fail "a missing FTP password without a terminal did not exit 2"
grep -q "set QUORVEX_FTP_PASSWORD" err.txt || fail "a missing FTP password said $(cat err.txt)"
env -u QUORVEX_DB_PASSWORD -u QUORVEX_PUBLISHER_DB_PASSWORD "${tool[@]}" list folder "${db[@]}" --unsigned \
  </dev/null >out.txt 2>err.txt
[ $? = 2 ] || fail "a missing database password without a terminal did not exit 2"
grep -q "set QUORVEX_PUBLISHER_DB_PASSWORD" err.txt || fail "a missing database password said $(cat err.txt)"
# The publisher's own variable is read; --db-password still works but warns.
env -u QUORVEX_DB_PASSWORD QUORVEX_PUBLISHER_DB_PASSWORD=admin "${tool[@]}" list folder "${db[@]}" --unsigned \
  </dev/null >out.txt 2>err.txt || fail "QUORVEX_PUBLISHER_DB_PASSWORD was not read: $(cat err.txt)"
env -u QUORVEX_DB_PASSWORD "${tool[@]}" list folder "${db[@]}" --db-password admin --unsigned </dev/null >out.txt 2>err.txt ||
  fail "--db-password no longer works: $(cat err.txt)"
grep -q "set QUORVEX_PUBLISHER_DB_PASSWORD instead" err.txt || fail "--db-password gave no warning"
# A build that trusts no keys checks signatures only with --keys, or not at all with --unsigned.
release verify 1.6 folder
[ $? = 2 ] && grep -q "trusts no release keys" err.txt || fail "verify without keys was not refused: $(cat err.txt)"
release list folder --unsigned || fail "list --unsigned exited $?: $(cat err.txt)"

# Usage errors are found before anything is written or asked for.
for bad in "publish program.exe" "publish --delete-files program.exe folder/" "publish program.exe folder/ --db-user x" \
           "publish program.exe folder/ --db 127.0.0.1:$db_port --db-user x" "publish program.exe ftp://host/x/" \
           "publish program.exe ftp://u:p@host/x/" "list" "verify 1.x folder" "withdraw 1.6 folder/" "list folder --keys short" \
           "bogus" "list folder --keys ${keys[1]:-x} --unsigned"; do
  # shellcheck disable=SC2086
  release $bad
  [ $? = 2 ] || fail "'$bad' did not exit 2"
  one_line "'$bad'"
done
for command in publish list verify withdraw keygen pubkey; do
  release "$command" --help || fail "$command --help exited $?"
  grep -q "^usage: quorvex-release $command" out.txt || fail "$command --help printed $(cat out.txt)"
done

finish "release publishing"
