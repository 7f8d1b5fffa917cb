#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one for a
# short, bounded time:  scripts/fuzz.sh [seconds-per-target]
#
# The targets are built in build-sanitize/, the folder of
# `scripts/test.sh --sanitize`: one build serves the sanitizer tests and the
# fuzzers. As many targets run at once as there are processors; a target's
# output is shown when it ends.
# A target's bound covers all of its run (loading the corpus, fuzzing, the
# final report): libFuzzer fuzzes until a little before it, and the run is
# stopped at the bound whatever it is doing. What libFuzzer writes (crash,
# leak, timeout and slow-unit files) goes to build-sanitize/artifacts/TARGET/,
# the corpus to build-sanitize/corpus/TARGET/; nothing into the source tree.
# A target's temporary folders go to build-sanitize/artifacts/TARGET/tmp/
# (its TMPDIR), removed when it ends: a target stopped at the bound, which
# ends without its exit handlers, leaves nothing in the system's temporary
# folder either; one that ends by itself and leaves anything there fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
source "$root/scripts/configure.sh"
kov_install_missing

seconds=${1:-20}
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: seconds per target: a whole number from 1, not '$seconds'" >&2; exit 2; }
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
kov_configure sanitize
build="$KOV_BUILD"
targets=$(cmake --build "$build" --target help | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\):.*/\1/p')
if [[ -z "$targets" ]]; then echo "no fuzz targets"; exit 0; fi
cmake --build "$build" -j "$(nproc)" --target $targets
# Fuzzing stops this long before the bound, leaving time for the report:
# libFuzzer ends only after more than -max_total_time whole seconds, so a
# margin of one second would stop it at the bound itself.
margin=$(( seconds > 10 ? 3 : 2 ))
(( seconds > margin )) || { echo "fuzz.sh: seconds per target: at least $(( margin + 1 )), not '$seconds'" >&2; exit 2; }

# One target: its output goes to artifacts/TARGET/run.log, printed when it ends.
fuzz_one() {
  local t=$1 corpus="$build/corpus/$1" artifacts="$build/artifacts/$1"
  local tmp="$artifacts/tmp"
  rm -rf "$tmp"
  mkdir -p "$corpus" "$artifacts" "$tmp"
  local seeds="$root/fuzz/seeds/${t#fuzz_}" rc=0
  (cd "$artifacts" && TMPDIR="$tmp" timeout --signal=INT --kill-after=5 "$seconds" \
    "$build/fuzz/$t" -max_total_time=$(( seconds - margin )) -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" "$corpus" $( [ -d "$seeds" ] && echo "$seeds" )) \
    > "$artifacts/run.log" 2>&1 || rc=$?
  local left
  left=$(cd "$tmp" && ls -A)
  rm -rf "$tmp"
  echo "== $t (${seconds}s)"
  cat "$artifacts/run.log"
  # 124: stopped at the bound (a large corpus still loading), not a finding.
  if (( rc != 0 && rc != 124 )); then
    echo "$t failed (exit $rc); artefacts in $artifacts" >&2
    return 1
  fi
  if (( rc == 0 )) && [[ -n "$left" ]]; then
    echo "$t left in its temporary folder: $(echo $left)" >&2
    return 1
  fi
}
export -f fuzz_one
export build root seconds margin
# xargs runs every target even when one fails, and exits non-zero if any did.
rc=0
printf '%s\n' $targets | xargs -P "$(nproc)" -I{} bash -c 'fuzz_one {}' || rc=$?
if (( rc != 0 )); then echo "fuzz.sh: a target failed (see above)" >&2; exit 1; fi
