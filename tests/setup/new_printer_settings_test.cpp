// A new printer's papers and defaults on a printer the engine installed: the
// forms of the package's label sizes, the paper chosen from the data file,
// the user-defined size and the options written into the printer's default
// DEVMODE, and the status monitor's installation.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/property/pidx.h"
#include "host/unidrv/store/new_printer_devmode.h"
#include "host/sheets/ui_printer.h"
#include "platform/base/strings.h"
#include "platform/ddk/unidrv_ui.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/files.h"
#include "platform/kernel/process.h"
#include "platform/spooler/printer_list.h"
#include "platform/registry/registry.h"
#include "platform/spooler/devcaps.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/spool_store.h"
#include "platform/spooler/spooler.h"
#include "setup/app/kelvo_binding.h"
#include "setup/engine/install_service.h"
#include "setup/engine/new_printer_settings.h"
#include "setup/wizard/param_config_page.h"
#include "tests/setup/setup_fixture.h"

namespace setuptest {
namespace {

constexpr char16_t kModel[] = u"TLX-R102(KOVZ)";
constexpr char16_t kPrinter[] = u"TLX-R102(KOVZ)(P)";

class NewPrinter : public InstallerMachine {
 protected:
  void SetUp() override {
    InstallerMachine::SetUp();
    kov::SetNewPrinterDevModeProvider(&kovhost::UiPluginDefaultDevMode);
    kov::SetDeviceCapabilitiesProvider(&kovhost::UiPluginDeviceCapabilities);
    setup::CInstallService service;
    ASSERT_EQ(service.Install(kModel, u"LPT1:", setup::kPortParallel, 0, nullptr, 0), 0) << SetupLog();
  }
  void TearDown() override {
    kov::SetDeviceCapabilitiesProvider(nullptr);
    kov::SetNewPrinterDevModeProvider(nullptr);
    InstallerMachine::TearDown();
  }
  static std::unique_ptr<setup::CNewPrinterSettings> Page() {
    return std::make_unique<setup::CNewPrinterSettings>(kModel, kPrinter, u"kovz_label.gpd");
  }
  static bool Form(const char16_t* name, FORM_INFO_1W* out) {
    HANDLE h = nullptr;
    std::u16string printer = kPrinter, form = name;
    if (!OpenPrinterW(printer.data(), &h, nullptr)) return false;
    BYTE buf[512];
    DWORD needed = 0;
    const bool ok = GetFormW(h, form.data(), 1, buf, sizeof buf, &needed);
    ClosePrinter(h);
    if (ok) std::memcpy(out, buf, sizeof *out);
    return ok;
  }
  // The printer's stored level-9 DEVMODE, public part.
  static DEVMODEW StoredDevMode() {
    HANDLE h = nullptr;
    std::u16string printer = kPrinter;
    DEVMODEW dm{};
    if (!OpenPrinterW(printer.data(), &h, nullptr)) return dm;
    DWORD needed = 0;
    GetPrinterW(h, 9, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed ? needed : 1);
    if (needed && GetPrinterW(h, 9, buf.data(), needed, &needed))
      std::memcpy(&dm, reinterpret_cast<PRINTER_INFO_9W*>(buf.data())->pDevMode, sizeof dm);
    ClosePrinter(h);
    return dm;
  }
};

// Numbered papers 1 to 3 where paper 2 names a form the spooler has, or the
// user-defined paper (in any case): paper 1 becomes a form of the given size
// (0.1 mm x 100), paper 2 fails and paper 3 is not tried. A single paper
// without a width makes none.
TEST_F(NewPrinter, PackagePapersBecomeFormsUntilOneFails) {
  struct Row {
    const char16_t* first;
    const char16_t* stopper;
    const char16_t* third;
    const char* failureLine;  // null: refused before the spooler is asked
  } rows[] = {
      {u"Label 102x76", u"Letter", u"Label third", "CParamConfig::AddIniStock Failed---formname:Letter"},
      {u"Label 50x25", u"user DEFINED", u"Label after user", nullptr},
  };
  FORM_INFO_1W form{};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    SetSetupValue(kModel, u"PaperNum", u"3");
    SetSetupValue(kModel, u"PaperName1", rows[i].first);
    SetSetupValue(kModel, u"Paperinfo1", u"762,1016,0,0,0,50");
    SetSetupValue(kModel, u"PaperName2", rows[i].stopper);
    SetSetupValue(kModel, u"Paperinfo2", u"2794,2159,0,0,0,0");
    SetSetupValue(kModel, u"PaperName3", rows[i].third);
    SetSetupValue(kModel, u"Paperinfo3", u"300,500,0,0,0,0");
    auto page = Page();
    ASSERT_TRUE(page->InitDevmode()) << SetupLog();
    page->AddModelStocks();
    ASSERT_TRUE(Form(rows[i].first, &form));
    EXPECT_EQ(form.Size.cx, 101600);
    EXPECT_EQ(form.Size.cy, 76200);
    EXPECT_EQ(form.ImageableArea.left, 0);
    EXPECT_EQ(form.ImageableArea.top, 0);
    EXPECT_EQ(form.ImageableArea.right, 101600);
    EXPECT_EQ(form.ImageableArea.bottom, 71200);
    if (rows[i].failureLine) EXPECT_NE(SetupLog().find(rows[i].failureLine), std::string::npos) << SetupLog();
    else EXPECT_FALSE(Form(rows[i].stopper, &form));
    EXPECT_FALSE(Form(rows[i].third, &form));
  }
  auto page = Page();
  ASSERT_TRUE(page->InitDevmode()) << SetupLog();

  SetSetupValue(kModel, u"PaperNum", u"0");
  SetSetupValue(kModel, u"PaperName", u"Single");
  for (const char16_t* key : {u"PaperHeight", u"LeftMargin", u"RightMargin", u"TopMargin", u"BottomMargin"})
    SetSetupValue(kModel, key, u"0");
  page->AddModelStocks();
  EXPECT_FALSE(Form(u"Single", &form));  // no PaperWidth
  SetSetupValue(kModel, u"PaperHeight", u"300");
  SetSetupValue(kModel, u"PaperWidth", u"500");
  page->AddModelStocks();
  EXPECT_TRUE(Form(u"Single", &form));
}

// A later showing of the printer's page binds the printer anew and knows
// the forms the first showing read: the numbered papers then end at the
// paper whose form exists, with no second failure.
TEST_F(NewPrinter, ALaterShowingKnowsTheFormsTheFirstOneRead) {
  SetSetupValue(kModel, u"PaperNum", u"2");
  SetSetupValue(kModel, u"PaperName1", u"Letter");
  SetSetupValue(kModel, u"Paperinfo1", u"2794,2159,0,0,0,0");
  SetSetupValue(kModel, u"PaperName2", u"Label second");
  SetSetupValue(kModel, u"Paperinfo2", u"300,500,0,0,0,0");
  auto failures = [this] {
    const std::string log = SetupLog(), line = "AddIniStock Failed---formname:Letter";
    int n = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  std::vector<setup::ParamPaper> forms;
  for (int showing = 0; showing < 2; ++showing) {
    std::unique_ptr<setup::IParamPrinter> printer = setup::OpenParamPrinter(kModel, kPrinter, u"kovz_label.gpd");
    ASSERT_TRUE(printer->InitDevmode()) << SetupLog();
    printer->SetKnownForms(forms);
    printer->Stocks();
    forms = printer->SpoolerForms();
    EXPECT_EQ(failures(), 1) << "showing " << showing;
  }
  FORM_INFO_1W form{};
  EXPECT_FALSE(Form(u"Label second", &form));
}

// The paper list comes from the driver; the data file's default paper is
// chosen, DefaultNo only when the data file names one.
TEST_F(NewPrinter, TheDataFilesDefaultPaperIsChosen) {
  auto page = Page();
  ASSERT_TRUE(page->InitDevmode()) << SetupLog();
  page->GetStocksInfo(&page->m_vecStocks);
  ASSERT_GT(page->m_vecStocks.size(), 2u);
  EXPECT_EQ(page->GetDefFormName(), u"\"4x6in\"");
  page->SetDefStock();
  EXPECT_EQ(page->m_CurPaper.paperName, u"4x6in");
  EXPECT_NE(page->m_CurPaper.paperID, 0);
  // The data file's papers have no spooler form: each keeps the driver's
  // size (0.1 mm), not the user-defined paper's custom size.
  EXPECT_EQ(page->m_CurPaper.width, 1016);
  EXPECT_EQ(page->m_CurPaper.height, 1524);
  bool metric = false;
  for (const setup::StockInfo& s : page->m_vecStocks) {
    if (s.paperName != u"50x25mm") continue;
    metric = true;
    EXPECT_EQ(s.width, 500);
    EXPECT_EQ(s.height, 250);
  }
  EXPECT_TRUE(metric);
  SetSetupValue(kModel, u"DefaultNo", u"1");
  SetSetupValue(kModel, u"PaperName1", page->m_vecStocks[1].paperName.c_str());
  page->SetDefStock();
  EXPECT_EQ(page->m_CurPaper.paperName, page->m_vecStocks[1].paperName);
}

// The driver's answer for a printer, as the installer's spooler asks it,
// with forms another process adds right after a count query of the papers
// (formsToAdd of them, once).
int g_formsToAdd = 0;
int AddingFormsAfterTheCount(std::u16string_view printer, WORD capability, std::vector<BYTE>* output,
                             const DEVMODEW* devMode, const std::vector<kov::Form>* forms) {
  const int answer = kovhost::UiPluginDeviceCapabilities(printer, capability, output, devMode, forms);
  for (; output == nullptr && g_formsToAdd > 0; --g_formsToAdd) {
    kov::Form added;
    added.name = u"Added " + kov::Utf8ToUtf16(std::to_string(g_formsToAdd));
    added.size = {50000, 30000 + g_formsToAdd};
    added.imageableArea = {0, 0, added.size.cx, added.size.cy};
    EXPECT_TRUE(kov::AddPrinterForm(added));
  }
  return answer;
}

// Forms added between the installer's count of the papers and its fetches
// (a paper session beside the install): its lists hold the papers of the
// count, as they were then, and nothing is written past the buffers the
// count sized; the next count has the new forms.
TEST_F(NewPrinter, FormsAddedBetweenTheCountAndTheFetchWaitForTheNextCount) {
  auto page = Page();
  ASSERT_TRUE(page->InitDevmode()) << SetupLog();
  const std::u16string printer = kPrinter;
  const int count = DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERNAMES, nullptr, nullptr);
  ASSERT_GT(count, 0);
  std::vector<WCHAR> names(static_cast<std::size_t>(count) * 64);
  ASSERT_EQ(DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERNAMES, names.data(), nullptr), count);
  g_formsToAdd = 3;
  kov::SetDeviceCapabilitiesProvider(&AddingFormsAfterTheCount);
  page->GetStocksInfo(&page->m_vecStocks);
  kov::SetDeviceCapabilitiesProvider(&kovhost::UiPluginDeviceCapabilities);
  EXPECT_EQ(g_formsToAdd, 0);  // the forms were added after the count
  ASSERT_EQ(page->m_vecStocks.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const WCHAR* name = &names[static_cast<std::size_t>(i) * 64];
    EXPECT_EQ(page->m_vecStocks[static_cast<std::size_t>(i)].paperName,
              std::u16string(name, kov::U16LenBounded(name, 64)))
        << i;
  }
  EXPECT_EQ(DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERNAMES, nullptr, nullptr), count + 3);
}

// kovui on a printer the installer made uses the installed driver as it is:
// its registration keeps the package's files and no library of the host's
// own lands in the driver folder, where no uninstall would find it.
TEST_F(NewPrinter, KovuiLeavesTheInstalledDriverAsItIs) {
  const std::u16string key =
      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\TLX-R102(KOVZ)";
  const std::vector<std::u16string> before = kov::detail::RegReadMultiString(HKEY_LOCAL_MACHINE, key, u"Dependent Files");
  ASSERT_FALSE(before.empty());
  kov::SetCurrentProcess("kovui", 0, true, false);  // a native 64-bit tool
  kovhost::EnsureUiPrinter(kov::Utf16ToUtf8(kPrinter), "TLX-R102(KOVZ)", KOV_RUNTIME_DIR, "");
  EXPECT_EQ(kov::detail::RegReadMultiString(HKEY_LOCAL_MACHINE, key, u"Dependent Files"), before);
  for (const char* f : {"KOVZUNI.dll", "Kelvo.dll", "Quillet.dll"})
    EXPECT_FALSE(Exists(std::string("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\") + f)) << f;
}

// Finishing with the user-defined paper stores paper 256 with its size in the
// public part and in the private part; thermal direct is stored as 2007 = 1.
TEST_F(NewPrinter, UserDefinedPaperAndThermalDirectReachTheStoredDevMode) {
  auto page = Page();
  ASSERT_TRUE(page->InitDevmode()) << SetupLog();
  page->GetStocksInfo(&page->m_vecStocks);
  const setup::StockInfo* user = nullptr;
  for (const setup::StockInfo& s : page->m_vecStocks)
    if (s.paperID == setup::kUserDefinedPaper) user = &s;
  ASSERT_NE(user, nullptr);
  page->m_CurPaper = *user;
  page->m_CurPaper.width = 500;
  page->m_CurPaper.height = 300;
  page->m_btPaperOutMode = static_cast<BYTE>(page->ReadProperty(PIDX_bOperationMode));
  page->m_btPaperType = static_cast<BYTE>(page->ReadProperty(PIDX_bPaperType));
  page->m_btMediaType = 1;
  ASSERT_TRUE(page->SaveAllOption());
  EXPECT_EQ(page->DevMode(), nullptr);  // released

  const DEVMODEW dm = StoredDevMode();
  EXPECT_EQ(dm.dmPaperSize, 256);
  EXPECT_EQ(dm.dmPaperWidth, 500);
  EXPECT_EQ(dm.dmPaperLength, 300);
  EXPECT_EQ(dm.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PAPERSIZE),
            static_cast<DWORD>(DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PAPERSIZE));
  EXPECT_EQ(dm.dmFields & DM_FORMNAME, 0u);
  auto again = Page();
  ASSERT_TRUE(again->InitDevmode());
  EXPECT_EQ(again->ReadProperty(PIDX_iCustomerPaperWidth), 500u);
  EXPECT_EQ(again->ReadProperty(PIDX_iCustomerPaperHeight), 300u);
  EXPECT_EQ(again->ReadProperty(PIDX_bThermal), 1u);
}

// The ids of the three paper options that Kelvo was asked to set, in order.
std::vector<int> g_optionSets;
PFN_Frame_SetPropertyData g_realSet = nullptr;
int CountingSet(void* handle, int id, void* value, int index) {
  if (id == PIDX_bOperationMode || id == PIDX_bThermal || id == PIDX_bPaperType) g_optionSets.push_back(id);
  return g_realSet(handle, id, value, index);
}

// Kelvo's set call goes between the binding and the library for one test
// and is put back however the test ends.
class CountedSets {
 public:
  CountedSets() : m_kelvo(setup::CGlobalDLL_Kelvo::GetInstance()) {
    g_optionSets.clear();
    g_realSet = m_kelvo->m_pfnSetPropertyData;
    if (g_realSet != nullptr) m_kelvo->m_pfnSetPropertyData = &CountingSet;
  }
  ~CountedSets() {
    if (g_realSet != nullptr) m_kelvo->m_pfnSetPropertyData = g_realSet;
    g_realSet = nullptr;
  }
  CountedSets(const CountedSets&) = delete;
  CountedSets& operator=(const CountedSets&) = delete;
  bool Active() const { return g_realSet != nullptr; }

 private:
  setup::CGlobalDLL_Kelvo* m_kelvo;
};

// Saving writes a paper option into the printer only when the page changed
// it: an option the page leaves as the printer has it is not set again.
TEST_F(NewPrinter, OnlyTheChangedPaperOptionsAreWritten) {
  struct Case {
    bool outModeChanged, mediaChanged, paperTypeChanged;
    std::vector<int> written;
  };
  const Case cases[] = {
      {false, false, false, {}},
      {false, true, false, {PIDX_bThermal}},
      {true, false, false, {PIDX_bOperationMode}},
      {false, false, true, {PIDX_bPaperType}},
      {true, true, true, {PIDX_bOperationMode, PIDX_bThermal, PIDX_bPaperType}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    auto page = Page();
    ASSERT_TRUE(page->InitDevmode()) << SetupLog();
    page->GetStocksInfo(&page->m_vecStocks);
    page->SetDefStock();
    const BYTE outMode = static_cast<BYTE>(page->ReadProperty(PIDX_bOperationMode));
    const BYTE media = static_cast<BYTE>(page->ReadProperty(PIDX_bThermal));
    const BYTE paperType = static_cast<BYTE>(page->ReadProperty(PIDX_bPaperType));
    // A changed option takes another of the values 0 and 1.
    page->m_btPaperOutMode = c.outModeChanged ? static_cast<BYTE>(outMode == 0 ? 1 : 0) : outMode;
    page->m_btMediaType = c.mediaChanged ? static_cast<BYTE>(media == 0 ? 1 : 0) : media;
    page->m_btPaperType = c.paperTypeChanged ? static_cast<BYTE>(paperType == 0 ? 1 : 0) : paperType;
    CountedSets counted;
    ASSERT_TRUE(counted.Active());
    ASSERT_TRUE(page->SaveAllOption()) << SetupLog();
    EXPECT_EQ(g_optionSets, c.written);
  }
}

// Mended: a showing after another releases the first's printer; saving
// without a bound DEVMODE writes nothing; a new paper name the driver does
// not take keeps the driver's paper with its own name; a long name is cut to
// the 31 characters the DEVMODE holds.
TEST_F(NewPrinter, RepeatedShowingsFailedBindingAndUnknownPapersAreHandled) {
  auto unbound = std::make_unique<setup::CNewPrinterSettings>(kModel, u"0", u"kovz_label.gpd");
  EXPECT_FALSE(unbound->InitDevmode());
  EXPECT_FALSE(unbound->SaveAllOption());

  auto page = Page();
  ASSERT_TRUE(page->InitDevmode());
  ASSERT_TRUE(page->InitDevmode());  // again: the first showing's printer is closed
  page->GetStocksInfo(&page->m_vecStocks);
  page->SetDefStock();
  const setup::StockInfo chosen = page->m_CurPaper;
  // A name whose form cannot be made (a size the spooler refuses).
  page->m_CurPaper.paperName = u"A paper name that is far longer than thirty-one";
  page->m_CurPaper.width = 0;
  page->m_CurPaper.height = 0;
  page->m_CurPaper.left = page->m_CurPaper.right = page->m_CurPaper.top = page->m_CurPaper.bottom = 0;
  ASSERT_TRUE(page->SaveAllOption());
  EXPECT_EQ(page->m_CurPaper.paperName, chosen.paperName);
  EXPECT_EQ(page->m_CurPaper.paperID, chosen.paperID);
  const DEVMODEW dm = StoredDevMode();
  EXPECT_EQ(std::u16string(dm.dmFormName), chosen.paperName);

  auto named = Page();
  ASSERT_TRUE(named->InitDevmode());
  named->GetStocksInfo(&named->m_vecStocks);
  named->SetDefStock();
  named->m_CurPaper.paperName = u"Label with a name of forty characters!!";
  named->m_CurPaper.width = 500;
  named->m_CurPaper.height = 300;
  named->m_CurPaper.left = named->m_CurPaper.right = named->m_CurPaper.top = named->m_CurPaper.bottom = 0;
  ASSERT_TRUE(named->SaveAllOption());
  const DEVMODEW stored = StoredDevMode();
  EXPECT_EQ(kov::U16Len(stored.dmFormName), setup::kFormNameUnits);
}

// The settings are bound only to a stored DEVMODE that carries the driver's
// own private record: one whose signature is changed, or whose private part
// is another size, is not bound and nothing is saved into it.
TEST_F(NewPrinter, OnlyTheDriversOwnPrivateRecordIsBound) {
  const struct {
    int signatureByte;  // byte of the signature changed; -1: none
    int extraDelta;     // added to dmDriverExtra
    bool bound;
  } rows[] = {{-1, 0, true}, {0, 0, false}, {3, 0, false}, {-1, -4, false}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    HANDLE h = nullptr;
    std::u16string printer = kPrinter;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(printer.data(), &h, &all)) << "row " << i;
    DWORD needed = 0;
    GetPrinterW(h, 9, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(h, 9, buf.data(), needed, &needed)) << "row " << i;
    DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_9W*>(buf.data())->pDevMode;
    ASSERT_NE(dm, nullptr) << "row " << i;
    const std::vector<BYTE> original(reinterpret_cast<BYTE*>(dm), reinterpret_cast<BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
    if (rows[i].signatureByte >= 0) reinterpret_cast<BYTE*>(dm)[dm->dmSize + 4 + rows[i].signatureByte] ^= 0x20;
    dm->dmDriverExtra = static_cast<WORD>(dm->dmDriverExtra + rows[i].extraDelta);
    ASSERT_TRUE(SetPrinterW(h, 9, buf.data(), 0)) << "row " << i;
    auto page = Page();
    EXPECT_EQ(page->InitDevmode(), rows[i].bound) << "row " << i << " " << SetupLog();
    EXPECT_EQ(page->DevMode() != nullptr, rows[i].bound) << "row " << i;
    page.reset();
    // Put back for the next row.
    std::memcpy(dm, original.data(), original.size());
    ASSERT_TRUE(SetPrinterW(h, 9, buf.data(), 0)) << "row " << i;
    ClosePrinter(h);
  }
}

// The status monitor: 1.0.0.9 installed and 1.0.1.0 in the package updates
// it (the running one told to exit), with its Run value, its launch and the
// start-menu link; equal versions copy nothing; 1.9 is older than 1.10.
TEST_F(NewPrinter, StatusMonitorIsUpdatedOnlyWhenThePackagesIsNewer) {
  const std::string installed = "C:\\Program Files (x86)\\TUMonitorService\\TUStatusMonitor.exe";
  ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\Program Files (x86)\\TUMonitorService"));
  std::ofstream(kov::HostPath(installed)) << "old";
  ASSERT_TRUE(kov::RegWriteString(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                                  u"Other", u"x"));
  auto versions = [&](const char* was, const char* package) {
    std::ofstream(machine_->Path() + "/versions.ini")
        << "[" << installed << "]\nFileVersion=" << was << "\n[D:\\Resource\\TUStatusMonitor.exe]\nFileVersion="
        << package << "\n";
  };
  auto page = Page();
  versions("1.0.1.0", "1.0.1.0");
  EXPECT_FALSE(page->InstallTrayEXE());
  EXPECT_EQ(Read(installed), "old");

  // A running monitor that never lets go of its mutex is waited for ten
  // seconds, not for ever.
  HANDLE exitEvent = CreateEventW(nullptr, TRUE, FALSE, u"EXIT_MONITOR");
  HANDLE running = CreateMutexW(nullptr, TRUE, u"TUStatusMonitor_");
  versions("1.9.0.0", "1.10.0.0");
  const DWORD start = GetTickCount();
  ASSERT_TRUE(page->InstallTrayEXE()) << SetupLog();
  EXPECT_GE(GetTickCount() - start, setup::kStatusMonitorExitWaitMs);
  EXPECT_NE(SetupLog().find("InstallTrayEXE::the status monitor did not exit"), std::string::npos);
  EXPECT_EQ(WaitForSingleObject(exitEvent, 0), WAIT_OBJECT_0);
  CloseHandle(running);
  CloseHandle(exitEvent);
  EXPECT_NE(Read(installed), "old");
  EXPECT_EQ(kov::detail::RegReadString(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                                       u"Status Monitor"),
            std::optional<std::u16string>(kov::Utf8ToUtf16(installed)));
  const std::vector<kov::LaunchRecord> launches = kov::ReadLaunchLog();
  ASSERT_FALSE(launches.empty());
  EXPECT_EQ(launches.back().show, SW_SHOWMINIMIZED);
  ASSERT_TRUE(page->CreateStartMenuLink());
  EXPECT_TRUE(Exists("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\TUMonitorService\\TUStatusMonitor.lnk"));
}

}  // namespace
}  // namespace setuptest
