#!/bin/sh
# The scripted session of examples/paper_stock_session.ini, then a label
# printed on the printer's stored settings: its ^PW/^LL are the 50 x 30 mm
# form's at 203 dpi (400 x 240 dots), and the machine lists the form.
#   paper_stock_session_test.sh KOVUI KOVPRINT KOVMACHINE SOURCE_DIR WORK_DIR
set -eu
kovui=$1 kovprint=$2 kovmachine=$3 src=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
"$kovmachine" --root "$work/m" init > /dev/null
# Before the session: the model's default paper, 4x6in, found by its id.
"$kovui" --root "$work/m" --printer "Label 1" --driver "TLX-R102(KOVZ)" --get PIDX_iPaperSize > /dev/null
"$kovprint" --root "$work/m" --printer "Label 1" "$src/examples/paper_stock_job.ini" -o "$work/default.kovz"
grep -aq '\^PW812' "$work/default.kovz"
grep -aq '\^LL1218' "$work/default.kovz"
"$kovui" --root "$work/m" "$src/examples/paper_stock_session.ini" -o "$work/transcript.txt" --shots "$work/shots"
grep -q "property written PIDX_strFormName (44001): .* -> Label50x30" "$work/transcript.txt"
"$kovprint" --root "$work/m" --printer "Label 1" "$src/examples/paper_stock_job.ini" -o "$work/label.kovz"
grep -aq '\^PW400' "$work/label.kovz"
grep -aq '\^LL0240' "$work/label.kovz"
# Printing leaves the chosen form in the preferences.
test "$("$kovui" --root "$work/m" --printer "Label 1" --get PIDX_strFormName)" = "Label50x30"
"$kovmachine" --root "$work/m" list forms | grep -q "^Label50x30	50000	30000	user$"
# A job that names its paper keeps it.
sed 's/^Resolution=203$/Resolution=203\nPaperWidthMm=60\nPaperLengthMm=40/' "$src/examples/paper_stock_job.ini" > "$work/sized_job.ini"
"$kovprint" --root "$work/m" --printer "Label 1" "$work/sized_job.ini" -o "$work/sized.kovz"
grep -aq '\^PW480' "$work/sized.kovz"
grep -aq '\^LL0320' "$work/sized.kovz"
echo "paper stock session: ^PW400 ^LL0240, form listed"
