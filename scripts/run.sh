#!/usr/bin/env bash
# Installs what is missing, builds and starts RAVELT. It shares build/ with scripts/test.sh,
# so running both builds everything once. When nothing changed, a start skips the package
# check and the configure step and only asks ninja whether the program is up to date.
set -euo pipefail
cd "$(dirname "$0")/.."

export BUILD_DIR=${BUILD_DIR:-build}
bash scripts/install-deps.sh "$BUILD_DIR/.deps-checked"
BUILD_TARGET=ravelt bash scripts/build.sh
exec "${BUILD_DIR}/app/ravelt" "$@"
