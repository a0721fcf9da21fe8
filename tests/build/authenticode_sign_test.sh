#!/usr/bin/env bash
# Signing with throwaway certificates. A person's file is never removed: a signing that fails (no
# password, a wrong one, a file osslsigncode cannot sign) leaves it as it was and names the cause;
# a certificate without a password signs with an empty one. The build's own signing step removes
# the unsigned file it made, so a build cannot go on with one. What signs verifies against the
# certificate itself.
# usage: authenticode_sign_test.sh SOURCE_DIR PROGRAM.exe
set -u
src=$1 program=$2
. "$(dirname "$0")/../support/checks.sh"
make_scratch_folder
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj "/CN=Throwaway signer" \
  >/dev/null 2>&1 || { echo "openssl could not make a certificate"; exit 1; }
openssl pkcs12 -export -inkey key.pem -in cert.pem -out cert.pfx -passout pass:s3cret >/dev/null 2>&1 &&
  openssl pkcs12 -export -inkey key.pem -in cert.pem -out open.pfx -passout pass: >/dev/null 2>&1 ||
  { echo "openssl could not make the PKCS#12 files"; exit 1; }
sign() {  # sign FILE CERTIFICATE: the vendor's own signing
  bash "$src/scripts/authenticode-sign" "$work/$1" "$work/$2" "Quorvex Updater" >sign.log 2>&1
}

# Each failure: the given file is untouched, and the message names the cause.
printf 'MZ not a program' >garbage.exe
while IFS='|' read -r name password file cause; do
  [ -n "$name" ] || continue
  [ "$file" = copy.exe ] && cp "$program" copy.exe
  cp "$file" before.bin
  if [ "$password" = '<unset>' ]; then
    env -u QUORVEX_AUTHENTICODE_PASSWORD bash -c "$(declare -f sign); work=$work src=$src; sign $file cert.pfx"
  else
    QUORVEX_AUTHENTICODE_PASSWORD=$password sign "$file" cert.pfx
  fi && fail "$name: signing succeeded"
  cmp -s "$file" before.bin || fail "$name: the given file was changed or removed"
  grep -q "$cause" sign.log || fail "$name: the message does not say '$cause': $(tail -n 2 sign.log)"
done <<'CASES'
no password|<unset>|copy.exe|set QUORVEX_AUTHENTICODE_PASSWORD
wrong password|wrong|copy.exe|does not open with QUORVEX_AUTHENTICODE_PASSWORD
not a program|s3cret|garbage.exe|osslsigncode could not sign it
CASES

cp "$program" copy.exe
QUORVEX_AUTHENTICODE_PASSWORD=s3cret sign copy.exe cert.pfx || fail "signing failed: $(cat sign.log)"
osslsigncode verify -CAfile cert.pem -in copy.exe >verify.log 2>&1 || fail "the signed file does not verify: $(tail -n 3 verify.log)"

cp "$program" open.exe
QUORVEX_AUTHENTICODE_PASSWORD= sign open.exe open.pfx || fail "a certificate without a password did not sign: $(cat sign.log)"
osslsigncode verify -CAfile cert.pem -in open.exe >verify.log 2>&1 || fail "the file signed without a password does not verify"

# The build's step removes what it made when the signing fails.
cp "$program" built.exe
QUORVEX_AUTHENTICODE_PASSWORD=wrong bash "$src/scripts/lib/sign-build-output" "$work/built.exe" "$work/cert.pfx" \
  "Quorvex Updater" >build-sign.log 2>&1 && fail "the build's signing succeeded with a wrong password"
[ -e built.exe ] && fail "the build's failed signing left its unsigned output"
finish "authenticode signing"
