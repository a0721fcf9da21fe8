# The updater installed in a Wine prefix as a user's machine has it, for the demo, the
# end-to-end tests and the benchmarks. Source it beside wine-session.sh.
#   install_updater BIN UPDATER_FOLDER
#       copies QuorvexUpdater.exe and libmariadb.dll from BIN into UPDATER_FOLDER (a Linux folder)
#   set_updater_registry WINE_RUN INSTALL_PATH EXECUTE_PARAM LANGUAGE
#       the three values the updater reads, and no others; INSTALL_PATH as Windows sees it
#   shell_for_elevated_programs
#       under Wine an elevated program reaches only a desktop shell that an elevated program
#       started: the prefix's server starts afresh, so that the updater's own window starts it

install_updater() {
  local bin=$1 updater=$2
  mkdir -p "$updater"
  cp "$bin/QuorvexUpdater.exe" "$bin/libmariadb.dll" "$updater/"
}

set_updater_registry() {
  local run=$1 install_path=$2 parameters=$3 language=$4
  "$run" reg delete 'HKCU\SOFTWARE\Zantorvik' /f >/dev/null 2>&1 || true  # none yet: nothing to delete
  "$run" reg add 'HKCU\SOFTWARE\Zantorvik\Quorvex\Update' /v InstallPath /t REG_SZ /d "$install_path" /f >/dev/null 2>&1 &&
    "$run" reg add 'HKCU\SOFTWARE\Zantorvik\Quorvex\Update' /v ExecuteParam /t REG_SZ /d "$parameters" /f >/dev/null 2>&1 &&
    "$run" reg add 'HKCU\SOFTWARE\Zantorvik\Quorvex\Interface' /v LanguageIndex /t REG_DWORD /d "$language" /f >/dev/null 2>&1
}

shell_for_elevated_programs() {
  wineserver -k >/dev/null 2>&1 || true
}
