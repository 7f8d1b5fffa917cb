#!/usr/bin/env bash
# The sample job end to end: installs what is missing, builds the printing
# host with the plug-in and its libraries, draws the sample label's page
# image, prints examples/shipping_label.ini through kovprint and decodes the
# stream's page graphic back to an image.
#   scripts/demo.sh [JOB.ini]   (default: examples/shipping_label.ini)
# Output goes to build/demo/: <job>.kovz (the printer stream), <job>.txt (a
# listing, one line per spool write) and <job>-<n>.bmp (each page graphic).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
source "$root/scripts/configure.sh"
kov_install_missing

# The same configuration scripts/test.sh builds in, so that the tests are all
# it adds.
kov_configure normal
build="$KOV_BUILD"
# The four commands (the README's quick start uses them all), the package
# kovsetup runs from, and the sample jobs beside their page image.
cmake --build "$build" -j "$(nproc)" --target kovprint kovui kovmachine kov_package sample_jobs \
    make_label_image kovzview

job="${1:-$root/examples/shipping_label.ini}"
[[ -f "$job" ]] || { echo "demo: no job file $job" >&2; exit 1; }
# The samples' page image is drawn, not stored in the repository (build/examples/
# has its own copy beside the sample jobs).
"$build/examples/make_label_image" "$root/examples/shipping_label.bmp"

# Paths are shown as the user reaches them: from the current folder.
out=$(realpath --relative-to="$PWD" "$build/demo")
mkdir -p "$out"
name=$(basename "$job" .ini)
# The stream is named after the model's language: KOVA models end in "(KOVA)".
ext=kovz
grep -qi '^[[:space:]]*Driver[[:space:]]*=.*(KOVA)' "$job" && ext=kova
"$build/host/kovprint" "$job" -o "$out/$name.$ext"
"$build/host/kovprint" "$job" -o "$out/$name.txt" --list
echo
echo "printer stream: $out/$name.$ext ($(stat -c %s "$out/$name.$ext") bytes)"
echo "listing:        $out/$name.txt ($(wc -l < "$out/$name.txt") spool writes)"
if [[ $ext == kovz ]]; then
  echo "page graphics:"
  "$build/examples/kovzview" "$out/$name.$ext" "$out/$name"
fi
