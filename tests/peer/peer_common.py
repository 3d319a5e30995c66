"""What the peer tests share: the failure list, running tunelog-convert, and
channel files read and written independently of the program's own code."""
import subprocess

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
