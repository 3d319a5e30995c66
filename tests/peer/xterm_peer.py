#!/usr/bin/python3
"""The real xterm (Debian's, stock settings) around tunelog: Alt keys reach
the editor as Esc and the key while it runs, and xterm sends them as it did
before (the key with its eighth bit set, in UTF-8) while the F9 shell runs,
while the editor is stopped (SIGTSTP, then fg), and after it quits.

xterm runs on a private Xvfb display (no TCP) with a bash script under job
control: a small reader of raw key bytes, then tunelog, the reader again
while tunelog is stopped, `fg`, and the reader once more after the quit;
tunelog's F9 shell is the reader too.  At the end the channel keys with
their modifiers go through xterm as well.  xdotool types into xterm through the
X server as a keyboard would.  xterm logs what the programs write, which
says when tunelog has taken the terminal (it asks for the Alt modes each
time).  What tunelog received shows in the channel file it saves: each
Alt+Backspace there undoes the typing before it; an Alt+Backspace that
arrived as the character it is without the modes would type "ÿ" instead.

Usage: xterm_peer.py TUNELOG
"""
import fcntl
import os
import shutil
import signal
import subprocess
import struct
import sys
import tempfile
import termios
import time

from peer_common import Processes, fail, finish, start_display

STEP_TIMEOUT = 15
ALT_ON = b"\x1b[?1036;1039s\x1b[?1036;1039h"

# Reads keys raw until Enter and keeps them in the named file; NAME.ready
# says it reads.
READER = r"""
import os, sys, termios, tty
out = sys.argv[1]
old = termios.tcgetattr(0)
tty.setraw(0)
open(out + ".ready", "w").close()
data = b""
try:
    while not data.endswith(b"\r"):
        data += os.read(0, 64)
finally:
    termios.tcsetattr(0, termios.TCSADRAIN, old)
with open(out + ".part", "wb") as f:
    f.write(data)
os.rename(out + ".part", out)
"""

SESSION = r"""#!/bin/bash
# Job control, so that Ctrl+Z stops tunelog and fg brings it back.
set -m
cd "$WORK"
read_keys() { /usr/bin/python3 "$WORK/reader.py" "$WORK/$1"; }
read_keys before
SHELL="$WORK/f9.sh" "$TUNELOG"
read_keys stopped
fg
echo $? > "$WORK/status"
read_keys after
"""

F9_SHELL = """#!/bin/sh
/usr/bin/python3 "$WORK/reader.py" "$WORK/inshell"
"""


def wait_for(what, test, timeout=STEP_TIMEOUT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if test():
            return True
        time.sleep(0.05)
    fail("timed out waiting for " + what)
    return False


def usable_display(procs, work):
    """A display that a client can open.  With several servers starting at
    once (the other peer tests run beside this one), a display number can
    be given and then fail to accept a client: ask for another, a few times."""
    for _ in range(3):
        display = start_display(procs, work, "1024x768x24", STEP_TIMEOUT)
        if not display:
            continue
        end = time.monotonic() + 5
        while time.monotonic() < end:
            probe = subprocess.run(["xdotool", "getdisplaygeometry"], env={"DISPLAY": display, "PATH": "/usr/bin:/bin"},
                                   capture_output=True, timeout=STEP_TIMEOUT)
            if probe.returncode == 0:
                return display
            time.sleep(0.05)
    return None


def tunelog_pid(tunelog, work):
    """The tunelog running in `work`."""
    for entry in os.listdir("/proc"):
        try:
            if (entry.isdigit() and os.readlink("/proc/%s/exe" % entry) == tunelog and
                    os.readlink("/proc/%s/cwd" % entry) == work):
                return int(entry)
        except OSError:
            pass
    return None


def input_read(pid):
    """Whether the process has read all that was typed on its terminal."""
    try:
        fd = os.open("/proc/%d/fd/0" % pid, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError:
        return False
    try:
        waiting = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]
    finally:
        os.close(fd)
    return waiting == 0


def main():
    missing = [p for p in ("Xvfb", "xterm", "xdotool") if shutil.which(p) is None]
    if missing:
        print("FAIL: the test needs %s (scripts/deps.sh test installs them)" % ", ".join(missing))
        return 1
    tunelog = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="tunelog-xterm-") as work:
        procs = Processes()
        try:
            run(procs, work, tunelog)
        finally:
            procs.stop_all()
    return finish("xterm agrees")


def run(procs, work, tunelog):
    for name, text, mode in (("reader.py", READER, 0o644), ("session.sh", SESSION, 0o755),
                             ("f9.sh", F9_SHELL, 0o755)):
        path = os.path.join(work, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
    display = usable_display(procs, work)
    if not display:
        fail("Xvfb gave no display: " + open(os.path.join(work, "xvfb.log")).read())
        return
    log = os.path.join(work, "xterm.log")
    env = {"PATH": "/usr/bin:/bin", "HOME": work, "LANG": "C.UTF-8", "DISPLAY": display,
           "WORK": work, "TUNELOG": tunelog}
    # Stock xterm but for its log (-l, into -lf) and a window of 80 x 25.
    xterm = procs.start(["xterm", "-geometry", "80x25", "-l", "-lf", log, "-e", os.path.join(work, "session.sh")],
                        env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "xterm.err"), "wb"))

    def xdo(*args):
        return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=STEP_TIMEOUT)

    def exists(name):
        return os.path.exists(os.path.join(work, name))

    def keys(*names):
        xdo("key", "--delay", "60", *names)

    def typed(text):
        xdo("type", "--delay", "30", text)

    def alt_a(into):
        """Alt+a, then Enter, to the reader that fills `into`: its bytes."""
        if not wait_for("the reader for " + into, lambda: exists(into + ".ready")):
            return None
        keys("alt+a", "Return")
        if not wait_for("the keys read into " + into, lambda: exists(into)):
            return None
        return open(os.path.join(work, into), "rb").read()

    def taken(times):
        """tunelog has asked for the Alt modes `times` times: it has the
        terminal, and xterm has read what it wrote."""
        ok = wait_for("tunelog taking the terminal (%d)" % times,
                      lambda: os.path.exists(log) and open(log, "rb").read().count(ALT_ON) >= times)
        time.sleep(0.3)
        return ok

    found = None
    end = time.monotonic() + STEP_TIMEOUT
    while not found and time.monotonic() < end and xterm.poll() is None:
        found = xdo("search", "--pid", str(xterm.pid)).stdout.split()
        time.sleep(0.05)
    if not found:
        fail("xterm showed no window: " + open(os.path.join(work, "xterm.err")).read())
        return
    xdo("windowfocus", "--sync", found[0])

    before = alt_a("before")
    if before is None:
        return
    if before.startswith(b"\x1b"):
        fail("this xterm sends Alt as Esc already (%r): the test cannot tell" % before)
        return

    # The title screen, then "Alpha" typed and undone with Alt+Backspace.
    if not taken(1):
        return
    keys("space")
    typed("Alpha")
    keys("Down", "alt+BackSpace")
    # The F9 shell gets xterm's own Alt keys; back from it, tunelog its own.
    keys("F9")
    got = alt_a("inshell")
    if got != before:
        fail("in the F9 shell Alt+a sent %r, not %r as before tunelog" % (got, before))
    if not taken(2):
        return
    typed("Bravo")
    keys("Down", "alt+BackSpace")
    # Stopped (SIGTSTP; Ctrl+Z is a key of tunelog's own, undo): the shell
    # gets xterm's own Alt keys; after fg, tunelog its own.
    pid = tunelog_pid(tunelog, work)
    if pid is None:
        fail("no tunelog process running in " + work)
        return
    # What was typed must be tunelog's before it stops, not the reader's.
    if not wait_for("tunelog reading its keys", lambda: input_read(pid)):
        return
    time.sleep(0.2)
    os.kill(pid, signal.SIGTSTP)
    got = alt_a("stopped")
    if got != before:
        fail("with tunelog stopped Alt+a sent %r, not %r as before tunelog" % (got, before))
    if not taken(3):
        return
    typed("Charlie")
    keys("Down")
    typed("Delta")
    keys("Down", "alt+BackSpace")
    keys("F2", "y")
    if not wait_for("the save", lambda: exists("default.frq")):
        return
    first = open(os.path.join(work, "default.frq"), "rb").read()
    keys("Return")
    # The channel keys with their modifiers as this xterm sends them:
    # channels 1 and 2 marked (Shift+Down) and moved down two (Alt+Down),
    # Charlie copied from there (Ctrl+Ins) and pasted two further down
    # (Ctrl+V: xterm keeps Shift+Ins for its own paste), and the help
    # screen opened and closed (F10, then a key that types nothing there).
    keys("Home", "shift+Down", "alt+Down", "alt+Down", "Up", "ctrl+Insert", "Down", "Down", "ctrl+v", "F10", "space")
    keys("F2", "y")
    if not wait_for("the second save",
                    lambda: open(os.path.join(work, "default.frq"), "rb").read() != first):
        return
    keys("Return", "Escape")
    time.sleep(0.2)
    keys("y")
    got = alt_a("after")
    if got != before:
        fail("after tunelog quit Alt+a sent %r, not %r as before it" % (got, before))
    if not wait_for("the exit status", lambda: exists("status")):
        return
    status = open(os.path.join(work, "status")).read().strip()
    if status != "1":
        fail("tunelog ended with status %s, not 1" % status)

    # Every Alt+Backspace undid what was typed before it; nothing else was
    # typed.
    want = b"Charlie\n0.000000\n" + b"\n0.000000\n" * 399
    if first != want:
        fail("the saved list is not Charlie alone: it begins %r" % first[:80])
    else:
        print("xterm sends Alt+a as %r by itself; tunelog's Alt+Backspace undid each time" % before)
    empty = b"\n0.000000\n"
    want = empty * 2 + b"Charlie\n0.000000\n" + empty + b"Charlie\n0.000000\n" + empty * 395
    saved = open(os.path.join(work, "default.frq"), "rb").read()
    if saved != want:
        fail("after the channel keys the list begins %r, not Charlie on channels 3 and 5" % saved[:80])
    else:
        print("xterm's Shift+Down, Alt+Down, Ctrl+Ins, Ctrl+V and F10 did what they do")


if __name__ == "__main__":
    sys.exit(main())
