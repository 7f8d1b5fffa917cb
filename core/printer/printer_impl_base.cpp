/*
 * Holds a printer model's capability values and routes property reads and writes through a chain
 * of layers. A table maps each capability id to its byte offset in PrinterCapabilities, and the
 * id's group gives the width to copy. One lookup therefore serves both the language defaults
 * written by SetCapabilityDefaults and the typed access in GetSetValue. GetSetPropertyData and
 * GetSetPropertyString try this object first, then the DEVMODE object's option, public and private
 * layers, and stop at the first answer other than -7. When no DEVMODE object or command generator
 * is owned, shared null objects answer instead, so callers never receive null.
 */
#include "core/printer/printer_impl_base.h"

#include <cstddef>
#include <cstring>

#include "core/command/command_set_base.h"
#include "core/devmode/devmode_base.h"
#include "core/property/pidx.h"
#include "core/property/property.h"
#include "platform/kernel/loader.h"
#include "platform/spooler/spooler.h"
#include "platform/kernel/sysinfo.h"

namespace {

// Where each capability id lives in PrinterCapabilities. The property's group
// gives the width the typed copy moves (2079 is a 32-bit field of which only
// the low byte is a property, which is its first byte little-endian).
struct CapabilityField {
  int id;
  std::size_t offset;
};
// offsetof gives the byte position of the field, so no per-field code is needed; StoreCapability
// and GetSetValue add it to the start of m_caps.
#define CAP(id, field) {id, offsetof(PrinterCapabilities, field)}
// Row order does not matter because FindCapability scans linearly. An id absent here, such as
// 3019, is not a stored capability, and GetSetValue passes it on with -7 unless it is handled
// before the lookup.
constexpr CapabilityField kCapabilityFields[] = {
    CAP(PIDX_bMaxDarkness, bMaxDarkness),
    CAP(PIDX_bMirrorMask, bMirrorMask),
    CAP(PIDX_bReverseMask, bReverseMask),
    CAP(PIDX_bThermalMask, bThermalMask),
    CAP(PIDX_bPaperTypeMask, bPaperTypeMask),
    CAP(PIDX_bCaps2053, bCaps2053),
    CAP(PIDX_bPauseMask, bPauseMask),
    CAP(PIDX_bAdvancedPage, bAdvancedPage),
    CAP(PIDX_bBarcodePage, bBarcodePage),
    CAP(PIDX_bCustomCommandPage, bCustomCommandPage),
    CAP(PIDX_bToolsPage, bToolsPage),
    CAP(PIDX_bImportPage, bImportPage),
    CAP(PIDX_bCMDFontPage, bCMDFontPage),
    CAP(PIDX_bDitheringPage, bDitheringPage),
    CAP(PIDX_bLanguagePage, bLanguagePage),
    CAP(PIDX_bVersionPage, bVersionPage),
    CAP(PIDX_bStocksPage, bStocksPage),
    CAP(PIDX_bDDIHookType, bDDIHookType),
    CAP(PIDX_bOemUniImplType, bOemUniImplType),
    CAP(PIDX_bZipMask, bZipMask),
    CAP(PIDX_bCaps2071, bCaps2071),
    CAP(PIDX_bCaps2072, bCaps2072),
    CAP(PIDX_bBackFeedMask, bBackFeedMask),
    CAP(PIDX_bUnconfirmedModeFlags, bUnconfirmedModeFlags),
    CAP(PIDX_bCaps2156, bCaps2156),
    CAP(PIDX_iMaxPaperLength, iMaxPaperLength),
    CAP(PIDX_iMaxPaperWidth, iMaxPaperWidth),
    CAP(PIDX_iMinPaperLength, iMinPaperLength),
    CAP(PIDX_iMinPaperWidth, iMinPaperWidth),
    CAP(PIDX_dwSpeedMask, dwSpeedMask),
    CAP(PIDX_dwBarcodeTypeMask, dwBarcodeTypeMask),
    CAP(PIDX_dwOperationModeMask, dwOperationModeMask),
    CAP(PIDX_dwCutterParam, dwCutterParam),
    CAP(PIDX_dwTearOffParam, dwTearOffParam),
    CAP(PIDX_dwPeelOffParam, dwPeelOffParam),
    CAP(PIDX_dwRewindParam, dwRewindParam),
    CAP(PIDX_dwTearOffUnconfirmedParam, dwTearOffUnconfirmedParam),
    CAP(PIDX_dwPeelOffUnconfirmedParam, dwPeelOffUnconfirmedParam),
    CAP(PIDX_dwTearOffUnconfirmedFeed, dwTearOffUnconfirmedFeed),
    CAP(PIDX_dwPeelOffUnconfirmedFeed, dwPeelOffUnconfirmedFeed),
    CAP(PIDX_dwCaps34024, dwCaps34024),
};
#undef CAP

// Language defaults of the capabilities (2061 and the resident-font count are
// computed). Columns: KOVZ, KOVA.
struct CapabilityDefault {
  int id;
  std::uint32_t kovz;
  std::uint32_t kova;
};
// Fields without a row here (2061, the resident-font count and the mode values 34012..34019) are
// not written from this table; SetCapabilityDefaults sets the first two itself and leaves the mode
// values as they were.
constexpr CapabilityDefault kLanguageDefaults[] = {
    {PIDX_bMaxDarkness, 30, 30},
    {PIDX_bMirrorMask, 1, 1},
    {PIDX_bReverseMask, 1, 1},
    {PIDX_bThermalMask, 3, 3},
    {PIDX_bPaperTypeMask, 7, 7},
    {PIDX_bCaps2053, 3, 3},
    {PIDX_bPauseMask, 15, 0},
    {PIDX_bAdvancedPage, 1, 2},
    {PIDX_bBarcodePage, 1, 1},
    {PIDX_bCustomCommandPage, 1, 1},
    {PIDX_bToolsPage, 1, 1},
    {PIDX_bImportPage, 1, 1},
    {PIDX_bCMDFontPage, 1, 1},
    {PIDX_bLanguagePage, 1, 1},
    {PIDX_bVersionPage, 1, 1},
    {PIDX_bStocksPage, 1, 1},
    {PIDX_bDDIHookType, 1, 2},
    {PIDX_bOemUniImplType, 1, 2},
    {PIDX_bZipMask, 1, 0},
    {PIDX_bCaps2071, 1, 0},
    {PIDX_bCaps2072, 2, 2},
    {PIDX_bBackFeedMask, 15, 0},
    {PIDX_bUnconfirmedModeFlags, 0, 127},
    {PIDX_bCaps2156, 15, 15},
    {PIDX_iMaxPaperLength, 10100, 10100},
    {PIDX_iMaxPaperWidth, 1040, 1040},
    {PIDX_iMinPaperLength, 63, 63},
    {PIDX_iMinPaperWidth, 190, 190},
    {PIDX_dwSpeedMask, 0x7FF, 0xFFFFF},
    {PIDX_dwBarcodeTypeMask, 0x1FFFFFF, 0x3FFFFF},
    {PIDX_dwOperationModeMask, 23, 31},
    {PIDX_dwCaps34024, 1023, 1023},
};

constexpr std::uint16_t kResidentFontsKOVZ = 92;
constexpr std::uint16_t kResidentFontsKOVA = 136;

// Linear search returning the first matching row, or null for an id without a field.
const CapabilityField* FindCapability(int id) {
  for (const CapabilityField& f : kCapabilityFields)
    if (f.id == id) return &f;
  return nullptr;
}

// Stores an integer into a capability field with the field's own width.
void StoreCapability(PrinterCapabilities& caps, int id, std::uint32_t value) {
  const CapabilityField* f = FindCapability(id);
  // An id without a field is ignored, so a default row for an unmapped id writes nothing.
  if (f == nullptr) return;
  auto* field = reinterpret_cast<unsigned char*>(&caps) + f->offset;
  // Every mapped id is in group 2000, 3000 or 34000, giving widths 1, 2 or 4, and the value is
  // truncated to that width; for example 10100 for 3015 is stored as 16 bits and 0x7FF for 34007
  // as four bytes.
  switch (PropertyWidth(id)) {
    case 1: {
      auto v = static_cast<std::uint8_t>(value);
      std::memcpy(field, &v, 1);
      break;
    }
    case 2: {
      auto v = static_cast<std::uint16_t>(value);
      std::memcpy(field, &v, 2);
      break;
    }
    default:
      std::memcpy(field, &value, 4);
      break;
  }
  // 2079's field is 32-bit; a default fills all of it.
  if (id == PIDX_bUnconfirmedModeFlags) caps.bUnconfirmedModeFlags = value;
}

}  // namespace

// The eight mode values are set before SetCapabilityDefaults(kLanguageNone). That call clears the
// whole structure but copies these eight back from its snapshot, so 232 in dwRewindParam survives
// while every other field becomes zero and bCaps2072 becomes 2.
CPrinterImplBase::CPrinterImplBase() {
  m_caps.dwCutterParam = 0;
  m_caps.dwTearOffParam = 0;
  m_caps.dwPeelOffParam = 0;
  m_caps.dwRewindParam = 232;
  m_caps.dwTearOffUnconfirmedParam = 136;
  m_caps.dwPeelOffUnconfirmedParam = 0;
  m_caps.dwTearOffUnconfirmedFeed = 1000;
  m_caps.dwPeelOffUnconfirmedFeed = 1000;
  SetCapabilityDefaults(kLanguageNone);
}

CPrinterImplBase::~CPrinterImplBase() {
  // Deletes the DEVMODE object first, then closes the printer handle only when one was attached,
  // then deletes the command generator, resetting each pointer to null.
  delete m_pDevMode;
  m_pDevMode = nullptr;
  if (m_hPrinter != nullptr) {
    ClosePrinter(m_hPrinter);
    m_hPrinter = nullptr;
  }
  delete m_pCommandSet;
  m_pCommandSet = nullptr;
}

void CPrinterImplBase::SetCapabilityDefaults(int language) {
  // The snapshot is taken before any change so the clearing branch can restore the mode values
  // from it.
  const PrinterCapabilities keep = m_caps;
  if (language != kLanguageKOVZ && language != kLanguageKOVA) {
    m_caps = PrinterCapabilities{};
    m_caps.bCaps2072 = 2;
  } else {
    // Each row is written at its field's width; for KOVA, for example, dwSpeedMask becomes
    // 0xFFFFF, bPauseMask 0, and the whole 32-bit bUnconfirmedModeFlags 127.
    for (const CapabilityDefault& d : kLanguageDefaults)
      StoreCapability(m_caps, d.id, language == kLanguageKOVZ ? d.kovz : d.kova);
    // 2061 has no table row: it is 0 on Windows XP and 1 elsewhere, for either language.
    m_caps.bDitheringPage = IsWindowsXP() ? 0 : 1;
    m_caps.dwDeviceFontNumber = language == kLanguageKOVZ ? kResidentFontsKOVZ : kResidentFontsKOVA;
    // Returning here skips the restore below; the table has no rows for 34012..34019, so those
    // fields already kept their values.
    return;
  }
  // The KOVA mode values are the constructor's (or the model's) in every case.
  m_caps.dwCutterParam = keep.dwCutterParam;
  m_caps.dwTearOffParam = keep.dwTearOffParam;
  m_caps.dwPeelOffParam = keep.dwPeelOffParam;
  m_caps.dwRewindParam = keep.dwRewindParam;
  m_caps.dwTearOffUnconfirmedParam = keep.dwTearOffUnconfirmedParam;
  m_caps.dwPeelOffUnconfirmedParam = keep.dwPeelOffUnconfirmedParam;
  m_caps.dwTearOffUnconfirmedFeed = keep.dwTearOffUnconfirmedFeed;
  m_caps.dwPeelOffUnconfirmedFeed = keep.dwPeelOffUnconfirmedFeed;
}

// index is ignored because each capability is a single value. Id 3019 is answered before the table
// lookup because it has no field; any other mapped id is copied at its group's width, so 2048
// moves one byte and 34007 four.
int CPrinterImplBase::GetSetValue(int id, void* value, int /*index*/, bool bGet) {
  if (id == PIDX_iDeviceFontNumber) {
    // Computed: the generator's resident-font count when it is the one the
    // model expects, otherwise 0. A write is accepted and changes nothing.
    if (!bGet) return kOk;
    const DWORD generatorCount = GetCommandSet()->GetDeviceFontNumber();
    // For example, a KOVZ model expects 92: a generator reporting 92 reads back 92, and one
    // reporting 136 reads back 0.
    const std::uint16_t count =
        generatorCount == m_caps.dwDeviceFontNumber ? m_caps.dwDeviceFontNumber : 0;
    return CopyValueOut(id, value, &count);
  }
  const CapabilityField* f = FindCapability(id);
  if (f == nullptr) return kNotHandled;
  return CopyValue(id, value, reinterpret_cast<unsigned char*>(&m_caps) + f->offset, bGet);
}

// Answers -7 for every id, so GetSetPropertyString always falls through to the DEVMODE layers.
int CPrinterImplBase::GetSetBuffer(int, void*, int, int, bool) { return kNotHandled; }

int CPrinterImplBase::ApplyModelDefaults(void*) { return kOk; }

// Layer order matters: capability ids are answered here before the DEVMODE object sees them, and
// the private record comes last. GetDevMode never returns null, so the chain needs no check.
int CPrinterImplBase::GetSetPropertyData(int id, void* value, int index, bool bGet) {
  int result = GetSetValue(id, value, index, bGet);
  if (result != kNotHandled) return result;
  CDevModeBase* devMode = GetDevMode();
  result = devMode->GetSetOptionValue(id, value, index, bGet);
  if (result != kNotHandled) return result;
  result = devMode->GetSetPublicValue(id, value, index, bGet);
  if (result != kNotHandled) return result;
  return devMode->GetSetValue(id, value, index, bGet);
}

int CPrinterImplBase::GetSetPropertyString(int id, void* buffer, int size, int index, bool bGet) {
  int result = GetSetBuffer(id, buffer, size, index, bGet);
  if (result != kNotHandled) return result;
  CDevModeBase* devMode = GetDevMode();
  result = devMode->GetSetOptionBuffer(id, buffer, size, index, bGet);
  if (result != kNotHandled) return result;
  result = devMode->GetSetPublicBuffer(id, buffer, size, index, bGet);
  if (result != kNotHandled) return result;
  return devMode->GetSetBuffer(id, buffer, size, index, bGet);
}

int CPrinterImplBase::InitDataGetGPDIndex(void* context, GPDIndexCallback callback) {
  // Both pointers are needed; if either is null the call answers -2 and registers nothing.
  if (context == nullptr || callback == nullptr) return kMissingPointer;
  // Once either pointer is stored, a later call returns 0 and changes neither the stored pair nor
  // the DEVMODE object.
  if (m_pGPDContext != nullptr || m_pfnGetGPDIndex != nullptr) return kOk;
  m_pGPDContext = context;
  m_pfnGetGPDIndex = callback;
  // Forwarded to whatever GetDevMode returns, which is the shared null object when none is owned.
  GetDevMode()->InitDataGetGPDIndex(context, callback);
  return kOk;
}

CDevModeBase* CPrinterImplBase::GetDevMode() const {
  return m_pDevMode != nullptr ? m_pDevMode : &SharedNullDevMode();
}

CCommandSetBase* CPrinterImplBase::GetCommandSet() const {
  return m_pCommandSet != nullptr ? m_pCommandSet : &SharedNullCommandSet();
}

void CPrinterImplBase::AttachPrinterHandle(HANDLE printer) {
  m_hPrinter = printer;
  // Only an owned DEVMODE object learns the handle: the shared null object is
  // used by every printer without one, and a handle stored there would leak
  // into other printers and dangle after this one closes.
  if (m_pDevMode != nullptr) m_pDevMode->SetPrinterHandle(printer);
}

// m_bNull makes IsNull answer true for callers.
CPrinterImpl_Null::CPrinterImpl_Null() { m_bNull = 1; }

// Only the value chain is cut off: GetSetBuffer still answers -7, so string properties of a null
// model still reach the DEVMODE layers.
int CPrinterImpl_Null::GetSetValue(int, void*, int, bool) { return kNotSupported; }

bool IsWindowsXP() {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  // A failed version query counts as not XP.
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) return false;

  SYSTEM_INFO info{};
  using NativeInfoProc = void (*)(SYSTEM_INFO*);
  NativeInfoProc native = nullptr;
  // GetNativeSystemInfo is looked up at run time, and GetSystemInfo is used when it is absent; the
  // native call reports the machine's architecture rather than the process's, which the AMD64 test
  // relies on.
  HMODULE kernel = LoadLibraryW(u"kernel32.dll");
  if (kernel != nullptr) native = reinterpret_cast<NativeInfoProc>(GetProcAddress(kernel, "GetNativeSystemInfo"));
  if (native != nullptr)
    native(&info);
  else
    GetSystemInfo(&info);
  if (kernel != nullptr) FreeLibrary(kernel);

  constexpr DWORD kPlatformNT = 2;
  constexpr BYTE kWorkstation = 1;
  constexpr WORD kArchAmd64 = 9;
  if (version.dwPlatformId != kPlatformNT || version.dwMajorVersion != 5) return false;
  // 5.1 counts as XP on any architecture; 5.2 counts only for a workstation on AMD64, so a 5.2
  // server answers false.
  if (version.dwMinorVersion == 1) return true;
  return version.dwMinorVersion == 2 && version.wProductType == kWorkstation &&
         info.wProcessorArchitecture == kArchAmd64;
}
