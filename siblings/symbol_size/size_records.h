// The argument records of the barcode calculator libraries (Strimo, Tesselo,
// Stackor, Vorne, Gaugor), as the renderer fills them: native byte order,
// natural alignment, so the same declarations serve the 32- and 64-bit builds.
// The offsets asserted below are those of the 64-bit build. The exports'
// pointer types follow the records: the renderer calls through them and each
// library checks its definitions against them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kov_sibling {

// Strimo input: the text (zero-terminated), the check-digit flag, its length.
struct Barcode1DInRec {
  const char* pData;
  int32_t iCheckDigit;
  int32_t iLength;
};

// Strimo output: the caller's buffer (2 x length + 5 bytes), its capacity on
// entry and the processed data's length on return, and the symbol width.
struct Barcode1DOutRec {
  char* pBuffer;
  int32_t iLength;
  int32_t iWidth;
};

// KOVZ 2D size input. The three parameters are, for PDF417 (Stackor): rows,
// columns, security level; for DataMatrix (Tesselo): cells A (columns),
// cells B (rows), shape (1 square, 2 rectangle); for QR (Vorne): the model
// (1 or 2) in iParam1.
struct SymbolSizeInRec {
  const char* pData;
  int32_t iLength;
  int32_t iParam1;
  int32_t iParam2;
  int32_t iParam3;
};

// Width and height (KOVZ: in modules, PDF417 height in rows; KOVA: in dots).
// The QR sizes are a single int32 instead.
struct SymbolSizeOutRec {
  int32_t iWidth;
  int32_t iHeight;
};

// KOVA PDF417 size input (Gaugor).
struct KovaPDF417InRec {
  const char* pData;
  int32_t iLength;
  int32_t iModuleWidth;  // dots
  int32_t iRowHeight;    // dots
  int32_t iRows;         // 0: as many as the data needs
  int32_t iColumns;      // 0: as many as the data needs
  int32_t iSecurity;     // 0 to 8
  int32_t iFixed1;       // always 1
  int32_t iFixed2;       // always 2
  int32_t iStandard;     // 1 standard, 0 truncated
  int32_t iReserved;
};

// KOVA QR size input (Gaugor). The data is "<level>A," and then the text.
struct KovaQRInRec {
  const char* pData;
  int32_t iLength;
  int32_t iMagnification;  // dots per module
  int32_t iModel;          // 1 or 2
  int32_t iReserved;
};

// One type per export signature. Every export returns 0 on success.
// Strimo (Strimo).
using PFN_Strimo = int32_t (*)(int32_t mode, const Barcode1DInRec* in, Barcode1DOutRec* out);
// BarcodePDF417WidthHeight (Stackor), BarcodeDataMatrixWidthHeight (Tesselo).
using PFN_SymbolSize = int32_t (*)(const SymbolSizeInRec* in, SymbolSizeOutRec* out);
// QREncodeWidth (Vorne): the side of the square symbol in modules.
using PFN_QRSymbolSize = int32_t (*)(const SymbolSizeInRec* in, int32_t* side);
// PDF417EncodeWidthHeight (Gaugor).
using PFN_KovaPDF417Size = int32_t (*)(const KovaPDF417InRec* in, SymbolSizeOutRec* out);
// QREncodeWidth (Gaugor): the side of the square symbol in dots.
using PFN_KovaQRSize = int32_t (*)(const KovaQRInRec* in, int32_t* side);
// MaxiCodeEncodeWidthHeight (Gaugor).
using PFN_MaxiCodeSize = int32_t (*)(int32_t dpi, SymbolSizeOutRec* out);

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(offsetof(Barcode1DInRec, iCheckDigit) == 8);
static_assert(offsetof(Barcode1DInRec, iLength) == 12);
static_assert(offsetof(Barcode1DOutRec, iLength) == 8 && offsetof(Barcode1DOutRec, iWidth) == 12);
static_assert(offsetof(SymbolSizeInRec, iParam1) == 12 && offsetof(SymbolSizeInRec, iParam3) == 20);
static_assert(sizeof(KovaPDF417InRec) == 48 && offsetof(KovaPDF417InRec, iStandard) == 40);
static_assert(sizeof(KovaQRInRec) == 24 && offsetof(KovaQRInRec, iModel) == 16);
#endif

}  // namespace kov_sibling
