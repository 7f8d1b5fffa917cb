// Settings files: export of every page's values, the golden files of a KOVZ
// and a KOVA model, the import's checks and the hardening against files
// that were never written by an export.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "barcode/barcodeui/paper/paper_record.h"
#include "barcode/barcodeui/settings/settings_file.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/spooler.h"
#include "tests/barcodeui_paper/paper_test_support.h"

namespace {

using kov::settings::SettingsFile;
using kov::settings::SettingsSite;
using paper_test::Answers;

constexpr char16_t kKovz[] = u"TLX-R102(KOVZ)";
constexpr char16_t kKova[] = u"TLX-R102(KOVA)";

// The test's papers, for every printer of the machine.
int AnyPrinterCapabilities(LPCWSTR, LPCWSTR port, WORD capability, LPWSTR output,
                           const DEVMODEW* dm) {
  return paper_test::Capabilities(u"P", port, capability, output, dm);
}

// A printer bound to its handed-over DEVMODE, and the sheet around it.
struct TestPrinter : SettingsSite {
  TestPrinter(const char16_t* name, const char16_t* model) : name(name) {
    DEVMODEW stored{};
    stored.dmSize = sizeof(DEVMODEW);
    stored.dmSpecVersion = DM_SPECVERSION;
    stored.dmFields = DM_PAPERSIZE;
    stored.dmPaperSize = 9;
    EXPECT_TRUE(kov::AddTestPrinter(name, model, u"USB001", kov::MakeDevMode(stored, nullptr, 0)));
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &handle, nullptr));
    printer = GetPrinterHandle(name, model);
    // As the plug-in defaults a DEVMODE: bind both parts, then default.
    privateDM.assign(static_cast<std::size_t>(printer->GetDevModeSize()), 0);
    publicDM.dmSize = sizeof(DEVMODEW);
    publicDM.dmSpecVersion = DM_SPECVERSION;
    publicDM.dmDriverExtra = static_cast<WORD>(privateDM.size());
    kov::U16CopyTruncated(publicDM.dmDeviceName, 32, name);
    printer->InitDataPublicDM(&publicDM);
    printer->InitDataPrivateDM(privateDM.data());
    printer->SetDefaultDevMode(privateDM.data());
  }
  ~TestPrinter() override {
    DeletePrinterHandle(printer);
    ClosePrinter(handle);
  }

  CPrinter* Printer() override { return printer; }
  bool HasPage(int slot) override { return pages[slot]; }
  void BuildPaperList(PaperList& list) override {
    ReadPrinterPapers(handle, *printer, &AnyPrinterCapabilities, list);
  }
  void AddForm(const kov::settings::FormRecord& record) override {
    added.push_back(record.name);
    forms.push_back(record);
    std::u16string name = record.name;
    FORM_INFO_1W form{};
    form.pName = name.data();
    form.Size = {record.width, record.height};
    form.ImageableArea = {record.left, record.top, record.right, record.bottom};
    AddFormW(handle, 1, reinterpret_cast<LPBYTE>(&form));
  }
  void SelectPaper(WORD id) override {
    selected.push_back(id);
    PaperList papers;
    BuildPaperList(papers);
    for (const PaperRecord& r : papers)
      if (r.paperId == id) WritePaperChoice(*printer, r, [] {});
  }
  int GetOrientation() override { return orientation; }
  void SwitchOrientation(int o) override {
    switches.push_back(o);
    orientation = o;
  }
  void ApplyLanguage(int l) override { languages.push_back(l); }

  int Int(int id, int index = 0) {
    int32_t v = 0;
    printer->GetPropertyData(id, &v, index);
    return v;
  }
  void SetInt(int id, int32_t v, int index = 0) { printer->SetPropertyData(id, &v, index); }
  double Double(int id) {
    double v = 0;
    printer->GetPropertyData(id, &v, 0);
    return v;
  }
  void SetDouble(int id, double v) { printer->SetPropertyData(id, &v, 0); }
  std::u16string Text(int id, int bytes, int index = 0) {
    std::vector<char16_t> buf(static_cast<std::size_t>(bytes) / 2 + 1, 0);
    printer->GetPropertyString(id, buf.data(), bytes, index);
    return std::u16string(buf.data(), kov::U16LenBounded(buf.data(), bytes / 2));
  }
  void SetText(int id, const std::u16string& t, int bytes, int index = 0) {
    std::vector<char16_t> buf(static_cast<std::size_t>(bytes) / 2 + 1, 0);
    std::copy_n(t.data(), std::min<std::size_t>(t.size(), bytes / 2), buf.data());
    printer->SetPropertyString(id, buf.data(), bytes, index);
  }
  std::string Bytes(int id, int index = 0) {
    char buf[525] = {};
    printer->GetPropertyString(id, buf, 512, index);
    return buf;
  }
  void SetBytes(int id, const std::string& b, int bytes = 512, int index = 0) {
    std::vector<char> buf(static_cast<std::size_t>(bytes), 0);
    std::copy_n(b.data(), std::min<std::size_t>(b.size(), buf.size()), buf.data());
    printer->SetPropertyString(id, buf.data(), bytes, index);
  }

  std::u16string name;
  HANDLE handle = nullptr;
  CPrinter* printer = nullptr;
  DEVMODEW publicDM{};
  std::vector<BYTE> privateDM;
  bool pages[10] = {true, true, true, true, true, true, true, false, true, false};
  int orientation = 0;
  std::vector<std::u16string> added;
  std::vector<kov::settings::FormRecord> forms;  // as handed to AddForm
  std::vector<WORD> selected;
  std::vector<int> switches, languages;
};

// The file as UTF-8 text (it is written as UTF-16 with a byte-order mark).
std::string FileText(const kov::TestMachineRoot& machine, const std::u16string& path) {
  std::ifstream in(machine.Host(kov::Utf16ToUtf8(path)), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE)
    return "(no UTF-16 mark)";
  std::u16string units((bytes.size() - 2) / 2, u'\0');
  std::memcpy(units.data(), bytes.data() + 2, units.size() * 2);
  return kov::Utf16ToUtf8(units);
}

// The names in a folder of the machine, sorted: what an export leaves behind.
std::vector<std::string> FolderNames(const kov::TestMachineRoot& machine, const char* folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(machine.Host(folder)))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Golden(const char* name) {
  std::ifstream in(std::string(KOV_SOURCE_DIR) + "/tests/barcodeui_settings/golden/" + name,
                   std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Answers() = paper_test::CapabilityAnswers();
    Answers().papers = {{u"4 x 6", {1016, 1524}, 300},
                        {u"Label 60 x 40", {600, 400}, 301},
                        {u"User defined", {500, 300}, 256}};
    kov::ResetFormCallsForTesting();
    ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\settings"));
  }
  void TearDown() override { kov::ResetFormCallsForTesting(); }

  // Values on every page that differ from the model's defaults.
  static void Fill(TestPrinter& p) {
    p.SetInt(PIDX_bDarkness, 17);
    p.SetInt(PIDX_iCopies, 3);
    p.SetDouble(PIDX_dbAdjustTop, -1.5);
    p.SetInt(PIDX_bDocStart, 2);
    p.SetBytes(PIDX_cDocStartCommand, "^XA^PW800<\\x0D>^XZ");
    p.SetInt(PIDX_wDocStartCommandLength, 17);
    ASSERT_GE(p.printer->AddBarCodeFont(), 0);
    p.SetText(PIDX_strBarCodeFontName, u"Code 128 tall", 80, 0);
    p.SetDouble(PIDX_dbYDimensions, 0);  // index 0 only: the record's bar height stays default
    ASSERT_GE(p.printer->AddCMDFont(), 0);
    p.SetText(PIDX_strCMDFontName, u"Prefixed", 80, 0);
    p.SetBytes(PIDX_strCMDPrefixData, "^FO10,10", 524, 0);
    p.SetInt(PIDX_iImageType, 1, 5);
    p.SetText(PIDX_strPresetName, u"收据 sharp", 40, 5);
    p.SetInt(PIDX_iPresetType, 5);
    p.SetText(PIDX_strFormName, u"Label 60 x 40", 64);
    p.SetInt(PIDX_iPaperSize, 301);
  }

  kov::TestMachineRoot machine;
};

TEST_F(SettingsFileTest, ExportOfEveryPageMatchesTheGoldenFiles) {
  for (const auto& [printerName, model, golden] :
       {std::tuple{u"P", kKovz, "kovz_all_pages.drvs.txt"},
        std::tuple{u"Q", kKova, "kova_all_pages.drvs.txt"}}) {
    TestPrinter p(printerName, model);
    Fill(p);
    p.orientation = 1;
    SettingsFile file(p);
    ASSERT_TRUE(file.Export(u"C:\\settings\\all.drvs"));
    const std::string text = FileText(machine, u"C:\\settings\\all.drvs");
    if (std::getenv("KOV_WRITE_GOLDEN") != nullptr) {
      std::ofstream(std::string(KOV_SOURCE_DIR) + "/tests/barcodeui_settings/golden/" + golden,
                    std::ios::binary)
          << text;
    }
    EXPECT_EQ(text, Golden(golden)) << kov::Utf16ToUtf8(model);
  }
}

// A paper with a spooler form goes out with the form's numbers, in
// thousandths of a millimetre: its size and its printable area's edges
// measured from the paper's left and top. One without a form has the user
// paper's size and no margins.
TEST_F(SettingsFileTest, ExportedPapersCarryTheirFormsSizeAndPrintableArea) {
  TestPrinter p(u"P", kKovz);
  std::u16string name = u"Label 60 x 40";
  FORM_INFO_1W form{};
  form.pName = name.data();
  form.Size = {60000, 40000};
  form.ImageableArea = {1500, 2500, 57000, 36000};
  ASSERT_TRUE(AddFormW(p.handle, 1, reinterpret_cast<LPBYTE>(&form)));
  SettingsFile file(p);
  ASSERT_TRUE(file.Export(u"C:\\settings\\papers.drvs"));
  const std::string text = FileText(machine, u"C:\\settings\\papers.drvs");
  const std::size_t at = text.find("[Paper1]");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at),
            "[Paper1]\r\nName=4 x 6\r\nwidth=80000\r\nheight=100000\r\nleft=0\r\nright=80000\r\n"
            "top=0\r\nbottom=100000\r\n"
            "[Paper2]\r\nName=Label 60 x 40\r\nwidth=60000\r\nheight=40000\r\nleft=1500\r\n"
            "right=57000\r\ntop=2500\r\nbottom=36000\r\n");
}

TEST_F(SettingsFileTest, SectionsComeInExportOrderAndLandscapeEndsOption) {
  TestPrinter p(u"P", kKovz);
  Fill(p);
  SettingsFile file(p);
  ASSERT_TRUE(file.Export(u"C:\\settings\\a.drvs"));
  const std::string text = FileText(machine, u"C:\\settings\\a.drvs");
  std::vector<std::string> sections;
  std::istringstream lines(text);
  std::string line, lastOptionKey, current;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      current = line;
      sections.push_back(line);
    } else if (current == "[Option]" && line.find('=') != std::string::npos) {
      lastOptionKey = line.substr(0, line.find('='));
    }
  }
  // The model brings nine barcode fonts (one added) and five built-in presets.
  std::vector<std::string> expected = {"[DriverInfo]", "[Option]",   "[Advanced]", "[Paper]",
                                       "[Other]",      "[StartDoc]", "[StartPage]", "[EndDoc]",
                                       "[EndPage]",    "[Barcode]"};
  for (int n = 1; n <= p.Int(PIDX_bBarCodeFontNumber); ++n)
    expected.push_back("[Barcode" + std::to_string(n) + "]");
  expected.insert(expected.end(), {"[CommandFont]", "[CommandFont1]", "[DitheringType]"});
  for (int n : {1, 2, 3, 4, 5, 6}) expected.push_back("[DitheringType" + std::to_string(n) + "]");
  expected.insert(expected.end(), {"[Paper1]", "[Paper2]"});
  EXPECT_EQ(sections, expected);
  EXPECT_EQ(lastOptionKey, "btLandscape");
}

// Export from one printer, import into another of the same model: the
// second exports the same file (but for its own device name).
TEST_F(SettingsFileTest, RoundTripGivesTheSameSettings) {
  std::string first, second;
  {
    TestPrinter a(u"P", kKovz);
    Fill(a);
    a.SetInt(PIDX_bSpeed, 255);
    a.SetInt(PIDX_bLanguage, 1);
    SettingsFile file(a);
    ASSERT_TRUE(file.Export(u"C:\\settings\\rt.drvs"));
    first = FileText(machine, u"C:\\settings\\rt.drvs");
  }
  TestPrinter b(u"Q", kKovz);
  SettingsFile in(b);
  in.Import(u"C:\\settings\\rt.drvs");
  EXPECT_EQ(b.Int(PIDX_bDarkness), 17);
  EXPECT_GE(b.Int(PIDX_bBarCodeFontNumber), 1);
  EXPECT_EQ(b.Text(PIDX_strBarCodeFontName, 80, 0), u"Code 128 tall");
  EXPECT_EQ(b.Text(PIDX_strPresetName, 40, 5), u"收据 sharp");
  EXPECT_EQ(b.Int(PIDX_iPresetType), 5);
  EXPECT_EQ(b.Bytes(PIDX_cDocStartCommand), "^XA^PW800<\\x0D>^XZ");
  EXPECT_EQ(b.languages, std::vector<int>{1});
  SettingsFile out(b);
  ASSERT_TRUE(out.Export(u"C:\\settings\\rt2.drvs"));
  second = FileText(machine, u"C:\\settings\\rt2.drvs");
  // The device name is the printer's own, and the paper sections list the
  // papers the second printer reports (none here).
  const auto withoutName = [](std::string text) {
    const std::size_t at = text.find("dwDriverName=");
    if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
    return text.substr(0, text.find("dwCount="));
  };
  EXPECT_EQ(withoutName(first), withoutName(second));
}

// The rules of the import, one key at a time over an exported file.
TEST_F(SettingsFileTest, ImportChecksEachValueByItsRule) {
  TestPrinter p(u"P", kKovz);
  const std::u16string path = u"C:\\settings\\rules.drvs";
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
    int id;
    int before;
    int after;
  };
  int32_t speeds = 0;
  p.printer->GetPropertyData(PIDX_dwSpeedMask, &speeds, 0);
  int offered = -1, missing = -1;
  for (int bit = 0; bit < 31; ++bit) {
    if (((speeds >> bit) & 1) != 0 && offered < 0) offered = bit;
    if (((speeds >> bit) & 1) == 0 && missing < 0) missing = bit;
  }
  ASSERT_GE(offered, 0);
  ASSERT_GE(missing, 0);
  const std::u16string offeredText = kov::Utf8ToUtf16(std::to_string(offered));
  const std::u16string missingText = kov::Utf8ToUtf16(std::to_string(missing));
  const Case cases[] = {
      {u"Option", u"btDarkness", u"255", PIDX_bDarkness, 10, 255},
      {u"Option", u"btDarkness", u"30", PIDX_bDarkness, 10, 30},
      {u"Option", u"btDarkness", u"31", PIDX_bDarkness, 10, 10},
      {u"Option", u"btDarkness", u"-1", PIDX_bDarkness, 10, 10},
      {u"Option", u"btDarkness", u"", PIDX_bDarkness, 10, 10},
      {u"Option", u"btSpeed", offeredText.c_str(), PIDX_bSpeed, 255, offered},
      {u"Option", u"btSpeed", missingText.c_str(), PIDX_bSpeed, 255, 255},
      {u"Option", u"dwCopies", u"32767", PIDX_iCopies, 1, 32767},
      {u"Option", u"dwCopies", u"0", PIDX_iCopies, 1, 1},
      {u"Option", u"btRote180", u"1", PIDX_bRote180, 0, 1},
      {u"Option", u"btRote180", u"2", PIDX_bRote180, 0, 0},
      {u"Other", u"btLanguage", u"5", PIDX_bLanguage, 1, 5},  // no rule: the texts fall back to English
      {u"Other", u"btLanguage", u"0", PIDX_bLanguage, 1, 0},
  };
  for (const Case& c : cases) {
    p.SetInt(c.id, c.before);
    DeleteFileW(path.c_str());
    WritePrivateProfileStringW(u"DriverInfo", u"btCommandSet", u"1", path.c_str());
    WritePrivateProfileStringW(c.section, c.key, c.value, path.c_str());
    SettingsFile file(p);
    file.Import(path);
    EXPECT_EQ(p.Int(c.id) & 0xFFFF, c.after)
        << kov::Utf16ToUtf8(c.key) << "=" << kov::Utf16ToUtf8(c.value);
  }
}

// Every rule of the import table, at and beyond its bounds, on the language
// that carries it; 255 (the printer's setting) passes every rule. Rows with
// no rule take what the file says, as the eight values of a reported file do.
TEST_F(SettingsFileTest, ImportFollowsItsRuleTableExactly) {
  struct Range {
    const char16_t* model;
    const char16_t* section;
    const char16_t* key;
    int id;
    int min, max;
  };
  const Range ranges[] = {
      {kKovz, u"Option", u"btSpeedUnit", PIDX_bSpeedUnit, 0, 2},
      {kKovz, u"Option", u"btRote180", PIDX_bRote180, 0, 1},
      {kKovz, u"Option", u"dwCopies", PIDX_iCopies, 1, 32767},
      {kKovz, u"Option", u"btDarkness", PIDX_bDarkness, 0, 30},
      {kKova, u"Option", u"btDarkness", PIDX_bDarkness, 0, 30},
      {kKova, u"Advanced", u"dwPaperUnit", PIDX_dwPaperUnit, 1, 9999},
      {kKova, u"Other", u"btErrRePrint", PIDX_bErrRePrint, 0, 1},
      {kKovz, u"Advanced", u"dwCutterGroup", PIDX_dwCutterGroup, 1, 999999},
      {kKovz, u"Other", u"dwInterval", PIDX_dwInterval, 0, 999999},
  };
  struct Mask {
    const char16_t* model;
    const char16_t* section;
    const char16_t* key;
    int id, maskId;
  };
  const Mask masks[] = {
      {kKovz, u"Advanced", u"btPaperType", PIDX_bPaperType, PIDX_bPaperTypeMask},
      {kKovz, u"Option", u"btSpeed", PIDX_bSpeed, PIDX_dwSpeedMask},
      {kKova, u"Option", u"btSpeed", PIDX_bSpeed, PIDX_dwSpeedMask},
      {kKovz, u"Advanced", u"btOperationMode", PIDX_bOperationMode, PIDX_dwOperationModeMask},
      {kKovz, u"Advanced", u"btMirror", PIDX_bMirror, PIDX_bMirrorMask},
      {kKovz, u"Advanced", u"btInverse", PIDX_bReverse, PIDX_bReverseMask},
      {kKovz, u"Advanced", u"btThermal", PIDX_bThermal, PIDX_bThermalMask},
      {kKovz, u"Other", u"btPause", PIDX_bPause, PIDX_bPauseMask},
      {kKovz, u"Other", u"btBackFeed", PIDX_bBackFeed, PIDX_bBackFeedMask},
      {kKovz, u"Other", u"btZip", PIDX_bZip, PIDX_bZipMask},
  };
  const std::u16string path = u"C:\\settings\\table.drvs";
  TestPrinter kovz(u"P", kKovz), kova(u"Q", kKova);
  auto printerOf = [&](const char16_t* model) -> TestPrinter& { return model == kKovz ? kovz : kova; };
  int row = 0;
  // Imports key=value over `before` and checks what is stored.
  auto check = [&](const char16_t* model, const char16_t* section, const char16_t* key, int id,
                   int value, int before, bool accepted) {
    SCOPED_TRACE("row " + std::to_string(row++) + ": " + kov::Utf16ToUtf8(key) + "=" +
                 std::to_string(value));
    TestPrinter& p = printerOf(model);
    p.SetInt(id, before);
    ASSERT_EQ(p.Int(id), before);
    DeleteFileW(path.c_str());
    WritePrivateProfileStringW(section, key, kov::Utf8ToUtf16(std::to_string(value)).c_str(),
                               path.c_str());
    SettingsFile file(p);
    file.Import(path);
    EXPECT_EQ(p.Int(id), accepted ? value : before);
  };
  for (const Range& r : ranges) {
    const int inside = r.min + 1 <= r.max ? r.min + 1 : r.min;
    for (const auto& [value, accepted] : {std::pair{r.min - 1, false}, std::pair{r.min, true},
                                          std::pair{r.max, true}, std::pair{r.max + 1, false},
                                          std::pair{255, true}})
      check(r.model, r.section, r.key, r.id, value, value == inside ? r.min : inside, accepted);
  }
  for (const Mask& m : masks) {
    const uint32_t bits = static_cast<uint32_t>(printerOf(m.model).Int(m.maskId));
    int offered = -1, missing = -1;
    for (int bit = 0; bit < 8; ++bit) {
      if (((bits >> bit) & 1u) != 0 && offered < 0) offered = bit;
      if (((bits >> bit) & 1u) == 0 && missing < 0) missing = bit;
    }
    ASSERT_GE(offered, 0) << kov::Utf16ToUtf8(m.key);
    ASSERT_GE(missing, 0) << kov::Utf16ToUtf8(m.key);
    for (const auto& [value, accepted] :
         {std::pair{offered, true}, std::pair{missing, false}, std::pair{offered + 32, true},
          std::pair{missing + 32, false}, std::pair{-1, false}, std::pair{255, true}})
      check(m.model, m.section, m.key, m.id, value, value == 255 ? offered : 255, accepted);
  }

  // Rows without a rule take any value the file gives.
  check(kKovz, u"Other", u"btCancelBeforePrint", PIDX_bCancelBeforePrint, 7, 0, true);
  kovz.SetDouble(PIDX_dbAdjustTearOff, 0.0);
  DeleteFileW(path.c_str());
  WritePrivateProfileStringW(u"Advanced", u"dbAdjustTearOff", u"-12.125", path.c_str());
  SettingsFile tearOff(kovz);
  tearOff.Import(path);
  EXPECT_EQ(kovz.Double(PIDX_dbAdjustTearOff), -12.125);  // beyond what a job takes

  // The values of a reported file, all within the table: each is applied and
  // nothing is named as left out.
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  } reported[] = {
      {u"Option", u"btRote180", u"255"},           {u"Option", u"dwCopies", u"20000"},
      {u"Option", u"btDarkness", u"20"},           {u"Advanced", u"dbAdjustPosition", u"150.000"},
      {u"Advanced", u"dbAdjustTop", u"2.500"},     {u"Paper", u"iCustomerPaperHeight", u"900"},
      {u"Paper", u"iCustomerPaperWidth", u"2000"}, {u"Other", u"btErrRePrint", u"255"},
  };
  for (const char16_t* model : {kKovz, kKova}) {
    SCOPED_TRACE(kov::Utf16ToUtf8(model));
    TestPrinter& p = printerOf(model);
    DeleteFileW(path.c_str());
    for (const auto& e : reported) WritePrivateProfileStringW(e.section, e.key, e.value, path.c_str());
    kov::ClearDebugOutput();
    SettingsFile file(p);
    file.Import(path);
    EXPECT_EQ(p.Int(PIDX_bRote180), 255);
    EXPECT_EQ(p.Int(PIDX_iCopies), 20000);
    EXPECT_EQ(p.Int(PIDX_bDarkness), 20);
    EXPECT_EQ(p.Double(PIDX_dbAdjustPosition), 150.0);
    EXPECT_EQ(p.Double(PIDX_dbAdjustTop), 2.5);
    EXPECT_EQ(p.Int(PIDX_iCustomerPaperHeight), 900);
    EXPECT_EQ(p.Int(PIDX_iCustomerPaperWidth), 2000);
    if (model == kKova) {
      EXPECT_EQ(p.Int(PIDX_bErrRePrint), 255);
    }
    for (const std::u16string& line : kov::DebugOutput()) ADD_FAILURE() << kov::Utf16ToUtf8(line);
  }
}

// A value the file holds but the printer does not take is named on the
// debug output; a key the file lacks is not.
TEST_F(SettingsFileTest, ALeftOutValueIsNamed) {
  TestPrinter p(u"P", kKovz);
  const std::u16string path = u"C:\\settings\\left.drvs";
  WritePrivateProfileStringW(u"Option", u"btDarkness", u"31", path.c_str());
  WritePrivateProfileStringW(u"Advanced", u"dbAdjustTop", u"nan", path.c_str());
  WritePrivateProfileStringW(u"Option", u"dwCopies", u"7", path.c_str());
  kov::ClearDebugOutput();
  SettingsFile file(p);
  file.Import(path);
  const std::vector<std::u16string> lines = kov::DebugOutput();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"Settings file C:\\settings\\left.drvs: [Option] btDarkness=31 is left out "
                      u"(a value this printer does not take)\n");
  EXPECT_NE(lines[1].find(u"[Advanced] dbAdjustTop=nan is left out"), std::u16string::npos);
  EXPECT_EQ(p.Int(PIDX_iCopies), 7);
  EXPECT_TRUE(std::isfinite(p.Double(PIDX_dbAdjustTop)));
}

TEST_F(SettingsFileTest, DecimalsCommandsAndNames) {
  TestPrinter p(u"P", kKovz);
  p.SetDouble(PIDX_dbAdjustTop, -1.5);
  SettingsFile out(p);
  ASSERT_TRUE(out.Export(u"C:\\settings\\d.drvs"));
  EXPECT_NE(FileText(machine, u"C:\\settings\\d.drvs").find("dbAdjustTop=-1.500\r\n"),
            std::string::npos);
  p.SetDouble(PIDX_dbAdjustTop, 0);
  SettingsFile in(p);
  in.Import(u"C:\\settings\\d.drvs");
  EXPECT_EQ(p.Double(PIDX_dbAdjustTop), -1.5);

  // Commands of 256 bytes import; 257 bytes count as missing.
  const std::u16string path = u"C:\\settings\\c.drvs";
  for (const auto& [length, imported] : {std::pair{256, true}, std::pair{257, false}}) {
    p.SetBytes(PIDX_cDocStartCommand, "old");
    DeleteFileW(path.c_str());
    const std::string command(static_cast<std::size_t>(length), 'A');
    WritePrivateProfileStringW(u"StartDoc", u"cDocStartCommand", kov::Utf8ToUtf16(command).c_str(),
                               path.c_str());
    SettingsFile file(p);
    file.Import(path);
    EXPECT_EQ(p.Bytes(PIDX_cDocStartCommand), imported ? command : "old") << length;
  }

  // Blanks at either end and enclosing quotes survive the profile reader.
  p.SetBytes(PIDX_cDocStartCommand, "  \"^XA\" ");
  SettingsFile quoted(p);
  ASSERT_TRUE(quoted.Export(path));
  p.SetBytes(PIDX_cDocStartCommand, "");
  SettingsFile back(p);
  back.Import(path);
  EXPECT_EQ(p.Bytes(PIDX_cDocStartCommand), "  \"^XA\" ");
}

// A command holding a line break cannot be carried by a profile line: the
// export leaves it out and names it, and writes everything else.
TEST_F(SettingsFileTest, AValueTheFileCannotCarryIsLeftOutOfTheExportAndNamed) {
  TestPrinter p(u"P", kKovz);
  p.SetBytes(PIDX_cDocStartCommand, "^XA\r\n^XZ");
  p.SetBytes(PIDX_cDocEndCommand, "~JA\n");
  p.SetInt(PIDX_bDarkness, 17);
  kov::ClearDebugOutput();
  SettingsFile out(p);
  ASSERT_TRUE(out.Export(u"C:\\settings\\cr.drvs"));
  const std::string text = FileText(machine, u"C:\\settings\\cr.drvs");
  EXPECT_EQ(text.find("cDocStartCommand="), std::string::npos);
  EXPECT_EQ(text.find("cDocEndCommand="), std::string::npos);
  EXPECT_NE(text.find("btDarkness=17\r\n"), std::string::npos);
  const std::vector<std::u16string> lines = kov::DebugOutput();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"Settings file C:\\settings\\cr.drvs: [StartDoc] cDocStartCommand is left out "
                      u"(its value holds a line break or a NUL, which a settings file cannot carry)\n");
  EXPECT_NE(lines[1].find(u"[EndDoc] cDocEndCommand is left out"), std::u16string::npos);
}

// A file in the machine's ANSI code page, as the profile calls make a new
// file (GBK on a Chinese machine), imports with its names and commands.
TEST_F(SettingsFileTest, AFileInTheMachinesAnsiCodePageImports) {
  kov::MachineSettings settings = kov::ReadMachineSettings();
  settings.ansiCodePage = 936;
  ASSERT_TRUE(kov::WriteMachineSettings(settings));
  ASSERT_EQ(GetACP(), 936u);
  TestPrinter p(u"P", kKovz);
  // "条码" (barcode) as a font name and "^FD中" in a command, in GBK bytes.
  std::ofstream(machine.Host("C:\\settings\\gbk.drvs"), std::ios::binary)
      << "[Option]\r\nbtDarkness=12\r\n[StartDoc]\r\ncDocStartCommand=^FD\xD6\xD0\r\n"
         "[Barcode]\r\ndwBarcodeCount=1\r\n[Barcode1]\r\nName=\xCC\xF5\xC2\xEB\r\nbtType=2\r\n";
  SettingsFile file(p);
  file.Import(u"C:\\settings\\gbk.drvs");
  EXPECT_EQ(p.Int(PIDX_bDarkness) & 0xFF, 12);
  EXPECT_EQ(p.Bytes(PIDX_cDocStartCommand), "^FD\xD6\xD0");  // the command's own ANSI bytes
  EXPECT_EQ(p.Text(PIDX_strBarCodeFontName, 80), u"\u6761\u7801");
}

// Names longer than their fields are cut so the field stays terminated; a
// preset name may fill its 20 units.
TEST_F(SettingsFileTest, LongNamesAreCutToTheirFields) {
  TestPrinter p(u"P", kKovz);
  const std::u16string path = u"C:\\settings\\n.drvs";
  const std::u16string sixty(60, u'N');
  WritePrivateProfileStringW(u"Barcode", u"dwBarcodeCount", u"1", path.c_str());
  WritePrivateProfileStringW(u"Barcode1", u"Name", sixty.c_str(), path.c_str());
  WritePrivateProfileStringW(u"DitheringType6", u"iImageType", u"0", path.c_str());
  WritePrivateProfileStringW(u"DitheringType1", u"iImageType", u"0", path.c_str());
  WritePrivateProfileStringW(u"DitheringType6", u"PresetName", std::u16string(20, u'p').c_str(),
                             path.c_str());
  SettingsFile file(p);
  file.Import(path);
  char16_t field[41] = {};
  p.printer->GetPropertyString(PIDX_strBarCodeFontName, field, 80, 0);
  EXPECT_EQ(std::u16string(field), std::u16string(39, u'N'));
  EXPECT_EQ(p.Text(PIDX_strPresetName, 40, 5), std::u16string(20, u'p'));
}

TEST_F(SettingsFileTest, CountsFromAFileAreBounded) {
  TestPrinter p(u"P", kKovz);
  const std::u16string path = u"C:\\settings\\counts.drvs";
  for (const char16_t* count : {u"2147483648", u"2147483646", u"-7", u"13"}) {
    DeleteFileW(path.c_str());
    WritePrivateProfileStringW(u"Barcode", u"dwBarcodeCount", count, path.c_str());
    WritePrivateProfileStringW(u"CommandFont", u"dwCMDFontCount", count, path.c_str());
    WritePrivateProfileStringW(u"Paper", u"dwCount", count, path.c_str());
    SettingsFile file(p);
    file.Import(path);
    EXPECT_LE(p.Int(PIDX_bBarCodeFontNumber), 12) << kov::Utf16ToUtf8(count);
    EXPECT_LE(p.Int(PIDX_bCMDFontNumber), 12);
    int records = 0;
    for (const auto& e : file.Entries()) records += e.key == u"Name" ? 1 : 0;
    EXPECT_LE(records, 24);
  }
}

// A file with presets replaces the user presets: the slots it does not fill
// are emptied, whether or not the sheet shows the Dithering page (without it
// the file's own presets are not taken).
TEST_F(SettingsFileTest, PresetsAreReplacedOnlyWhenTheFileHasThem) {
  for (bool ditheringPage : {true, false}) {
    SCOPED_TRACE(ditheringPage ? "with the Dithering page" : "without the Dithering page");
    TestPrinter p(ditheringPage ? u"P" : u"R", kKovz);
    p.pages[kov::settings::kDitheringPage] = ditheringPage;
    for (int slot : {5, 6, 7}) {
      p.SetInt(PIDX_iImageType, 2, slot);
      p.SetText(PIDX_strPresetName, u"mine", 40, slot);
    }
    const std::u16string path = u"C:\\settings\\presets.drvs";
    DeleteFileW(path.c_str());
    WritePrivateProfileStringW(u"Option", u"btDarkness", u"5", path.c_str());
    SettingsFile none(p);
    none.Import(path);
    EXPECT_EQ(p.Int(PIDX_iImageType, 6), 2);
    EXPECT_EQ(p.Text(PIDX_strPresetName, 40, 6), u"mine");

    WritePrivateProfileStringW(u"DitheringType1", u"iImageType", u"0", path.c_str());
    WritePrivateProfileStringW(u"DitheringType7", u"iImageType", u"3", path.c_str());
    WritePrivateProfileStringW(u"DitheringType7", u"PresetName", u"chart", path.c_str());
    WritePrivateProfileStringW(u"DitheringType7", u"iParaBlockSize", u"400", path.c_str());
    SettingsFile some(p);
    some.Import(path);
    EXPECT_EQ(p.Int(PIDX_iImageType, 5), -1);
    EXPECT_EQ(p.Text(PIDX_strPresetName, 40, 5), u"");
    EXPECT_EQ(p.Int(PIDX_iImageType, 6), ditheringPage ? 3 : -1);
    EXPECT_EQ(p.Text(PIDX_strPresetName, 40, 6), ditheringPage ? u"chart" : u"");
    if (ditheringPage) {
      EXPECT_EQ(p.Int(PIDX_iParaBlockSize, 6), 400);  // a preset's values carry no rule
    }
    EXPECT_EQ(p.Int(PIDX_iImageType, 7), -1);
  }
}

TEST_F(SettingsFileTest, PapersBecomeFormsAndTheNamedPaperIsChosen) {
  TestPrinter p(u"P", kKovz);
  const std::u16string path = u"C:\\settings\\papers.drvs";
  WritePrivateProfileStringW(u"Paper", u"PaperSize", u"label 60 X 40", path.c_str());
  WritePrivateProfileStringW(u"Paper", u"PaperID", u"301", path.c_str());
  WritePrivateProfileStringW(u"Paper", u"dwCount", u"3", path.c_str());
  WritePrivateProfileStringW(u"Paper1", u"Name", u"LABEL 60 x 40", path.c_str());
  WritePrivateProfileStringW(u"Paper1", u"width", u"60000", path.c_str());
  WritePrivateProfileStringW(u"Paper1", u"height", u"40000", path.c_str());
  WritePrivateProfileStringW(u"Paper2", u"Name", u"Tag 30 x 20", path.c_str());
  WritePrivateProfileStringW(u"Paper2", u"width", u"30000", path.c_str());
  WritePrivateProfileStringW(u"Paper2", u"height", u"20000", path.c_str());
  WritePrivateProfileStringW(u"Paper2", u"right", u"30000", path.c_str());
  WritePrivateProfileStringW(u"Paper2", u"bottom", u"20000", path.c_str());
  SettingsFile file(p);
  file.Import(path);
  EXPECT_EQ(p.added, std::vector<std::u16string>{u"Tag 30 x 20"});
  bool found = false;
  for (const kov::Form& f : kov::ListForms())
    if (f.name == u"Tag 30 x 20") {
      found = true;
      EXPECT_EQ(f.size.cx, 30000);
      EXPECT_EQ(f.imageableArea.right, 30000);
    }
  EXPECT_TRUE(found);
  EXPECT_EQ(p.selected, std::vector<WORD>{301});

  // The user-defined paper takes its size from the file.
  DeleteFileW(path.c_str());
  WritePrivateProfileStringW(u"Paper", u"PaperID", u"256", path.c_str());
  WritePrivateProfileStringW(u"Paper", u"iCustomerPaperHeight", u"700", path.c_str());
  WritePrivateProfileStringW(u"Paper", u"iCustomerPaperWidth", u"800", path.c_str());
  WritePrivateProfileStringW(u"Paper", u"dwCount", u"1", path.c_str());
  WritePrivateProfileStringW(u"Paper1", u"Name", u"4 x 6", path.c_str());
  p.selected.clear();
  p.added.clear();
  SettingsFile user(p);
  user.Import(path);
  EXPECT_TRUE(p.added.empty());
  EXPECT_EQ(p.selected, std::vector<WORD>{256});
  EXPECT_EQ(p.Int(PIDX_iPaperLength) & 0xFFFF, 700);
  EXPECT_EQ(p.Int(PIDX_iPaperWidth) & 0xFFFF, 800);
}

// A paper section's sizes and edges are each read on their own: one the
// section leaves out is 0, whichever others it has.
TEST_F(SettingsFileTest, ASizeOrEdgeAPaperSectionLeavesOutIsZero) {
  TestPrinter p(u"P", kKovz);
  const std::u16string path = u"C:\\settings\\edges.drvs";
  const char16_t* keys[] = {u"width", u"height", u"left", u"top", u"right", u"bottom"};
  const char16_t* values[] = {u"30000", u"20000", u"700", u"700", u"700", u"700"};
  const int32_t read[] = {30000, 20000, 700, 700, 700, 700};
  WritePrivateProfileStringW(u"Paper", u"dwCount", u"6", path.c_str());
  for (int n = 1; n <= 6; ++n) {
    const std::u16string section = u"Paper" + kov::Utf8ToUtf16(std::to_string(n));
    WritePrivateProfileStringW(section.c_str(), u"Name", (u"Tag " + section).c_str(), path.c_str());
    for (int k = 0; k < 6; ++k)  // every key but the n-th
      if (k != n - 1) WritePrivateProfileStringW(section.c_str(), keys[k], values[k], path.c_str());
  }
  SettingsFile file(p);
  file.Import(path);
  ASSERT_EQ(p.forms.size(), 6u);
  for (int n = 0; n < 6; ++n) {
    const kov::settings::FormRecord& f = p.forms[static_cast<std::size_t>(n)];
    const int32_t got[] = {f.width, f.height, f.left, f.top, f.right, f.bottom};
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(got[k], k == n ? 0 : read[k]) << "section " << n + 1 << " " << kov::Utf16ToUtf8(keys[k]);
  }
}

// A file's paper sections are read as far as its count goes, up to as many
// papers as a printer can list (each of which an export writes): a machine
// with 300 forms gets all 300 back.
TEST_F(SettingsFileTest, EveryPaperSectionAnExportCanWriteIsImported) {
  TestPrinter p(u"P", kKovz);
  const std::u16string path = u"C:\\settings\\many.drvs";
  constexpr int kSections = 300;
  {
    std::ofstream out(machine.Host("C:\\settings\\many.drvs"), std::ios::binary);
    out << "[Paper]\r\ndwCount=" << kSections << "\r\n";
    for (int n = 1; n <= kSections; ++n)
      out << "[Paper" << n << "]\r\nName=Tag " << n << "\r\nwidth=30000\r\nheight=20000\r\n"
          << "right=30000\r\nbottom=20000\r\n";
  }
  SettingsFile file(p);
  file.Import(path);
  ASSERT_EQ(p.added.size(), static_cast<std::size_t>(kSections));
  EXPECT_EQ(p.added.back(), u"Tag 300");
}

// A printer listing more than four thousand papers imports a file of as many:
// the papers it has (in any letter case) add no form, the file's new ones
// do, and the file's own paper is chosen from the whole list.
TEST_F(SettingsFileTest, AnImportIntoAPrinterOfThousandsOfPapersChoosesTheFilesPaper) {
  constexpr int kPapers = 4100;
  Answers().papers.clear();
  for (int n = 1; n <= kPapers; ++n)
    Answers().papers.push_back({u"Tag " + kov::Utf8ToUtf16(std::to_string(n)), {300, 200},
                                static_cast<WORD>(300 + n)});
  TestPrinter p(u"P", kKovz);
  const std::u16string path = u"C:\\settings\\thousands.drvs";
  {
    std::ofstream out(machine.Host("C:\\settings\\thousands.drvs"), std::ios::binary);
    out << "[Paper]\r\nPaperSize=TAG " << kPapers << "\r\nPaperID=1\r\ndwCount=" << kPapers + 2 << "\r\n";
    for (int n = 1; n <= kPapers + 2; ++n)
      out << "[Paper" << n << "]\r\nName=" << (n > kPapers ? "New " : "tag ") << (n > kPapers ? n - kPapers : n)
          << "\r\nwidth=30000\r\nheight=20000\r\nright=30000\r\nbottom=20000\r\n";
  }
  SettingsFile file(p);
  file.Import(path);
  EXPECT_EQ(p.added, (std::vector<std::u16string>{u"New 1", u"New 2"}));
  EXPECT_EQ(p.selected, std::vector<WORD>{300 + kPapers});
  EXPECT_EQ(p.Text(PIDX_strFormName, 64), u"Tag 4100");
}

// One page exports twice in a session: what was removed in between (a user
// preset deleted, a font record dropped) is not in the second file, and an
// import in between leaves nothing of its own behind.
TEST_F(SettingsFileTest, ASecondExportHoldsOnlyWhatIsThereNow) {
  TestPrinter p(u"P", kKovz);
  Fill(p);
  SettingsFile file(p);
  ASSERT_TRUE(file.Export(u"C:\\settings\\first.drvs"));
  const std::string first = FileText(machine, u"C:\\settings\\first.drvs");
  ASSERT_NE(first.find("[DitheringType6]"), std::string::npos) << first;
  ASSERT_NE(first.find("[Barcode1]"), std::string::npos) << first;

  file.Import(u"C:\\settings\\first.drvs");
  p.SetInt(PIDX_iImageType, -1, 5);  // the user preset deleted
  p.SetInt(PIDX_bBarCodeFontNumber, 0);
  ASSERT_TRUE(file.Export(u"C:\\settings\\second.drvs"));
  const std::string second = FileText(machine, u"C:\\settings\\second.drvs");
  EXPECT_EQ(second.find("[DitheringType6]"), std::string::npos) << second;
  EXPECT_EQ(second.find("[Barcode1]"), std::string::npos) << second;
  EXPECT_NE(second.find("[DitheringType1]"), std::string::npos) << second;
}

TEST_F(SettingsFileTest, OrientationAndLanguageOnlyTakeTheirTwoValues) {
  TestPrinter p(u"P", kKovz);
  const std::u16string path = u"C:\\settings\\o.drvs";
  for (const auto& [value, switched] :
       {std::pair{u"5", false}, std::pair{u"-1", false}, std::pair{u"1", true}}) {
    DeleteFileW(path.c_str());
    WritePrivateProfileStringW(u"Option", u"btLandscape", value, path.c_str());
    WritePrivateProfileStringW(u"Other", u"btLanguage", value, path.c_str());
    p.switches.clear();
    p.languages.clear();
    SettingsFile file(p);
    file.Import(path);
    EXPECT_EQ(p.switches.size(), switched ? 1u : 0u) << kov::Utf16ToUtf8(value);
    EXPECT_EQ(p.languages.size(), switched ? 1u : 0u);
  }
  // Nothing in the file: nothing switched.
  DeleteFileW(path.c_str());
  WritePrivateProfileStringW(u"Option", u"btDarkness", u"4", path.c_str());
  p.switches.clear();
  p.languages.clear();
  SettingsFile file(p);
  file.Import(path);
  EXPECT_TRUE(p.switches.empty());
  EXPECT_TRUE(p.languages.empty());
}

TEST_F(SettingsFileTest, ExportReplacesAnOldFileWholeAndSaysWhenItCannotWrite) {
  TestPrinter p(u"P", kKovz);
  Fill(p);
  const std::u16string path = u"C:\\settings\\again.drvs";
  // An older file with a section the export does not write, in ANSI form.
  {
    std::ofstream old(machine.Host(kov::Utf16ToUtf8(path)), std::ios::binary);
    old << "[Stale]\r\nkey=1\r\n[Option]\r\nbtDarkness=3\r\n";
  }
  SettingsFile file(p);
  ASSERT_TRUE(file.Export(path));
  const std::string text = FileText(machine, path);  // UTF-16 again
  EXPECT_EQ(text.rfind("[DriverInfo]\r\n", 0), 0u) << text.substr(0, 40);
  EXPECT_EQ(text.find("[Stale]"), std::string::npos);
  EXPECT_EQ(GetPrivateProfileIntW(u"Option", u"btDarkness", 0, path.c_str()), 17u);
  // The temporary it was written to is gone: one export, one file.
  EXPECT_EQ(FolderNames(machine, "C:\\settings"), std::vector<std::string>{"again.drvs"});

  // A folder that does not exist, and a folder where the file should be;
  // neither leaves a temporary behind.
  EXPECT_FALSE(file.Export(u"C:\\missing\\x.drvs"));
  ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\settings\\dir.drvs"));
  EXPECT_FALSE(file.Export(u"C:\\settings\\dir.drvs"));
  EXPECT_EQ(FolderNames(machine, "C:\\settings"), (std::vector<std::string>{"again.drvs", "dir.drvs"}));
}

// Links planted beside the file at the names the export's temporary could
// take, pointing at a file outside: the export writes through none of them
// (the folder may be one every user can write to).
TEST_F(SettingsFileTest, ExportWritesThroughNoLinkPlantedAtItsTemporarysName) {
  TestPrinter p(u"P", kKovz);
  Fill(p);
  const std::u16string path = u"C:\\settings\\shared.drvs";
  const std::string host = machine.Host(kov::Utf16ToUtf8(path)), outside = machine.Path() + "/outside.txt";
  std::ofstream(outside, std::ios::binary) << "kept";
  // The temporary's name is the file's, ".tmp", the process id and a count
  // of this process's exports; far more counts are planted than this test
  // program exports.
  const std::string pid = std::to_string(GetCurrentProcessId());
  for (int n = 0; n < 150; ++n)
    ASSERT_EQ(::symlink(outside.c_str(), (host + ".tmp" + pid + "_" + std::to_string(n)).c_str()), 0) << n;
  SettingsFile file(p);
  file.Export(path);
  std::ifstream in(outside, std::ios::binary);
  std::stringstream seen;
  seen << in.rdbuf();
  EXPECT_TRUE(seen.str() == "kept") << "the file outside now starts " << seen.str().substr(0, 16);
}

TEST_F(SettingsFileTest, FileLanguageAndExtension) {
  const std::u16string path = u"C:\\settings\\lang.drvs";
  EXPECT_EQ(kov::settings::FileCommandSet(path, false), 255);  // no file, no key
  WritePrivateProfileStringW(u"DriverInfo", u"btCommandSet", u"2", path.c_str());
  EXPECT_EQ(kov::settings::FileCommandSet(path, false), 2);
  EXPECT_EQ(kov::settings::FileCommandSet(path, true), 1);  // chosen as ".ds"

  const std::pair<std::u16string, std::u16string> names[] = {
      {u"C:\\a", u"C:\\a.drvs"},
      {u"C:\\a.drvs", u"C:\\a.drvs"},
      {u"C:\\a.drvs.bak", u"C:\\a.drvs.bak.drvs"},
      {u"C:\\a.drvs.drvs", u"C:\\a.drvs.drvs.drvs"},  // the first ".drvs" decides
  };
  for (const auto& [typed, written] : names)
    EXPECT_EQ(kov::settings::WithSettingsExtension(typed), written);
}

TEST_F(SettingsFileTest, NamesCompareWithoutCase) {
  EXPECT_TRUE(SamePaperName(u"Label 60 x 40", u"LABEL 60 X 40"));
  EXPECT_FALSE(SamePaperName(u"Label", u"Label "));
  // Only the first 256 units count.
  EXPECT_TRUE(SamePaperName(std::u16string(256, u'a') + u"x",
                                            std::u16string(256, u'A') + u"y"));
  // ... all 256 of them: names that differ in the 256th unit are two papers.
  EXPECT_FALSE(SamePaperName(std::u16string(255, u'a') + u"x", std::u16string(255, u'a') + u"y"));
}


// Values are read a section at a time but as the profile reader answers a
// key: names without regard to case, the first of two keys, one pair of
// quotes dropped, "0x" numbers, comments skipped.
TEST_F(SettingsFileTest, ValuesReadAsTheProfileReaderAnswersThem) {
  TestPrinter p(u"P", kKovz);
  const std::u16string path = u"C:\\settings\\reader.drvs";
  std::ofstream(machine.Host("C:\\settings\\reader.drvs"), std::ios::binary)
      << "; a comment\r\n[option]\r\n  BTDARKNESS = 0x1E \r\nbtDarkness=3\r\n"
         "dwCopies=\"12\"\r\n[Option]\r\nbtRote180=1\r\n[StartDoc]\r\n"
         "cDocStartCommand=' ^XA '\r\n";
  SettingsFile file(p);
  file.Import(path);
  EXPECT_EQ(p.Int(PIDX_bDarkness) & 0xFF, 30);
  EXPECT_EQ(p.Int(PIDX_iCopies) & 0xFFFF, 12);
  EXPECT_EQ(p.Int(PIDX_bRote180) & 0xFF, 0);  // a second [Option] section is never read
  EXPECT_EQ(p.Bytes(PIDX_cDocStartCommand), " ^XA ");
  for (const char16_t* key : {u"btDarkness", u"dwCopies"}) {
    UINT api = GetPrivateProfileIntW(u"Option", key, -5, path.c_str());
    bool seen = false;
    for (const auto& e : file.Entries())
      if (e.key == key) {
        seen = true;
        EXPECT_EQ(static_cast<UINT>(e.intValue), api) << kov::Utf16ToUtf8(key);
      }
    EXPECT_TRUE(seen);
  }
}

}  // namespace
