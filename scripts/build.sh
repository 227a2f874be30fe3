#!/usr/bin/env bash
# Configures and builds everything (plug-in, standalone program, tests, tools) in ./build, or the
# targets in VORLUNE_BUILD_TARGETS in $VORLUNE_BUILD_DIR; extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${VORLUNE_BUILD_DIR:-build}"
jobs="${VORLUNE_JOBS:-$(nproc)}"

launcher=()
# CI builds from scratch without a compiler cache, so no stale object can hide a fault there.
if [ -z "${CI:-}" ] && command -v ccache > /dev/null 2>&1; then
    export CCACHE_BASEDIR="$PWD"
    # The checking builds precompile JUCE's headers; ccache can cache the compiles that use them
    # only when told to look past the header's defines and time stamps.
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros,include_file_mtime,include_file_ctime"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
# VORLUNE_BUILD_TARGETS names the targets to build (all when empty).
targets=()
for t in ${VORLUNE_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build_dir" --parallel "$jobs" "${targets[@]}"
