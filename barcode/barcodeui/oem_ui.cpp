// The UI plug-in object's COM basics: the class factory, reference counting,
// GetInfo, the helper interfaces Unidrv publishes, the colour profile, the
// standard pages, the printer binding and the shell-host test. The DEVMODE
// services are in oem_ui_devmode.cpp, the option callback in
// gpd_index_callback.cpp, the property sheets in pages/oem_ui_sheets.cpp.
#include "barcode/barcodeui/oem_ui.h"

#include <cstring>
#include <new>
#include <vector>

#include "barcode/barcodeui/no_throw.h"
#include "core/printer/printer.h"
#include "platform/base/errors.h"
#include "platform/base/strings.h"
#include "platform/kernel/files.h"
#include "platform/kernel/process.h"
#include "platform/spooler/spooler.h"

// Process-wide counters: the object count goes up in COemUI's constructor and down in its
// destructor, and the lock count follows LockServer. Both change only through interlocked calls.
volatile LONG g_lUIObjectCount = 0;
volatile LONG g_lUILockCount = 0;

namespace {

// Processes in which the property sheets count as the shell's, in the order
// they are looked for.
constexpr const char16_t* kShellHosts[] = {u"explorer.exe", u"rundll32.exe", u"printui.exe"};

}  // namespace

// ---- Class factory -------------------------------------------------------

HRESULT IOemCF::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG IOemCF::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_lRefCount)); }

// The count returned is the one from the decrement, so nothing of the object is read after delete.
ULONG IOemCF::Release() {
  LONG count = InterlockedDecrement(&m_lRefCount);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT IOemCF::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  // Only IUnknown and IPrintOemUI2 are created here, although QueryInterface on the object also
  // answers IPrintOemUI.
  if (!(riid == IID_IUnknown) && !(riid == IID_IPrintOemUI2)) return E_NOINTERFACE;
  COemUI* object = new (std::nothrow) COemUI();
  if (object == nullptr) return E_OUTOFMEMORY;
  // The caller's reference comes from QueryInterface. The Release that follows gives up this
  // function's own reference, whichever way QueryInterface ended.
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

HRESULT IOemCF::LockServer(BOOL fLock) {
  if (fLock)
    InterlockedIncrement(&g_lUILockCount);
  else
    InterlockedDecrement(&g_lUILockCount);
  return S_OK;
}

// ---- COM basics ----------------------------------------------------------

COemUI::COemUI() { InterlockedIncrement(&g_lUIObjectCount); }

// The pages are the sheets' to delete, not the object's.
COemUI::~COemUI() {
  // Releasing the helpers and the printer runs inside NoThrow, so the destructor cannot throw, and
  // the object count is decremented in every case.
  NoThrow(0, [&] {
    if (m_pCoreHelper) m_pCoreHelper->Release();
    m_pCoreHelper = nullptr;
    if (m_pDriverUI) m_pDriverUI->Release();
    m_pDriverUI = nullptr;
    if (m_pPrinter) DeletePrinterHandle(m_pPrinter);
    m_pPrinter = nullptr;
    return 0;
  });
  InterlockedDecrement(&g_lUIObjectCount);
}

HRESULT COemUI::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // All three interfaces are answered with the same IPrintOemUI2 pointer.
  if (riid == IID_IUnknown || riid == IID_IPrintOemUI2 || riid == IID_IPrintOemUI) {
    *ppv = static_cast<IPrintOemUI2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG COemUI::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_lRefCount)); }

ULONG COemUI::Release() {
  LONG count = InterlockedDecrement(&m_lRefCount);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT COemUI::GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) {
  // A null size pointer or an unknown mode fails before anything is written.
  if (pcbNeeded == nullptr ||
      (dwMode != OEMGI_GETSIGNATURE && dwMode != OEMGI_GETVERSION &&
       dwMode != OEMGI_GETPUBLISHERINFO && dwMode != OEMGI_GETREQUESTEDHELPERINTERFACES)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  *pcbNeeded = sizeof(DWORD);
  // The needed size, 4 bytes, is already set, so a caller with too small a buffer learns how much
  // to pass.
  if (cbSize < sizeof(DWORD) || pBuffer == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return E_FAIL;
  }
  DWORD value = 0;
  switch (dwMode) {
    case OEMGI_GETSIGNATURE: value = kOemUISignature; break;
    case OEMGI_GETVERSION: value = kOemUIVersion; break;
    case OEMGI_GETREQUESTEDHELPERINTERFACES: value = OEMPUBLISH_IPRINTCOREHELPER; break;
    default:  // publisher information: none
      *pcbNeeded = 0;
      SetLastError(ERROR_NOT_SUPPORTED);
      return E_FAIL;
  }
  std::memcpy(pBuffer, &value, sizeof value);
  return S_OK;
}

// Each helper is queried only while it is still missing, so repeated calls keep the first one
// found. The call succeeds once either helper is held.
HRESULT COemUI::PublishDriverInterface(IUnknown* pIUnknown) {
  if (pIUnknown != nullptr) {
    void* helper = nullptr;
    if (m_pCoreHelper == nullptr) {
      if (pIUnknown->QueryInterface(IID_IPrintCoreHelper, &helper) != S_OK) helper = nullptr;
      m_pCoreHelper = static_cast<IPrintCoreHelper*>(helper);
    }
    if (m_pDriverUI == nullptr) {
      helper = nullptr;
      if (pIUnknown->QueryInterface(IID_IPrintOemDriverUI, &helper) != S_OK) helper = nullptr;
      m_pDriverUI = static_cast<IPrintOemDriverUI*>(helper);
    }
  }
  return m_pCoreHelper == nullptr && m_pDriverUI == nullptr ? E_FAIL : S_OK;
}

// Every other optional method answers E_NOTIMPL.
HRESULT COemUI::DevQueryPrintEx(POEMUIOBJ, PDEVQUERYPRINT_INFO, DEVMODEW*, PVOID) {
  return E_NOTIMPL;
}
HRESULT COemUI::UpgradePrinter(DWORD, PBYTE) { return E_NOTIMPL; }
HRESULT COemUI::PrinterEvent(PWSTR, INT, DWORD, LONG_PTR) { return E_NOTIMPL; }
HRESULT COemUI::DriverEvent(DWORD, DWORD, LPBYTE, LONG_PTR) { return E_NOTIMPL; }
HRESULT COemUI::FontInstallerDlgProc(HWND, UINT, ULONG_PTR, LONG_PTR) { return E_NOTIMPL; }
HRESULT COemUI::UpdateExternalFonts(HANDLE, HANDLE, PWSTR) { return E_NOTIMPL; }
HRESULT COemUI::QueryJobAttributes(HANDLE, DEVMODEW*, DWORD, LPBYTE) { return E_NOTIMPL; }
HRESULT COemUI::DocumentEvent(HANDLE, HANDLE, INT, ULONG, PVOID, ULONG, PVOID, INT*) {
  return E_NOTIMPL;
}

// The plug-in names one profile on disk; the caller learns its size first.
HRESULT COemUI::QueryColorProfile(HANDLE, POEMUIOBJ, DEVMODEW*, PVOID, ULONG ulQueryMode,
                                  void* pvProfileData, ULONG* pcbProfileData,
                                  FLONG* pflProfileData) {
  // Only the device profile query is answered. The caller first learns the size, then passes a
  // large enough buffer.
  if (ulQueryMode != QCP_DEVICEPROFILE) return E_FAIL;
  if (pcbProfileData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  if (pvProfileData == nullptr || *pcbProfileData < kColorProfileBytes) {
    *pcbProfileData = kColorProfileBytes;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return E_FAIL;
  }
  // Bounded by the caller's size; the name and its terminator take 30 bytes.
  const ULONG units = *pcbProfileData / sizeof(WCHAR);
  kov::U16CopyTruncated(static_cast<WCHAR*>(pvProfileData), units, kColorProfileName);
  *pcbProfileData = kColorProfileBytes;
  if (pflProfileData != nullptr) *pflProfileData = QCP_PROFILEDISK;
  return S_OK;
}

// Unidrv's own pages are hidden only where the plug-in can show the
// features itself, through the core helper.
HRESULT COemUI::HideStandardUI(DWORD dwMode) {
  // Hidden only for the document and printer property pages, and only once the core helper is
  // held.
  if ((dwMode == OEMCUIP_DOCPROP || dwMode == OEMCUIP_PRNPROP) && m_pCoreHelper != nullptr)
    return S_OK;
  return E_NOTIMPL;
}

// ---- Printer binding and host test ---------------------------------------

void COemUI::BindPrinter(HANDLE hPrinter) {
  // The first handle passed is kept. The printer object is made once; if PRINTER_INFO_2 cannot be
  // read it stays null, and a later call tries again.
  if (m_hPrinter == kNoHandle) m_hPrinter = hPrinter;
  if (m_pPrinter != nullptr) return;
  const std::vector<BYTE> buffer = ReadPrinterInfo2(hPrinter);
  if (buffer.empty()) return;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  const WCHAR* name = info->pPrinterName != nullptr ? info->pPrinterName : u"";
  // The name is bounded by kPrinterNameChars, and a null name becomes empty.
  kov::U16CopyTruncated(m_szPrinterName, kPrinterNameChars + 1,
                        std::u16string_view(name, kov::U16LenBounded(name, kPrinterNameChars)));
  m_pPrinter = GetPrinterHandle(info->pPrinterName, info->pDriverName);
}

// True only if this process appears in a process snapshot under one of the host names, compared
// without case. A new snapshot is taken for each candidate, and a failed snapshot answers false.
bool COemUI::IsShellHost() const {
  const DWORD self = GetCurrentProcessId();
  for (const char16_t* candidate : kShellHosts) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry)) {
      const std::u16string name(entry.szExeFile, kov::U16LenBounded(entry.szExeFile, MAX_PATH));
      found = kov::U16EqualNoCase(name, candidate) && entry.th32ProcessID == self;
    }
    CloseHandle(snapshot);
    if (found) return true;
  }
  return false;
}
