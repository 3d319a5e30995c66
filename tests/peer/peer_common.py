"""What the peer tests share: the failure list, running tunelog-convert,
channel files read and written independently of the program's own code,
and the helper processes (a private X server among them) of the tests that
drive a real program."""
import os
import select
import signal
import subprocess
import time

failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text)


def finish(agrees):
    """The exit status of a peer test, with its closing line."""
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print(agrees)
    return 0


def run(convert, *args):
    p = subprocess.run([convert, *args], capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def channel_file(path):
    """(channel, name, Hz) of every channel with a frequency, in channel
    order, the frequency rounded to 100 Hz."""
    with open(path, "rb") as f:
        data = f.read().split(b"\n")
    out = []
    for n in range(1, 401):
        name = data[2 * n - 2].decode("cp437")
        mhz = float(data[2 * n - 1])
        if mhz > 0:
            out.append((n, name, round(mhz * 10000) * 100))
    return out


def write_channel_file(path, special):
    """A channel file that is empty but for SPECIAL: channel -> (name bytes
    in code page 437, frequency line)."""
    lines = [b"", b"0.000000"] * 400
    for n, (name, freq) in special.items():
        lines[2 * n - 2] = name
        lines[2 * n - 1] = freq
    with open(path, "wb") as f:
        f.write(b"\n".join(lines) + b"\n")


def first_difference(got, want):
    return next(((g, w) for g, w in zip(got, want) if g != w), None)


class Processes:
    """Every helper process in its own session, all ended at the end."""

    def __init__(self):
        self.procs = []

    def start(self, args, **kwargs):
        p = subprocess.Popen(args, start_new_session=True, **kwargs)
        self.procs.append(p)
        return p

    def stop_all(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in reversed(self.procs):
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait()


def start_display(procs, work, screen, timeout):
    """A private Xvfb (no TCP) of SCREEN (WxHxDEPTH) on a free display
    number, its log in WORK/xvfb.log; returns ':N', or None when it names
    none within TIMEOUT seconds."""
    r, w = os.pipe()
    procs.start(["Xvfb", "-displayfd", str(w), "-nolisten", "tcp", "-screen", "0", screen],
                pass_fds=(w,), stdout=subprocess.DEVNULL,
                stderr=open(os.path.join(work, "xvfb.log"), "wb"))
    os.close(w)
    number = b""
    end = time.monotonic() + timeout
    while not number.endswith(b"\n") and time.monotonic() < end:
        ready, _, _ = select.select([r], [], [], max(0.0, end - time.monotonic()))
        if not ready:
            break
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    return ":" + number.decode().strip() if number.strip() else None
