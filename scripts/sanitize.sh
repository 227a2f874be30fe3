#!/usr/bin/env bash
# Builds the test programs with clang's sanitizers in <build dir>-<kind> and runs them; any report
# fails. "address": every test with AddressSanitizer and UndefinedBehaviorSanitizer (this build
# also holds the libFuzzer targets, see scripts/fuzz.sh). "thread": the concurrency test with
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

kind="$1"
dir="${VORLUNE_BUILD_DIR:-build}-$kind"
suppressions="$PWD/tests/sanitizers"
export CC=clang CXX=clang++

# The suppressions name functions, so reports must be symbolized: llvm-symbolizer (package "llvm")
# has to be on the PATH.
command -v llvm-symbolizer > /dev/null || { echo "llvm-symbolizer is missing (install llvm)" >&2; exit 1; }

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$suppressions/ubsan.supp"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp"

case "$kind" in
    address)
        VORLUNE_BUILD_DIR="$dir" VORLUNE_BUILD_TARGETS="VorluneTests VorluneFuzzers" bash scripts/build.sh \
            -DVORLUNE_SANITIZE=address -DVORLUNE_FUZZ=ON -DVORLUNE_BUILD_BENCH=OFF
        bash scripts/run-tests.sh "$dir"
        ;;
    thread)
        VORLUNE_BUILD_DIR="$dir" VORLUNE_BUILD_TARGETS="ConcurrencyTests" bash scripts/build.sh \
            -DVORLUNE_SANITIZE=thread -DVORLUNE_BUILD_BENCH=OFF
        bash scripts/with-display.sh "$dir/tests/ConcurrencyTests"
        ;;
    *)
        echo "usage: $0 address|thread" >&2
        exit 2
        ;;
esac
