#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
#   scripts/test.sh             normal build in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UBSan build in build-sanitize/
#                               (clang; scripts/fuzz.sh builds its targets there too)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
source "$root/scripts/configure.sh"
kov_install_missing

if [[ "${1:-}" == "--sanitize" ]]; then
  kov_configure sanitize
  # Shorter allocation stacks (10 frames, not 30) and a 64 MB quarantine of
  # freed blocks, not 256: every test starts many processes, and recording
  # each allocation's stack and holding freed memory back were a fifth of
  # their time. Reports keep ten frames of where a block was made and freed.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:malloc_context_size=10:quarantine_size_mb=64
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
else
  kov_configure normal
fi
jobs=$(nproc)

cmake --build "$KOV_BUILD" -j "$jobs"
ctest --test-dir "$KOV_BUILD" --output-on-failure -j "$jobs"
