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

# The targets run side by side, as many at a time as there are cores (VORLUNE_JOBS), each for its
# full time; when one ends its final statistics are printed, or its whole output if it failed.
jobs="${VORLUNE_JOBS:-$(nproc)}"
run_target()
{
    local target="${1%%:*}" corpus="${1##*:}"
    local work="$dir/fuzz/$corpus"
    mkdir -p "$work"
    "$dir/tests/fuzz/$target" "$work" "tests/fuzz/corpus/$corpus" \
        -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$dir/fuzz/$target-" > "$scratch/$target.log" 2>&1
}

declare -A running=()
failed=()
finish_one()
{
    local done_pid
    wait -n -p done_pid "${!running[@]}" && rc=0 || rc=$?
    local target="${running[$done_pid]}"
    unset "running[$done_pid]"
    echo "== $target for $seconds s: exit $rc"
    if [ "$rc" -eq 0 ]; then
        tail -n 40 "$scratch/$target.log"
    else
        cat "$scratch/$target.log"
        failed+=("$target")
    fi
}

for pair in "${targets[@]}"; do
    while [ "${#running[@]}" -ge "$jobs" ]; do finish_one; done
    run_target "$pair" &
    running[$!]="${pair%%:*}"
done
while [ "${#running[@]}" -gt 0 ]; do finish_one; done

if [ "${#failed[@]}" -gt 0 ]; then
    echo "fuzz: failed: ${failed[*]} (inputs that fail are saved as $dir/fuzz/<target>-*)" >&2
    exit 1
fi
