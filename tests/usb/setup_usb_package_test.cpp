// Printers plugged in with kovmachine's usb command are found, identified and
// matched to the models of the package the build lays out, through the
// package's own TuUsbInt and Tranzo.
#include <gtest/gtest.h>

#include <sstream>

#include "host/machine/kovmachine_usb.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "setup/app/setup_shared.h"
#include "setup/usb/usb_detect.h"
#include "setup/usb/usb_driver_setup.h"
#include "setup/usb/usb_services.h"

namespace {

// Runs kovmachine's usb command with args and fails the test, showing the error output, if the
// command exits non-zero.
void Usb(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ASSERT_EQ(RunUsbCommand(args, out, err), 0) << err.str();
}

TEST(UsbPackage, PluggedPrintersAreMatchedToThePackagesModels) {
  kov::TestMachineRoot machine;
  // Pointing setup at the built package makes the bindings load the package's own TuUsbInt and
  // Tranzo.
  setup::SetExeDir(kov::Utf8ToUtf16(KOV_PACKAGE_DIR));
  ResetUsbEnv();
  UsbEnv().log = [](UsbLogLevel, const std::string&) {};

  Usb({"add", "--model", "TLX-R102", "--lang", "KOVZ", "--dpi", "203"});
  int32_t api = 0, cls = 0;
  // With one API printer plugged, classification gives 1. After the class printer joins it gives
  // 3.
  EXPECT_EQ(ClassifyUsbPrinters(&api, &cls), 1);
  SearchPrintData data{};
  std::u16string model;
  EXPECT_EQ(AutoMatchPrinter(kUsbTypeApi, &model, "TUUSB-0", &data), 1);
  EXPECT_EQ(model, u"TLX-R102(KOVZ)");

  Usb({"add", "--model", "TLX-R102", "--lang", "KOVZ", "--dpi", "203", "--class"});
  EXPECT_EQ(ClassifyUsbPrinters(&api, &cls), 3);
  EXPECT_EQ(AutoMatchPrinter(kUsbTypeClass, &model, "TLX-R102(KOVZ)(USB) 1", &data), 1);
  EXPECT_EQ(model, u"TLX-R102(KOVZ)");
  std::u16string ports;
  EXPECT_TRUE(GetUSBClassModePortIDEx(model.c_str(), &ports));
  // Class port 1 is listed as USB001, ended by '@'.
  EXPECT_EQ(ports, u"USB001@");
  EXPECT_EQ(GetClassPrinterIndex(u"TLX-R102"), 1);
  EXPECT_TRUE(IsUsbClassMonitorConfigured());

  // Restores the shared environment and the executable folder so that later tests don't inherit
  // this package.
  ResetUsbEnv();
  setup::SetExeDir(u"");
}

}  // namespace
