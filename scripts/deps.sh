#!/usr/bin/env bash
# Installs the Debian packages that building (run), testing (test) or
# make format (format) needs.  As root it installs what is missing, with
# apt's own progress; otherwise it prints the one apt-get line that
# installs it all and stops.
set -euo pipefail
what=${1:-test}
need=(make cmake ninja-build g++ pkg-config libncurses-dev)
if [ "$what" = test ]; then
  need+=(libgtest-dev libgmock-dev libvterm-dev ncurses-term cups cups-client clang libclang-rt-14-dev locales
    groff-base python3 chirp cups-filters poppler-utils strace gqrx-sdr xvfb xdotool pulseaudio cubicsdr xterm
    nlohmann-json3-dev
    mandoc tmux screen build-essential debhelper dpkg-dev lintian)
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
  echo "Installing the Debian packages that are missing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another apt (an unattended upgrade) may hold the lock for a while.
  apt-get -o DPkg::Lock::Timeout=300 update
  apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "${missing[@]}"
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  echo "  apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
