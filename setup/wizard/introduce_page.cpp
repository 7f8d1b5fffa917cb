// The introduction page (see introduce_page.h).
#include "setup/wizard/introduce_page.h"

#include "platform/base/strings.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/wizard/install_wizard.h"
#include "setup/wizard/search_printer.h"
#include "setup/wizard/usb_poller.h"
#include "setup/wizard/wizard_ids.h"

namespace setup {
namespace {
// The search dialog; the poller stays paused until its thread has ended.
PrinterSearchResult RunSearchDialog(HWND owner) {
  PrinterSearchResult found;
  CSearchPrinter dialog;
  dialog.DoModal(owner);
  // The search thread is waited for after the dialog closes, before its result is read.
  dialog.WaitForSearch();
  found.result = dialog.Result();
  // Names are read only when the search installed a printer. Otherwise they stay empty.
  if (found.result == kSearchInstalled)
    dialog.GetPrinterNameAndGPD(&found.printerName, &found.gpdName, &found.modelName);
  return found;
}

PrinterSearch& Search() {
  // Built on first use with the search dialog as the default. SetPrinterSearch replaces it, and an
  // empty function sends the automatic path to manual installation.
  static auto* search = new PrinterSearch(&RunSearchDialog);
  return *search;
}
}  // namespace

void SetPrinterSearch(PrinterSearch search) { Search() = std::move(search); }

CIntroduce::CIntroduce() : mfc::CPropertyPage(IDD_INTRODUCE, WizardModule()) {}

BOOL CIntroduce::OnInitDialog() {
  if (mfc::CPropertySheet* sheet = GetSheet()) sheet->SetPageTitle(kPageIntroduce, m_texts.Read(u"IntroduceCaption"));
  SetDlgItemText(IDC_INTRODUCESTATIC, m_texts.Read(u"IDC_INTRODUCESTATIC"));
  SetDlgItemText(IDC_STEPSTATIC, m_texts.Read(u"IDC_STEPSTATIC"));
  SetDlgItemText(IDC_VERSIONSTATIC, m_texts.Read(u"IDC_VERSIONSTATIC"));
  SetDlgItemText(IDC_AUTOSETUP, m_texts.Read(u"HOME_AUTOSETUP"));
  SetDlgItemText(IDC_MANUALSETUP, m_texts.Read(u"HOME_MANUALSETUP"));
  SetDlgItemText(IDC_UNINSTALLRADIO, m_texts.Read(u"HOME_UNINSTALL"));
  // Package types 0 and 1, or a missing setting, preselect automatic installation. Any other type
  // selects manual installation and disables the automatic choice.
  const UINT packageType = ReadSetupInt(u"DEVICENAME", u"InstallPackageType", 0);
  if (packageType == 0 || packageType == 1) {
    CheckDlgButton(IDC_AUTOSETUP, BST_CHECKED);
  } else {
    CheckDlgButton(IDC_MANUALSETUP, BST_CHECKED);
    EnableDlgItem(IDC_AUTOSETUP, FALSE);
  }
  return TRUE;
}

BOOL CIntroduce::OnSetActive() {
  if (mfc::CPropertySheet* sheet = GetSheet()) {
    sheet->SetWizardButtons(PSWIZB_NEXT);
    // On this page the Cancel button reads "Exit", and only Next is enabled.
    SetButtonLabels(sheet->GetSafeHwnd(), u"Back", u"Next", u"Exit", u"Help");
    ::EnableWindow(::GetDlgItem(sheet->GetSafeHwnd(), IDCANCEL), TRUE);
  }
  return TRUE;
}

void CIntroduce::PaintSidePicture() const {
  const HWND sheet = GetSheetWindow();
  // Nothing is painted while the sheet is minimized.
  if (sheet && (GetWindowLongW(sheet, GWL_STYLE) & WS_MINIMIZE)) return;
  const HWND frame = GetDlgItem(IDC_LEFTPICTURE);
  if (frame == nullptr) return;
  // Read on every paint, as the package may sit on a disc the user changes.
  const std::u16string path = GetExeDir() + u"\\DRVCONFIG\\Left.bmp";
  auto* picture = static_cast<HBITMAP>(LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  if (picture == nullptr) return;
  BITMAP size{};
  GetObjectW(picture, sizeof size, &size);
  RECT area{};
  GetClientRect(frame, &area);
  HDC dc = GetDC(frame);
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, picture);
  SetStretchBltMode(dc, COLORONCOLOR);
  // The whole bitmap is stretched over the frame's client area, whatever its proportions.
  StretchBlt(dc, 0, 0, area.right - area.left, area.bottom - area.top, source, 0, 0, size.bmWidth, size.bmHeight,
             SRCCOPY);
  // The old bitmap is selected back before the memory DC and the loaded bitmap are deleted.
  SelectObject(source, old);
  DeleteDC(source);
  ReleaseDC(frame, dc);
  DeleteObject(picture);
}

LRESULT CIntroduce::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = false;
  if (msg != WM_PAINT) return 0;
  // The page's own painting first: here it fills the whole page, and the
  // picture goes on top of it (the frame control draws only its border).
  *handled = true;
  const LRESULT result = DefDlgProcW(GetSafeHwnd(), msg, wParam, lParam);
  PaintSidePicture();
  return result;
}

LRESULT CIntroduce::OnWizardNext() {
  UpdateData(TRUE);
  mfc::CPropertySheet* sheet = GetSheet();
  if (sheet == nullptr) return -1;
  const int active = sheet->GetActiveIndex();
  auto manual = [&]() -> LRESULT {
    // The sheet goes on from the page activated here.
    sheet->SetActivePage(LicensePageWanted() ? active : kPageLicense);
    return 0;
  };
  if (IsDlgButtonChecked(IDC_AUTOSETUP) == BST_CHECKED) {
    // The poller is paused for the whole search and resumed whatever the outcome.
    UsbPoller::Instance().Pause();
    PrinterSearchResult found;
    // Without a search function the result stays 2, the manual path.
    found.result = 2;
    if (Search()) found = Search()(GetSafeHwnd());
    UsbPoller::Instance().Resume();
    switch (found.result) {
      // -1 keeps the wizard on the introduction page.
      case 0: return -1;
      case 1:
        // The search installed the printer: the parameter page takes it over.
        if (auto* wizard = dynamic_cast<CInstallWizard*>(sheet))
          wizard->ParamPage().SetPrinterInfo(found.printerName, found.gpdName, found.modelName);
        // With the introduction at index 0, this activates page 3, and the sheet's own step goes
        // on to the parameter page at 4.
        sheet->SetActivePage(active + 3);
        return 0;
      case 2: return manual();
      default: return 0;
    }
  }
  if (IsDlgButtonChecked(IDC_MANUALSETUP) == BST_CHECKED) return manual();
  // With neither install choice checked, the uninstall choice leads to index 5, the page added
  // last.
  sheet->SetActivePage(active + 5);
  return 0;
}

}  // namespace setup
