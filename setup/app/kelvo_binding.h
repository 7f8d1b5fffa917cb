// The installer's binding to Kelvo, the printer-settings library, loaded at
// run time from the program folder's "Resource\Kelvo.dll". All thirteen
// exports are required; a library without one of them is freed again.
#pragma once

#include <string>

#include "core/base/dll_load_base.h"
#include "siblings/kelvo/kelvo.h"

namespace setup {

class CGlobalDLL_Kelvo : public Dll_LoadBase {
 public:
  // The process-wide loader, created on first use under the loader lock and
  // deleted at exit.
  static CGlobalDLL_Kelvo* GetInstance();
  ~CGlobalDLL_Kelvo() override = default;

  bool Available() { return m_hModule != nullptr && IsValid(); }

  // The supported-model list; empty (and a logged line) when Kelvo is not
  // there or answers -5.
  std::u16string GetSupportPrinters();
  // -5 when Kelvo is not there.
  int GetDevModeSize(void* handle);
  int InitDataPublicDM(void* handle, DEVMODEW* dm);
  int InitDataPrivateDM(void* handle, void* privateRecord);
  int GetPropertyData(void* handle, int id, void* value);
  int SetPropertyData(void* handle, int id, void* value);

  PFN_Frame_GetSupportPrinters m_pfnGetSupportPrinters = nullptr;
  PFN_Frame_GetPrinterHandle m_pfnGetPrinterHandle = nullptr;
  PFN_Frame_DeletePrinterHandle m_pfnDeletePrinterHandle = nullptr;
  PFN_Frame_InitDataPublicDM m_pfnInitDataPublicDM = nullptr;
  PFN_Frame_InitDataPrivateDM m_pfnInitDataPrivateDM = nullptr;
  PFN_Frame_InitDataGetGPDIndex m_pfnInitDataGetGPDIndex = nullptr;
  PFN_Frame_GetDevModeSize m_pfnGetDevModeSize = nullptr;
  PFN_Frame_SetDevDefault m_pfnSetDevDefault = nullptr;
  PFN_Frame_ConvertDevMode m_pfnConvertDevMode = nullptr;
  PFN_Frame_GetPropertyData m_pfnGetPropertyData = nullptr;
  PFN_Frame_SetPropertyData m_pfnSetPropertyData = nullptr;
  PFN_Frame_GetPropertyString m_pfnGetPropertyString = nullptr;
  PFN_Frame_SetPropertyString m_pfnSetPropertyString = nullptr;

 protected:
  CGlobalDLL_Kelvo();
  void GetProcs() override;
  void ClearProcs() override;
  bool IsValid() override;
};

// One Kelvo printer handle (0 = none), released with the object.
class CFramePrinterHandle {
 public:
  CFramePrinterHandle(const WCHAR* printerName, const WCHAR* driverName);
  ~CFramePrinterHandle();
  CFramePrinterHandle(const CFramePrinterHandle&) = delete;
  CFramePrinterHandle& operator=(const CFramePrinterHandle&) = delete;
  void* Get() const { return m_handle; }

 private:
  void* m_handle = nullptr;
};

}  // namespace setup
