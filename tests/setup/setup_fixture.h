// A simulated 64-bit machine as kovmachine init makes it, the installer
// running as a 32-bit program on it with virtual time, and the built package
// reached as drive D: (DRVCONFIG a private copy, so a test may edit
// setup.ini; the rest linked to the build's package).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/kernel/host_machine.h"
#include "host/machine/machine_init.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/wow64.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/spooler.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_ui.h"

namespace setuptest {

namespace fs = std::filesystem;

class InstallerMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    Boot({});
    handles_ = kov::OpenPrinterHandles();
  }
  void TearDown() override {
    // Every printer handle the installer and the uninstaller opened is closed.
    EXPECT_EQ(kov::OpenPrinterHandles(), handles_);
    kov::ResetCurrentProcess();
    kov::SetClockMode(kov::ClockMode::kReal);
  }

  // (Re)makes the machine with kovmachine init's options.
  void Boot(const std::vector<std::string>& initArgs) {
    machine_.reset();  // the old root restores KOV_ROOT first
    machine_ = std::make_unique<kov::TestMachineRoot>();
    kovhost::InitMachine(initArgs);
    kov::SetClockMode(kov::ClockMode::kVirtual);
    kov::SetCurrentProcess("kovsetup.exe", 0, true, true);
    const fs::path package = fs::path(machine_->Path()) / "package";
    fs::create_directories(package / "DRVCONFIG");
    for (const auto& e : fs::directory_iterator(KOV_PACKAGE_DIR)) {
      if (e.path().filename() == "DRVCONFIG") continue;
      fs::create_symlink(e.path(), package / e.path().filename());
    }
    for (const char* f : {"setup.ini", "Uninstall.ini"})
      fs::copy_file(fs::path(KOV_PACKAGE_DIR) / "DRVCONFIG" / f, package / "DRVCONFIG" / f);
    drive_ = kov::host::MountFolderAsDrive(package.string());
    ASSERT_EQ(drive_, u"D:\\");
    setup::SetExeDir(drive_);
    setup::GetSetupLogger().Init();
    setup::ClearMessageTranscript();
    setup::SetQuestionAnswer(setup::IDYES);
  }

  // Changes one key of the package's setup.ini (by its host path: the
  // package's drive is read-only to the programs of the machine).
  void SetSetupValue(const char16_t* section, const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, OwnPackageFile("DRVCONFIG/setup.ini").c_str()));
  }

  // The host path of a file of the test's package that the test may change:
  // a folder of the built package linked into it is made a copy first.
  std::u16string OwnPackageFile(const std::string& relative) {
    const fs::path package = fs::path(machine_->Path()) / "package";
    const fs::path top = package / fs::path(relative).begin()->string();
    if (fs::is_symlink(top)) {
      const fs::path built = fs::read_symlink(top);
      fs::remove(top);
      fs::copy(built, top, fs::copy_options::recursive);
    }
    return kov::Utf8ToUtf16((package / relative).string());
  }

  // A Standard TCP/IP port added through the monitor (192.0.2.15, port 9100).
  static void AddTcpPort(const char16_t* name) {
    HANDLE x = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor Standard TCP/IP Port"), &x, nullptr));
    PORT_DATA_1 d{};
    kov::U16CopyTruncated(d.sztPortName, 64, name);
    d.dwVersion = 1;
    d.dwProtocol = PROTOCOL_RAWTCP_TYPE;
    d.cbSize = sizeof d;
    kov::U16CopyTruncated(d.sztHostAddress, 49, u"192.0.2.15");
    d.dwPortNumber = 9100;
    DWORD needed = 0, status = 1;
    ASSERT_TRUE(XcvDataW(x, u"AddPort", reinterpret_cast<LPBYTE>(&d), sizeof d, nullptr, 0, &needed, &status));
    ASSERT_EQ(status, 0u);
    ClosePrinter(x);
  }

  // Paths as the machine's own 64-bit processes see them (no redirection).
  static bool Exists(const std::string& windowsPath) {
    kov::detail::NativePathScope native;
    const std::string host = kov::HostPath(windowsPath);
    return !host.empty() && kov::detail::Exists(host);
  }
  static std::string Read(const std::string& windowsPath) {
    kov::detail::NativePathScope native;
    std::string s;
    kov::detail::ReadWholeFile(kov::HostPath(windowsPath), &s);
    return s;
  }
  // The installer's log, its line ends as "\n".
  std::string SetupLog() {
    std::string log = Read("C:\\TAVRSetupLog\\setup.log");
    std::erase(log, '\r');
    return log;
  }

  std::unique_ptr<kov::TestMachineRoot> machine_;
  std::u16string drive_;
  std::size_t handles_ = 0;
};

}  // namespace setuptest
