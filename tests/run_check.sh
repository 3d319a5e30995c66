#!/bin/sh
# ./run at the top of a copy of the tree: it puts the samples default.frq
# and code.dat there where they are missing, says so in one line before
# make runs, and never replaces a user's file or a link.  The package
# check and make are stand-ins that only say they ran.
# Usage: run_check.sh SOURCE_DIR
src=$1
status=0
work=$(mktemp -d /tmp/tunelog-run-XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/tests/data" "$work/bin"
cp "$src/run" "$tree/"
cp "$src/tests/data/default.frq" "$src/tests/data/code.dat" "$tree/tests/data/"
printf '#!/bin/sh\nexit 0\n' > "$tree/scripts/deps.sh"
printf '#!/bin/sh\necho "make $*"\n' > "$work/bin/make"
chmod +x "$tree/scripts/deps.sh" "$work/bin/make"

# check NAME EXPECTED-OUTPUT: runs ./run from elsewhere, as a user would
# type its path, and compares what it printed.
check() {
  got=$(cd "$work" && PATH="$work/bin:$PATH" ./tree/run 2>&1)
  [ "$got" = "$2" ] || { printf '%s: printed\n%s\ninstead of\n%s\n' "$1" "$got" "$2"; status=1; }
}
same() {
  cmp -s "$tree/$1" "$src/tests/data/$1" || { echo "$2: $1 is not the sample"; status=1; }
}

check "an empty top" "./run: put the sample default.frq and code.dat from tests/data/ here (F3, then y, loads the list)
make run"
same default.frq "an empty top"
same code.dat "an empty top"

check "the samples there" "make run"

rm "$tree/code.dat"
printf 'My list\n146.520000\n' > "$tree/default.frq"
check "a list of the user's own" "./run: put the sample code.dat from tests/data/ here (F3, then y, loads the list)
make run"
[ "$(cat "$tree/default.frq")" = "My list
146.520000" ] || { echo "the user's default.frq was replaced"; status=1; }
same code.dat "a list of the user's own"

rm "$tree/default.frq"
ln -s "$work/elsewhere.frq" "$tree/default.frq"
check "a link to a list not there yet" "make run"
[ -L "$tree/default.frq" ] && [ ! -e "$work/elsewhere.frq" ] || { echo "the link was replaced or followed"; status=1; }
exit $status
