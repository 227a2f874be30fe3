#!/usr/bin/env bash
# Installs what is missing, builds, installs the VST3 plug-in and the factory content for the
# current user, and starts the standalone program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh -DVORLUNE_BUILD_TESTS=OFF

build_dir="${VORLUNE_BUILD_DIR:-build}"
artefacts="$build_dir/targets/Vorlune2_artefacts/Release"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Quillon Vorlune II.vst3"
cp -r "$artefacts/VST3/Quillon Vorlune II.vst3" "$HOME/.vst3/"
echo "Installed the VST3 plug-in into $HOME/.vst3"

# Copies the generated factory content into the data folder, keeping every file the user already has.
"$build_dir/resources/VorluneContent" --install "$build_dir/content"

exec "$artefacts/Standalone/Quillon Vorlune II"
