#!/usr/bin/env bash
# Runs the test suites under sanitizers (timings in docs/testing.md).
#   scripts/test-sanitize.sh [asan] [ctest args...]
#       every suite (the X11 ones under xvfb-run) with AddressSanitizer and
#       UndefinedBehaviorSanitizer, built into build-asan/
#   SUITE=test_imaging scripts/test-sanitize.sh asan [test args...]
#       only that suite, built and run directly (test_x11 under xvfb-run); the arguments go to
#       the test program (e.g. --gtest_filter='BitmapStorage.*')
#   scripts/test-sanitize.sh tsan [repeats]
#       the thread, I/O-thread and resampler suites with ThreadSanitizer, each run
#       `repeats` times (default 30), built into build-tsan/
# Reports about code that is not ours are suppressed in scripts/{lsan,ubsan,tsan}.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-asan}
[ $# -gt 0 ] && shift
start=$(date +%s)

export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

case "$mode" in
asan)
  build=build-asan
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVELT_SANITIZE=ON >/dev/null
  cmake --build "$build" -j"${JOBS:-4}" ${SUITE:+--target "$SUITE"}
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_odr_violation=0}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$PWD/scripts/ubsan.supp}
  status=0
  if [ -n "${SUITE:-}" ]; then
    # As ctest runs every suite (tests/CMakeLists.txt).
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
    if [ "$SUITE" = test_x11 ]; then
      xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/$SUITE" "$@" || status=1
    else
      "$build/tests/$SUITE" "$@" || status=1
    fi
  else
    (cd "$build" && ctest --output-on-failure -j"${JOBS:-4}" -LE x11 "$@") || status=1
    if (cd "$build" && ctest -N -L x11 | grep -q 'Total Tests: [1-9]'); then
      (cd "$build" && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -L x11 "$@") || status=1
    fi
  fi
  ;;
tsan)
  build=build-tsan
  repeats=${1:-30}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
  cmake --build "$build" -j"${JOBS:-4}" --target test_platform test_imaging test_toolkit
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}
  # This compiler's ThreadSanitizer cannot map its shadow under the kernel's full address
  # randomisation: run without it.
  norandom=(setarch "$(uname -m)" -R)
  "${norandom[@]}" true 2>/dev/null || norandom=()
  status=0
  run() {
    echo "== $1 --gtest_filter=$2 (x$repeats)"
    "${norandom[@]}" "$build/tests/$1" --gtest_filter="$2" --gtest_repeat="$repeats" --gtest_brief=1 || status=1
  }
  run test_platform 'SystemThread.*:SystemSync.*:TThreadList.*'
  run test_imaging 'IOThreads.*:URLLoad.*:Resample*:AVIFrames.Asynchronous*'
  run test_toolkit '*Resampler*'
  ;;
*)
  echo "usage: $0 [asan|tsan] ..." >&2
  exit 2
  ;;
esac

echo "test-sanitize.sh $mode: finished in $(( $(date +%s) - start )) s"
exit $status
