#!/bin/sh
# Rewrites the expected KOVA job streams under fixtures/ from the current
# build. Run it only when a change to the streams is intended, then review
# the diff of fixtures/ before committing it.
#   tests/kovajob/regenerate.sh [BUILD_DIR]   (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target kovajob_stream_test
KOVAJOB_REGENERATE=1 "$build/tests/kovajob/kovajob_stream_test"
git -C "$here" status --short -- fixtures
