/*
 * Builds the full path of Rastrum.dll in the printer-driver folder, loads it once at construction,
 * and resolves its three image exports by name.
 */
#include "barcode/common/global_dll_rastrum.h"

#include "barcode/common/driver_dll_path.h"

CGlobalDLL_Rastrum::CGlobalDLL_Rastrum() {
  m_strPath = DriverFolderLibraryPath("Rastrum.dll");
  Load();
}

void CGlobalDLL_Rastrum::GetProcs() {
  ResolveProc(m_pfnImageProcess, "ImageProcess");
  ResolveProc(m_pfnImageDataDestroy, "ImageDataDestroy");
  ResolveProc(m_pfnImageResize, "ImageResize");
}

void CGlobalDLL_Rastrum::ClearProcs() {
  m_pfnImageProcess = nullptr;
  m_pfnImageDataDestroy = nullptr;
  m_pfnImageResize = nullptr;
}

bool CGlobalDLL_Rastrum::IsValid() {
  if (m_pfnImageProcess && m_pfnImageDataDestroy && m_pfnImageResize) return true;
  // One missing export voids all three, so callers see either a full binding or none.
  ClearProcs();
  return false;
}
