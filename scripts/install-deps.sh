#!/usr/bin/env bash
# Installs the Debian packages that the build, the program and the tests need.
# Idempotent: asks dpkg what is missing and runs apt-get only when something is.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config python3
  # libraries the code links against
  zlib1g-dev libjpeg62-turbo-dev libpng-dev libopenjp2-7-dev libcurl4-openssl-dev liblcms2-dev
  libgl-dev libegl-dev libglx-dev libopengl-dev libglu1-mesa-dev libegl-mesa0 libgl1-mesa-dri
  qt6-base-dev libx11-dev fonts-dejavu-core
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  # locale sources, so that tests can compile a decimal-comma locale with localedef
  locales
  # independent tools used to make fixtures and to check what we write
  imagemagick netpbm ghostscript pngcheck libimage-exiftool-perl libtiff-tools dcmtk giflib-tools
  # freely licensed ICC profiles (sRGB, Adobe-RGB-compatible, Lab) for the colour-management tests
  icc-profiles-free
  # a throw-away certificate for the HTTPS test server of the address loader
  openssl
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
