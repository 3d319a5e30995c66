#!/usr/bin/python3
"""The text report through CUPS' own text filter (texttopdf of Debian's
cups-filters) with the options README gives, `lp -o landscape -o cpi=14
-o lpi=8`: four pages, each with its page line, title, bank heads and 40
rows, no row broken over two lines.  poppler's pdfinfo and pdftotext read
the PDF back.

Usage: text_report_peer.py TUNELOG_CONVERT SAMPLE_DEFAULT_FRQ
"""
import re
import shutil
import subprocess
import sys
import tempfile

FILTER = "/usr/lib/cups/filter/texttopdf"


def main():
    convert, sample = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory(prefix="tunelog-text-") as work:
        shutil.copy(sample, work + "/default.frq")
        report = subprocess.run([convert, "report"], cwd=work, capture_output=True, check=True).stdout
        open(work + "/report.txt", "wb").write(report)
        # A filter's arguments: job, user, title, copies, options, file.
        pdf = subprocess.run([FILTER, "1", "tunelog", "report", "1", "landscape cpi=14 lpi=8", work + "/report.txt"],
                             capture_output=True, check=True, env={"PATH": "/usr/bin:/bin"}).stdout
        open(work + "/report.pdf", "wb").write(pdf)
        info = subprocess.run(["pdfinfo", work + "/report.pdf"], capture_output=True, check=True, text=True).stdout
        pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
        if pages != 4:
            failures.append("%d pages, 4 expected" % pages)
        text = subprocess.run(["pdftotext", "-layout", work + "/report.pdf", "-"], capture_output=True, check=True,
                              text=True).stdout
        for p, page in enumerate(text.split("\f")[:4]):
            lines = page.split("\n")
            if not any(l.strip() == "Page %d" % (p + 1) for l in lines):
                failures.append("page %d: no page line" % (p + 1))
            if not any("TUNELOG Frequency Management Report" in l for l in lines):
                failures.append("page %d: no title" % (p + 1))
            first = 3 * p + 1
            banks = ["Bank %d" % b for b in range(first, min(first + 2, 10) + 1)]
            if not any(all(b in l for b in banks) for l in lines):
                failures.append("page %d: no line with %s" % (p + 1, ", ".join(banks)))
            rows = [l for l in lines if re.match(r"^\s*\d{1,3}\.", l)]
            per_row = 3 if p < 3 else 1
            if len(rows) != 40:
                failures.append("page %d: %d rows, 40 expected" % (p + 1, len(rows)))
            for row in rows:
                if len(re.findall(r"\d+\.\d{4}", row)) != per_row:
                    failures.append("page %d: row broken or run together: %r" % (p + 1, row))
                    break
    for f in failures:
        print("FAIL:", f)
    if failures:
        return 1
    print("four readable pages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
