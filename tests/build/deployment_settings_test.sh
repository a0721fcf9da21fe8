#!/usr/bin/env bash
# The crypt key given at configure time reaches the program intact, quotes, backslashes and
# semicolons included, and a key of the wrong form stops the configure with a clear message.
# Release keys are checked and reach the build as one comma-separated list. Configure ends with a
# summary of what the build carries, and warns of each setting that must not ship as it came.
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
     "-DQUORVEX_CRYPT_KEY=$key" "-DQUORVEX_RELEASE_KEYS= $k1 ,$k2 " "-DQUORVEX_BUILD_LABEL=spring \"2027\"" \
     -DQUORVEX_DB_PASSWORD=vendors-own >"$work/configure.log" 2>&1 &&
   cmake --build "$work/b" --target zkc >"$work/build.log" 2>&1; then
  zkc="$work/b/bin/zkc"
  "$zkc" set "$work/q.zkc" FTP_Port uint16 21 || fail "set with the built-in key"
  "$zkc" --key "$key" show "$work/q.zkc" | grep -q '^FTP_Port	uint16	21$' ||
    fail "the built-in key is not the configured text"
  grep -qF "kReleaseKeys[] = \"$k1,$k2\";" "$work/b/generated/deployment_settings.h" || fail "the release keys"
  # The summary says what the build carries; a vendor's own settings draw no warning.
  for line in "crypt key:        your own" "database:         127.0.0.1:3306, account quorvex" \
              "signed releases:  2 key(s): AAAAAAAA, ////////" "largest program:  1024 MiB" \
              "build label:      spring \"2027\"" "main program:     started with the signed-in user's own rights" \
              "CMakeCache.txt holds the crypt key and the database password"; do
    grep -qF -- "$line" "$work/configure.log" || fail "the configure summary lacks '$line'"
  done
  grep -q "CMake Warning" "$work/configure.log" && fail "a vendor's own settings drew a warning"
  [ "$(stat -c %a "$work/b")" = 700 ] || fail "the build folder holding the secrets is $(stat -c %a "$work/b")"
else
  tail -n 20 "$work/configure.log" "$work/build.log"
  fail "configuring or building with a key of punctuation failed"
fi

# The settings as they come are a development build: each that must not ship is warned of.
if cmake -S "$src" -B "$work/dev" -G Ninja -DQUORVEX_TESTS=OFF >"$work/dev.log" 2>&1; then
  log=$(tr -s " \n" " " <"$work/dev.log")
  for warning in "uses the development crypt key, which is public" "uses the default database password" \
                 "installs unsigned releases"; do
    grep -qF -- "$warning" <<<"$log" || fail "no warning that the build $warning"
  done
  grep -qF "crypt key: the development key" <<<"$log" || fail "the summary does not name the development key"
else
  fail "configuring with the settings as they come failed"
fi
rm -rf "$work/dev"

# A vendor build without release keys stops, naming the setting; unless the vendor says it means it.
if cmake -S "$src" -B "$work/vendor" -G Ninja -DQUORVEX_TESTS=OFF -DQUORVEX_VENDOR_BUILD=ON >"$work/vendor.log" 2>&1; then
  fail "a vendor build without release keys was configured"
else
  grep -q "QUORVEX_RELEASE_KEYS" "$work/vendor.log" && grep -q "keygen" "$work/vendor.log" ||
    fail "the refusal does not say how to go on: $(tail -n 5 "$work/vendor.log")"
fi
# ...and one with an empty database password, naming that setting.
if cmake -S "$src" -B "$work/vendor" -G Ninja -DQUORVEX_TESTS=OFF -DQUORVEX_VENDOR_BUILD=ON "-DQUORVEX_RELEASE_KEYS=$k1" \
     -DQUORVEX_DB_PASSWORD= >"$work/vendor.log" 2>&1; then
  fail "a vendor build with an empty database password was configured"
else
  grep -q "QUORVEX_DB_PASSWORD is empty" "$work/vendor.log" || fail "the refusal does not name the setting: $(tail -n 5 "$work/vendor.log")"
fi
rm -rf "$work/vendor"
cmake -S "$src" -B "$work/vendor" -G Ninja -DQUORVEX_TESTS=OFF -DQUORVEX_VENDOR_BUILD=ON -DQUORVEX_ALLOW_UNSIGNED=ON \
  >"$work/vendor.log" 2>&1 || fail "QUORVEX_ALLOW_UNSIGNED=ON did not let the vendor build go on"
grep -qF "installs unsigned releases" "$work/vendor.log" || fail "an unsigned vendor build was not warned of"
rm -rf "$work/vendor"

# A build of the tools alone carries none of the updater's settings: nothing to warn about.
if cmake -S "$src" -B "$work/tools" -G Ninja -DQUORVEX_TESTS=OFF -DQUORVEX_TOOLS_ONLY=ON >"$work/tools.log" 2>&1; then
  grep -q "tools only (zkc, quorvex-release)" "$work/tools.log" || fail "the tools' build does not say what it is"
  grep -q "CMake Warning" "$work/tools.log" && fail "the tools' build warned: $(grep -A2 'CMake Warning' "$work/tools.log")"
else
  fail "configuring the tools alone failed"
fi
rm -rf "$work/tools"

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
