#!/usr/bin/env python3
"""Runs a command as a child subreaper and waits for it and every program it
starts, even those it does not wait for; prints "exit NAME CODE" for each
(NAME as /proc tells it, CODE -N for signal N) and exits with the command's
code.

    reap_all.py COMMAND [ARG...]
"""
import ctypes
import os
import sys

PR_SET_CHILD_SUBREAPER = 36


def main():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("cannot become a subreaper", file=sys.stderr)
        return 2
    first = os.fork()
    if first == 0:
        os.execvp(sys.argv[1], sys.argv[1:])
    result = 1
    while True:
        try:
            # Left unreaped until its name is read.
            info = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOWAIT)
        except ChildProcessError:
            break
        pid = info.si_pid
        try:
            with open(f"/proc/{pid}/comm") as comm:
                name = comm.read().strip()
        except OSError:
            name = str(pid)
        _, status = os.waitpid(pid, 0)
        code = os.waitstatus_to_exitcode(status)
        print(f"exit {name} {code}", flush=True)
        if pid == first:
            result = code
    return result


if __name__ == "__main__":
    sys.exit(main())
