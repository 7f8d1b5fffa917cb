#!/usr/bin/env bash
# One 4 x 6 inch label page, 1 bit, printed as a stored graphic, side by side
# in one run: kovprint (the whole host process: job file, simulated machine,
# plug-in, page image, stream out) against CUPS's rastertolabel filter (its
# whole process: PPD, raster in, ZPL stored graphic out), both on the same
# page (bench/zipwell/label_page.h), alternating, median of N runs each.
# Also the fixed cost of a kovprint run whose page has no image, and the
# start and exit of kovprint alone (`kovprint --help`), the floor of any run.
# Both programs are started the same way (through env, output to a file).
#
#   bench/kovzpage/compare_cups.sh [BUILD_DIR] [RUNS]
#
# Needs rastertolabel (Debian's cups package); installs it when missing.
# Where it cannot be had it says so and measures kovprint's side alone. For
# the benchmark only: nothing in the build or the tests uses CUPS.
# KOV_BENCH_AS_IS=1 builds and installs nothing (the test that runs the
# script once, bench_compare_cups, sets it).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-31}
filter=/usr/lib/cups/filter/rastertolabel
as_is=${KOV_BENCH_AS_IS:-}
if [[ -z $as_is && ! -x $filter ]]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends cups || true
fi
have_cups=1
if [[ ! -x $filter ]]; then
  have_cups=0
  echo "compare_cups.sh: CUPS's filter $filter is not installed (Debian's cups): kovprint's side only," \
       "CUPS's columns are -" >&2
fi
[[ -n $as_is ]] || cmake --build "$build" --target kovprint kovmachine kovzpage_bench_files >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The libraries as a release would ship them: without debug sections.
mkdir -p "$work/runtime"
cp "$build"/runtime/*.dll "$build"/runtime/*.gpd "$work/runtime/"
strip --strip-unneeded "$work"/runtime/*.dll

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
elapsed() {  # elapsed OUT COMMAND...: runs the command once, stdout to OUT, prints milliseconds
  local out=$1
  shift
  local start=$EPOCHREALTIME
  "$@" >"$out" 2>/dev/null
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f\n", (b - a) * 1000}' 
}

# The kept machine, made as every machine is; the first run installs the
# printer in it.
"$build/host/kovmachine" --root "$work/machine" init >/dev/null
status=0
printf '%-6s %12s %17s %7s %16s %15s\n' dpi kovprint_ms rastertolabel_ms ratio kov_no_image_ms kov_start_ms
for dpi in 203 300 600; do
  dir="$work/$dpi"
  mkdir -p "$dir"
  "$build/bench/kovzpage/kovzpage_bench_files" "$dpi" "$dir"
  sed '/^\[Page1\]/,$d' "$dir/label.ini" > "$dir/empty.ini"
  kov=(env "$build/host/kovprint" "$dir/label.ini" -o "$dir/kov.out" --runtime "$work/runtime"
       --root "$work/machine")
  empty=(env "$build/host/kovprint" "$dir/empty.ini" -o "$dir/empty.out" --runtime "$work/runtime"
         --root "$work/machine")
  cups=(env PPD="$dir/label.ppd" "$filter" 1 bench label 1 '' "$dir/label.ras")
  start=(env "$build/host/kovprint" --help)
  "${kov[@]}" >/dev/null  # the first run on the machine installs the printer
  : > "$dir/k"; : > "$dir/c"; : > "$dir/e"; : > "$dir/s"
  for ((i = 0; i < runs; i++)); do
    elapsed /dev/null "${kov[@]}" >> "$dir/k"
    if ((have_cups)); then elapsed "$dir/cups.out" "${cups[@]}" >> "$dir/c"; fi
    elapsed /dev/null "${empty[@]}" >> "$dir/e"
    elapsed /dev/null "${start[@]}" >> "$dir/s"
  done
  k=$(median < "$dir/k"); e=$(median < "$dir/e"); s=$(median < "$dir/s")
  if ((have_cups)); then
    c=$(median < "$dir/c")
    printf '%-6s %12.1f %17.1f %7.2f %16.1f %15.1f\n' "$dpi" "$k" "$c" \
      "$(awk -v a="$c" -v b="$k" 'BEGIN {print a / b}')" "$e" "$s"
    grep -q '~DGR:CUPS.GRF' "$dir/cups.out" || { echo "rastertolabel wrote no graphic" >&2; status=1; }
  else
    printf '%-6s %12.1f %17s %7s %16.1f %15.1f\n' "$dpi" "$k" - - "$e" "$s"
  fi
  grep -q '~DG000.GRF' "$dir/kov.out" || { echo "kovprint wrote no stored graphic" >&2; status=1; }
done
exit $status
