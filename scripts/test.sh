#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh

build_dir="${VORLUNE_BUILD_DIR:-build}"
cd "$build_dir"
# Some tests open windows or need a display connection: give them a virtual one.
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --parallel "$(nproc)"
