// The wizard run by scripts on a simulated machine (kovsetup SCRIPT.ini):
// the page flow over the choice and the package's keys, Back and Esc, one
// instance only, the port page's list and preselection, the port dialog's
// name rules, the poller's counts on the printer page, and the printers the
// wizard installs printing with kovprint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/spool_store.h"
#include "tests/setup/command_machine.h"
#include "tests/support/on_terminal.h"

namespace {

namespace fs = std::filesystem;

using setuptest::ReadAll;

// The transcript without a list's rows (lines starting with four spaces),
// keeping the selected row ("  * ").
std::string WithoutRows(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line))
    if (line.rfind("    ", 0) != 0) out += line + "\n";
  return out;
}

class WizardRuns : public setuptest::CommandMachine {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CommandMachine::SetUp());
    package_ = KOV_PACKAGE_DIR;
    ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9"), 0) << Output();
  }

  // A package copy whose setup.ini section (by default [DEVICENAME]) has the
  // given values; a key without a value is left out.
  void UsePackageWith(const std::map<std::string, std::optional<std::string>>& keys,
                      const std::string& section = "[DEVICENAME]") {
    const fs::path copy = dir_ / ("package" + std::to_string(++copies_));
    fs::create_directories(copy / "DRVCONFIG");
    for (const auto& e : fs::directory_iterator(KOV_PACKAGE_DIR))
      if (e.path().filename() != "DRVCONFIG") fs::create_symlink(e.path(), copy / e.path().filename());
    std::istringstream in(ReadAll(fs::path(KOV_PACKAGE_DIR) / "DRVCONFIG" / "setup.ini"));
    std::ofstream out(copy / "DRVCONFIG" / "setup.ini", std::ios::binary);
    std::string line;
    bool deviceName = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '[') deviceName = line.rfind(section, 0) == 0;
      const std::string key = line.substr(0, line.find('='));
      if (deviceName && keys.count(key)) {
        if (!keys.at(key)) continue;
        line = key + "=" + *keys.at(key);
      }
      out << line << "\n";
    }
    package_ = copy;
  }

  // The current package with English texts of its "Setup" section replaced.
  void UseTexts(const std::map<std::string, std::string>& texts) {
    const fs::path copy = dir_ / ("package" + std::to_string(++copies_));
    fs::create_directories(copy / "language");
    for (const auto& e : fs::directory_iterator(package_))
      if (e.path().filename() != "language") fs::create_symlink(fs::absolute(e.path()), copy / e.path().filename());
    for (const auto& e : fs::directory_iterator(package_ / "language")) {
      std::istringstream in(ReadAll(e.path()));
      std::ofstream out(copy / "language" / e.path().filename(), std::ios::binary);
      std::string line;
      while (std::getline(in, line)) {
        const std::string key = line.substr(0, line.find('='));
        if (e.path().filename() == "setup_EN.ini" && texts.count(key)) line = key + "=" + texts.at(key) + "\r";
        out << line << "\n";
      }
    }
    package_ = copy;
  }

  // Runs the script; answers the exit code, the transcript in *transcript.
  int Wizard(const std::string& script, std::string* transcript) {
    std::ofstream(dir_ / "script.ini") << script;
    const fs::path out = dir_ / "transcript.txt";
    fs::remove(out);
    const int rc = Run((fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(root_) + " --package " +
                       Q(package_) + " " + Q(dir_ / "script.ini") + " -o " + Q(out));
    *transcript = ReadAll(out);
    return rc;
  }
  std::string Wizard(const std::string& script) {
    std::string t;
    Wizard(script, &t);
    return t;
  }
  void PlugIn(const std::string& args) {
    ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " usb add " + args), 0) << Output();
  }

  fs::path package_;
  int copies_ = 0;
};

constexpr char kToPrinterPage[] = "[Step1]\ncheck=1038\nnext\n[Step2]\ncheck=1010\nnext\n";

TEST_F(WizardRuns, PageFlowFollowsTheChoiceAndThePackagesKeys) {
  struct Row {
    const char* loadLicense;
    const char* packageType;
    const char* script;
    const char* pages;  // the "page" lines in order, and the close
  } rows[] = {
      // Manual: the licence page only with LOADLICENSE 1.
      {"1", "2", "[Step1]\ncheck=1038\nnext\n[Step2]\ncancel\n", "0 1 | wizard closed: Licence agreement -> Cancel"},
      {"0", "2", "[Step1]\ncheck=1038\nnext\n[Step2]\ncancel\n",
       "0 2 | wizard closed: Choose the printer -> Cancel"},
      // Uninstall goes to the last page whatever the keys.
      {"1", "2", "[Step1]\ncheck=1059\nnext\n[Step2]\nkey=ESC\n", "0 5 | wizard closed: Uninstall -> Esc"},
      {"0", "0", "[Step1]\ncheck=1059\nnext\n[Step2]\nkey=ESC\n", "0 5 | wizard closed: Uninstall -> Esc"},
      // Back from the printer page: to the licence with LOADLICENSE 1, else
      // to the start; Back from the uninstall page: to the start.
      {"1", "2", "[Step1]\ncheck=1038\nnext\n[Step2]\ncheck=1010\nnext\n[Step3]\nback\ncancel\n",
       "0 1 2 1 | wizard closed: Licence agreement -> Cancel"},
      {"0", "2", "[Step1]\ncheck=1038\nnext\n[Step2]\nback\ncancel\n", "0 2 0 | wizard closed: Welcome -> Exit"},
      {"1", "2", "[Step1]\ncheck=1059\nnext\n[Step2]\nback\ncancel\n", "0 5 0 | wizard closed: Welcome -> Exit"},
      // The licence page's Next waits for Accept: the step fails.
      {"1", "2", "[Step1]\ncheck=1038\nnext\n[Step2]\nnext\ncancel\n",
       "0 1 | wizard closed after the failed step: Licence agreement"},
      // Reject after Accept takes Next away again.
      {"1", "2", "[Step1]\ncheck=1038\nnext\n[Step2]\ncheck=1010\ncheck=1011\nnext\ncancel\n",
       "0 1 | wizard closed after the failed step: Licence agreement"},
      // Esc on the other pages is the Cancel button.
      {"0", "2", "[Step1]\nkey=ESC\n", "0 | wizard closed: Welcome -> Exit"},
      {"0", "2", "[Step1]\ncheck=1038\nnext\n[Step2]\nnext\n[Step3]\nkey=ESC\n",
       "0 2 3 | wizard closed: Choose the port -> Cancel"},
      // A script that ends with the wizard open.
      {"0", "2", "[Step1]\ncheck=1038\n", "0 | wizard left open at the script's end, closed: Welcome"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    UsePackageWith({{"LOADLICENSE", rows[i].loadLicense}, {"InstallPackageType", rows[i].packageType}});
    std::string t;
    Wizard(rows[i].script, &t);
    std::istringstream in(t);
    std::string line, pages;
    while (std::getline(in, line)) {
      if (line.rfind("page ", 0) == 0) pages += line.substr(5, line.find(':') - 5) + " ";
      if (line.rfind("wizard ", 0) == 0) pages += "| " + line;
    }
    EXPECT_EQ(pages, rows[i].pages) << "row " << i << "\n" << t;
  }
}

// The wizard's caption is the page's title in the machine's language (the
// log's Back steps name it), and the close says which button closed it.
TEST_F(WizardRuns, TheCaptionFollowsThePageInTheMachinesLanguage) {
  const struct {
    const char* lang;
    const char* steps;  // the log's Back steps ("": the log is in another code page)
    const char* closing;
  } rows[] = {
      {"1033", "Step3:Choose the printer\r\nStep2:Licence agreement\r\n",
       "wizard closed: Licence agreement -> Cancel\n"},
      {"2052", "Step3:选择打印机\r\nStep2:许可协议\r\n", "wizard closed: 许可协议 -> 取消\n"},
      // A Chinese Windows's own ANSI code page: the package's texts are
      // read as the UTF-8 they are, not as that code page.
      {"2052 --acp 936", "", "wizard closed: 许可协议 -> 取消\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    root_ = dir_ / ("machine" + std::to_string(i));
    ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9 --lang " + rows[i].lang), 0)
        << Output();
    std::string t;
    ASSERT_EQ(Wizard(std::string(kToPrinterPage) + "[Step3]\nnext\n[Step4]\nback\nback\ncancel\n", &t), 0) << t;
    const std::string log = ReadAll(root_ / "c" / "TAVRSetupLog" / "setup.log");
    if (*rows[i].steps != '\0') {
      EXPECT_NE(log.find(rows[i].steps), std::string::npos) << "row " << i << "\n" << log;
    }
    EXPECT_NE(t.find(rows[i].closing), std::string::npos) << "row " << i << "\n" << t;
  }
}

// A script's sections and actions are named in any case, as its entries
// are picked.
TEST_F(WizardRuns, StepsAndActionsAreNamedInAnyCase) {
  for (const char* script : {"[Step1]\ncancel\n", "[STEP1]\nCancel\n", "[step1]\nCANCEL\n"}) {
    std::string t;
    EXPECT_EQ(Wizard(script, &t), 0) << script << t;
    EXPECT_EQ(t, "page 0: Welcome\nwizard closed: Welcome -> Exit\n") << script;
  }
}

TEST_F(WizardRuns, AutomaticInstallationNeedsPackageTypeZeroOrOne) {
  for (const char* type : {"0", "1", "2"}) {
    UsePackageWith({{"InstallPackageType", type}});
    const std::string t = Wizard("[Step1]\nshow=1058\ncancel\n");
    EXPECT_NE(t.find(std::string("(printer connected by USB)") + (type[0] == '2' ? " (disabled)\n" : "\n")),
              std::string::npos)
        << type << "\n" << t;
  }
}

TEST_F(WizardRuns, SearchWithoutAPrinterOffersManualInstallation) {
  UsePackageWith({{"InstallPackageType", "0"}});
  // Enter continues with the manual installation.
  std::string t = Wizard("[Step1]\ncheck=1058\nnext\n[Step2]\nshow=1060\nshow=1055\nkey=ENTER\n[Step3]\ncancel\n");
  EXPECT_EQ(t,
            "page 0: Welcome\ndialog: Searching for printers\nshow 1060: No printer was found.\n"
            "show 1055: &Manual installation\ndialog closed: Searching for printers\n"
            "page 1: Licence agreement\nwizard closed: Licence agreement -> Cancel\n");
  // Esc closes the dialog and the wizard stays on its first page.
  t = Wizard("[Step1]\ncheck=1058\nnext\n[Step2]\nkey=ESC\n[Step3]\nshow=1058\ncancel\n");
  EXPECT_NE(t.find("dialog closed: Searching for printers\nshow 1058:"), std::string::npos) << t;
  EXPECT_EQ(t.find("page 1"), std::string::npos) << t;
}

// The automatic installation hands the parameter page the printer it
// installed as the manual one does: the page shows, and Finish stores, the
// paper the model's data file names as its default (4x6in, id 264).
TEST_F(WizardRuns, AutomaticUsbInstallationStartsFromTheModelsDefaultPaper) {
  PlugIn("--model TLX-R102 --lang KOVZ --dpi 203");
  std::string t;
  ASSERT_EQ(Wizard("[Step1]\ncheck=1058\nnext\n[Step2]\nshow=1002\nfinish\n", &t), 0) << t;
  EXPECT_NE(t.find("page 4: Printer settings\nshow 1002: 2 groups\n  [Paper]\n  Paper name = 4x6in {"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("installed printer: TLX-R102(KOVZ)(U) 1\n"), std::string::npos) << t;
  const std::string log = ReadAll(root_ / "c" / "TAVRSetupLog" / "setup.log");
  EXPECT_NE(log.find("Param Config---SetPrinterInfo--Setup Finish mGPDFileName:kovz_label.gpd\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("CParamConfig::SetDefStock---strFormName:\"4x6in\""), std::string::npos) << log;
  EXPECT_NE(log.find("SaveAllOption--stock info:paperID:264,paperName:4x6in,"), std::string::npos) << log;
}

// A paper typed on the parameter page that the spooler cannot make is never
// dropped in silence: margins that leave nothing to print on keep the page
// open with a message; a paper the spooler refuses all the same is named,
// with the paper the printer keeps.
TEST_F(WizardRuns, APaperThatCannotBeMadeIsRefusedOrNamed) {
  const std::string toParamPage = std::string(kToPrinterPage) +
                                  "[Step3]\npick=1062:TLX-R102(KOVZ)\nnext\n[Step4]\npick=1005:COM1:\nnext\n[Step5]\n";
  const std::string kMargins =
      "box: TAVR Label Printer Driver Setup: The margins leave nothing to print on: each margin is 0 or more, and "
      "the two side margins together (and the top and bottom ones) are less than the width (the length). Correct "
      "the paper before you go on. -> ok\n";
  const struct {
    const char* steps;
    std::string after;  // the transcript from the parameter page on
    const char* stored;  // the paper SaveAllOption stored ("" none)
  } rows[] = {
      /*0*/ {"set=1002:Paper name=Wide\nset=1002:Width (0.1 mm)=1000\nset=1002:Left margin (0.1 mm)=1200\nfinish\n"
             "key=ESC\n",
             kMargins + "installed printer: TLX-R102(KOVZ)(S)\nwizard closed: Printer settings -> Esc\n", ""},
      /*1*/ {"set=1002:Paper name=Wide\nset=1002:Top margin (0.1 mm)=-5\nfinish\nkey=ESC\n",
             kMargins + "installed printer: TLX-R102(KOVZ)(S)\nwizard closed: Printer settings -> Esc\n", ""},
      /*2*/ {"set=1002:Paper name=Wide\nset=1002:Bottom margin (0.1 mm)=-5\ncancel\nkey=ESC\n",
             kMargins + "installed printer: TLX-R102(KOVZ)(S)\nwizard closed: Printer settings -> Esc\n", ""},
      // The spooler holds "Letter" already, whatever the case.
      /*3*/ {"set=1002:Paper name=letter\nset=1002:Width (0.1 mm)=1000\nset=1002:Left margin (0.1 mm)=10\nfinish\n",
             "box: TAVR Label Printer Driver Setup: The paper \"letter\" could not be made, so the printer keeps its "
             "paper \"4x6in\". -> ok\ninstalled printer: TLX-R102(KOVZ)(S)\nwizard closed: Printer settings -> Finish\n",
             "paperName:4x6in,width:1016"},
      /*4*/ {"set=1002:Paper name=Wide\nset=1002:Width (0.1 mm)=1000\nset=1002:Left margin (0.1 mm)=10\nfinish\n",
             "installed printer: TLX-R102(KOVZ)(S)\nwizard closed: Printer settings -> Finish\n",
             "paperName:Wide,width:1000"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    root_ = dir_ / ("machine" + std::to_string(i));
    ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9"), 0) << Output();
    std::string t;
    EXPECT_EQ(Wizard(toParamPage + rows[i].steps, &t), 0) << "row " << i << "\n" << t;
    const std::size_t page = t.find("page 4: Printer settings\n");
    ASSERT_NE(page, std::string::npos) << "row " << i << "\n" << t;
    EXPECT_EQ(t.substr(page + 25), rows[i].after) << "row " << i;
    const std::string log = ReadAll(root_ / "c" / "TAVRSetupLog" / "setup.log");
    const std::size_t stored = log.find("SaveAllOption--stock info:");
    if (*rows[i].stored == '\0')
      EXPECT_EQ(stored, std::string::npos) << "row " << i << "\n" << log;
    else
      EXPECT_NE(log.find(rows[i].stored, stored), std::string::npos) << "row " << i << "\n" << log;
  }
}

// A step naming a control the page or dialog lacks is answered with its
// controls (id, the name a script may use, kind, text) and, on a page, the
// wizard's own buttons by the actions that press them; a control's name
// works where its id does, in the port dialog's parts too.
TEST_F(WizardRuns, AControlThePageLacksListsItsControlsByName) {
  const std::string toPortDialog = std::string(kToPrinterPage) + "[Step3]\nnext\n[Step4]\nclick=IDC_ADDPORT\n";
  const struct {
    std::string script;
    std::vector<std::string> said;
  } rows[] = {
      /*0*/ {"[Step1]\nclick=?\n",
             {"script.ini [Step1] click=?: no control ? on the page \"Welcome\"; its controls (id, name, kind, text):\n",
              "\n  1058  IDC_AUTOSETUP  Button  \"&Automatic installation (printer connected by USB)\"\n",
              "\n  1038  IDC_MANUALSETUP  Button  \"&Manual installation (choose printer and port)\"\n",
              "\n  the wizard's buttons (the actions next, back, finish and cancel press them):\n",
              "\n  12324  next  Button  \"&Next >\"\n"}},
      /*1*/ {"[Step1]\ncheck=IDC_UNINSTALLRADIO\nnext\n[Step2]\nshow=?\n",
             {"[Step2] show=?: no control ? on the page \"Uninstall\"",
              "\n  1028  IDC_UNINSTALLITEMS  SysListView32  \"\"\n", "\n  12325  finish  Button  \"Select &all\"",
              "\n  2  cancel  Button  \"&Uninstall\""}},
      /*2*/ {toPortDialog + "[Step5]\nclick=IDC_RADIONET\ntype=IDC_NETNAM:lab\n",
             {"[Step5] type=IDC_NETNAM:lab: no control IDC_NETNAM on the dialog \"Add or configure a port\"",
              "\n  1038  IDC_RADIONET  Button  \"&Network port (TCP/IP)\"\n", "\n  1023  IDC_NETNAME  Edit  \"\"\n",
              "\n  1  IDOK  Button  \"OK\"\n"}},
      /*3*/ {std::string(kToPrinterPage) + "[Step3]\npick=9999:TLX-R102(KOVZ)\n",
             {"[Step3] pick=9999:TLX-R102(KOVZ): no control 9999 on the page \"Choose the printer\"",
              "\n  1062  IDC_PRINTERLIST  SysListView32  \"\"\n", "\n  1015  IDC_DEFAULTCHECK  Button  "}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::string t;
    EXPECT_EQ(Wizard(rows[i].script, &t), 2) << "row " << i << "\n" << t;
    for (const std::string& said : rows[i].said)
      EXPECT_NE(Output().find(said), std::string::npos) << "row " << i << ": " << said << "\n" << Output();
    // Into a file, the transcript keeps the failed step too.
    EXPECT_NE(t.find("its controls (id, name, kind, text):"), std::string::npos) << "row " << i << "\n" << t;
  }
}

// Without -o on a terminal a failed step is said once, on standard error,
// not in the transcript on the same screen as well.
TEST_F(WizardRuns, AFailedStepOnATerminalIsSaidOnce) {
  std::ofstream(dir_ / "script.ini") << "[Step1]\nclick=?\n";
  const testsupport::Screen screen = testsupport::OnTerminal(
      (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(root_) + " " + Q(dir_ / "script.ini"));
  EXPECT_EQ(screen.code, 2) << screen.text;
  EXPECT_EQ(testsupport::Occurrences(screen.text, "click=?: no control ?"), 1) << screen.text;
  EXPECT_EQ(testsupport::Occurrences(screen.text, "IDC_AUTOSETUP"), 1) << screen.text;
  EXPECT_NE(screen.text.find("page 0: Welcome\r\n"), std::string::npos) << screen.text;
}

// The restart dialog after an uninstall takes the keyboard: Esc declines
// it and Enter accepts it (the restart recorded), as its buttons do; the
// transcript names the answer it got, also when the script left it open.
TEST_F(WizardRuns, EscAndEnterReachTheRestartDialog) {
  const struct {
    const char* steps;  // on the restart dialog, and after it
    bool restarted;
    const char* closing;
  } rows[] = {
      {"key=Esc\n[Step4]\nshow=1029\nkey=ESC\n", false, "dialog closed: Restart Windows -> Restart later\nshow 1029: "},
      {"key=enter\n[Step4]\nshow=1029\nkey=ESC\n", true, "dialog closed: Restart Windows -> Restart now\nshow 1029: "},
      {"click=IDCANCEL\n[Step4]\nkey=ESC\n", false, "dialog closed: Restart Windows -> Restart later\n"},
      {"click=IDOK\n[Step4]\nkey=ESC\n", true, "dialog closed: Restart Windows -> Restart now\n"},
      {"show=IDC_REBOOTNOTE3\n", false,
       "show IDC_REBOOTNOTE3: Restart now?\ndialog left open at the script's end, closed: Restart Windows -> "
       "Restart later\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    root_ = dir_ / ("machine" + std::to_string(i));
    ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9"), 0) << Output();
    ASSERT_EQ(Run((fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(root_) +
                  " --install 'TLX-R102(KOVZ)' --port LPT1:"),
              0)
        << Output();
    std::string t;
    EXPECT_EQ(Wizard(std::string("[Step1]\ncheck=1059\nnext\n[Step2]\ncheck=1028:TLX-R102(KOVZ)(P)\ncancel\n"
                                 "[Step3]\n") + rows[i].steps,
                     &t),
              0)
        << "row " << i << "\n" << t;
    EXPECT_NE(t.find(std::string("dialog: Restart Windows\n") + rows[i].closing), std::string::npos)
        << "row " << i << "\n" << t;
    EXPECT_EQ(fs::exists(root_ / "shell" / "exitwindows.log"), rows[i].restarted) << "row " << i;
  }
}

// The user guide opens from the wizard's Help button, from F1 on a page and
// from F1 in the search dialog, in the machine's language.
TEST_F(WizardRuns, HelpAndF1OpenTheUserGuide) {
  UsePackageWith({{"InstallPackageType", "0"}});
  const struct {
    const char* lang;
    const char* guide;
  } rows[] = {{"1033", "Guide_EN.pdf"}, {"2052", "Guide_CN.pdf"}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    root_ = dir_ / ("machine" + std::to_string(i));
    ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9 --lang " + rows[i].lang), 0)
        << Output();
    std::string t;
    ASSERT_EQ(Wizard("[Step1]\nclick=9\nkey=F1\ncheck=1058\nnext\n[Step2]\nkey=F1\nkey=ESC\n[Step3]\ncancel\n", &t), 0)
        << "row " << i << "\n" << t;
    const std::string launched = ReadAll(root_ / "launch.log");
    const std::string line = std::string("ShellExecuteW\tD:\\Guide\\") + rows[i].guide + "\t\t5\topen\t\n";
    EXPECT_EQ(launched, line + line + line) << "row " << i;
  }
}

TEST_F(WizardRuns, ASecondInstanceIsRefused) {
  setenv("KOV_ROOT", root_.c_str(), 1);
  HANDLE first = CreateMutexW(nullptr, TRUE, u"kovsetup");
  ASSERT_NE(first, nullptr);
  std::string t;
  EXPECT_EQ(Wizard("[Step1]\ncancel\n", &t), 3);
  EXPECT_EQ(t, "TAVR Label Printer Driver Setup: The setup program is already running. -> ok\n");
  CloseHandle(first);
  unsetenv("KOV_ROOT");
  EXPECT_EQ(Wizard("[Step1]\ncancel\n", &t), 0) << t;
  EXPECT_EQ(t, "page 0: Welcome\nwizard closed: Welcome -> Exit\n");
}

TEST_F(WizardRuns, PortPagePreselectsTheUsbPortAndConfiguresOnlyComAndNetworkPorts) {
  // No USB printer: the model's first USB port.
  const std::string all = Wizard(std::string(kToPrinterPage) + "[Step3]\nnext\n[Step4]\nshow=1005\n"
                                 "pick=1005:COM1:\nshow=1013\npick=1005:LPT1:\nshow=1013\n"
                                 "pick=1005:FILE:\nshow=1013\ncancel\n");
  std::string t = WithoutRows(all);
  EXPECT_NE(t.find(" rows\n  * USB_TLX-R102(KOVZ)_1 | USB Printer Port\n"), std::string::npos) << t;
  // The model's four USB printing ports, no more.
  EXPECT_NE(all.find("\n    USB_TLX-R102(KOVZ)_4 | USB Printer Port\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("USB_TLX-R102(KOVZ)_5"), std::string::npos) << all;
  EXPECT_NE(t.find("show 1013: &Configure...\nshow 1013: &Configure... (disabled)\nshow 1013: &Configure... (disabled)\n"),
            std::string::npos)
      << t;
  // A network port of the vendor's form can be configured too.
  t = WithoutRows(Wizard(std::string(kToPrinterPage) + "[Step3]\nnext\n[Step4]\nclick=1014\n[Step5]\nclick=1038\n"
                         "type=1023:lab\ntype=1024:192.0.2.15\nclick=1\n[Step6]\npick=1005:IP_lab\nshow=1013\ncancel\n"));
  EXPECT_NE(t.find("dialog closed: Add or configure a port -> OK\nshow 1013: &Configure...\n"), std::string::npos) << t;
  // A printer whose id is IFaceUSBDevID + 2 (the model's is 0): port _3.
  PlugIn("--model TLX-R102 --lang KOVZ --dpi 203 --api --id 2");
  t = WithoutRows(Wizard(std::string(kToPrinterPage) + "[Step3]\nnext\n[Step4]\nshow=1005\ncancel\n"));
  EXPECT_NE(t.find("  * USB_TLX-R102(KOVZ)_3 | USB Printer Port\n"), std::string::npos) << t;
  // A model without IFaceUSBDevID counts its ids from 0 as well.
  UsePackageWith({{"IFaceUSBDevID", std::nullopt}}, "[TLX-R102(KOVZ)]");
  t = WithoutRows(Wizard(std::string(kToPrinterPage) + "[Step3]\nnext\n[Step4]\nshow=1005\ncancel\n"));
  EXPECT_NE(t.find("  * USB_TLX-R102(KOVZ)_3 | USB Printer Port\n"), std::string::npos) << t;
}

// The USB ports the page makes itself are typed "USB Printer Port" and "USB
// Class Printer Port" on a machine of either language, as their monitors are
// named.
TEST_F(WizardRuns, TheInstallersUsbPortsAreTypedTheSameInEveryLanguage) {
  const struct {
    const char* lang;  // the machine's language
    const char* plug;  // the printer plugged in ("": none)
    const char* row;
  } rows[] = {
      /*0*/ {"1033", "", "USB_TLX-R102(KOVZ)_1 | USB Printer Port\n"},
      /*1*/ {"2052", "", "USB_TLX-R102(KOVZ)_1 | USB Printer Port\n"},
      /*2*/ {"1033", "--class", "TUUSBC_TLX-R102(KOVZ)_1 | USB Class Printer Port\n"},
      /*3*/ {"2052", "--class", "TUUSBC_TLX-R102(KOVZ)_1 | USB Class Printer Port\n"},
      /*4*/ {"2052", "--api", "USB_TLX-R102(KOVZ)_1 | USB Printer Port\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    root_ = dir_ / ("machine" + std::to_string(i));
    ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9 --lang " + rows[i].lang), 0)
        << Output();
    if (*rows[i].plug != '\0') PlugIn(std::string("--model TLX-R102 --lang KOVZ --dpi 203 ") + rows[i].plug);
    const std::string t = Wizard(std::string(kToPrinterPage) + "[Step3]\nnext\n[Step4]\nshow=1005\ncancel\n");
    EXPECT_NE(t.find(rows[i].row), std::string::npos) << "row " << i << "\n" << t;
  }
}

// A printer list the spooler cannot give: the page says so and goes on
// with no port marked used.
TEST_F(WizardRuns, PortPageSaysSoWhenThePrinterListCannotBeHad) {
  fs::create_directories(root_ / "spool");
  std::ofstream(root_ / "spool" / "spooler.ini") << "[Spooler]\nFailEnumPrinters=1\n";
  const std::string t = WithoutRows(Wizard(std::string(kToPrinterPage) + "[Step3]\nnext\n[Step4]\nshow=1005\ncancel\n"));
  EXPECT_NE(t.find("box: TAVR Label Printer Driver Setup: Not enough memory to list the ports. -> ok\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("  * USB_TLX-R102(KOVZ)_1 | USB Printer Port\n"), std::string::npos) << t;
}

TEST_F(WizardRuns, PortDialogRefusesBadNamesAndAddressesAndKeepsTheDialogOpen) {
  const std::string sixty(60, 'n');
  const std::string toDialog = std::string(kToPrinterPage) + "[Step3]\nnext\n[Step4]\nclick=1014\n[Step5]\nclick=1038\n";
  const std::string t = Wizard(toDialog +
                               "type=1023:" + sixty + "x\ntype=1024:192.0.2.15\nclick=1\n"  // 61
                               "type=1023:a,b\nclick=1\n"
                               "type=1023:a\\b\nclick=1\n"
                               "type=1023:lab\ntype=1024:0.0.0.0\nclick=1\n"
                               "type=1024:999.999.1.%n;rm -rf /\nclick=1\n"  // a blank fourth field
                               "type=1024:\nclick=1\n"
                               "type=1024:192.168..\nclick=1\n"
                               "type=1023:\ntype=1024:192.0.2.15\nclick=1\n"
                               "type=1023:" + sixty + "\nclick=1\n"  // 60: added
                               "[Step6]\nclick=1014\n[Step7]\nclick=1038\ntype=1023:" + std::string(60, 'N') +
                               "\ntype=1024:192.0.2.16\nclick=1\nclick=2\n[Step8]\nshow=1005\ncancel\n");
  const std::string expected =
      "box: : The port name is too long. -> ok\n"
      "box: : A port name cannot contain \",\" or \"\\\". -> ok\n"
      "box: : A port name cannot contain \",\" or \"\\\". -> ok\n"
      "box: : Enter the printer's IP address. -> ok\n"
      "box: : Enter the printer's IP address. -> ok\n"
      "box: : Enter the printer's IP address. -> ok\n"
      "box: : Enter the printer's IP address. -> ok\n"
      "box: : Enter a port name. -> ok\n"
      "dialog closed: Add or configure a port -> OK\n";
  EXPECT_NE(t.find(expected), std::string::npos) << t;
  // The same name in capitals is one that exists.
  EXPECT_NE(t.find("box: : A port of that name exists already. -> ok\ndialog closed"), std::string::npos) << t;
  EXPECT_NE(t.find("    IP_" + sixty + " | Standard TCP/IP Port\n"), std::string::npos) << t;
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " list ports"), 0);
  EXPECT_NE(Output().find("IP_" + sixty + "\tStandard TCP/IP Port"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("IP_" + std::string(60, 'N')), std::string::npos) << Output();
}

TEST_F(WizardRuns, ScriptValuesOutsideTheirRangeAreRefusedNamingTheStep) {
  const struct {
    const char* line;
    const char* allowed;
  } rows[] = {
      /*0*/ {"wait=nan", "wait takes seconds from 0 to 600"},
      /*1*/ {"wait=inf", "wait takes seconds from 0 to 600"},
      /*2*/ {"wait=1e18", "wait takes seconds from 0 to 600"},
      /*3*/ {"wait=-1", "wait takes seconds from 0 to 600"},
      /*4*/ {"wait=600.5", "wait takes seconds from 0 to 600"},
      /*5*/ {"wait=", "wait takes seconds from 0 to 600"},
      /*6*/ {"answer=maybe", "answer takes yes or no"},
      /*7*/ {"wait=1e2", "wait takes seconds from 0 to 600"},  // in range, but no plain number
      /*8*/ {"wait=0x10", "wait takes seconds from 0 to 600"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::string t;
    EXPECT_EQ(Wizard(std::string("[Step1]\nnext\n[Step7]\n") + rows[i].line + "\ncancel\n", &t), 2) << "row " << i;
    const std::string expected = std::string("line 4 ([Step7]): ") + rows[i].line + ": " + rows[i].allowed;
    EXPECT_NE(Output().find(expected), std::string::npos) << "row " << i << ": " << Output();
    EXPECT_EQ(t, "") << "row " << i;  // refused before the wizard ran
  }
}

// A row picked by its index names the index and the rows there are when the
// list has no such row: an index too large for any number, a sign, a letter
// after the digits or no digits at all.
TEST_F(WizardRuns, PickByIndexNamesTheIndexAndTheRowsThereAre) {
  const char* refused[] = {"#99999999999", "#2147483648", "#-1", "#+0", "#", "#1x", "#4096"};
  for (const char* index : refused) {
    std::string t;
    const std::string line = std::string("pick=1062:") + index;
    EXPECT_NE(Wizard(std::string(kToPrinterPage) + "[Step3]\n" + line + "\nnext\n", &t), 0) << index;
    const std::string said = "step 3: " + line + ": the list has no entry \"" + index + "\" (entries: \"";
    EXPECT_NE(t.find(said), std::string::npos) << index << ": " << t << Output();
    EXPECT_NE(t.find("\"TLX-R102(KOVZ)\""), std::string::npos) << index << ": " << t;
    EXPECT_NE(t.find("; by index #0 to #"), std::string::npos) << index << ": " << t;
  }
  // A row the list has is picked.
  std::string t;
  Wizard(std::string(kToPrinterPage) + "[Step3]\npick=1062:#0\ncancel\n", &t);
  EXPECT_EQ(t.find("no entry"), std::string::npos) << t;
  EXPECT_EQ(t.find("step 3: pick"), std::string::npos) << t;
}

// A step naming a list's row or a grid's row that is not there is refused
// with the rows there are (a grid's list-only row with its choices); the
// control and its text are written ID:TEXT or ID,TEXT alike.
TEST_F(WizardRuns, ARowThatIsNotThereIsAnsweredWithTheRowsThereAre) {
  const std::string toParamPage = std::string(kToPrinterPage) +
                                  "[Step3]\npick=1062,TLX-R102(KOVA)\nnext\n[Step4]\npick=IDC_PORTLIST,LPT1:\nnext\n[Step5]\n";
  const struct {
    std::string steps;
    int code;
    std::vector<std::string> said;  // in the transcript
  } rows[] = {
      /*0*/ {std::string(kToPrinterPage) + "[Step3]\npick=1062:TLX-R999\n", 2,
             {"step 3: pick=1062:TLX-R999: the list has no entry \"TLX-R999\" (entries: \"", "\"TLX-R102(KOVA)\", "}},
      /*1*/ {std::string(kToPrinterPage) + "[Step3]\ndblclick=1062:31\n", 2, {"the list has no entry \"31\""}},
      /*2*/ {toParamPage + "set=1002:Paper nam=Wide\n", 2,
             {"step 5: set=1002:Paper nam=Wide: the grid has no row \"Paper nam\" (rows: \"", "\"Paper name\", ",
              "\"Operation mode\""}},
      /*3*/ {toParamPage + "set=1002,Operation mode=Sideways\n", 2,
             {"step 5: set=1002,Operation mode=Sideways: the row \"Operation mode\" does not take \"Sideways\" "
              "(its choices: \"Printer setting\", \"Cutter\", "}},
      /*4*/ {toParamPage + "set=1002,Operation mode=Cutter\nshow=1002\nkey=esc\n", 0,
             {"  Operation mode = Cutter {", "wizard closed: Printer settings -> Esc\n"}},
      /*5*/ {std::string(kToPrinterPage) + "[Step3]\npick=IDC_DEFAULTCHECK:x\n", 2,
             {"step 3: pick=IDC_DEFAULTCHECK:x: the control is not a list"}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    root_ = dir_ / ("machine" + std::to_string(i));
    ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9"), 0) << Output();
    std::string t;
    EXPECT_EQ(Wizard(rows[i].steps, &t), rows[i].code) << "row " << i << "\n" << t << Output();
    for (const std::string& said : rows[i].said)
      EXPECT_NE(t.find(said), std::string::npos) << "row " << i << ": " << said << "\n" << t;
  }
}

// The serial port as the package ships it: its monitor is added through the
// port dialog, COM1: is configured (19200 baud, odd parity, 8 data bits, 1.5
// stop bits, Xon/Xoff) and the printer is installed on it. The settings are
// stored when the dialog closes with OK: a run cancelled after it keeps them.
TEST_F(WizardRuns, SerialPortIsAddedConfiguredAndInstalledOn) {
  const struct {
    const char* end;  // after the port dialog
    bool installed;
  } rows[] = {
      {"[Step8]\nnext\n[Step9]\nkey=ESC\n", true},
      {"[Step8]\ncancel\n", false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    if (i > 0) {
      root_ = dir_ / ("machine" + std::to_string(i));
      ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9"), 0) << Output();
    }
    std::string t;
    ASSERT_EQ(Wizard(std::string(kToPrinterPage) + "[Step3]\nnext\n"
                     "[Step4]\nclick=1014\n[Step5]\nshow=1\nclick=1\n"
                     "[Step6]\npick=1005:COM1:\nclick=1013\n"
                     "[Step7]\npick=1023:19200\npick=1026:8\npick=1027:1.5\npick=1028:Odd\npick=1029:Xon/Xoff\nclick=1\n" +
                         rows[i].end,
                     &t),
              0)
        << "row " << i << "\n" << t;
    EXPECT_NE(t.find("show 1: OK\ndialog closed: Add or configure a port -> OK\n"), std::string::npos) << t;
    EXPECT_EQ(t.find("installed printer: TLX-R102(KOVZ)(S)\n") != std::string::npos, rows[i].installed)
        << "row " << i << "\n" << t;
    setenv("KOV_ROOT", root_.c_str(), 1);
    const auto settings = kov::detail::RegReadString(
        HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports", u"COM1:");
    const auto monitor = kov::detail::RegReadString(
        HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\TU Serial Port", u"Driver");
    unsetenv("KOV_ROOT");
    EXPECT_EQ(settings, std::optional<std::u16string>(u"19200,o,8,1.5,x")) << "row " << i;
    EXPECT_EQ(monitor, std::optional<std::u16string>(u"tucomport.dll")) << "row " << i;
  }
}

// The runner shows a package's text of any length whole, and writes its
// pictures into the pictures folder only.
TEST_F(WizardRuns, LongTextsAreShownWholeAndPicturesStayInTheirFolder) {
  const fs::path copy = dir_ / "longtexts";
  fs::create_directories(copy / "language");
  for (const auto& e : fs::directory_iterator(KOV_PACKAGE_DIR))
    if (e.path().filename() != "language") fs::create_symlink(e.path(), copy / e.path().filename());
  fs::copy_file(fs::path(KOV_PACKAGE_DIR) / "language" / "setup_CN.ini", copy / "language" / "setup_CN.ini");
  std::string texts = ReadAll(fs::path(KOV_PACKAGE_DIR) / "language" / "setup_EN.ini");
  const std::string none = "Parity.None=None";
  ASSERT_NE(texts.find(none), std::string::npos);
  const std::string longNone(1500, 'N');
  texts.replace(texts.find(none), none.size(), "Parity.None=" + longNone);
  std::ofstream(copy / "language" / "setup_EN.ini", std::ios::binary) << texts;
  package_ = copy;
  std::string t;
  EXPECT_EQ(Wizard(std::string(kToPrinterPage) + "[Step3]\nnext\n[Step4]\npick=1005:COM1:\nclick=1013\n"
                   "[Step5]\nshow=1028\nclick=2\n[Step6]\ncancel\n",
                   &t),
            0)
      << t;
  EXPECT_NE(t.find("show 1028: " + longNone + "\n"), std::string::npos) << t.substr(0, 2000);

  // A picture named out of its folder is refused when the script is read.
  for (const char* name : {"../elsewhere/x", "/tmp/x", ".hidden", "a\\b"}) {
    EXPECT_EQ(Wizard(std::string("[Step1]\nshot=") + name + "\ncancel\n", &t), 2) << name;
    EXPECT_NE(Output().find("([Step1]): shot=" + std::string(name) + ": a picture's name is a plain file name"),
              std::string::npos)
        << name << ": " << Output();
  }
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
}

// Configuring a network port: no address, or one with a blank field, is
// refused and the dialog stays open; a whole one is stored in the port.
TEST_F(WizardRuns, ConfiguringANetworkPortRefusesAMissingAddress) {
  const std::string t = Wizard(std::string(kToPrinterPage) + "[Step3]\nnext\n[Step4]\nclick=1014\n[Step5]\nclick=1038\n"
                               "type=1023:lab\ntype=1024:192.0.2.15\nclick=1\n"
                               "[Step6]\npick=1005:IP_lab\nclick=1013\n"
                               "[Step7]\nshow=1024\ntype=1024:\nclick=1\ntype=1024:192.0.2\nclick=1\n"
                               "type=1024:0.0.0.0\nclick=1\ntype=1024:192.0.2.20\nclick=1\n"
                               "[Step8]\nclick=1013\n[Step9]\nshow=1024\nclick=2\n[Step10]\ncancel\n");
  EXPECT_NE(t.find("show 1024: 192.0.2.15\n"
                   "box: : Enter the printer's IP address. -> ok\n"
                   "box: : Enter the printer's IP address. -> ok\n"
                   "box: : Enter the printer's IP address. -> ok\n"
                   "dialog closed: Add or configure a port -> OK\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("show 1024: 192.0.2.20\n"), std::string::npos) << t;
}

// Two USB printers of the port's kind: the install is refused with the
// kind's message (each kind has its own text) and the wizard stays on the
// port page.
TEST_F(WizardRuns, TwoUsbPrintersOfThePortsKindAreRefused) {
  const struct {
    const char* first;
    const char* second;
    const char* port;
    const char* text;
  } rows[] = {
      /*0*/ {"--api --id 0", "--api --id 1", "USB_TLX-R102(KOVZ)_1", "Two USB printing printers."},
      /*1*/ {"--class", "--class", "TUUSBC_TLX-R102(KOVZ)_1", "Two class printers."},
  };
  UseTexts({{"LargePrinterWarn", rows[0].text}, {"LargeUSBClassPrinterWarn", rows[1].text}});
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    root_ = dir_ / ("machine" + std::to_string(i));
    ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9"), 0) << Output();
    PlugIn(std::string("--model TLX-R102 --lang KOVZ --dpi 203 ") + rows[i].first);
    PlugIn(std::string("--model TLX-R102 --lang KOVZ --dpi 203 ") + rows[i].second);
    const std::string t = Wizard(std::string(kToPrinterPage) + "[Step3]\nnext\n[Step4]\npick=1005:" + rows[i].port +
                                 "\nnext\nshow=1005\ncancel\n");
    EXPECT_NE(t.find("box: TAVR Label Printer Driver Setup: " + std::string(rows[i].text) + " -> ok\nshow 1005:"),
              std::string::npos)
        << "row " << i << ": " << t;
    EXPECT_EQ(t.find("installed printer"), std::string::npos) << "row " << i << ": " << t;
  }
}

// Double-clicking a row of either list is choosing it and pressing Next: the
// model list's row moves on to the port page for that model, the port list's
// row installs the printer on that port.
TEST_F(WizardRuns, DoubleClickingARowOfEitherListIsNext) {
  std::string t;
  ASSERT_EQ(Wizard("[Step1]\ncheck=1038\nnext\n[Step2]\ncheck=1010\nnext\n[Step3]\ndblclick=1062:TLX-R102(KOVA)\n"
                   "[Step4]\nshow=1005\ndblclick=1005:LPT1:\n[Step5]\nkey=ESC\n",
                   &t),
            0)
      << t;
  EXPECT_NE(t.find("page 3: "), std::string::npos) << t;
  EXPECT_NE(t.find("  * USB_TLX-R102(KOVA)_1 | USB Printer Port\n"), std::string::npos) << t;
  EXPECT_NE(t.find("installed printer: TLX-R102(KOVA)(P)\n"), std::string::npos) << t;
  EXPECT_NE(t.find("page 4: "), std::string::npos) << t;
}

// An automatic install that installed the printer goes straight on to the
// installed printer's settings page.
TEST_F(WizardRuns, AnAutomaticInstallGoesOnToThePrintersSettings) {
  PlugIn("--model TLX-R102 --lang KOVZ --dpi 203 --api");
  std::string t;
  ASSERT_EQ(Wizard("[Step1]\ncheck=1058\nnext\n[Step2]\nkey=ESC\n", &t), 0) << t;
  EXPECT_NE(t.find("dialog closed: Searching for printers\npage 4: Printer settings\n"
                   "installed printer: TLX-R102(KOVZ)(U) 1\nwizard closed: Printer settings -> Esc\n"),
            std::string::npos)
      << t;
}

// The model list: DEFAULTNAME numbers the preselected model, the first row
// when it names none; an empty list leaves Next disabled.
TEST_F(WizardRuns, ModelListPreselectsTheDefaultAndAnEmptyOneHasNoNext) {
  const struct {
    const char* key;
    const char* value;
    int rc;
    const char* expected;
  } rows[] = {
      /*0*/ {"DEFAULTNAME", "3", 0, "  * TLX-R112(203DPI)(KOVZ)\npage 3: "},
      /*1*/ {"DEFAULTNAME", "999", 0, "  * TLX-R102(KOVZ)\npage 3: "},
      /*2*/ {"DEVICENUMBER", "0", 2, "show 1062: 0 rows\nstep 3: next=: the button is not there or not enabled\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    UsePackageWith({{rows[i].key, rows[i].value}});
    std::string t;
    EXPECT_EQ(Wizard("[Step1]\ncheck=1038\nnext\n[Step2]\ncheck=1010\nnext\n[Step3]\nshow=1062\nnext\n[Step4]\ncancel\n", &t),
              rows[i].rc)
        << "row " << i;
    EXPECT_NE(WithoutRows(t).find(rows[i].expected), std::string::npos) << "row " << i << "\n" << t;
  }
}

// A USB port is never taken for used: a second printer on the same USB
// printing port goes to the install without the used-port question (which
// then refuses a second printer of the model there).
TEST_F(WizardRuns, UsbPortsAreNotMarkedUsed) {
  PlugIn("--model TLX-R102 --lang KOVZ --dpi 203 --api");
  const std::string script = std::string(kToPrinterPage) +
                             "[Step3]\nnext\n[Step4]\npick=1005:USB_TLX-R102(KOVZ)_1\nanswer=no\nnext\n[Step5]\ncancel\n";
  std::string t;
  ASSERT_EQ(Wizard(script, &t), 0) << t;
  ASSERT_NE(t.find("installed printer: TLX-R102(KOVZ)(U) 1\n"), std::string::npos) << t;
  ASSERT_EQ(Wizard(script, &t), 0) << t;
  EXPECT_EQ(t.find("Another printer already uses this port"), std::string::npos) << t;
  EXPECT_NE(t.find("page 3: Choose the port\nbox: TAVR Label Printer Driver Setup: There are too many printers of this "
                   "model on this port. -> ok\n"),
            std::string::npos)
      << t;
}

// Printers plugged in before the wizard starts are counted on the printer
// page as it first comes up: the USB search the wizard starts with has run
// before the script's first step.
TEST_F(WizardRuns, PrinterPageCountsConnectedPrintersOfEachModel) {
  UsePackageWith({{"InstallPackageType", "0"}});
  PlugIn("--model TLX-R102 --lang KOVZ --dpi 203 --api");
  PlugIn("--model TLX-R102 --lang KOVZ --dpi 203 --api --id 1");
  PlugIn("--model TLX-R102 --lang KOVA --dpi 203 --api --id 2");
  const std::string t = Wizard("[Step1]\ncheck=1038\nnext\n[Step2]\ncheck=1010\nnext\n[Step3]\nshow=1062\ncancel\n");
  EXPECT_NE(t.find("  * TLX-R102(KOVZ) | 2\n"), std::string::npos) << t;
  EXPECT_NE(t.find("    TLX-R102(KOVA) | 1\n"), std::string::npos) << t;
  EXPECT_NE(t.find("    TLX-R104(KOVZ)\n"), std::string::npos) << t;
}

// The README's two tasks of a new user, kept as examples: a KOVA printer on
// a new TCP/IP port with a paper of its own size, then its removal through
// the uninstall page with the restart declined.
TEST_F(WizardRuns, TheExamplesInstallAKovaPrinterWithItsPaperAndRemoveItDecliningTheRestart) {
  const fs::path examples = fs::path(KOV_SOURCE_DIR) / "examples" / "setup";
  std::string t;
  ASSERT_EQ(Wizard(ReadAll(examples / "kova_tcpip_custom_paper.ini"), &t), 0) << t << Output();
  EXPECT_NE(t.find("  Paper name = Shelf 70x40 {"), std::string::npos) << t;
  EXPECT_NE(t.find("\ninstalled printer: TLX-R102(KOVA)\n"), std::string::npos) << t;
  const std::string machine = std::string(KOVMACHINE) + " --root " + Q(root_);
  ASSERT_EQ(Run(machine + " list printers"), 0);
  EXPECT_EQ(Output(), "TLX-R102(KOVA)\tTLX-R102(KOVA)\tIP_shop\n");
  ASSERT_EQ(Run(machine + " list forms"), 0);
  EXPECT_NE(Output().find("Shelf 70x40\t70000\t40000\tuser\n"), std::string::npos) << Output();

  ASSERT_EQ(Wizard(ReadAll(examples / "uninstall_decline_restart.ini"), &t), 0) << t << Output();
  EXPECT_NE(t.find("dialog: Restart Windows\ndialog closed: Restart Windows -> Restart later\n"), std::string::npos) << t;
  EXPECT_NE(t.find("    TLX-R102(KOVA) was removed.\n"), std::string::npos) << t;
  EXPECT_FALSE(fs::exists(root_ / "shell" / "exitwindows.log"));
  ASSERT_EQ(Run(machine + " list printers"), 0);
  EXPECT_EQ(Output(), "");
}

TEST_F(WizardRuns, WizardInstallsOnANetworkPortAndThePrinterPrints) {
  std::string t, script = ReadAll(fs::path(KOV_SOURCE_DIR) / "examples" / "setup" / "manual_tcpip.ini");
  ASSERT_NE(script.find("\nfinish"), std::string::npos);
  script.replace(script.find("\nfinish"), 7, "\nkey=ESC");
  ASSERT_EQ(Wizard(script, &t), 0) << t;
  EXPECT_NE(t.find("box: TAVR Label Printer Driver Setup: The printer was installed. -> ok\npage 4:"), std::string::npos)
      << t;
  const fs::path job = dir_ / "job.ini";
  std::ofstream(job) << "[Printer]\nName=Label\nDriver=TLX-R102(KOVZ)\n\n[Document]\nName=Wizard check\n"
                        "Resolution=203\nPaperWidthMm=50\nPaperLengthMm=30\n\n[Page1]\nText1=20,20,30,@9,WIZARD\n";
  ASSERT_EQ(Run(std::string(KOVPRINT) + " --root " + Q(root_) + " --printer 'TLX-R102(KOVZ)' " + Q(job)), 0) << Output();
  setenv("KOV_ROOT", root_.c_str(), 1);
  const std::string sink = ReadAll(kov::PortSinkPath(u"IP_lab"));
  unsetenv("KOV_ROOT");
  EXPECT_NE(sink.find("^XA"), std::string::npos) << sink.size();
  // Esc on the installed printer's page closes the wizard (its Cancel
  // button would start another installation).
  EXPECT_EQ(t.substr(t.find("page 4:")), "page 4: Printer settings\ninstalled printer: TLX-R102(KOVZ)\nwizard closed: Printer settings -> Esc\n");

  // The port is used now: choosing it again asks, and No stays on the page.
  t = Wizard(std::string(kToPrinterPage) + "[Step3]\nnext\n[Step4]\npick=1005:IP_lab\nanswer=no\nnext\n[Step5]\ncancel\n");
  EXPECT_NE(t.find("box: TAVR Label Printer Driver Setup: Another printer already uses this port. Install on it "
                   "anyway? -> no\nwizard closed"),
            std::string::npos)
      << t;
}


// A KOVA printer's operation modes are named as the printer takes them: the
// page shows the model's own mode (a TLX-R102(KOVA) tears off without
// waiting for the label to be taken), offers the modes its mask allows, and
// the mode picked is the one its jobs set (STX j230nn CR).
TEST_F(WizardRuns, KovaOperationModesAreNamedAsThePrinterTakesThem) {
  const struct {
    const char* lang;  // the machine's language
    const char* pick;  // "" keeps the page's value
    const char* shown;
    const char* command;
  } rows[] = {
      /*0*/ {"1033", "",
             "  Operation mode = Tear off (unconfirmed) {Printer setting|Cutter|Tear off|Peel off|Rewind|"
             "Tear off (unconfirmed)} (list only)\n",
             "\x02j23030\r"},
      /*1*/ {"1033", "Cutter", "", "\x02j23000\r"},
      /*2*/ {"1033", "Tear off", "", "\x02j23020\r"},
      /*3*/ {"1033", "Peel off", "", "\x02j23010\r"},
      /*4*/ {"2052", "",
             "  出纸方式 = 撕纸（不确认） {打印机设置|切刀|撕纸|剥离|回卷|撕纸（不确认）} (list only)\n", "\x02j23030\r"},
      /*5*/ {"2052", "切刀", "", "\x02j23000\r"},
  };
  const fs::path job = dir_ / "job.ini";
  std::ofstream(job) << "[Printer]\nName=Label\nDriver=TLX-R102(KOVA)\n\n[Document]\nName=Mode\nResolution=203\n"
                        "PaperWidthMm=50\nPaperLengthMm=30\n\n[Page1]\nText1=20,20,30,@9,MODE\n";
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    root_ = dir_ / ("machine" + std::to_string(i));
    ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9 --lang " + rows[i].lang), 0)
        << Output();
    const std::string row = rows[i].lang == std::string("1033") ? "Operation mode" : "出纸方式";
    std::string t;
    ASSERT_EQ(Wizard(std::string(kToPrinterPage) + "[Step3]\npick=1062:TLX-R102(KOVA)\nnext\n[Step4]\n"
                         "pick=1005:LPT1:\nnext\n[Step5]\nshow=1002\n" +
                         (*rows[i].pick ? "set=1002:" + row + "=" + rows[i].pick + "\n" : "") + "finish\n",
                     &t),
              0)
        << "row " << i << "\n" << t;
    if (*rows[i].shown) {
      EXPECT_NE(t.find(rows[i].shown), std::string::npos) << "row " << i << "\n" << t;
    }
    ASSERT_EQ(Run(std::string(KOVPRINT) + " --root " + Q(root_) + " --printer 'TLX-R102(KOVA)(P)' " + Q(job)), 0)
        << "row " << i << "\n" << Output();
    setenv("KOV_ROOT", root_.c_str(), 1);
    const std::string sink = ReadAll(kov::PortSinkPath(u"LPT1:"));
    unsetenv("KOV_ROOT");
    EXPECT_NE(sink.find(rows[i].command), std::string::npos) << "row " << i << " " << sink.substr(0, 120);
  }
}

}  // namespace
