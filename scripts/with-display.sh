#!/usr/bin/env bash
# Runs a command under a virtual X display of its own (1920 x 1080, 24-bit), as the tests need.
# -noreset: without it the server resets each time its last client leaves and drops every
# connection being opened at that moment, which test programs starting in parallel run into.
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$@"
