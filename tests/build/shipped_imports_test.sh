#!/usr/bin/env bash
# The shipped program imports, by name, only DLLs that Windows never looks for in the program's
# own folder: known system DLLs, the common controls (redirected by the manifest) and the
# connector that ships beside it. version.dll and uxtheme.dll are loaded from System32 at run
# time, after the search for DLLs has been restricted to it.
# usage: shipped_imports_test.sh OBJDUMP PROGRAM
set -u
objdump=$1 program=$2
. "$(dirname "$0")/../support/checks.sh"
imports=$("$objdump" -p "$program" | awk '/DLL Name:/{print toupper($3)}' | sort)
[ -n "$imports" ] || fail "no import table read from $program"
allowed=" ADVAPI32.DLL COMCTL32.DLL GDI32.DLL KERNEL32.DLL MSVCRT.DLL SHELL32.DLL USER32.DLL WS2_32.DLL LIBMARIADB.DLL "
for dll in $imports; do
  case "$allowed" in *" $dll "*) ;; *) fail "the program imports $dll by name" ;; esac
done
"$objdump" -p "$program" | grep -qw SetDefaultDllDirectories || fail "the program does not restrict its DLL search"
grep -q "Microsoft.Windows.Common-Controls" "$(dirname "$0")/../../resources/QuorvexUpdater.manifest" ||
  fail "the manifest does not name the common controls, so COMCTL32.DLL would be searched for"
finish "imports of the shipped program"
