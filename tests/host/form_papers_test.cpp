// The spooler's forms among a printer's papers: only those within the model's
// limits, after the data file's papers, with ids that never collide; and
// kovmachine's list of forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/unidrv/store/form_papers.h"
#include "host/unidrv/store/stored_printer.h"
#include "host/print/job.h"
#include "host/machine/machine_lists.h"
#include "host/unidrv/unidrv_host.h"
#include "host/unidrv/ui/unidrv_ui_host.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/devcaps.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/spooler.h"
#include "tests/host/runtime_printer.h"

namespace {

kov::Form Form(const char16_t* name, LONG cx, LONG cy, DWORD flags = FORM_USER) {
  return {name, flags, {cx, cy}, {0, 0, cx, cy}};
}

// The printer "P" of a TLX-R102(KOVZ), as the host creates it.
void InstallPrinterP() { host_test::InstallRuntimePrinter(u"P", u"TLX-R102(KOVZ)"); }

// Width 19.0-104.0 mm, length 6.3-1016.0 mm, as the plug-in's extents say.
const kovhost::PaperLimits kLimits =
    kovhost::LimitsFromExtents((63u << 16) | 190u, (10160u << 16) | 1040u);

TEST(FormPapersTest, OnlyFormsWithinTheLimitsInSpoolerOrder) {
  EXPECT_EQ(kLimits.minWidth, 190);
  EXPECT_EQ(kLimits.maxLength, 10160);
  const std::vector<kov::Form> forms = {
      /* 0 */ Form(u"Letter", 215900, 279400, FORM_BUILTIN),  // too wide
      /* 1 */ Form(u"Label50x30", 50000, 30000),
      /* 2 */ Form(u"Edge", 104000, 6300),                     // on both limits
      /* 3 */ Form(u"Over", 104001, 30000),                    // a thousandth too wide
      /* 4 */ Form(u"Short", 50000, 6299),
      /* 5 */ Form(u"Thin", 18999, 30000),
      /* 6 */ Form(u"Odd", 50055, 30099),
  };
  const std::vector<kov::GpdPaper> papers = kovhost::FormPapers(forms, kLimits, {});
  ASSERT_EQ(papers.size(), 3u);
  EXPECT_EQ(papers[0].name, "Label50x30");
  EXPECT_EQ(papers[0].id, 2);  // its place in the spooler's list plus 1
  EXPECT_EQ(papers[0].width, 500);
  EXPECT_EQ(papers[0].length, 300);
  EXPECT_EQ(papers[1].name, "Edge");
  EXPECT_EQ(papers[1].id, 3);
  EXPECT_EQ(papers[2].name, "Odd");
  EXPECT_EQ(papers[2].width, 500);  // truncated to 0.1 mm
  EXPECT_EQ(papers[2].length, 300);
}

TEST(FormPapersTest, IdsPassOverTheUserPaperAndTheDataFilesPapers) {
  std::vector<kov::Form> forms;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "F" + std::to_string(i);
    forms.push_back(Form(std::u16string(name.begin(), name.end()).c_str(), 50000, 30000));
  }
  const std::vector<uint16_t> taken = {3, 257, 258};
  const std::vector<kov::GpdPaper> papers = kovhost::FormPapers(forms, kLimits, taken);
  ASSERT_EQ(papers.size(), 300u);
  std::vector<uint16_t> ids;
  for (const kov::GpdPaper& p : papers) ids.push_back(p.id);
  for (uint16_t bad : {uint16_t{3}, uint16_t{256}, uint16_t{257}, uint16_t{258}})
    EXPECT_EQ(std::count(ids.begin(), ids.end(), bad), 0) << bad;
  std::vector<uint16_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "an id twice";
  EXPECT_EQ(ids.front(), 1);
  EXPECT_EQ(ids[2], 301);  // its number taken: the first free id above every form's number
}

TEST(FormPapersTest, MachineListShowsEveryFormWithItsKind) {
  kov::TestMachineRoot machine;
  ASSERT_TRUE(kov::AddPrinterForm(Form(u"Driver Label", 40000, 20000)));
  std::vector<std::string> lines;
  ASSERT_TRUE(kovhost::MachineList("forms", &lines));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Letter\t215900\t279400\tbuiltin");
  EXPECT_EQ(lines.back(), "Driver Label\t40000\t20000\tprinter");
}

// A printer the host creates brings its model's papers as printer forms, so
// every paper has its real size for the UI's form lookups; each is listed once.
TEST(FormPapersTest, ThePrintersCreationRegistersTheModelsPapers) {
  kov::TestMachineRoot machine;
  InstallPrinterP();
  std::vector<std::string> lines;
  ASSERT_TRUE(kovhost::MachineList("forms", &lines));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "4x6in\t101600\t152400\tprinter"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "100x150mm\t100000\t150000\tprinter"), 1);

  kovhost::UiHostOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  kovhost::UnidrvUiHost host(u"P", options);
  std::vector<BYTE> names;
  const LONG count = host.DeviceCapabilities(DC_PAPERNAMES, &names);
  std::vector<std::string> listed;
  for (LONG i = 0; i < count; ++i) {
    const auto* slot = reinterpret_cast<const char16_t*>(names.data()) + i * kPaperNameChars;
    listed.push_back(kov::Utf16ToUtf8(std::u16string(slot, kov::U16LenBounded(slot, kPaperNameChars))));
  }
  for (const kov::GpdPaper& p : host.DataFile()->Papers())
    EXPECT_EQ(std::count(listed.begin(), listed.end(), p.name), 1) << p.name;
}

// The real plug-in behind Unidrv's UI side: a form that fits the model comes
// after the data file's papers and before "User defined", and the spooler's
// DeviceCapabilitiesW answers the same for the printer.
TEST(FormPapersTest, DeviceCapabilitiesListsAFittingFormBeforeTheUserPaper) {
  kov::TestMachineRoot machine;
  InstallPrinterP();
  ASSERT_TRUE(kov::AddPrinterForm(Form(u"Label50x30", 50000, 30000)));
  ASSERT_TRUE(kov::AddPrinterForm(Form(u"Too Wide", 300000, 30000)));

  kovhost::UiHostOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  kovhost::UnidrvUiHost host(u"P", options);
  ASSERT_NE(host.DataFile(), nullptr);
  const std::vector<kov::GpdPaper> data = host.DataFile()->Papers();
  std::vector<BYTE> names, ids;
  const LONG count = host.DeviceCapabilities(DC_PAPERNAMES, &names);
  ASSERT_GE(count, static_cast<LONG>(data.size() + 2));
  ASSERT_EQ(host.DeviceCapabilities(DC_PAPERS, &ids), count);
  auto nameAt = [&](LONG i) {
    const auto* slot = reinterpret_cast<const char16_t*>(names.data()) + i * kPaperNameChars;
    return std::u16string(slot, kov::U16LenBounded(slot, kPaperNameChars));
  };
  auto idAt = [&](LONG i) {
    WORD id;
    std::memcpy(&id, ids.data() + i * sizeof(WORD), sizeof id);
    return id;
  };
  EXPECT_EQ(nameAt(count - 1), u"User defined");
  EXPECT_EQ(nameAt(count - 2), u"Label50x30");  // the last form of the spooler that fits
  for (LONG i = 0; i < count; ++i) EXPECT_NE(nameAt(i), u"Too Wide") << i;
  const WORD formId = idAt(count - 2);
  EXPECT_NE(formId, 256);
  for (const kov::GpdPaper& p : data) EXPECT_NE(formId, p.id) << p.name;

  // The spooler's call, sized by its count query, gives the same bytes.
  std::u16string device = u"P";
  ASSERT_EQ(DeviceCapabilitiesW(device.c_str(), nullptr, DC_PAPERNAMES, nullptr, nullptr), count);
  std::vector<char16_t> spooled(static_cast<std::size_t>(count) * kPaperNameChars);
  ASSERT_EQ(DeviceCapabilitiesW(device.c_str(), nullptr, DC_PAPERNAMES, spooled.data(), nullptr), count);
  EXPECT_EQ(std::memcmp(spooled.data(), names.data(), spooled.size() * sizeof(char16_t)), 0);
}

// Forms another process adds between a caller's count query and its
// fetches (forced here between the two): every list the caller fetches
// into buffers sized by its count holds that count, as the forms were at
// the query, and writes nothing past it; its next count sees the new forms.
TEST(FormPapersTest, FormsAddedBetweenTheCountAndTheFetchWaitForTheNextCount) {
  kov::TestMachineRoot machine;
  InstallPrinterP();
  kovhost::UiHostOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  kovhost::UnidrvUiHost host(u"P", options);
  const std::u16string device = u"P";
  constexpr BYTE kGuard = 0xAB;
  constexpr std::size_t kGuardBytes = 4 * kPaperNameChars * sizeof(WCHAR);
  const struct {
    WORD capability;
    std::size_t slot;
  } rows[] = {
      /* 0*/ {DC_PAPERNAMES, kPaperNameChars * sizeof(WCHAR)},
      /* 1*/ {DC_PAPERSIZE, 2 * sizeof(LONG)},
      /* 2*/ {DC_PAPERS, sizeof(WORD)},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::vector<BYTE> before;
    const LONG was = host.DeviceCapabilities(rows[i].capability, &before);
    const int count = DeviceCapabilitiesW(device.c_str(), nullptr, rows[i].capability, nullptr, nullptr);
    ASSERT_EQ(count, was) << "row " << i;
    for (int n = 0; n < 3; ++n) {
      const std::string name = "Added" + std::to_string(i) + "_" + std::to_string(n);
      ASSERT_TRUE(kov::AddPrinterForm(Form(kov::Utf8ToUtf16(name).c_str(), 50000, 30000 + n))) << "row " << i;
    }
    // Each list of the read, fetched into the count's buffer and a guard.
    for (const auto& fetched : rows) {
      const std::size_t bytes = fetched.slot * static_cast<std::size_t>(count);
      std::vector<BYTE> buffer(bytes + kGuardBytes, kGuard);
      EXPECT_EQ(DeviceCapabilitiesW(device.c_str(), nullptr, fetched.capability,
                                    reinterpret_cast<LPWSTR>(buffer.data()), nullptr),
                count)
          << "row " << i << ", capability " << fetched.capability;
      EXPECT_EQ(std::count(buffer.begin() + static_cast<std::ptrdiff_t>(bytes), buffer.end(), kGuard),
                static_cast<std::ptrdiff_t>(kGuardBytes))
          << "row " << i << ", written past the count, capability " << fetched.capability;
      if (fetched.capability == rows[i].capability) {
        EXPECT_EQ(std::memcmp(buffer.data(), before.data(), bytes), 0) << "row " << i;
      }
    }
    EXPECT_EQ(DeviceCapabilitiesW(device.c_str(), nullptr, rows[i].capability, nullptr, nullptr), count + 3)
        << "row " << i;
  }
}

// Two UI sides of one printer in one process (two sheets of it open): the
// spooler's DeviceCapabilitiesW is answered while either lives, and the one
// that stays answers after the other has gone.
TEST(FormPapersTest, TheUiSideThatStaysAnswersDeviceCapabilities) {
  kov::TestMachineRoot machine;
  InstallPrinterP();
  kovhost::UiHostOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  const std::u16string device = u"P";
  auto papers = [&] { return DeviceCapabilitiesW(device.c_str(), nullptr, DC_PAPERNAMES, nullptr, nullptr); };
  kovhost::UnidrvUiHost first(u"P", options);
  const int count = papers();
  ASSERT_GT(count, 0);
  {
    kovhost::UnidrvUiHost second(u"P", options);
    EXPECT_EQ(papers(), count);
  }
  EXPECT_EQ(papers(), count);
}

// A DEVMODE's form name names its form whatever the ids do: a 32-unit field
// (full, or cut to 31 units and a terminator) names the longer form it begins.
TEST(FormPapersTest, AFormNameFieldNamesItsForm) {
  const std::u16string longName = u"Shipping label 100 x 150 mm, thermal";  // 37 units
  const std::vector<std::u16string> names = {u"FormOne", u"FormTwo", longName,
                                             longName.substr(0, 31)};
  const struct {
    std::u16string field;
    int want;
  } rows[] = {
      {u"FormTwo", 1},
      {u"formtwo", 1},                  // names compare without regard to case
      {u"Form", -1},                    // a short field is the whole name
      {u"", -1},
      {longName.substr(0, 32), 2},      // the field full, no terminator
      {longName.substr(0, 31), 3},      // the exact name wins over a longer one
      {longName.substr(0, 30), -1},
      {longName, 2},                    // more than the field holds: its 32 units
      {u"Nobody's form name of 32 units!!", -1},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(kov::FindNamedForm(names, rows[i].field), rows[i].want) << "row " << i;
  EXPECT_EQ(kov::FindNamedForm({u"FormOne", longName}, longName.substr(0, 31)), 1);
}

// A printer that chose a form keeps it, by its name and by its paper id, when
// another form is deleted, and a long form name survives the job's DEVMODE
// stored back. The name goes first: a DEVMODE whose id is another form's (made
// where the ids were places in the list) still prints the form it names.
TEST(FormPapersTest, APrinterKeepsItsFormWhenAnotherIsDeleted) {
  const std::u16string longName = u"Shipping label sixty by forty millimetres";  // 41 units
  const struct {
    std::u16string form;    // the form the printer chose
    std::u16string stored;  // what its DEVMODE's name field holds (empty: no DM_FORMNAME)
    bool idOfFormOne = false;  // its paper id is the deleted form's, not its own
  } rows[] = {
      {u"FormTwo", u"FormTwo"},
      {u"FormTwo", u""},  // the paper id alone
      {longName, longName.substr(0, 32)},
      {longName, longName.substr(0, 31)},  // as an older kovprint stored it back
      {u"FormTwo", u"FormTwo", true},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    kov::TestMachineRoot machine;
    InstallPrinterP();
    std::u16string device = u"P";
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(device.data(), &printer, nullptr));
    for (const std::u16string& name : {std::u16string(u"FormOne"), rows[i].form}) {
      std::u16string n = name;
      const LONG cx = name == u"FormOne" ? 50000 : 60000, cy = name == u"FormOne" ? 30000 : 40000;
      FORM_INFO_1W info{FORM_USER, n.data(), {cx, cy}, {0, 0, cx, cy}};
      ASSERT_TRUE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&info)));
    }

    kovhost::UiHostOptions options;
    options.runtimeDir = KOV_RUNTIME_DIR;
    WORD chosenId = 0, formOneId = 0;
    {
      kovhost::UnidrvUiHost host(u"P", options);
      std::vector<BYTE> names, ids;
      const LONG count = host.DeviceCapabilities(DC_PAPERNAMES, &names);
      ASSERT_EQ(host.DeviceCapabilities(DC_PAPERS, &ids), count);
      for (LONG k = 0; k < count; ++k) {
        const auto* slot = reinterpret_cast<const char16_t*>(names.data()) + k * kPaperNameChars;
        const std::u16string name(slot, kov::U16LenBounded(slot, kPaperNameChars));
        if (name == rows[i].form) std::memcpy(&chosenId, ids.data() + k * sizeof(WORD), sizeof chosenId);
        if (name == u"FormOne") std::memcpy(&formOneId, ids.data() + k * sizeof(WORD), sizeof formOneId);
      }
      ASSERT_NE(chosenId, 0);
      ASSERT_NE(formOneId, 0);
      std::vector<BYTE> dm = host.StoredDevMode();
      auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
      pub->dmPaperSize = static_cast<SHORT>(rows[i].idOfFormOne ? formOneId : chosenId);
      pub->dmFields = rows[i].stored.empty() ? pub->dmFields & ~DM_FORMNAME : pub->dmFields | DM_FORMNAME;
      std::memset(pub->dmFormName, 0, sizeof pub->dmFormName);
      rows[i].stored.copy(pub->dmFormName, 32);
      host.StoreDevMode(dm);
    }
    std::u16string formOne = u"FormOne";
    ASSERT_TRUE(DeleteFormW(printer, formOne.data()));
    ClosePrinter(printer);

    kovhost::JobContents print;
    print.file = "job.ini";
    print.model = print.driverName = u"TLX-R102(KOVZ)";
    kovhost::RunOptions printRun;
    printRun.runtimeDir = KOV_RUNTIME_DIR;
    kovhost::UseExistingPrinter(u"P", &print, &printRun);
    EXPECT_EQ(print.paperWidthMm, 60.0);
    EXPECT_EQ(print.paperLengthMm, 40.0);
    EXPECT_EQ(print.formName, rows[i].form);
    EXPECT_EQ(print.paperId, chosenId);  // the form's id stays when another is deleted
  }
}

TEST(FormPapersTest, ThePrinterWithoutAUiSideCannotAnswer) {
  std::u16string device = u"Nobody";
  SetLastError(0);
  EXPECT_EQ(DeviceCapabilitiesW(device.c_str(), nullptr, DC_PAPERS, nullptr, nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

}  // namespace
