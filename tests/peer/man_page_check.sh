#!/bin/sh
# A man page as built: groff -man -ww and mandoc -Tlint say nothing, no
# source line is longer than 80 bytes, and its header names the version
# tunelog-convert --version gives.
# Usage: man_page_check.sh GROFF MANDOC PAGE TUNELOG_CONVERT
groff=$1 mandoc=$2 page=$3 convert=$4
status=0
out=$("$groff" -man -ww -Tutf8 "$page" 2>&1 >/dev/null)
[ -z "$out" ] || { echo "groff: $out"; status=1; }
out=$("$mandoc" -Tlint "$page" 2>&1)
[ -z "$out" ] || { echo "mandoc: $out"; status=1; }
long=$(awk 'length($0) > 80 { print FILENAME ":" FNR ": " length($0) " bytes" }' "$page")
[ -z "$long" ] || { echo "$long"; status=1; }
version=$("$convert" --version | sed 's/^tunelog-convert //')
head -n 1 "$page" | grep -q "\"tunelog $version\"" || { echo "no \"tunelog $version\" in: $(head -n 1 "$page")"; status=1; }
grep -n '@[A-Z_]*@' "$page" && { echo "left unfilled"; status=1; }
exit $status
