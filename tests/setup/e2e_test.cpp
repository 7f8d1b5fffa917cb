// End to end with the commands a user runs: kovmachine init, kovsetup from
// the built package, kovprint on the installed printer. The stream in the
// port's sink must be the same bytes as the job printed on a fresh machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/ports.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kovsetup-e2e.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    root_ = dir_ / "machine";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  int Run(const std::string& command) {
    const int status = std::system((command + " > " + (dir_ / "out.txt").string() + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Output() { return ReadAll(dir_ / "out.txt"); }
  std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }
  fs::path Job(const std::string& model) {
    const fs::path job = dir_ / (model.find("KOVA") != std::string::npos ? "kova.ini" : "kovz.ini");
    std::ofstream(job) << "[Printer]\nName=Label\nDriver=" << model
                       << "\n\n[Document]\nName=Install check\nResolution=203\nPaperWidthMm=101.6\n"
                          "PaperLengthMm=152.4\n\n[Page1]\nImage="
                       << (fs::path(KOV_EXAMPLES_DIR) / "shipping_label.bmp").string()
                       << "\nText1=250,40,40,@9,KOV PARCEL SERVICE\n";
    return job;
  }
  // Installs, prints on the installed printer, prints the same job on a
  // fresh machine, and compares the sink with that stream.
  void InstallAndPrint(const std::string& model, const std::string& port, const std::string& extra,
                       const std::string& printer) {
    ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9"), 0) << Output();
    const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string();
    ASSERT_EQ(Run(setup + " --root " + Q(root_) + " --install '" + model + "' --port '" + port + "' " + extra +
                  " -o " + Q(dir_ / "transcript.txt")),
              0)
        << Output();
    EXPECT_EQ(ReadAll(dir_ / "transcript.txt"), "TAVR Label Printer Driver Setup: The printer was installed.\n");
    const fs::path job = Job(model);
    ASSERT_EQ(Run(std::string(KOVPRINT) + " --root " + Q(root_) + " --printer '" + printer + "' " + Q(job)), 0)
        << Output();
    ASSERT_EQ(Run(std::string(KOVPRINT) + " " + Q(job) + " -o " + Q(dir_ / "fresh.prn")), 0) << Output();
    setenv("KOV_ROOT", root_.c_str(), 1);
    const std::string sink = ReadAll(kov::PortSinkPath(kov::Utf8ToUtf16(port)));
    unsetenv("KOV_ROOT");
    const std::string fresh = ReadAll(dir_ / "fresh.prn");
    ASSERT_GT(fresh.size(), 1000u);
    EXPECT_TRUE(sink == fresh) << "sink " << sink.size() << " bytes, fresh machine " << fresh.size() << " bytes";
  }

  fs::path dir_, root_;
};

TEST_F(EndToEnd, KovzPrinterOnATcpPortPrintsTheFreshMachinesStream) {
  InstallAndPrint("TLX-R102(KOVZ)", "TUIP_lab", "--ip 192.0.2.15 --default", "TLX-R102(KOVZ)(E)");
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " list launches"), 0);
  EXPECT_NE(Output().find("D:\\Utility\\TUStatusMonitorSetup.exe\t/VERYSILENT"), std::string::npos) << Output();
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " list ports"), 0);
  EXPECT_NE(Output().find("TUIP_lab\tStandard TCP/IP Port"), std::string::npos) << Output();
}

TEST_F(EndToEnd, KovaPrinterOnASerialPortPrintsTheFreshMachinesStream) {
  InstallAndPrint("TLX-R102(KOVA)", "COM1:", "", "TLX-R102(KOVA)(S)");
}

TEST_F(EndToEnd, CommandErrorsNameWhatIsWrong) {
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init"), 0);
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(root_);
  struct Row {
    std::string args;
    int exit;
    const char* message;
  } rows[] = {
      {"--install 'NO-SUCH' --port LPT1:", 2, "the package has no such model"},
      {"--install 'TLX-R102(KOVZ)' --port TUIP_x", 2, "give --ip to add it"},
      {"--install 'TLX-R102(KOVZ)' --port TUIP_x --ip 300.1.1.1", 2, "not an IPv4 address"},
      {"--install 'TLX-R102(KOVZ)'", 1, "usage"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(Run(setup + " " + rows[i].args), rows[i].exit) << "row " << i;
    EXPECT_NE(Output().find(rows[i].message), std::string::npos) << "row " << i << ": " << Output();
  }
  EXPECT_EQ(Run((fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(dir_ / "none") +
                " --install x --port y"),
            2);
}

}  // namespace
