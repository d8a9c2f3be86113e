#!/usr/bin/env bash
# Installs the Debian packages that the build, the program and the tests need.
# Idempotent: asks dpkg what is missing and runs apt-get only when something is.
# Usage: install-deps.sh [stamp-file]. With a stamp file nothing is asked while the stamp
# is newer than this script and than dpkg's record of installed packages; the stamp is
# touched once everything is there.
set -euo pipefail

STAMP=${1:-}
if [ -n "$STAMP" ] && [ "$STAMP" -nt "${BASH_SOURCE[0]}" ] && [ "$STAMP" -nt /var/lib/dpkg/status ]; then
  exit 0
fi

PACKAGES=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config python3
  # libraries the code links against
  zlib1g-dev libjpeg62-turbo-dev libpng-dev libopenjp2-7-dev libjxr-dev libcurl4-openssl-dev liblcms2-dev
  libgl-dev libegl-dev libglx-dev libopengl-dev libglu1-mesa-dev libegl-mesa0 libgl1-mesa-dri
  qt6-base-dev libx11-dev fonts-dejavu-core
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  # locale sources, so that tests can compile a decimal-comma locale with localedef
  locales
  # independent tools used to make fixtures and to check what we write
  imagemagick netpbm ghostscript pngcheck libimage-exiftool-perl libtiff-tools dcmtk giflib-tools
  libopenjp2-tools libjxr-tools
  # freely licensed ICC profiles (sRGB, Adobe-RGB-compatible, Lab) for the colour-management tests
  icc-profiles-free
  # a throw-away certificate for the HTTPS test server of the address loader
  openssl
)

# One question to dpkg for the whole list; unknown names are simply missing.
declare -A installed=()
while read -r name status; do
  [ "$status" = installed ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  if [ -n "$STAMP" ]; then mkdir -p "$(dirname "$STAMP")" && touch "$STAMP"; fi
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
if [ -n "$STAMP" ]; then mkdir -p "$(dirname "$STAMP")" && touch "$STAMP"; fi
