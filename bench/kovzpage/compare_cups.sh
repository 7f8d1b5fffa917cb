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
# Needs rastertolabel (Debian's cups package); installs it when missing. For
# the benchmark only: nothing in the build or the tests uses CUPS.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-31}
filter=/usr/lib/cups/filter/rastertolabel
if [[ ! -x $filter ]]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends cups
fi
cmake --build "$build" --target kovprint kovzpage_bench_files >/dev/null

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
  "${kov[@]}" >/dev/null 2>&1  # first run sets up the machine
  : > "$dir/k"; : > "$dir/c"; : > "$dir/e"; : > "$dir/s"
  for ((i = 0; i < runs; i++)); do
    elapsed /dev/null "${kov[@]}" >> "$dir/k"
    elapsed "$dir/cups.out" "${cups[@]}" >> "$dir/c"
    elapsed /dev/null "${empty[@]}" >> "$dir/e"
    elapsed /dev/null "${start[@]}" >> "$dir/s"
  done
  k=$(median < "$dir/k"); c=$(median < "$dir/c"); e=$(median < "$dir/e"); s=$(median < "$dir/s")
  printf '%-6s %12.1f %17.1f %7.2f %16.1f %15.1f\n' "$dpi" "$k" "$c" \
    "$(awk -v a="$c" -v b="$k" 'BEGIN {print a / b}')" "$e" "$s"
  grep -q '~DG000.GRF' "$dir/kov.out" || echo "warning: kovprint wrote no stored graphic" >&2
  grep -q '~DGR:CUPS.GRF' "$dir/cups.out" || echo "warning: rastertolabel wrote no graphic" >&2
done
