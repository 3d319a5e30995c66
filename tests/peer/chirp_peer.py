#!/usr/bin/python3
"""CHIRP's own generic CSV driver (Debian's chirp package) against
tunelog-convert: every export loads without errors and with the same names
and frequencies, and a file saved by the driver imports back.

Usage: chirp_peer.py TUNELOG_CONVERT SAMPLE_DEFAULT_FRQ
"""
import builtins
import os
import sys
import tempfile

# Debian's build of the driver opens its files with the mode "rU", which
# Python 3.11 no longer takes; "r" is what it means there.
_open = builtins.open


def _open_without_u(file, mode="r", *args, **kwargs):
    if isinstance(mode, str) and "U" in mode:
        mode = mode.replace("U", "")
    return _open(file, mode, *args, **kwargs)


builtins.open = _open_without_u

from chirp.drivers import generic_csv  # noqa: E402
from peer_common import channel_file, fail, finish, first_difference, run, write_channel_file  # noqa: E402


def check_file(convert, frq, work, label):
    csv_path = os.path.join(work, label + ".csv")
    rc, out, err = run(convert, "export", "chirp", frq)
    if rc != 0:
        fail("%s: export exited %d: %s" % (label, rc, err))
        return
    _open(csv_path, "wb").write(out)

    radio = generic_csv.CSVRadio(csv_path)
    if radio.errors:
        fail("%s: the driver reported %s" % (label, radio.errors))
    got = [(m.number, m.name, m.freq) for m in radio.get_memories() if not m.empty]
    want = channel_file(frq)
    if got != want:
        fail("%s: the driver read %d memories, %d expected; first difference %s" %
             (label, len(got), len(want),
              first_difference(got, want)))

    # Saved by the driver, read back by the command.
    saved = os.path.join(work, label + "-saved.csv")
    radio.save(saved)
    back = os.path.join(work, label + "-back.frq")
    rc, out, err = run(convert, "import", "chirp", saved, "-o", back)
    if rc != 0:
        fail("%s: import of the driver's file exited %d: %s" % (label, rc, err))
        return
    again = channel_file(back)
    if again != want:
        fail("%s: the driver's file imported as %d channels, %d expected; first difference %s" %
             (label, len(again), len(want),
              first_difference(again, want)))


def main():
    convert, sample = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="tunelog-chirp-") as work:
        check_file(convert, sample, work, "sample")

        # Names that need quoting, accented letters, a step of 2.5 kHz, a
        # frequency that is not a multiple of any step, the last channel.
        special = {
            1: (b"Fire, EMS", b"154.429993"),
            2: (b'Say "ten-four"', b"155.475006"),
            3: (b"Caf\x82 \x84rger \xa4", b"154.302505"),
            41: (b"", b"146.520004"),
            77: (b"Odd step", b"151.430100"),
            400: (b"Last one here", b"462.562500"),
        }
        frq = os.path.join(work, "special.frq")
        write_channel_file(frq, special)
        check_file(convert, frq, work, "special")

    return finish("CHIRP's driver agrees")


if __name__ == "__main__":
    sys.exit(main())
