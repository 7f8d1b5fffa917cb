#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one for a
# short, bounded time:  scripts/fuzz.sh [seconds-per-target]
#
# A target's bound covers all of its run (loading the corpus, fuzzing, the
# final report): libFuzzer fuzzes until a little before it, and the run is
# stopped at the bound whatever it is doing. What libFuzzer writes (crash,
# leak, timeout and slow-unit files) goes to build-fuzz/artifacts/TARGET/,
# the corpus to build-fuzz/corpus/TARGET/; nothing into the source tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
kov_install_missing

seconds=${1:-20}
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOV_FUZZ=ON -DKOV_SANITIZE=ON -DKOV_BENCH=OFF >/dev/null
targets=$(cmake --build "$build" --target help | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\):.*/\1/p')
if [[ -z "$targets" ]]; then echo "no fuzz targets"; exit 0; fi
cmake --build "$build" -j "$(nproc)" --target $targets
# Fuzzing stops this long before the bound, leaving time for the report.
margin=$(( seconds > 10 ? 3 : 1 ))
for t in $targets; do
  corpus="$build/corpus/$t"; artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  seeds="$root/fuzz/seeds/${t#fuzz_}"
  echo "== $t (${seconds}s)"
  rc=0
  (cd "$artifacts" && timeout --signal=INT --kill-after=5 "$seconds" \
    "$build/fuzz/$t" -max_total_time=$(( seconds - margin )) -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" "$corpus" $( [ -d "$seeds" ] && echo "$seeds" )) || rc=$?
  # 124: stopped at the bound (a large corpus still loading), not a finding.
  if (( rc != 0 && rc != 124 )); then
    echo "$t failed (exit $rc); artefacts in $artifacts" >&2
    exit "$rc"
  fi
done
