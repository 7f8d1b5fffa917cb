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
#include "siblings/symbol_size/size_records.h"

// The calculators' argument records and export types, shared with the
// libraries so that every call goes through the type of the definition.
using kov_sibling::Barcode1DInRec;
using kov_sibling::Barcode1DOutRec;
using kov_sibling::KovaPDF417InRec;
using kov_sibling::KovaQRInRec;
using kov_sibling::SymbolSizeInRec;
using kov_sibling::SymbolSizeOutRec;

using kov_sibling::PFN_KovaPDF417Size;
using kov_sibling::PFN_KovaQRSize;
using kov_sibling::PFN_MaxiCodeSize;
using kov_sibling::PFN_QRSymbolSize;
using kov_sibling::PFN_Strimo;
using kov_sibling::PFN_SymbolSize;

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
  PFN_QRSymbolSize m_pfnQREncodeWidth = nullptr;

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
  PFN_KovaPDF417Size m_pfnPDF417EncodeWidthHeight = nullptr;
  PFN_KovaQRSize m_pfnQREncodeWidth = nullptr;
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
