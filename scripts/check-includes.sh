#!/usr/bin/env bash
# Fails when the core or the engine includes the interface: the interface is built on them, never
# the other way round (the processor's editor and look-and-feels are defined in ui/toolkit).
set -euo pipefail
cd "$(dirname "$0")/.."

if git grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](\.\./)*ui/' -- core engine; then
    echo "core/ and engine/ must not include ui/" >&2
    exit 1
fi

# Fails on an include circle among the main window's units (a header and its source count as one):
# a panel reaches back to its owner through a small interface of its own, never the owner's header.
edges=$(git grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"ui/main/[^"]+\.h"' -- 'ui/main/*.h' 'ui/main/*.cpp' |
            sed -E 's/^([^:]+)\.(h|cpp):[0-9]+:[^"]*"([^"]+)\.h".*/\1 \3/' | awk '$1 != $2')

if [ -n "$edges" ] && ! loops=$(echo "$edges" | tsort 2>&1 > /dev/null); then
    echo "$loops" >&2
    echo "ui/main has an include circle (the units above)" >&2
    exit 1
fi
