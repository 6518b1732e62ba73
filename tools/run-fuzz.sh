#!/usr/bin/env bash
# Builds the settings-file fuzzer with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in a build folder of its own (default build-fuzz) and runs it for a
# bounded time on a copy of the seed corpus. Exits non-zero when the fuzzer finds a crash, a leak
# or a timeout; the input that did it is left in BUILD_DIR/fuzz as crash-*, leak-* or timeout-*.
#   tools/run-fuzz.sh [BUILD_DIR]        FUZZ_SECONDS=60 by default
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-2}

tools/install-deps.sh

# Debian's "clang" package gives the unversioned names; with only clang-14 there, use that.
cc=$(command -v clang || command -v clang-14)
cxx=$(command -v clang++ || command -v clang++-14)

CC=$cc CXX=$cxx cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORLUNE_FUZZ=ON -DBUILD_TESTING=OFF
cmake --build "$build" -j"$jobs" --target fuzz_settings

# The fuzzer adds what it finds to its corpus folder: a copy keeps the seeds in the repository
# as they are. What an earlier run found goes too, so that what is there is from this run.
work=$build/fuzz
rm -rf "$work"
mkdir -p "$work/corpus"
cp tests/fuzz/corpus/* "$work/corpus/"

# The fuzzer's scratch settings file goes to memory where it can: syncing it to a disk would
# take most of the run's time. A crash leaves the fuzzer's own folder behind; this one goes.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    TMPDIR=$(mktemp -d /dev/shm/orlune-fuzz.XXXXXX)
    export TMPDIR
    trap 'rm -rf "$TMPDIR"' EXIT
fi

cd "$work"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ../bin/fuzz_settings -max_total_time="$seconds" -detect_leaks=1 -max_len=4096 -timeout=10 \
    -print_final_stats=1 corpus
