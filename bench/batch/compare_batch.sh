#!/usr/bin/env bash
# A batch of 4 x 6 inch labels at 203 dpi, one image a page, side by side in
# one run with CUPS's filters, each side a whole process started the same way
# (through env, output to a file), alternating, median of RUNS runs each:
#
#   mono   PAGES pages of the 1-bit label: kovprint (kept --root, stored
#          graphic) against rastertolabel on the same PAGES-page raster
#   color  PAGES pages of the 24-bit label, the default halftone: kovprint
#          against imagetoraster | rastertolabel from the same image (PPM)
#   cold   one page of the 1-bit label: kovprint on a fresh machine (no
#          --root: driver installed, printer added) against rastertolabel
#   cold24 one page of the 24-bit label, kovprint on a fresh machine against
#          imagetoraster | rastertolabel
#   page600 one 24-bit page of 2400 x 3600 dots at 600 dpi (the label drawn at
#          600 dpi): kovprint (kept --root) against imagetoraster |
#          rastertolabel; also the peak resident memory of each side (GNU
#          time's maximum resident set; CUPS's: the larger of its two filters)
#
#   bench/batch/compare_batch.sh [BUILD_DIR] [RUNS] [PAGES]
#
# Prints milliseconds, pages a second and the ratio (kovprint's pages a
# second over CUPS's). Needs rastertolabel (Debian's cups) and imagetoraster
# (cups-filters); installs them when missing. Where they cannot be had it
# says so and measures kovprint's side alone. For the benchmark only:
# nothing in the build or the tests uses CUPS. KOV_BENCH_AS_IS=1 builds and
# installs nothing (the test that runs the script once at its smallest size,
# bench_compare_batch, sets it).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-15}
pages=${3:-100}
filters=/usr/lib/cups/filter
as_is=${KOV_BENCH_AS_IS:-}
if [[ -z $as_is && (! -x $filters/rastertolabel || ! -x $filters/imagetoraster) ]]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends cups cups-filters || true
fi
have_cups=1
if [[ ! -x $filters/rastertolabel || ! -x $filters/imagetoraster ]]; then
  have_cups=0
  echo "compare_batch.sh: CUPS's filters $filters/rastertolabel and imagetoraster are not installed" \
       "(Debian's cups and cups-filters): kovprint's side only, CUPS's columns are -" >&2
fi
[[ -n $as_is ]] || cmake --build "$build" --target kovprint kovmachine batch_bench_files >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The libraries as a release would ship them: without debug sections.
mkdir -p "$work/runtime"
cp "$build"/runtime/*.dll "$build"/runtime/*.gpd "$work/runtime/"
strip --strip-unneeded "$work"/runtime/*.dll
"$build/bench/batch/batch_bench_files" "$pages" "$work"
cd "$work"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
elapsed() {  # elapsed COMMAND...: runs it once, prints milliseconds
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f\n", (b - a) * 1000}'
}

kov=(env "$build/host/kovprint" --runtime "$work/runtime")
kept=(--root "$work/machine")
mono_kov=("${kov[@]}" mono.ini -o kov_mono.out "${kept[@]}")
mono_cups=(env PPD=label.ppd "$filters/rastertolabel" 1 bench batch 1 '' mono.ras)
color_kov=("${kov[@]}" color.ini -o kov_color.out "${kept[@]}")
color_cups=(sh -c "PPD=label.ppd $filters/imagetoraster 1 bench batch $pages ppi=203 color.ppm \
  2>/dev/null | PPD=label.ppd $filters/rastertolabel 1 bench batch 1 '' >cups_color.out 2>/dev/null")
cold_kov=("${kov[@]}" one.ini -o kov_one.out)
cold_cups=(env PPD=label.ppd "$filters/rastertolabel" 1 bench batch 1 '' one.ras)
cold24_kov=("${kov[@]}" one_color.ini -o kov_one_color.out)
cold24_cups=(sh -c "PPD=label.ppd $filters/imagetoraster 1 bench batch 1 ppi=203 color.ppm \
  2>/dev/null | PPD=label.ppd $filters/rastertolabel 1 bench batch 1 '' >/dev/null 2>&1")
page600_kov=("${kov[@]}" page600.ini -o kov_page600.out "${kept[@]}")
page600_cups=(sh -c "PPD=label600.ppd $filters/imagetoraster 1 bench batch 1 ppi=600 page600.ppm \
  2>/dev/null | PPD=label600.ppd $filters/rastertolabel 1 bench batch 1 '' >cups_page600.out 2>/dev/null")
# Peak resident memory in KiB: GNU time's %M of each process of the command
# (a pipe's filters each get their own), the largest.
peak() {
  local most=0 kb
  for kb in $(/usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | grep -E '^[0-9]+$'); do
    ((kb > most)) && most=$kb
  done
  echo "$most"
}

# The kept machine, made as every machine is; the first run installs the
# printer in it.
"$build/host/kovmachine" --root "$work/machine" init >/dev/null
"${mono_kov[@]}" >/dev/null
jobs=(mono color cold cold24 page600)
for name in "${jobs[@]}"; do : > "$name.k"; : > "$name.c"; done
for ((i = 0; i < runs; i++)); do
  for name in "${jobs[@]}"; do
    side_k="${name}_kov[@]" side_c="${name}_cups[@]"
    elapsed "${!side_k}" >> "$name.k"
    if ((have_cups)); then elapsed "${!side_c}" >> "$name.c"; fi
  done
done

printf '%-6s %6s %12s %9s %11s %9s %22s\n' job pages kovprint_ms kov_pps cups_ms cups_pps "kov_pps/cups_pps"
for name in "${jobs[@]}"; do
  n=$pages
  [[ $name == cold* || $name == page600 ]] && n=1
  k=$(median < "$name.k")
  if ((have_cups)); then
    c=$(median < "$name.c")
    printf '%-6s %6d %12.1f %9.1f %11.1f %9.1f %22.2f\n' "$name" "$n" "$k" \
      "$(awk -v n="$n" -v t="$k" 'BEGIN {print n * 1000 / t}')" "$c" \
      "$(awk -v n="$n" -v t="$c" 'BEGIN {print n * 1000 / t}')" \
      "$(awk -v a="$c" -v b="$k" 'BEGIN {print a / b}')"
  else
    printf '%-6s %6d %12.1f %9.1f %11s %9s %22s\n' "$name" "$n" "$k" \
      "$(awk -v n="$n" -v t="$k" 'BEGIN {print n * 1000 / t}')" - - -
  fi
done
# The 600-dpi page's peak memory, each side's filters one by one (GNU time
# cannot see into sh -c's pipe, so CUPS's two are run apart on a file).
if [ -x /usr/bin/time ]; then
  kov_kb=$(peak "${page600_kov[@]}")
  page_kb=$(( $(stat -c %s page600.bmp) / 1024 ))
  if ((have_cups)); then
    PPD=label600.ppd "$filters/imagetoraster" 1 bench batch 1 ppi=600 page600.ppm > page600.ras 2>/dev/null
    c1=$(peak env PPD=label600.ppd "$filters/imagetoraster" 1 bench batch 1 ppi=600 page600.ppm)
    c2=$(peak env PPD=label600.ppd "$filters/rastertolabel" 1 bench batch 1 '' page600.ras)
    echo "page600 peak memory: kovprint $kov_kb KiB, imagetoraster $c1 KiB, rastertolabel $c2 KiB; the page's own bytes $page_kb KiB"
  else
    echo "page600 peak memory: kovprint $kov_kb KiB; the page's own bytes $page_kb KiB"
  fi
fi
# Both sides printed every page: a side that lacks pages fails the run.
count() { grep -ao "$1" "$2" | wc -l; }
status=0
[ "$(count '~DG000.GRF' kov_mono.out)" = "$pages" ] || { echo "kovprint's mono batch lacks pages" >&2; status=1; }
if ((have_cups)); then
  "${mono_cups[@]}" > cups_mono.out 2>/dev/null
  [ "$(count '~DGR:CUPS.GRF' cups_mono.out)" = "$pages" ] || { echo "rastertolabel's mono batch lacks pages" >&2; status=1; }
  [ "$(count '~DGR:CUPS.GRF' cups_color.out)" = "$pages" ] || { echo "the colour batch through CUPS lacks pages" >&2; status=1; }
fi
exit $status
