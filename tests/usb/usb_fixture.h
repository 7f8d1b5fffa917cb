// A machine with the installer's package folder ("C:\Package\", its
// Resource folder holding the built TuUsbInt and Tranzo), a setup.ini the
// test writes, and the installer's services scripted and recorded: log
// lines, message boxes, launches, the driver setup's window, version
// resources and a clock that moves only when the code sleeps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices/usb_devices.h"
#include "platform/kernel/machine.h"
#include "setup/usb/usb_services.h"

struct UsbRecorder {
  struct Box {
    std::u16string text, caption;
    UINT type;
  };
  struct Launch {
    std::u16string verb, file, parameters;
    int show;
  };
  std::vector<std::string> log;  // "T line" / "E line"
  std::vector<Box> boxes;
  std::vector<Launch> launches;
  std::intptr_t launchResult = 42;
  // The driver setup's window: missing for the first `windowAppearsAfter`
  // looks, then there for `windowStaysFor` looks (-1: for ever).
  int windowAppearsAfter = 0;
  int windowStaysFor = 0;
  int windowLooks = 0;
  DWORD clock = 1000;
  std::map<std::u16string, std::u16string> versions;  // Windows path -> FileVersion
  int logToolCopies = 0;

  bool Logged(const std::string& line) const;
};
extern UsbRecorder g_usb;

class UsbMachineTest : public ::testing::Test {
 protected:
  static constexpr char16_t kPackage[] = u"C:\\Package\\";
  explicit UsbMachineTest(const kov::MachineSettings& settings = kov::MachineSettings());
  void SetUp() override;
  void TearDown() override;

  // Replaces DRVCONFIG\setup.ini with this text.
  void WriteSetupIni(const std::string& text);
  kov::UsbDeviceRecord Plug(const std::string& model, const std::string& lang, int dpi,
                            kov::UsbDriverKind kind, std::optional<std::string> name = std::nullopt,
                            int internalId = 0);
  // Sets one of a device's answers byte for byte.
  void SetAnswer(kov::UsbDeviceRecord* device, kov::UsbQuery query, const std::string& bytes);

  kov::TestMachineRoot m_machine;
};
