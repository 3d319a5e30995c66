#!/usr/bin/env bash
# Builds the Debian package from a copy of this tree in a temporary
# directory (dpkg-buildpackage writes into the parent directory, so a clone
# stays clean and parallel runs do not meet) and checks it: lintian with no
# error and no warning, the files it holds, and tunelog-convert run from the
# unpacked package.  KEEP=DIR keeps the .deb and lintian's output there.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in dpkg-buildpackage dh lintian dpkg-deb readelf; do
  command -v "$tool" >/dev/null || { echo "check-package.sh: $tool is missing (scripts/deps.sh test installs it)" >&2; exit 1; }
done

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
deb=tunelog_${version}_${arch}.deb
work=$(mktemp -d)
installed_here=0
trap '[ $installed_here -eq 0 ] || dpkg -r tunelog >/dev/null 2>&1; rm -rf "$work"' EXIT
src="$work/tunelog-$version"
mkdir "$src"
# The tree as git has it (tracked and new files, without what .gitignore
# names, such as the build directories); a tree without git whole, less
# its build directories.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z -co --exclude-standard | xargs -0 cp --parents -t "$src"
else
  tar --exclude='./build*' -cf - . | tar -xf - -C "$src"
fi

start=$(date +%s)
(cd "$src" && DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)}" dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) || {
  tail -n 80 "$work/build.log" >&2
  echo "check-package.sh: dpkg-buildpackage failed" >&2
  exit 1
}
echo "== $deb built in $(($(date +%s) - start)) s"
grep -E '^[0-9]+% tests passed' "$work/build.log" || true

status=0
fail() { echo "check-package.sh: $*" >&2; status=1; }

# lintian: no error, no warning; what it says is shown either way.
lintian_status=0
lintian --info --display-info --fail-on error,warning "$work"/tunelog_"${version}"_"${arch}".changes \
  >"$work/lintian.raw" 2>&1 || lintian_status=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian.raw" >"$work/lintian.txt" || true
[ $lintian_status -eq 0 ] || fail "lintian reports errors or warnings (exit $lintian_status)"
if [ -s "$work/lintian.txt" ]; then cat "$work/lintian.txt"; else echo "== lintian: nothing to report"; fi

# The files: both commands, both man pages, the samples (the channel file, the
# ten-codes and the list in the other formats), the copyright.
dpkg-deb -c "$work/$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/files.txt"
for f in /usr/bin/tunelog /usr/bin/tunelog-convert /usr/share/man/man1/tunelog.1.gz \
  /usr/share/man/man1/tunelog-convert.1.gz /usr/share/doc/tunelog/examples/default.frq \
  /usr/share/doc/tunelog/examples/code.dat /usr/share/doc/tunelog/examples/chirp.csv \
  /usr/share/doc/tunelog/examples/bookmarks.csv /usr/share/doc/tunelog/examples/bc125at.csv \
  /usr/share/doc/tunelog/examples/bookmarks.xml /usr/share/doc/tunelog/examples/frequency_manager_config.json \
  /usr/share/doc/tunelog/examples/radioreference.csv \
  /usr/share/doc/tunelog/copyright /usr/share/doc/tunelog/changelog.gz; do
  grep -qx "$f" "$work/files.txt" || fail "$f is not in the package"
done
[ "$(dpkg-deb -f "$work/$deb" Section)" = hamradio ] || fail "Section is not hamradio"

# Unpacked into a scratch root: the commands run from there, say the
# package's version, read the samples, and are built hardened.
root="$work/root"
dpkg-deb -x "$work/$deb" "$root"
got=$("$root/usr/bin/tunelog-convert" --version) || fail "tunelog-convert --version failed"
[ "$got" = "tunelog-convert $version" ] || fail "tunelog-convert --version says \"$got\", the package is $version"
csv=$("$root/usr/bin/tunelog-convert" export chirp "$root/usr/share/doc/tunelog/examples/default.frq") ||
  fail "tunelog-convert export of the example failed"
[[ "$csv" == Location,Name,Frequency,* ]] && [ "$(wc -l <<<"$csv")" -gt 50 ] ||
  fail "the example exports $(wc -l <<<"$csv") lines"
page=$(zcat "$root/usr/share/man/man1/tunelog.1.gz")
grep -q '^\.I /usr/share/doc/tunelog/examples/$' <<<"$page" ||
  fail "tunelog(1) does not name /usr/share/doc/tunelog/examples/"
for bin in tunelog tunelog-convert; do
  f="$root/usr/bin/$bin"
  # Read whole first: grep -q ending a pipe early would fail it under pipefail.
  header=$(readelf -h "$f") segments=$(readelf -lW "$f") dynamic=$(readelf -dW "$f") syms=$(readelf --dyn-syms -W "$f")
  grep -q 'Type: *DYN' <<<"$header" || fail "$bin is not position independent"
  grep -q GNU_RELRO <<<"$segments" || fail "$bin has no RELRO"
  grep -q BIND_NOW <<<"$dynamic" || fail "$bin is not bound now"
  grep -q '__stack_chk_fail' <<<"$syms" || fail "$bin has no stack protector"
  grep -q '_chk@' <<<"$syms" || fail "$bin has no fortified calls"
done
echo "== $(wc -l <"$work/files.txt") entries; tunelog-convert --version: $got"

# README's install line, run as it stands there (in the source tree, the
# package one folder up) without a word of warning, and its removal line
# after it.  Only as root, and only where no tunelog package is installed:
# a package of the user's own is never replaced or removed.
line=$(grep -m1 -E '^dpkg -i \.\./tunelog_' README.md | sed 's/ *#.*//') || true
removal="dpkg -r tunelog"
if [ "$line" != "dpkg -i ../$deb" ]; then
  fail "README.md's install line is \"$line\", not dpkg -i ../$deb"
elif ! grep -q "\`$removal\`" README.md; then
  fail "README.md does not say \"$removal\""
elif [ "$(id -u)" -ne 0 ]; then
  echo "== install line: not tried (not root)"
elif dpkg-query -W -f='${Status}' tunelog 2>/dev/null | grep -q 'install ok installed'; then
  echo "== install line: not tried (a tunelog package is installed already)"
else
  installed_here=1
  if ! out=$(cd "$src" && $line 2>&1); then
    fail "\"$line\" failed: $out"
  elif grep -iE '^(W|N|E):|warning|unsandboxed' <<<"$out"; then
    fail "\"$line\" warned"
  elif [ "$(/usr/bin/tunelog-convert --version 2>&1)" != "tunelog-convert $version" ] || [ ! -x /usr/bin/tunelog ]; then
    fail "after \"$line\" /usr/bin has no tunelog $version"
  fi
  if ! out=$($removal 2>&1); then
    fail "\"$removal\" failed: $out"
  else
    installed_here=0
    [ ! -e /usr/bin/tunelog ] && [ ! -e /usr/share/doc/tunelog/examples ] || fail "\"$removal\" left files behind"
    echo "== install line: $line, then $removal"
  fi
fi

if [ -n "${KEEP:-}" ]; then
  mkdir -p "$KEEP"
  cp "$work/$deb" "$work/lintian.txt" "$work/build.log" "$KEEP/"
fi
[ $status -eq 0 ] && echo "== package checked"
exit $status
