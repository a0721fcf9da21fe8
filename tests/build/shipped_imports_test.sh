#!/usr/bin/env bash
# The shipped program imports by name only DLLs that Windows never looks for in the program's own
# folder: known system DLLs and the common controls (redirected by the manifest). Imports load at
# process start, before the program can restrict the search for DLLs. version.dll, uxtheme.dll,
# secur32.dll and crypt32.dll are loaded from System32 at run time, after the search for DLLs has
# been restricted to it; the connector beside the program is delay-loaded by its full path then,
# so its own imports of CRYPT32.dll and Secur32.dll (Schannel) come from System32 alone.
# usage: shipped_imports_test.sh OBJDUMP PROGRAM
set -u
objdump=$1 program=$2
. "$(dirname "$0")/../support/checks.sh"
known=" ADVAPI32.DLL GDI32.DLL KERNEL32.DLL MSVCRT.DLL OLE32.DLL OLEAUT32.DLL SHELL32.DLL SHLWAPI.DLL USER32.DLL WS2_32.DLL "
check_imports() {  # check_imports FILE ALLOWED
  local imports dll
  imports=$("$objdump" -p "$1" | awk '/DLL Name:/{print toupper($3)}' | sort)
  [ -n "$imports" ] || { fail "no import table read from $1"; return; }
  for dll in $imports; do
    case "$2" in *" $dll "*) ;; *) fail "$(basename "$1") imports $dll by name" ;; esac
  done
}
check_imports "$program" "$known COMCTL32.DLL "
shipped=0
for dll in "$(dirname "$program")"/*.dll; do
  [ -e "$dll" ] || continue
  case "$(basename "$dll")" in
    libmariadb.dll) check_imports "$dll" "$known CRYPT32.DLL SECUR32.DLL " ;;
    *) check_imports "$dll" "$known" ;;
  esac
  shipped=$((shipped + 1))
done
grep -qa "libmariadb.dll" "$program" || fail "the program does not name the connector it delay-loads"
[ "$shipped" -gt 0 ] || fail "no DLL found beside $program"
"$objdump" -p "$program" | grep -qw SetDefaultDllDirectories || fail "the program does not restrict its DLL search"
grep -q "Microsoft.Windows.Common-Controls" "$(dirname "$0")/../../resources/QuorvexUpdater.manifest" ||
  fail "the manifest does not name the common controls, so COMCTL32.DLL would be searched for"
finish "imports of the shipped program and its DLLs"
