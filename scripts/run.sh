#!/usr/bin/env bash
# Installs what is missing, builds, installs the VST3 plug-in and the factory content for the
# current user, and starts the standalone program; it returns when the program's window closes.
# Run it as the user who will use the plug-in, from a desktop session: the window needs a display.
set -euo pipefail
cd "$(dirname "$0")/.."

no_display()
{
    echo "no display: $1" >&2
    echo "The standalone program opens a window: run this from a desktop session or over \"ssh -X\"." >&2
    echo "Without a display, build and run the tests instead: bash scripts/test.sh" >&2
    exit 1
}

# Checked before anything is built, so a session without a screen learns it at once.
[ -n "${DISPLAY:-}" ] || no_display "DISPLAY is not set (a text console or an ssh session without X forwarding)."

bash scripts/install-deps.sh

xdpyinfo > /dev/null 2>&1 || no_display "cannot connect to the X display \"$DISPLAY\"."

# Only what is installed and run: the plug-in, the standalone program and the factory content.
VORLUNE_BUILD_TARGETS="Vorlune2_VST3 Vorlune2_Standalone FactoryContent" bash scripts/build.sh -DVORLUNE_BUILD_TESTS=OFF

build_dir="${VORLUNE_BUILD_DIR:-build}"
artefacts="$build_dir/targets/Vorlune2_artefacts/Release"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Quillon Vorlune II.vst3"
cp -r "$artefacts/VST3/Quillon Vorlune II.vst3" "$HOME/.vst3/"
echo "Installed the VST3 plug-in into $HOME/.vst3"

# Copies the generated factory content into the data folder, keeping every file the user already has.
"$build_dir/resources/VorluneContent" --install "$build_dir/content"

echo "Starting the standalone program; close its window (or press Ctrl+C here) to quit."
exec "$artefacts/Standalone/Quillon Vorlune II"
