#!/usr/bin/env python3
"""Time a terminal editor to its first screen of a file.

    firstscreen.py [--type N] MARKER COMMAND [ARGS...]

Runs COMMAND on a pseudo-terminal of 120 x 40 cells and watches what it
writes until MARKER (text of the file's first line) shows. Prints one line:
"wall MS cpu MS rss KB" (CPU time of the editor's process to its first
screen, resident memory once it shows), then quits the editor. With
--type N it then types N letters (after "i" for vim) and prints the median
and slowest time from a key to the editor's echo of it.
"""
import os
import pty
import select
import signal
import struct
import sys
import fcntl
import termios
import time


def cpu_ms(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) * 1000 // ticks


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def drain(fd):
    while select.select([fd], [], [], 0.05)[0]:
        try:
            if not os.read(fd, 65536):
                return
        except OSError:
            return


def main():
    args = sys.argv[1:]
    keys = 0
    if args[0] == "--type":
        keys = int(args[1])
        args = args[2:]
    marker = args[0].encode()
    cmd = args[1:]
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.execvp(cmd[0], cmd)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
    seen = b""
    shown = None
    deadline = start + 60
    while time.monotonic() < deadline:
        r, _, _ = select.select([fd], [], [], 0.5)
        if not r:
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        seen = seen[-4096:] + data
        # A terminal that asks where its cursor is gets an answer.
        if b"\x1b[6n" in data:
            os.write(fd, b"\x1b[1;1R")
        if marker in seen:
            shown = time.monotonic()
            break
    if shown is None:
        print("FAILED: the first screen never showed")
        os.kill(pid, signal.SIGKILL)
        return 1
    wall = (shown - start) * 1000
    cpu = cpu_ms(pid)
    # Resident memory once the editor holds the file (it reads it whole).
    time.sleep(0.3)
    rss = rss_kb(pid)
    print(f"wall {wall:6.0f} ms  cpu {cpu:6d} ms  rss {rss // 1024:5d} MB")
    if keys:
        if os.path.basename(cmd[0]) == "vim":
            os.write(fd, b"i")
            time.sleep(0.2)
        drain(fd)
        each = []
        for i in range(keys):
            ch = bytes([ord("A") + i % 26])
            t = time.monotonic()
            os.write(fd, ch)
            got = b""
            while ch not in got and time.monotonic() - t < 10:
                r, _, _ = select.select([fd], [], [], 0.5)
                if r:
                    got += os.read(fd, 65536)
            each.append((time.monotonic() - t) * 1000)
            time.sleep(0.02)
            drain(fd)
        each.sort()
        print(f"typed {keys} keys: median {each[len(each) // 2]:.1f} ms, slowest {each[-1]:.1f} ms per key echoed")
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
