#!/usr/bin/python3
"""The real tmux and GNU screen between a terminal and tunelog, as README
says of them: which settings let a lone Esc through, what happens without
them, tmux's 80 x 23 pane in an 80 x 24 window, and the channel keys with
Shift and Alt passed on.

Each run starts the multiplexer on a pseudo-terminal of its own (the
user's terminal), with a private configuration and server, runs tunelog in
it and types on the outer terminal as a person would, at a person's pace
(half a second and more between keys) and faster.

Usage: multiplexer_peer.py TUNELOG TMUX SCREEN
"""
import fcntl
import os
import pty
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

from peer_common import fail, finish

ESC = b"\x1b"


class Outer:
    """The user's terminal: a pty with the multiplexer on its other side."""

    def __init__(self, argv, rows, env, cwd):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execve(argv[0], argv, env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
        self.out = b""

    def read(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            r, _, _ = select.select([self.fd], [], [], 0.02)
            if r:
                try:
                    self.out += os.read(self.fd, 65536)
                except OSError:
                    return

    def wait_for(self, text, seconds=10):
        end = time.monotonic() + seconds
        while text not in self.out and time.monotonic() < end:
            self.read(0.05)
        return text in self.out

    def send(self, keys, gap):
        """Each key on its own write, gap seconds apart."""
        for i, k in enumerate(keys):
            if i:
                time.sleep(gap)
            os.write(self.fd, k)

    def close(self):
        try:
            os.kill(self.pid, 9)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def session(kind, tool, tunelog, conf, work, rows=25):
    """tunelog under the multiplexer.  Once it ends, the shell reads for a
    second what else was typed (what a person would see at the prompt) and
    writes the exit status and those keys to a file."""
    status = os.path.join(work, "status")
    if os.path.exists(status):
        os.remove(status)
    inner = ("%s; s=$?; stty -icanon -echo min 0 time 10; left=$(head -c 16 | od -An -c | tr -d ' '); "
             "echo \"$s $left\" > %s") % (tunelog, status)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color",
           "HOME": work, "LANG": "C.UTF-8", "SCREENDIR": os.path.join(work, "screens")}
    conf_path = os.path.join(work, kind + ".conf")
    with open(conf_path, "w") as f:
        f.write(conf)
    if kind == "tmux":
        argv = [tool, "-L", "peer%d" % os.getpid(), "-f", conf_path, "new-session", inner]
    else:
        argv = [tool, "-S", "peer%d" % os.getpid(), "-c", conf_path, "/bin/sh", "-c", inner]
    return Outer(argv, rows, env, work), status, env


def quits(status, seconds=4.0):
    """The exit status and the keys left for the shell, or None."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if os.path.exists(status):
            got = open(status).read()
            if got.endswith("\n"):
                code, _, left = got.strip().partition(" ")
                return code, left
        time.sleep(0.05)
    return None


def to_main_screen(o, label):
    if not o.wait_for(b"TUNELOG FREQUENCY MANAGEMENT"):
        fail("%s: no title screen" % label)
        return False
    o.read(0.3)
    o.send([b"x"], 0)
    if not o.wait_for(b"ESC-Quit"):
        fail("%s: no main screen" % label)
        return False
    o.read(0.5)
    return True


def case(label, kind, tool, tunelog, conf, work, keys, gap, want_quit, rows=25, after=None):
    o, status, env = session(kind, tool, tunelog, conf, work, rows)
    try:
        if not to_main_screen(o, label):
            return
        if after:
            after(o, label)
        o.send(keys, gap)
        got = quits(status)
        if want_quit and (got is None or got[0] != "1"):
            fail("%s: did not quit (status %r)" % (label, got))
        if want_quit and got is not None and got[1]:
            fail("%s: quit, but left %r for the shell" % (label, got[1]))
        if not want_quit and got is not None:
            fail("%s: quit, but the Esc should have been held (status %r)" % (label, got))
        print("%s: %s" % (label, "quits" if got else "still running"))
    finally:
        o.close()
        # What is left of the session, tunelog with it.
        if kind == "tmux":
            subprocess.run([tool, "-L", "peer%d" % os.getpid(), "kill-server"], capture_output=True, env=env)
        else:
            subprocess.run([tool, "-S", "peer%d" % os.getpid(), "-X", "quit"], capture_output=True, env=env)
            subprocess.run([tool, "-wipe"], capture_output=True, env=env)


def main():
    tunelog, tmux, screen = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="tunelog-mux-")
    os.mkdir(os.path.join(work, "screens"), 0o700)
    try:
        # tmux: Esc held for escape-time (500 ms by default) and joined with a
        # y typed within it; with 10 ms it goes alone.
        case("tmux, default escape-time, y 100 ms after Esc", "tmux", tmux, tunelog, "", work,
             [ESC, b"y"], 0.1, False)
        case("tmux, default escape-time, y 800 ms after Esc", "tmux", tmux, tunelog, "", work,
             [ESC, b"y"], 0.8, True)
        for gap in (0.15, 0.6):
            case("tmux, escape-time 10, y %d ms after Esc" % (gap * 1000), "tmux", tmux, tunelog,
                 "set -sg escape-time 10\n", work, [ESC, b"y"], gap, True)

        # tmux in an 80 x 24 window leaves a pane of 80 x 23: the bank screen,
        # not the size notice.
        def pane_is_whole(o, label):
            if b"TUNELOG needs" in o.out:
                fail("%s: the size notice is shown" % label)
        case("tmux, escape-time 10, 80 x 24 window", "tmux", tmux, tunelog,
             "set -sg escape-time 10\n", work, [ESC, b"y"], 0.15, True, rows=24, after=pane_is_whole)

        # GNU screen with mouse reporting on holds a lone Esc until the next
        # key and sends both in one piece, however long the pause and
        # whatever maptimeout says.  Typed at a person's pace, Esc, Esc, y
        # quits: the second Esc lets the first through, which opens the
        # question, and joins the y, which answers it; nothing is left for
        # the shell.
        plain = "startup_message off\n"
        for conf in (plain, plain + "maptimeout 10\n"):
            label = "screen, %s" % ("maptimeout 10" if "maptimeout" in conf else "default maptimeout")
            for gap in (0.5, 1.2):
                case("%s, y %d ms after Esc" % (label, gap * 1000), "screen", screen, tunelog, conf, work,
                     [ESC, b"y"], gap, False)
            case(label + ", Esc, Esc, y, 600 ms apart", "screen", screen, tunelog, conf, work,
                 [ESC, ESC, b"y"], 0.6, True)

        # The channel keys with Shift and Alt, as xterm sends them, pass both
        # unchanged: two channels typed, marked with Shift+Down, moved down
        # one with Alt+Down and saved with F2.
        saved = os.path.join(work, "default.frq")
        want = "\n0.000000\nA\n0.000000\nB\n0.000000\n" + "\n0.000000\n" * 397

        def edits_and_saves(o, label):
            o.send([b"A", b"\x1b[B", b"B", b"\x1b[A", b"\x1b[1;2B", b"\x1b[1;3B", b"\x1bOQ", b"y"], 0.3)
            # tmux redraws only the cells that change, so the notice's text
            # need not arrive in one piece: the file says when it is saved.
            end = time.monotonic() + 5
            while not os.path.exists(saved) and time.monotonic() < end:
                o.read(0.05)
            o.read(0.3)
            o.send([b" "], 0)
            o.read(0.3)

        for kind, tool, conf, quit_keys in (("tmux", tmux, "set -sg escape-time 10\n", [ESC, b"y"]),
                                            ("screen", screen, plain, [ESC, ESC, b"y"])):
            label = "%s, Shift+Down and Alt+Down" % kind
            if os.path.exists(saved):
                os.remove(saved)
            case(label, kind, tool, tunelog, conf, work, quit_keys, 0.6, True, after=edits_and_saves)
            got = open(saved).read() if os.path.exists(saved) else None
            if got != want:
                fail("%s: default.frq holds %r..., want channels 2 and 3 A and B" % (label, (got or "")[:40]))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return finish("tmux and GNU screen pass Esc, Shift and Alt as README says")


if __name__ == "__main__":
    sys.exit(main())
