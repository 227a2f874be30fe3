#!/usr/bin/env bash
# Fails when the core or the engine includes the interface: the interface is built on them, never
# the other way round (the processor's editor and look-and-feels are defined in ui/toolkit).
set -euo pipefail
cd "$(dirname "$0")/.."

if git grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](\.\./)*ui/' -- core engine; then
    echo "core/ and engine/ must not include ui/" >&2
    exit 1
fi
