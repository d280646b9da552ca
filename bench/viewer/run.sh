#!/usr/bin/env bash
# The viewer beside less and grep, in the same run:
#  - a 10 GB sparse file with text at both ends: the process started to its
#    first screen (zxview's window, offscreen) beside less to its first screen
#    in a terminal (a pty), and Ctrl+End beside tail printing the last lines
#    (less's G reads the whole 10 GB line of NUL bytes back, minutes);
#  - the floor under any Qt window's first screen: a bare Qt program painting
#    one line (bench_viewer_floor), timed the same way;
#  - 1 GB of text searched for a string that is not there, beside grep -c;
#  - the memory the viewer takes (maximum resident set).
# Usage: bench/viewer/run.sh BUILD_DIR   (ZX_BENCH_DIR: the parent of its data folder, see ../workdir.sh)
set -euo pipefail
build="${1:?build dir}"
bin="$build/bench/viewer/bench_viewer"
floor="$build/bench/viewer/bench_viewer_floor"
[ -x "$bin" ] && [ -x "$floor" ] || cmake --build "$build" --target bench_viewer bench_viewer_floor -j2 >/dev/null
. "$(cd "$(dirname "$0")/.." && pwd)/workdir.sh"
work="$(bench_workdir viewer)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
python3 - "$bin" "$floor" "$work" <<'PY'
import os, pty, random, select, statistics, subprocess, sys, time, fcntl, termios, struct

bench, floor, work = sys.argv[1], sys.argv[2], sys.argv[3]
runs = 3
screens = 7   # the first screens: medians of this many, the three programs taking turns

def report(name, ours, theirs, tool, who="ours"):
    print("%-44s %-5s %9.2f ms   %-10s %9.2f ms   ratio %.2f" % (name, who, ours, tool, theirs, ours / theirs))

# 10 GB, sparse, 1,000 lines at each end.
big = os.path.join(work, "big.log")
head = "".join("head line %d\n" % i for i in range(1, 1001)).encode()
tail = "".join("tail line %d\n" % i for i in range(1, 1001)).encode()
size = 10 * 1024 ** 3
with open(big, "wb") as f:
    f.truncate(size)
    f.write(head)
    f.seek(size - len(tail))
    f.write(tail)

def less_times():
    """less in a 24x80 pty: ms to its first screen."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.environ["LESS"] = ""
        os.execvp("less", ["less", big])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    t0 = time.monotonic()
    def wait_for(text, start):
        buf = b""
        while True:
            r, _, _ = select.select([fd], [], [], 30)
            if not r:
                raise SystemExit("less did not show " + text.decode())
            buf += os.read(fd, 65536)
            if text in buf:
                return (time.monotonic() - start) * 1000
    first = wait_for(b"head line 1\r", t0)
    os.write(fd, b"q")
    os.waitpid(pid, 0)
    os.close(fd)
    return first

def tail_time():
    t0 = time.monotonic()
    out = subprocess.run(["tail", "-n", "40", big], stdout=subprocess.PIPE, check=True).stdout
    assert out.endswith(b"tail line 1000\n")
    return (time.monotonic() - t0) * 1000

def ours_times():
    t0 = time.monotonic()
    p = subprocess.Popen([bench, "screen", big, "tail line 1000"], stdout=subprocess.PIPE, text=True)
    line = p.stdout.readline()
    first = (time.monotonic() - t0) * 1000
    if line.strip() != "FIRST":
        raise SystemExit("bench_viewer: " + line)
    rest = dict(l.split() for l in p.stdout.read().splitlines())
    p.wait()
    return first, float(rest["open_to_first_ms"]), float(rest["ctrl_end_ms"]), int(rest["max_rss_kb"])

def floor_time():
    t0 = time.monotonic()
    p = subprocess.Popen([floor], stdout=subprocess.PIPE, text=True)
    line = p.stdout.readline()
    first = (time.monotonic() - t0) * 1000
    if line.strip() != "FIRST":
        raise SystemExit("bench_viewer_floor: " + line)
    p.wait()
    return first

lf, le, ff, of, oo, oe, rss = [], [], [], [], [], [], []
for _ in range(screens):
    lf.append(less_times())
    ff.append(floor_time())
    le.append(tail_time())
    a, b, c, d = ours_times(); of.append(a); oo.append(b); oe.append(c); rss.append(d)
med = statistics.median
print("-- 10 GB sparse file, text at both ends (medians of %d)" % screens)
report("start to first screen (zxview, less)", med(of), med(lf), "less")
report("bare Qt window, one line (floor, less)", med(ff), med(lf), "less", "floor")
report("start to first screen (zxview, floor)", med(of), med(ff), "floor")
report("open to first screen (zxview window)", med(oo), med(lf), "less")
report("Ctrl+End to the last line (tail -n 40)", med(oe), med(le), "tail")
print("%-44s %d kB" % ("viewer maximum resident memory", max(rss)))

# 1 GB of text lines; a string that is not there.
text = os.path.join(work, "text.log")
rng = random.Random(7)
words = ["alpha", "beta", "gamma", "delta", "request", "handled", "worker", "error", "disk", "INFO", "42", "ms"]
block = "".join(" ".join(rng.choice(words) for _ in range(rng.randrange(4, 14))) + "\n" for _ in range(20000)).encode()
with open(text, "wb") as f:
    written = 0
    while written < 1024 ** 3:
        f.write(block)
        written += len(block)
subprocess.run(["cat", text], stdout=subprocess.DEVNULL, check=True)   # both read from the page cache
needle = "ZarvexAbsentNeedle"
grep = []
for _ in range(runs):
    t0 = time.monotonic()
    out = subprocess.run(["grep", "-c", needle, text], stdout=subprocess.PIPE, text=True)
    grep.append((time.monotonic() - t0) * 1000)
    assert out.stdout.strip() == "0", out.stdout
res = subprocess.run([bench, "search", text, needle, str(runs)], stdout=subprocess.PIPE, text=True, check=True)
r = dict(l.split() for l in res.stdout.splitlines())
assert r["hit"] == "-1"
print("-- 1 GB of text, a string that is not there (best of %d)" % runs)
report("search (zxview worker, grep -c)", float(r["search_ms"]), min(grep), "grep -c")
print("%-44s %s kB" % ("search maximum resident memory", r["max_rss_kb"]))
PY
