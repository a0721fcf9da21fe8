#!/usr/bin/env bash
# The zkc command line: what set, unset and show do, and that bad input gets one clear line,
# exit status 2, and leaves the file as it was; a failure while working gets status 1.
# usage: zkc_cli_test.sh ZKC [ARGS...]   (e.g. scripts/wine-run build/windows/bin/zkc.exe)
set -u
zkc=("$@")
. "$(dirname "$0")/../support/checks.sh"
make_scratch_folder
cd "$work"
# err.txt leaves out the warning of the development key, which every run below without a key has;
# err.all.txt keeps it.
run() {
  "${zkc[@]}" "$@" >out 2>err; echo $? >rc; tr -d '\r' <out >out.txt; tr -d '\r' <err >err.all.txt
  grep -v 'public development key' err.all.txt >err.txt
}
expect_ok() { run "$@"; [ "$(cat rc)" = 0 ] || fail "zkc $* exited $(cat rc): $(cat err.txt)"; }
expect_bad() {  # expect_bad PATTERN ARGS...
  local pattern=$1; shift
  run "$@"
  [ "$(cat rc)" = 2 ] || fail "zkc $* exited $(cat rc), not 2"
  [ "$(wc -l <err.txt)" = 1 ] || fail "zkc $* wrote $(wc -l <err.txt) lines to stderr"
  grep -q -- "$pattern" err.txt || fail "zkc $*: '$(cat err.txt)' lacks '$pattern'"
}

printf 'abc' > blob.bin
# Without a key of the caller's, the build's own is used; when that is the public development key
# zkc says so. Help is asked for after a command word too.
unset QUORVEX_CRYPT_KEY
expect_ok set dev.zkc FTP_Port uint16 21
grep -q 'public development key' err.all.txt || fail "zkc did not say it used the development key: $(cat err.all.txt)"
QUORVEX_CRYPT_KEY='Another-key,of.forty-four:characters;exact!!' expect_ok set own.zkc FTP_Port uint16 21
[ -s err.all.txt ] && fail "zkc warned with a key of the caller's: $(cat err.all.txt)"
for words in "set --help" "check --help" "--help"; do
  # shellcheck disable=SC2086
  expect_ok $words
  grep -q '^usage: zkc' out.txt || fail "zkc $words printed no usage"
done
expect_ok set q.zkc FTP_Host string 127.0.0.1
expect_ok set q.zkc FTP_Port UInt16 2121
expect_ok set q.zkc FTP_Password string 'p@ss "w" \ ä'
expect_ok set q.zkc Ftp_Path string /pub/
expect_ok set q.zkc Flag bool true
expect_ok set q.zkc Big uint64 18446744073709551615
expect_ok set q.zkc Low int8 -128
expect_ok set q.zkc Ratio double 0.1
expect_ok set q.zkc Since datetime 2026-12-12T15:30:05.250
expect_ok set q.zkc Letter char é
expect_ok set q.zkc Blob stream @blob.bin
expect_ok set q.zkc Nothing none
expect_ok set q.zkc FTP_Port uint16 21  # replaces
expect_ok set q.zkc Gone string x
expect_ok unset q.zkc Gone
expect_ok show q.zkc
cat > expected.txt <<'LINES'
Big	uint64	18446744073709551615
Blob	stream	3 bytes sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad
FTP_Host	string	127.0.0.1
FTP_Password	string	p@ss "w" \\ ä
FTP_Port	uint16	21
Flag	bool	true
Ftp_Path	string	/pub/
Letter	char	é
Low	int8	-128
Nothing	none	
Ratio	double	0.1
Since	datetime	2026-12-12T15:30:05.250
LINES
diff expected.txt out.txt >/dev/null || fail "show printed:
$(cat out.txt)"
[ "$(head -c 2 q.zkc | od -An -tx1 | tr -d ' ')" = 7801 ] || fail "file does not start 78 01"

# The key: another key does not read the file; the same key, from the environment, from a key
# file or (with a warning) from --key, does.
other='Another-key,of.forty-four:characters;exact!!'
QUORVEX_CRYPT_KEY=$other expect_ok set other.zkc FTP_Port uint16 7
printf '%s\n' "$other" > other.key
expect_ok show other.zkc --key-file other.key
grep -q "^FTP_Port	uint16	7$" out.txt || fail "--key-file did not read back its own file"
expect_ok show other.zkc --key "$other"
grep -q "^FTP_Port	uint16	7$" out.txt || fail "--key did not read back its own file"
grep -q "set QUORVEX_CRYPT_KEY or use --key-file instead" err.txt || fail "--key gave no warning: $(cat err.txt)"

# A secret value from standard input, never on the command line; a lone "-" is a value.
printf 's3cret from stdin\n' | expect_ok set q2.zkc FTP_Password --value-from-stdin string
expect_ok set q2.zkc Dash string -
expect_ok show q2.zkc
grep -q "^FTP_Password	string	s3cret from stdin$" out.txt || fail "--value-from-stdin stored $(cat out.txt)"
grep -q "^Dash	string	-$" out.txt || fail "a lone - was not taken as a value: $(cat out.txt)"

cp q.zkc before.zkc
printf 'not a key\n' > foreign-key.txt
expect_bad "unknown type 'wat'" set q.zkc K wat 1
expect_bad "out of range" set q.zkc K uint16 70000
expect_bad "out of range" set q.zkc K uint8 -1
expect_bad "out of range" set q.zkc K int64 9223372036854775808
expect_bad "not a whole number" set q.zkc K int32 12x
expect_bad "not a number" set q.zkc K double abc
expect_bad "ISO 8601" set q.zkc K datetime 2026-02-30
expect_bad "one UTF-16 code unit" set q.zkc K char ab
expect_bad "@PATH" set q.zkc K stream abc
expect_bad "Cannot open file" set q.zkc K stream @missing.bin
expect_bad "needs a VALUE" set q.zkc K string
expect_bad "no parameter 'Absent'" unset q.zkc Absent
cmp -s q.zkc before.zkc || fail "a refused set changed the file"

# Keys are escaped as values are: one line per parameter, three columns, whatever a key holds.
expect_ok set keys.zkc "$(printf 'tab\tkey')" string v1
expect_ok set keys.zkc "$(printf 'two\nlines')" string v2
expect_ok set keys.zkc 'back\slash' string v3
expect_ok show keys.zkc
printf '%s\n' 'back\\slash	string	v3' 'tab\tkey	string	v1' 'two\nlines	string	v2' > expected-keys.txt
diff expected-keys.txt out.txt >/dev/null || fail "show printed keys as:
$(cat out.txt)"

expect_bad "unknown command 'frobnicate'" frobnicate q.zkc
expect_bad "44 ASCII letters" --key 'some key text'
expect_bad "44 ASCII letters" --key 'Another-key,of.forty-four:characters;exact!!!' show q.zkc
QUORVEX_CRYPT_KEY=$other expect_bad "no command"
expect_bad "44 ASCII letters" --key-file foreign-key.txt show q.zkc
QUORVEX_CRYPT_KEY=short expect_bad "QUORVEX_CRYPT_KEY needs exactly 44" show q.zkc
expect_bad "takes no VALUE" set q.zkc FTP_Password --value-from-stdin string value
expect_bad "no file" show missing.zkc
printf 'not a parameter file' > foreign.zkc
expect_bad "data error" show foreign.zkc
expect_bad "data error" set foreign.zkc K string v
# A failure while working, not a mistake in what was given: status 1.
run set no/such/folder/q.zkc K string v
[ "$(cat rc)" = 1 ] || fail "a set that cannot write exited $(cat rc), not 1"
[ "$(wc -l <err.txt)" = 1 ] || fail "a set that cannot write wrote $(wc -l <err.txt) lines to stderr"
[ "$(cat foreign.zkc)" = 'not a parameter file' ] || fail "set overwrote a foreign file"
ls ./*.new >/dev/null 2>&1 && fail "a .new file was left behind"

# What the updater will make of it: a name it does not read and an Ftp_Path without its '/'
# are set, with a warning; check says whether the updater can use the file.
expect_ok set w.zkc Ftp_path string /pub/
grep -q "does not read 'Ftp_path'.*Ftp_Path" err.txt || fail "no warning for a misspelt name: $(cat err.txt)"
expect_ok set w.zkc Ftp_Path string /pub
grep -q "folder '/pubVersions'" err.txt || fail "no warning for an Ftp_Path without '/': $(cat err.txt)"
expect_bad "lacks what the updater reads: FTP_Host (string), FTP_Port (uint16)" check w.zkc
expect_ok set q.zkc FTP_Username string quorvex
expect_ok check q.zkc
grep -q "the updater can use it" out.txt || fail "check of a good file said: $(cat out.txt)"
[ -s err.txt ] && fail "check of a good file warned: $(cat err.txt)"
expect_ok set w.zkc FTP_Host string 127.0.0.1
expect_ok set w.zkc Ftp_Path string /pub/
expect_ok set w.zkc FTP_Port string 21
grep -q "reads FTP_Port as uint16, not string" err.txt || fail "no warning for a port of another type: $(cat err.txt)"
expect_bad "FTP_Port as uint16, not string" check w.zkc
# A host that a resolver reads as an address, not written in full: no certificate fits it.
expect_ok set q.zkc FTP_Host string 127.1
grep -q "the host 127.1 is neither a name nor an IPv4 address written in full.*requires TLS refuses it" err.txt ||
  fail "no warning for the host 127.1: $(cat err.txt)"
expect_ok check q.zkc
grep -q "the host 127.1 is neither" err.txt || fail "check does not warn of the host 127.1: $(cat err.txt)"
QUORVEX_CRYPT_KEY=$other expect_bad "another key" check q.zkc

finish "zkc command line"
