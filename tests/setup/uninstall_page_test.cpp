// The wizard sheet (its title, window menu and font) and the uninstall page
// on it: its controls, the run on its own thread with the wizard locked, the
// message list, the reboot dialog and the restart it asks for.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "host/unidrv/store/new_printer_devmode.h"
#include "platform/devices/usb_devices.h"
#include "platform/kernel/files.h"
#include "platform/shell/shell.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/printer_list.h"
#include "platform/user/user.h"
#include "setup/engine/install_service.h"
#include "setup/wizard/install_wizard.h"
#include "setup/wizard/wizard_ids.h"
#include "setup_fixture.h"

namespace {

using setuptest::InstallerMachine;

void Pump() {
  MSG m;
  for (int i = 0; i < 10000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

std::string Text(HWND h) {
  std::u16string t(512, u'\0');
  t.resize(static_cast<std::size_t>(GetWindowTextW(h, t.data(), 512)));
  return kov::Utf16ToUtf8(t);
}

std::vector<std::string> Lines(HWND listBox) {
  std::vector<std::string> out;
  const LRESULT count = SendMessageW(listBox, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::u16string t(512, u'\0');
    t.resize(static_cast<std::size_t>(
        SendMessageW(listBox, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()))));
    out.push_back(kov::Utf16ToUtf8(t));
  }
  return out;
}

class UninstallPage : public InstallerMachine {
 protected:
  void SetUp() override {
    InstallerMachine::SetUp();
    kov::SetNewPrinterDevModeProvider(&kovhost::UiPluginDefaultDevMode);
  }
  void TearDown() override {
    kov::SetNewPrinterDevModeProvider(nullptr);
    InstallerMachine::TearDown();
  }
  void InstallOn(const char16_t* port, int type) {
    setup::CInstallService service;
    ASSERT_EQ(service.Install(u"TLX-R102(KOVZ)", port, type, 0, nullptr, 0), 0) << SetupLog();
  }

  // What the page and the wizard looked like while the reboot dialog was up.
  struct DuringRun {
    bool dialogShown = false;
    bool onWindowThread = false;
    bool backEnabled = true, selectAllEnabled = true, uninstallEnabled = true, listEnabled = true, usbEnabled = true;
    std::string title, note1, yes;
  };

  // Shows the uninstall page, checks every item, presses Uninstall and
  // answers the reboot dialog with `answer`; body sees the page after the run.
  // A page whose check stops the press (runs false) starts no run.
  DuringRun RunPage(INT_PTR answer, const std::function<void(setup::CInstallWizard&, HWND page)>& before,
                    const std::function<void(setup::CInstallWizard&, HWND page)>& after, bool runs = true) {
    DuringRun seen;
    const std::thread::id windowThread = std::this_thread::get_id();
    setup::CInstallWizard wizard;
    kov::ui::SetModalScript([&](HWND dialog) {
      if (dialog != wizard.GetSafeHwnd()) {
        // The reboot dialog, shown by the page while the run waits.
        HWND sheet = wizard.GetSafeHwnd();
        HWND page = wizard.UninstallPage().GetSafeHwnd();
        seen.dialogShown = true;
        seen.onWindowThread = std::this_thread::get_id() == windowThread;
        seen.backEnabled = IsWindowEnabled(GetDlgItem(sheet, setup::kIdBack));
        seen.selectAllEnabled = IsWindowEnabled(GetDlgItem(sheet, setup::kIdFinish));
        seen.uninstallEnabled = IsWindowEnabled(GetDlgItem(sheet, IDCANCEL));
        seen.listEnabled = IsWindowEnabled(GetDlgItem(page, IDC_UNINSTALLITEMS));
        seen.usbEnabled = IsWindowEnabled(GetDlgItem(page, IDC_USBDDEVICEDRV));
        seen.title = Text(dialog);
        seen.note1 = Text(GetDlgItem(dialog, IDC_REBOOTNOTE1));
        seen.yes = Text(GetDlgItem(dialog, IDOK));
        kov::ui::Click(GetDlgItem(dialog, static_cast<int>(answer)));
        return;
      }
      Pump();
      wizard.SetActivePage(setup::kPageUninstall);
      Pump();
      HWND page = wizard.UninstallPage().GetSafeHwnd();
      before(wizard, page);
      EXPECT_TRUE(kov::ui::Click(GetDlgItem(dialog, setup::kIdFinish)));  // "SelectAll"
      EXPECT_TRUE(kov::ui::Click(GetDlgItem(dialog, IDCANCEL)));          // "Uninstall"
      // The run goes on by itself: its first line waits for this thread.
      EXPECT_EQ(wizard.UninstallPage().CanClose(), !runs);
      for (int i = 0; i < 20000 && !wizard.UninstallPage().CanClose(); ++i) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      Pump();
      after(wizard, page);
      kov::ui::EndPropertySheet(dialog, IDCANCEL);
    });
    wizard.DoModalWithFont(u"MS Shell Dlg", 10);
    kov::ui::SetModalScript(nullptr);
    return seen;
  }
};

// The page lists the printer under its name in the second column, with the
// message list's first line and the USB check box off (no USB driver). The
// run takes the wizard's buttons and the page's controls away until it
// ends, asks about the restart on the window thread, and the answer Yes
// enables the shutdown privilege before the restart; No restarts nothing
// and leaves the page usable.
TEST_F(UninstallPage, RunsOnItsThreadWithTheWizardLockedAndAsksToRestart) {
  struct Row {
    INT_PTR answer;
    std::vector<std::string> restarts;
  } rows[] = {
      {IDOK, {"privilege SeShutdownPrivilege enabled", "flags=0x00000002 reason=0x00000000"}},
      {IDCANCEL, {}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    Boot({});
    AddTcpPort(u"TUIP_lab");
    InstallOn(u"TUIP_lab", setup::kPortTcp);
    const DuringRun seen = RunPage(
        rows[i].answer,
        [](setup::CInstallWizard& wizard, HWND page) {
          mfc::CListCtrl& list = wizard.UninstallPage().List();
          ASSERT_EQ(list.GetItemCount(), 1);
          EXPECT_EQ(list.GetItemText(0, 0), u"");
          EXPECT_EQ(list.GetItemText(0, 1), u"TLX-R102(KOVZ)(E)");
          EXPECT_EQ(Lines(GetDlgItem(page, IDC_UNINSTALLMESSAGES)),
                    std::vector<std::string>{"Check what to remove, then press Uninstall."});
          EXPECT_EQ(Text(GetDlgItem(page, IDC_USBDDEVICEDRV)), "Also remove the USB device driver");
          EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_USBDDEVICEDRV)));
          HWND sheet = wizard.GetSafeHwnd();
          EXPECT_EQ(Text(GetDlgItem(sheet, setup::kIdFinish)), "Select &all");
          EXPECT_EQ(Text(GetDlgItem(sheet, IDCANCEL)), "&Uninstall");
          EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, setup::kIdFinish)));
        },
        [](setup::CInstallWizard& wizard, HWND page) {
          EXPECT_EQ(wizard.UninstallPage().List().GetItemCount(), 0);
          HWND messages = GetDlgItem(page, IDC_UNINSTALLMESSAGES);
          EXPECT_EQ(Lines(messages),
                    (std::vector<std::string>{"Check what to remove, then press Uninstall.",
                                              "Removing the printer TLX-R102(KOVZ)(E)...",
                                              "TLX-R102(KOVZ)(E) was removed.",
                                              "Removing the driver of TLX-R102(KOVZ)(E)...",
                                              "The printer driver was removed."}));
          // Scrolled to its last line.
          EXPECT_EQ(SendMessageW(messages, LB_GETTOPINDEX, 0, 0), 4);
          // Nothing left to remove: only Back comes back.
          HWND sheet = wizard.GetSafeHwnd();
          EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, setup::kIdBack)));
          EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDCANCEL)));
        });
    EXPECT_TRUE(seen.dialogShown);
    EXPECT_TRUE(seen.onWindowThread);
    EXPECT_FALSE(seen.backEnabled);
    EXPECT_FALSE(seen.selectAllEnabled);
    EXPECT_FALSE(seen.uninstallEnabled);
    EXPECT_FALSE(seen.listEnabled);
    EXPECT_FALSE(seen.usbEnabled);
    EXPECT_EQ(seen.title, "Restart Windows");
    EXPECT_EQ(seen.note1, "The printer drivers were removed.");
    EXPECT_EQ(seen.yes, "&Restart now");
    EXPECT_EQ(kov::ExitWindowsRequests(), rows[i].restarts);
    const std::string log = SetupLog();
    EXPECT_NE(log.find("UninstallProc: Successful TLX-R102(KOVZ)(E) was removed."), std::string::npos) << log;
    EXPECT_NE(log.find("CUninstall::Uninstall Width :"), std::string::npos) << log;
  }
}

// The USB device driver's box is cleared once a run removed the driver.
TEST_F(UninstallPage, TheUsbDriverBoxIsClearedWhenTheDriverIsGone) {
  Boot({"--os", "6.1"});  // the driver goes without its INF being named
  kov::UsbPrinterToPlug printer;
  printer.model = "TLX-R102";
  std::string error;
  ASSERT_TRUE(kov::PlugUsbPrinter(printer, &error)) << error;
  {
    kov::detail::NativePathScope native;
    ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\Windows\\System32\\drivers"));
    std::ofstream(kov::HostPath("C:\\Windows\\System32\\drivers\\TUPUSB.sys")) << "driver";
  }
  AddTcpPort(u"TUIP_lab");
  InstallOn(u"TUIP_lab", setup::kPortTcp);
  bool checkedBefore = false;
  UINT checkedAfter = BST_CHECKED;
  RunPage(
      IDCANCEL,
      [&](setup::CInstallWizard&, HWND page) {
        ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_USBDDEVICEDRV)));
        CheckDlgButton(page, IDC_USBDDEVICEDRV, BST_CHECKED);
        checkedBefore = IsDlgButtonChecked(page, IDC_USBDDEVICEDRV) == BST_CHECKED;
      },
      [&](setup::CInstallWizard&, HWND page) {
        EXPECT_NE(Lines(GetDlgItem(page, IDC_UNINSTALLMESSAGES)).back(), "The USB device driver could not be removed.");
        checkedAfter = IsDlgButtonChecked(page, IDC_USBDDEVICEDRV);
      });
  EXPECT_TRUE(checkedBefore);
  EXPECT_EQ(checkedAfter, static_cast<UINT>(BST_UNCHECKED));
}

// A run that leaves an item (a printer the spooler keeps) gives the page
// back: the list, Uninstall, Select all and Back are usable again, and no
// restart is asked for.
TEST_F(UninstallPage, ARunThatLeavesItemsGivesThePageBack) {
  AddTcpPort(u"TUIP_lab");
  InstallOn(u"TUIP_lab", setup::kPortTcp);
  ASSERT_TRUE(kov::WriteSpoolerSettings({.refuseDelete = u"TLX-R102(KOVZ)(E)"}));
  const DuringRun seen = RunPage(
      IDCANCEL, [](setup::CInstallWizard&, HWND) {},
      [](setup::CInstallWizard& wizard, HWND page) {
        EXPECT_EQ(wizard.UninstallPage().List().GetItemCount(), 1);
        EXPECT_EQ(Lines(GetDlgItem(page, IDC_UNINSTALLMESSAGES)).back(), "Check what to remove, then press Uninstall.");
        HWND sheet = wizard.GetSafeHwnd();
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_UNINSTALLITEMS)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, setup::kIdBack)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, setup::kIdFinish)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, IDCANCEL)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_USBDDEVICEDRV)));
      });
  EXPECT_FALSE(seen.dialogShown);
  EXPECT_TRUE(kov::ExitWindowsRequests().empty());
}

// The page makes the run's check itself (no command made it before): an
// INF file that cannot be read whole stops the press before the first
// change, the line naming it, the printer still there.
TEST_F(UninstallPage, AStoreThatCannotBeUsedStopsThePressBeforeAnyChange) {
  AddTcpPort(u"TUIP_lab");
  InstallOn(u"TUIP_lab", setup::kPortTcp);
  const std::string fifo = kov::HostPath("C:\\Windows\\INF\\oem99.inf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
  const DuringRun seen = RunPage(
      IDCANCEL, [](setup::CInstallWizard&, HWND) {},
      [&](setup::CInstallWizard& wizard, HWND page) {
        EXPECT_EQ(wizard.UninstallPage().List().GetItemCount(), 1);
        EXPECT_EQ(Lines(GetDlgItem(page, IDC_UNINSTALLMESSAGES)).back(),
                  "C:\\Windows\\INF\\oem99.inf could not be used, so nothing was removed.");
      },
      false);
  EXPECT_FALSE(seen.dialogShown);
  HANDLE printer = nullptr;
  EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"TLX-R102(KOVZ)(E)"), &printer, nullptr));
  if (printer != nullptr) ClosePrinter(printer);
}

// The sheet opens with its first page's title, offers "Minimize" on its
// window menu with the minimize box, and the sheet and every page use the
// sheet's font (10 points at 96 dots per inch: 13 pixels), the parameter
// grid's own font too (regular, upright); the licence text has a smaller
// one, plain as well.
TEST_F(UninstallPage, TheSheetHasItsTitleMinimizeCommandAndFontOnEveryPage) {
  setup::CInstallWizard wizard;
  std::string title, minimize;
  LONG style = 0;
  std::vector<std::string> fonts;
  std::string gridFont = "none", licenceFont = "none";
  kov::ui::SetModalScript([&](HWND dialog) {
    Pump();
    title = Text(dialog);
    style = GetWindowLongW(dialog, GWL_STYLE);
    std::u16string text(64, u'\0');
    text.resize(static_cast<std::size_t>(
        std::max(0, GetMenuStringW(GetSystemMenu(dialog, FALSE), SC_MINIMIZE, text.data(), 64, MF_BYCOMMAND))));
    minimize = kov::Utf16ToUtf8(text);
    std::vector<HWND> windows{dialog};
    for (int i = 0; i < wizard.GetPageCount(); ++i) windows.push_back(wizard.GetPage(i)->GetSafeHwnd());
    for (HWND w : windows) {
      LOGFONTW font{};
      const auto handle = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
      if (handle == nullptr || GetObjectW(handle, sizeof font, &font) == 0) {
        fonts.push_back("none");
        continue;
      }
      fonts.push_back(kov::Utf16ToUtf8(font.lfFaceName) + " " + std::to_string(font.lfHeight));
    }
    // The parameter page's grid and the licence text draw in fonts of their own.
    auto described = [](HWND control) -> std::string {
      LOGFONTW f{};
      const auto handle = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
      if (handle == nullptr || GetObjectW(handle, sizeof f, &f) == 0) return "none";
      return kov::Utf16ToUtf8(f.lfFaceName) + " " + std::to_string(f.lfHeight) + " weight " +
             std::to_string(f.lfWeight) + (f.lfItalic ? " italic" : "") + (f.lfUnderline ? " underlined" : "") +
             (f.lfStrikeOut ? " struck out" : "");
    };
    gridFont = described(GetDlgItem(wizard.ParamPage().GetSafeHwnd(), IDC_PARAMGRID));
    licenceFont = described(GetDlgItem(wizard.GetPage(setup::kPageLicense)->GetSafeHwnd(), IDC_LICENSEEDIT));
    kov::ui::EndPropertySheet(dialog, IDCANCEL);
  });
  wizard.DoModalWithFont(u"MS Shell Dlg", 10);
  kov::ui::SetModalScript(nullptr);
  EXPECT_EQ(title, "Welcome");
  EXPECT_EQ(minimize, "Minimize");
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_EQ(fonts, std::vector<std::string>(7, "MS Shell Dlg -13"));
  EXPECT_EQ(gridFont, "MS Shell Dlg -13 weight 400");
  EXPECT_EQ(licenceFont, "MS Shell Dlg -11 weight 400");
}

// The licence page shows a licence file of up to 1 MiB (two bytes to a
// character); a larger one leaves the page empty.
TEST_F(UninstallPage, TheLicencePageShowsALicenceOfUpTo1MiB) {
  const struct {
    std::size_t bytes;
    int shown;  // characters
  } rows[] = {{1u << 20, 1 << 19}, {(1u << 20) + 1, 0}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    for (const char* file : {"License/License_EN.txt", "License/License_CN.txt"})
      std::ofstream(kov::Utf16ToUtf8(OwnPackageFile(file)), std::ios::binary | std::ios::trunc)
          << std::string(rows[i].bytes, 'A');
    setup::CInstallWizard wizard;
    int shown = -1;
    kov::ui::SetModalScript([&](HWND dialog) {
      Pump();
      wizard.SetActivePage(setup::kPageLicense);
      Pump();
      shown = GetWindowTextLengthW(GetDlgItem(wizard.GetPage(setup::kPageLicense)->GetSafeHwnd(), IDC_LICENSEEDIT));
      kov::ui::EndPropertySheet(dialog, IDCANCEL);
    });
    wizard.DoModalWithFont(u"MS Shell Dlg", 10);
    kov::ui::SetModalScript(nullptr);
    EXPECT_EQ(shown, rows[i].shown) << "row " << i;
  }
}

// The printer page logs its number of rows each time it is shown.
TEST_F(UninstallPage, ThePrinterPageLogsItsRowCountWhenShown) {
  setup::CInstallWizard wizard;
  LRESULT rows = -1;
  kov::ui::SetModalScript([&](HWND dialog) {
    Pump();
    wizard.SetActivePage(setup::kPagePrinter);
    Pump();
    rows = SendMessageW(GetDlgItem(wizard.GetPage(setup::kPagePrinter)->GetSafeHwnd(), IDC_PRINTERLIST),
                        LVM_GETITEMCOUNT, 0, 0);
    kov::ui::EndPropertySheet(dialog, IDCANCEL);
  });
  wizard.DoModalWithFont(u"MS Shell Dlg", 10);
  kov::ui::SetModalScript(nullptr);
  EXPECT_GT(rows, 0);
  EXPECT_NE(SetupLog().find("NUM:" + std::to_string(rows) + "\n"), std::string::npos) << SetupLog();
}

// The wizard knows how the user closed it: by Finish or Cancel (with the
// label the page gave the button), by Esc, or by the window's Close command;
// a sheet ended from outside was not closed by the user.
TEST_F(UninstallPage, TheWizardKnowsHowItWasClosed) {
  using Way = setup::CInstallWizard::CloseWay;
  const struct {
    int page;
    std::function<void(setup::CInstallWizard&, HWND)> close;
    Way way;
    const char* label;
  } rows[] = {
      {setup::kPageParam, [](setup::CInstallWizard&, HWND s) { SendMessageW(s, WM_COMMAND, setup::kIdFinish, 0); },
       Way::kFinish, "Finish"},
      {setup::kPageIntroduce, [](setup::CInstallWizard&, HWND s) { SendMessageW(s, WM_COMMAND, IDCANCEL, 0); },
       Way::kCancel, "Exit"},
      {setup::kPageUninstall, [](setup::CInstallWizard&, HWND s) { SendMessageW(s, WM_SYSCOMMAND, SC_CLOSE, 0); },
       Way::kCloseCommand, ""},
      {setup::kPageParam,
       [](setup::CInstallWizard& w, HWND s) {
         MSG escape{s, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
         w.PreTranslateMessage(&escape);
       },
       Way::kEscape, ""},
      {setup::kPagePort, [](setup::CInstallWizard&, HWND s) { kov::ui::EndPropertySheet(s, IDCANCEL); }, Way::kOpen,
       ""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::size_t logged = SetupLog().size();
    setup::CInstallWizard wizard;
    bool ended = false;
    kov::ui::SetModalScript([&](HWND dialog) {
      Pump();
      wizard.SetActivePage(rows[i].page);
      Pump();
      rows[i].close(wizard, dialog);
      Pump();
      ended = kov::ui::DialogEnded(dialog);
      if (!ended) kov::ui::EndPropertySheet(dialog, IDCANCEL);
    });
    wizard.DoModalWithFont(u"MS Shell Dlg", 10);
    kov::ui::SetModalScript(nullptr);
    EXPECT_TRUE(ended) << "row " << i;
    EXPECT_EQ(wizard.ClosedBy().way, rows[i].way) << "row " << i;
    EXPECT_EQ(kov::Utf16ToUtf8(wizard.ClosedBy().label), rows[i].label) << "row " << i;
    // Finish says so in the log.
    const std::string log = SetupLog().substr(logged);
    EXPECT_EQ(log.find("Finish\n") != std::string::npos, rows[i].way == Way::kFinish) << "row " << i << "\n" << log;
  }
}

// The sheet's caption is the active page's title, however the page was
// reached: chosen by the wizard, by Next or by Back.
TEST_F(UninstallPage, TheCaptionIsTheActivePagesTitle) {
  setup::CInstallWizard wizard;
  std::vector<std::string> captions;
  kov::ui::SetModalScript([&](HWND dialog) {
    Pump();
    captions.push_back(Text(dialog));
    for (int page : {1, 2, 3, 4, 5, 0}) {
      wizard.SetActivePage(page);
      Pump();
      captions.push_back(Text(dialog) + " (" + std::to_string(wizard.GetActiveIndex()) + ")");
    }
    wizard.SetActivePage(setup::kPagePrinter);
    for (int button : {setup::kIdNext, setup::kIdBack}) {
      SendMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(button), 0);
      Pump();
      captions.push_back(Text(dialog) + " (" + std::to_string(wizard.GetActiveIndex()) + ")");
    }
    kov::ui::EndPropertySheet(dialog, IDCANCEL);
  });
  wizard.DoModalWithFont(u"MS Shell Dlg", 10);
  kov::ui::SetModalScript(nullptr);
  EXPECT_EQ(captions, (std::vector<std::string>{"Welcome", "Licence agreement (1)", "Choose the printer (2)",
                                                "Choose the port (3)", "Printer settings (4)", "Uninstall (5)",
                                                "Welcome (0)", "Choose the port (3)", "Choose the printer (2)"}));
}

}  // namespace
