// Reads with nothing bound: the printer's stored DEVMODE through the spooler.
#include <gtest/gtest.h>

#include <string>

#include "core/property/pidx.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/spooler.h"
#include "tests/devmode/devmode_test_support.h"

namespace {

class StoredDevMode : public ::testing::Test {
 protected:
  // A printer whose default DEVMODE carries Unidrv's own private bytes and
  // then the given record; userDefault adds a per-user DEVMODE.
  HANDLE AddPrinter(const std::vector<std::uint8_t>& record, bool userDefault,
                    std::u16string name = u"Label") {
    DEVMODEW pub{};
    pub.dmSize = sizeof(DEVMODEW);
    pub.dmOrientation = 2;
    std::vector<std::uint8_t> extra(96 + record.size(), 0x11);  // Unidrv's part comes first
    std::memcpy(extra.data() + 96, record.data(), record.size());
    const auto image = kov::MakeDevMode(pub, extra.data(), extra.size());
    EXPECT_TRUE(kov::AddTestPrinter(name, u"Driver", u"USB001:", image,
                                    userDefault ? image : std::vector<BYTE>{}));
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    handles_.push_back(h);
    return h;
  }
  void TearDown() override {
    for (HANDLE h : handles_) ClosePrinter(h);
  }

  kov::TestMachineRoot root_;
  std::vector<HANDLE> handles_;
};

TEST_F(StoredDevMode, UnboundReadsAnswerFromTheStoredRecord) {
  auto dm = MakeDevMode(Lang::KOVZ);
  auto stored = DefaultRecord(*dm);
  stored[4242] = 5;   // speed
  stored[24] = 1;
  dm->SetPrinterHandle(AddPrinter(stored, true));
  BYTE speed = 0;
  EXPECT_EQ(dm->GetSetValue(PIDX_bSpeed, &speed, 0, true), 0);
  EXPECT_EQ(speed, 5);
  SHORT orientation = 0;
  EXPECT_EQ(dm->GetSetPublicValue(PIDX_iOrientation, &orientation, 0, true), 0);
  EXPECT_EQ(orientation, 2);
  char16_t name[32];
  EXPECT_EQ(dm->GetSetPublicBuffer(PIDX_strDeviceName, name, 64, 0, true), 0);
  // The tables point nowhere without a bound record.
  BYTE type = 0;
  EXPECT_EQ(dm->GetSetValue(PIDX_bBarcodeType, &type, 0, true), -7);
  // Writes need bound DEVMODEs.
  EXPECT_EQ(dm->GetSetValue(PIDX_bSpeed, &speed, 0, false), -3);
  EXPECT_EQ(dm->GetSetPublicValue(PIDX_iOrientation, &orientation, 0, false), -3);
}

// Without a per-user DEVMODE the spooler answers level 9 with a copy of the
// printer's default, so the user's settings are the printer's.
TEST_F(StoredDevMode, DefaultsWhenTheStoredRecordIsNotOurs) {
  auto dm = MakeDevMode(Lang::KOVA);
  auto good = DefaultRecord(*dm);
  good[4242] = 5;
  auto foreign = good;
  foreign[5] = 0;
  auto kovz = DefaultRecord(*MakeDevMode(Lang::KOVZ));
  kovz[24] = 1;
  kovz.resize(good.size());  // right size, wrong language
  const struct {
    const char* what;
    const std::vector<std::uint8_t>* record;
    bool userDefault;
    BYTE speed;
  } rows[] = {{"no per-user DEVMODE: the printer's", &good, false, 5},
              {"foreign signature", &foreign, true, 255},
              {"other language", &kovz, true, 255}};
  int n = 0;
  for (const auto& row : rows) {
    const std::string ascii = "Label" + std::to_string(n++);
    dm->SetPrinterHandle(AddPrinter(*row.record, row.userDefault, std::u16string(ascii.begin(), ascii.end())));
    BYTE speed = 0;
    EXPECT_EQ(dm->GetSetValue(PIDX_bSpeed, &speed, 0, true), 0) << row.what;
    EXPECT_EQ(speed, row.speed) << row.what;
  }
}

TEST_F(StoredDevMode, NoHandleMeansMinus3) {
  auto dm = MakeDevMode(Lang::KOVZ);
  BYTE speed = 0;
  SHORT orientation = 0;
  EXPECT_EQ(dm->GetSetValue(PIDX_bSpeed, &speed, 0, true), -3);
  EXPECT_EQ(dm->GetSetPublicValue(PIDX_iOrientation, &orientation, 0, true), -3);
  std::vector<BYTE> record;
  EXPECT_EQ(dm->ReadPrivateDevMode(record), -3);
  EXPECT_EQ(record.size(), 21320u);
}

}  // namespace
