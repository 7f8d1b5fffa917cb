// The USB poller's pass, run on the test's thread with no polling thread: a
// change in the number of printers that brings a printer on the package's
// own USB driver starts that driver's setup before the printers are named.
// And the polling thread with the wizard's window made after its first pass.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/kernel/clock.h"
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
    Poller().SetWizard(m_wizard);
  }
  void TearDown() override {
    Poller().SetWizard(nullptr);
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

// A printer the polling thread found before the wizard's window existed is
// identified and sent to the window the moment it is there, while the clock
// stands still (the printer page then counts a printer plugged in before it
// was made), and the poller is busy from then until that pass has run, so a
// runner that settles on it sees the pass before its first step. The bounds
// only keep a poller that never gets there from hanging the test.
TEST_F(UsbPollerPass, APrinterFoundBeforeTheWizardsWindowIsSentAsSoonAsTheWindowIsThere) {
  Poller().SetWizard(nullptr);
  kov::SetClockMode(kov::ClockMode::kVirtual);
  const kov::UsbDeviceRecord device = Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Api);
  const int passes = Poller().State().passes;
  Poller().Start(0);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // The first pass finds the printer and nobody to tell: it waits.
  while (!(Poller().State().unsent && Poller().State().idle) && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(Poller().State().unsent && Poller().State().idle);
  EXPECT_EQ(Poller().State().passes, passes);
  Poller().SetWizard(m_wizard);
  // Its messages wait for this thread: the pass cannot have ended yet.
  EXPECT_FALSE(Poller().State().idle);
  MSG m;
  while (Poller().State().passes == passes && std::chrono::steady_clock::now() < giveUp)
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Poller().State().passes, passes + 1);
  EXPECT_FALSE(Poller().State().unsent);
  Poller().Stop();
  kov::SetClockMode(kov::ClockMode::kReal);
  EXPECT_TRUE(kov::UnplugUsbDevice(device.id));
}

}  // namespace
