#!/bin/sh
# Rewrites the golden streams under fixtures/ (one per model) from the current
# build. Run it only when a change to the streams is intended (a command, a
# model's defaults or the page image changed on purpose), then review the
# diff of fixtures/ before committing it.
#   tests/golden/regenerate.sh [BUILD_DIR]   (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target golden_test
GOLDEN_REGENERATE=1 "$build/tests/golden/golden_test"
git -C "$here" status --short -- fixtures
