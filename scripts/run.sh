#!/usr/bin/env bash
# Installs what is missing, builds and starts RAVELT.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
export BUILD_DIR=${BUILD_DIR:-build-run}
bash scripts/build.sh -DRAVELT_BUILD_TESTS=OFF
exec "${BUILD_DIR}/app/ravelt" "$@"
