// A printer's own resolution: every model's default settings take the one
// its data file gives, and a job prints at its printer's unless it names
// another, which is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/models/model_catalogue.h"
#include "host/print/job.h"
#include "host/unidrv/ui/unidrv_ui_host.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "tests/host/runtime_printer.h"

namespace {

// The resolution a model's name carries, else 203, read from the name here
// rather than from the data files the code reads.
int NamedResolution(const std::string& name) {
  constexpr struct {
    const char* mark;
    int dpi;
  } kMarks[] = {{"(203DPI)", 203}, {"(300DPI)", 300}, {"(600DPI)", 600}, {"(203)", 203}, {"(300)", 300}};
  for (const auto& m : kMarks)
    if (name.find(m.mark) != std::string::npos) return m.dpi;
  return 203;
}

TEST(PrinterResolution, EveryModelsDefaultSettingsTakeItsResolution) {
  kovhost::UiHostOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  for (size_t i = 0; i < kModelCount; ++i) {
    const std::u16string model(kModelCatalogue[i].name);
    const int expected = NamedResolution(kov::Utf16ToUtf8(model));
    kov::TestMachineRoot machine;
    host_test::InstallRuntimePrinter(u"P", model);
    kovhost::UnidrvUiHost host(u"P", options);
    const std::vector<BYTE> dm = host.StoredDevMode();
    ASSERT_GE(dm.size(), sizeof(DEVMODEW)) << "row " << i;
    DEVMODEW pub;
    std::memcpy(&pub, dm.data(), sizeof pub);
    EXPECT_EQ(pub.dmPrintQuality, expected) << "row " << i << " " << kov::Utf16ToUtf8(model);
    EXPECT_EQ(pub.dmYResolution, expected) << "row " << i << " " << kov::Utf16ToUtf8(model);
  }
}

TEST(PrinterResolution, AJobPrintsAtItsPrintersResolutionOrNamesIt) {
  const struct {
    const char* model;
    const char* document;  // [Document] lines
    int resolution;        // 0: refused
    int widthDots;         // of the default 100 mm, or the job's paper
    const char* message;
  } rows[] = {
      /*0*/ {"TLX-R102(KOVZ)", "", 203, 799, ""},
      /*1*/ {"TLX-R114(600DPI)(KOVZ)", "", 600, 2362, ""},
      /*2*/ {"TLX-R114(300DPI)(KOVZ)", "PaperWidthMm=50\n", 300, 591, ""},
      /*3*/ {"RQ302(300)", "", 300, 1181, ""},
      /*4*/ {"TLX-R135(203)(KOVZ)", "", 203, 799, ""},
      /*5*/ {"TLX-R114(600DPI)(KOVZ)", "Resolution=600\nPaperWidthMm=50\n", 600, 1181, ""},
      /*6*/ {"TLX-R114(600DPI)(KOVZ)", "Resolution=203\n", 0, 0,
             "j.ini: [Document] Resolution: 203 dpi is not the resolution of the model TLX-R114(600DPI)(KOVZ), "
             "600 dpi (name that or none)"},
      /*7*/ {"TLX-R102(KOVZ)", "Resolution=300\n", 0, 0,
             "j.ini: [Document] Resolution: 300 dpi is not the resolution of the model TLX-R102(KOVZ), 203 dpi"},
      // A page that fits at 203 dpi but not at the printer's 600.
      /*8*/ {"TLX-R114(600DPI)(KOVZ)", "PaperWidthMm=1000\nPaperLengthMm=1000\n", 0, 0,
             "j.ini: [Document]: the page is too large or too small at this resolution"},
      /*9*/ {"TLX-R999", "", 0, 0, "j.ini: [Printer] Driver: unknown model 'TLX-R999'"},
  };
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  for (size_t i = 0; i < std::size(rows); ++i) {
    kovhost::JobContents job = kovhost::ParseJobText(
        std::string("[Printer]\nDriver=") + rows[i].model + "\n[Document]\n" + rows[i].document, "j.ini", "");
    try {
      kovhost::SettleResolution(&job, options);
      EXPECT_EQ(job.resolution, rows[i].resolution) << "row " << i;
      EXPECT_EQ(job.PaperWidthDots(), rows[i].widthDots) << "row " << i;
      EXPECT_STREQ(rows[i].message, "") << "row " << i;
    } catch (const kovhost::JobError& e) {
      EXPECT_EQ(rows[i].resolution, 0) << "row " << i << ": " << e.what();
      EXPECT_EQ(std::string(e.what()).rfind(rows[i].message, 0), 0u) << "row " << i << ": " << e.what();
    }
  }
}

}  // namespace
