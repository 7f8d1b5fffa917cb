/*
 * Binds the sibling libraries at run time, one class per library file in the driver folder. Each
 * constructor names the file and loads it, GetProcs looks up each export by name into the
 * binding's pointer fields, ClearProcs nulls those fields, and IsValid returns true only when
 * every pointer of the binding is set. A failed IsValid clears all of them first, so a binding
 * never keeps part of its exports. The KOVZ field code reaches these pointers through each class's
 * GetInstance and tests them before any call.
 */
#include "barcode/barcodeuni/global_dll.h"

#include "barcode/common/driver_dll_path.h"

// Every binding: path from the driver folder, then one load attempt. Load runs
// in the most derived constructor, so the overridden GetProcs is the one used.

CGlobalDLL_Strimo::CGlobalDLL_Strimo() {
  m_strPath = DriverFolderLibraryPath("Strimo.dll");
  Load();
}
void CGlobalDLL_Strimo::GetProcs() { ResolveProc(m_pfnStrimo, "Strimo"); }
void CGlobalDLL_Strimo::ClearProcs() { m_pfnStrimo = nullptr; }
bool CGlobalDLL_Strimo::IsValid() {
  if (m_pfnStrimo) return true;
  ClearProcs();
  return false;
}

CGlobalDLL_Tesselo::CGlobalDLL_Tesselo() {
  m_strPath = DriverFolderLibraryPath("Tesselo.dll");
  Load();
}
void CGlobalDLL_Tesselo::GetProcs() {
  ResolveProc(m_pfnBarcodeDataMatrixWidthHeight, "BarcodeDataMatrixWidthHeight");
}
void CGlobalDLL_Tesselo::ClearProcs() { m_pfnBarcodeDataMatrixWidthHeight = nullptr; }
bool CGlobalDLL_Tesselo::IsValid() {
  if (m_pfnBarcodeDataMatrixWidthHeight) return true;
  ClearProcs();
  return false;
}

CGlobalDLL_Stackor::CGlobalDLL_Stackor() {
  m_strPath = DriverFolderLibraryPath("Stackor.dll");
  Load();
}
void CGlobalDLL_Stackor::GetProcs() {
  ResolveProc(m_pfnBarcodePDF417WidthHeight, "BarcodePDF417WidthHeight");
}
void CGlobalDLL_Stackor::ClearProcs() { m_pfnBarcodePDF417WidthHeight = nullptr; }
bool CGlobalDLL_Stackor::IsValid() {
  if (m_pfnBarcodePDF417WidthHeight) return true;
  ClearProcs();
  return false;
}

CGLOBALDLL_QREncode::CGLOBALDLL_QREncode() {
  m_strPath = DriverFolderLibraryPath("Vorne.dll");
  Load();
}
void CGLOBALDLL_QREncode::GetProcs() { ResolveProc(m_pfnQREncodeWidth, "QREncodeWidth"); }
void CGLOBALDLL_QREncode::ClearProcs() { m_pfnQREncodeWidth = nullptr; }
bool CGLOBALDLL_QREncode::IsValid() {
  if (m_pfnQREncodeWidth) return true;
  ClearProcs();
  return false;
}

CGLOBALDLL_KOVA2DBarcodeEncSize::CGLOBALDLL_KOVA2DBarcodeEncSize() {
  m_strPath = DriverFolderLibraryPath("Gaugor.dll");
  Load();
}
void CGLOBALDLL_KOVA2DBarcodeEncSize::GetProcs() {
  ResolveProc(m_pfnPDF417EncodeWidthHeight, "PDF417EncodeWidthHeight");
  ResolveProc(m_pfnQREncodeWidth, "QREncodeWidth");
  ResolveProc(m_pfnMaxiCodeEncodeWidthHeight, "MaxiCodeEncodeWidthHeight");
}
void CGLOBALDLL_KOVA2DBarcodeEncSize::ClearProcs() {
  m_pfnPDF417EncodeWidthHeight = nullptr;
  m_pfnQREncodeWidth = nullptr;
  m_pfnMaxiCodeEncodeWidthHeight = nullptr;
}
// All three or nothing: one missing export nulls the other two, so a caller that finds any one
// pointer set knows the others are set as well.
bool CGLOBALDLL_KOVA2DBarcodeEncSize::IsValid() {
  if (m_pfnPDF417EncodeWidthHeight && m_pfnQREncodeWidth && m_pfnMaxiCodeEncodeWidthHeight)
    return true;
  ClearProcs();
  return false;
}

CGlobalDLL_UniZipwell::CGlobalDLL_UniZipwell() {
  m_strPath = DriverFolderLibraryPath("Zipwell.dll");
  Load();
}
void CGlobalDLL_UniZipwell::GetProcs() {
  ResolveProc(m_pfnGRFZipwell, "GRFZipwell");
  ResolveProc(m_pfnQTU64Compress, "QTU64Compress");
}
void CGlobalDLL_UniZipwell::ClearProcs() {
  m_pfnGRFZipwell = nullptr;
  m_pfnQTU64Compress = nullptr;
}
// The two compressors go the same way: if either is missing, both are nulled.
bool CGlobalDLL_UniZipwell::IsValid() {
  if (m_pfnGRFZipwell && m_pfnQTU64Compress) return true;
  ClearProcs();
  return false;
}
