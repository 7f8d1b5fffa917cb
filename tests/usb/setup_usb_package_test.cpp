// Printers plugged in with kovmachine's usb command are found, identified and
// matched to the models of the package the build lays out, through the
// package's own TuUsbInt and Tranzo.
#include <gtest/gtest.h>

#include <sstream>

#include "host/machine/kovmachine_usb.h"
#include "platform/base/strings.h"
#include "platform/devices/usb_devices.h"
#include "platform/kernel/machine.h"
#include "setup/app/setup_shared.h"
#include "setup/usb/usb_detect.h"
#include "setup/usb/usb_driver_setup.h"
#include "setup/usb/usb_services.h"

namespace {

void Usb(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ASSERT_EQ(RunUsbCommand(args, out, err), 0) << err.str();
}

TEST(UsbPackage, PluggedPrintersAreMatchedToThePackagesModels) {
  kov::TestMachineRoot machine;
  setup::SetExeDir(kov::Utf8ToUtf16(KOV_PACKAGE_DIR));
  ResetUsbEnv();
  UsbEnv().log = [](UsbLogLevel, const std::string&) {};

  Usb({"add", "--model", "TLX-R102", "--lang", "KOVZ", "--dpi", "203"});
  int32_t api = 0, cls = 0;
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
  EXPECT_EQ(ports, u"USB001@");
  EXPECT_EQ(GetClassPrinterIndex(u"TLX-R102"), 1);
  EXPECT_TRUE(IsUsbClassMonitorConfigured());

  ResetUsbEnv();
  setup::SetExeDir(u"");
}

// Every model of setup.ini's DEVICENAME list plugged in as a class printer
// names itself by the hardware id the package lists for it, is matched to
// that model by it, and is bound to the class driver with that id.
TEST(UsbPackage, AClassPrinterOfEveryListedModelIsMatchedByItsListedHardwareId) {
  setup::SetExeDir(kov::Utf8ToUtf16(KOV_PACKAGE_DIR));
  const int count = setup::ReadSetupCount(u"DEVICENAME", u"DEVICENUMBER");
  ASSERT_GT(count, 0);
  for (int i = 1; i <= count; ++i) {
    const std::u16string model =
        setup::ReadSetupString(u"DEVICENAME", (u"DEVICENAME" + kov::Utf8ToUtf16(std::to_string(i))).c_str(), u"", 256);
    const std::u16string listed = setup::ReadSetupString(model.c_str(), (model + u"(U)1").c_str(), u"ERR", 260);
    SCOPED_TRACE("row " + std::to_string(i) + " " + kov::Utf16ToUtf8(model));
    kov::TestMachineRoot machine;
    ResetUsbEnv();
    UsbEnv().log = [](UsbLogLevel, const std::string&) {};
    Usb({"add", "--model", kov::Utf16ToUtf8(model), "--class"});
    const std::vector<kov::UsbDeviceRecord> devices = kov::LoadUsbDevices();
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_EQ(devices[0].printerHardwareIds.size(), 1u);
    EXPECT_EQ(devices[0].printerHardwareIds[0], listed);
    std::u16string matched;
    EXPECT_TRUE(GetClassPrinterModelByHardwareId(&matched));
    EXPECT_EQ(matched, model);
    std::u16string ports;
    EXPECT_TRUE(GetUSBClassModePortIDEx(kov::Utf8ToUtf16(devices[0].className).c_str(), &ports));
    EXPECT_EQ(ports, u"USB001@");
    EXPECT_EQ(InstalledVirtualClassDriver(model), 1);
  }
  ResetUsbEnv();
  setup::SetExeDir(u"");
}

}  // namespace
