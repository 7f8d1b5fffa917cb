// A printer's property sheet opened as Unidrv's UI side and the common
// property sheet UI open it (see printer_sheet.h).
#include "host/sheets/printer_sheet.h"

#include <cstring>
#include <optional>

#include "core/property/pidx.h"
#include "host/sheets/property_snapshot.h"
#include "host/unidrv/job/job_machine.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/errors.h"
#include "platform/base/strings.h"
#include "platform/kernel/process.h"
#include "platform/kernel/system_texts.h"
#include "platform/resources/res_format.h"
#include "platform/spooler/spooler.h"
#include "platform/user/user.h"

namespace kovhost {
namespace {

std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

// The running program's own process id, before any sheet changed it.
DWORD OwnProcessId() {
  // The function-local static is read once, on the first call, and every later call returns that
  // same id even after a sheet has made another simulated process the running one.
  static const DWORD pid = GetCurrentProcessId();
  return pid;
}

// Unidrv's standard tabs: a title and lines of "label: value".
struct StandardPage {
  std::u16string title;
  std::vector<std::pair<std::u16string, std::u16string>> lines;
};

constexpr SHORT kStandardPageWidth = 315;   // dialog units, as the plug-in's pages
constexpr SHORT kStandardPageHeight = 293;
constexpr SHORT kLineHeight = 14;

// Each line becomes two Static items on one row: the label at x 12 (80 wide), the value at x 96
// (200 wide), with ids counting up from 100 and rows from y 12 in steps of 14. For example, two
// lines give ids 100 and 101 at y 12, then 102 and 103 at y 26. The page size is fixed, and rows
// are not checked against it.
std::vector<BYTE> StandardTemplate(const StandardPage& page) {
  kov::DialogTemplate t;
  t.style = DS_SETFONT | WS_CHILD;
  t.cx = kStandardPageWidth;
  t.cy = kStandardPageHeight;
  t.title = page.title;
  t.face = u"MS Shell Dlg";
  SHORT y = 12;
  DWORD id = 100;
  for (const auto& [label, value] : page.lines) {
    kov::DialogItemTemplate l;
    l.style = WS_CHILD | WS_VISIBLE;
    l.x = 12, l.y = y, l.cx = 80, l.cy = 8, l.id = id++;
    l.classAtom = 0x82;  // Static
    l.title = label;
    t.items.push_back(l);
    // The copy keeps the label's style, y and height; only the position, width, id and text
    // change.
    kov::DialogItemTemplate v = l;
    v.x = 96, v.cx = 200, v.id = id++;
    v.title = value;
    t.items.push_back(v);
    y = static_cast<SHORT>(y + kLineHeight);
  }
  return kov::WriteDialogTemplate(t);
}

// Answering TRUE only to WM_INITDIALOG lets the dialog manager set the default focus; every other
// message gets default handling, since these pages hold only static text.
INT_PTR StandardPageProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

std::u16string OrientationText(const DEVMODEW* dm) {
  // A null DEVMODE, or any orientation other than landscape (2), reads as Portrait.
  return dm && dm->dmOrientation == 2 ? u"Landscape" : u"Portrait";
}

}  // namespace

// The printer's own DEVMODE (level 2), brought to the plug-in's layout; a
// fresh one when the printer has none.
std::vector<BYTE> PrinterDevMode(UnidrvUiHost& host) {
  std::vector<BYTE> stored;
  DWORD needed = 0;
  // The first call only asks for the size; the check below makes sure a whole PRINTER_INFO_2W fits
  // before the real read.
  GetPrinterW(host.Printer(), 2, nullptr, 0, &needed);
  if (needed >= sizeof(PRINTER_INFO_2W)) {
    std::vector<BYTE> buffer(needed);
    if (GetPrinterW(host.Printer(), 2, buffer.data(), needed, &needed)) {
      const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->pDevMode;
      if (dm != nullptr && dm->dmSize >= sizeof(DEVMODEW)) {
        const BYTE* begin = reinterpret_cast<const BYTE*>(dm);
        // The copy is the public part plus the driver's extra bytes. It is taken only when it lies
        // wholly inside the returned buffer; otherwise stored stays empty and a default is made
        // below.
        const std::size_t size = std::size_t{dm->dmSize} + dm->dmDriverExtra;
        if (begin + size <= buffer.data() + buffer.size()) stored.assign(begin, begin + size);
      }
    }
  }
  // This plug-in object exists only for the merge or default and is released on both the normal
  // and the throwing path.
  IPrintOemUI2* plugin = host.CreatePlugin();
  try {
    // OEMDM_MERGE brings a stored DEVMODE to the plug-in's layout; with nothing stored the plug-in
    // builds a default.
    if (stored.empty())
      stored = host.DefaultDevMode(plugin);
    else
      host.DevMode(plugin, OEMDM_MERGE, &stored);
  } catch (...) {
    plugin->Release();
    throw;
  }
  plugin->Release();
  return stored;
}

void StorePrinterDevMode(UnidrvUiHost& host, const std::vector<BYTE>& dm) {
  // A writable copy, because pDevMode is a non-const pointer; it must live until SetPrinterW
  // returns.
  std::vector<BYTE> image(dm);
  PRINTER_INFO_2W info{};
  std::vector<BYTE> current;
  DWORD needed = 0;
  GetPrinterW(host.Printer(), 2, nullptr, 0, &needed);
  if (needed >= sizeof(PRINTER_INFO_2W)) {
    current.resize(needed);
    // When the read fails, info stays zeroed apart from pDevMode set below.
    if (GetPrinterW(host.Printer(), 2, current.data(), needed, &needed))
      info = *reinterpret_cast<const PRINTER_INFO_2W*>(current.data());  // the other fields stay
  }
  info.pDevMode = reinterpret_cast<DEVMODEW*>(image.data());
  if (!SetPrinterW(host.Printer(), 2, reinterpret_cast<LPBYTE>(&info), 0))
    throw HostError("the spooler refused the printer's DEVMODE: " + kov::ErrorReason(GetLastError()));
}

std::vector<std::u16string> TabTitles(HWND sheet) {
  std::vector<std::u16string> titles;
  HWND tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // Titles longer than 255 characters come back cut off.
    WCHAR text[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    titles.push_back(text);
  }
  return titles;
}

std::vector<std::u16string> StandardTabTitles(SheetKind kind) {
  if (kind == SheetKind::kDocument) return {u"Layout", u"Paper/Quality"};
  return {u"General", u"Device Settings"};
}

std::vector<std::u16string> TabTitlesIn(const std::u16string& printerName, SheetSetup setup, int language) {
  // setup is taken by value, so the caller's language is untouched. The full open runs the
  // plug-in's INIT, and Close cancels and sends DESTROY, so nothing is stored.
  setup.language = language;
  PrinterSheet sheet(printerName, setup);
  sheet.Open();
  std::vector<std::u16string> titles = TabTitles(sheet.Window());
  sheet.Close();
  return titles;
}

PrinterSheet::PrinterSheet(const std::u16string& printerName, const SheetSetup& setup, Log log)
    : m_printerName(printerName), m_setup(setup), m_log(std::move(log)) {
  // A processId of 0 means the sheet runs as the program's own process.
  m_pid = setup.processId != 0 ? setup.processId : OwnProcessId();
}

PrinterSheet::~PrinterSheet() {
  // Close and Finish call into the plug-in and can throw; a destructor must not let that out.
  try {
    Close();
    Finish();
  } catch (...) {
  }
  // Only pages never handed to a sheet remain here, for example when Open threw before the sheet
  // took them; Open clears the list otherwise.
  for (HPROPSHEETPAGE page : m_pluginPages)
    if (page) DestroyPropertySheetPage(page);
  if (m_plugin) m_plugin->Release();
}

void PrinterSheet::Say(const std::string& line) const {
  if (m_log) m_log(line);
}

void PrinterSheet::MakeCurrent() const { kov::SetCurrentProcess(m_setup.hostExe, m_pid); }

std::u16string PrinterSheet::Title() const {
  return kov::PrinterSheetCaption(m_printerName, m_setup.kind == SheetKind::kDocument);
}

bool PrinterSheet::IsOpen() const { return m_window != nullptr && IsWindow(m_window); }

// Empty before Open, when no DocumentSheet exists yet.
std::vector<BYTE> PrinterSheet::DevModeImage() const { return m_dm ? m_dm->Image() : std::vector<BYTE>(); }

void PrinterSheet::StandardPages(std::vector<HPROPSHEETPAGE>* pages) {
  const DEVMODEW* dm = m_dm->PublicDM();
  std::vector<StandardPage> standard;
  std::u16string paper = u"(the printer's default)";
  // The paper name comes from the data file's entry whose id matches dmPaperSize; if several
  // match, the last one wins.
  if (const kov::GpdFile* data = m_host->DataFile())
    for (const kov::GpdPaper& p : data->Papers())
      if (dm && p.id == static_cast<uint16_t>(dm->dmPaperSize)) paper = kov::Utf8ToUtf16(p.name);
  // 256 is DMPAPER_USER, a custom size with no entry of its own.
  if (dm && dm->dmPaperSize == 256) paper = u"User defined";
  const std::vector<std::u16string> titles = StandardTabTitles(m_setup.kind);
  if (m_setup.kind == SheetKind::kDocument) {
    standard.push_back({titles[0], {{u"Orientation:", OrientationText(dm)}}});
    standard.push_back({titles[1], {{u"Paper size:", paper}}});
  } else {
    standard.push_back({titles[0], {{u"Printer:", m_printerName}, {u"Driver:", m_host->DriverName()}}});
    standard.push_back({titles[1], {{u"Default paper:", paper}, {u"Orientation:", OrientationText(dm)}}});
  }
  for (const StandardPage& page : standard) {
    // PSP_DLGINDIRECT points into this buffer, so it must outlive the page. Growing the outer
    // vector moves the inner vectors without moving their bytes, so earlier pointers stay valid.
    m_standardTemplates.push_back(StandardTemplate(page));
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof p;
    p.dwFlags = PSP_DLGINDIRECT;
    p.pResource = m_standardTemplates.back().data();
    p.pfnDlgProc = &StandardPageProc;
    pages->push_back(CreatePropertySheetPageW(&p));
  }
}

LONG_PTR PrinterSheet::CALLBACK_ComPropSheet(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
  // The handle is the this pointer that CallPlugin passed as hComPropSheet.
  auto* self = static_cast<PrinterSheet*>(sheet);
  return self ? self->ComPropSheet(function, lParam1, lParam2) : 0;
}

LONG_PTR PrinterSheet::ComPropSheet(UINT function, LPARAM lParam1, LPARAM lParam2) {
  switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam1);
      HPROPSHEETPAGE handle = page ? CreatePropertySheetPageW(page) : nullptr;
      if (handle) {
        m_pluginPages.push_back(handle);
        m_addedPages.push_back(handle);
        // An id is recorded only for a page named by an integer template id; an in-memory or named
        // template records 0. The list stays parallel to m_addedPages, so entry i describes the
        // i-th added page.
        const bool byId = !(page->dwFlags & PSP_DLGINDIRECT) && IS_INTRESOURCE(page->pszTemplate);
        m_addedTemplates.push_back(byId ? static_cast<UINT>(reinterpret_cast<std::uintptr_t>(page->pszTemplate)) : 0);
      }
      // This is logged even when the page could not be made; the count then stays the same.
      Say("ADD_PAGE " + std::to_string(m_addedPages.size()) +
          (page && page->pszTitle && !IS_INTRESOURCE(page->pszTitle) ? " \"" + U8(page->pszTitle) + "\"" : ""));
      return reinterpret_cast<LONG_PTR>(handle);
    }
    case CPSFUNC_SET_HSTARTPAGE:
      m_startPage = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
      return 1;
    case CPSFUNC_SET_RESULT: {
      int index = 0;
      // The index is the page's 1-based position among the added pages, or 0 when unknown. For
      // example, a handle equal to the second added page logs "page 2".
      for (std::size_t i = 0; i < m_addedPages.size(); ++i)
        if (reinterpret_cast<LPARAM>(m_addedPages[i]) == lParam1) index = static_cast<int>(i) + 1;
      Say("SET_RESULT page " + std::to_string(index) + " result " + std::to_string(lParam2));
      return 1;
    }
    default:
      Say("function " + std::to_string(function) + " not supported");
      // Returning 0 tells the plug-in the function failed.
      return 0;
  }
}

HRESULT PrinterSheet::CallPlugin(WORD reason, LPARAM lParam, ULONG_PTR* result) {
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.Version = PROPSHEETUI_INFO_VERSION;
  info.Reason = reason;
  info.hComPropSheet = this;
  info.pfnComPropSheet = &PrinterSheet::CALLBACK_ComPropSheet;
  // The plug-in reads m_param through this pointer, so Open fills it before INIT and it lives as
  // long as the sheet.
  info.lParamInit = reinterpret_cast<LPARAM>(&m_param);
  // Every plug-in call runs as the sheet's simulated process.
  MakeCurrent();
  const HRESULT hr = m_setup.kind == SheetKind::kDocument ? m_plugin->DocumentPropertySheets(&info, lParam)
                                                          : m_plugin->DevicePropertySheets(&info, lParam);
  if (result) *result = info.Result;
  return hr;
}

void PrinterSheet::Open() {
  // m_plugin is never reset, so a sheet opens once; even after Close, a second Open throws.
  if (m_plugin) throw HostError("the sheet is open already");
  MakeCurrent();
  UiHostOptions options;
  options.runtimeDir = m_setup.runtimeDir;
  options.publishCoreHelper = m_setup.helper == PublishedHelper::kCore;
  options.publishDriverUI = m_setup.helper == PublishedHelper::kDriverUI;
  m_host = std::make_unique<UnidrvUiHost>(m_printerName, options);
  const bool document = m_setup.kind == SheetKind::kDocument;
  std::vector<BYTE> dm = document ? m_host->StoredDevMode() : PrinterDevMode(*m_host);
  // The language is written into the DEVMODE before the plug-in first sees it; -1 leaves the
  // stored value.
  if (m_setup.language >= 0 &&
      !WriteProperty(m_printerName, m_host->DriverName(), m_host->Model(), &dm, PIDX_bLanguage, 0,
                     std::to_string(m_setup.language)))
    throw HostError("the printer's DEVMODE has no UI language");
  m_plugin = m_host->CreatePlugin();
  m_dm = std::make_unique<DocumentSheet>(*m_host, m_plugin, dm);
  const DWORD mode = document ? OEMCUIP_DOCPROP : OEMCUIP_PRNPROP;
  if (m_dm->Open(mode) != S_OK) throw HostError("CommonUIProp of the UI plug-in failed");
  // When the plug-in hides Unidrv's UI, the standard tabs are left out below.
  const bool hidden = m_plugin->HideStandardUI(mode) == S_OK;

  m_param = OEMUIPSPARAM{};
  m_param.cbSize = sizeof m_param;
  m_param.poemuiobj = m_host->UIObject();
  m_param.hPrinter = m_host->Printer();
  m_param.pPrinterName = const_cast<LPWSTR>(m_printerName.c_str());
  m_param.pPublicDM = m_dm->PublicDM();
  m_param.pOEMDM = m_dm->PrivateDM();
  ULONG_PTR result = 0;
  // During INIT the plug-in adds its pages through ComPropSheet, which fills m_pluginPages and
  // m_addedPages.
  if (CallPlugin(PROPSHEETUI_REASON_INIT, 0, &result) != S_OK)
    throw HostError(std::string(document ? "DocumentPropertySheets" : "DevicePropertySheets") +
                    " refused the sheet (error " + std::to_string(GetLastError()) + ")");
  // Set only after INIT succeeds, so Finish sends DESTROY only to a plug-in that was initialised.
  m_initDone = true;
  Say(std::string(document ? "document" : "device") + " sheet INIT: " + std::to_string(m_pluginPages.size()) +
      " pages added" + (hidden ? ", Unidrv's tabs hidden" : ""));
  PROPSHEETUI_INFO_HEADER header{};
  header.cbSize = sizeof header;
  // The header's answer is only logged; the caption comes from Title().
  CallPlugin(PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header), &result);
  Say("GET_INFO_HEADER: \"" + (header.pTitle ? U8(header.pTitle) : std::string()) + "\"");

  std::vector<HPROPSHEETPAGE> pages;
  if (!hidden) StandardPages(&pages);
  // Plug-in page i ends up at tab m_standardTabs + i, which a caller uses to map PluginTemplates()
  // to tabs.
  m_standardTabs = static_cast<int>(pages.size());
  UINT start = 0;
  for (std::size_t i = 0; i < m_pluginPages.size(); ++i) {
    // With two standard tabs and the start page as the plug-in's second, start is 3; with no match
    // it stays 0.
    if (m_pluginPages[i] == m_startPage) start = static_cast<UINT>(pages.size());
    pages.push_back(m_pluginPages[i]);
  }
  m_pluginPages.clear();  // the sheet owns the pages from here on
  const std::u16string title = Title();
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_MODELESS;
  h.pszCaption = title.c_str();
  h.nPages = static_cast<UINT>(pages.size());
  h.nStartPage = start;
  h.phpage = pages.data();
  // An empty page list skips PropertySheetW; a modeless sheet returns its window, with 0 or -1
  // meaning failure.
  const INT_PTR sheet = pages.empty() ? -1 : PropertySheetW(&h);
  if (sheet == -1 || sheet == 0) {
    // The pages were never taken by a window, so they are destroyed here, standard ones included.
    for (HPROPSHEETPAGE page : pages) DestroyPropertySheetPage(page);
    throw HostError("the property sheet could not be made");
  }
  m_window = reinterpret_cast<HWND>(sheet);
  // Apply and OK reach OnApplied through this hook; closing tells which button it was.
  kov::ui::SetSheetAppliedHook(m_window, [this](HWND, bool closing) { OnApplied(closing); });
}

void PrinterSheet::OnApplied(bool closing) {
  SETRESULT_INFO set{};
  set.cbSize = sizeof set;
  set.Result = CPSUI_OK;
  ULONG_PTR result = 0;
  // The image is read only after the plug-in has answered SET_RESULT, so whatever it writes in
  // answer is stored.
  CallPlugin(PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&set), &result);
  Say("SET_RESULT to the plug-in: CPSUI_OK, its answer " + std::to_string(result));
  std::vector<BYTE> image = m_dm->Image();
  // The store waits for a kovui --set or a job on the printer to end, so
  // neither stores over it what it read before.
  std::optional<RootFileLock> printerLock;
  // The lock is taken only when a machine root exists, and it is held until the store below ends.
  if (!kov::MachineRoot().empty()) printerLock.emplace(NameLock("printer", m_printerName), false);
  if (m_setup.kind == SheetKind::kDocument) {
    m_host->StoreDevMode(image);
    Say(std::string(closing ? "OK" : "Apply") + ": the DEVMODE stored as the user's (level 9)");
  } else {
    StorePrinterDevMode(*m_host, image);
    Say(std::string(closing ? "OK" : "Apply") + ": the DEVMODE stored as the printer's (level 2)");
  }
  // Apply and Ok compare this counter before and after the click to tell whether a store happened.
  ++m_stores;
}

bool PrinterSheet::SelectTab(int index) {
  if (!IsOpen()) return false;
  MakeCurrent();
  HWND tab = reinterpret_cast<HWND>(SendMessageW(m_window, PSM_GETTABCONTROL, 0, 0));
  // This is true only when the tab was picked and the sheet's current page is now the one asked
  // for.
  return kov::ui::PickTab(tab, index) &&
         SendMessageW(m_window, PSM_HWNDTOINDEX, SendMessageW(m_window, PSM_GETCURRENTPAGEHWND, 0, 0), 0) == index;
}

namespace {

// A click on the sheet's button when it has one (the focus moves to it
// first), else the button's press.
void ClickSheetButton(HWND sheet, int id, int button) {
  HWND b = GetDlgItem(sheet, id);
  if (b != nullptr) kov::ui::Click(b);
  else kov::ui::PressSheetButton(sheet, button);
}

}  // namespace

bool PrinterSheet::Apply() {
  if (!IsOpen()) return false;
  MakeCurrent();
  // Apply answers true only if the hook stored during the click itself.
  const int before = m_stores;
  ClickSheetButton(m_window, kSheetApplyId, PSBTN_APPLYNOW);
  return m_stores > before;
}

bool PrinterSheet::Ok() {
  if (!IsOpen()) return false;
  MakeCurrent();
  const int before = m_stores;
  ClickSheetButton(m_window, IDOK, PSBTN_OK);
  // OK may leave the window open, for example when a page refuses it; Finish then sends nothing.
  Finish();
  return m_stores > before;
}

void PrinterSheet::Cancel() {
  if (!IsOpen()) return;
  MakeCurrent();
  kov::ui::PressSheetButton(m_window, PSBTN_CANCEL);
  Finish();
}

void PrinterSheet::Close() {
  if (IsOpen()) {
    MakeCurrent();
    // This acts as the close box does; a window still alive after it is destroyed outright.
    SendMessageW(m_window, WM_COMMAND, IDCANCEL, 0);
    if (IsWindow(m_window)) DestroyWindow(m_window);
  }
  Finish();
}

// Once the windows are gone: DESTROY to the plug-in.
void PrinterSheet::Finish() {
  // DESTROY is sent once, and only after INIT succeeded and the windows are gone.
  if (IsOpen() || !m_initDone || m_destroyed) return;
  m_destroyed = true;
  ULONG_PTR result = 0;
  CallPlugin(PROPSHEETUI_REASON_DESTROY, 0, &result);
  Say(std::string(m_setup.kind == SheetKind::kDocument ? "document" : "device") + " sheet DESTROY");
}

}  // namespace kovhost
