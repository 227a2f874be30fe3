#!/usr/bin/env bash
# Runs each libFuzzer target from the address build (scripts/sanitize.sh address builds them) for a
# bounded time, starting from its seed corpus in tests/fuzz/corpus; a crash, a hang or a sanitizer
# report fails. New inputs go to a working corpus in the build folder, not into the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."

dir="${VORLUNE_BUILD_DIR:-build}-address"
seconds="${VORLUNE_FUZZ_SECONDS:-60}"
suppressions="$PWD/tests/sanitizers"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$suppressions/ubsan.supp"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp"

targets=(FuzzStateChunk:state FuzzPresetFile:preset FuzzPatternFile:pattern
         FuzzSampleFile:sample FuzzWavetableFile:wavetable FuzzBankArchive:bank)

# Checked before anything is made, so a missing build leaves nothing behind.
for pair in "${targets[@]}"; do
    if [ ! -x "$dir/tests/fuzz/${pair%%:*}" ]; then
        echo "fuzz: $dir/tests/fuzz/${pair%%:*} is missing: the fuzz targets are built by the address" >&2
        echo "checking build; run first: bash scripts/sanitize.sh address" >&2
        exit 1
    fi
done

# Each fuzz target keeps its user data folder in a vorlune-fuzz-* folder under TMPDIR. This run gives
# them a temporary folder of its own and removes it at the end, on failure too; fuzz runs of other
# checkouts on the same machine keep theirs.
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vorlune-fuzz-run.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM HUP
export TMPDIR="$scratch"

for pair in "${targets[@]}"; do
    target="${pair%%:*}"
    corpus="${pair##*:}"
    work="$dir/fuzz/$corpus"
    mkdir -p "$work"
    echo "== $target for $seconds s"
    "$dir/tests/fuzz/$target" "$work" "tests/fuzz/corpus/$corpus" \
        -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$dir/fuzz/$target-"
done
