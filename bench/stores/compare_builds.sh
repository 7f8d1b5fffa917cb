#!/usr/bin/env bash
# The machine's stores (the registry, the spooler's printers, ports and
# forms) as the commands use them, two builds side by side in one run:
#
#   cold     one label on a fresh machine (kovprint with no --root, the
#            inputs of bench/batch), 1-bit; cold24 the same, 24-bit: system
#            calls (strace -c -f), CPU time (perf stat task-clock, or user +
#            system time) and wall time, median of RUNS, the sides in
#            rotating order; CUPS's rastertolabel (after imagetoraster for
#            the 24-bit label) on the same label where they are installed
#   install  kovsetup --install on a fresh machine, then on that machine
#   list     kovmachine list printers
#   set      kovui --set
#   uninst   kovsetup --uninstall all: each one's system calls, the opens of
#            the registry's lock file and the looks at the HKLM hive
#            (strace -f), smallest and largest of RUNS machines
#   import   a scripted kovui session importing a settings file of N papers
#            (one form added each) into a fresh printer, for each N of
#            PAPERS: wall time, median of RUNS, the sides in rotating order,
#            and the time of the largest N over the smallest's
#
#   bench/stores/compare_builds.sh BUILD OTHER_BUILD [RUNS] [PAPERS...]
#
# BUILD makes the inputs (bench/batch's files, the settings file: BUILD's
# printer exported, its papers replaced); each side runs its own commands
# (host/ and package/ of its build) on machines its own kovmachine init
# made. Needs strace, perf (or GNU time) and python3; a column whose tool
# is missing is -. KOV_BENCH_ROWS names the parts to run (default "cold
# stores import"). KOV_BENCH_AS_IS=1 builds nothing (the test that runs the
# script once, bench_compare_builds, sets it).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
this=$(cd "${1:?BUILD}" && pwd)
other=$(cd "${2:?OTHER_BUILD}" && pwd)
runs=${3:-5}
shift $(( $# < 3 ? $# : 3 ))
papers=("$@")
[[ ${#papers[@]} -gt 0 ]] || papers=(1000 4100)
[[ -n ${KOV_BENCH_AS_IS:-} ]] ||
  cmake --build "$this" --target kovprint kovmachine kovui kovsetup batch_bench_files >/dev/null
filter=/usr/lib/cups/filter/rastertolabel
have() { command -v "$1" >/dev/null 2>&1; }
rows=" ${KOV_BENCH_ROWS:-cold stores import} "
wants() { [[ $rows == *" $1 "* ]]; }

work=$(mktemp -d)
trap '[ -n "${KOV_BENCH_KEEP:-}" ] || rm -rf "$work"' EXIT
sides=(this other)
declare -A build=([this]=$this [other]=$other)
# The libraries as a release ships them, without debug sections.
for s in "${sides[@]}"; do
  mkdir -p "$work/$s/runtime"
  cp "${build[$s]}"/runtime/*.dll "${build[$s]}"/runtime/*.gpd "$work/$s/runtime/"
  strip --strip-unneeded "$work/$s"/runtime/*.dll
done
mkdir -p "$work/in"
"$this/bench/batch/batch_bench_files" 1 "$work/in" >/dev/null
cd "$work/in"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
range() { sort -n | awk 'NR==1 {a=$1} {b=$1} END {print (a==b) ? a : a "-" b}'; }
# The rotation of round r: the sides in turn, starting one further each round.
rotated() { local r=$1; shift; local n=$#; local all=("$@"); local i
  for ((i = 0; i < n; i++)); do echo "${all[(i + r) % n]}"; done; }
# cpu_wall FILE COMMAND...: runs it once; appends "cpu_ms wall_ms" to FILE.
# A run that fails is said, and fails the script as it ends.
failed=0
cpu_wall() {
  local file=$1; shift
  local start=$EPOCHREALTIME cpu=- code=0
  if have perf; then
    perf stat -x, -e task-clock -o "$work/perf.txt" -- "$@" >/dev/null 2>&1 || code=$?
    cpu=$(awk -F, '/task-clock/ {printf "%.2f", $1}' "$work/perf.txt")
  elif [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%U %S' -o "$work/time.txt" "$@" >/dev/null 2>&1 || code=$?
    cpu=$(awk 'END {printf "%.2f", ($1 + $2) * 1000}' "$work/time.txt")
  else
    "$@" >/dev/null 2>&1 || code=$?
  fi
  local end=$EPOCHREALTIME
  if ((code != 0)); then
    echo "compare_builds.sh: a run failed (exit $code): $*" >&2
    failed=1
    return
  fi
  echo "$cpu $(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.2f", (b - a) * 1000}')" >>"$file"
}
# calls COMMAND...: its system calls (strace -c -f), "-" without strace.
calls() {
  if ! have strace; then "$@" >/dev/null 2>&1 || true; echo -; return; fi
  strace -c -f -o "$work/calls.txt" "$@" >/dev/null 2>&1 || true
  awk '$NF == "total" {print $4}' "$work/calls.txt" | tail -1
}

# ---- cold, cold24: one label on a fresh machine, 1-bit and 24-bit ----
# cold_args ROW SIDE: the command line of that side's job (in cmd), each
# started as bench/batch/compare_batch.sh starts it.
cold_args() {
  local job=one.ini
  [[ $1 == cold24 ]] && job=one_color.ini
  if [[ $2 != cups ]]; then
    cmd=(env "${build[$2]}/host/kovprint" --runtime "$work/$2/runtime" "$job" -o "$work/$2.$1.out")
  elif [[ $1 == cold ]]; then
    cmd=(env PPD=label.ppd "$filter" 1 bench batch 1 '' one.ras)
  else
    cmd=(sh -c "PPD=label.ppd ${filter%/*}/imagetoraster 1 bench batch 1 ppi=203 color.ppm 2>/dev/null |
                PPD=label.ppd $filter 1 bench batch 1 '' >/dev/null 2>&1")
  fi
}
cold_sides=("${sides[@]}")
[[ -x $filter && -x ${filter%/*}/imagetoraster ]] && cold_sides+=(cups)
wants cold && printf '%-8s %-6s %10s %10s %10s\n' row side calls cpu_ms wall_ms
for row in cold cold24; do
  wants cold || break
  for s in "${cold_sides[@]}"; do : >"$work/$row.$s"; done
  for ((r = 0; r < runs; r++)); do
    for s in $(rotated "$r" "${cold_sides[@]}"); do
      cold_args "$row" "$s"
      cpu_wall "$work/$row.$s" "${cmd[@]}"
    done
  done
  for s in "${cold_sides[@]}"; do
    cold_args "$row" "$s"
    printf '%-8s %-6s %10s %10s %10s\n' "$row" "$s" "$(calls "${cmd[@]}")" \
      "$(awk '{print $1}' "$work/$row.$s" | median)" "$(awk '{print $2}' "$work/$row.$s" | median)"
  done
  cmp -s "$work/this.$row.out" "$work/other.$row.out" || echo "compare_builds.sh: the two builds printed other bytes ($row)" >&2
done

# ---- the install's commands: calls, registry lock opens, hive looks ----
# traced NAME SIDE MACHINE COMMAND...: appends "calls locks looks" to its file.
traced() {
  local name=$1 side=$2 machine=$3; shift 3
  if ! have strace; then "$@" >/dev/null 2>&1 || true; echo "- - -" >>"$work/$name.$side"; return; fi
  strace -f -C -o "$work/trace.txt" "$@" >/dev/null 2>&1 || true
  echo "$(awk '$NF == "total" {print $4}' "$work/trace.txt" | tail -1)" \
       "$(grep -c "$machine/locks/registry.lock" "$work/trace.txt" || true)" \
       "$(grep -c "$machine/registry/HKLM.reg\"" "$work/trace.txt" || true)" >>"$work/$name.$side"
}
steps=(install list set uninst)
wants stores || steps=()
for s in "${sides[@]}"; do for n in "${steps[@]}"; do : >"$work/$n.$s"; done; done
for ((r = 0; r < runs && ${#steps[@]} > 0; r++)); do
  for s in $(rotated "$r" "${sides[@]}"); do
    b=${build[$s]} m="$work/m.$s.$r"
    "$b/host/kovmachine" --root "$m" init --arch 9 >/dev/null
    traced install "$s" "$m" "$b/package/kovsetup" --root "$m" --install "TLX-R102(KOVZ)" --port TUIP_lab \
      --ip 192.0.2.15 -o /dev/null
    traced list "$s" "$m" "$b/host/kovmachine" --root "$m" list printers
    traced set "$s" "$m" "$b/host/kovui" --root "$m" --printer "TLX-R102(KOVZ)(E)" --set PIDX_iCopies=3
    traced uninst "$s" "$m" "$b/package/kovsetup" --root "$m" --uninstall all -o /dev/null
    rm -rf "$m"
  done
done
((${#steps[@]} == 0)) || printf '\n%-8s %-6s %14s %14s %14s\n' row side calls registry.lock HKLM.reg
for n in "${steps[@]}"; do
  for s in "${sides[@]}"; do
    printf '%-8s %-6s %14s %14s %14s\n' "$n" "$s" "$(awk '{print $1}' "$work/$n.$s" | range)" \
      "$(awk '{print $2}' "$work/$n.$s" | range)" "$(awk '{print $3}' "$work/$n.$s" | range)"
  done
done

# ---- import: a settings file of N papers through a kovui session ----
wants import || exit $failed
script_head=$'[Printer]\nName=P\n[Sheet]\nKind=document\nLanguage=en\n[Step1]\ntab=Import/Export\n'
# fresh SIDE MACHINE: a machine of that side with the printer P.
fresh() {
  local b=${build[$1]}
  rm -rf "$2"
  "$b/host/kovmachine" --root "$2" init >/dev/null
  "$b/host/kovui" --root "$2" --printer P --driver 'TLX-R102(KOVZ)' --set PIDX_iCopies=1 >/dev/null
}
fresh this "$work/export"
printf '%s[Step2]\nfile=C:\\Users\\Public\\base\n[Step3]\nclick=IDC_IMPORT_BUTTON_EXPORT\n[Step4]\nok\n' \
  "$script_head" >"$work/export.ini"
"$this/host/kovui" --root "$work/export" "$work/export.ini" -o "$work/export.txt" >/dev/null
# The printer's settings as exported (UTF-16), their papers replaced by N
# papers of names of their own.
settings_of() {
  python3 - "$1" "$work/export/c/Users/Public/base.drvs" "$2" <<'PY'
import sys
n, src, out = int(sys.argv[1]), sys.argv[2], sys.argv[3]
text = open(src, 'rb').read()[2:].decode('utf-16-le')
text = text[:text.index('[Paper1]\r\n')]
at = text.index('dwCount=')
text = text[:at] + 'dwCount=%d' % n + text[text.index('\r\n', at):]
for i in range(1, n + 1):
    w, h = 20000 + 10 * i, 15000 + 5 * i
    text += ('[Paper%d]\r\nName=Label %d\r\nwidth=%d\r\nheight=%d\r\nleft=0\r\nright=%d\r\ntop=0\r\nbottom=%d\r\n'
             % (i, i, w, h, w, h))
open(out, 'wb').write(b'\xff\xfe' + text.encode('utf-16-le'))
PY
}
printf '%s[Step2]\nfile=C:\\Users\\Public\\lab.drvs\n[Step3]\nanswer=IDOK\n[Step4]\nclick=IDC_IMPORT_BUTTON_IMPORT\n[Step5]\nok\n' \
  "$script_head" >"$work/import.ini"
status=$failed
for n in "${papers[@]}"; do
  settings_of "$n" "$work/lab$n.drvs"
  for s in "${sides[@]}"; do : >"$work/import$n.$s"; done
  for ((r = 0; r < runs; r++)); do
    for s in $(rotated "$r" "${sides[@]}"); do
      m="$work/i.$s"
      fresh "$s" "$m"
      cp "$work/lab$n.drvs" "$m/c/Users/Public/lab.drvs"
      cpu_wall "$work/import$n.$s" "${build[$s]}/host/kovui" --root "$m" "$work/import.ini" -o "$m/import.txt"
      ((failed == 0)) || status=1
      # Every paper came in as a form, each said once in the transcript.
      got=$(grep -c '^  form Label ' "$m/import.txt" || true)
      [[ $got == "$n" ]] || { echo "compare_builds.sh: $s imported $got of $n papers" >&2; status=1; }
    done
  done
done
printf '\n%-8s %-6s %8s %10s %10s\n' row side papers cpu_ms wall_ms
for n in "${papers[@]}"; do
  for s in "${sides[@]}"; do
    printf '%-8s %-6s %8s %10s %10s\n' import "$s" "$n" "$(awk '{print $1}' "$work/import$n.$s" | median)" \
      "$(awk '{print $2}' "$work/import$n.$s" | median)"
  done
done
if ((${#papers[@]} > 1)); then
  first=${papers[0]} last=${papers[${#papers[@]} - 1]}
  for s in "${sides[@]}"; do
    a=$(awk '{print $2}' "$work/import$first.$s" | median)
    b=$(awk '{print $2}' "$work/import$last.$s" | median)
    printf 'import %s: %s papers take %.2f times the time of %s\n' "$s" "$last" \
      "$(awk -v a="$a" -v b="$b" 'BEGIN {print b / a}')" "$first"
  done
fi
exit $status
