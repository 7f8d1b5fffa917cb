// The wizard's rules that need no window: the port choice, the port sort,
// the licence buffer, the TCP/IP port record and the serial settings taken
// by index.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/kernel/machine.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/spooler.h"
#include "setup/wizard/license_page.h"
#include "setup/wizard/port_config_dialog.h"
#include "setup/wizard/port_rules.h"
#include "setup/wizard/usb_poller.h"
#include "setup/wizard/param_rules.h"

#include <map>

namespace {

std::set<std::u16string>* g_used = nullptr;
bool UsedIn(const std::u16string& port, const std::u16string&, int) { return g_used->count(port) > 0; }

TEST(WizardPortChoice, Branches) {
  std::set<std::u16string> used;
  g_used = &used;
  setup::PortChoiceInput in;
  in.model = u"TLX-R102(KOVZ)";
  in.used = &UsedIn;
  // Nothing connected: DEFAULTPORT 4, 0 and another value.
  EXPECT_EQ(setup::ChooseDefaultPort(in), u"USB_TLX-R102(KOVZ)_1");
  in.defaultPort = 0;
  EXPECT_EQ(setup::ChooseDefaultPort(in), u"COM1:");
  in.defaultPort = 2;
  EXPECT_EQ(setup::ChooseDefaultPort(in), u"LPT1:");
  // One USB printing printer whose id is IFaceUSBDevID + 2.
  in.apiCount = 1;
  in.ifaceUsbDevId = 10;
  in.apiIds = {12};
  EXPECT_EQ(setup::ChooseDefaultPort(in), u"USB_TLX-R102(KOVZ)_3");
  used.insert(u"USB_TLX-R102(KOVZ)_3");
  EXPECT_EQ(setup::ChooseDefaultPort(in), u"USB_TLX-R102(KOVZ)_1");
  used.insert(u"USB_TLX-R102(KOVZ)_1");
  EXPECT_EQ(setup::ChooseDefaultPort(in), u"USB_TLX-R102(KOVZ)_2");
  // An id outside the range takes _1 first; the range ends at the first id + 4.
  used.clear();
  in.apiIds = {99};
  EXPECT_EQ(setup::ChooseDefaultPort(in), u"USB_TLX-R102(KOVZ)_1");
  in.apiIds = {14};
  EXPECT_EQ(setup::ChooseDefaultPort(in), u"USB_TLX-R102(KOVZ)_5");
  in.apiIds = {15};
  EXPECT_EQ(setup::ChooseDefaultPort(in), u"USB_TLX-R102(KOVZ)_1");
  in.apiIds = {9};
  EXPECT_EQ(setup::ChooseDefaultPort(in), u"USB_TLX-R102(KOVZ)_1");
  // A class printer of the model with the class monitor: the first free class port.
  in.apiCount = 0;
  in.classCount = 1;
  in.classMonitor = true;
  in.classPrinters = {u"TLX-R102(203DPI) 2"};
  EXPECT_EQ(setup::ChooseDefaultPort(in), u"TUUSBC_TLX-R102(KOVZ)_2");
  used.insert(u"TUUSBC_TLX-R102(KOVZ)_2");
  EXPECT_EQ(setup::ChooseDefaultPort(in), u"TUUSBC_TLX-R102(KOVZ)_1");
  // A KOVA model's class printers carry its base name with 2 or 3 appended;
  // the printer's number gives the class port.
  used.clear();
  in.model = u"TLX-R102(KOVA)";
  const struct {
    const char16_t* printer;
    const char16_t* port;
  } kova[] = {
      {u"TLX-R1022(203DPI) 3", u"TUUSBC_TLX-R102(KOVA)_3"},
      {u"TLX-R1023(203DPI) 3", u"TUUSBC_TLX-R102(KOVA)_3"},
      {u"TLX-R102(203DPI) 3", u"TUUSBC_TLX-R102(KOVA)_3"},
      {u"TLX-R1024(203DPI) 3", u"TUUSBC_TLX-R102(KOVA)_1"},  // not the model's
      {u"TLX-R102(203DPI) 4 ", u"TUUSBC_TLX-R102(KOVA)_4"},  // a blank after the number
      {u"TLX-R102(203DPI) 7", u"TUUSBC_TLX-R102(KOVA)_1"},   // a number outside 1 to 4
      {u"TLX-R102(203DPI) 5", u"TUUSBC_TLX-R102(KOVA)_1"},
      {u"TLX-R102(203DPI) 0", u"TUUSBC_TLX-R102(KOVA)_1"},
  };
  for (std::size_t i = 0; i < std::size(kova); ++i) {
    in.classPrinters = {kova[i].printer};
    EXPECT_EQ(setup::ChooseDefaultPort(in), kova[i].port) << "row " << i;
  }
  g_used = nullptr;
}

// A port is used by a printer of the model when a printer on it carries the
// port kind's mark: "(U)" on a class port (kind 3), "(U) " on the others.
TEST(WizardPortChoice, UsedPortsByTheKindsMark) {
  kov::TestMachineRoot machine;
  const struct {
    const char16_t* printer;
    const char16_t* port;
    int kind;
    bool used;
  } rows[] = {
      {u"TLX-R102(KOVZ)(U)1", u"TUUSBC_TLX-R102(KOVZ)_1", 3, true},
      {u"TLX-R102(KOVZ)(U) 2", u"USB_TLX-R102(KOVZ)_2", 4, true},
      {u"TLX-R102(KOVZ)(U)3", u"USB_TLX-R102(KOVZ)_3", 4, false},
      {u"TLX-R104(KOVZ)(U)4", u"TUUSBC_TLX-R102(KOVZ)_4", 3, false},  // another model
  };
  for (const auto& r : rows) ASSERT_TRUE(kov::AddTestPrinter(r.printer, u"TLX-R102(KOVZ)", r.port, {}));
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(setup::IsPortUsedByPrinter(rows[i].port, u"TLX-R102(KOVZ)", rows[i].kind), rows[i].used) << "row " << i;
  // A printer list that cannot be had: every port counts as used.
  ASSERT_TRUE(kov::WriteSpoolerSettings({.failEnumPrinters = true}));
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_TRUE(setup::IsPortUsedByPrinter(rows[i].port, u"TLX-R102(KOVZ)", rows[i].kind)) << "row " << i;
}

TEST(WizardPortChoice, FindRowAndSort) {
  const std::vector<std::u16string> rows = {u"COM1:", u"IP_lab", u"USB_M_1", u"USB_M_2"};
  EXPECT_EQ(setup::FindPortRow(rows, u"IP_lab"), 1);
  EXPECT_EQ(setup::FindPortRow(rows, u"USB_M_2"), 3);
  EXPECT_EQ(setup::FindPortRow(rows, u"LPT1:"), 0);  // falls back to row 0
  EXPECT_LT(setup::ComparePortNames(u"COM1:", u"com1:"), 0);  // byte-wise: capitals first
  EXPECT_GT(setup::ComparePortNames(u"USB_M_2", u"USB_M_1"), 0);
  EXPECT_EQ(setup::ComparePortNames(u"LPT1:", u"LPT1:"), 0);
}

TEST(WizardLicense, OneByteFileGivesFourCharacters) {
  std::size_t chars = 0;
  const std::u16string text = setup::AgreementText({0x41}, &chars);
  EXPECT_EQ(chars, 4u);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0], u'A');
  // UTF-16LE taken as it is, a byte-order mark included.
  const std::u16string bom = setup::AgreementText({0xFF, 0xFE, 0x2D, 0x4E}, &chars);
  EXPECT_EQ(chars, 4u);
  EXPECT_EQ(bom, std::u16string(u"\xFEFF\x4E2D"));
}

TEST(WizardPortDialog, TcpRecordBytes) {
  const std::vector<BYTE> r = setup::TcpPortRecord(u"IP_lab", u"192.0.2.15");
  ASSERT_EQ(r.size(), 964u);
  auto dword = [&](std::size_t at) {
    DWORD v;
    std::memcpy(&v, r.data() + at, 4);
    return v;
  };
  auto text = [&](std::size_t at) { return std::u16string(reinterpret_cast<const char16_t*>(r.data() + at)); };
  EXPECT_EQ(text(0), u"IP_lab");
  EXPECT_EQ(dword(128), 1u);     // dwVersion
  EXPECT_EQ(dword(132), 1u);     // raw
  EXPECT_EQ(dword(136), 964u);   // cbSize
  EXPECT_EQ(dword(140), 0u);
  EXPECT_EQ(text(144), u"192.0.2.15");
  EXPECT_EQ(text(242), u"public");
  EXPECT_EQ(dword(308), 1u);     // double spool
  EXPECT_EQ(dword(952), 9100u);  // port number
  EXPECT_EQ(dword(956), 0u);     // SNMP off
  EXPECT_EQ(dword(960), 1u);     // SNMP device index
}

TEST(WizardPortDialog, ParityAndFlowByIndex) {
  // The combo order: Even, Mark, None, Odd, Space; None, Xon/Xoff, Hardware.
  const char16_t parity[] = {u'E', u'M', u'N', u'O', u'S'};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(setup::ParityOfIndex(i, u'?'), parity[i]);
  EXPECT_EQ(setup::ParityOfIndex(-1, u'n'), u'n');
  EXPECT_EQ(setup::FlowOfIndex(0, u'?'), u' ');
  EXPECT_EQ(setup::FlowOfIndex(1, u'?'), u'x');
  EXPECT_EQ(setup::FlowOfIndex(2, u'?'), u'p');
  EXPECT_EQ(setup::FlowOfIndex(7, u'p'), u'p');
}

}  // namespace

namespace {

TEST(WizardFoundTable, KeepsSixtyFourRecordsAndLeavesTheRestOut) {
  setup::FoundPrinters table;
  std::memset(table.records, 0, sizeof table.records);
  for (int i = 0; i < 70; ++i) {
    SearchPrintData r{};
    r.nUSBType = i;
    EXPECT_EQ(table.Append(r), i < 64) << i;
  }
  EXPECT_EQ(table.count, 64);
  EXPECT_EQ(table.records[63].nUSBType, 63);
}

}  // namespace

namespace {

std::u16string Texts(const std::u16string& key) {
  static const std::map<std::u16string, std::u16string> t = {
      {u"PaperOutMode_KOVZ_0", u"Printer"}, {u"PaperOutMode_KOVZ_1", u"M0"}, {u"PaperOutMode_KOVZ_2", u"M1"},
      {u"PaperOutMode_KOVZ_3", u"M2"},      {u"PaperOutMode_KOVZ_4", u"M3"}, {u"PaperOutMode_KOVZ_5", u"M4"},
      {u"PaperOutMode_KOVZ_6", u"M5"},      {u"PaperOutMode_KOVZ_7", u"M6"}, {u"PaperOutMode_KOVZ_8", u"0 off"},
      {u"PaperOutMode_KOVZ_9", u""},        {u"3", u"Bare"},
  };
  auto it = t.find(key);
  return it == t.end() ? u"" : it->second;
}

TEST(WizardParamOptions, OperationModesByMaskAndLanguage) {
  const auto entries = setup::PaperOutEntries(&Texts, 1);
  ASSERT_EQ(entries.size(), 8u);  // entries 8 ("0…") and 9 (empty) do not exist
  const auto offered = setup::OfferedOptions(entries, 23);
  std::vector<std::pair<std::u16string, int>> got;
  for (const auto& o : offered) got.push_back({o.text, o.stored});
  EXPECT_EQ(got, (std::vector<std::pair<std::u16string, int>>{{u"Printer", 255}, {u"M0", 0}, {u"M1", 1}, {u"M2", 2},
                                                               {u"M4", 4}}));
  EXPECT_EQ(setup::OptionTextOf(offered, 3), u"");
  EXPECT_EQ(setup::StoredOfPick(entries, u"Printer", u"M4", 9), 4);
  EXPECT_EQ(setup::StoredOfPick(entries, u"Printer", u"Printer", 9), 255);
  EXPECT_EQ(setup::StoredOfPick(entries, u"Printer", u"nothing", 9), 9);
  // Without a known language the keys are the bare digits.
  const auto bare = setup::PaperOutEntries(&Texts, 0);
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].value, 4);
}

TEST(WizardParamOptions, SizesAndMargins) {
  EXPECT_EQ(setup::ClampSize(12000, 50, 9990), 9990);
  EXPECT_EQ(setup::ClampSize(10, 50, 9990), 50);
  EXPECT_EQ(setup::ClampMargin(900, 800, 0), 800);
  EXPECT_EQ(setup::ClampMargin(-30, 800, 0), -30);
  EXPECT_EQ(setup::ClampMargin(500, 800, 400), 400);
}

}  // namespace
