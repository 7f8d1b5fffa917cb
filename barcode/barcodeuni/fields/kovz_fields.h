// KOVZ text and barcode fields from the page's device-font records: font
// letters and orientation of text fields, field-data escaping, module width,
// ratio, bar height and human-readable space of linear barcodes, the symbol
// sizes of PDF417, DataMatrix and QR codes from the calculator libraries, and
// the origin of a field under rotation and landscape orientation.
#pragma once

#include <cstdint>
#include <string>

#include "barcode/barcodeuni/fields/device_font_store.h"

// KOVZ symbology numbers (property 2023), also the bit of capability 34008.
enum BarcodeType : BYTE {
  kEAN13 = 0, kEAN8 = 1, kUPCA = 2, kUPCE = 3, kI2OF5 = 4, kCODE39 = 5, kCODE128A = 6,
  kCODE128B = 7, kCODE128C = 8, kCODABAR = 9, kCODE128 = 10, kPOSTNET32 = 11, kPOSTNET37 = 12,
  kPOSTNET52 = 13, kBOOKLAND = 14, kCODE93 = 15, kPDF417 = 16, kDATAMATRIX = 17, kMAXICODE = 18,
  kMSI = 19, kCODE39EXT = 20, kBOOKLAND5 = 21, kBOOKLAND2 = 22, kPOSTNET62 = 23, kQR = 24,
};

// Field rotation codes: 0 = 0, 1 = 270, 2 = 180, 3 = 90 degrees.
using FieldRotation = BYTE;
// 0 none, 1 below, 2 above.
using HumanReadableMode = BYTE;

// Field data with "~", "^", "\" and the control bytes 0x00-0x1F and 0x7F
// written as "\7E", "\5E", "\5C", "\0D", ... (the field announces "\" as its
// hexadecimal escape): the printer takes every byte as data, none can start
// a command or end the field.
std::string EscapeFieldData(const char* text, uint32_t length);

// Whether data may follow "^FD" of a field sent without "^FH": no "^" or "~"
// (they would start a command) and no control byte.
bool PlainFieldData(const std::string& data);

// One text field for a resident-font record (turned in place for landscape).
// Records of other fonts and empty records send nothing.
void BuildTextField(const OEMPDEV* pdev, const CDeviceFontStore& store, DeviceFontRecord* record,
                    DWORD pageOffset);

// One barcode field for a barcode-font record; dwTop is the page's top
// margin. Data its symbology refuses leaves the field out (logged).
void BuildBarcodeField(const OEMPDEV* pdev, const CDeviceFontStore& store,
                       DeviceFontRecord* record, DWORD dwTop);

struct FieldOrigin {
  LONG x = 0;
  LONG y = 0;
  FieldRotation rotation = 0;  // turned one step in landscape
};

// The origin of a barcode field of W x H dots with human-readable space S
// for a record at (x, y) (y the bottom of its text box), never below 0.
FieldOrigin GetBarcodeOrigin(const OEMPDEV* pdev, uint32_t W, uint32_t H, int32_t x, int32_t y,
                             FieldRotation rotation, uint32_t S, HumanReadableMode mode);
