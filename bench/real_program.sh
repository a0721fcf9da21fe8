#!/usr/bin/env bash
# Writes FILE: HEAD (a small program, or nothing) followed by shared libraries of this machine,
# real binary bytes rather than random or synthetic patterns, MIB MiB in all. A FILE already
# written is kept.
#   bench/real_program.sh FILE HEAD MIB
set -eu
file=$1 head=$2 mib=$3
[ -s "$file" ] && exit 0
mkdir -p "$(dirname "$file")"
{ cat "$head"
  find /usr/lib/x86_64-linux-gnu -maxdepth 1 -name '*.so*' -type f -size +100k | sort | xargs cat 2>/dev/null
} | head -c $((mib << 20)) > "$file.part"
mv "$file.part" "$file"
