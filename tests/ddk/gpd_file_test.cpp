// The driver's data files and their reader: every shipped file reads, every
// model is served by one file whose papers fit it, the installer's line scan
// finds the default paper, and broken files are refused with their line.
#include "platform/ddk/gpd_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/models/model_catalogue.h"
#include "platform/base/strings.h"

namespace {

// Collects the .gpd files directly inside the source tree's core/models/gpd directory;
// directory_iterator does not descend into subdirectories and throws if the directory is missing.
// Sorting keeps the order of the loops and of SCOPED_TRACE output the same on every run.
std::vector<std::string> ShippedFiles() {
  std::vector<std::string> paths;
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(KOV_SOURCE_DIR) + "/core/models/gpd"))
    if (e.path().extension() == ".gpd") paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Binary mode keeps any '\r' bytes, so the installer scan below sees the file exactly as shipped
// and must strip them itself. A file that cannot be opened gives empty text.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The installer's scan of a data file for the default paper's name: every
// space removed from each line, then *Feature with PaperSize, *DefaultOption,
// the *Option of that name, its *Name (quotes kept).
std::string InstallerDefaultPaperName(const std::string& text) {
  std::istringstream in(text);
  std::string line, wanted;
  // step advances 0 to 3: PaperSize feature found, default option's keyword taken, that option
  // found, then its *Name returned.
  int step = 0;
  while (std::getline(in, line)) {
    // Spaces are removed before matching, so "*Option: Option2" becomes "*Option:Option2" and
    // after() yields "Option2". This is also why a paper name with a space could never match the
    // reader's name. Tabs are left in place.
    line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
    // Stripping '\r' after the spaces are removed lets CRLF files give the same keywords as LF
    // files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // after() returns the text after the first colon. On a line with no colon, find gives npos and
    // npos + 1 wraps to 0, so the whole line comes back.
    auto after = [&] { return line.substr(line.find(':') + 1); };
    // Each line can advance at most one step. Trace on the test fixture: "*Feature:PaperSize"
    // gives step 1, then "*DefaultOption:Option2" sets wanted. "*Option:Option1" fails the
    // equality test, and "*Option:Option2" reaches step 3. Its "*Name:"bb"" is then returned with
    // its quotes.
    if (step == 0 && line.find("*Feature") != std::string::npos &&
        line.find("PaperSize") != std::string::npos) step = 1;
    else if (step == 1 && line.find("*DefaultOption") != std::string::npos) { wanted = after(); step = 2; }
    else if (step == 2 && line.find("*Option") != std::string::npos && after() == wanted) step = 3;
    else if (step == 3 && line.find("*Name") != std::string::npos) return after();
  }
  // Reached when the sequence never completes, for example with no PaperSize feature. The
  // comparison against a quoted name then fails.
  return std::string();
}

// Returns the catalogue row's paper value with the given id as an int, or the caller's fallback
// when the row has no such entry. The result is compared directly with the widths and lengths read
// from the data files.
int Limit(const ModelRow& row, int id, int fallback) {
  for (const IdValue& v : row.paper)
    if (v.id == id) return static_cast<int>(v.value);
  return fallback;
}

TEST(GpdFile, EveryShippedFileReadsAndCarriesWhatThePlugInsNeed) {
  std::vector<std::string> files = ShippedFiles();
  // A lower bound on the count keeps a wrong or empty directory from passing with no iterations.
  ASSERT_GE(files.size(), 6u);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    std::string error;
    std::optional<kov::GpdFile> file = kov::ReadGpdFile(path, &error);
    // ASSERT stops the whole test at the first unreadable file, with the reader's own message and
    // the traced path.
    ASSERT_TRUE(file) << error;
    // Asserting every feature is present first makes the later Feature(...)-> dereferences valid.
    for (const char* feature : {"ColorMode", "Halftone", "SpotOption", "Orientation"})
      ASSERT_NE(file->Feature(feature), nullptr) << feature;
    // The private record's defaults: colour mode 1, halftone 0, spot 0.
    EXPECT_EQ(file->Feature("ColorMode")->defaultOption, "Option2");
    EXPECT_EQ(file->Feature("Halftone")->options.size(), 4u);
    EXPECT_EQ(file->Feature("SpotOption")->options.size(), 10u);
    EXPECT_EQ(file->Feature("Orientation")->options.size(), 2u);
    // Asserting the list is non-empty before indexing element 0.
    ASSERT_FALSE(file->ColorModes().empty());
    EXPECT_EQ(file->ColorModes()[0].bitsPerPixel, 1);
    EXPECT_EQ(file->ColorModes()[0].callbackId, 1u);
    // The installer finds the default paper by its name with spaces removed.
    kov::GpdPaper def = file->DefaultPaper();
    // Ties the reader's DefaultPaper to the installer's line scan. The scan keeps the quotes, so
    // the expected value adds them around the name.
    EXPECT_EQ(InstallerDefaultPaperName(ReadText(path)), "\"" + def.name + "\"");
    // A name with a space would make the previous comparison fail, because the scan drops spaces.
    // This check names the offending paper directly.
    for (const kov::GpdPaper& p : file->Papers())
      EXPECT_EQ(p.name.find(' '), std::string::npos) << p.name;
  }
}

TEST(GpdFile, EveryModelIsServedByOneFileWhosePapersFitIt) {
  std::vector<kov::GpdFile> files;
  for (const std::string& path : ShippedFiles()) {
    std::optional<kov::GpdFile> file = kov::ReadGpdFile(path, nullptr);
    ASSERT_TRUE(file) << path;
    // Files are parsed once and kept, since every catalogue row below is checked against all of
    // them.
    files.push_back(*file);
  }
  size_t listed = 0;
  for (const kov::GpdFile& f : files) listed += f.models.size();
  EXPECT_EQ(listed, kModelCount);  // no name twice, none unknown
  for (size_t i = 0; i < kModelCount; ++i) {
    const ModelRow& row = kModelCatalogue[i];
    // The UTF-8 form is only for failure messages and the "-QE" search; ServesModel takes the
    // UTF-16 catalogue name.
    const std::string name = kov::Utf16ToUtf8(row.name);
    int serving = 0;
    for (const kov::GpdFile& f : files) {
      // Every serving file has its papers and colour modes checked, so a model served twice is
      // reported by both the paper checks and the count below.
      if (!f.ServesModel(row.name)) continue;
      ++serving;
      for (const kov::GpdPaper& p : f.Papers()) {
        // Missing catalogue limits fall back to the test's own bounds, so a row without paper
        // entries still gets checked.
        EXPECT_LE(p.width, Limit(row, PIDX_iMaxPaperWidth, 1040)) << "row " << i << " " << name << " " << p.name;
        EXPECT_GE(p.width, Limit(row, PIDX_iMinPaperWidth, 190)) << "row " << i << " " << name << " " << p.name;
        EXPECT_LE(p.length, Limit(row, PIDX_iMaxPaperLength, 10100)) << "row " << i << " " << name << " " << p.name;
        EXPECT_GE(p.length, Limit(row, PIDX_iMinPaperLength, 63)) << "row " << i << " " << name << " " << p.name;
      }
      // The QE page-image class converts 8-bit gray bands; the others 1 and 24 bits.
      bool qe = name.find("-QE") != std::string::npos;
      // Expected callback: 1 for any 1-bit mode; otherwise 2 when the model name contains "-QE",
      // else 3. For example, an 8-bit mode of a "-QE" model needs 2, and a 24-bit mode of any
      // other model needs 3.
      for (const kov::GpdColorMode& m : f.ColorModes())
        EXPECT_EQ(m.callbackId, m.bitsPerPixel == 1 ? 1u : qe ? 2u : 3u) << "row " << i << " " << name;
    }
    // Together with the total listing count matching kModelCount, exactly one serving file per row
    // leaves no listing unaccounted for.
    EXPECT_EQ(serving, 1) << "row " << i << " " << name;
  }
}

// Every model prints at the resolution its name carries, else at 203 dpi.
TEST(GpdFile, EveryModelsFileGivesItsResolution) {
  std::vector<kov::GpdFile> files;
  for (const std::string& path : ShippedFiles()) files.push_back(*kov::ReadGpdFile(path, nullptr));
  // Later marks overwrite earlier ones, and a name with no mark keeps 203. "(300)" is not a
  // substring of "(300DPI)", so one name matches at most one of the two forms for a given number.
  constexpr struct {
    const char* mark;
    int dpi;
  } kMarks[] = {{"(203DPI)", 203}, {"(300DPI)", 300}, {"(600DPI)", 600}, {"(203)", 203}, {"(300)", 300}};
  for (size_t i = 0; i < kModelCount; ++i) {
    const ModelRow& row = kModelCatalogue[i];
    const std::string name = kov::Utf16ToUtf8(row.name);
    int expected = 203;
    for (const auto& m : kMarks)
      if (name.find(m.mark) != std::string::npos) expected = m.dpi;
    int given = 0;
    // ModelResolution gives 0 for a model a file does not list, so the maximum picks the serving
    // file's value. A model served by no file yields 0 and fails.
    for (const kov::GpdFile& f : files) given = std::max(given, f.ModelResolution(row.name));
    EXPECT_EQ(given, expected) << "row " << i << " " << name;
  }
}

constexpr char kGood[] = R"(*% a family
*ModelName: "M1"
*Feature: ColorMode
{
    *DefaultOption: Option1
    *Option: Option1
    {
        *Name: "Mono"
        *DevBPP: 1
        *IPCallbackID: 1
    }
}
*Feature: Halftone
{
    *DefaultOption: Option1
    *Option: Option1
    {
    }
}
*Feature: SpotOption
{
    *DefaultOption: Option1
    *Option: Option1
    {
    }
}
*Feature: Orientation
{
    *DefaultOption: Option2
    *Option: Option1
    {
    }
    *Option: Option2
    {
    }
}
*Feature: PaperSize
{
    *DefaultOption: Option2
    *Option: Option1
    {
        *Name: "a"
        *OptionID: 257
        *PageDimensions: PAIR(500, 300)
    }
    *Option: Option2
    {
        *Name: "b b"
        *OptionID: 258
        *PageDimensions: PAIR(1016,1524)
    }
}
)";

// Replaces only the first occurrence. When the text is absent it records a non-fatal failure and
// returns the fixture unchanged, so a stale case shows as "fixture lacks …" as well as a parse
// that wrongly succeeds.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at == std::string::npos) ADD_FAILURE() << "fixture lacks " << from;
  else text.replace(at, from.size(), to);
  return text;
}

TEST(GpdFile, ReadsAWellFormedFile) {
  std::string error;
  std::optional<kov::GpdFile> f = kov::ParseGpdText(kGood, "t.gpd", &error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->models, std::vector<std::string>{"M1"});
  EXPECT_TRUE(f->ServesModel(u"M1"));
  // Model names are matched case-sensitively.
  EXPECT_FALSE(f->ServesModel(u"m1"));
  // A model prints at 203 dpi unless the line after its name says otherwise.
  EXPECT_EQ(f->ModelResolution(u"M1"), 203);
  EXPECT_EQ(f->ModelResolution(u"m1"), 0);
  // Inserts M1 with 600 dpi, then a comment and a blank line, then M2 with no *ModelDPI, then M3
  // with 300. M2 still gets 203, showing that a *ModelDPI applies only to the name directly before
  // it and that comments and blank lines may sit between entries.
  f = kov::ParseGpdText(Replace(kGood, "*ModelName: \"M1\"\n",
                                "*ModelName: \"M1\"\n*ModelDPI: 600\n*% a comment\n\n*ModelName: \"M2\"\n"
                                "*ModelName: \"M3\"\n*ModelDPI: 300\n"),
                        "t.gpd", &error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->ModelResolution(u"M1"), 600);
  EXPECT_EQ(f->ModelResolution(u"M2"), 203);
  EXPECT_EQ(f->ModelResolution(u"M3"), 300);
  // Reparsed because f now holds the three-model variant.
  f = kov::ParseGpdText(kGood, "t.gpd", &error);
  EXPECT_EQ(f->Feature("Orientation")->Default().keyword, "Option2");
  kov::GpdPaper p = f->DefaultPaper();
  // The reader keeps the space in "b b"; only the installer's scan drops it.
  EXPECT_EQ(p.name, "b b");
  EXPECT_EQ(p.id, 258);
  EXPECT_EQ(p.width, 1016);
  EXPECT_EQ(p.length, 1524);
  // Windows line ends and a byte-order mark read the same.
  std::string crlf;
  // Builds a CRLF copy by inserting '\r' before every '\n'.
  for (char c : std::string(kGood)) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_TRUE(kov::ParseGpdText("\xEF\xBB\xBF" + crlf, "t.gpd", &error)) << error;
}

TEST(GpdFile, RefusesBrokenFilesNamingTheLine) {
  struct Case {
    std::string from, to, message;
  };
  const Case cases[] = {
      /* 0*/ {"*ModelName: \"M1\"\n", "", "t.gpd: no *ModelName"},
      /* 1*/ {"*DevBPP: 1", "*DevBPP: 4", "t.gpd:6: ColorMode Option1: *DevBPP must be 1, 8 or 24"},
      /* 2*/ {"*IPCallbackID: 1", "*IPCallbackID: 7", "*IPCallbackID must be 1, 2 or 3"},
      /* 3*/ {"*IPCallbackID: 1\n", "", "*IPCallbackID must be 1, 2 or 3"},
      /* 4*/ {"*OptionID: 258", "*OptionID: 256", "t.gpd:46: PaperSize Option2: *OptionID must be 257 to 32767"},
      /* 5*/ {"*OptionID: 258", "*OptionID: 257", "*OptionID 257 appears twice"},
      /* 6*/ {"PAIR(1016,1524)", "PAIR(1016)", "*PageDimensions must be PAIR(width, length) in 0.1 mm"},
      /* 7*/ {"PAIR(500, 300)", "PAIR(0, 300)", "*PageDimensions must be"},
      /* 8*/ {"*Name: \"a\"", "*Name: \"a", "t.gpd:42: unbalanced quotes"},
      /* 9*/ {"*Feature: Halftone", "*Feature: ColorMode", "t.gpd:13: feature ColorMode appears twice"},
      /*10*/ {"*Option: Option2\n    {\n    }", "*Option: Option1\n    {\n    }", "option Option1 appears twice in Orientation"},
      /*11*/ {"*Option: Option2\n    {\n    }", "*Option: Option3\n    {\n    }", "the default option Option2 of Orientation is not among its options"},
      /*12*/ {"*Option: Option2\n    {\n    }\n}", "*Option: Option3\n    {\n    }\n    *DefaultOption: Option3\n}", "option 2 of Orientation must be named Option2"},
      /*13*/ {"*Feature: SpotOption", "*Feature: Spots", "no *Feature: SpotOption"},
      /*14*/ {"    *DefaultOption: Option1\n    *Option: Option1\n    {\n        *Name: \"Mono\"",
              "    *Option: Option1\n    {\n        *Name: \"Mono\"", "feature ColorMode has no *DefaultOption"},
      /*15*/ {"*Feature: Halftone\n{", "*Feature: Halftone", "t.gpd:14: expected '{'"},
      /*16*/ {"*% a family", "{", "t.gpd:1: '{' without a *Feature or *Option"},
      /*17*/ {"*% a family", "}", "t.gpd:1: '}' without an open block"},
      /*18*/ {"*% a family", "ModelName M", "t.gpd:1: expected '*Keyword: value'"},
      /*19*/ {"*DevBPP: 1", "*DevBPP: 1\n        *DevBPP: 1", "*DevBPP appears twice in option Option1"},
      /*20*/ {"*Option: Option1\n    {\n        *Name: \"Mono\"", "*Option: Option1\n    {\n        *Option: X", "*Option outside a feature"},
      /*21*/ {"*ModelName: \"M1\"", "*ModelName:", "*ModelName has no value"},
      /*22*/ {"*ModelName: \"M1\"\n", "*ModelName: \"M1\"\n*ModelDPI: 99\n", "t.gpd:3: *ModelDPI must be 100 to 1200"},
      /*23*/ {"*ModelName: \"M1\"\n", "*ModelName: \"M1\"\n*ModelDPI: 1201\n", "*ModelDPI must be 100 to 1200"},
      /*24*/ {"*ModelName: \"M1\"\n", "*ModelName: \"M1\"\n*ModelDPI: 300 dpi\n", "*ModelDPI must be 100 to 1200"},
      /*25*/ {"*ModelName: \"M1\"\n", "*ModelDPI: 300\n*ModelName: \"M1\"\n", "t.gpd:2: *ModelDPI must follow its *ModelName"},
      /*26*/ {"*ModelName: \"M1\"\n", "*ModelName: \"M1\"\n*ModelDPI: 300\n*ModelDPI: 300\n",
              "t.gpd:4: *ModelDPI must follow its *ModelName"},
      /*27*/ {"*Feature: Halftone", "*ModelDPI: 300\n*Feature: Halftone", "t.gpd:13: *ModelDPI must follow its *ModelName"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string error;
    std::optional<kov::GpdFile> f =
        kov::ParseGpdText(Replace(kGood, cases[i].from, cases[i].to), "t.gpd", &error);
    EXPECT_FALSE(f) << "row " << i;
    EXPECT_NE(error.find(cases[i].message), std::string::npos) << "row " << i << ": " << error;
  }
  std::string error;
  const std::string good = kGood;
  // Cuts the text just before ColorMode's closing brace, so the input ends with ColorMode's
  // feature block still open.
  EXPECT_FALSE(kov::ParseGpdText(good.substr(0, good.find("}\n*Feature: Halftone")), "t.gpd", &error));
  EXPECT_NE(error.find("ends inside a block"), std::string::npos) << error;
  EXPECT_FALSE(kov::ReadGpdFile("/nonexistent/x.gpd", &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST(GpdFile, OptionNumbersComeFromTheirNames) {
  struct Case {
    const char* keyword;
    int number;
  };
  // Only "Option" in that exact case followed by decimal digits with no sign, no leading zero and
  // nothing after them gives a number. Every other keyword, and "Option0" itself, gives 0.
  const Case cases[] = {{"Option1", 1}, {"Option10", 10}, {"Option0", 0}, {"Option", 0},
                        {"Option01", 0}, {"Option-1", 0}, {"option1", 0}, {"Option2x", 0},
                        {"PORTRAIT", 0}, {"Option+1", 0}};
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(kov::GpdOptionNumber(cases[i].keyword), cases[i].number) << "row " << i;
}

TEST(GpdFile, FindsTheFileOfAModel) {
  std::vector<std::string> files = ShippedFiles();
  std::string error;
  std::string qe = kov::FindModelDataFile(files, u"TLX-R128(KOVZ)-QE", &error);
  EXPECT_EQ(std::filesystem::path(qe).filename(), "kovz_qe.gpd") << error;
  EXPECT_EQ(kov::FindModelDataFile(files, u"TLX-R999", &error), "");
  EXPECT_NE(error.find("no data file serves the model TLX-R999"), std::string::npos) << error;
}

}  // namespace
