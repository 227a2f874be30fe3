#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build's tests, then the tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, the concurrency test under
# ThreadSanitizer, and each fuzz target for a bounded time. Any failure or sanitizer report fails.
set -euo pipefail
cd "$(dirname "$0")/.."

stage()
{
    local start=$SECONDS
    echo "==== $1"
    "${@:2}"
    echo "==== $1: $((SECONDS - start)) s"
}

build_dir="${VORLUNE_BUILD_DIR:-build}"

# Some tests open windows or need a display connection: give them a virtual one.
normal_tests()
{
    (cd "$build_dir" && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --parallel "${VORLUNE_JOBS:-$(nproc)}")
}

stage "install dependencies" bash scripts/install-deps.sh
stage "format" bash scripts/check-format.sh
stage "include direction" bash scripts/check-includes.sh
stage "build" bash scripts/build.sh -DVORLUNE_BUILD_TESTS=ON
stage "tests" normal_tests
stage "address and undefined-behaviour sanitizers" bash scripts/sanitize.sh address
stage "thread sanitizer" bash scripts/sanitize.sh thread
stage "fuzzing" bash scripts/fuzz.sh
