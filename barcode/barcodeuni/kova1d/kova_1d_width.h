// The KOVA linear-barcode width calculator, built into the renderer.
//
// For one symbology and one data text it checks the data against the
// symbology's rules, builds the bytes the KOVA barcode record expects
// (unchanged for most symbologies; Code 39 full ASCII and Code 93 expanded to
// shift pairs; Code 128 written as a start subset letter plus "&" escapes) and
// computes the printed symbol width in dots from the narrow width, the
// wide-to-narrow ratio and the character count.
//
// Thread safety: EncodeWidth keeps its expansion in a work buffer of its own
// call (on the stack), so two jobs rendering at once in one process never share
// one; the object itself holds no state.
#pragma once

#include <cstdint>

#include "core/base/singleton.h"
#include "platform/base/win_types.h"

// Filled by the caller. The caller keeps a zero byte behind the data.
struct BarcodeEncIn {
  const BYTE* pData;    // the text
  DWORD dwCheckDigit;   // 1: a check digit is printed; other values: none
  DWORD dwLength;       // number of data bytes
  DWORD dwNarrow;       // narrow element (module) width n, in dots
  double dbRatio;       // wide-to-narrow ratio r
};

struct BarcodeEncOut {
  BYTE* pBuffer;    // the caller's buffer (2 x length + 5 bytes)
  DWORD dwLength;   // in: the buffer's capacity; out: the number of bytes to send
  DWORD dwWidth;    // out: the symbol width in dots
};

// Result codes of EncodeWidth.
enum Kova1DResult : int32_t {
  kKova1DOk = 0,
  kKova1DInvalid = -1,      // bad call, too long, a character not allowed, unknown code
  kKova1DBadRatio = -2,     // ratio out of range, a non-digit where only digits go,
                            // a Code 128 byte above 127
  kKova1DWrongCount = -3,   // wrong number of characters
  kKova1DTooMany = -4,      // too many characters
  kKova1DUnencodable = -5,  // Code 128 or Codabar data that cannot be encoded
};

// Symbology codes of EncodeWidth (the KOVA type each serves in brackets).
enum Kova1DCode : int32_t {
  kKova1DEan8 = 1,             // EAN8 (6)
  kKova1DEan13 = 2,            // EAN13 (5)
  kKova1DUpcA = 3,             // UPCA (1)
  kKova1DUpcE = 4,             // UPCE (2)
  kKova1DCode39 = 5,           // CODE39 Regular (0)
  kKova1DCode39FullAscii = 6,  // CODE39 Full ASCII (7)
  kKova1DCode93 = 7,           // CODE93 (13)
  kKova1DCode128 = 8,          // CODE128 (4)
  kKova1DItf25 = 12,           // ITF25 (3)
  kKova1DCodabar = 13,         // CODABAR (8)
  kKova1DUpc2 = 15,            // UPC2 (11)
  kKova1DUpc5 = 16,            // UPC5 (12)
  kKova1DIndustrial25 = 18,    // Industrial25 (9)
  kKova1DTransport = 20,       // TRANSPORT (10)
  kKova1DPostnet = 21,         // POSTNET (14)
  kKova1DUccEan = 22,          // UCC/EAN (15)
  kKova1DMatrix25Europe = 23,  // Matric25(Europe) (16)
  kKova1DMatrix25Japan = 24,   // Matric25(Japan) (17)
  kKova1DPost25China = 25,     // POST25(China) (18)
};

// One call's expansion: the largest output (255 Code 128 characters, each at
// most three bytes, plus the start letter) stays well inside it.
struct Kova1DWorkBuffer {
  static constexpr DWORD kCapacity = 1024;
  BYTE bytes[kCapacity] = {};
};

class CGlobalDLL_KOVA1DBarcodeEncSize {
 public:
  // The process-wide calculator, created on first use.
  static CGlobalDLL_KOVA1DBarcodeEncSize* GetInstance() {
    return LazySingleton<CGlobalDLL_KOVA1DBarcodeEncSize,
                         TeardownRank::kKova1DWidthCalculator>::GetInstance();
  }
  CGlobalDLL_KOVA1DBarcodeEncSize() = default;
  virtual ~CGlobalDLL_KOVA1DBarcodeEncSize() = default;

  // Validates the data for the symbology `code`, writes the bytes to send
  // into out->pBuffer and their count into out->dwLength, the width in dots
  // into out->dwWidth, and answers 0; any other answer is a Kova1DResult and
  // the output is not to be used.
  int32_t EncodeWidth(int32_t code, const BarcodeEncIn* in, BarcodeEncOut* out) const;

  // Code 128 subset encoding of `length` bytes (each 0-127) into `work`: the
  // start subset letter, then the data with "&D"/"&E"/"&F" switches to C/B/A,
  // "&C" one-character shifts and "&&" for a data "&". Returns the encoded
  // length, or -1 when it would not fit the work buffer.
  static int32_t EncodeCode128(const BYTE* data, DWORD length, Kova1DWorkBuffer& work);
};
