"""Prints the command blocks of a guide marked for the kinds given, in the guide's order: each
fenced block right after a line "<!-- guide-test: KIND -->", preceded by a comment naming its line.
usage: guide_blocks.py GUIDE KIND[,KIND...]"""
import re
import sys


def blocks(text, kinds):
    lines = text.split("\n")
    marker = re.compile(r"^<!-- guide-test: ([a-z-]+) -->$")
    i = 0
    while i < len(lines):
        found = marker.match(lines[i])
        i += 1
        if not found:
            continue
        if i >= len(lines) or not lines[i].startswith("```"):
            sys.exit("line %d: a marker without a fenced block after it" % i)
        start = i + 1
        end = start
        while end < len(lines) and lines[end] != "```":
            end += 1
        if end == len(lines):
            sys.exit("line %d: a fenced block that never ends" % start)
        if found.group(1) in kinds:
            yield found.group(1), start, "\n".join(lines[start:end])
        i = end + 1


def main():
    guide, kinds = sys.argv[1], sys.argv[2].split(",")
    with open(guide, encoding="utf-8") as f:
        found = list(blocks(f.read(), kinds))
    for kind in kinds:
        if kind not in (k for k, _, _ in found):
            sys.exit("no block marked '%s' in %s" % (kind, guide))
    for _, line, block in found:
        print("# %s, line %d" % (guide, line))
        print(block)


if __name__ == "__main__":
    main()
