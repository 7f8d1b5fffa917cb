// The setup program's wizard (see install_wizard.h).
#include "setup/wizard/install_wizard.h"

#include <cstring>

#include "platform/base/strings.h"
#include "platform/kernel/process.h"
#include "platform/resources/res_format.h"
#include "platform/resources/resources.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_texts.h"
#include "setup/app/setup_ui.h"
#include "setup/wizard/progress_dialog.h"

// WizardModule reads this value before answering a handle, so the symbol defined with the wizard's
// resources is referenced from here.
extern const int setup_wizard_resources;

namespace setup {

HINSTANCE WizardModule() {
  if (setup_wizard_resources != 1) return nullptr;  // never: the resources are linked
  // The handle is that of the module holding WizardModule itself. The sheet and every page load
  // their templates and resources from it.
  return kov::ModuleFromAddress(reinterpret_cast<const void*>(&WizardModule));
}

// Only buttons with a non-null key get a new label, read from the setup texts. A null key leaves
// that button's current label, as the licence and parameter pages do for Next.
void SetButtonLabels(HWND sheet, const char16_t* back, const char16_t* next, const char16_t* cancel,
                     const char16_t* help) {
  const CMyString& texts = GetSetupText();
  auto set = [&](int id, const char16_t* key) {
    if (key != nullptr) SetWindowTextW(GetDlgItem(sheet, id), texts.Read(key).c_str());
  };
  set(kIdBack, back);
  set(kIdNext, next);
  set(IDCANCEL, cancel);
  set(kIdHelp, help);
}

// The licence page is shown only when LOADLICENSE is exactly 1. A missing setting reads as 0 and
// skips it.
bool LicensePageWanted() { return ReadSetupInt(u"DEVICENAME", u"LOADLICENSE", 0) == 1; }

// ---- CBaseWizard ----

CBaseWizard::CBaseWizard(const std::u16string& caption) : mfc::CPropertySheet(caption, WizardModule()) {}

// The face and size are stored before DoModal because BuildPropPageArray and OnInitDialog, which
// run inside DoModal, read them.
INT_PTR CBaseWizard::DoModalWithFont(const std::u16string& face, WORD pointSize) {
  m_fontFace = face;
  m_fontSize = pointSize;
  return DoModal(nullptr);
}

void CBaseWizard::BuildPropPageArray(std::vector<PROPSHEETPAGEW>& records) {
  // Rebuilt on each build. With no face or a zero size, every page keeps its resource template
  // unchanged.
  m_pageTemplates.clear();
  if (m_fontFace.empty() || m_fontSize == 0) return;
  m_pageTemplates.reserve(records.size());
  for (PROPSHEETPAGEW& page : records) {
    // Pages that already give their template in memory are left as they are.
    if (page.dwFlags & PSP_DLGINDIRECT) continue;
    const unsigned char* data = nullptr;
    DWORD size = 0;
    kov::DialogTemplate dialog;
    if (!kov::FindResourceBytes(page.hInstance, page.pszTemplate, RT_DIALOG, &data, &size) ||
        !kov::ParseDialogTemplate(data, size, &dialog))
      continue;  // the page shows as its template is
    dialog.face = m_fontFace;
    dialog.pointSize = m_fontSize;
    m_pageTemplates.push_back(kov::WriteDialogTemplate(dialog));
    page.dwFlags |= PSP_DLGINDIRECT;
    // The sheet reads the rewritten template through this pointer into m_pageTemplates, so those
    // copies must stay alive while the pages are created.
    page.pResource = m_pageTemplates.back().data();
  }
}

BOOL CBaseWizard::OnInitDialog() {
  // The sheet and its own buttons take the font too.
  if (!m_fontFace.empty() && m_fontSize != 0) {
    // The negative height is a character height in pixels at 96 per inch, using integer division:
    // 9 pt gives -(864/72) = -12, and 8 pt gives -(768/72) = -10.
    m_font = CreateFontW(-(m_fontSize * 96 / 72), 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, m_fontFace.c_str());
    SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    // Finish is a separate button from Next, so it is listed too.
    for (int id : {kIdBack, kIdNext, kIdFinish, static_cast<int>(IDCANCEL), kIdHelp})
      if (HWND b = GetDlgItem(id)) SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
  }
  return mfc::CPropertySheet::OnInitDialog();
}

// ---- CInstallWizard ----

CInstallWizard::CInstallWizard() : CBaseWizard(u"Welcome") {
  // Zeroed so that FoundTable answers empty records before the poller has sent any table.
  std::memset(m_table, 0, sizeof m_table);
  SetWizardMode();
  AddFlags(PSH_HASHELP);
  // The order of AddPage gives the indexes the navigation relies on: 0 introduce, 1 licence, 2
  // printer, 3 port, 4 parameters, 5 uninstall.
  AddPage(&m_introduce);
  AddPage(&m_license);
  AddPage(&m_printer);
  AddPage(&m_port);
  AddPage(&m_param);
  AddPage(&m_uninstall);
  // The install engine's waits show the progress dialog.
  SetProgressView(&ShowProgressDialog);
}

CInstallWizard::~CInstallWizard() {
  // The engine's progress view and the poller are detached from this wizard before it goes away.
  SetProgressView(nullptr);
  UsbPoller::Instance().SetWizard(nullptr);
  // m_font was created by CBaseWizard::OnInitDialog when a font was set.
  if (m_font) DeleteObject(m_font);
}

BOOL CInstallWizard::OnInitDialog() {
  CBaseWizard::OnInitDialog();
  // WS_EX_CONTROLPARENT lets dialog keyboard navigation such as Tab reach the controls of the
  // child pages.
  SetWindowLongW(m_hWnd, GWL_EXSTYLE, GetWindowLongW(m_hWnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  // A minimize command on the window menu, and the minimize box.
  if (HMENU menu = GetSystemMenu(m_hWnd, FALSE)) {
    AppendMenuW(menu, MF_STRING, SC_MINIMIZE, GetSetupText().Read(u"MinimizeBtn").c_str());
    SetWindowLongW(m_hWnd, GWL_STYLE, GetWindowLongW(m_hWnd, GWL_STYLE) | WS_MINIMIZEBOX);
  }
  // The buttons from right to left: Help keeps its place, then Cancel,
  // Next and Back, Finish exactly over Next.
  RECT help{};
  GetWindowRect(GetDlgItem(kIdHelp), &help);
  // The two corner points are mapped from screen coordinates to the sheet's client coordinates.
  MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&help), 2);
  const int width = help.right - help.left, height = help.bottom - help.top;
  int x = help.left;
  for (int id : {static_cast<int>(IDCANCEL), kIdNext, kIdBack}) {
    // Each button moves one width plus 6 pixels to the left. For example, with Help at x=400 and
    // width 75, Cancel goes to 319, Next (and Finish) to 238, and Back to 157.
    x -= width + 6;
    SetWindowPos(GetDlgItem(id), nullptr, x, help.top, width, height, SWP_NOZORDER);
    if (id == kIdNext) SetWindowPos(GetDlgItem(kIdFinish), nullptr, x, help.top, width, height, SWP_NOZORDER);
  }
  // From here on, the poller's messages (kMsgPollModelName, kMsgPollTable) reach this window's
  // WindowProc.
  UsbPoller::Instance().SetWizard(m_hWnd);
  // Each run starts as not closed, so a result left from an earlier run is not reported.
  m_closing = Closing{};
  ShowPageCaption();
  return TRUE;
}

std::u16string CInstallWizard::PageTitle(int index) const {
  HWND tab = reinterpret_cast<HWND>(SendMessage(PSM_GETTABCONTROL));
  if (tab == nullptr || index < 0) return {};
  // The tab text is read into a 256-character buffer. The copy returned stops at the first zero,
  // so it has the text's own length.
  std::u16string title(256, u'\0');
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = title.data();
  item.cchTextMax = static_cast<int>(title.size());
  // No tab control, a negative index or a failed read all answer an empty title.
  if (!SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item))) return {};
  return std::u16string(title.c_str());
}

void CInstallWizard::ShowPageCaption() {
  const std::u16string title = PageTitle(GetActiveIndex());
  // An empty title leaves the caption as it is, and an equal title is not set again.
  if (!title.empty() && title != GetWindowText()) SetWindowText(title);
}

// The way is recorded, with the button's label stripped of its '&' mnemonic marks ("&Finish"
// becomes "Finish"). Button 0 leaves the label empty. After that the window is closed.
void CInstallWizard::CloseBy(CloseWay way, int button) {
  m_closing.way = way;
  m_closing.label.clear();
  if (button != 0)
    for (char16_t ch : GetDlgItemText(button))
      if (ch != u'&') m_closing.label += ch;
  OnClose();
}

FoundPrinters CInstallWizard::FoundTable() {
  // The same lock UpdateTable holds while replacing the table, so the copy never mixes two tables.
  std::lock_guard<std::mutex> guard(m_tableLock);
  FoundPrinters copy;
  copy.count = m_count;
  std::memcpy(copy.records, m_table, sizeof m_table);
  return copy;
}

void CInstallWizard::UpdateTable(int count, const SearchPrintData* records) {
  std::lock_guard<std::mutex> guard(m_tableLock);
  std::memset(m_table, 0, sizeof m_table);
  // The count is clamped into 0..kFoundPrinterCapacity. For example, -3 becomes 0. With null
  // records the table stays zeroed and takes the clamped count.
  if (count < 0) count = 0;
  if (count > kFoundPrinterCapacity) count = kFoundPrinterCapacity;
  if (records != nullptr && count > 0) std::memcpy(m_table, records, sizeof(SearchPrintData) * static_cast<std::size_t>(count));
  m_count = count;
  // Column 1 of each printer row shows how many table records carry the model name in column 0. A
  // count of 0 shows as empty.
  mfc::CListCtrl& list = m_printer.List();
  for (int row = 0; row < list.GetItemCount(); ++row) {
    const std::u16string model = list.GetItemText(row, 0);
    int n = 0;
    for (const SearchPrintData& r : m_table)
      if (model == r.szModelName) ++n;
    list.SetItemText(row, 1, n ? kov::Utf8ToUtf16(std::to_string(n)) : u"");
  }
}

void CInstallWizard::OnBack() {
  mfc::CPropertyPage* page = GetActivePage();
  // The active page's controls are saved into its members before the page changes.
  if (page) page->UpdateData(TRUE);
  const int active = GetActiveIndex();
  // Normally one page back. From the printer page it goes to the licence when that page is wanted,
  // else to the introduction. From uninstall it goes straight to the introduction.
  int target = active - 1;
  if (active == kPagePrinter) target = LicensePageWanted() ? kPageLicense : kPageIntroduce;
  else if (active == kPageUninstall) target = kPageIntroduce;
  SetActivePage(target);
  // The step is logged 1-based, so index 0 is "Step1".
  GetSetupLogger().Trace(u"Step%d:%s", target + 1, GetWindowText().c_str());
}

void CInstallWizard::OnFinish() {
  mfc::CPropertyPage* page = GetActivePage();
  if (page) page->UpdateData(TRUE);
  // On the uninstall page, Finish runs CheckAll and the wizard stays open.
  if (GetActiveIndex() == kPageUninstall) {
    m_uninstall.CheckAll();
    return;
  }
  // A paper the page refuses keeps the wizard on the page.
  if (GetActiveIndex() == kPageParam && !m_param.SaveAllOption()) return;
  GetSetupLogger().Trace(u"Finish");
  CloseBy(CloseWay::kFinish, kIdFinish);
}

void CInstallWizard::OnCancel() {
  const int active = GetActiveIndex();
  // On the parameter page this button reads "InstallNext". After a successful save, the licence
  // page (index 1) is activated and a Back command is posted. When that Back runs after this
  // handler, OnBack goes from index 1 to the introduction at 0, ready for another install.
  if (active == kPageParam) {
    m_param.UpdateData(TRUE);
    if (!m_param.SaveAllOption()) return;
    SetActivePage(kPageLicense);
    PostMessage(WM_COMMAND, kIdBack, 0);
    GetSetupLogger().Trace(u"Install Next");
    return;
  }
  // On the uninstall page, Cancel runs the uninstall and keeps the wizard open.
  if (active == kPageUninstall) {
    m_uninstall.UpdateData(TRUE);
    m_uninstall.Uninstall();
    GetSetupLogger().Trace(u"Uninstall");
    return;
  }
  GetSetupLogger().Trace(u"Cancel");
  CloseBy(CloseWay::kCancel, IDCANCEL);
}

void OpenUserGuide(HWND owner) {
  const CMyString guide(u"Help Guide");
  const std::u16string caption = guide.Read(u"Caption");
  if (!caption.empty()) {
    // When a window with the guide's caption is already open, it is brought to the front and
    // restored instead of opening the file again.
    if (HWND open = FindWindowW(nullptr, caption.c_str())) {
      SetForegroundWindow(open);
      ::ShowWindow(open, 9);  // SW_RESTORE
      return;
    }
  }
  const std::u16string file =
      GetExeDir() + (ChineseSystem() ? u"Guide\\Guide_CN.pdf" : u"Guide\\Guide_EN.pdf");
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(owner, u"open", file.c_str(), nullptr, nullptr, SW_SHOW));
  // ShellExecuteW reports failure with a value of 32 or less, and that case shows the not-found
  // message.
  if (result <= 32)
    SetupMessageBox(owner, guide.Read(u"IDS_ERR_NOTFINDCHM"), GetSetupText().Read(u"Caption"), MB_ICONINFORMATION);
}

LRESULT CInstallWizard::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      // Back, Finish, Cancel and Help are answered here and never reach the sheet's default
      // handling. Next and all other commands fall through to Default.
      switch (LOWORD(wParam)) {
        case kIdBack: OnBack(); return 0;
        case kIdFinish: OnFinish(); return 0;
        case IDCANCEL: OnCancel(); return 0;
        case kIdHelp: OpenUserGuide(m_hWnd); return 0;
      }
      break;
    case WM_HELP:
      OpenUserGuide(m_hWnd);
      return TRUE;
    case WM_SYSCOMMAND:
      GetSetupLogger().Trace(u"CInstallWizard::OnSysCommand,------------mIsClose = %d", m_uninstall.CanClose() ? 1 : 0);
      // The low four bits of an SC_ value are masked off. While the uninstall page refuses to
      // close, the Close command is swallowed. Otherwise it is recorded as Esc or as the Close
      // command, depending on m_escape.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        if (!m_uninstall.CanClose()) return 0;
        m_closing = Closing{m_escape ? CloseWay::kEscape : CloseWay::kCloseCommand, {}};
      }
      break;
    case kMsgPollModelName: {
      // lParam carries the model name as a char16_t pointer. Null is taken as an empty name.
      const auto* name = reinterpret_cast<const char16_t*>(lParam);
      GetSetupLogger().Trace(u"---OnHandleResult---strName:%s", name ? name : u"");
      m_printer.SetPrinterName(name ? name : u"");
      return 0;
    }
    case kMsgPollTable:
      // wParam carries the record count and lParam the records.
      UpdateTable(static_cast<int>(wParam), reinterpret_cast<const SearchPrintData*>(lParam));
      return 0;
  }
  // The active page changes only inside Default, so the caption is updated after it.
  const LRESULT result = Default(msg, wParam, lParam);
  // Next and every other way to another page.
  if (msg == WM_COMMAND || msg == PSM_SETCURSEL || msg == PSM_PRESSBUTTON) ShowPageCaption();
  return result;
}

BOOL CInstallWizard::PreTranslateMessage(MSG* message) {
  if (message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE) {
    const int active = GetActiveIndex();
    // Esc on the parameter or uninstall page goes through SC_CLOSE, so the same CanClose check
    // applies. m_escape is true only for the synchronous SendMessage, so WindowProc records
    // kEscape. On other pages Esc is left to the default handling.
    if (active == kPageParam || active == kPageUninstall) {
      m_escape = true;
      SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
      m_escape = false;
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace setup
