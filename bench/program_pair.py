"""Writes NEW, the next version of the program OLD as a release of it would be: the head (the
sample program, which carries the version resource) replaced by NEW_HEAD, and in the bytes after
it some thousands of scattered small changes and a few runs inserted and removed, which shift
all that follows. Seeded: the same OLD gives the same NEW.
usage: program_pair.py OLD OLD_HEAD NEW_HEAD NEW"""
import random
import sys


def main():
    old_path, old_head_path, new_head_path, new_path = sys.argv[1:5]
    old = open(old_path, "rb").read()
    old_head = open(old_head_path, "rb").read()
    new_head = open(new_head_path, "rb").read()
    if not old.startswith(old_head):
        sys.exit("%s does not start with %s" % (old_path, old_head_path))
    body = bytearray(old[len(old_head):])
    r = random.Random(1606)
    for _ in range(5000):  # small edits: a constant, an offset, a short string
        at = r.randrange(len(body) - 16)
        for i in range(r.randint(1, 8)):
            body[at + i] = r.getrandbits(8)
    for _ in range(8):  # runs inserted and removed
        at = r.randrange(len(body) - 65536)
        if r.random() < 0.5:
            body[at:at] = bytes(r.getrandbits(8) for _ in range(r.randint(512, 16384)))
        else:
            del body[at:at + r.randint(512, 16384)]
    with open(new_path + ".part", "wb") as f:
        f.write(new_head)
        f.write(body)
    import os
    os.replace(new_path + ".part", new_path)


if __name__ == "__main__":
    main()
