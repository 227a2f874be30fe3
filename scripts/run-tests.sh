#!/usr/bin/env bash
# Runs every CTest test of a build folder under a virtual display, VORLUNE_JOBS at a time; further
# arguments go to CTest (e.g. -R NAME, --repeat until-fail:5). CTest reports a skipped test with
# the word only: the reason each one gave is printed after the run.
#   run-tests.sh BUILD_DIR [CTest arguments]
set -euo pipefail
scripts="$(cd "$(dirname "$0")" && pwd)"
cd "$1"
shift

status=0
bash "$scripts/with-display.sh" ctest --output-on-failure --parallel "${VORLUNE_JOBS:-$(nproc)}" "$@" || status=$?

# GoogleTest writes "<file>:<line>: Skipped", then the reason up to its "[  SKIPPED ]" line.
log=Testing/Temporary/LastTest.log
if [ -f "$log" ]; then
    awk '/^[0-9]+\/[0-9]+ Testing: / { sub (/^[0-9]+\/[0-9]+ Testing: /, ""); name = $0 }
         reason && (/^\[/ || /^$/) { print "Skipped " name ":" text; reason = 0 }
         reason { text = text " " $0 }
         /: Skipped$/ { reason = 1; text = "" }' "$log"
fi

exit "$status"
