#!/usr/bin/env bash
# Installs the Debian packages that building (run), testing (test) or
# make format (format) needs.  As root it installs what is missing;
# otherwise it names it and stops.
set -euo pipefail
what=${1:-test}
need=(cmake ninja-build g++ pkg-config libncurses-dev)
if [ "$what" = test ]; then
  need+=(libgtest-dev libgmock-dev libvterm-dev ncurses-term cups cups-client clang libclang-rt-14-dev locales
    groff-base python3 chirp cups-filters poppler-utils strace gqrx-sdr xvfb xdotool pulseaudio
    mandoc tmux screen debhelper dpkg-dev lintian)
fi
if [ "$what" = format ]; then
  need=(clang-format)
fi
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
