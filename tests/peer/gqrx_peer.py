#!/usr/bin/python3
"""The real gqrx (Debian's gqrx-sdr) against tunelog-convert: gqrx loads an
exported bookmarks.csv without a complaint, writes it back when a bookmark is
added, and what it wrote imports with the same names and frequencies.

gqrx runs in its own scratch HOME, on a private Xvfb display (no TCP), with
a private PulseAudio server (a null sink on a unix socket; gqrx will not
start without an audio server) and a file source reading /dev/zero instead
of a radio.  xdotool drives it: Ctrl+Shift+B adds one bookmark (gqrx saves
the whole file on every change, not at exit), Ctrl+Q quits.

Usage: gqrx_peer.py TUNELOG_CONVERT SAMPLE_DEFAULT_FRQ
Exits 77 (skipped) only when gqrx is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from peer_common import Processes, channel_file, fail, finish, first_difference, run, start_display, write_channel_file

# The bookmark the test adds inside gqrx, at the frequency gqrx is tuned to.
MARK_NAME = "Peer test mark"
MARK_HZ = 162550000

# Each wait is bounded; gqrx is killed if it is still running after this.
STEP_TIMEOUT = 30



def names_and_hz(path):
    """(name, Hz) of every channel with a frequency, in channel order."""
    return [(name, hz) for _, name, hz in channel_file(path)]


def split_bookmarks(text):
    """(tag lines, bookmark lines, header lines) of a bookmarks.csv: tags up
    to the first empty line, bookmarks after it, '#' lines apart."""
    tags, marks, heads = [], [], []
    seen_empty = False
    for line in text.split("\n"):
        if not line.strip():
            seen_empty = True
            continue
        if line.startswith("#"):
            heads.append(line)
        elif seen_empty:
            marks.append(line)
        else:
            tags.append(line)
    return tags, marks, heads


def mark_fields(line):
    f = line.split(";")
    return int(f[0]), f[1].strip()


def wait_for(what, test, timeout=STEP_TIMEOUT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if test():
            return True
        time.sleep(0.1)
    fail("timed out waiting for " + what)
    return False


def xdo(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                          timeout=STEP_TIMEOUT)


def window(env, title_regex):
    p = xdo(env, "search", "--sync", "--onlyvisible", "--name", title_regex)
    ids = p.stdout.split()
    return ids[0] if p.returncode == 0 and ids else None


def run_gqrx(work, bookmarks):
    """gqrx on BOOKMARKS (bytes); adds the test's bookmark and quits.
    Returns (exit status, bookmarks.csv as gqrx left it, stdout, stderr)."""
    home = os.path.join(work, "home")
    cfg_dir = os.path.join(home, ".config", "gqrx")
    run_dir = os.path.join(work, "run")
    os.makedirs(cfg_dir)
    os.makedirs(run_dir, mode=0o700)
    pulse_socket = os.path.join(run_dir, "pulse.sock")
    client_conf = os.path.join(work, "pulse-client.conf")
    open(client_conf, "w").write("autospawn = no\n")
    # No radio: a file source; no first-run dialog: the input is configured;
    # no network port: remote control stays off.
    open(os.path.join(cfg_dir, "default.conf"), "w").write(
        "[General]\nconfigversion=3\ncrashed=false\n\n"
        "[input]\n"
        "device=\"file=/dev/zero,freq=100e6,rate=1e6,repeat=true,throttle=true\"\n"
        "sample_rate=1000000\nfrequency=%d\n\n"
        "[remote_control]\nenabled=false\n" % MARK_HZ)
    path = os.path.join(cfg_dir, "bookmarks.csv")
    open(path, "wb").write(bookmarks)

    env = {
        "PATH": "/usr/bin:/bin",
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_RUNTIME_DIR": run_dir,
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        # No session bus: nothing may start a dbus-daemon that outlives the test.
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(work, "no-bus"),
        "PULSE_SERVER": "unix:" + pulse_socket,
        "PULSE_CLIENTCONFIG": client_conf,
        "QT_QPA_PLATFORM": "xcb",
    }
    procs = Processes()
    out_path = os.path.join(work, "gqrx.out")
    err_path = os.path.join(work, "gqrx.err")
    status = None
    try:
        display = start_display(procs, work, "1280x1024x24", STEP_TIMEOUT)
        if not display:
            fail("Xvfb gave no display: " + open(os.path.join(work, "xvfb.log")).read())
            return None
        env["DISPLAY"] = display
        procs.start(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                     "--disable-shm=yes",
                     "--load=module-native-protocol-unix socket=%s auth-anonymous=1" % pulse_socket,
                     "--load=module-null-sink"],
                    env={k: v for k, v in env.items() if k != "DISPLAY"},
                    stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "pulse.log"), "wb"))
        if not wait_for("the PulseAudio socket", lambda: os.path.exists(pulse_socket)):
            return None

        gqrx = procs.start(["gqrx"], env=env, stdout=open(out_path, "wb"), stderr=open(err_path, "wb"))
        main = window(env, "^Gqrx ")
        if not main:
            fail("gqrx showed no main window; stderr: " + open(err_path).read())
            return None
        xdo(env, "windowfocus", "--sync", main)
        xdo(env, "key", "--clearmodifiers", "ctrl+shift+b")
        dialog = window(env, "^New bookmark$")
        if not dialog:
            fail("Ctrl+Shift+B opened no \"New bookmark\" dialog")
            return None
        xdo(env, "windowfocus", "--sync", dialog)
        xdo(env, "type", "--delay", "10", MARK_NAME)
        xdo(env, "key", "Return")
        if not wait_for("gqrx to save bookmarks.csv",
                        lambda: open(path, "rb").read() != bookmarks and
                        MARK_NAME.encode() in open(path, "rb").read()):
            return None
        xdo(env, "windowfocus", "--sync", main)
        xdo(env, "key", "--clearmodifiers", "ctrl+q")
        try:
            status = gqrx.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            fail("gqrx did not quit on Ctrl+Q")
    finally:
        procs.stop_all()
    return (status, open(path, "rb").read(), open(out_path, "rb").read().decode("utf-8", "replace"),
            open(err_path, "rb").read().decode("utf-8", "replace"))


def check_file(convert, frq, work, label, renamed=None):
    """RENAMED maps a channel name to the name the export gives it."""
    work = os.path.join(work, label)
    os.makedirs(work)
    rc, exported, err = run(convert, "export", "gqrx", frq)
    if rc != 0:
        fail("%s: export exited %d: %s" % (label, rc, err))
        return
    result = run_gqrx(work, exported)
    if result is None:
        fail("%s: gqrx did not complete the round" % label)
        return
    status, written, out, err = result
    if status != 0:
        fail("%s: gqrx exited %s after Ctrl+Q" % (label, status))

    # gqrx read our file: it names it, and it ignored no line of it.
    if "BookmarksFile is %s" % os.path.join(work, "home", ".config", "gqrx", "bookmarks.csv") not in out:
        fail("%s: gqrx did not report reading our bookmarks.csv; stdout: %s" % (label, out[:500]))
    for stream, text in (("stdout", out), ("stderr", err)):
        if "Ignoring" in text:
            fail("%s: gqrx complained on %s: %s" % (label, stream, text[text.index("Ignoring"):][:300]))

    ours_tags, ours_marks, ours_heads = split_bookmarks(exported.decode("utf-8"))
    text = written.decode("utf-8")
    tags, marks, heads = split_bookmarks(text)

    # The two header lines come back as we wrote them.
    if heads != ours_heads:
        fail("%s: header lines %r, ours %r" % (label, heads, ours_heads))
    # Every tag of ours that a bookmark uses comes back byte for byte (gqrx
    # writes only the tags in use, in its own order); the only other tag is
    # the one of the bookmark added in gqrx.
    used = {m.split(";")[4].strip() for m in ours_marks}
    ours_used = sorted(t for t in ours_tags if t.split(";")[0].strip() in used)
    extra_tags = sorted(set(tags) - set(ours_tags))
    if sorted(set(tags) & set(ours_tags)) != ours_used or len(tags) != len(set(tags)) or \
            [t.split(";")[0].strip() for t in extra_tags] != ["Untagged"]:
        fail("%s: tag lines %r, ours in use %r" % (label, tags, ours_used))

    # gqrx keeps every bookmark line of ours byte for byte and sorts them by
    # frequency (equal frequencies in our order); its own bookmark is added.
    added = [m for m in marks if mark_fields(m)[1] == MARK_NAME]
    if len(added) != 1 or mark_fields(added[0])[0] != MARK_HZ:
        fail("%s: the bookmark added in gqrx: %r" % (label, added))
    kept = [m for m in marks if mark_fields(m)[1] != MARK_NAME]
    by_freq = sorted(ours_marks, key=lambda m: mark_fields(m)[0])
    if kept != by_freq:
        fail("%s: gqrx wrote %d of our bookmark lines, %d expected; first difference %s" %
             (label, len(kept), len(by_freq), next(((k, b) for k, b in zip(kept, by_freq) if k != b), None)))

    # What gqrx wrote imports back into the banks its tags name: each bank's
    # channels from its first one in gqrx's order (by frequency, equal ones
    # in ours), with the names and frequencies of the channel file we
    # started from; the untagged bookmark added in gqrx takes the first
    # channel left.
    back = os.path.join(work, "back.frq")
    saved = os.path.join(work, "gqrx-saved.csv")
    open(saved, "wb").write(written)
    rc, _, err = run(convert, "import", "gqrx", saved, "-o", back)
    if rc != 0:
        fail("%s: import of gqrx's file exited %d: %s" % (label, rc, err))
        return
    got = channel_file(back)
    placed = {}
    for bank in range(1, 11):
        ours = [(renamed.get(name, name) if renamed else name, hz)
                for n, name, hz in channel_file(frq) if (n - 1) // 40 + 1 == bank]
        ours.sort(key=lambda c: c[1])
        for k, (name, hz) in enumerate(ours):
            placed[40 * (bank - 1) + 1 + k] = (name, hz)
    free = next(n for n in range(1, 401) if n not in placed)
    placed[free] = (MARK_NAME, MARK_HZ)
    want = [(n, name, hz) for n, (name, hz) in sorted(placed.items())]
    if got != want:
        fail("%s: gqrx's file imported as %d channels, %d expected; first difference %s" %
             (label, len(got), len(want), first_difference(got, want)))


def main():
    if shutil.which("gqrx") is None:
        print("SKIP: gqrx is not installed (Debian package gqrx-sdr)")
        return 77
    missing = [p for p in ("Xvfb", "xdotool", "pulseaudio") if shutil.which(p) is None]
    if missing:
        print("FAIL: gqrx is installed but the test also needs %s (scripts/deps.sh test installs them)" %
              ", ".join(missing))
        return 1
    convert, sample = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="tunelog-gqrx-") as work:
        check_file(convert, sample, work, "sample")

        # Accented letters, ";" (it becomes ",") and "," (kept), an empty
        # name, two channels on one frequency, the 100 Hz rounding, PMR446
        # and 8.33 kHz channels on their steps, the airband in AM, the last
        # channel.
        special = {
            1: (b"Caf\x82 \x84rger \xa4", b"154.429993"),
            2: (b"Fire; EMS, Tac", b"155.475006"),
            3: (b"", b"146.520004"),
            4: (b"Fire, North", b"154.279999"),
            5: (b"PMR 3", b"446.031250"),
            6: (b"Tower 8.33", b"118.008331"),
            81: (b"Bank 3 alone", b"160.000000"),
            40: (b"Same freq A", b"151.430100"),
            41: (b"Same freq B", b"151.430100"),
            400: (b"Last one here", b"462.562500"),
        }
        frq = os.path.join(work, "special.frq")
        write_channel_file(frq, special)
        check_file(convert, frq, work, "special", renamed={"Fire; EMS, Tac": "Fire, EMS, Tac"})

    return finish("gqrx agrees")


if __name__ == "__main__":
    sys.exit(main())
