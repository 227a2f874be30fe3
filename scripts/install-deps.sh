#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping those already present, and
# generates the German locale the number-format tests run under. Run it as the user who will use
# the plug-in: it asks for sudo only when something is missing. Without sudo, run it once as root
# (su -c "bash scripts/install-deps.sh"), then go on as the user.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source libx11-dev
    # The standalone program's tests press its keys and buttons as a user would (XTest).
    libxtst-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    # Pictures and text are drawn in DejaVu; JUCE finds the font folders through fontconfig's fonts.conf.
    xvfb xauth x11-utils fonts-dejavu-core fontconfig-config locales
    clang libclang-rt-dev llvm clang-format
)

# Stops, saying what to do, when something has to be done as root and neither root nor sudo is at
# hand; called before anything is announced, so nothing claims to start that cannot.
require_root()
{
    if [ "$(id -u)" -ne 0 ] && ! command -v sudo > /dev/null; then
        echo "install-deps: $1, which needs root, and sudo is not installed." >&2
        echo "As root, run once: bash $(realpath "$0")   (then run your command again as yourself)" >&2
        exit 1
    fi
}

# Runs a command as root: directly when root, else through sudo.
as_root()
{
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    require_root "these Debian packages are missing: ${missing[*]}"
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Tests check that numbers in files do not follow the user's locale, under one with a decimal comma.
if ! locale -a 2> /dev/null | grep -qix 'de_DE\.utf-\?8'; then
    require_root "the locale de_DE.UTF-8 is missing"
    echo "Generating the locale de_DE.UTF-8"
    if grep -q '^# *de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
        as_root sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    elif ! grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
        echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen > /dev/null
    fi
    as_root locale-gen
fi
