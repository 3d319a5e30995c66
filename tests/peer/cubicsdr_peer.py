#!/usr/bin/python3
"""The real CubicSDR (Debian's cubicsdr) against tunelog-convert: CubicSDR
loads what `export cubicsdr` and `export cubicsdr --into` write, which it
shows by leaving bookmarks.xml.lastloaded byte-identical to the file; when
it closes it saves the file again, the same bytes for an export, and what
it saved imports back with every channel in its bank.

CubicSDR runs in its own scratch HOME on a private Xvfb display (no TCP),
with no radio and no SoapySDR module: it opens its device dialog and a
notice that no module was found.  Each of its windows is asked to close
(WM_DELETE_WINDOW, what a window manager sends for the close button); the
main window's close makes it save and quit.

Usage: cubicsdr_peer.py TUNELOG_CONVERT SAMPLE_DEFAULT_FRQ
Exits 77 (skipped) only when CubicSDR is not installed.
"""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

from gqrx_peer import wait_for, xdo
from peer_common import Processes, channel_file, fail, finish, first_difference, run, start_display, write_channel_file

STEP_TIMEOUT = 30


class Display:
    """Enough of libX11 to ask a window to close."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    def __init__(self, name):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.d = self.x.XOpenDisplay(name.encode())
        if not self.d:
            raise RuntimeError("cannot open display " + name)
        self.protocols = self.x.XInternAtom(self.d, b"WM_PROTOCOLS", 0)
        self.delete = self.x.XInternAtom(self.d, b"WM_DELETE_WINDOW", 0)

    def close_window(self, window):
        event = (ctypes.c_long * 24)()  # the size of an XEvent
        msg = Display.ClientMessage.from_buffer(event)
        msg.type = 33  # ClientMessage
        msg.window = window
        msg.message_type = self.protocols
        msg.format = 32
        msg.data[0] = self.delete
        msg.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.d, window, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.d)

    def close(self):
        self.x.XCloseDisplay(self.d)


def run_cubicsdr(work, bookmarks):
    """CubicSDR on BOOKMARKS (bytes), closed once it has loaded them.
    Returns (bookmarks.xml.lastloaded, bookmarks.xml as CubicSDR saved it),
    or None."""
    home = os.path.join(work, "home")
    cfg = os.path.join(home, ".CubicSDR")
    run_dir = os.path.join(work, "run")
    os.makedirs(cfg)
    os.makedirs(run_dir, mode=0o700)
    path = os.path.join(cfg, "bookmarks.xml")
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
        "GDK_BACKEND": "x11",
    }
    procs = Processes()
    log = os.path.join(work, "cubicsdr.log")
    try:
        display = start_display(procs, work, "1280x1024x24", STEP_TIMEOUT)
        if not display:
            fail("Xvfb gave no display: " + open(os.path.join(work, "xvfb.log")).read())
            return None
        env["DISPLAY"] = display
        cubic = procs.start(["CubicSDR"], env=env, stdout=open(log, "wb"), stderr=subprocess.STDOUT)
        loaded = path + ".lastloaded"
        if not wait_for("CubicSDR to load bookmarks.xml", lambda: os.path.exists(loaded)):
            fail("CubicSDR's output: " + open(log, "rb").read().decode("utf-8", "replace")[-2000:])
            return None
        if not wait_for("CubicSDR's main window",
                        lambda: xdo(env, "search", "--onlyvisible", "--name", "^CubicSDR v").returncode == 0):
            return None
        x = Display(display)
        try:
            # Each round asks every window it shows to close: the notice, the
            # device dialog, the main window, as each lets the next through.
            end = time.monotonic() + STEP_TIMEOUT
            while cubic.poll() is None and time.monotonic() < end:
                found = xdo(env, "search", "--onlyvisible", "--pid", str(cubic.pid), "")
                for window in found.stdout.split():
                    x.close_window(int(window))
                try:
                    cubic.wait(timeout=1)
                except subprocess.TimeoutExpired:
                    pass
        finally:
            x.close()
        if cubic.poll() is None:
            fail("CubicSDR did not close when its windows were closed")
            return None
    finally:
        procs.stop_all()
    return open(loaded, "rb").read(), open(path, "rb").read()


def by_bank(channels):
    """(bank, Hz, name) of (channel, name, Hz) in each bank's frequency
    order, as CubicSDR keeps a group."""
    return sorted(((n - 1) // 40 + 1, hz, name) for n, name, hz in channels)


def check_load(convert, work, label, bookmarks, frq, others=()):
    """CubicSDR on BOOKMARKS, which holds FRQ's channels and the user's
    OTHERS (names of bookmarks outside the banks)."""
    got = run_cubicsdr(os.path.join(work, label), bookmarks)
    if got is None:
        fail("%s: CubicSDR did not complete the round" % label)
        return None
    loaded, saved = got
    if loaded != bookmarks:
        fail("%s: bookmarks.xml.lastloaded (%d bytes) is not the file (%d bytes)" %
             (label, len(loaded), len(bookmarks)))
    back = os.path.join(work, label + "-back.frq")
    saved_path = os.path.join(work, label + "-saved.xml")
    open(saved_path, "wb").write(saved)
    rc, _, err = run(convert, "import", "cubicsdr", saved_path, "-o", back)
    if rc != 0:
        fail("%s: import of CubicSDR's file exited %d: %s" % (label, rc, err))
        return saved
    # Every channel in its bank, from the bank's first channel in frequency
    # order; the user's other bookmarks after them.
    got = channel_file(back)
    ours = by_bank(channel_file(frq))
    in_banks = [c for c in got if c[1] not in others]
    if by_bank(in_banks) != ours:
        fail("%s: CubicSDR's save imported as %d channels, %d expected; first difference %s" %
             (label, len(in_banks), len(ours), first_difference(by_bank(in_banks), ours)))
    for bank in range(1, 11):
        mine = [c for c in in_banks if (c[0] - 1) // 40 + 1 == bank]
        if [c[0] for c in mine] != list(range(40 * bank - 39, 40 * bank - 39 + len(mine))):
            fail("%s: bank %d came back in channels %r" % (label, bank, [c[0] for c in mine]))
    if sorted(c[1] for c in got if c[1] in others) != sorted(others):
        fail("%s: the user's bookmarks %r came back as %r" % (label, others, [c for c in got if c[1] in others]))
    return saved


# A user's bookmarks.xml as CubicSDR 0.2.7 saves it: a range, a group of
# the user's own, an old Bank 2 that --into replaces, a recent modem.
USERS = b"""<?xml version="1.0" ?>
<cubicsdr_bookmarks>
    <header>
        <version>%30%2e%32%2e%37</version>
    </header>
    <branches>
        <active>1</active>
        <range>1</range>
        <bookmark>1</bookmark>
        <recent>1</recent>
    </branches>
    <ranges>
        <range>
            <label>%46%4d%20%62%72%6f%61%64%63%61%73%74</label>
            <freq>98000000</freq>
        </range>
    </ranges>
    <modems>
        <group name="Airport" expanded="true">
            <modem>
                <frequency>121500000</frequency>
                <type>AM</type>
                <bandwidth>6000</bandwidth>
                <user_label>%47%75%61%72%64</user_label>
            </modem>
        </group>
        <group name="Bank 2" expanded="false">
            <modem>
                <frequency>150000000</frequency>
                <type>NBFM</type>
                <bandwidth>12500</bandwidth>
                <user_label>%4f%6c%64</user_label>
            </modem>
        </group>
    </modems>
    <recent_modems />
</cubicsdr_bookmarks>
"""


def main():
    if shutil.which("CubicSDR") is None:
        print("SKIP: CubicSDR is not installed (Debian package cubicsdr)")
        return 77
    missing = [p for p in ("Xvfb", "xdotool") if shutil.which(p) is None]
    if missing:
        print("FAIL: CubicSDR is installed but the test also needs %s (scripts/deps.sh test installs them)" %
              ", ".join(missing))
        return 1
    convert, sample = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="tunelog-cubicsdr-") as work:
        rc, exported, err = run(convert, "export", "cubicsdr", sample)
        if rc != 0 or err:
            fail("export cubicsdr exited %d: %s" % (rc, err))
        else:
            saved = check_load(convert, work, "sample", exported, sample)
            # The export is laid out as CubicSDR saves: its save changes nothing.
            if saved is not None and saved != exported:
                at = next((k for k, (a, b) in enumerate(zip(saved, exported)) if a != b),
                          min(len(saved), len(exported)))
                fail("sample: CubicSDR's save differs from the export from byte %d: %r against %r" %
                     (at, saved[at:at + 80], exported[at:at + 80]))

        # --into a user's file, with the names CubicSDR would misread if they
        # went out plain ("911", "cafe"), others outside ASCII and XML's own
        # characters, an empty name, one frequency twice, the airband.
        special = {
            1: (b"911", b"155.550000"),
            2: (b"cafe", b"154.430000"),
            3: (b"Caf\x82 \x84rger \xa4", b"154.280000"),
            4: (b"Fire <&> \"EMS\"", b"154.295000"),
            5: (b"", b"146.520000"),
            6: (b"Tower 8.33", b"118.008331"),
            41: (b"Same freq A", b"151.430100"),
            42: (b"Same freq B", b"151.430100"),
            400: (b"Last one here", b"462.562500"),
        }
        frq = os.path.join(work, "special.frq")
        write_channel_file(frq, special)
        into = os.path.join(work, "users.xml")
        open(into, "wb").write(USERS)
        rc, _, err = run(convert, "export", "cubicsdr", frq, "--into", into)
        if rc != 0 or err:
            fail("export cubicsdr --into exited %d: %s" % (rc, err))
        else:
            merged = open(into, "rb").read()
            head = USERS[:USERS.index(b"    <modems>")]
            tail = USERS[USERS.index(b"    <recent_modems />"):]
            if not merged.startswith(head) or not merged.endswith(tail):
                fail("--into changed the bytes around <modems>")
            saved = check_load(convert, work, "into", merged, frq, others=("Guard",))
            if saved is not None and (b"<label>%46%4d%20%62%72%6f%61%64%63%61%73%74</label>" not in saved or
                                      b"%4f%6c%64<" in saved):
                fail("into: CubicSDR's save lost the user's range or kept the old Bank 2")
    return finish("CubicSDR agrees")


if __name__ == "__main__":
    sys.exit(main())
