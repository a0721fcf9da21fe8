#!/usr/bin/env bash
# Signing with a throwaway certificate: a signing that fails (no password, a wrong one) leaves no
# unsigned file behind, so a build cannot go on with one; a signing that works verifies against
# the certificate itself.
# usage: authenticode_sign_test.sh SOURCE_DIR PROGRAM.exe
set -u
src=$1 program=$2
. "$(dirname "$0")/../support/checks.sh"
make_scratch_folder
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj "/CN=Throwaway signer" \
  >/dev/null 2>&1 || { echo "openssl could not make a certificate"; exit 1; }
openssl pkcs12 -export -inkey key.pem -in cert.pem -out cert.pfx -passout pass:s3cret >/dev/null 2>&1 ||
  { echo "openssl could not make the PKCS#12 file"; exit 1; }
sign() { bash "$src/scripts/authenticode-sign" "$work/copy.exe" "$work/cert.pfx" "Quorvex Updater" >sign.log 2>&1; }

cp "$program" copy.exe
env -u QUORVEX_AUTHENTICODE_PASSWORD bash -c "$(declare -f sign); work=$work src=$src; sign" &&
  fail "signing without a password succeeded"
[ -e copy.exe ] && fail "signing without a password left the unsigned file"

cp "$program" copy.exe
QUORVEX_AUTHENTICODE_PASSWORD=wrong sign && fail "signing with a wrong password succeeded"
[ -e copy.exe ] && fail "a failed signing left the unsigned file"

cp "$program" copy.exe
QUORVEX_AUTHENTICODE_PASSWORD=s3cret sign || fail "signing failed: $(cat sign.log)"
osslsigncode verify -CAfile cert.pem -in copy.exe >verify.log 2>&1 || fail "the signed file does not verify: $(tail -n 3 verify.log)"
finish "authenticode signing"
