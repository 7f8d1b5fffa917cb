// Bindings of the sibling libraries the renderer loads at run time from the
// printer-driver folder: the barcode size calculators and the page-graphic
// compressor. Each binding is one lazily made process-wide object that tries
// its library once, on first use; a library that is missing or lacks one of
// its exports leaves every pointer of its binding null for the rest of the
// process, and callers skip the call. (The image library's binding is shared
// with the UI plug-in: barcode/common/global_dll_rastrum.h.)
#pragma once

#include <cstdint>

#include "core/base/dll_load_base.h"
#include "core/base/singleton.h"
#include "platform/base/win_types.h"

// The calculators' argument records (defined with the barcode fields).
struct Barcode1DInRec;
struct Barcode1DOutRec;
struct SymbolSizeInRec;
struct SymbolSizeOutRec;

using PFN_Strimo = int32_t (*)(int32_t mode, Barcode1DInRec* in, Barcode1DOutRec* out);
using PFN_SymbolSize = int32_t (*)(SymbolSizeInRec* in, SymbolSizeOutRec* out);
using PFN_MaxiCodeSize = int32_t (*)(int32_t dpi, SymbolSizeOutRec* out);
// Compressors: 0 on success, the output length written through dstLength. The
// caller's output buffer holds twice the input.
using PFN_GRFZipwell = int32_t (*)(const BYTE* src, DWORD srcLength, DWORD bytesPerRow, BYTE* dst,
                                   DWORD* dstLength);
using PFN_QTU64Compress = int32_t (*)(const BYTE* src, DWORD srcLength, BYTE* dst,
                                      DWORD* dstLength);

class CGlobalDLL_Strimo : public Dll_LoadBase {
 public:
  CGlobalDLL_Strimo();
  static CGlobalDLL_Strimo* GetInstance() {
    return LazySingleton<CGlobalDLL_Strimo, TeardownRank::kStrimoLoader>::GetInstance();
  }
  PFN_Strimo m_pfnStrimo = nullptr;

 protected:
  void GetProcs() override;
  void ClearProcs() override;
  bool IsValid() override;
};

class CGlobalDLL_Tesselo : public Dll_LoadBase {
 public:
  CGlobalDLL_Tesselo();
  static CGlobalDLL_Tesselo* GetInstance() {
    return LazySingleton<CGlobalDLL_Tesselo, TeardownRank::kTesseloLoader>::GetInstance();
  }
  PFN_SymbolSize m_pfnBarcodeDataMatrixWidthHeight = nullptr;

 protected:
  void GetProcs() override;
  void ClearProcs() override;
  bool IsValid() override;
};

class CGlobalDLL_Stackor : public Dll_LoadBase {
 public:
  CGlobalDLL_Stackor();
  static CGlobalDLL_Stackor* GetInstance() {
    return LazySingleton<CGlobalDLL_Stackor, TeardownRank::kStackorLoader>::GetInstance();
  }
  PFN_SymbolSize m_pfnBarcodePDF417WidthHeight = nullptr;

 protected:
  void GetProcs() override;
  void ClearProcs() override;
  bool IsValid() override;
};

// QR symbol size of the KOVZ language (Vorne).
class CGLOBALDLL_QREncode : public Dll_LoadBase {
 public:
  CGLOBALDLL_QREncode();
  static CGLOBALDLL_QREncode* GetInstance() {
    return LazySingleton<CGLOBALDLL_QREncode, TeardownRank::kVorneLoader>::GetInstance();
  }
  PFN_SymbolSize m_pfnQREncodeWidth = nullptr;

 protected:
  void GetProcs() override;
  void ClearProcs() override;
  bool IsValid() override;
};

// The 2D symbol sizes of the KOVA language (Gaugor): all three or none.
class CGLOBALDLL_KOVA2DBarcodeEncSize : public Dll_LoadBase {
 public:
  CGLOBALDLL_KOVA2DBarcodeEncSize();
  static CGLOBALDLL_KOVA2DBarcodeEncSize* GetInstance() {
    return LazySingleton<CGLOBALDLL_KOVA2DBarcodeEncSize, TeardownRank::kGaugorLoader>::GetInstance();
  }
  PFN_SymbolSize m_pfnPDF417EncodeWidthHeight = nullptr;
  PFN_SymbolSize m_pfnQREncodeWidth = nullptr;
  PFN_MaxiCodeSize m_pfnMaxiCodeEncodeWidthHeight = nullptr;

 protected:
  void GetProcs() override;
  void ClearProcs() override;
  bool IsValid() override;
};

class CGlobalDLL_UniZipwell : public Dll_LoadBase {
 public:
  CGlobalDLL_UniZipwell();
  static CGlobalDLL_UniZipwell* GetInstance() {
    return LazySingleton<CGlobalDLL_UniZipwell, TeardownRank::kZipwellLoader>::GetInstance();
  }
  PFN_GRFZipwell m_pfnGRFZipwell = nullptr;
  PFN_QTU64Compress m_pfnQTU64Compress = nullptr;

 protected:
  void GetProcs() override;
  void ClearProcs() override;
  bool IsValid() override;
};
