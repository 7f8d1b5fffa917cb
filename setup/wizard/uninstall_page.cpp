// The uninstall page and the reboot dialog (see uninstall_page.h).
#include "setup/wizard/uninstall_page.h"

#include "platform/base/strings.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/wizard/usb_poller.h"
#include "setup/wizard/wizard_ids.h"

namespace setup {
namespace {

// Fixed pixel width of the name column (column 1); column 0 holds only the check box and gets 4%
// of the client width instead.
constexpr int kNameColumnWidth = 500;
// Removal threads at work: counted from just before a thread starts to its
// end, except while one waits for the reboot prompt.
std::atomic<int> g_workingRuns{0};

}  // namespace

// Reads the counter alone, so a thread whose reboot prompt is open reports false until the page
// counts it again.
bool UninstallRunning() { return g_workingRuns.load() > 0; }

CUninstall::CUninstall() : mfc::CPropertyPage(IDD_UNINSTALL, WizardModule()) {}

// The worker is joined before the members go: a still-joinable std::thread at destruction ends the
// process, and the worker reaches m_service through this page.
CUninstall::~CUninstall() { WaitForRun(); }

void CUninstall::WaitForRun() {
  // Joins only a thread that was started and not yet joined, so calling it twice does nothing the
  // second time.
  if (m_worker.joinable()) m_worker.join();
}

void CUninstall::DoDataExchange(bool save) {
  // Attaches the list control once, when loading (save false); later calls keep the existing
  // attachment.
  if (!save && m_list.GetSafeHwnd() == nullptr) m_list.Attach(GetDlgItem(IDC_UNINSTALLITEMS));
}

BOOL CUninstall::OnInitDialog() {
  m_service = std::make_unique<CUninstallService>();
  const HWND page = GetSafeHwnd();
  // SendMessageW blocks the removal thread until the page's window thread has handled the message,
  // so the string's address in lParam stays valid while OnMessage reads it.
  m_service->onLine = [page](const std::u16string& line) {
    SendMessageW(page, kMsgUninstallLine, 0, reinterpret_cast<LPARAM>(&line));
  };
  m_service->onItemRemoved = [page](const std::u16string& name) {
    SendMessageW(page, kMsgUninstallGone, 0, reinterpret_cast<LPARAM>(&name));
  };
  // The driver is gone: its check box is cleared, and the USB poller has
  // nothing left to talk to.
  m_service->onUsbDriverRemoved = [page] {
    SendDlgItemMessageW(page, IDC_USBDDEVICEDRV, BM_SETCHECK, BST_UNCHECKED, 0);
    UsbPoller::Instance().State().run = 0;
  };
  m_service->rebootPrompt = [page] {
    // The thread waits for the dialog without counting as working; the
    // page counts it again before it lets the thread go on (answer 1).
    --g_workingRuns;
    // Trace: the counter is 1 and drops to 0 while the dialog is open; OnMessage adds 1 back and
    // returns 1, so the thread skips its own increment. Any other answer means the page did not
    // count it, so the thread does.
    if (SendMessageW(page, kMsgRebootPrompt, 1, 0) != 1) ++g_workingRuns;
    return false;  // the page restarts Windows itself
  };

  if (mfc::CPropertySheet* sheet = GetSheet()) sheet->SetPageTitle(kPageUninstall, m_texts.Read(u"UninstallCaption"));
  SetDlgItemText(IDC_USBDDEVICEDRV, m_texts.Read(u"IDC_USBDDEVICEDRV"));
  RECT client{};
  GetClientRect(page, &client);
  const int width = client.right - client.left;
  // Truncated toward zero: a 600-pixel client gives a 24-pixel check box column.
  const int narrow = static_cast<int>(width * 0.04);
  GetSetupLogger().Error(u"CUninstall::Uninstall Width :%d,Width * 0.04 :%d", width, narrow);
  m_list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  m_list.InsertColumn(0, u"", narrow);
  m_list.InsertColumn(1, m_texts.Read(u"DeviceName"), kNameColumnWidth);
  return TRUE;
}

void CUninstall::AddMessage(const std::u16string& line) {
  HWND messages = GetDlgItem(IDC_UNINSTALLMESSAGES);
  SendMessageW(messages, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  const LRESULT count = SendMessageW(messages, LB_GETCOUNT, 0, 0);
  // count - 1 is the index of the line just added, so the newest line stays in view.
  if (count > 0) SendMessageW(messages, LB_SETTOPINDEX, static_cast<WPARAM>(count - 1), 0);
}

void CUninstall::RemoveRow(const std::u16string& name) {
  for (int i = 0; i < m_list.GetItemCount(); ++i) {
    // Matches on the name column; only the first matching row is deleted, and no match leaves the
    // list as it is.
    if (m_list.GetItemText(i, 1) != name) continue;
    m_list.SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(i));
    return;
  }
}

void CUninstall::EnableButton(int id, bool enable) {
  // The buttons belong to the sheet, not the page, so they are found through it; without a sheet
  // nothing changes.
  if (mfc::CPropertySheet* sheet = GetSheet()) ::EnableWindow(sheet->GetDlgItem(id), enable ? TRUE : FALSE);
}

void CUninstall::Fill() {
  if (!m_service) return;
  // Both lists are cleared first; the rows are then added in the order of the service's items,
  // which Uninstall relies on when it copies the checks back.
  m_list.DeleteAllItems();
  SendDlgItemMessageW(m_hWnd, IDC_UNINSTALLMESSAGES, LB_RESETCONTENT, 0, 0);
  // The list, then the message list's first line (the service's).
  m_service->FillList();
  for (const UninstallItem& item : m_service->Items()) {
    const int row = m_list.InsertItem(m_list.GetItemCount(), u"");
    m_list.SetItemText(row, 1, item.name);
  }
  const bool usb = m_service->UsbDriverCheckEnabled();
  EnableDlgItem(IDC_USBDDEVICEDRV, usb ? TRUE : FALSE);
  if (!usb) CheckDlgButton(IDC_USBDDEVICEDRV, BST_UNCHECKED);
  m_list.EnableWindow(TRUE);
  // Nothing to remove and no driver to remove leaves the Uninstall button disabled.
  if (m_list.GetItemCount() == 0 && !usb) EnableButton(IDCANCEL, false);
}

BOOL CUninstall::OnSetActive() {
  if (mfc::CPropertySheet* sheet = GetSheet()) {
    SetButtonLabels(sheet->GetSafeHwnd(), u"Back", nullptr, u"Uninstall", u"Help");
    // SetButtonLabels is given no label for the Finish button, so its SelectAll text is set here.
    SetWindowTextW(::GetDlgItem(sheet->GetSafeHwnd(), kIdFinish), GetSetupText().Read(u"SelectAll").c_str());
    EnableButton(IDCANCEL, true);
  }
  Fill();
  if (mfc::CPropertySheet* sheet = GetSheet())
    sheet->SetWizardButtons(PSWIZB_BACK | (m_list.GetItemCount() > 0 ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH));
  return TRUE;
}

BOOL CUninstall::OnKillActive() {
  // The other pages find the sheet's buttons usable.
  for (int id : {static_cast<int>(IDCANCEL), kIdFinish, kIdBack}) EnableButton(id, true);
  return TRUE;
}

void CUninstall::CheckAll() {
  for (int i = 0; i < m_list.GetItemCount(); ++i) m_list.SetCheck(i, TRUE);
}

void CUninstall::EnableForRun(bool running) {
  // true disables Cancel, Finish, Back, the USB check box and the list; false enables them all
  // again.
  for (int id : {static_cast<int>(IDCANCEL), kIdFinish, kIdBack}) EnableButton(id, !running);
  EnableDlgItem(IDC_USBDDEVICEDRV, running ? FALSE : TRUE);
  m_list.EnableWindow(running ? FALSE : TRUE);
}

void CUninstall::EnableAfterRun() {
  // With every row removed only Back comes back; Cancel returns below only when the driver can
  // still be removed.
  if (m_list.GetItemCount() == 0) {
    EnableButton(kIdBack, true);
  } else {
    EnableForRun(false);
  }
  const bool usb = m_service->UsbDriverCheckEnabled();
  EnableDlgItem(IDC_USBDDEVICEDRV, usb ? TRUE : FALSE);
  if (usb) EnableButton(IDCANCEL, true);
}

void CUninstall::Uninstall() {
  // A second click during a run returns here; the previous, finished thread is joined before
  // m_worker is assigned, because assigning to a joinable std::thread ends the process.
  if (!m_service || m_running.load()) return;
  WaitForRun();
  // The checks come from the list the user sees (the service's items are in
  // the same order).
  std::vector<UninstallItem>& items = m_service->Items();
  // Copies only as many checks as both sides have; extra items keep their earlier value.
  for (std::size_t i = 0; i < items.size() && i < static_cast<std::size_t>(m_list.GetItemCount()); ++i)
    items[i].checked = m_list.GetCheck(static_cast<int>(i)) != FALSE;
  if (!m_service->ReadyToRun()) return;
  // Read on the window thread; the worker gets a copy.
  const bool removeUsbDriver = IsDlgButtonChecked(IDC_USBDDEVICEDRV) == BST_CHECKED;
  // Disabled before the thread starts, so that no click gets in between.
  EnableForRun(true);
  // Set before the thread exists, so CanClose and UninstallRunning report busy from the start and
  // a second click stops at the check above.
  m_running = true;
  ++g_workingRuns;
  m_worker = std::thread(&CUninstall::UninstallProc, this, removeUsbDriver);
}

void CUninstall::UninstallProc(CUninstall* page, bool removeUsbDriver) {
  page->m_service->UninstallProc(removeUsbDriver);
  // Sent before m_running is cleared, so the wizard still cannot close while EnableAfterRun runs.
  SendMessageW(page->GetSafeHwnd(), kMsgUninstallEnded, 0, 0);
  page->m_running = false;
  --g_workingRuns;
}

void CUninstall::OnRebootPrompt(WPARAM removed) {
  // Only a nonzero wParam shows the dialog; the service's prompt always sends 1.
  if (removed == 0) return;
  CRebootDlg dialog;
  // IDOK is the button labelled Yes; a refused restart is only logged.
  if (dialog.DoModal(GetSafeHwnd()) == IDOK && !RestartWindows())
    GetSetupLogger().Error(u"CUninstall::OnRebootPrompt: the restart was refused, err:%d",
                           static_cast<int>(GetLastError()));
}

LRESULT CUninstall::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (msg) {
    case kMsgUninstallLine:
      // The string belongs to the sending thread's callback and lives only for this call.
      AddMessage(*reinterpret_cast<const std::u16string*>(lParam));
      return 0;
    case kMsgUninstallGone:
      RemoveRow(*reinterpret_cast<const std::u16string*>(lParam));
      return 0;
    case kMsgRebootPrompt:
      OnRebootPrompt(wParam);
      // The prompting thread is counted again before it resumes; returning 1 tells it not to count
      // itself.
      ++g_workingRuns;
      return 1;
    case kMsgUninstallEnded:
      EnableAfterRun();
      return 0;
  }
  *handled = false;
  // Other messages are left for the default handling.
  return 0;
}

// ---- CRebootDlg ----

CRebootDlg::CRebootDlg() : mfc::CDialog(IDD_REBOOT, WizardModule()) {}

// Every text comes from section "UninstallReboot"; the OK and Cancel buttons are labelled Yes and
// No.
BOOL CRebootDlg::OnInitDialog() {
  const CMyString texts(u"UninstallReboot");
  SetDlgItemText(IDC_REBOOTNOTE1, texts.Read(u"Note1"));
  SetDlgItemText(IDC_REBOOTNOTE2, texts.Read(u"Note2"));
  SetDlgItemText(IDC_REBOOTNOTE3, texts.Read(u"Note3"));
  SetDlgItemText(IDOK, texts.Read(u"Yes"));
  SetDlgItemText(IDCANCEL, texts.Read(u"No"));
  SetWindowText(texts.Read(u"Title"));
  return TRUE;
}

LRESULT CRebootDlg::OnMessage(UINT msg, WPARAM, LPARAM, bool* handled) {
  // F1 opens no help here.
  *handled = msg == WM_HELP;
  // WM_HELP is marked handled with TRUE, so F1 does nothing here.
  return msg == WM_HELP ? TRUE : 0;
}

}  // namespace setup
