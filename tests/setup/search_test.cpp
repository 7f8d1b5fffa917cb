// The printer search's thread on the virtual clock, with the machine's USB
// count and the install step replaced: the 30-second wait, a printer plugged
// in during it, several printers, the wait for the poller, a cancel that
// stops the search before anything is installed, and the install outcomes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "setup/app/setup_shared.h"
#include "setup/wizard/printer_select_page.h"
#include "setup/wizard/search_printer.h"
#include "setup_fixture.h"

namespace {

using setuptest::InstallerMachine;

class Search : public InstallerMachine {
 protected:
  // Runs a search to its end; kinds answers the count by call number.
  setup::SearchState& RunSearch(std::function<int32_t(int call)> kinds, int installOutcome = 0) {
    setup::SearchHooks hooks;
    hooks.classify = [this, kinds](int32_t* api, int32_t* cls) {
      {
        setup::SearchState& s = job_->State();
        std::lock_guard<std::mutex> guard(s.lock);
        progress_.push_back({GetTickCount(), s.progressText});
      }
      const int32_t kind = kinds(classifyCalls_++);
      *api = kind == 1 ? 1 : kind == 3 ? 2 : 0;
      *cls = kind == 2 ? 1 : 0;
      return kind;
    };
    hooks.install = [this, installOutcome](int kind, HWND, const std::atomic<bool>& cancel) {
      installs_.push_back(kind);
      cancelSeenByInstall_ = cancel.load();
      escAllowedSeenByInstall_ = job_->State().escAllowed.load();
      setup::SearchInstallOutcome r;
      r.outcome = installOutcome;
      r.text = installOutcome == 0 ? u"" : u"failed";
      r.printerName = u"TLX-R102(KOVZ)(U) 1";
      return r;
    };
    hooks.pollerBusy = [this] { return pollerBusy_ > 0 && pollerBusy_-- > 0; };
    job_ = std::make_unique<setup::PrinterSearchJob>(hooks);
    start_ = GetTickCount();
    job_->Start(nullptr);
    job_->Wait();
    return job_->State();
  }

  std::unique_ptr<setup::PrinterSearchJob> job_;
  int classifyCalls_ = 0;
  int pollerBusy_ = 0;
  std::vector<int> installs_;
  // The progress line each count saw, with the clock then.
  std::vector<std::pair<DWORD, std::u16string>> progress_;
  bool cancelSeenByInstall_ = false;
  bool escAllowedSeenByInstall_ = true;
  DWORD start_ = 0;
};

TEST_F(Search, NoPrinterFor30SecondsOffersManualInstallation) {
  setup::SearchState& s = RunSearch([](int) { return 0; });
  EXPECT_EQ(s.result.load(), setup::kSearchManual);
  EXPECT_EQ(s.resultText, u"No printer was found.");
  EXPECT_TRUE(s.done.load());
  EXPECT_TRUE(s.escAllowed.load());
  EXPECT_TRUE(installs_.empty());
  EXPECT_GE(GetTickCount() - start_, 30000u);
  EXPECT_LE(GetTickCount() - start_, 30500u);
  EXPECT_EQ(s.ticks.load(), 60);
  // The dots follow the clock: three at a tick count divisible by 3, two at
  // a remainder of 1, one at 2.
  const std::u16string dots[] = {u"Searching for printers...", u"Searching for printers..",
                                 u"Searching for printers."};
  ASSERT_GT(progress_.size(), 3u);
  for (std::size_t i = 2; i < progress_.size(); ++i)
    EXPECT_EQ(progress_[i].second, dots[progress_[i].first % 3]) << "count " << i;
}

TEST_F(Search, SeveralPrintersOfferManualInstallation) {
  setup::SearchState& s = RunSearch([](int) { return 3; });
  EXPECT_EQ(s.result.load(), setup::kSearchManual);
  EXPECT_EQ(s.resultText, u"More than one printer was found. Choose the printer by hand.");
  EXPECT_TRUE(installs_.empty());
}

TEST_F(Search, APrinterPluggedInAfterTenSecondsIsInstalled) {
  const DWORD start = GetTickCount();
  setup::SearchState& s = RunSearch([start](int) { return GetTickCount() - start >= 10000 ? 2 : 0; });
  EXPECT_EQ(s.result.load(), setup::kSearchInstalled);
  EXPECT_EQ(installs_, std::vector<int>{2});
  EXPECT_EQ(s.installed.printerName, u"TLX-R102(KOVZ)(U) 1");
  EXPECT_LT(GetTickCount() - start, 11000u);
  EXPECT_FALSE(escAllowedSeenByInstall_);  // Esc, allowed while waiting, is not during the install
}

TEST_F(Search, TheUsbCountWaitsForThePollersAcknowledgement) {
  pollerBusy_ = 4;
  setup::SearchState& s = RunSearch([](int) { return 1; });
  EXPECT_EQ(pollerBusy_, 0);
  EXPECT_GE(GetTickCount() - start_, 2000u);  // four 500 ms steps
  EXPECT_EQ(s.result.load(), setup::kSearchInstalled);
  EXPECT_EQ(installs_, std::vector<int>{1});
}

TEST_F(Search, ACancelDuringTheWaitStopsBeforeAnyInstall) {
  // The user closes the dialog while the search waits; a printer that
  // appears afterwards is not installed.
  setup::SearchState& s = RunSearch([this](int call) {
    if (call == 5) job_->Cancel();
    return call >= 6 ? 1 : 0;
  });
  EXPECT_EQ(s.result.load(), setup::kSearchNone);
  EXPECT_TRUE(installs_.empty());
  EXPECT_TRUE(s.done.load());
  EXPECT_LT(GetTickCount() - start_, 5000u);
}

TEST_F(Search, InstallOutcomesGiveTheResults) {
  EXPECT_EQ(RunSearch([](int) { return 1; }, -1).result.load(), setup::kSearchNone);
  EXPECT_EQ(job_->State().resultText, u"failed");
  installs_.clear();
  EXPECT_EQ(RunSearch([](int) { return 2; }, -2).result.load(), setup::kSearchManual);
  EXPECT_EQ(installs_, std::vector<int>{2});
}

// The dialog closed three ways at three moments of its search. The count
// after the first and the install step each wait for the test to let them
// go (real threads: the dialog's thread and the search's). Closing while the
// search waits for a printer ends the dialog at once and installs nothing;
// while the install step runs, the close is refused (the install goes on to
// its end and the dialog then closes itself, reporting the printer); after
// the install, before the dialog's timer has seen it, the close reports the
// printer that now exists.
class SearchDialog : public InstallerMachine {
 protected:
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool reached = false, open = false;
    void Pass() {
      std::unique_lock<std::mutex> guard(lock);
      reached = true;
      changed.notify_all();
      changed.wait(guard, [this] { return open; });
    }
    bool WaitReached() {
      std::unique_lock<std::mutex> guard(lock);
      return changed.wait_for(guard, std::chrono::seconds(20), [this] { return reached; });
    }
    void Open() {
      std::lock_guard<std::mutex> guard(lock);
      open = true;
      changed.notify_all();
    }
  };
  static bool WaitSearchEnd() {
    for (int i = 0; i < 20000 && setup::SearchRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !setup::SearchRunning();
  }
};

TEST_F(SearchDialog, ClosingStopsASearchButNotAnInstallAndReportsAnInstalledPrinter) {
  enum When { kWhileWaiting, kWhileInstalling, kAfterInstall };
  enum How { kCloseMessage, kCloseBox, kEscape };
  struct Row {
    When when;
    How how;
    bool endsAtOnce;
    int result;
    int installs;
  } rows[] = {
      {kWhileWaiting, kCloseMessage, true, setup::kSearchNone, 0},
      {kWhileWaiting, kCloseBox, true, setup::kSearchNone, 0},
      {kWhileWaiting, kEscape, true, setup::kSearchNone, 0},
      {kWhileInstalling, kCloseMessage, false, setup::kSearchInstalled, 1},
      {kWhileInstalling, kCloseBox, false, setup::kSearchInstalled, 1},
      {kWhileInstalling, kEscape, false, setup::kSearchInstalled, 1},
      {kAfterInstall, kCloseMessage, true, setup::kSearchInstalled, 1},
      {kAfterInstall, kCloseBox, true, setup::kSearchInstalled, 1},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const Row& row = rows[i];
    Gate counted, installing;
    std::atomic<int> installs{0}, counts{0};
    setup::SearchHooks hooks;
    // No printer at first; the second count (inside the wait) finds one.
    hooks.classify = [&](int32_t* api, int32_t* cls) -> int32_t {
      *cls = 0;
      *api = 0;
      if (counts++ == 0) return 0;
      if (row.when == kWhileWaiting) counted.Pass();
      *api = 1;
      return 1;
    };
    hooks.install = [&](int, HWND, const std::atomic<bool>&) {
      ++installs;
      if (row.when == kWhileInstalling) installing.Pass();
      setup::SearchInstallOutcome r;
      r.outcome = 0;
      r.model = u"TLX-R102(KOVZ)";
      r.printerName = u"TLX-R102(KOVZ)(U) 1";
      r.gpdName = u"KOVZ.GPD";
      return r;
    };
    bool endedAtOnce = false;
    setup::CSearchPrinter dialog(hooks);
    kov::ui::SetModalScript([&](HWND d) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      Gate& gate = row.when == kWhileWaiting ? counted : installing;
      if (row.when == kAfterInstall) {
        EXPECT_TRUE(WaitSearchEnd());
      } else {
        EXPECT_TRUE(gate.WaitReached());
      }
      if (row.how == kCloseMessage) SendMessageW(d, WM_CLOSE, 0, 0);
      if (row.how == kCloseBox) SendMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0);
      if (row.how == kEscape) kov::ui::PressKey(VK_ESCAPE);
      endedAtOnce = kov::ui::DialogEnded(d);
      gate.Open();
      EXPECT_TRUE(WaitSearchEnd());
    });
    dialog.DoModal(nullptr);
    kov::ui::SetModalScript(nullptr);
    dialog.WaitForSearch();
    EXPECT_EQ(endedAtOnce, row.endsAtOnce);
    EXPECT_EQ(dialog.Result(), row.result);
    EXPECT_EQ(installs.load(), row.installs);
    std::u16string printer, gpd, model;
    EXPECT_EQ(dialog.GetPrinterNameAndGPD(&printer, &gpd, &model), 1);
    EXPECT_EQ(printer, row.result == setup::kSearchInstalled ? u"TLX-R102(KOVZ)(U) 1" : u"");
    EXPECT_EQ(gpd, row.result == setup::kSearchInstalled ? u"KOVZ.GPD" : u"");
  }
}

// The search starts when the dialog is first shown, not when it is made; a
// hidden dialog's timer is stopped, so a search that ends meanwhile is
// taken up only when the dialog shows again, with no second search.
TEST_F(SearchDialog, TheSearchStartsWhenShownAndItsTimerStopsWhileHidden) {
  std::atomic<int> counts{0}, installs{0};
  setup::SearchHooks hooks;
  hooks.classify = [&](int32_t* api, int32_t* cls) -> int32_t {
    ++counts;
    *api = 1;
    *cls = 0;
    return 1;
  };
  hooks.install = [&](int, HWND, const std::atomic<bool>&) {
    ++installs;
    setup::SearchInstallOutcome r;
    r.outcome = 0;
    r.printerName = u"TLX-R102(KOVZ)(U) 1";
    return r;
  };
  auto pump = [] {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  };
  setup::CSearchPrinter dialog(hooks);
  ASSERT_TRUE(dialog.Create(nullptr));
  const HWND d = dialog.GetSafeHwnd();
  kov::ui::AdvanceClock(1000);
  pump();
  EXPECT_EQ(counts.load(), 0);
  ShowWindow(d, SW_SHOW);
  ASSERT_TRUE(WaitSearchEnd());
  EXPECT_EQ(installs.load(), 1);
  ShowWindow(d, SW_HIDE);
  kov::ui::AdvanceClock(1000);
  pump();
  EXPECT_EQ(dialog.Result(), setup::kSearchNone);
  ShowWindow(d, SW_SHOW);
  kov::ui::AdvanceClock(100);
  pump();
  EXPECT_EQ(dialog.Result(), setup::kSearchInstalled);
  EXPECT_EQ(counts.load(), 1);
  EXPECT_EQ(installs.load(), 1);
  DestroyWindow(d);
}

}  // namespace

// The port dialog's Tab key crosses between its own controls and the
// network fields, both ways: from the dialog's last tab stop to the fields'
// first, from the fields' last to the dialog's first, and back with Shift.
#include "setup/wizard/port_config_dialog.h"
#include "setup/wizard/wizard_ids.h"

namespace {

TEST_F(Search, PortDialogTabCrossesIntoAndOutOfTheFieldsShown) {
  // A control of the dialog or of its child dialog shown.
  auto field = [](HWND d, int id) {
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (HWND inner = GetDlgItem(c, id); inner && IsWindowVisible(c)) return inner;
    return GetDlgItem(d, id);
  };
  struct Row {
    int kind;  // the radio clicked first
    int from;
    bool shift;
    int to;
  } rows[] = {
      {IDC_RADIONET, IDCANCEL, false, IDC_NETNAME},
      {IDC_RADIONET, IDC_IPADDRESS, false, IDC_RADIOSERIAL},
      {IDC_RADIONET, IDC_RADIOSERIAL, true, IDC_IPADDRESS},
      {IDC_RADIONET, IDC_NETNAME, true, IDCANCEL},
      // Not at an edge: the Tab goes on to the next field.
      {IDC_RADIONET, IDC_NETNAME, false, IDC_IPADDRESS},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    int focused = 0;
    kov::ui::SetModalScript([&](HWND d) {
      kov::ui::Click(GetDlgItem(d, rows[i].kind));
      SetFocus(field(d, rows[i].from));
      kov::ui::PressKey(VK_TAB, rows[i].shift);
      HWND f = GetFocus();
      if (f && GetDlgCtrlID(f) != rows[i].to && GetParent(f)) f = GetParent(f);  // a field of the IP control
      focused = f ? GetDlgCtrlID(f) : 0;
      EndDialog(d, IDCANCEL);
    });
    setup::CPortConfig dialog(0, u"TLX-R102(KOVZ)");
    dialog.DoModal(nullptr);
    kov::ui::SetModalScript(nullptr);
    EXPECT_EQ(focused, rows[i].to) << "row " << i;
  }
}

// FindTabStop over the port dialog's own controls: the first and the last
// enabled, visible tab stop; disabled and hidden ones are passed over; none
// when every control is disabled or there is no window.
TEST_F(Search, FindTabStopTakesTheFirstOrLastEnabledVisibleTabStop) {
  std::vector<int> seen;
  kov::ui::SetModalScript([&](HWND d) {
    auto id = [](HWND h) { return h ? GetDlgCtrlID(h) : 0; };
    seen.push_back(id(setup::FindTabStop(d, TRUE)));
    seen.push_back(id(setup::FindTabStop(d, FALSE)));
    EnableWindow(GetDlgItem(d, IDC_RADIOSERIAL), FALSE);
    ShowWindow(GetDlgItem(d, IDCANCEL), SW_HIDE);
    seen.push_back(id(setup::FindTabStop(d, TRUE)));
    seen.push_back(id(setup::FindTabStop(d, FALSE)));
    EnableWindow(GetDlgItem(d, IDOK), FALSE);
    seen.push_back(id(setup::FindTabStop(d, TRUE)));
    seen.push_back(id(setup::FindTabStop(nullptr, TRUE)));
    EndDialog(d, IDCANCEL);
  });
  setup::CPortConfig dialog(0, u"TLX-R102(KOVZ)");
  dialog.DoModal(nullptr);
  kov::ui::SetModalScript(nullptr);
  EXPECT_EQ(seen, (std::vector<int>{IDC_RADIOSERIAL, IDCANCEL, IDOK, IDOK, 0, 0}));
}

}  // namespace

// The progress dialog's bar on the virtual clock, one 50 ms tick at a time.
#include <chrono>
#include <thread>

#include "setup/app/setup_ui.h"
#include "setup/wizard/progress_dialog.h"
#include "setup/wizard/wizard_ids.h"
#include "platform/services/services.h"

namespace {

struct ProgressRun {
  std::vector<int> shown;  // the bar after each tick
  bool ended = false;
};

// Ticks until the dialog ends (at most 400); the worker's state is set at
// the tick given.
ProgressRun RunProgress(int stateTick, LONG state) {
  setup::ProgressChannel channel;
  ProgressRun run;
  kov::ui::SetModalScript([&](HWND d) {
    for (int tick = 0; tick < 400 && !kov::ui::DialogEnded(d); ++tick) {
      if (tick == stateTick) channel.state = state;
      kov::ui::AdvanceClock(50);
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      run.ended = kov::ui::DialogEnded(d);
      if (!run.ended) run.shown.push_back(static_cast<int>(SendDlgItemMessageW(d, IDC_PROGRESSBAR, PBM_GETPOS, 0, 0)));
    }
  });
  setup::CProgressDlg dialog(channel);
  dialog.DoModal(nullptr);
  kov::ui::SetModalScript(nullptr);
  return run;
}

TEST_F(Search, ProgressBarClimbsHoldsAndEndsByTheWorkersState) {
  // Done at once: the bar shows 100 while the position goes 0 to 90 in steps
  // of 10, and the dialog ends on the 11th tick.
  ProgressRun done = RunProgress(0, setup::kProgressDone);
  EXPECT_TRUE(done.ended);
  EXPECT_EQ(done.shown, std::vector<int>(10, 100));
  // Running: the bar climbs one a tick to 90 and stays there; a failure
  // then runs it back to 0 before the dialog ends.
  ProgressRun failed = RunProgress(150, setup::kProgressFailed);
  EXPECT_TRUE(failed.ended);
  ASSERT_GE(failed.shown.size(), 240u);
  for (int t = 0; t <= 90; ++t) EXPECT_EQ(failed.shown[static_cast<std::size_t>(t)], t) << t;
  for (int t = 91; t < 150; ++t) EXPECT_EQ(failed.shown[static_cast<std::size_t>(t)], 90) << t;
  EXPECT_EQ(failed.shown[150], 91);
  EXPECT_EQ(failed.shown.back(), 1);
  EXPECT_EQ(failed.shown.size(), 150u + 91u);
}

// Behind the dialog a worker busy for a while without sleeping (copying
// files): the dialog's own steps on the virtual clock wait for it, so its
// 50 ms steps do not run the clock past the worker's time limits meanwhile.
// Then the worker's sleeps move the clock, and the dialog follows them.
TEST_F(Search, ProgressDialogFollowsItsWorkerOnTheVirtualClock) {
  setup::SetProgressView(&setup::ShowProgressDialog);
  kov::ui::SetModalScript([](HWND d) {
    // As kovsetup's runner: ticks until the dialog has ended.
    for (int i = 0; i < 100000 && !kov::ui::DialogEnded(d); ++i) {
      kov::ui::AdvanceClock(50);
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
  });
  struct Row {
    int busyMs;     // real time the worker works without sleeping
    int sleeps;     // then this many 500 ms sleeps
    LONG outcome;
  } const rows[] = {{300, 0, setup::kProgressDone}, {100, 6, setup::kProgressFailed}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    DWORD busyStart = 0, busyEnd = 0;
    setup::ProgressChannel channel;
    const Row r = rows[i];
    const LONG state = setup::RunWithProgress(channel, [&](setup::ProgressChannel* c) {
      busyStart = GetTickCount();
      std::this_thread::sleep_for(std::chrono::milliseconds(r.busyMs));
      busyEnd = GetTickCount();
      for (int k = 0; k < r.sleeps; ++k) Sleep(500);
      c->state = r.outcome;
    });
    EXPECT_EQ(state, r.outcome) << "row " << i;
    // Spinning, the dialog ran the clock on by minutes in this time; waiting,
    // by a 50 ms step per 50 ms of real time at most (a loaded machine's
    // late wake-ups allowed for).
    EXPECT_LT(busyEnd - busyStart, DWORD(20 * r.busyMs)) << "row " << i;
  }
  kov::ui::SetModalScript(nullptr);
  setup::SetProgressView(nullptr);
}


// At start-up, before any other window, a stopped spooler is started behind
// the progress dialog; a running one shows no dialog.
TEST_F(Search, AStoppedSpoolerIsStartedBehindTheProgressDialogAtStartUp) {
  std::vector<std::u16string> shown;
  kov::ui::SetModalScript([&](HWND d) {
    std::u16string title(64, u'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(d, title.data(), 64)));
    shown.push_back(GetDlgItem(d, IDC_PROGRESSBAR) ? u"progress" : title);
    for (int i = 0; i < 100000 && !kov::ui::DialogEnded(d); ++i) {
      kov::ui::AdvanceClock(50);
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
  });
  ASSERT_TRUE(kov::SetServiceSettings(kov::kSpoolerService, {.startDelayMs = 3000}));
  ASSERT_TRUE(kov::SetServiceState(kov::kSpoolerService, SERVICE_STOPPED));
  EXPECT_TRUE(setup::StartSpoolerAtStartup());
  EXPECT_EQ(setup::GetSpoolerState(), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(shown, std::vector<std::u16string>{u"progress"});
  EXPECT_TRUE(setup::StartSpoolerAtStartup());
  EXPECT_EQ(shown.size(), 1u);
  kov::ui::SetModalScript(nullptr);
}

}  // namespace

namespace {

using setuptest::InstallerMachine;

// The printer page's list: the map's name is checked before the supported
// list is asked for, and the count next; DEFAULTNAME numbers the current
// model; a driver name missing from the map looks up as "NULL".
class PrinterList : public InstallerMachine {
 protected:
  std::vector<std::u16string> Listed(const std::u16string& supported, std::u16string* current) {
    asked_ = 0;
    return setup::ListedModels([&] { ++asked_; return supported; }, current);
  }
  int asked_ = 0;
};

TEST_F(PrinterList, MapNameAndCountComeBeforeTheSupportedListAndDefaultNameIsANumber) {
  std::u16string current;
  std::vector<std::u16string> models = Listed(u"TLX-R102(KOVZ) TLX-R102(KOVA)", &current);
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(models, (std::vector<std::u16string>{u"TLX-R102(KOVZ)", u"TLX-R102(KOVA)"}));
  // The package numbers its preselected model.
  const std::u16string number = setup::ReadSetupString(u"DEVICENAME", u"DEFAULTNAME", u"");
  EXPECT_EQ(current, setup::ReadSetupString(u"DEVICENAME", (u"DEVICENAME" + number).c_str(), u""));
  EXPECT_EQ(current, u"TLX-R102(KOVZ)");
  SetSetupValue(u"DEVICENAME", u"DEFAULTNAME", u"2");
  Listed(u"", &current);
  EXPECT_EQ(current, setup::ReadSetupString(u"DEVICENAME", u"DEVICENAME2", u""));
  // Without DEFAULTNAME the first model is preselected.
  SetSetupValue(u"DEVICENAME", u"DEFAULTNAME", nullptr);
  Listed(u"", &current);
  EXPECT_EQ(current, setup::ReadSetupString(u"DEVICENAME", u"DEVICENAME1", u""));
  // A name where a number belongs numbers nothing: the current model stays.
  current = u"kept";
  SetSetupValue(u"DEVICENAME", u"DEFAULTNAME", u"TLX-R102(KOVA)");
  Listed(u"", &current);
  EXPECT_EQ(current, u"kept");

  // A driver name the map lacks looks up as "NULL".
  SetSetupValue(u"TLX-R102(KOVA)", u"DRIVERNAME", u"No such driver");
  models = Listed(u"TLX-R102(KOVZ) NULL", &current);
  EXPECT_NE(std::find(models.begin(), models.end(), u"TLX-R102(KOVA)"), models.end());
  models = Listed(u"TLX-R102(KOVZ)", &current);
  EXPECT_EQ(std::find(models.begin(), models.end(), u"TLX-R102(KOVA)"), models.end());

  // No model count: the supported list is not asked for.
  SetSetupValue(u"DEVICENAME", u"DEVICENUMBER", u"0");
  EXPECT_TRUE(Listed(u"TLX-R102(KOVZ)", &current).empty());
  EXPECT_EQ(asked_, 0);
  // No map name: neither.
  SetSetupValue(u"DEVICENAME", u"DEVICENUMBER", u"2");
  SetSetupValue(u"COMMON", u"PrinterMapName", nullptr);
  EXPECT_TRUE(Listed(u"TLX-R102(KOVZ)", &current).empty());
  EXPECT_EQ(asked_, 0);
}

}  // namespace
