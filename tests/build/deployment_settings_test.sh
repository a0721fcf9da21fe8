#!/usr/bin/env bash
# The crypt key given at configure time reaches the program intact, quotes, backslashes and
# semicolons included, and a key of the wrong form stops the configure with a clear message.
# Release keys are checked and reach the build as one comma-separated list, and so do the TLS
# settings: the CA's file compiled in, the fingerprints normalized. Configure ends with a summary
# of what the build carries, and warns of each setting that must not ship as it came.
# usage: deployment_settings_test.sh SOURCE_DIR
set -u
src=$1
. "$(dirname "$0")/../support/checks.sh"
make_scratch_folder

key='a"b\c;d$e`f'"'"'g(h)i{j}k[l]m<n>o|p&q*r?s!t#u%^~'
[ ${#key} = 44 ] || { echo "test key has ${#key} characters"; exit 1; }
k1=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=
k2=//////////////////////////////////////////8=
fp1=00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33 fp2=ffeeddccbbaa99887766554433221100ffeeddcc
printf -- '-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n' >"$work/ca.pem"
tls=(-DQUORVEX_FTP_TLS=REQUIRED "-DQUORVEX_TLS_CA=$work/ca.pem" -DQUORVEX_DB_TLS=REQUIRED
     "-DQUORVEX_DB_TLS_FINGERPRINTS=$fp1, $fp2")
if cmake -S "$src" -B "$work/b" -G Ninja -DQUORVEX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
     "-DQUORVEX_CRYPT_KEY=$key" "-DQUORVEX_RELEASE_KEYS= $k1 ,$k2 " "-DQUORVEX_BUILD_LABEL=spring \"2027\"" \
     -DQUORVEX_DB_PASSWORD=vendors-own "${tls[@]}" >"$work/configure.log" 2>&1 &&
   cmake --build "$work/b" --target zkc >"$work/build.log" 2>&1; then
  zkc="$work/b/bin/zkc"
  "$zkc" set "$work/q.zkc" FTP_Port uint16 21 || fail "set with the built-in key"
  "$zkc" --key "$key" show "$work/q.zkc" | grep -q '^FTP_Port	uint16	21$' ||
    fail "the built-in key is not the configured text"
  grep -qF "kReleaseKeys[] = \"$k1,$k2\";" "$work/b/generated/deployment_settings.h" || fail "the release keys"
  grep -qF "kDbTlsFingerprints[] = \"00112233445566778899aabbccddeeff00112233,$fp2\";" \
    "$work/b/generated/deployment_settings.h" || fail "the fingerprints are not normalized"
  grep -qF "kTlsCaPem[] = { 0x2d, 0x2d" "$work/b/generated/deployment_settings.h" || fail "the CA is not compiled in"
  # The summary says what the build carries; a vendor's own settings draw no warning.
  for line in "crypt key:        your own" "database:         127.0.0.1:3306, account quorvex" \
              "signed releases:  2 key(s): AAAAAAAA, ////////" "largest program:  1024 MiB" \
              "build label:      spring \"2027\"" "main program:     started with the signed-in user's own rights" \
              "FTP TLS:          required, the server's certificate from the CA in $work/ca.pem" \
              "database TLS:     required, 2 pinned certificate fingerprint(s)" \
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
                 "installs unsigned releases" "speaks to a server without TLS"; do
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
  "${tls[@]}" >"$work/vendor.log" 2>&1 || fail "QUORVEX_ALLOW_UNSIGNED=ON did not let the vendor build go on"
grep -qF "installs unsigned releases" "$work/vendor.log" || fail "an unsigned vendor build was not warned of"
rm -rf "$work/vendor"

# A vendor build without TLS to both servers stops, naming the settings; unless the vendor says
# it means it, and is then warned.
for half in "-DQUORVEX_FTP_TLS=OFF" "-DQUORVEX_DB_TLS=OFF"; do
  if cmake -S "$src" -B "$work/vendor" -G Ninja -DQUORVEX_TESTS=OFF -DQUORVEX_VENDOR_BUILD=ON "-DQUORVEX_RELEASE_KEYS=$k1" \
       "${tls[@]}" "$half" >"$work/vendor.log" 2>&1; then
    fail "a vendor build with $half was configured"
  else
    tr -s " \n" " " <"$work/vendor.log" | grep -q "QUORVEX_FTP_TLS=REQUIRED .* QUORVEX_ALLOW_PLAINTEXT=ON" ||
      fail "the refusal of $half does not say how to go on: $(tail -n 5 "$work/vendor.log")"
  fi
  rm -rf "$work/vendor"
done
cmake -S "$src" -B "$work/vendor" -G Ninja -DQUORVEX_TESTS=OFF -DQUORVEX_VENDOR_BUILD=ON "-DQUORVEX_RELEASE_KEYS=$k1" \
  -DQUORVEX_ALLOW_PLAINTEXT=ON >"$work/vendor.log" 2>&1 || fail "QUORVEX_ALLOW_PLAINTEXT=ON did not let the vendor build go on"
grep -qF "speaks to a server without TLS" "$work/vendor.log" || fail "a plain vendor build was not warned of"
rm -rf "$work/vendor"

# TLS settings of the wrong form stop the configure, naming the setting.
for bad in "-DQUORVEX_FTP_TLS=YES|QUORVEX_FTP_TLS is OFF or REQUIRED" \
           "-DQUORVEX_FTP_TLS=REQUIRED|set QUORVEX_TLS_CA" \
           "-DQUORVEX_TLS_CA=$work/configure.log -DQUORVEX_FTP_TLS=REQUIRED|holds no PEM certificate" \
           "-DQUORVEX_DB_TLS=REQUIRED|set QUORVEX_DB_TLS_FINGERPRINTS" \
           "-DQUORVEX_DB_TLS_FINGERPRINTS=00:11|has 4 hexadecimal digits" \
           "-DQUORVEX_DB_TLS_FINGERPRINTS=not-hex|is not a SHA-1 fingerprint"; do
  read -ra options <<<"${bad%%|*}"
  if cmake -S "$src" -B "$work/bad" -G Ninja -DQUORVEX_TESTS=OFF "${options[@]}" >"$work/bad.log" 2>&1; then
    fail "configure accepted ${bad%%|*}"
  else
    tr -s " \n" " " <"$work/bad.log" | grep -qF -- "${bad#*|}" || fail "no clear message for ${bad%%|*}: $(tail -n 4 "$work/bad.log")"
  fi
  rm -rf "$work/bad"
done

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
