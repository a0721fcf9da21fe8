#!/usr/bin/env bash
# The crypt key given at configure time reaches the program intact, quotes, backslashes and
# semicolons included, and a key of the wrong form stops the configure with a clear message.
# Release keys are checked and reach the build as one comma-separated list.
# usage: deployment_settings_test.sh SOURCE_DIR
set -u
src=$1
. "$(dirname "$0")/../support/checks.sh"
make_scratch_folder

key='a"b\c;d$e`f'"'"'g(h)i{j}k[l]m<n>o|p&q*r?s!t#u%^~'
[ ${#key} = 44 ] || { echo "test key has ${#key} characters"; exit 1; }
k1=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=
k2=//////////////////////////////////////////8=
if cmake -S "$src" -B "$work/b" -G Ninja -DQUORVEX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
     "-DQUORVEX_CRYPT_KEY=$key" "-DQUORVEX_RELEASE_KEYS= $k1 ,$k2 " >"$work/configure.log" 2>&1 &&
   cmake --build "$work/b" --target zkc >"$work/build.log" 2>&1; then
  zkc="$work/b/bin/zkc"
  "$zkc" set "$work/q.zkc" FTP_Port uint16 21 || fail "set with the built-in key"
  "$zkc" --key "$key" show "$work/q.zkc" | grep -q '^FTP_Port	uint16	21$' ||
    fail "the built-in key is not the configured text"
  grep -qF "kReleaseKeys[] = \"$k1,$k2\";" "$work/b/generated/deployment_settings.h" || fail "the release keys"
else
  tail -n 20 "$work/configure.log" "$work/build.log"
  fail "configuring or building with a key of punctuation failed"
fi

for bad in "short key" "$(printf 'x%.0s' {1..43}) " "$(printf 'y%.0s' {1..45})"; do
  if cmake -S "$src" -B "$work/bad" -G Ninja -DQUORVEX_TESTS=OFF "-DQUORVEX_CRYPT_KEY=$bad" >"$work/bad.log" 2>&1; then
    fail "configure accepted the key '$bad'"
  else
    grep -q "QUORVEX_CRYPT_KEY must be exactly 44" "$work/bad.log" || fail "no clear message for '$bad'"
  fi
  rm -rf "$work/bad"
done

for bad in "not a key" "${k1%=}" "${k1%A=}B=" "$k1,,$k2" "$k1;$k2"; do
  if cmake -S "$src" -B "$work/bad" -G Ninja -DQUORVEX_TESTS=OFF "-DQUORVEX_RELEASE_KEYS=$bad" >"$work/bad.log" 2>&1; then
    fail "configure accepted the release keys '$bad'"
  else
    tr -s " \n" " " <"$work/bad.log" | grep -q "QUORVEX_RELEASE_KEYS: .* is not an Ed25519 public key" ||
      fail "no clear message for '$bad'"
  fi
  rm -rf "$work/bad"
done

if cmake -S "$src" -B "$work/port" -G Ninja -DQUORVEX_TESTS=OFF -DQUORVEX_DB_PORT=70000 >"$work/port.log" 2>&1; then
  fail "configure accepted port 70000"
fi

finish "deployment settings"
