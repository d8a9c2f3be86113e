#!/usr/bin/env bash
# Builds the imaging tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs them. Extra arguments go to the test program (e.g.
# --gtest_filter='BitmapStorage.*').
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=build-asan
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVELT_SANITIZE=ON >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-4}" --target test_imaging

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$BUILD_DIR/tests/test_imaging" "$@"
