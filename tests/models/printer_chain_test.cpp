// The property chains of a printer object as a plug-in reaches them: the
// option bridge's callback registration and the public DEVMODE layer of the
// buffer chain (44000, 44001), on a catalogue model and on the null model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/devmode/devmode_base.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/spooler.h"

namespace {

constexpr char16_t kModel[] = u"TLX-R102(KOVZ)";

// A printer object of a catalogue model (or of the null model, for an
// unknown driver) bound to a public DEVMODE and a default private record.
struct BoundPrinter {
  explicit BoundPrinter(const char16_t* driver) {
    EXPECT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX64, driver, {}));
    EXPECT_TRUE(kov::AddTestPrinter(u"Label", driver, u"USB001", {}));
    printer = GetPrinterHandle(u"Label", driver);
    record.assign(static_cast<size_t>(printer->GetDevModeSize()) + 1, 0);
    printer->SetDefaultDevMode(record.data());
    printer->InitDataPrivateDM(record.data());
    const std::u16string device = u"Label";
    const std::u16string form = u"4 x 6";
    std::memcpy(publicDM.dmDeviceName, device.c_str(), device.size() * 2);
    std::memcpy(publicDM.dmFormName, form.c_str(), form.size() * 2);
    publicDM.dmOrientation = 1;
    printer->InitDataPublicDM(&publicDM);
  }
  ~BoundPrinter() {
    printer->InitDataPublicDM(nullptr);  // the null model's DEVMODE object is shared
    DeletePrinterHandle(printer);
  }
  kov::TestMachineRoot machine;
  CPrinter* printer = nullptr;
  std::vector<uint8_t> record;
  DEVMODEW publicDM{};
};

// Counts the requests one registration gets.
struct Bridge {
  int calls = 0;
  static int Answer(void* context, GPDIndexRequest* request) {
    ++static_cast<Bridge*>(context)->calls;
    if (request->bSet == 0) request->option = 1;
    return 0;
  }
  static int AnswerToo(void* context, GPDIndexRequest* request) { return Answer(context, request); }
};

// The plug-in registers its callback once per printer object; a second
// registration, even of another callback and context, changes nothing.
TEST(PrinterChains, OptionBridgeKeepsTheFirstCallbackRegistered) {
  BoundPrinter p(kModel);
  ASSERT_FALSE(p.printer->Impl()->IsNull());
  Bridge first, second;
  ASSERT_EQ(p.printer->InitDataGetGPDIndex(&first, &Bridge::Answer), 0);
  ASSERT_EQ(p.printer->InitDataGetGPDIndex(&second, &Bridge::AnswerToo), 0);
  BYTE colorMode = 0xEE;
  ASSERT_EQ(p.printer->GetPropertyData(PIDX_bColorMode, &colorMode, 0), 0);
  EXPECT_EQ(colorMode, 0) << "the option less one";
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 0);
}

// The device and form names of the bound public DEVMODE are read and written
// through the buffer chain, on a model and on the null model alike.
TEST(PrinterChains, PublicNamesThroughTheBufferChain) {
  const char16_t* drivers[] = {kModel, u"NO SUCH MODEL(KOVZ)"};
  for (size_t i = 0; i < std::size(drivers); ++i) {
    BoundPrinter p(drivers[i]);
    EXPECT_EQ(p.printer->Impl()->IsNull(), i == 1) << "row " << i;
    char16_t name[32] = {};
    ASSERT_EQ(p.printer->GetPropertyString(PIDX_strDeviceName, name, sizeof(name), 0), 0)
        << "row " << i;
    EXPECT_EQ(std::u16string(name), u"Label") << "row " << i;
    ASSERT_EQ(p.printer->GetPropertyString(PIDX_strFormName, name, sizeof(name), 0), 0)
        << "row " << i;
    EXPECT_EQ(std::u16string(name), u"4 x 6") << "row " << i;
    char16_t form[32] = u"Shipping";
    ASSERT_EQ(p.printer->SetPropertyString(PIDX_strFormName, form, sizeof(form), 0), 0)
        << "row " << i;
    EXPECT_EQ(std::u16string(p.publicDM.dmFormName), u"Shipping") << "row " << i;
  }
}

}  // namespace
