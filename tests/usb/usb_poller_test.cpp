// The USB poller's pass, run on the test's thread with no polling thread: a
// change in the number of printers that brings a printer on the package's
// own USB driver starts that driver's setup before the printers are named.
#include <gtest/gtest.h>

#include "platform/user/user.h"
#include "setup/wizard/usb_poller.h"
#include "tests/usb/usb_fixture.h"

namespace {

using kov::UsbDriverKind;

constexpr char16_t kPontix[] = u"C:\\Package\\USBDRV\\Pontix.exe";

class UsbPollerPass : public UsbMachineTest {
 protected:
  void SetUp() override {
    UsbMachineTest::SetUp();
    ASSERT_FALSE(Poller().Running());
    // The package holds a driver and the system none: a setup run is due.
    g_usb.versions[kPontix] = u"1.0.0.0";
    m_wizard = CreateWindowExW(0, u"Static", u"wizard", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(m_wizard, nullptr);
    Poller().State().lastDeviceCount = 0;
    Poller().State().wizard = m_wizard;
  }
  void TearDown() override {
    Poller().State().wizard = nullptr;
    Poller().State().lastDeviceCount = 0;
    if (m_wizard != nullptr) DestroyWindow(m_wizard);
    UsbMachineTest::TearDown();
  }
  static setup::UsbPoller& Poller() { return setup::UsbPoller::Instance(); }
  HWND m_wizard = nullptr;
};

TEST_F(UsbPollerPass, APrinterOnThePackagesDriverStartsTheDriverSetup) {
  const struct {
    UsbDriverKind kind;
    std::size_t launches;
  } rows[] = {
      /*0*/ {UsbDriverKind::Api, 1},
      /*1*/ {UsbDriverKind::Class, 0},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    g_usb.launches.clear();
    Poller().State().lastDeviceCount = 0;
    kov::UsbDeviceRecord device = Plug("TLX-R102", "KOVZ", 203, rows[i].kind);
    ASSERT_TRUE(Poller().PollOnce());
    ASSERT_EQ(g_usb.launches.size(), rows[i].launches);
    if (rows[i].launches > 0) {
      EXPECT_EQ(g_usb.launches[0].file, kPontix);
      EXPECT_EQ(g_usb.launches[0].parameters, u"/VERYSILENT");
    }
    // The same printers again: nothing changed, nothing is started.
    EXPECT_FALSE(Poller().PollOnce());
    EXPECT_EQ(g_usb.launches.size(), rows[i].launches);
    ASSERT_TRUE(kov::UnplugUsbDevice(device.id));
  }
}

}  // namespace
