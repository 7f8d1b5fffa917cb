// KOVA text and barcode fields: how text drawn in a resident font gets its
// position and size, and how the page's stored runs become label-format
// records (text fields, linear barcodes through the in-process width
// calculator, PDF417, MaxiCode and QR sized by the sibling library Gaugor).
//
// Coordinates are dots of the page surface, origin top left. The printer
// addresses a field by its row counted from the bottom of the label
// (ulVertRes - y) and its column. Every anchor is clamped into the label
// before a row is taken from it, so a field near an edge or above the page
// never wraps round to a huge or negative row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/win_types.h"

class CCommandSetBase;
struct OEMPDEV;

// ---- Resident fonts ---------------------------------------------------------

// The 136 resident fonts fall into groups of eight; the group is the font
// number of the text field.
BYTE KovaResidentFontGroup(DWORD fontId);
// Base character height of a group, in dots.
LONG KovaResidentFontBase(BYTE group);

// What a resident-font run sets in its record.
struct KovaResidentMetrics {
  LONG y;         // baseline: top + base x magnification
  DWORD width;    // magnification
  double height;  // magnification
  LONG top;       // the box top, 0 when it was above the page
};
// The metrics of a run of font `fontId` (1..136) drawn in the box rows
// top..bottom. The magnification is (bottom - top) / base, at least 1.
KovaResidentMetrics ComputeKovaResidentMetrics(DWORD fontId, LONG top, LONG bottom);

// ---- Page geometry and records ---------------------------------------------

// What the fields read of the OEMPDEV and the settings.
struct KovaFieldPage {
  ULONG horzRes = 0;       // printable width in dots (after the orientation swap)
  ULONG vertRes = 0;       // printable height in dots
  DWORD top = 0;           // margins (0 in every KOVA job)
  DWORD right = 0;
  SHORT orientation = 1;   // property 3000: 1 portrait, 2 landscape
};

// The part of a stored run that a field uses.
struct KovaFieldText {
  LONG x = 0;            // left edge of the first run
  LONG y = 0;            // resident: baseline; barcode: bottom of the box
  LONG top = 0;          // top of the last run's box
  DWORD fontId = 0;
  DWORD width = 0;       // resident: magnification
  double height = 0.0;   // resident: magnification; barcode: bar height in dots
  const char* text = nullptr;
  DWORD length = 0;
};

// ---- Text fields --------------------------------------------------------------

// A text field's data: the run's bytes with each control byte (0x00-0x1F,
// 0x7F) replaced by a space, since the record has no escape: a CR would end
// it and an STX or SOH start a command.
std::string KovaFieldData(const char* text, DWORD length);

// One resident-font run as a text field (its data as KovaFieldData gives
// it). Portrait (3000 = 1): orientation '1', column x, row vertRes - y; any
// other orientation: '4', column y, row x. pageOffset is added to the row.
void SendKovaTextField(CCommandSetBase& commands, const KovaFieldPage& page, DWORD pageOffset,
                       const KovaFieldText& run);

// ---- Barcode fields -----------------------------------------------------------

// A field position before clamping (signed: sums may leave the label).
struct KovaAnchor {
  int64_t x;
  int64_t y;
  BYTE rotation;  // FieldRotation, turned one step on landscape pages
};
// Position of a symbol w x h dots drawn at the record (x, bottom y, top):
// rotation 3: (x, top); 2: (x + w, top); 1: (x + h, w + top); other: (x,
// max(y, h)); each y plus the top margin. On landscape pages (3000 = 2) the
// point is turned: (y - margin top, vertRes - x + margin right), rotation + 1.
KovaAnchor GetBarcodeAnchor(const KovaFieldPage& page, int64_t w, int64_t h, LONG x, LONG y,
                            LONG top, BYTE rotation);

// One barcode-font run (barcode font `fontIndex`, 0-based) as a barcode
// field, with the barcode font's settings read through the PDEV's printer. Types 0-18
// are linear (not sent when the width calculator refuses the data), 19
// MaxiCode, 20 PDF417, 21 QR; others send nothing. Data holding a control
// byte is not sent (logged).
void SendKovaBarcodeField(const OEMPDEV* pdev, CCommandSetBase& commands,
                          const KovaFieldPage& page, int fontIndex, const KovaFieldText& run);
