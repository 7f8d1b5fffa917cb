// CGlobalDLL_Kelvo: the run-time binding to Kelvo.
#include "setup/app/kelvo_binding.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "core/base/thread_locker.h"
#include "platform/base/strings.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"

namespace setup {

namespace {
// Returned by every wrapper when the library is not loaded or lacks an export; GetSupportPrinters
// treats it like any other non-positive length.
constexpr int kNotAvailable = -5;

// A function-local static, so the lock exists on the first GetInstance call whatever order the
// files' statics are built in.
CThreadLocker& LoaderLock() {
  static CThreadLocker lock;
  return lock;
}
}  // namespace

// The lock-free read of published serves every call after the first; only early callers take the
// lock, and the check inside it makes sure one instance is built. published is set only after
// reset, so a reader sees a fully built object.
CGlobalDLL_Kelvo* CGlobalDLL_Kelvo::GetInstance() {
  static std::unique_ptr<CGlobalDLL_Kelvo> instance;
  static std::atomic<CGlobalDLL_Kelvo*> published{nullptr};
  if (CGlobalDLL_Kelvo* p = published.load()) return p;
  LockGuard guard(LoaderLock());
  if (!instance) {
    instance.reset(new CGlobalDLL_Kelvo());
    published = instance.get();
  }
  return instance.get();
}

// The entries are cleared before Load so they start null whatever Load finds.
CGlobalDLL_Kelvo::CGlobalDLL_Kelvo() {
  ClearProcs();
  // The program's own folder, never the current folder: a relative name
  // would let whatever folder the program was started from supply the DLL.
  // In the ANSI code page, as LoadLibraryA takes it.
  m_strPath = kov::Utf16ToAnsi(ExePath(u"Resource\\Kelvo.dll"));
  Load();
}

// Each export is looked up by name; one that is not found stays null and makes IsValid false.
void CGlobalDLL_Kelvo::GetProcs() {
  ResolveProc(m_pfnGetSupportPrinters, "Frame_GetSupportPrinters");
  ResolveProc(m_pfnGetPrinterHandle, "Frame_GetPrinterHandle");
  ResolveProc(m_pfnDeletePrinterHandle, "Frame_DeletePrinterHandle");
  ResolveProc(m_pfnInitDataPublicDM, "Frame_InitDataPublicDM");
  ResolveProc(m_pfnInitDataPrivateDM, "Frame_InitDataPrivateDM");
  ResolveProc(m_pfnInitDataGetGPDIndex, "Frame_InitDataGetGPDIndex");
  ResolveProc(m_pfnGetDevModeSize, "Frame_GetDevModeSize");
  ResolveProc(m_pfnSetDevDefault, "Frame_SetDevDefault");
  ResolveProc(m_pfnConvertDevMode, "Frame_ConvertDevMode");
  ResolveProc(m_pfnGetPropertyData, "Frame_GetPropertyData");
  ResolveProc(m_pfnSetPropertyData, "Frame_SetPropertyData");
  ResolveProc(m_pfnGetPropertyString, "Frame_GetPropertyString");
  ResolveProc(m_pfnSetPropertyString, "Frame_SetPropertyString");
}

void CGlobalDLL_Kelvo::ClearProcs() {
  m_pfnGetSupportPrinters = nullptr;
  m_pfnGetPrinterHandle = nullptr;
  m_pfnDeletePrinterHandle = nullptr;
  m_pfnInitDataPublicDM = nullptr;
  m_pfnInitDataPrivateDM = nullptr;
  m_pfnInitDataGetGPDIndex = nullptr;
  m_pfnGetDevModeSize = nullptr;
  m_pfnSetDevDefault = nullptr;
  m_pfnConvertDevMode = nullptr;
  m_pfnGetPropertyData = nullptr;
  m_pfnSetPropertyData = nullptr;
  m_pfnGetPropertyString = nullptr;
  m_pfnSetPropertyString = nullptr;
}

// True only when all thirteen entries resolved, so a single missing export makes Available false
// for every wrapper.
bool CGlobalDLL_Kelvo::IsValid() {
  return m_pfnGetSupportPrinters && m_pfnGetPrinterHandle && m_pfnDeletePrinterHandle &&
         m_pfnInitDataPublicDM && m_pfnInitDataPrivateDM && m_pfnInitDataGetGPDIndex &&
         m_pfnGetDevModeSize && m_pfnSetDevDefault && m_pfnConvertDevMode && m_pfnGetPropertyData &&
         m_pfnSetPropertyData && m_pfnGetPropertyString && m_pfnSetPropertyString;
}

// Two calls: first with a null buffer and zero size, whose positive result is taken as the length
// in char16_t units; then again to fill a buffer of that length. A second call answering non-zero
// gives an empty list without a logged line.
std::u16string CGlobalDLL_Kelvo::GetSupportPrinters() {
  const int length = Available() ? m_pfnGetSupportPrinters(nullptr, 0) : kNotAvailable;
  if (length <= 0) {
    GetSetupLogger().Error(u"Step---InitPrinterList: Result_LoadLibraryFail");
    return std::u16string();
  }
  std::u16string list(static_cast<std::size_t>(length), u'\0');
  if (m_pfnGetSupportPrinters(list.data(), length) != 0) return std::u16string();
  // The list is cut at the first NUL within the buffer; a length of 40 with a 12-character list
  // gives 12.
  list.resize(kov::U16LenBounded(list.data(), list.size()));
  return list;
}

int CGlobalDLL_Kelvo::GetDevModeSize(void* handle) {
  return Available() ? m_pfnGetDevModeSize(handle) : kNotAvailable;
}
int CGlobalDLL_Kelvo::InitDataPublicDM(void* handle, DEVMODEW* dm) {
  return Available() ? m_pfnInitDataPublicDM(handle, dm) : kNotAvailable;
}
int CGlobalDLL_Kelvo::InitDataPrivateDM(void* handle, void* privateRecord) {
  return Available() ? m_pfnInitDataPrivateDM(handle, privateRecord) : kNotAvailable;
}
int CGlobalDLL_Kelvo::GetPropertyData(void* handle, int id, void* value) {
  return Available() ? m_pfnGetPropertyData(handle, id, value, 0) : kNotAvailable;
}
int CGlobalDLL_Kelvo::SetPropertyData(void* handle, int id, void* value) {
  return Available() ? m_pfnSetPropertyData(handle, id, value, 0) : kNotAvailable;
}

// When Kelvo is not available m_handle stays null, and the destructor then releases nothing.
CFramePrinterHandle::CFramePrinterHandle(const WCHAR* printerName, const WCHAR* driverName) {
  CGlobalDLL_Kelvo* k = CGlobalDLL_Kelvo::GetInstance();
  if (k->Available()) m_handle = k->m_pfnGetPrinterHandle(printerName, driverName);
}

// Only a handle that was obtained is released, and only while Kelvo is still available.
CFramePrinterHandle::~CFramePrinterHandle() {
  CGlobalDLL_Kelvo* k = CGlobalDLL_Kelvo::GetInstance();
  if (m_handle && k->Available()) k->m_pfnDeletePrinterHandle(m_handle);
}

}  // namespace setup
