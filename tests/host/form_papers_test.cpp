// The spooler's forms among a printer's papers: only those within the model's
// limits, after the data file's papers, with ids that never collide; and
// kovmachine's list of forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/unidrv/form_papers.h"
#include "host/print/job.h"
#include "host/machine/machine_lists.h"
#include "host/unidrv/unidrv_host.h"
#include "host/unidrv/unidrv_ui_host.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/devcaps.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/spooler.h"

namespace {

kov::Form Form(const char16_t* name, LONG cx, LONG cy, DWORD flags = FORM_USER) {
  return {name, flags, {cx, cy}, {0, 0, cx, cy}};
}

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
  EXPECT_EQ(ids[2], 4);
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

// The real plug-in behind Unidrv's UI side: a form that fits the model comes
// after the data file's papers and before "User defined", and the spooler's
// DeviceCapabilitiesW answers the same for the printer.
TEST(FormPapersTest, DeviceCapabilitiesListsAFittingFormBeforeTheUserPaper) {
  kov::TestMachineRoot machine;
  kovhost::JobSpec job;
  job.printerName = u"P";
  job.model = job.driverName = u"TLX-R102(KOVZ)";
  kovhost::RunOptions run;
  run.runtimeDir = KOV_RUNTIME_DIR;
  kovhost::InstallPrinter(job, run);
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

TEST(FormPapersTest, ThePrinterWithoutAUiSideCannotAnswer) {
  std::u16string device = u"Nobody";
  SetLastError(0);
  EXPECT_EQ(DeviceCapabilitiesW(device.c_str(), nullptr, DC_PAPERS, nullptr, nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

}  // namespace
