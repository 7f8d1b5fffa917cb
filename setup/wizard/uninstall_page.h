// Wizard page 5: what the package put on the machine (its printers, its
// monitors, the status monitor), each with a check box, the message list of
// the run and the check box that also removes the package's USB device
// driver. The Cancel button (labelled "Uninstall") starts the removal,
// Finish (labelled "SelectAll") checks every item.
//
// The removal runs on a thread of its own (UninstallProc) and works on the
// page only through messages the page's window thread carries out: a line
// added, an item gone, the reboot prompt (message 1155, sent so that the
// thread waits while the dialog is open) and the end of the run. The
// wizard's buttons and the page's controls are disabled for the run.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "setup/uninstall/uninstall_service.h"
#include "setup/wizard/wizard_common.h"

namespace setup {

constexpr UINT kMsgRebootPrompt = 0x0400 + 131;  // 1155: wParam 1 when something was removed
constexpr UINT kMsgUninstallLine = 0x8000 + 152;   // lParam: const std::u16string*
constexpr UINT kMsgUninstallGone = 0x8000 + 153;   // lParam: const std::u16string* (the item's name)
constexpr UINT kMsgUninstallEnded = 0x8000 + 154;

// True while a removal thread works (not while it waits for the reboot
// prompt): scripted runs wait on it.
bool UninstallRunning();

class CUninstall : public mfc::CPropertyPage {
 public:
  CUninstall();
  ~CUninstall() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  void DoDataExchange(bool save) override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) override;
  void CheckAll();
  // The check before the run, then the run on its thread.
  void Uninstall();
  // False while a removal runs: the wizard cannot be closed then.
  bool CanClose() const { return !m_running.load(); }
  // Waits for the removal thread (the page's window thread must not be
  // needed by it any more: the page is gone or the run has ended).
  void WaitForRun();
  mfc::CListCtrl& List() { return m_list; }

 private:
  static void UninstallProc(CUninstall* page, bool removeUsbDriver);
  void Fill();
  void AddMessage(const std::u16string& line);
  void RemoveRow(const std::u16string& name);
  void EnableForRun(bool running);
  void EnableAfterRun();
  void EnableButton(int id, bool enable);
  void OnRebootPrompt(WPARAM removed);

  CMyString m_texts{u"Uninstall"};
  std::unique_ptr<CUninstallService> m_service;
  mfc::CListCtrl m_list;
  std::thread m_worker;
  std::atomic<bool> m_running{false};
};

// The reboot question after a removal (template 161): Yes restarts Windows.
class CRebootDlg : public mfc::CDialog {
 public:
  explicit CRebootDlg();
  BOOL OnInitDialog() override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) override;
};

}  // namespace setup
