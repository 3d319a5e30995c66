#!/usr/bin/python3
"""Runs every example of README.md and of the man pages, in order, each
document in a fresh directory (also its $HOME), against this build
installed into a scratch prefix, as a user would type them.

Which blocks run:
- README.md: a block fenced with ```sh is a list of commands; a block
  fenced with ```console is a transcript: each "$ " line is a command and
  the lines up to the next one are what it prints (standard output and
  standard error), compared exactly.  Blocks fenced with a bare ``` are
  not run (the build, the package, root's commands for the USB port).
- The man pages: every line between .EX and .EE in the EXAMPLES section.
A command must end with status 0 unless its comment announces another:
"# exit N" (as in `tunelog-convert check   # exit 1: findings listed`).

Then `make uninstall` (README's Installing), against an install of this
build into a scratch prefix that already held files and folders of its
own, and into one that was not there: exactly what was there before is
left.  (The package's install line runs in scripts/check-package.sh,
where the package is built.)

The editor itself needs a terminal and a person at it: `tunelog` is run
as a check that it is installed and that the files it reads (default.frq,
code.dat) are in the directory it is started in.  upload and download talk
to the stand-in BC125AT (tests/examples/standin_convert.cpp), which keeps
its memory from one command to the next; /dev/ttyACM0 is its terminal.

Usage: run_examples.py BUILD STANDIN_CONVERT EXAMPLES_DIR README MAN...
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

STATUS = re.compile(r"#.*\bexit (\d+)\b")


def readme_commands(path):
    """(line number, command, expected output or None) for each command."""
    out = []
    lines = open(path, encoding="utf-8").read().split("\n")
    k = 0
    while k < len(lines):
        fence = lines[k].strip()
        if fence in ("```sh", "```console"):
            body = []
            k += 1
            start = k
            while k < len(lines) and lines[k].strip() != "```":
                body.append(lines[k])
                k += 1
            if fence == "```sh":
                out += joined(start, body)
            else:
                cur = None
                for n, line in enumerate(body):
                    if line.startswith("$ "):
                        cur = [start + n + 1, line[2:], []]
                        out.append(cur)
                    elif cur is not None:
                        cur[2].append(line)
                out = [tuple(c) if isinstance(c, list) else c for c in out]
        k += 1
    return out


def joined(start, body):
    """Commands of a ```sh block; a line ending in a backslash goes on."""
    cmds, pending, first = [], "", None
    for n, line in enumerate(body):
        if not line.strip() and not pending:
            continue
        if first is None:
            first = start + n + 1
        if line.endswith("\\"):
            pending += line[:-1] + " "
            continue
        cmds.append((first, pending + line, None))
        pending, first = "", None
    return cmds


def man_commands(path):
    cmds = []
    section = None
    inside = False
    for n, line in enumerate(open(path, encoding="utf-8").read().split("\n"), 1):
        if line.startswith(".SH "):
            section = line[4:].strip().strip('"')
            continue
        if section != "EXAMPLES":
            continue
        if line.startswith(".EX"):
            inside = True
        elif line.startswith(".EE"):
            inside = False
        elif inside and line.strip():
            cmds.append((n, line.replace("\\-", "-").replace("\\e", "\\").replace("\\(ti", "~"), None))
    return cmds


# The editor: installed, and started where its files are.
TUNELOG = r'''#!/bin/sh
[ -x "%s" ] || { echo "tunelog is not installed" >&2; exit 127; }
[ "$#" -eq 0 ] || { echo "tunelog takes no arguments" >&2; exit 2; }
for f in default.frq code.dat; do
  [ -f "$f" ] || { echo "no $f in $PWD, where tunelog would start" >&2; exit 1; }
done
'''

PREAMBLE = 'cd "$HOME" || exit 3\n'


def run_document(name, cmds, env, work):
    home = os.path.join(work, "home-" + os.path.basename(name))
    results = os.path.join(work, "results-" + os.path.basename(name))
    os.makedirs(home)
    os.makedirs(results)
    script = [PREAMBLE]
    for k, (line, cmd, _) in enumerate(cmds):
        script.append('{ %s\n} </dev/null >"%s/%d.out" 2>&1\necho $? >"%s/%d.status"\n' % (cmd, results, k, results, k))
    # The scanner as its owner had it before the first upload: a few
    # channels of its own, which the restore of the oldest backup puts back.
    state = os.path.join(work, "scanner-" + os.path.basename(name))
    with open(state, "w") as f:
        f.write("1\tNOAA 1\t1625500\tFM\t0\t2\t0\t0\n2\tTOWER\t1183000\tAM\t0\t2\t0\t0\n"
                "51\tRPT 146.94\t1469400\tFM\t0\t2\t1\t0\n")
    denv = dict(env, HOME=home, STANDIN_SCANNER_STATE=state)
    subprocess.run(["/bin/bash", "-c", "".join(script)], env=denv, cwd=home, timeout=100)
    failures = 0
    for k, (line, cmd, expected) in enumerate(cmds):
        status_file = os.path.join(results, "%d.status" % k)
        got = open(status_file).read().strip() if os.path.exists(status_file) else "not run"
        output = open(os.path.join(results, "%d.out" % k), errors="replace").read() if os.path.exists(
            os.path.join(results, "%d.out" % k)) else ""
        m = STATUS.search(cmd)
        want = m.group(1) if m else "0"
        problems = []
        if got != want:
            problems.append("exit %s, the text says %s" % (got, want))
        if expected is not None and output.rstrip("\n") != "\n".join(expected).rstrip("\n"):
            problems.append("printed something else than the text shows")
        where = "%s:%d" % (name, line)
        if problems:
            failures += 1
            print("FAIL %s: %s: %s" % (where, cmd, "; ".join(problems)))
            if expected is not None:
                print("  the text shows:\n    " + "\n    ".join(expected))
            print("  it printed:\n    " + "\n    ".join(output.rstrip("\n").split("\n")[:30]))
        else:
            print("ok   %s: %s" % (where, cmd))
    return failures


def tree(root):
    """Every folder and file under root: (path, None) for a folder, (path,
    bytes) for a file."""
    found = set()
    for top, dirs, files in os.walk(root):
        for d in dirs:
            found.add((os.path.relpath(os.path.join(top, d), root), None))
        for f in files:
            found.add((os.path.relpath(os.path.join(top, f), root), open(os.path.join(top, f), "rb").read()))
    return found


def check_uninstall(build, source, work):
    """make uninstall after the build's install into two prefixes; the
    failures."""
    failures = 0
    # One as /usr/local is on Debian: a command of someone else's in bin/,
    # an empty share/man/, another package's documentation.
    kept = os.path.join(work, "uninstall-kept")
    for d in ("bin", "share/man", "share/doc/other"):
        os.makedirs(os.path.join(kept, d))
    for f, text in (("bin/other-tool", "#!/bin/sh\n"), ("share/doc/other/README", "other\n")):
        with open(os.path.join(kept, f), "w") as out:
            out.write(text)
    fresh = os.path.join(work, "uninstall-new", "prefix")  # not there, nor its folder
    for prefix, root in ((kept, kept), (fresh, os.path.dirname(fresh))):
        before = tree(root) if os.path.exists(root) else None
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        if not os.path.isfile(os.path.join(prefix, "bin", "tunelog")):
            print("FAIL the install into %s put no bin/tunelog there" % prefix)
            failures += 1
        p = subprocess.run(["make", "-C", source, "--no-print-directory", "uninstall", "INSTALLED=" + build],
                           capture_output=True, text=True)
        after = tree(root) if os.path.exists(root) else None
        if p.returncode != 0:
            print("FAIL make uninstall ended with %d:\n%s%s" % (p.returncode, p.stdout, p.stderr))
            failures += 1
        elif after != before:
            left = sorted(path for path, _ in (after or set()) - (before or set()))
            gone = sorted(path for path, _ in (before or set()) - (after or set()))
            print("FAIL make uninstall from %s left %s and took %s" % (prefix, left, gone))
            failures += 1
        else:
            print("ok   make uninstall from %s: what was there before, and nothing else" % prefix)
    return failures


def main():
    build, standin, readme = (os.path.abspath(a) for a in (sys.argv[1], sys.argv[2], sys.argv[4]))
    examples_dir = sys.argv[3]
    mans = [os.path.abspath(m) for m in sys.argv[5:]]
    work = tempfile.mkdtemp(prefix="tunelog-examples-")
    try:
        prefix = os.path.join(work, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        # The stand-ins sit beside the installed bin/, so that an example
        # that finds the samples from where tunelog is finds them.
        bin_dir = os.path.join(prefix, "standin")
        os.makedirs(bin_dir)
        os.symlink(standin, os.path.join(bin_dir, "tunelog-convert"))
        with open(os.path.join(bin_dir, "tunelog"), "w") as f:
            f.write(TUNELOG % os.path.join(prefix, "bin", "tunelog"))
        os.chmod(os.path.join(bin_dir, "tunelog"), 0o755)
        env = {"PATH": "%s:%s:/usr/bin:/bin" % (bin_dir, os.path.join(prefix, "bin")), "LANG": "C.UTF-8",
               "TERM": "dumb", "TUNELOG_CONVERT": os.path.join(prefix, "bin", "tunelog-convert")}
        installed = os.path.join(prefix, "share", "doc", "tunelog", "examples")
        failures = 0
        # The samples of the other formats are the sample channel file as
        # export writes it today.
        for fmt, sample in (("chirp", "chirp.csv"), ("gqrx", "bookmarks.csv"), ("bc125at", "bc125at.csv"),
                            ("cubicsdr", "bookmarks.xml"), ("sdrpp", "frequency_manager_config.json")):
            made = subprocess.run([env["TUNELOG_CONVERT"], "export", fmt, os.path.join(installed, "default.frq")],
                                  capture_output=True).stdout
            if made != open(os.path.join(installed, sample), "rb").read():
                print("FAIL %s is not what export %s makes of default.frq" % (sample, fmt))
                failures += 1
        documents = [(readme, readme_commands(readme))] + [(m, man_commands(m)) for m in mans]
        for path, cmds in documents:
            if not cmds:
                print("FAIL %s: no examples found" % path)
                failures += 1
                continue
            # The man pages name the examples folder of the configured prefix.
            cmds = [(n, c.replace(examples_dir, installed), e) for n, c, e in cmds]
            failures += run_document(os.path.basename(path), cmds, env, work)
        failures += check_uninstall(build, os.path.dirname(readme), work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d example(s) failed" % failures)
        return 1
    print("every example runs as its text says")
    return 0


if __name__ == "__main__":
    sys.exit(main())
