// A new printer's paper and default settings.
#include "setup/engine/new_printer_settings.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "core/devmode/devmode_record.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"
#include "platform/ddk/unidrv_ui.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_files.h"
#include "platform/spooler/devcaps.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/spooler.h"
#include "setup/app/machine_check.h"
#include "setup/app/printer_reads.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/engine/status_monitor.h"
#include "setup/usb/usb_driver_setup.h"
#include "setup/usb/version_compare.h"

namespace setup {

namespace {

// Each slot that DC_PAPERNAMES fills is 64 units wide, and a name that fills its slot has no
// terminator.
constexpr int kPaperNameUnits = 64;

// Six integers "length,width,left,right,top,bottom"; a missing one is -1.
void ReadPaperInfo(const std::u16string& text, StockInfo* s) {
  // The text begins with the length, so height is filled first.
  int32_t* fields[] = {&s->height, &s->width, &s->left, &s->right, &s->top, &s->bottom};
  std::size_t pos = 0;
  for (int32_t* f : fields) {
    // Once a piece had no comma, pos is past the end and each later field becomes -1. For example,
    // "2100,2970" sets height 2100, width 2970 and all four margins to -1. An empty piece, as in
    // "2100,,0", reads as 0, not -1.
    if (pos > text.size()) {
      *f = -1;
      continue;
    }
    const std::size_t comma = text.find(u',', pos);
    const std::string piece = kov::Utf16ToUtf8(text.substr(pos, comma == std::u16string::npos ? std::u16string::npos
                                                                                               : comma - pos));
    *f = static_cast<int32_t>(std::strtol(piece.c_str(), nullptr, 10));
    pos = comma == std::u16string::npos ? text.size() + 1 : comma + 1;
  }
}

// Zero and negative values other than -1 pass; only an absent field's -1 or an empty name makes a
// paper incomplete.
bool Complete(const StockInfo& s) {
  return !s.paperName.empty() && s.width != -1 && s.height != -1 && s.left != -1 && s.right != -1 && s.top != -1 &&
         s.bottom != -1;
}

}  // namespace

CNewPrinterSettings::CNewPrinterSettings(std::u16string model, std::u16string printer, std::u16string gpd)
    : m_strPrinterModel(std::move(model)), m_szPrinterName(std::move(printer)), mGPDFileName(std::move(gpd)) {}

CNewPrinterSettings::~CNewPrinterSettings() { Release(); }

// The frame handle survives Release, so a later InitDevmode reuses it through MakeFrameHandle;
// only the printer handle, the level-9 buffer and the bound flag go.
void CNewPrinterSettings::Release() {
  if (m_hPrinter) ClosePrinter(m_hPrinter);
  m_hPrinter = nullptr;
  m_pInfo9.clear();
  m_bound = false;
}

// The DEVMODE lives inside m_pInfo9, so the pointer is only good until Release or the next
// InitDevmode.
DEVMODEW* CNewPrinterSettings::DevMode() const {
  if (!m_bound) return nullptr;
  return reinterpret_cast<const PRINTER_INFO_9W*>(m_pInfo9.data())->pDevMode;
}

// Answers 0 when nothing is bound; otherwise it answers whatever the call leaves in value.
DWORD CNewPrinterSettings::ReadProperty(int id) {
  DWORD value = 0;
  if (m_bound) CGlobalDLL_Kelvo::GetInstance()->GetPropertyData(m_pFrameHandle->Get(), id, &value);
  return value;
}

bool CNewPrinterSettings::InitDevmode() {
  CSetupLogger& log = GetSetupLogger();
  // A showing after another opens the printer afresh: what the previous
  // showing held is released first.
  Release();
  // The frame handle needs the driver name read from the printer. The level-9 record is read
  // through the handle that OpenAndStorePrinter leaves open in m_hPrinter.
  if (!MakeFrameHandle() || !OpenAndStorePrinter()) return false;
  m_pInfo9 = PrinterLevel(m_hPrinter, 9);
  const int size9 = static_cast<int>(m_pInfo9.size());
  CGlobalDLL_Kelvo* kelvo = CGlobalDLL_Kelvo::GetInstance();
  // -5 is logged as the size when the driver DLL is not available or the frame handle is empty.
  if (!kelvo->Available() || m_pFrameHandle->Get() == nullptr) {
    log.Error(u"CParamConfig::InitDevmode Failed---nDevmodeSize:%d,dwInfo9Size:%d", -5, size9);
    return false;
  }
  const int n = kelvo->GetDevModeSize(m_pFrameHandle->Get());
  // n is the driver's private record size; the level-9 buffer must be at least that big before
  // DriversDevMode checks where the DEVMODE lies.
  DEVMODEW* dm = n > 0 && size9 >= n ? DriversDevMode(n) : nullptr;
  if (dm == nullptr) {
    log.Error(u"CParamConfig::InitDevmode Failed---nDevmodeSize:%d,dwInfo9Size:%d", n, size9);
    return false;
  }
  log.Error(u"CParamConfig::InitDevmode Success---nDevmodeSize:%d,dwInfo9Size:%d", n, size9);
  kelvo->InitDataPublicDM(m_pFrameHandle->Get(), dm);
  // The private part starts right after the public fields, dmSize bytes from the DEVMODE's start.
  kelvo->InitDataPrivateDM(m_pFrameHandle->Get(), reinterpret_cast<BYTE*>(dm) + dm->dmSize);
  m_bound = true;
  return true;
}

bool CNewPrinterSettings::MakeFrameHandle() {
  if (m_pFrameHandle) return true;
  // An empty name, or one starting with "0" (setup.ini's not-set value), gives no frame handle.
  if (m_szPrinterName.empty() || m_szPrinterName[0] == u'0') return false;
  // This separate open only reads the driver name and is closed before the frame handle is built;
  // m_hPrinter is not involved.
  HANDLE h = OpenPrinterAllAccess(m_szPrinterName);
  if (h == nullptr) return false;
  const std::vector<BYTE> level2 = PrinterLevel(h, 2);
  ClosePrinter(h);
  if (level2.empty()) return false;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(level2.data());
  m_pFrameHandle = std::make_unique<CFramePrinterHandle>(m_szPrinterName.c_str(), info->pDriverName);
  return true;
}

bool CNewPrinterSettings::OpenAndStorePrinter() {
  m_hPrinter = OpenPrinterAllAccess(m_szPrinterName);
  if (m_hPrinter == nullptr) return false;
  std::vector<BYTE> level2 = PrinterLevel(m_hPrinter, 2);
  if (level2.empty()) {
    Release();
    return false;
  }
  m_szPortName = Text(reinterpret_cast<PRINTER_INFO_2W*>(level2.data())->pPortName);
  // The level-2 record just read is written back unchanged. When the spooler refuses the write,
  // the handle is released and the open counts as failed.
  if (!SetPrinterW(m_hPrinter, 2, level2.data(), 0)) {
    Release();
    return false;
  }
  return true;
}

DEVMODEW* CNewPrinterSettings::DriversDevMode(int privateSize) {
  // The private part is bound only when the DEVMODE is there and holds
  // exactly the driver's private record, with its signature.
  DEVMODEW* dm = m_pInfo9.size() >= sizeof(PRINTER_INFO_9W) ? reinterpret_cast<PRINTER_INFO_9W*>(m_pInfo9.data())->pDevMode
                                                            : nullptr;
  const BYTE* begin = m_pInfo9.data();
  const BYTE* end = begin + m_pInfo9.size();
  const BYTE* at = reinterpret_cast<const BYTE*>(dm);
  // The DEVMODE must start inside the buffer, and its public part plus exactly privateSize bytes
  // of private part must end inside it. For example, with dmSize 220 and a private size of 512,
  // 732 bytes from its start must lie in the buffer.
  const bool fits = dm != nullptr && at >= begin && at + sizeof(DEVMODEW) <= end && dm->dmDriverExtra == privateSize &&
                    at + dm->dmSize + dm->dmDriverExtra <= end;
  if (!fits) return nullptr;
  DWORD signature = 0;
  // The signature is the second DWORD of the private part; memcpy reads it without assuming
  // alignment.
  std::memcpy(&signature, at + dm->dmSize + 4, sizeof signature);
  return signature == kPrivateDevModeSignature ? dm : nullptr;
}

// Answers the driver's papers with sizes in tenths of a millimetre, as DC_PAPERSIZE gives them.
// The list stays empty without a handle or when the three DeviceCapabilities answers disagree on
// the count.
void CNewPrinterSettings::GetStocksInfo(std::vector<StockInfo>* list) {
  list->clear();
  if (m_hPrinter == nullptr) return;
  const std::vector<BYTE> level2 = PrinterLevel(m_hPrinter, 2);
  if (level2.empty()) return;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(level2.data());
  const int count = DeviceCapabilitiesW(info->pPrinterName, info->pPortName, DC_PAPERNAMES, nullptr, nullptr);
  if (count <= 0) return;
  std::vector<WCHAR> names(static_cast<std::size_t>(count) * kPaperNameUnits, 0);
  std::vector<POINTL> sizes(count);
  std::vector<WORD> papers(count);
  if (DeviceCapabilitiesW(info->pPrinterName, info->pPortName, DC_PAPERNAMES, names.data(), nullptr) != count ||
      DeviceCapabilitiesW(info->pPrinterName, info->pPortName, DC_PAPERSIZE,
                          reinterpret_cast<LPWSTR>(sizes.data()), nullptr) != count ||
      DeviceCapabilitiesW(info->pPrinterName, info->pPortName, DC_PAPERS, reinterpret_cast<LPWSTR>(papers.data()),
                          nullptr) != count)
    return;
  for (int i = 0; i < count; ++i) {
    StockInfo s;
    // The length is bounded to the slot, so a 64-unit name without a terminator still ends at its
    // slot.
    s.paperName = std::u16string(&names[i * kPaperNameUnits], kov::U16LenBounded(&names[i * kPaperNameUnits], kPaperNameUnits));
    s.width = sizes[i].x;
    s.height = sizes[i].y;
    s.paperID = papers[i];
    DWORD needed = 0;
    // The first call only asks for the size; a zero size counts as no form.
    GetFormW(m_hPrinter, s.paperName.data(), 1, nullptr, 0, &needed);
    std::vector<BYTE> form(needed ? needed : 1);
    const BOOL found = needed && GetFormW(m_hPrinter, s.paperName.data(), 1, form.data(), needed, &needed);
    if (found) {
      const auto* f = reinterpret_cast<const FORM_INFO_1W*>(form.data());
      // Form coordinates are in thousandths of a millimetre, so dividing by 100 gives the paper's
      // tenths. For example, a width of 2100 and an imageable right edge of 205000 give a right
      // margin of 2100 - 2050 = 50.
      s.left = f->ImageableArea.left / 100;
      s.top = f->ImageableArea.top / 100;
      s.right = s.width - f->ImageableArea.right / 100;
      s.bottom = s.height - f->ImageableArea.bottom / 100;
    } else {
      // Only the user-defined paper takes the custom size; a paper of the
      // data file with no spooler form keeps the size the driver gives it.
      if (s.paperID == kUserDefinedPaper) {
        s.width = static_cast<int32_t>(ReadProperty(PIDX_iCustomerPaperWidth));
        s.height = static_cast<int32_t>(ReadProperty(PIDX_iCustomerPaperHeight));
      }
      // Without a spooler form every margin is 0.
      s.left = s.top = s.right = s.bottom = 0;
    }
    GetSetupLogger().Trace(u"CParamConfig::GetStocksInfo-flag:%d--%s:%d,%d,%d", static_cast<int>(found),
                           s.paperName.c_str(), s.width, s.height, static_cast<int>(s.paperID));
    list->push_back(std::move(s));
  }
}

// Only the names are filled; sizes and margins keep StockInfo's defaults.
void CNewPrinterSettings::GetSpoolerForms(std::vector<StockInfo>* list) {
  list->clear();
  if (m_hPrinter == nullptr) return;
  DWORD needed = 0, count = 0;
  EnumFormsW(m_hPrinter, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed ? needed : 1);
  if (!needed || !EnumFormsW(m_hPrinter, 1, buf.data(), needed, &needed, &count)) return;
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buf.data());
  for (DWORD i = 0; i < count; ++i) {
    StockInfo s;
    s.paperName = Text(forms[i].pName);
    list->push_back(std::move(s));
  }
}

// A paper with an empty name or any field at -1 adds no form.
bool CNewPrinterSettings::AddForm(const StockInfo& p, const char16_t* failureLog) {
  if (!Complete(p) || m_hPrinter == nullptr) return false;
  std::u16string name = p.paperName;
  FORM_INFO_1W form{};
  form.Flags = FORM_USER;
  form.pName = name.data();
  // Tenths of a millimetre become the form's thousandths. The imageable area's right and bottom
  // are edges, not margins: width 800 with a right margin of 20 gives 78000, the reverse of
  // GetStocksInfo.
  form.Size = {p.width * 100, p.height * 100};
  form.ImageableArea = {p.left * 100, p.top * 100, (p.width - p.right) * 100, (p.height - p.bottom) * 100};
  if (AddFormW(m_hPrinter, 1, reinterpret_cast<LPBYTE>(&form))) return true;
  // failureLog is a format whose one %s takes the paper name.
  GetSetupLogger().Error(failureLog, name.c_str());
  return false;
}

bool CNewPrinterSettings::AddStock() { return AddForm(m_CurPaper, u"CParamConfig::AddStock Failed---formname:%s"); }

bool CNewPrinterSettings::AddIniStock(const std::u16string& section, int count) {
  for (int n = 1; n <= count; ++n) {
    StockInfo s;
    // Entries are read as PaperName1 and Paperinfo1, then PaperName2 and so on; the first empty
    // name or info ends the reading with true.
    s.paperName = ReadSetupString(section.c_str(), (u"PaperName" + Number(n)).c_str(), u"", 256);
    if (s.paperName.empty()) return true;
    const std::u16string info = ReadSetupString(section.c_str(), (u"Paperinfo" + Number(n)).c_str(), u"", 256);
    if (info.empty()) return true;
    ReadPaperInfo(info, &s);
    // Reading ends with false on an incomplete entry, on the user-defined paper's name, or on a
    // name already in m_vecForms (compared without case). Forms added for earlier entries stay.
    if (!Complete(s)) return false;
    if (kov::U16EqualNoCase(s.paperName, kUserDefinedPaperName)) return false;
    for (const StockInfo& f : m_vecForms)
      if (kov::U16EqualNoCase(f.paperName, s.paperName)) return false;
    if (!AddForm(s, u"CParamConfig::AddIniStock Failed---formname:%s")) return false;
  }
  return true;
}

void CNewPrinterSettings::AddModelStocks() {
  // A positive PaperNum takes the numbered entries; otherwise the section's single paper is read
  // from plain keys.
  const int count = static_cast<int>(ReadSetupInt(m_strPrinterModel.c_str(), u"PaperNum", 0));
  if (count > 0) {
    AddIniStock(m_strPrinterModel, count);
    return;
  }
  const char16_t* model = m_strPrinterModel.c_str();
  StockInfo s;
  s.paperName = ReadSetupString(model, u"PaperName", u"", 256);
  // Absent keys read -1, which Complete refuses, so such a model adds no form; the result is not
  // checked either way.
  s.height = static_cast<int32_t>(ReadSetupInt(model, u"PaperHeight", -1));
  s.width = static_cast<int32_t>(ReadSetupInt(model, u"PaperWidth", -1));
  s.left = static_cast<int32_t>(ReadSetupInt(model, u"LeftMargin", -1));
  s.right = static_cast<int32_t>(ReadSetupInt(model, u"RightMargin", -1));
  s.top = static_cast<int32_t>(ReadSetupInt(model, u"TopMargin", -1));
  s.bottom = static_cast<int32_t>(ReadSetupInt(model, u"BottomMargin", -1));
  AddForm(s, u"CParamConfig::AddStock Failed---formname:%s");
}

std::u16string CNewPrinterSettings::GetDefFormName() {
  // The data file is looked for in the W64 or W32 folder beside the program, chosen by IsWow64.
  const std::u16string path = GetExeDir() + (IsWow64() ? u"W64\\" : u"W32\\") + mGPDFileName;
  GetSetupLogger().Trace(u"CParamConfig::GetDefFormName---strGPDPath:%s", path.c_str());
  std::string text;
  // A driver description is text of a few hundred kilobytes.
  constexpr DWORD kMaxGpdBytes = 16u << 20;
  if (!ReadPackageFile(path, kMaxGpdBytes, &text)) return std::u16string();
  std::istringstream in(text);
  std::string line, option;
  // Every line has its spaces removed and a trailing CR cut before it is tested. Each search goes
  // on from the line after the previous match.
  auto next = [&](auto matches) {
    while (std::getline(in, line)) {
      std::erase(line, ' ');
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (matches()) return true;
    }
    return false;
  };
  // Takes the text after the first colon, or empty when the line has none.
  auto after = [&] { const std::size_t c = line.find(':'); return c == std::string::npos ? std::string() : line.substr(c + 1); };
  // The chain runs: the PaperSize feature line, its *DefaultOption value, the *Option line with
  // that value, then the next *Name line. For example, "*DefaultOption: A4", "*Option: A4" and
  // "*Name: "A4"" answer "A4" with its quotes, which SetDefStock strips. Any step not found
  // answers empty.
  if (!next([&] { return line.find("*Feature") != std::string::npos && line.find("PaperSize") != std::string::npos; }))
    return std::u16string();
  if (!next([&] { return line.find("*DefaultOption") != std::string::npos; })) return std::u16string();
  option = after();
  if (!next([&] { return line.find("*Option") != std::string::npos && after() == option; })) return std::u16string();
  if (!next([&] { return line.find("*Name") != std::string::npos; })) return std::u16string();
  return kov::Utf8ToUtf16(after());
}

void CNewPrinterSettings::SetDefStock() {
  std::u16string name = GetDefFormName();
  GetSetupLogger().Trace(u"CParamConfig::SetDefStock---strFormName:%s", name.c_str());
  if (m_vecStocks.empty()) return;  // nothing to choose from: the paper stays as it is
  // An empty name from the data file takes the first stock.
  if (name.empty()) {
    m_CurPaper = m_vecStocks.front();
    return;
  }
  // A nonzero DefaultNo overrides the data file: the model's PaperName<DefaultNo> becomes the
  // name, and an absent one falls back to the first stock.
  const int number = static_cast<int>(ReadSetupInt(m_strPrinterModel.c_str(), u"DefaultNo", 0));
  if (number != 0) {
    const std::u16string chosen =
        ReadSetupString(m_strPrinterModel.c_str(), (u"PaperName" + Number(number)).c_str(), u"", 256);
    if (chosen.empty()) {
      m_CurPaper = m_vecStocks.front();
      return;
    }
    name = chosen;
  }
  // Keeps only the text after the first quote, then removes every quote, so "\"A4\"" becomes A4.
  const std::size_t quote = name.find(u'"');
  if (quote != std::u16string::npos) name = name.substr(quote + 1);
  std::erase(name, u'"');
  // The first exact match wins; when no stock carries the name, the first stock stays chosen.
  m_CurPaper = m_vecStocks.front();
  for (const StockInfo& s : m_vecStocks)
    if (s.paperName == name) {
      m_CurPaper = s;
      break;
    }
}

void CNewPrinterSettings::SetCurrentStocks() {
  DEVMODEW* dm = DevMode();
  if (dm == nullptr) return;
  CSetupLogger& log = GetSetupLogger();
  log.Trace(u"SetCurrentStocks::paperId:%d;m_CurPaper.paperID:%d,width:%d,height:%d", static_cast<int>(dm->dmPaperSize),
            static_cast<int>(m_CurPaper.paperID), m_CurPaper.width, m_CurPaper.height);
  // The user-defined paper is given by width and length and drops the form name; any other paper
  // is given by form name and drops the width and length fields.
  if (m_CurPaper.paperID == kUserDefinedPaper) {
    dm->dmFields = (dm->dmFields | DM_PAPERWIDTH | DM_PAPERLENGTH) & ~DM_FORMNAME;
  } else {
    dm->dmFields = (dm->dmFields & ~(DM_PAPERWIDTH | DM_PAPERLENGTH)) | DM_FORMNAME;
  }
  dm->dmPaperSize = static_cast<SHORT>(m_CurPaper.paperID);
  // The sizes, in tenths of a millimetre, are narrowed to SHORT.
  dm->dmPaperLength = static_cast<SHORT>(m_CurPaper.height);
  dm->dmPaperWidth = static_cast<SHORT>(m_CurPaper.width);
  // The form name field holds 31 characters and its terminator.
  std::memset(dm->dmFormName, 0, sizeof dm->dmFormName);
  kov::U16CopyTruncated(dm->dmFormName, kFormNameUnits + 1, m_CurPaper.paperName);
  PRINTER_INFO_9W info{dm};
  // The record is written here. For the user-defined paper the custom size then goes to the
  // driver's properties. Finally DM_PAPERSIZE is set and the record is written once more.
  SetPrinterW(m_hPrinter, 9, reinterpret_cast<LPBYTE>(&info), 0);
  if (m_CurPaper.paperID == kUserDefinedPaper) {
    CGlobalDLL_Kelvo* kelvo = CGlobalDLL_Kelvo::GetInstance();
    DWORD height = static_cast<DWORD>(m_CurPaper.height), width = static_cast<DWORD>(m_CurPaper.width);
    kelvo->SetPropertyData(m_pFrameHandle->Get(), PIDX_iCustomerPaperHeight, &height);
    kelvo->SetPropertyData(m_pFrameHandle->Get(), PIDX_iCustomerPaperWidth, &width);
  }
  log.Trace(u"SetCurrentStocks::%s,%d,%d", Text(dm->dmFormName).c_str(), static_cast<int>(dm->dmPaperLength),
            static_cast<int>(dm->dmPaperWidth));
  dm->dmFields |= DM_PAPERSIZE;
  SetPrinterW(m_hPrinter, 9, reinterpret_cast<LPBYTE>(&info), 0);
}

bool CNewPrinterSettings::SaveAllOption() {
  CSetupLogger& log = GetSetupLogger();
  // Cleared first, so it reports only on this call.
  m_paperRefused = false;
  if (!m_bound) {
    // Nothing is bound to write into: the printer keeps its settings.
    log.Error(u"CParamConfig::SaveAllOption---the printer's settings are not open");
    return false;
  }
  auto find = [&](const std::u16string& name) -> const StockInfo* {
    for (const StockInfo& s : m_vecStocks)
      if (s.paperName == name) return &s;
    return nullptr;
  };
  // A paper missing from the driver's list is added as a form and the list is read afresh. The
  // re-read copy, carrying the driver's id, then replaces the current paper.
  if (find(m_CurPaper.paperName) == nullptr) {
    const uint16_t previousId = m_CurPaper.paperID;
    AddStock();
    GetStocksInfo(&m_vecStocks);
    if (const StockInfo* added = find(m_CurPaper.paperName)) {
      m_CurPaper = *added;
    } else {
      // The new paper is not the driver's: the printer keeps the paper the
      // number stands for, under its own name.
      log.Error(u"CParamConfig::SaveAllOption---paper %s not added", m_CurPaper.paperName.c_str());
      m_paperRefused = true;
      const StockInfo* kept = nullptr;
      // Keeps the last paper with the previous id. With none, the list's first paper is used; an
      // empty list leaves the current paper as it was.
      for (const StockInfo& s : m_vecStocks)
        if (s.paperID == previousId) kept = &s;
      if (kept == nullptr && !m_vecStocks.empty()) kept = &m_vecStocks.front();
      if (kept) m_CurPaper = *kept;
    }
  }
  log.Trace(u"CParamConfig::SaveAllOption--stock info:paperID:%d,paperName:%s,width:%d,height:%d,top:%d,bottom:%d,"
            u"left:%d,right:%d",
            static_cast<int>(m_CurPaper.paperID), m_CurPaper.paperName.c_str(), m_CurPaper.width, m_CurPaper.height,
            m_CurPaper.top, m_CurPaper.bottom, m_CurPaper.left, m_CurPaper.right);
  SetCurrentStocks();
  CGlobalDLL_Kelvo* kelvo = CGlobalDLL_Kelvo::GetInstance();
  const struct {
    int id;
    BYTE value;
  } options[] = {{PIDX_bOperationMode, m_btPaperOutMode}, {PIDX_bThermal, m_btMediaType}, {PIDX_bPaperType, m_btPaperType}};
  for (const auto& o : options) {
    DWORD current = 0;
    kelvo->GetPropertyData(m_pFrameHandle->Get(), o.id, &current);
    // Only a property's low byte is compared, and a property is written only when it differs from
    // the chosen value.
    if (static_cast<BYTE>(current) != o.value) {
      DWORD value = o.value;
      kelvo->SetPropertyData(m_pFrameHandle->Get(), o.id, &value);
    }
  }
  log.Trace(u"CParamConfig::SaveAllOption--Advance info:paperOutMode:%d,mediaType:%d,paperType:%d",
            static_cast<int>(m_btPaperOutMode), static_cast<int>(m_btMediaType), static_cast<int>(m_btPaperType));
  PRINTER_INFO_9W info{DevMode()};
  SetPrinterW(m_hPrinter, 9, reinterpret_cast<LPBYTE>(&info), 0);
  // The settings are released after the final write, so DevMode answers null until InitDevmode
  // opens them again.
  Release();
  // The Start menu link is made only when the tray is enabled and InstallTrayEXE copied a newer
  // program.
  if (m_nEnableTray != 0 && InstallTrayEXE()) CreateStartMenuLink();
  return true;
}

namespace {

// The status monitor as installed under the program files folder and as the
// package has it, with their versions (the installed one "0.0.0.0" when
// there is no such folder), traced.
struct StatusMonitorFiles {
  std::u16string installed, package, installedVersion, packageVersion;
};
StatusMonitorFiles ReadStatusMonitorFiles(const std::u16string& programFiles) {
  StatusMonitorFiles f;
  f.installed = programFiles.empty() ? std::u16string() : programFiles + kStatusMonitorFolder + kStatusMonitorProgram;
  f.package = ExePath(std::u16string(u"Resource\\") + kStatusMonitorProgram);
  f.installedVersion = f.installed.empty() ? u"0.0.0.0" : GetFileVersionString(f.installed);
  f.packageVersion = GetFileVersionString(f.package);
  GetSetupLogger().Trace(u"nCurUsbVersion %s;nSysUsbVersion %s", f.packageVersion.c_str(), f.installedVersion.c_str());
  return f;
}

}  // namespace

bool CNewPrinterSettings::PackageMonitorIsNewer() const {
  const StatusMonitorFiles f = ReadStatusMonitorFiles(GetProgramFilesDir());
  // True when the installed version is lower than the package's, including when there is no
  // program files folder.
  return CompareVersionTexts(f.installedVersion, f.packageVersion) < 0;
}

bool CNewPrinterSettings::InstallTrayEXE() {
  CSetupLogger& log = GetSetupLogger();
  const std::u16string programFiles = GetProgramFilesDir();
  if (programFiles.empty()) {
    // Without the folder the program would land in the drive's root.
    log.Error(u"InstallTrayEXE::no program files folder");
    return false;
  }
  const std::u16string folder = programFiles + kStatusMonitorFolder;
  const StatusMonitorFiles f = ReadStatusMonitorFiles(programFiles);
  const std::u16string& installed = f.installed;
  const std::u16string& package = f.package;
  const std::u16string& installedVersion = f.installedVersion;
  const std::u16string& packageVersion = f.packageVersion;
  // Versions compare part by part (1.10 is newer than 1.9).
  if (CompareVersionTexts(installedVersion, packageVersion) >= 0) {
    log.Trace(u"InstallTrayEXE::You don't need to update tray");
    return false;
  }
  if (!IsZeroVersion(installedVersion)) {
    // A running monitor is given ten seconds to exit.
    if (!StopStatusMonitor(kStatusMonitorExitWaitMs)) log.Error(u"InstallTrayEXE::the status monitor did not exit");
  }
  // The folder may already exist; the result is not checked, and the copy decides.
  CreateDirectoryW(folder.c_str(), nullptr);
  // The copy overwrites the older installed program.
  if (!CopyFileW(package.c_str(), installed.c_str(), FALSE)) {
    log.Error(u"InstallTrayEXE::CopyFile failed:%d", static_cast<int>(GetLastError()));
    return false;
  }
  HKEY run = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, CSetupRegKey::AccessMask(), &run) == ERROR_SUCCESS) {
    // The value's size counts the terminator, in bytes.
    RegSetValueExW(run, u"Status Monitor", 0, REG_SZ, reinterpret_cast<const BYTE*>(installed.c_str()),
                   static_cast<DWORD>((installed.size() + 1) * sizeof(char16_t)));
    RegCloseKey(run);
  }
  // True follows a successful copy; neither the Run value nor the program's start is checked.
  ShellExecuteW(nullptr, u"open", installed.c_str(), nullptr, nullptr, SW_SHOWMINIMIZED);
  return true;
}

bool CNewPrinterSettings::CreateStartMenuLink() {
  CSetupLogger& log = GetSetupLogger();
  WCHAR programs[MAX_PATH] = {};
  const std::u16string programFiles = GetProgramFilesDir();
  // Uses the all-users Start menu programs folder; no link is made without it or without the
  // program files folder.
  if (!SHGetSpecialFolderPathW(nullptr, programs, CSIDL_COMMON_PROGRAMS, TRUE) || programs[0] == 0 ||
      programFiles.empty()) {
    log.Error(u"Create start menu failed!");
    return false;
  }
  const std::u16string folder = Text(programs) + kStatusMonitorFolder;
  // An existing folder is not logged; other failures are logged and the link is still attempted.
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != static_cast<DWORD>(ERROR_ALREADY_EXISTS))
    log.Error(u"CreateDirectory failed:wstrStartMenuPath:%s,err:%d", folder.c_str(), static_cast<int>(GetLastError()));
  CoInitialize(nullptr);
  IShellLinkW* link = nullptr;
  if (CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                       reinterpret_cast<void**>(&link)) != S_OK) {
    log.Error(u"Create start menu failed!");
    return false;
  }
  // The link points to the path InstallTrayEXE copies to.
  const std::u16string target = programFiles + kStatusMonitorFolder + kStatusMonitorProgram;
  link->SetPath(target.c_str());
  link->SetDescription(u"TUStatusMonitor");
  IPersistFile* file = nullptr;
  if (link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)) != S_OK) {
    log.Error(u"QueryInterface failed!");
    link->Release();
    return false;
  }
  const std::u16string path = folder + u"TUStatusMonitor.lnk";
  // Answers whether the link file was saved.
  const bool saved = file->Save(path.c_str(), TRUE) == S_OK;
  file->Release();
  link->Release();
  return saved;
}

}  // namespace setup
