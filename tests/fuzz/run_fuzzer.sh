#!/usr/bin/env bash
# replay FUZZER CORPUS            run every saved input once
# session FUZZER CORPUS SECONDS   a bounded session with a fixed seed; new inputs go to a
#                                 scratch folder, a crash leaves its input under build/fuzz/
set -u
mode=$1 fuzzer=$2 corpus=$3
artifacts=$(dirname "$fuzzer")/artifacts
mkdir -p "$artifacts"
case $mode in
  replay)
    exec "$fuzzer" -runs=0 -artifact_prefix="$artifacts/" "$corpus" ;;
  session)
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    "$fuzzer" -seed=1 -max_total_time="$4" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch" "$corpus"
    rc=$?
    [ $rc = 0 ] || echo "a failing input was saved in $artifacts: add it to $corpus once fixed"
    exit $rc ;;
esac
