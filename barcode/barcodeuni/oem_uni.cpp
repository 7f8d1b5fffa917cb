/*
 * The COM side of a Unidrv rendering plug-in: a class factory makes COemUni objects, and each
 * COemUni answers Unidrv's IPrintOemUni3 calls. A COemUni binds to a printer object the first time
 * DevMode or EnablePDEV needs one, using the spooler's PRINTER_INFO_2 names, and keeps it together
 * with the driver helper interface until its last reference goes. EnablePDEV logs its inputs,
 * binds the job's DEVMODEs, option callback and spool writer to that printer object, reports the
 * device font count, and stores a new OEMPDEV in pdevOEM. DisablePDEV deletes that OEMPDEV and
 * unbinds the DEVMODEs that were its own. Band, font and output calls go to the PDEV's page-image
 * object through Forward.
 */
#include "barcode/barcodeuni/oem_uni.h"

#include <cstring>
#include <string>
#include <vector>

#include "barcode/barcodeuni/hooks/ddi_hook_base.h"
#include "barcode/barcodeuni/drv_log.h"
#include "barcode/barcodeuni/no_throw.h"
#include "barcode/barcodeuni/page/oem_uni_impl.h"
#include "core/command/command_set_base.h"
#include "core/devmode/devmode_base.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/loader.h"
#include "platform/spooler/spooler.h"
#include "platform/base/strings.h"

// Live COemUni objects: raised by CreateInstance before QueryInterface, lowered only in COemUni's
// final Release.
volatile LONG g_lObjectCount = 0;
// Server locks: raised and lowered by LockServer, with no floor check, so unmatched unlocks drive
// it below zero.
volatile LONG g_lLockCount = 0;

namespace {

// dmPrintQuality from which the printer offers no device fonts.
constexpr SHORT kNoDeviceFontsFromDpi = 610;

// Any nonzero result from GetPropertyData counts as failure and yields a value-initialized T. A
// property that cannot be read therefore reads as 0; for example, a missing resident font count
// makes DeviceFontCount report no device fonts.
template <class T>
T ReadProperty(CPrinter* printer, int id) {
  T value{};
  if (printer->GetPropertyData(id, &value, 0) != 0) value = T{};
  return value;
}

// A null pointer gives an empty string. Otherwise the text, its length bounded by maxUnits, is
// converted to UTF-8. Callers pass 32 for DEVMODE's name fields and MAX_PATH for spooler strings.
std::string Narrow(const WCHAR* text, size_t maxUnits) {
  if (text == nullptr) return std::string();
  return kov::Utf16ToUtf8(std::u16string_view(text, kov::U16LenBounded(text, maxUnits)));
}

// The page-image object behind a PDEVOBJ, or null.
COemUniImpl* ImplOf(PDEVOBJ pdevobj) {
  if (pdevobj == nullptr || pdevobj->pdevOEM == nullptr) return nullptr;
  return static_cast<OEMPDEV*>(pdevobj->pdevOEM)->m_pOemUniImpl;
}

// The PDEV's log flag, or 0 when there is no PDEV. Forward passes it as NoThrow's first argument,
// so only PDEVs enabled with logging get their failures logged.
uint32_t LogOf(PDEVOBJ pdevobj) {
  if (pdevobj == nullptr || pdevobj->pdevOEM == nullptr) return 0;
  return static_cast<OEMPDEV*>(pdevobj->pdevOEM)->m_bLogEnable;
}

// Forwards a band, font or output method to the PDEV's page-image object;
// E_NOTIMPL when the PDEV has none.
template <class F>
HRESULT Forward(PDEVOBJ pdevobj, const char* where, F&& call) {
  // Before EnablePDEV, and after DisablePDEV has cleared pdevOEM, there is no page-image object,
  // so every forwarded method answers E_NOTIMPL without calling anything.
  COemUniImpl* impl = ImplOf(pdevobj);
  if (impl == nullptr) return E_NOTIMPL;
  // E_FAIL is NoThrow's fallback; otherwise the page-image method's own HRESULT is returned
  // unchanged.
  return NoThrow(LogOf(pdevobj), where, HRESULT{E_FAIL}, [&] { return call(impl); });
}

}  // namespace

// ---- Class factory -------------------------------------------------------

HRESULT COemCF::QueryInterface(REFIID riid, void** ppv) {
  // Only IUnknown and IClassFactory are served, both by the same pointer. Success takes a
  // reference, as COM requires; failure nulls *ppv.
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG COemCF::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_lRefCount)); }

ULONG COemCF::Release() {
  // The count comes from the decrement's own result, because the member is gone once delete has
  // run.
  LONG count = InterlockedDecrement(&m_lRefCount);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

// Aggregation is refused. *ppv is cleared first, so every failure path leaves it null.
HRESULT COemCF::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  COemUni* object = new (std::nothrow) COemUni();
  if (object == nullptr) return E_OUTOFMEMORY;
  InterlockedIncrement(&g_lObjectCount);
  HRESULT hr = object->QueryInterface(riid, ppv);
  // This drops the factory's own hold on the object. If QueryInterface failed and that was the
  // only reference, the object is deleted here, and its final Release lowers g_lObjectCount again,
  // undoing the increment above.
  object->Release();
  return hr;
}

HRESULT COemCF::LockServer(BOOL fLock) {
  if (fLock)
    InterlockedIncrement(&g_lLockCount);
  else
    InterlockedDecrement(&g_lLockCount);
  return S_OK;
}

// ---- COM basics ----------------------------------------------------------

HRESULT COemUni::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // IPrintOemUni3 derives from IPrintOemUni2, so the one IPrintOemUni3 pointer serves all three
  // IIDs.
  if (riid == IID_IUnknown || riid == IID_IPrintOemUni2 || riid == IID_IPrintOemUni3) {
    *ppv = static_cast<IPrintOemUni3*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG COemUni::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_lRefCount)); }

ULONG COemUni::Release() {
  LONG count = InterlockedDecrement(&m_lRefCount);
  if (count != 0) return static_cast<ULONG>(count);
  // The helper and printer handle are released inside NoThrow, so a throw from either cannot skip
  // the object count decrement or the delete that follow.
  NoThrow(0, "Release", 0, [&] {
    if (m_pDriverHelper) m_pDriverHelper->Release();
    m_pDriverHelper = nullptr;
    if (m_pPrinter) DeletePrinterHandle(m_pPrinter);
    m_pPrinter = nullptr;
    return 0;
  });
  InterlockedDecrement(&g_lObjectCount);
  delete this;
  return 0;
}

// Binding happens once. After the first success this returns true without looking at hPrinter, so
// a COemUni stays on the first printer it bound. GetPrinterW is called twice: first to learn the
// size of the level-2 record, then to fill it. A size of 0 means the first call failed.
bool COemUni::BindPrinter(HANDLE hPrinter) {
  if (m_pPrinter != nullptr) return true;
  DWORD needed = 0;
  GetPrinterW(hPrinter, 2, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(hPrinter, 2, buffer.data(), needed, &needed)) return false;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  m_pPrinter = GetPrinterHandle(info->pPrinterName, info->pDriverName);
  return m_pPrinter != nullptr;
}

HRESULT COemUni::GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) {
  if (pcbNeeded == nullptr || (dwMode != OEMGI_GETSIGNATURE && dwMode != OEMGI_GETVERSION)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  *pcbNeeded = sizeof(DWORD);
  if (cbSize < sizeof(DWORD) || pBuffer == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return E_FAIL;
  }
  // The signature and version constants are copied byte-wise, so pBuffer needs no DWORD alignment.
  DWORD value = dwMode == OEMGI_GETSIGNATURE ? kOemSignature : kOemVersion;
  std::memcpy(pBuffer, &value, sizeof(value));
  return S_OK;
}

HRESULT COemUni::DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) {
  if (pOemDMParam == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  return NoThrow(0, "DevMode", HRESULT{E_FAIL}, [&]() -> HRESULT {
    // Every mode needs the printer object: without one (the spooler refused
    // the printer's names) the request fails instead of reaching a null one.
    if (!BindPrinter(pOemDMParam->hPrinter)) return E_FAIL;
    // The mode check runs after binding, so even a rejected mode binds the printer object.
    // OEMDM_SIZE through OEMDM_MERGE are the DDK's contiguous values, which leaves the default
    // branch with only CONVERT and MERGE.
    if (dwMode < OEMDM_SIZE || dwMode > OEMDM_MERGE) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return E_FAIL;
    }
    CDevModeBase* devMode = m_pPrinter->Impl()->GetDevMode();
    switch (dwMode) {
      case OEMDM_SIZE:
        pOemDMParam->cbBufSize = static_cast<DWORD>(devMode->GetDevModeSize());
        break;
      case OEMDM_DEFAULT: {
        // The caller's buffers are bound for this call only: they may be gone
        // when the next call comes, which must not read them. The bindings
        // of before (a PDEV's DEVMODE, or none) come back afterwards.
        DEVMODEW* const boundPublic = devMode->m_pPublicDM;
        void* const boundPrivate = devMode->m_pPrivateDM;
        // The public pointer is set directly, not through InitDataPublicDM, so restoring it later
        // is just the matching assignment at the end of this case.
        devMode->m_pPublicDM = pOemDMParam->pPublicDMIn;
        // The private binding is swapped only when the caller gives an output record, and it is
        // restored under the same condition. Without pOEMDMOut the existing private binding stays
        // untouched throughout.
        if (pOemDMParam->pOEMDMOut) devMode->InitDataPrivateDM(pOemDMParam->pOEMDMOut);
        m_pPrinter->SetDefaultDevMode(pOemDMParam->pOEMDMOut);
        devMode->m_pPublicDM = boundPublic;
        if (pOemDMParam->pOEMDMOut) devMode->InitDataPrivateDM(boundPrivate);
        break;
      }
      default: {  // convert, merge
        // The stored record is outside input: it cannot hold more than the
        // DEVMODE's driver-extra bytes, whatever its own size word says.
        const DEVMODEW* in = pOemDMParam->pPublicDMIn;
        // Example: a DEVMODE with dmDriverExtra of 0 limits the stored record to 0 bytes. With no
        // input DEVMODE, -1 is passed instead.
        const int inSize = in != nullptr ? static_cast<int>(in->dmDriverExtra) : -1;
        m_pPrinter->ConvertDevMode(in, pOemDMParam->pPublicDMOut, pOemDMParam->pOEMDMIn,
                                   pOemDMParam->pOEMDMOut, inSize);
        break;
      }
    }
    return S_OK;
  });
}

// This advertises the plug-in's hooked-function table. Unidrv's own implementations arrive later,
// in the pded of EnablePDEV, where SaveUnidrvEntryPoints keeps them.
HRESULT COemUni::EnableDriver(DWORD, DWORD, PDRVENABLEDATA pded) {
  if (pded == nullptr) return E_POINTER;
  pded->iDriverVersion = PRINTER_OEMINTF_VERSION;
  pded->c = kHookedFunctionCount;
  pded->pdrvfn = const_cast<DRVFN*>(HookedFunctionTable());
  return S_OK;
}

HRESULT COemUni::DisableDriver() {
  // Clearing the pointer lets a later PublishDriverInterface take a new helper, since that method
  // keeps a helper only while none is held.
  if (m_pDriverHelper) m_pDriverHelper->Release();
  m_pDriverHelper = nullptr;
  return S_OK;
}

HRESULT COemUni::PublishDriverInterface(IUnknown* pIUnknown) {
  // The first published helper is kept. Later calls succeed without querying the new IUnknown.
  if (m_pDriverHelper != nullptr) return S_OK;
  void* helper = nullptr;
  if (pIUnknown == nullptr || pIUnknown->QueryInterface(IID_IPrintOemDriverUni, &helper) != S_OK ||
      helper == nullptr) {
    m_pDriverHelper = nullptr;
    return E_FAIL;
  }
  m_pDriverHelper = static_cast<IPrintOemDriverUni*>(helper);
  return S_OK;
}

// This is an exact, case-sensitive match against four names. Every other method, including the
// forwarders below, is answered S_FALSE.
HRESULT COemUni::GetImplementedMethod(PSTR pMethodName) {
  if (pMethodName == nullptr) return S_FALSE;
  static const char* const kImplemented[] = {"CommandCallback", "FilterGraphics",
                                             "ImageProcessing", "SetBandSize"};
  for (const char* name : kImplemented)
    if (std::strcmp(pMethodName, name) == 0) return S_OK;
  return S_FALSE;
}

// Nothing is carried from the old PDEV to the new one.
HRESULT COemUni::ResetPDEV(PDEVOBJ, PDEVOBJ) { return S_OK; }

// ---- PDEV ----------------------------------------------------------------

namespace {

// The enable's first log lines: the printer and its driver, the port, the
// DEVMODE's page and the resolution GDI reports.
void LogEnableInputs(uint32_t logOn, PDEVOBJ pdevobj, const GDIINFO* pGdiInfo) {
  const DEVMODEW* dm = pdevobj->pPublicDM;
  DrvLogPrintf(logOn, "[Interface] [EnablePDEV] EnablePDEV() entry.");
  if (dm)
    DrvLogPrintf(logOn, "[Interface] [EnablePDEV] Printer device Name = %s",
                 Narrow(dm->dmDeviceName, 32).c_str());
  // The module path and spooler queries run only with logging on. The other lines go to
  // DrvLogPrintf with the flag, which receives 0 when logging is off.
  if (logOn) {
    char module[MAX_PATH] = {};
    GetModuleFileNameA(pdevobj->hOEM, module, MAX_PATH);
    DrvLogPrintf(logOn, "[Interface] [EnablePDEV] Printer driver version : %s",
                 DriverVersionFromModulePath(module).c_str());
    DWORD needed = 0;
    GetPrinterW(pdevobj->hPrinter, 2, nullptr, 0, &needed);
    // The buffer holds at least one byte, so data() is usable even when the size query failed.
    // needed == 0 then leads to the error line.
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (needed && GetPrinterW(pdevobj->hPrinter, 2, buffer.data(), needed, &needed)) {
      auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
      DrvLogPrintf(logOn, "[Interface] [EnablePDEV] Print Driver PortName = %s",
                   Narrow(info->pPortName, MAX_PATH).c_str());
      DrvLogPrintf(logOn, "[Interface] [EnablePDEV] Print Driver Name = %s",
                   Narrow(info->pDriverName, MAX_PATH).c_str());
    } else {
      DrvLogPrintf(logOn, "[Interface] [EnablePDEV] GetPrinterW error!");
    }
  }
  if (dm) {
    DrvLogPrintf(logOn, "[Interface] [EnablePDEV] Print Driver Orientation = %d", dm->dmOrientation);
    DrvLogPrintf(logOn, "[Interface] [EnablePDEV] Printer Driver X_DPI = %d", dm->dmPrintQuality);
    DrvLogPrintf(logOn, "[Interface] [EnablePDEV] Printer Driver Y_DPI = %d", dm->dmYResolution);
    DrvLogPrintf(logOn, "[Interface] [EnablePDEV] Printer Driver Form Name = %s",
                 Narrow(dm->dmFormName, 32).c_str());
    DrvLogPrintf(logOn, "[Interface] [EnablePDEV] Printer Driver Form Paper Width = %d",
                 dm->dmPaperWidth);
    DrvLogPrintf(logOn, "[Interface] [EnablePDEV] Printer Driver Form Paper Length = %d",
                 dm->dmPaperLength);
  }
  if (pGdiInfo) {
    DrvLogPrintf(logOn, "[Interface] [EnablePDEV] Printer Driver ulHorzRes = %d",
                 static_cast<int>(pGdiInfo->ulHorzRes));
    DrvLogPrintf(logOn, "[Interface] [EnablePDEV] Printer Driver ulVertRes = %d",
                 static_cast<int>(pGdiInfo->ulVertRes));
  }
}

// The job's DEVMODEs, the option callback and the spool writer on the
// printer object. The callback is registered once per printer object; its
// context is the COM object, which outlives that registration and knows the
// live PDEVOBJ.
void BindJob(COemUni* owner, CPrinter* printer, PDEVOBJ pdevobj) {
  // The public DEVMODE is always rebound, even to null. The private one is rebound only when the
  // PDEV has one, so a null pOEMDM leaves the previous private binding in place.
  printer->InitDataPublicDM(pdevobj->pPublicDM);
  if (pdevobj->pOEMDM) printer->InitDataPrivateDM(pdevobj->pOEMDM);
  printer->InitDataGetGPDIndex(owner, &OemUniGPDIndexCallback);
  // The spool writer is bound only when Unidrv supplies DrvWriteSpoolBuf.
  if (pdevobj->pDrvProcs && pdevobj->pDrvProcs->DrvWriteSpoolBuf)
    printer->Impl()->GetCommandSet()->BindWriteSpoolBuf(pdevobj, pdevobj->pDrvProcs->DrvWriteSpoolBuf);
}

// The device fonts Unidrv is told of: the barcode, command and resident
// fonts, none at all without resident fonts or at the highest resolutions.
ULONG DeviceFontCount(CPrinter* printer, SHORT dpi, uint32_t logOn) {
  BYTE barcodeFonts = ReadProperty<BYTE>(printer, PIDX_bBarCodeFontNumber);
  BYTE commandFonts = ReadProperty<BYTE>(printer, PIDX_bCMDFontNumber);
  SHORT residentFonts = ReadProperty<SHORT>(printer, PIDX_iDeviceFontNumber);
  DrvLogPrintf(logOn,
               "[Interface] [EnablePDEV] Printer Driver BarCodeFontNumber = %d; CMDFontNumber=%d; "
               "DeviceFontNumber=%d",
               barcodeFonts, commandFonts, residentFonts);
  // Worked example: 10 barcode, 2 command and 30 resident fonts at dpi 600 give 42. At dpi 610 or
  // above, or with 0 resident fonts, the count is 0 whatever the other two are. The sum is
  // computed in int before the conversion to ULONG.
  ULONG fonts = 0;
  if (residentFonts != 0 && dpi < kNoDeviceFontsFromDpi)
    fonts = static_cast<ULONG>(barcodeFonts + commandFonts + residentFonts);
  DrvLogPrintf(logOn, "[Interface] [EnablePDEV] Printer Driver pDevInfo->cFonts = %d",
               static_cast<int>(fonts));
  return fonts;
}

// The job's PDEV: its hook and page-image kinds, Unidrv's entry points, the
// resolution, the log folder (with its bitmap counter file) and the page's
// resolutions in the printer's orientation.
OEMPDEV* NewPdev(COemUni* owner, CPrinter* printer, const GDIINFO* pGdiInfo, DRVENABLEDATA* pded, SHORT dpi,
                 uint32_t logOn, const WCHAR* logFolder) {
  // The OEMPDEV constructor throws std::bad_alloc when its objects cannot be made. That throw
  // leaves through EnablePDEV's NoThrow, so the call answers E_FAIL and *pDevOem is never written.
  auto* pdev = new OEMPDEV(owner, ReadProperty<BYTE>(printer, PIDX_bDDIHookType),
                           ReadProperty<BYTE>(printer, PIDX_bOemUniImplType));
  pdev->SaveUnidrvEntryPoints(pded);
  // The conversion goes through LONG, so a negative dmPrintQuality is sign-extended. For example,
  // -4 is stored as 0xFFFFFFFC.
  pdev->m_dwDPI = static_cast<DWORD>(static_cast<LONG>(dpi));
  if (logOn) {
    pdev->m_bLogEnable = 1;
    kov::U16CopyTruncated(pdev->m_szLogPath, MAX_PATH, logFolder);
    std::u16string bmpSet = std::u16string(logFolder) + u"\\BmpSet.ini";
    // The counter file is created only when it is absent, so an existing file survives from job to
    // job.
    if (GetFileAttributesW(bmpSet.c_str()) == INVALID_FILE_ATTRIBUTES) CreateBmpSetIni(bmpSet.c_str());
  }
  // Orientation comes from the printer property, not from the job's DEVMODE. Any value other than
  // portrait swaps the axes: GDI's 1600 x 1200 becomes ulHorzRes 1200 and ulVertRes 1600. Without
  // pGdiInfo, the initial 203 x 203 stays.
  SHORT orientation = ReadProperty<SHORT>(printer, PIDX_iOrientation);
  if (pGdiInfo) {
    bool portrait = orientation == DMORIENT_PORTRAIT;
    pdev->m_stStocks.ulHorzRes = portrait ? pGdiInfo->ulHorzRes : pGdiInfo->ulVertRes;
    pdev->m_stStocks.ulVertRes = portrait ? pGdiInfo->ulVertRes : pGdiInfo->ulHorzRes;
  }
  return pdev;
}

}  // namespace

HRESULT COemUni::EnablePDEV(PDEVOBJ pdevobj, PWSTR, ULONG, HSURF*, ULONG, GDIINFO* pGdiInfo,
                            ULONG, DEVINFO* pDevInfo, DRVENABLEDATA* pded, PDEVOEM* pDevOem) {
  // Only pdevobj and pDevOem are required; pGdiInfo, pDevInfo and pded may be null.
  if (pdevobj == nullptr || pDevOem == nullptr) return E_POINTER;
  return NoThrow(0, "EnablePDEV", HRESULT{E_FAIL},
                 [&] { return EnablePDEVBody(pdevobj, pGdiInfo, pDevInfo, pded, pDevOem); });
}

HRESULT COemUni::EnablePDEVBody(PDEVOBJ pdevobj, GDIINFO* pGdiInfo, DEVINFO* pDevInfo,
                                DRVENABLEDATA* pded, PDEVOEM* pDevOem) {
  WCHAR logFolder[MAX_PATH] = {};
  // InitDrvLog fills logFolder. Its result alone decides whether the PDEV logs.
  const uint32_t logOn = InitDrvLog(pdevobj, logFolder) ? 1 : 0;
  LogEnableInputs(logOn, pdevobj, pGdiInfo);
  // Everything below reads the printer object: without one the PDEV cannot
  // be enabled.
  if (!BindPrinter(pdevobj->hPrinter)) {
    DrvLogPrintf(logOn, "[Interface] [EnablePDEV] no printer object, EnablePDEV failed.");
    return E_FAIL;
  }
  // This is the PDEVOBJ the COM object treats as current. DisablePDEV clears it only when it still
  // names the PDEV being disabled.
  m_pCurrentDevObj = pdevobj;
  BindJob(this, m_pPrinter, pdevobj);
  // Without a public DEVMODE, dpi is 0, which lies below the cutoff, so the font count then
  // depends only on the property values.
  const SHORT dpi = pdevobj->pPublicDM ? pdevobj->pPublicDM->dmPrintQuality : 0;
  const ULONG fonts = DeviceFontCount(m_pPrinter, dpi, logOn);
  if (pDevInfo) pDevInfo->cFonts = fonts;
  *pDevOem = NewPdev(this, m_pPrinter, pGdiInfo, pded, dpi, logOn, logFolder);
  DrvLogPrintf(logOn, "[Interface] [EnablePDEV] EnablePDEV() exit.");
  return S_OK;
}

HRESULT COemUni::DisablePDEV(PDEVOBJ pdevobj) {
  // Without a PDEV nothing is deleted or unbound, and the call still succeeds.
  if (pdevobj == nullptr || pdevobj->pdevOEM == nullptr) return S_OK;
  auto* pdev = static_cast<OEMPDEV*>(pdevobj->pdevOEM);
  // The PDEV is deleted under its own log flag, so failures in its destructor are logged as the
  // job was configured.
  NoThrow(pdev->m_bLogEnable, "DisablePDEV", 0, [&] {
    delete pdev;
    return 0;
  });
  // The job's DEVMODE goes with its PDEV: a later call must not read it.
  if (m_pPrinter != nullptr) {
    CDevModeBase* devMode = m_pPrinter->Impl()->GetDevMode();
    // The pointers are compared first, so a DEVMODE bound by another PDEV's later enable stays
    // bound.
    if (devMode->m_pPublicDM == pdevobj->pPublicDM) m_pPrinter->InitDataPublicDM(nullptr);
    if (pdevobj->pOEMDM != nullptr && devMode->m_pPrivateDM == pdevobj->pOEMDM)
      devMode->InitDataPrivateDM(nullptr);
  }
  // Clearing pdevOEM makes a repeated DisablePDEV a no-op. Any forwarded call that follows answers
  // E_NOTIMPL.
  pdevobj->pdevOEM = nullptr;
  if (m_pCurrentDevObj == pdevobj) m_pCurrentDevObj = nullptr;
  return S_OK;
}

// ---- Forwarded to the page-image object ------------------------------------

HRESULT COemUni::DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) {
  // Unidrv passes the PDEVOBJ untyped here; it is cast back so that Forward can find the PDEV.
  auto* pdevobj = static_cast<PDEVOBJ>(pDevObj);
  return Forward(pdevobj, "DriverDMS", [&](COemUniImpl* impl) {
    return impl->DriverDMS(pDevObj, pBuffer, cbSize, pcbNeeded);
  });
}

// CommandCallback is one of the four methods reported by GetImplementedMethod. It still answers
// E_NOTIMPL for a PDEVOBJ without a PDEV.
HRESULT COemUni::CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount,
                                 PDWORD pdwParams, INT* piResult) {
  return Forward(pdevobj, "CommandCallback", [&](COemUniImpl* impl) {
    return impl->CommandCallback(pdevobj, dwCallbackID, dwCount, pdwParams, piResult);
  });
}

HRESULT COemUni::ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap,
                                 PBITMAPINFOHEADER pBitmapInfoHeader, PBYTE pColorTable,
                                 DWORD dwCallbackID, PIPPARAMS pIPParams, PBYTE* ppbResult) {
  return Forward(pdevobj, "ImageProcessing", [&](COemUniImpl* impl) {
    return impl->ImageProcessing(pdevobj, pSrcBitmap, pBitmapInfoHeader, pColorTable,
                                 dwCallbackID, pIPParams, ppbResult);
  });
}

// FilterGraphics receives each band's output bytes in pBuf; the page-image object decides what
// reaches the spooler.
HRESULT COemUni::FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen) {
  return Forward(pdevobj, "FilterGraphics",
                 [&](COemUniImpl* impl) { return impl->FilterGraphics(pdevobj, pBuf, dwLen); });
}

HRESULT COemUni::Compression(PDEVOBJ pdevobj, PBYTE pInBuf, PBYTE pOutBuf, DWORD dwInLen,
                             DWORD dwOutLen, INT* piResult) {
  return Forward(pdevobj, "Compression", [&](COemUniImpl* impl) {
    return impl->Compression(pdevobj, pInBuf, pOutBuf, dwInLen, dwOutLen, piResult);
  });
}

HRESULT COemUni::HalftonePattern(PDEVOBJ pdevobj, PBYTE pHTPattern, DWORD dwHTPatternX,
                                 DWORD dwHTPatternY, DWORD dwHTNumPatterns, DWORD dwCallbackID,
                                 PBYTE pResource, DWORD dwResourceSize) {
  return Forward(pdevobj, "HalftonePattern", [&](COemUniImpl* impl) {
    return impl->HalftonePattern(pdevobj, pHTPattern, dwHTPatternX, dwHTPatternY,
                                 dwHTNumPatterns, dwCallbackID, pResource, dwResourceSize);
  });
}

HRESULT COemUni::MemoryUsage(PDEVOBJ pdevobj, POEMMEMORYUSAGE pMemoryUsage) {
  return Forward(pdevobj, "MemoryUsage",
                 [&](COemUniImpl* impl) { return impl->MemoryUsage(pdevobj, pMemoryUsage); });
}

HRESULT COemUni::TTYGetInfo(PDEVOBJ pdevobj, DWORD dwInfoIndex, PVOID pOutputBuf, DWORD dwSize,
                            DWORD* pcbcNeeded) {
  return Forward(pdevobj, "TTYGetInfo", [&](COemUniImpl* impl) {
    return impl->TTYGetInfo(pdevobj, dwInfoIndex, pOutputBuf, dwSize, pcbcNeeded);
  });
}

// Font download methods pass pUFObj through untouched; its checks are left to the page-image
// object.
HRESULT COemUni::DownloadFontHeader(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) {
  return Forward(pdevobj, "DownloadFontHeader", [&](COemUniImpl* impl) {
    return impl->DownloadFontHeader(pdevobj, pUFObj, pdwResult);
  });
}

HRESULT COemUni::DownloadCharGlyph(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, HGLYPH hGlyph,
                                   PDWORD pdwWidth, DWORD* pdwResult) {
  return Forward(pdevobj, "DownloadCharGlyph", [&](COemUniImpl* impl) {
    return impl->DownloadCharGlyph(pdevobj, pUFObj, hGlyph, pdwWidth, pdwResult);
  });
}

HRESULT COemUni::TTDownloadMethod(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) {
  return Forward(pdevobj, "TTDownloadMethod", [&](COemUniImpl* impl) {
    return impl->TTDownloadMethod(pdevobj, pUFObj, pdwResult);
  });
}

HRESULT COemUni::OutputCharStr(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD dwType, DWORD dwCount,
                               PVOID pGlyph) {
  return Forward(pdevobj, "OutputCharStr", [&](COemUniImpl* impl) {
    return impl->OutputCharStr(pdevobj, pUFObj, dwType, dwCount, pGlyph);
  });
}

HRESULT COemUni::SendFontCmd(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, PFINVOCATION pFInv) {
  return Forward(pdevobj, "SendFontCmd",
                 [&](COemUniImpl* impl) { return impl->SendFontCmd(pdevobj, pUFObj, pFInv); });
}

HRESULT COemUni::TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                 RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                 BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  // The PDEVOBJ comes from the surface's dhpdev. A null surface gives a null PDEVOBJ, so the call
  // answers E_NOTIMPL.
  auto* pdevobj = pso ? static_cast<PDEVOBJ>(pso->dhpdev) : nullptr;
  return Forward(pdevobj, "TextOutAsBitmap", [&](COemUniImpl* impl) {
    return impl->TextOutAsBitmap(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque,
                                 pptlOrg, mix);
  });
}

HRESULT COemUni::GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD dwAdjustType, PVOID pBuf,
                                   DWORD cbBuffer, BOOL* pbAdjustmentDone) {
  return Forward(pdevobj, "GetPDEVAdjustment", [&](COemUniImpl* impl) {
    return impl->GetPDEVAdjustment(pdevobj, dwAdjustType, pBuf, cbBuffer, pbAdjustmentDone);
  });
}

// Writes go through the page-image object, which receives the caller's count pointer pcbWritten
// unchanged.
HRESULT COemUni::WritePrinter(PDEVOBJ pdevobj, PVOID pBuf, DWORD cbBuffer, PDWORD pcbWritten) {
  return Forward(pdevobj, "WritePrinter", [&](COemUniImpl* impl) {
    return impl->WritePrinter(pdevobj, pBuf, cbBuffer, pcbWritten);
  });
}

HRESULT COemUni::DownloadPattern(PDEVOBJ pdevobj, PBYTE pBuffer, DWORD dwCallbackID,
                                 DWORD dwPatternType) {
  return Forward(pdevobj, "DownloadPattern", [&](COemUniImpl* impl) {
    return impl->DownloadPattern(pdevobj, pBuffer, dwCallbackID, dwPatternType);
  });
}

// SetBandSize is reported as implemented. Without a page-image object, though, it answers
// E_NOTIMPL and pdwRequiredHeight is left unset.
HRESULT COemUni::SetBandSize(PDEVOBJ pdevobj, DWORD iFormat, DWORD dwPageWidthBytes,
                             DWORD dwPageHeight, DWORD dwMaxHeight, DWORD* pdwRequiredHeight) {
  return Forward(pdevobj, "SetBandSize", [&](COemUniImpl* impl) {
    return impl->SetBandSize(pdevobj, iFormat, dwPageWidthBytes, dwPageHeight, dwMaxHeight,
                             pdwRequiredHeight);
  });
}
