#!/usr/bin/env bash
# Configures and builds everything (plug-in, standalone program, tests, tools) in ./build.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${VORLUNE_BUILD_DIR:-build}"
jobs="$(nproc)"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build_dir" --parallel "$jobs"
