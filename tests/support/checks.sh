# Shared by the shell tests: a failure counter, a scratch folder removed on exit, and the
# closing verdict. Sourced, not run.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Sets work to a fresh folder that goes away when the script ends.
make_scratch_folder() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}
# finish WHAT: exit status 1 after any failure, otherwise a line saying WHAT passed.
finish() {
  if [ "$failures" -gt 0 ]; then echo "$1: $failures failure(s)"; exit 1; fi
  echo "$1: all cases passed"
}
