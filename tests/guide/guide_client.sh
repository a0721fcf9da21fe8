#!/usr/bin/env bash
# The client's side of the guide's run, called from its blocks once the release is published:
# the shipped DLL signed as the updater is, the shipped files installed as a user's machine has them, the registry values written by the
# guide's own reg lines, the 1.5 sample as the installed program, and one updater run under Wine,
# which must end with the published program installed and started by the desktop's shell.
# usage: guide_client.sh client SHIP_DIR KEYS (GUIDE_* from guide_test.sh's environment)
set -u
ship=$2 keys=$3
client="$GUIDE_WORK/client" run=$GUIDE_WINE_RUN
failed=0
check() { echo "FAIL: $*"; failed=1; }

osslsigncode verify -CAfile "$GUIDE_WORK/secrets/codesign.pem" -in "$ship/libmariadb.dll" >/dev/null 2>&1 ||
  check "the shipped libmariadb.dll is not signed with the build's certificate"
cp "$ship/QuorvexUpdater.exe" "$ship/libmariadb.dll" "$ship/quorvex.zkc" "$client/updater/"
cp "$GUIDE_SAMPLES/1.5/Quorvex.exe" "$client/install/Quorvex.exe"
rm -f "$client/install/started.txt" "$client/install/started.parent" "$client/install/started.pid"
install_path="$(winepath -w "$client/install")\\"
sed "s|C:\\\\Program Files\\\\Quorvex\\\\|${install_path//\\/\\\\}|" "$GUIDE_WORK/registry.bat" >"$client/registry.bat"
grep -qF "$install_path" "$client/registry.bat" || check "the guide's reg lines do not name C:\\Program Files\\Quorvex\\"
"$run" reg delete 'HKCU\SOFTWARE\Zantorvik' /f >/dev/null 2>&1 || true  # none yet: nothing to delete
"$run" cmd /c "$(winepath -w "$client/registry.bat")" >/dev/null 2>&1 || check "the guide's reg lines failed"
"$run" reg query 'HKCU\SOFTWARE\Zantorvik\Quorvex\Update' /v InstallPath 2>/dev/null | tr -d '\r' | grep -qF "$install_path" ||
  check "InstallPath is not the folder the guide's line names"

"$run" "$GUIDE_DRIVER" wait-shell 60 >/dev/null || check "the desktop's shell did not answer"
"$run" "$client/updater/QuorvexUpdater.exe" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 120); do kill -0 "$pid" 2>/dev/null || break; sleep 1; done
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  check "the updater did not end within 120 s"
fi
for _ in $(seq 1 20); do [ -s "$client/install/started.txt" ] && break; sleep 1; done

log="$client/updater/QuorvexUpdater.log"
cmp -s "$client/install/Quorvex.exe" "$GUIDE_WORK/Quorvex.exe" || check "Quorvex.exe is not the published, Authenticode-signed build"
[ -s "$client/install/started.txt" ] || check "the main program was not started"
head -n 1 "$log" 2>/dev/null | grep -qF "starts (build \"guide run\"; trusts release keys ${keys:0:8})" ||
  check "the log's first line does not name the build and its key: $(head -n 1 "$log" 2>/dev/null)"
grep -qF "the run ends: version 65542 (1.6) is installed" "$log" 2>/dev/null || check "the log does not end with 1.6 installed"
# End the main program this run caused to start, and only that one: it recorded its own id.
for started in $(tr -d '\r' <"$client/install/started.pid" 2>/dev/null); do
  "$run" "$GUIDE_DRIVER" end-process "$started" 10 >/dev/null || check "could not end the main program $started"
done
[ $failed = 0 ] || { cat "$log" 2>/dev/null; exit 1; }
echo "the client was updated"
