#!/usr/bin/env bash
# What the guide's client run under Wine must have come to, checked in its shell right after it:
# the published program installed, started by the desktop's shell, and a log that names the
# build and its keys; then the section 8 reg lines, run as a command prompt runs them, write the
# value the guide's Wine lines wrote; and none of the session's secrets reached the programs Wine
# started, which keep running. Ends the main program the run started, by its process id.
# usage: guide_client.sh PROGRAM KEYS LABEL VERSION (WINEPREFIX: the guide's; GUIDE_DRIVER: the UI driver)
set -u
program=$1 keys=$2 label=$3 version=$4
client="$WINEPREFIX/drive_c/Program Files"
here=$(cd "$(dirname "$0")" && pwd)
failed=0
check() { echo "FAIL: $*"; failed=1; }

osslsigncode verify -CAfile "$HOME/quorvex-secrets/codesign.pem" -in "$client/Quorvex Updater/libmariadb.dll" >/dev/null 2>&1 ||
  check "the shipped libmariadb.dll is not signed with the build's certificate"
for _ in $(seq 1 20); do [ -s "$client/Quorvex/started.txt" ] && break; sleep 1; done
log="$client/Quorvex Updater/QuorvexUpdater.log"
prefixes=$(tr ',' '\n' <<<"$keys" | cut -c1-8 | paste -sd, - | sed 's/,/, /g')
cmp -s "$client/Quorvex/Quorvex.exe" "$program" || check "Quorvex.exe is not the published, Authenticode-signed build"
[ -s "$client/Quorvex/started.txt" ] || check "the main program was not started"
[ "$(tr -d '\r' <"$client/Quorvex/started.parent" 2>/dev/null | tail -n 1)" = explorer.exe ] ||
  check "the main program was not started by the desktop's shell"
head -n 1 "$log" 2>/dev/null | grep -qF "starts (build \"$label\"; trusts release keys $prefixes)" ||
  check "the log's first line does not name the build and its keys: $(head -n 1 "$log" 2>/dev/null)"
grep -qF "the run ends: version $version " "$log" 2>/dev/null || check "the log does not end with $version installed"
grep -q "ftp: TLS 1.2, the server's certificate: CN=" "$log" 2>/dev/null || check "the log names no TLS to the FTP server"
grep -q "the database answered TLSv1.2" "$log" 2>/dev/null || check "the log names no TLS to the database"
for process in /proc/[0-9]*; do
  case "$(cat "$process/comm" 2>/dev/null)" in wineserver* | *.exe) ;; *) continue ;; esac
  tr '\0' '\n' <"$process/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
  secrets=$(tr '\0' '\n' <"$process/environ" 2>/dev/null |
            grep -oE '^QUORVEX_(PUBLISHER_DB_PASSWORD|FTP_PASSWORD|AUTHENTICODE_PASSWORD|CRYPT_KEY)=' | paste -sd' ' -)
  [ -z "$secrets" ] || check "$(cat "$process/comm") of the client holds $secrets"
done
for started in $(tr -d '\r' <"$client/Quorvex/started.pid" 2>/dev/null); do
  wine "$GUIDE_DRIVER" end-process "$started" 10 >/dev/null || check "could not end the main program $started"
done

/usr/bin/python3 "$here/guide_blocks.py" "$here/../../docs/deployment.md" registry | grep -v '^# ' >"$WINEPREFIX/drive_c/registry.bat"
wine reg delete 'HKCU\SOFTWARE\Zantorvik' /f >/dev/null 2>&1
wine cmd /c 'C:\registry.bat' >/dev/null 2>&1 || check "the guide's reg lines failed"
wine reg query 'HKCU\SOFTWARE\Zantorvik\Quorvex\Update' /v InstallPath 2>/dev/null | tr -d '\r' |
  grep -qE 'REG_SZ +C:\\Program Files\\Quorvex\\$' || check "the guide's reg lines do not write InstallPath as its Wine lines do"
[ $failed = 0 ] || { cat "$log" 2>/dev/null; exit 1; }
echo "the client was updated"
