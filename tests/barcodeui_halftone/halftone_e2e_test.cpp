// End to end on one kept machine with the built programs: a user preset
// made in the preview dialog prints with its parameters, and settings
// exported from one printer and imported into another give the same stream.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int Shell(const std::string& command, std::string* err = nullptr) {
  const fs::path folder = test_support::NewTempFolder("h_e2e");
  const std::string errFile = folder / "err";
  const int status = std::system((command + " >/dev/null 2>" + errFile).c_str());
  if (err != nullptr) *err = ReadFile(errFile);
  fs::remove_all(folder);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Machine {
  Machine() {
    char tmpl[] = "/tmp/halftone_e2e.XXXXXX";
    path = mkdtemp(tmpl);
    // A machine as kovmachine init makes it: the commands refuse any other root.
    EXPECT_EQ(std::system((std::string(KOVMACHINE_PATH) + " --root " + path + " init >/dev/null 2>&1").c_str()), 0);
    std::ofstream(fs::path(path) / "job.ini")
        << "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nResolution=203\n"
           "PaperWidthMm=50\nPaperLengthMm=30\n[Page1]\nImage=" KOV_LABEL_IMAGE "\n";
  }
  ~Machine() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string Root() const { return " --root " + path; }
  fs::path File(const std::string& name) const { return fs::path(path) / name; }
  // Runs a kovui script (steps after the [Printer] and [Sheet] sections).
  void Session(const std::string& printer, const std::string& steps) {
    const fs::path script = File("session.ini");
    std::ofstream(script) << "[Printer]\nName=" << printer
                          << "\nDriver=TLX-R102(KOVZ)\n[Sheet]\nKind=document\nHost=explorer.exe\n"
                             "Helper=core\nLanguage=en\n"
                          << steps;
    std::string err;
    ASSERT_EQ(Shell(std::string(KOVUI_PATH) + " " + script.string() + " -o " +
                      File("transcript.txt").string() + Root(),
                  &err),
              0)
        << err << ReadFile(File("transcript.txt"));
  }
  std::string Print(const std::string& printer, const std::string& out) {
    std::string err;
    EXPECT_EQ(Shell(std::string(KOVPRINT_PATH) + " " + File("job.ini").string() + " --printer '" +
                      printer + "' -o " + File(out).string() + Root(),
                  &err),
              0)
        << err;
    return ReadFile(File(out));
  }
  std::string path;
};

// Black dots of the first page graphic of a KOVZ stream, decoded by kovzview.
long BlackDots(const fs::path& stream) {
  if (Shell(std::string(KOVZVIEW_PATH) + " " + stream.string()) != 0) return -1;
  const std::string bmp = ReadFile(stream.string() + "-1.bmp");
  if (bmp.size() < 62) return -1;
  uint32_t offset = 0;
  int32_t width = 0, height = 0;
  std::memcpy(&offset, &bmp[10], 4);
  std::memcpy(&width, &bmp[18], 4);
  std::memcpy(&height, &bmp[22], 4);
  const bool zeroIsBlack = static_cast<unsigned char>(bmp[54]) == 0;
  const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  long black = 0;
  for (int y = 0; y < std::abs(height); ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t at = offset + static_cast<std::size_t>(y) * stride + x / 8;
      if (at >= bmp.size()) return -1;
      const int bit = (static_cast<unsigned char>(bmp[at]) >> (7 - x % 8)) & 1;
      black += (bit == 0) == zeroIsBlack ? 1 : 0;
    }
  return black;
}

TEST(HalftoneEndToEnd, AUserPresetPrintsWithItsParameters) {
  Machine m;
  // Receipt (adaptive binarisation) saved as a user preset with a fixed
  // threshold of 60: only the darkest parts print.
  m.Session("Label 1",
            "[Step1]\ntab=Dithering\n[Step2]\npick=IDC_DITHER_LIST_PRESUPPORT,Receipt\n"
            "[Step3]\nclick=IDC_BUTTON_ADVANCE\n[Step4]\npick=1497,#5\n[Step5]\ntype=1471,60\n"
            "[Step6]\nclick=IDC_BUTTON_IMAGESAVE\n[Step7]\ntype=IDC_NAMEINPUT_EDIT,Light receipt\n"
            "[Step8]\nclick=IDC_NAMEINPUT_OK\n[Step9]\nok\n");
  EXPECT_NE(ReadFile(m.File("transcript.txt")).find("PIDX_iPresetType (36016): 5"), std::string::npos);
  m.Print("Label 1", "user.kovz");
  // The same job with the built-in preset the user preset was made from.
  ASSERT_EQ(Shell(std::string(KOVUI_PATH) + " --printer 'Label 1' --set PIDX_iPresetType=1" + m.Root()), 0);
  m.Print("Label 1", "builtin.kovz");
  const long user = BlackDots(m.File("user.kovz"));
  const long builtin = BlackDots(m.File("builtin.kovz"));
  ASSERT_GT(user, 0);
  ASSERT_GT(builtin, 0);
  EXPECT_LT(user, builtin);
}

// The pages on the sheet today carry the halftone presets and the dialog
// language; a user preset in use must travel with the file.
TEST(HalftoneEndToEnd, ExportedSettingsImportedIntoAnotherPrinterPrintTheSame) {
  Machine m;
  const std::string a = std::string(KOVUI_PATH) + " --printer A" + m.Root();
  ASSERT_EQ(Shell(a + " --driver 'TLX-R102(KOVZ)' --set PIDX_iImageType=2 --index 6"), 0);
  ASSERT_EQ(Shell(a + " --set PIDX_iHalftoneMethod=5 --index 6"), 0);
  ASSERT_EQ(Shell(a + " --set PIDX_iParaGlobalThresh=90 --index 6"), 0);
  ASSERT_EQ(Shell(a + " --set PIDX_iPresetType=6"), 0);
  m.Session("A", "[Step1]\ntab=Import/Export\n[Step2]\nfile=C:\\Users\\Public\\a\n"
                 "[Step3]\nclick=IDC_IMPORT_BUTTON_EXPORT\n[Step4]\nok\n");
  m.Session("B", "[Step1]\ntab=Import/Export\n[Step2]\nanswer=IDOK\n"
                 "[Step3]\nfile=C:\\Users\\Public\\a.drvs\n"
                 "[Step4]\nclick=IDC_IMPORT_BUTTON_IMPORT\n[Step5]\nok\n");
  m.Session("C", "[Step1]\nok\n");  // a printer left as installed
  const std::string fromA = m.Print("A", "a.kovz");
  const std::string fromB = m.Print("B", "b.kovz");
  const std::string fromC = m.Print("C", "c.kovz");
  ASSERT_FALSE(fromA.empty());
  EXPECT_EQ(fromA, fromB);
  EXPECT_NE(fromA, fromC);
}

}  // namespace
