#!/usr/bin/python3
"""CHIRP's own generic CSV driver (Debian's chirp package) against
tunelog-convert: every export loads without errors and with the same names
and frequencies (and the tones, modes and skips of the fields file beside
the list), and a file saved by the driver imports back.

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

from chirp import chirp_common  # noqa: E402
from chirp.drivers import generic_csv  # noqa: E402
from peer_common import channel_file, fail, finish, first_difference, run, write_channel_file  # noqa: E402


# Channels of the special file on 6.25 and 8.33 kHz steps -> the frequency
# the export writes for them, in Hz.
STEPPED = {
    78: 446031250,
    79: 446006250,
    80: 446093750,
    81: 118008330,
    82: 118016660,
}


def near(got, want):
    """Equal but for frequencies within 100 Hz (a step's frequency shown
    with four decimals and back)."""
    return len(got) == len(want) and all(
        g[:2] == w[:2] and abs(g[2] - w[2]) <= 100 for g, w in zip(got, want))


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
    mems = [m for m in radio.get_memories() if not m.empty]
    got = [(m.number, m.name, m.freq) for m in mems]
    # The driver's frequency is the step rule's, not the 100 Hz figure.
    stepped = STEPPED if label == "special" else {}
    want = [(n, name, stepped.get(n, hz)) for n, name, hz in channel_file(frq)]
    if got != want:
        fail("%s: the driver read %d memories, %d expected; first difference %s" %
             (label, len(got), len(want),
              first_difference(got, want)))

    # Every row has the mode of its band, and every frequency is on a step
    # the driver finds for it.  (This driver does not read the Power column,
    # so the 50W that today's CHIRP requires is held by the format's table.)
    for m in mems:
        am = 108000000 <= m.freq <= 137000000 or 26965000 <= m.freq <= 27405000
        if m.mode != ("AM" if am else "FM"):
            fail("%s: memory %d (%d Hz) has mode %s" % (label, m.number, m.freq, m.mode))
        if m.number in stepped:
            try:
                chirp_common.required_step(m.freq)
            except Exception as e:  # noqa: BLE001 - the driver's own error
                fail("%s: memory %d: %s" % (label, m.number, e))

    # Saved by the driver, read back by the command.
    saved = os.path.join(work, label + "-saved.csv")
    radio.save(saved)
    back = os.path.join(work, label + "-back.frq")
    rc, out, err = run(convert, "import", "chirp", saved, "-o", back)
    if rc != 0:
        fail("%s: import of the driver's file exited %d: %s" % (label, rc, err))
        return
    # What the driver wrote of ours holds nothing the list would lose.
    summary = err.strip().split("\n")[-1]
    if "not kept" in summary or " 0 skipped" not in summary:
        fail("%s: the import of the driver's file said %r" % (label, summary))
    want = channel_file(frq)
    again = channel_file(back)
    if not near(again, want):
        fail("%s: the driver's file imported as %d channels, %d expected; first difference %s" %
             (label, len(again), len(want),
              first_difference(again, want)))


FIELDS_HEADER = b'# TUNELOG channel fields 1\n# channel frequency fields "description"\n'


def check_fields(convert, work):
    """A list with tones, modes, a lockout and a priority beside it: the
    driver reads them as CHIRP's memory has them, and its own file brings
    them back (a mode the band gives as AUTO)."""
    frq = os.path.join(work, "fields.frq")
    write_channel_file(frq, {1: (b"Rpt", b"146.940002"), 2: (b"Fire", b"453.125000"),
                             3: (b"Tower", b"121.500000"), 4: (b"Odd", b"155.000000")})
    _open(frq + ".fields", "wb").write(FIELDS_HEADER + (
        b'1 146.940002 mod=FM tone=123.0 "Rpt"\n'
        b'2 453.125000 mod=NFM tone=DCS023 lockout "Fire"\n'
        b'3 121.500000 priority "Tower"\n'
        b'4 155.000000 mod=AM tone=DCS754 "Odd"\n'))
    rc, out, err = run(convert, "export", "chirp", frq)
    if rc != 0 or err:
        fail("fields: export exited %d: %s" % (rc, err))
        return
    csv_path = os.path.join(work, "fields.csv")
    _open(csv_path, "wb").write(out)
    radio = generic_csv.CSVRadio(csv_path)
    if radio.errors:
        fail("fields: the driver reported %s" % radio.errors)
    got = {m.number: (m.mode, m.tmode, m.ctone if m.tmode == "TSQL" else None,
                      m.dtcs if m.tmode == "DTCS" else None, m.skip)
           for m in radio.get_memories() if not m.empty}
    want = {1: ("FM", "TSQL", 123.0, None, ""), 2: ("NFM", "DTCS", None, 23, "S"),
            3: ("AM", "", None, None, "P"), 4: ("AM", "DTCS", None, 754, "")}
    if got != want:
        fail("fields: the driver read %r, expected %r" % (got, want))
    saved = os.path.join(work, "fields-saved.csv")
    radio.save(saved)
    back = os.path.join(work, "fields-back.frq")
    rc, out, err = run(convert, "import", "chirp", saved, "-o", back)
    summary = err.strip().split("\n")[-1]
    if rc != 0 or "not kept" in summary:
        fail("fields: the import of the driver's file exited %d: %s" % (rc, err))
        return
    want_fields = FIELDS_HEADER + (
        b'1 146.940002 tone=123.0 "Rpt"\n'
        b'2 453.125000 mod=NFM tone=DCS023 lockout "Fire"\n'
        b'3 121.500000 priority "Tower"\n'
        b'4 155.000000 mod=AM tone=DCS754 "Odd"\n')
    got_fields = _open(back + ".fields", "rb").read()
    if got_fields != want_fields:
        fail("fields: the driver's file imported with the fields %r" % got_fields)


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
            78: (b"PMR 3", b"446.031250"),
            79: (b"PMR 1", b"446.006250"),
            80: (b"PMR 8", b"446.093750"),
            81: (b"Tower 8.33", b"118.008331"),
            82: (b"Tower 16.67", b"118.016670"),
            83: (b"CB 19", b"27.184999"),
            84: (b"Air 25k", b"118.025002"),
            400: (b"Last one here", b"462.562500"),
        }
        frq = os.path.join(work, "special.frq")
        write_channel_file(frq, special)
        check_file(convert, frq, work, "special")
        check_fields(convert, work)

    return finish("CHIRP's driver agrees")


if __name__ == "__main__":
    sys.exit(main())
