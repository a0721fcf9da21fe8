#!/usr/bin/env bash
# Signs a Windows program or DLL in place with Authenticode, for the build.
# usage: authenticode-sign.sh FILE CERTIFICATE.p12 [TIMESTAMP_URL]
# The certificate's password comes from QUORVEX_AUTHENTICODE_PASSWORD, never from a command line.
set -eu
file=$1 certificate=$2 timestamp=${3:-}
if [ -z "${QUORVEX_AUTHENTICODE_PASSWORD+set}" ]; then
  echo "authenticode: set QUORVEX_AUTHENTICODE_PASSWORD to the password of $certificate" >&2
  exit 1
fi
args=(sign -pkcs12 "$certificate" -readpass <(printf '%s' "$QUORVEX_AUTHENTICODE_PASSWORD") -h sha256
      -n "Quorvex Updater" -in "$file" -out "$file.signed")
[ -z "$timestamp" ] || args+=(-ts "$timestamp")
rm -f "$file.signed"
if ! osslsigncode "${args[@]}" >"$file.signing.log" 2>&1; then
  cat "$file.signing.log" >&2
  rm -f "$file.signed" "$file.signing.log"
  echo "authenticode: signing $file failed" >&2
  exit 1
fi
rm -f "$file.signing.log"
mv "$file.signed" "$file"
