#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of their own (default build-asan) and runs the tests once under Xvfb. Any memory
# error, undefined behaviour or leak fails the run.
#   tools/run-sanitizers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-asan}
jobs=${JOBS:-2}

tools/install-deps.sh

# -fno-sanitize-recover makes undefined behaviour stop the test like a memory error does,
# instead of a line in the log that nobody reads.
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$flags"
cmake --build "$build" -j"$jobs"

# Qt's libraries have no frame pointers: only the slow unwinder gives whole allocation stacks,
# which the suppressions below need to see the library a leak comes from.
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks inside system libraries (D-Bus, Qt's offscreen platform plugin) are not the program's;
# the file says which and why.
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0

# The end-to-end tests under sway and KWin drag and type against the clock's own pace, which the
# sanitizers slow to a third: they run in the plain builds, not here. So does the screen reader's
# test under sway, where the slowed clock's menu closed again as it opened.
xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
    ctest --test-dir "$build" --output-on-failure -j1 -E '^(e2e_(sway|kwin_)|atspi_sway$)'
