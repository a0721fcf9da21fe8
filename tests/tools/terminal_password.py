"""Runs a command on a terminal of its own and answers its password prompt: the command must ask
on the terminal, and must not show what is typed. Prints what the terminal showed.
usage: terminal_password.py PROMPT PASSWORD COMMAND [ARGS...]"""
import os
import pty
import select
import sys
import time


def main():
    prompt, password, command = sys.argv[1].encode(), sys.argv[2].encode(), sys.argv[3:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    shown = b""
    answered = False
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        if not answered and prompt in shown:
            time.sleep(0.2)  # the echo is switched off after the prompt is written
            os.write(fd, password + b"\n")
            answered = True
    _, status = os.waitpid(pid, 0)
    sys.stdout.write(shown.decode("utf-8", "replace"))
    if not answered:
        sys.exit("no prompt '%s' came" % prompt.decode())
    if password in shown:
        sys.exit("the password was shown on the terminal")
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
