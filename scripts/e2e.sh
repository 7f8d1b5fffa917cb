#!/usr/bin/env bash
# The whole life of a printer on a simulated machine, with the commands a
# user runs: a fresh machine, a USB printer plugged in, the automatic
# installation through the wizard and its search dialog, the new printer's
# label and media type set on the parameter page, the darkness changed with
# kovui and a QR barcode font defined, a label printed into the USB printer, a second printer installed by
# hand on a TCP/IP port and printed on, then both removed by the uninstaller;
# at the end the machine is as it was after init, apart from what the
# uninstaller leaves by design (listed below).
#   scripts/e2e.sh [BUILD_DIR]     (default: build/; built when missing)
# Pictures of every wizard step and the transcripts go to BUILD_DIR/e2e/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
mkdir -p "$build"
build=$(cd "$build" && pwd)
if [[ ! -x "$build/package/kovsetup" || ! -x "$build/examples/kovzview" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target kov_package kovmachine kovprint kovui kovzview make_label_image
fi
machine="$build/host/kovmachine"
setup="$build/package/kovsetup"
print="$build/host/kovprint"
ui="$build/host/kovui"
view="$build/examples/kovzview"

out="$build/e2e"
rm -rf "$out"
mkdir -p "$out/shots"
m="$out/machine"
step() { echo "e2e: $*"; }
fail() { echo "e2e: FAILED: $*" >&2; exit 1; }
expect() { grep -qF -- "$2" "$1" || { cat "$1" >&2; fail "$1 lacks \"$2\""; }; }

# Every file of the machine with its digest, logs left out.
snapshot() {
  (cd "$m" && find . -type f ! -path './c/TAVRSetupLog/*' ! -name '*.log' ! -path './locks/*' ! -path './objects/*' \
     -print0 | sort -z | xargs -0 sha256sum) > "$1"
}

step "a fresh machine"
"$machine" --root "$m" init --arch 9 > /dev/null
snapshot "$out/after-init.txt"

step "a TLX-R102 (KOVZ, 203 dpi) plugged in by USB"
"$machine" --root "$m" usb add --model TLX-R102 --lang KOVZ --dpi 203 > "$out/usb.txt"

step "automatic installation, then a 50 x 30 mm label, thermal direct"
"$setup" --root "$m" "$root/examples/setup/auto_usb_install.ini" -o "$out/install-usb.txt" --shots "$out/shots/usb"
usbPrinter="TLX-R102(KOVZ)(U) 1"
expect "$out/install-usb.txt" "installed printer: $usbPrinter"
expect "$out/install-usb.txt" "Media type = Thermal direct"

step "darkness 12 with kovui"
"$ui" --root "$m" --printer "$usbPrinter" --driver "TLX-R102(KOVZ)" --set PIDX_bDarkness=12 > "$out/ui.txt"
"$ui" --root "$m" --printer "$usbPrinter" --driver "TLX-R102(KOVZ)" --get PIDX_bDarkness > "$out/ui-get.txt"
expect "$out/ui-get.txt" "12"

step "barcode font 9 defined with kovui: QR code, 6-dot modules, named QRCODE"
for setting in "PIDX_bBarCodeFontNumber=9" "--index 8 PIDX_bBarcodeType=24" "--index 8 PIDX_bXDimensions=5" \
               "--index 8 PIDX_strBarCodeFontName=QRCODE"; do
  index=(); value=$setting
  if [[ $setting == --index* ]]; then index=(--index 8); value=${setting#--index 8 }; fi
  "$ui" --root "$m" --printer "$usbPrinter" --driver "TLX-R102(KOVZ)" "${index[@]}" --set "$value" >> "$out/ui.txt"
done

step "a label with an image, text and two barcodes into the USB printer"
"$build/examples/make_label_image" "$out/label.bmp" > /dev/null
cat > "$out/label.ini" <<JOB
[Printer]
Name=Label
Driver=TLX-R102(KOVZ)

[Document]
Name=Life of a printer
Resolution=203
PaperWidthMm=50
PaperLengthMm=30

[Page1]
Image=$out/label.bmp
Text1=20,20,28,@1,KOV PARCEL SERVICE
Text2=20,120,60,#CODE128,KP7730051293US
Text3=280,60,110,#QRCODE,KP7730051293US
JOB
received="$m/devices/usb/1/received.bin"
before=$(stat -c %s "$received")
"$print" --root "$m" --printer "$usbPrinter" "$out/label.ini"
tail -c +"$((before + 1))" "$received" > "$out/usb-job.kovz"
for field in '^MTD' '^PW' '^FDKOV PARCEL SERVICE' '^BC' '^FDKP7730051293US' '^BQN,' '~SD12' ; do
  grep -qaF -- "$field" "$out/usb-job.kovz" || fail "the USB printer's job lacks $field"
done
# The page graphic is the one a fresh machine prints for the same job.
{ cat "$out/label.ini"; printf '\n[Settings]\nPIDX_bBarCodeFontNumber=9\nPIDX_bBarcodeType[8]=24\n'
  printf 'PIDX_bXDimensions[8]=5\nPIDX_strBarCodeFontName[8]=QRCODE\n'; } > "$out/fresh.ini"
"$print" "$out/fresh.ini" -o "$out/fresh.kovz"
"$view" "$out/usb-job.kovz" "$out/usb-job" > "$out/usb-job-view.txt"
"$view" "$out/fresh.kovz" "$out/fresh" > "$out/fresh-view.txt"
cmp -s "$out/usb-job-1.bmp" "$out/fresh-1.bmp" || fail "the page graphic differs from a fresh machine's"
echo "e2e: page graphic $(cksum < "$out/usb-job-1.bmp" | cut -d' ' -f1), $(cat "$out/usb-job-view.txt" | head -1)"

step "a second printer by hand on the TCP/IP port IP_lab"
"$setup" --root "$m" "$root/examples/setup/manual_tcpip.ini" -o "$out/install-tcp.txt" --shots "$out/shots/tcp"
expect "$out/install-tcp.txt" "installed printer: TLX-R102(KOVZ)"
grep -v '#QRCODE' "$out/label.ini" > "$out/label-tcp.ini"  # its own barcode fonts only
"$print" --root "$m" --printer "TLX-R102(KOVZ)" "$out/label-tcp.ini"
sink=$(find "$m" -path '*IP_lab*' -type f | head -1)
[[ -n "$sink" ]] && grep -qaF '^XA' "$sink" || fail "nothing printed on IP_lab"

step "the package's USB device driver in place, as its own setup leaves it"
# USBDRV\Pontix.exe is a program of the package outside this system: its
# result is written here (the driver file, its INF, the INF's ownership).
mkdir -p "$m/c/Windows/system32/drivers" "$m/c/Windows/INF"
printf 'driver' > "$m/c/Windows/system32/drivers/TUPUSB.sys"
printf '[Version]\r\nClass=USB\r\n' > "$m/c/Windows/INF/oem90.inf"
printf 'PNF' > "$m/c/Windows/INF/oem90.pnf"
printf '[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\PnpLockdownFiles\\%%SystemRoot%%/System32/Drivers/TUPUSB.sys]\n"Owners"=multi_sz:"oem90.inf"\n' \
  >> "$m/registry/HKLM.reg"

step "the uninstaller removes both, then the USB device driver"
"$setup" --root "$m" "$root/examples/setup/uninstall_all.ini" -o "$out/uninstall.txt" --shots "$out/shots/uninstall"
expect "$out/uninstall.txt" "show IDC_UNINSTALLITEMS: 0 rows"
expect "$out/uninstall.txt" "dialog closed: Restart Windows -> Restart now"
expect "$out/uninstall.txt" "The USB device driver was removed."
grep -qx "flags=0x00000002 reason=0x00000000" "$m/shell/exitwindows.log" || fail "no restart was asked for"
[[ ! -e "$m/c/Windows/INF/oem90.inf" ]] || fail "the USB device driver's INF is left"
"$machine" --root "$m" list launches | grep -q 'Install.exe.*22' || fail "the class-driver installer was not started"
"$machine" --root "$m" list printers > "$out/printers-left.txt"
[[ ! -s "$out/printers-left.txt" ]] || fail "printers left: $(cat "$out/printers-left.txt")"

step "the machine is as after init"
snapshot "$out/after-uninstall.txt"
diff "$out/after-init.txt" "$out/after-uninstall.txt" | grep '^[<>]' | awk '{print $3}' | sort -u > "$out/changed.txt" || true
# What may differ, and why:
left=(
  '^\./devices/usb/'                 # the simulated printer itself, with the bytes it received
  '^\./spool/sinks/IP_lab\.prn$'     # the bytes the network port received
  '^\./c/kovprint/barcode-log/'      # kovprint's barcode log
  '^\./c/Users/Public/Documents/DrvLogSet/'  # the rendering plug-in's log library
  '^\./inuse/'                       # the spooler stand-in's list of loaded monitors
  '^\./services/Spooler\.ini$'       # the spooler was restarted
  '^\./c/Windows/system32/drivers/TUPUSB\.sys$'  # the class-driver installer (Install.exe 22) removes it
  '^\./spool/forms\.txt$'           # the model's papers, registered as printer forms with the driver, stay
  '^\./registry/'                    # checked key by key below
)
unexpected=$(grep -Ev "$(IFS='|'; echo "${left[*]}")" "$out/changed.txt" || true)
[[ -z "$unexpected" ]] || fail "left on the machine: $unexpected"
hklm="$m/registry/HKLM.reg"
grep -q 'Print\\Printers\\' "$hklm" && fail "a printer key is left"
grep -q 'Version-3\\' "$hklm" && fail "a driver key is left"
grep -qi 'Ports\\USB_\|Ports\\TUUSBC_' "$hklm" && fail "a USB port is left"
awk '/^\[SOFTWARE\\TULMERO\\(PORTNAME|PRINTERPORT)\]/{s=1;next} /^\[/{s=0} s&&/=/' "$hklm" | grep -q . &&
  fail "a TULMERO port value is left"
grep -qi '^"Device"=' "$m/registry/HKCU.reg" && fail "the user's default printer still names a deleted printer"
# The network port "IP_lab" stays: only the vendor's "TUIP_"/"DRAX_" ports
# are removed with their last printer.
grep -q 'Ports\\IP_lab\]' "$hklm" || fail "the network port went"
echo "e2e: passed; pictures under $out/shots"
