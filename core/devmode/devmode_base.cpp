// The DEVMODE object's base class, the null object and the layers every
// object of the family shares: the public DEVMODE fields and the read of the
// printer's stored record.
#include "core/devmode/devmode_base.h"

#include <cstring>

#include "core/devmode/record_tables.h"
#include "core/property/pidx.h"
#include "core/property/property.h"
#include "platform/spooler/spooler.h"

namespace {

struct PublicField {
  int id;
  std::size_t offset;
};

#define PF(id, member) PublicField{id, offsetof(DEVMODEW, member)}
// The public DEVMODE fields by id.
constexpr PublicField kPublicFields[] = {
    PF(PIDX_iOrientation, dmOrientation),
    PF(PIDX_iPaperSize, dmPaperSize),
    PF(PIDX_iPaperLength, dmPaperLength),
    PF(PIDX_iPaperWidth, dmPaperWidth),
    PF(PIDX_iScale, dmScale),
    PF(PIDX_iCopies, dmCopies),
    PF(PIDX_iDefaultSource, dmDefaultSource),
    PF(PIDX_iPrintQuality, dmPrintQuality),
    PF(PIDX_iColor, dmColor),
    PF(PIDX_iDuplex, dmDuplex),
    PF(PIDX_iYResolution, dmYResolution),
    PF(PIDX_iTTOption, dmTTOption),
    PF(PIDX_iCollate, dmCollate),
    PF(PIDX_wSpecVersion, dmSpecVersion),
    PF(PIDX_wDriverVersion, dmDriverVersion),
    PF(PIDX_dwNup, dmNup),
    PF(PIDX_dwICMMethod, dmICMMethod),
    PF(PIDX_dwICMIntent, dmICMIntent),
    PF(PIDX_dwMediaType, dmMediaType),
    PF(PIDX_dwDitherType, dmDitherType),
    PF(PIDX_dwFields, dmFields),
};

constexpr PublicField kPublicBuffers[] = {
    PF(PIDX_strDeviceName, dmDeviceName),
    PF(PIDX_strFormName, dmFormName),
};
constexpr int kPublicBufferCapacity = 64;  // 32 UTF-16 units

// The printer's level-2 information, read whole into buffer. False when the
// spooler cannot answer.
bool ReadPrinterInfo(HANDLE printer, DWORD level, std::vector<BYTE>& buffer) {
  DWORD needed = 0;
  GetPrinterW(printer, level, nullptr, 0, &needed);
  if (needed == 0) return false;
  buffer.assign(needed, 0);
  return GetPrinterW(printer, level, buffer.data(), needed, &needed) != FALSE;
}

// The public DEVMODE a public layer works on: the bound one, or for a read
// the printer's stored one (kept alive in storage). Sets *available to the
// bytes that can be read from it. -3 when there is none.
int PublicSource(DEVMODEW* bound, HANDLE printer, bool bGet, std::vector<BYTE>& storage,
                 BYTE** source, std::size_t* available) {
  if (bound != nullptr) {
    *source = reinterpret_cast<BYTE*>(bound);
    *available = sizeof(DEVMODEW);
    return kOk;
  }
  if (!bGet || printer == nullptr) return kNoDevMode;
  if (!ReadPrinterInfo(printer, 2, storage) || storage.size() < sizeof(PRINTER_INFO_2W))
    return kNoDevMode;
  PRINTER_INFO_2W info;
  std::memcpy(&info, storage.data(), sizeof info);
  BYTE* dm = reinterpret_cast<BYTE*>(info.pDevMode);
  BYTE* begin = storage.data();
  BYTE* end = begin + storage.size();
  // The spooler's pointer must lie inside the buffer it filled.
  if (dm == nullptr || dm < begin || dm >= end) return kNoDevMode;
  *source = dm;
  *available = static_cast<std::size_t>(end - dm);
  return kOk;
}

}  // namespace

CDevModeBase::~CDevModeBase() {
  delete m_pBarCodeFont;
  m_pBarCodeFont = nullptr;
  delete m_pCMDFont;
  m_pCMDFont = nullptr;
  delete m_pImageProcess;
  m_pImageProcess = nullptr;
}

int CDevModeBase::GetDevModeSize() { return 0; }
int CDevModeBase::SetDefaultDevMode(void*) { return kOk; }
int CDevModeBase::ConvertDevMode(const DEVMODEW*, DEVMODEW*, const void*, void*, int) { return kOk; }

int CDevModeBase::InitDataPrivateDM(void* record) {
  m_pPrivateDM = record;
  return kOk;
}

int CDevModeBase::GetSetValue(int, void*, int, bool) { return kNotHandled; }
int CDevModeBase::GetSetBuffer(int, void*, int, int, bool) { return kNotHandled; }
int CDevModeBase::GetSetOptionValue(int, void*, int, bool) { return kNotHandled; }
int CDevModeBase::GetSetOptionBuffer(int, void*, int, int, bool) { return kNotHandled; }

void CDevModeBase::SetPrinterHandle(HANDLE printer) { m_hPrinter = printer; }

int CDevModeBase::InitDataPublicDM(DEVMODEW* publicDM) {
  m_pPublicDM = publicDM;
  return kOk;
}

int CDevModeBase::InitDataGetGPDIndex(void* context, GPDIndexCallback callback) {
  m_pGPDContext = context;
  m_pfnGetGPDIndex = callback;
  return kOk;
}

int CDevModeBase::GetSetPublicValue(int id, void* value, int, bool bGet) {
  std::vector<BYTE> storage;
  BYTE* source = nullptr;
  std::size_t available = 0;
  if (int r = PublicSource(m_pPublicDM, m_hPrinter, bGet, storage, &source, &available); r != kOk)
    return r;
  for (const PublicField& f : kPublicFields) {
    if (f.id != id) continue;
    if (f.offset + static_cast<std::size_t>(PropertyWidth(id)) > available) return kNoDevMode;
    return CopyValue(id, value, source + f.offset, bGet);
  }
  return kNotHandled;
}

int CDevModeBase::GetSetPublicBuffer(int id, void* buffer, int size, int, bool bGet) {
  std::vector<BYTE> storage;
  BYTE* source = nullptr;
  std::size_t available = 0;
  if (int r = PublicSource(m_pPublicDM, m_hPrinter, bGet, storage, &source, &available); r != kOk)
    return r;
  for (const PublicField& f : kPublicBuffers) {
    if (f.id != id) continue;
    if (f.offset + kPublicBufferCapacity > available) return kNoDevMode;
    return CopyBuffer(buffer, size, source + f.offset, kPublicBufferCapacity, bGet);
  }
  return kNotHandled;
}

// The stored record is the tail of the driver-private bytes of the printer's
// DEVMODE (Unidrv's own private part comes first). It is outside input: it
// goes through the conversion, which checks its signature, language and size
// words, so a damaged or foreign record reads as the defaults.
int CDevModeBase::ReadPrivateDevMode(std::vector<BYTE>& record) {
  const int size = GetDevModeSize();
  record.assign(static_cast<std::size_t>(size), 0);
  if (m_hPrinter == nullptr) return kNoDevMode;
  if (size <= 0) return kOk;

  // Without a per-user default the user works on the driver's defaults.
  DWORD userNeeded = 0;
  GetPrinterW(m_hPrinter, 9, nullptr, 0, &userNeeded);
  if (userNeeded < static_cast<DWORD>(size)) {
    SetDefaultDevMode(record.data());
    return kOk;
  }

  DWORD needed = 0;
  GetPrinterW(m_hPrinter, 2, nullptr, 0, &needed);
  if (needed <= static_cast<DWORD>(size)) {
    // No stored record can be in so small an answer.
    SetDefaultDevMode(record.data());
    return kOk;
  }
  std::vector<BYTE> info;
  if (!ReadPrinterInfo(m_hPrinter, 2, info) || info.size() < sizeof(PRINTER_INFO_2W))
    return kNoDevMode;
  PRINTER_INFO_2W header;
  std::memcpy(&header, info.data(), sizeof header);
  const BYTE* begin = info.data();
  const BYTE* end = begin + info.size();
  const BYTE* dm = reinterpret_cast<const BYTE*>(header.pDevMode);
  if (dm != nullptr && dm >= begin && end - dm >= static_cast<std::ptrdiff_t>(sizeof(DEVMODEW))) {
    DEVMODEW pub;
    std::memcpy(&pub, dm, sizeof pub);
    const std::size_t extraEnd = std::size_t{pub.dmSize} + pub.dmDriverExtra;
    if (pub.dmDriverExtra >= size && extraEnd <= static_cast<std::size_t>(end - dm)) {
      const BYTE* stored = dm + extraEnd - size;
      return ConvertDevMode(nullptr, nullptr, stored, record.data(), size);
    }
  }
  SetDefaultDevMode(record.data());
  return kOk;
}

CBarCodeFontBase& CDevModeBase::BarCodeFont() const {
  return m_pBarCodeFont != nullptr ? *m_pBarCodeFont : SharedNullBarCodeFont();
}
CCMDFontBase& CDevModeBase::CMDFont() const {
  return m_pCMDFont != nullptr ? *m_pCMDFont : SharedNullCMDFont();
}
CImageProcessBase& CDevModeBase::ImageProcess() const {
  return m_pImageProcess != nullptr ? *m_pImageProcess : SharedNullImageProcess();
}

// ---------------------------------------------------------------------------

int CDevMode_Null::SetDefaultDevMode(void*) { return kNotSupported; }
int CDevMode_Null::ConvertDevMode(const DEVMODEW*, DEVMODEW*, const void*, void*, int) {
  return kNotSupported;
}
int CDevMode_Null::InitDataPrivateDM(void*) { return kNotSupported; }
// The one null object is shared by every printer without a usable model: a
// handle stored here would answer for the wrong printer and outlive its
// ClosePrinter.
void CDevMode_Null::SetPrinterHandle(HANDLE) {}

CDevModeBase& SharedNullDevMode() {
  static CDevMode_Null devMode;
  return devMode;
}
