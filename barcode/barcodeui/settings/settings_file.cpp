// Settings files: the entry tables, the encodings and the two directions.
#include "barcode/barcodeui/settings/settings_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

#include "barcode/barcodeui/paper/paper_record.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/kernel/files.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"

namespace kov::settings {
namespace {

using property::RuleKind;
using property::ValueRule;

// The checks of an imported value: a range or a bit of a model's mask, the
// printer's own setting (255) passing either. The file's values are checked
// here and nowhere else; the printer object stores what passes.
constexpr ValueRule Range(int32_t min, int32_t max) {
  ValueRule r;
  r.kind = RuleKind::kIntRange;
  r.min = min;
  r.max = max;
  r.printerSetting = true;
  return r;
}
constexpr ValueRule MaskBit(int maskProperty) {
  ValueRule r;
  r.kind = RuleKind::kMaskBit;
  r.maskProperty = maskProperty;
  r.printerSetting = true;
  return r;
}
constexpr ValueRule kNoRule{};

// When a row of the main table is carried.
enum class When {
  kDriverInfo,  // export only
  kPage0,
  kPage1,
  kPage4,
  kPage8,
  kSet1Page1,  // KOVZ printers with the advanced page
  kSet2Page1,  // KOVA printers with the advanced page
};

struct MainRow {
  const char16_t* section;
  const char16_t* key;
  int propertyId;
  int bufferSize;
  When when;
  ValueRule rule = kNoRule;  // the import's check
};

// The print settings in file order (the paper, orientation, font and preset
// sections follow from their own tables).
constexpr MainRow kMainRows[] = {
    {u"DriverInfo", u"dwDriverName", PIDX_strDeviceName, 64, When::kDriverInfo},
    {u"DriverInfo", u"btCommandSet", PIDX_bCommandSet, 0, When::kDriverInfo},
    {u"Option", u"btSpeedUnit", PIDX_bSpeedUnit, 0, When::kPage0, Range(0, 2)},
    {u"Advanced", u"btPaperType", PIDX_bPaperType, 0, When::kPage0, MaskBit(PIDX_bPaperTypeMask)},
    {u"Option", u"btRote180", PIDX_bRote180, 0, When::kPage0, Range(0, 1)},
    {u"Paper", u"iCustomerPaperHeight", PIDX_iCustomerPaperHeight, 0, When::kPage0},
    {u"Paper", u"iCustomerPaperWidth", PIDX_iCustomerPaperWidth, 0, When::kPage0},
    {u"Option", u"btSpeed", PIDX_bSpeed, 0, When::kPage1, MaskBit(PIDX_dwSpeedMask)},
    {u"Option", u"dwCopies", PIDX_iCopies, 0, When::kPage1, Range(1, 32767)},
    {u"Option", u"btDarkness", PIDX_bDarkness, 0, When::kPage1, Range(0, 30)},
    {u"Advanced", u"btOperationMode", PIDX_bOperationMode, 0, When::kPage1, MaskBit(PIDX_dwOperationModeMask)},
    {u"Advanced", u"btMirror", PIDX_bMirror, 0, When::kPage1, MaskBit(PIDX_bMirrorMask)},
    {u"Advanced", u"btInverse", PIDX_bReverse, 0, When::kPage1, MaskBit(PIDX_bReverseMask)},
    {u"Advanced", u"btThermal", PIDX_bThermal, 0, When::kPage1, MaskBit(PIDX_bThermalMask)},
    {u"Advanced", u"dbAdjustTop", PIDX_dbAdjustTop, 0, When::kPage1},
    {u"Advanced", u"dbAdjustTearOff", PIDX_dbAdjustTearOff, 0, When::kPage1},
    {u"Advanced", u"dbAdjustPosition", PIDX_dbAdjustPosition, 0, When::kPage1},
    {u"Other", u"btLanguage", PIDX_bLanguage, 0, When::kPage8},
    {u"StartDoc", u"bDocStart", PIDX_bDocStart, 0, When::kPage4},
    {u"StartDoc", u"bDocStartCommandLength", PIDX_wDocStartCommandLength, 0, When::kPage4},
    {u"StartDoc", u"cDocStartCommand", PIDX_cDocStartCommand, 512, When::kPage4},
    {u"StartDoc", u"bDocStart_Data", PIDX_bDocStart_Data, 0, When::kPage4},
    {u"StartDoc", u"bDocStartCommandLength_Data", PIDX_wDocStartCommandLength_Data, 0, When::kPage4},
    {u"StartDoc", u"cDocStartCommand_Data", PIDX_cDocStartCommand_Data, 512, When::kPage4},
    {u"StartPage", u"bPageStart", PIDX_bPageStart, 0, When::kPage4},
    {u"StartPage", u"bPageStartCommandLength", PIDX_wPageStartCommandLength, 0, When::kPage4},
    {u"StartPage", u"cPageStartCommand", PIDX_cPageStartCommand, 512, When::kPage4},
    {u"StartPage", u"bPageStart_Data", PIDX_bPageStart_Data, 0, When::kPage4},
    {u"StartPage", u"bPageStartCommandLength_Data", PIDX_wPageStartCommandLength_Data, 0,
     When::kPage4},
    {u"StartPage", u"cPageStartCommand_Data", PIDX_cPageStartCommand_Data, 512, When::kPage4},
    {u"EndDoc", u"bDocEnd", PIDX_bDocEnd, 0, When::kPage4},
    {u"EndDoc", u"bDocEndCommandLength", PIDX_wDocEndCommandLength, 0, When::kPage4},
    {u"EndDoc", u"cDocEndCommand", PIDX_cDocEndCommand, 512, When::kPage4},
    {u"EndDoc", u"bDocEnd_Data", PIDX_bDocEnd_Data, 0, When::kPage4},
    {u"EndDoc", u"bDocEndCommandLength_Data", PIDX_wDocEndCommandLength_Data, 0, When::kPage4},
    {u"EndDoc", u"cDocEndCommand_Data", PIDX_cDocEndCommand_Data, 512, When::kPage4},
    {u"EndPage", u"bPageEnd", PIDX_bPageEnd, 0, When::kPage4},
    {u"EndPage", u"bPageEndCommandLength", PIDX_wPageEndCommandLength, 0, When::kPage4},
    {u"EndPage", u"cPageEndCommand", PIDX_cPageEndCommand, 512, When::kPage4},
    {u"EndPage", u"bPageEnd_Data", PIDX_bPageEnd_Data, 0, When::kPage4},
    {u"EndPage", u"bPageEndCommandLength_Data", PIDX_wPageEndCommandLength_Data, 0, When::kPage4},
    {u"EndPage", u"cPageEndCommand_Data", PIDX_cPageEndCommand_Data, 512, When::kPage4},
    {u"Advanced", u"dwPaperUnit", PIDX_dwPaperUnit, 0, When::kSet2Page1, Range(1, 9999)},
    {u"Other", u"btErrRePrint", PIDX_bErrRePrint, 0, When::kSet2Page1, Range(0, 1)},
    {u"Advanced", u"dwCutterGroup", PIDX_dwCutterGroup, 0, When::kSet1Page1, Range(1, 999999)},
    {u"Other", u"btPause", PIDX_bPause, 0, When::kSet1Page1, MaskBit(PIDX_bPauseMask)},
    {u"Other", u"btBackFeed", PIDX_bBackFeed, 0, When::kSet1Page1, MaskBit(PIDX_bBackFeedMask)},
    {u"Other", u"dwInterval", PIDX_dwInterval, 0, When::kSet1Page1, Range(0, 999999)},
    {u"Other", u"btZip", PIDX_bZip, 0, When::kSet1Page1, MaskBit(PIDX_bZipMask)},
    {u"Other", u"btCancelBeforePrint", PIDX_bCancelBeforePrint, 0, When::kSet1Page1},
};

struct RecordRow {
  const char16_t* key;
  int propertyId;
  int bufferSize;
  int commandSet;  // 0 both languages
};

constexpr RecordRow kBarcodeRows[] = {
    {u"Name", PIDX_strBarCodeFontName, 80, 0},
    {u"btType", PIDX_bBarcodeType, 0, 0},
    {u"btCheckDigit", PIDX_bCheckDigit, 0, 0},
    {u"btRotation", PIDX_bRotation, 0, 0},
    {u"btXDimensions", PIDX_bXDimensions, 0, 0},
    {u"dbYDimensions", PIDX_dbYDimensions, 0, 0},
    {u"btFontHeight", PIDX_bFontHeight, 0, 0},
    {u"btHumanReadable", PIDX_bHumanReadable, 0, 0},
    {u"btPDF417NarrowWidth", PIDX_bPDF417NarrowWidth, 0, 0},
    {u"btPDF417SymbolHeight", PIDX_bPDF417SymbolHeight, 0, 0},
    {u"btPDF417Security", PIDX_bPDF417Security, 0, 0},
    {u"btPDF417Columns", PIDX_bPDF417Columns, 0, 0},
    {u"btPDF417Rows", PIDX_bPDF417Rows, 0, 0},
    {u"btMaxicodeMode", PIDX_bMaxicodeMode, 0, 0},
    {u"btRatio", PIDX_bRatio, 0, 0},
    {u"bQRType", PIDX_bQRType, 0, 0},
    {u"btQRErrorLevel", PIDX_bQRErrorLevel, 0, 0},
    {u"btQRMask", PIDX_bQRMask, 0, 0},
    {u"btDatamatrixWidth", PIDX_bDatamatrixWidth, 0, property::kCommandSetKovz},
    {u"btDatamatrixNoOfCellA", PIDX_bDatamatrixNoOfCellA, 0, property::kCommandSetKovz},
    {u"btDatamatrixNoOfCellB", PIDX_bDatamatrixNoOfCellB, 0, property::kCommandSetKovz},
    {u"btDatamatrixECC", PIDX_bDatamatrixECC, 0, property::kCommandSetKovz},
    {u"btDatamatrixFormatID", PIDX_bDatamatrixFormatID, 0, property::kCommandSetKovz},
    {u"btPDF417Truncate", PIDX_bPDF417Truncate, 0, property::kCommandSetKova},
};

constexpr RecordRow kCommandFontRows[] = {
    {u"Name", PIDX_strCMDFontName, 80, 0},
    {u"btCMDPrefixType", PIDX_bCMDPrefixType, 0, 0},
    {u"btCMDPostfixType", PIDX_bCMDPostfixType, 0, 0},
    {u"btCMDPosition", PIDX_bCMDPosition, 0, 0},
    {u"btCMDMergeType", PIDX_bCMDMergeType, 0, 0},
    {u"strCMDPrefixData", PIDX_strCMDPrefixData, 524, 0},
    {u"strCMDPostfixData", PIDX_strCMDPostfixData, 524, 0},
    {u"wCMDPrefixDataLength", PIDX_wCMDPrefixDataLength, 0, 0},
    {u"wCMDPostfixDataLength", PIDX_wCMDPostfixDataLength, 0, 0},
};

// PresetName is carried for the user presets only.
constexpr RecordRow kPresetRows[] = {
    {u"PresetName", PIDX_strPresetName, 40, 0},
    {u"iHalftoneMethod", PIDX_iHalftoneMethod, 0, 0},
    {u"iColorToGrayMethod", PIDX_iColorToGrayMethod, 0, 0},
    {u"iSharpening", PIDX_iSharpening, 0, 0},
    {u"iBrightness", PIDX_iBrightness, 0, 0},
    {u"iContrast", PIDX_iContrast, 0, 0},
    {u"iParaMethod", PIDX_iParaMethod, 0, 0},
    {u"iParaMaxGray", PIDX_iParaMaxGray, 0, 0},
    {u"iParaLevel", PIDX_iParaLevel, 0, 0},
    {u"iParaGlobalThresh", PIDX_iParaGlobalThresh, 0, 0},
    {u"iParaBlockSize", PIDX_iParaBlockSize, 0, 0},
    {u"iParaAdjustValue", PIDX_iParaAdjustValue, 0, 0},
    {u"iParaLowThreshold", PIDX_iParaLowThreshold, 0, 0},
    {u"iParaHighThreshold", PIDX_iParaHighThreshold, 0, 0},
    {u"iParaBackgroundGray", PIDX_iParaBackgroundGray, 0, 0},
    {u"iParaThreshold", PIDX_iParaThreshold, 0, 0},
    {u"iImageType", PIDX_iImageType, 0, 0},
    {u"fParaRGBMinValueRatio", PIDX_fParaRGBMinValueRatio, 0, 0},
    {u"fParaBorderEnhance", PIDX_fParaBorderEnhance, 0, 0},
    {u"fParaBrightEnhance", PIDX_fParaBrightEnhance, 0, 0},
};

constexpr int32_t kMissingInt = 0x7FFFFFFF;
constexpr DWORD kReadUnits = 257;
// Values are read with room to spare, so a value longer than any field
// allows is seen whole and refused rather than cut to fit.
constexpr DWORD kValueReadUnits = 2048;
// Bytes of the widest text or byte property a record holds.
constexpr int kPropertyBufferBytes = 524;

std::u16string Numbered(const char16_t* stem, int n) {
  return std::u16string(stem) + kov::Utf8ToUtf16(std::to_string(n));
}

std::u16string FromAscii(const char* text) { return kov::Utf8ToUtf16(text); }

// Bytes of the ANSI code page to UTF-16 and back.
std::u16string AnsiToWide(const std::string& bytes) { return kov::AnsiToUtf16(bytes); }
std::string WideToAnsi(const std::u16string& text) { return kov::Utf16ToAnsi(text); }

// The profile reader drops one pair of enclosing quotes, double or single.
bool HasEnclosingQuotes(std::u16string_view value) {
  return value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front();
}

// A value the profile reader would change (blanks at either end, or a pair
// of enclosing quotes) is written inside quotes, which the reader strips.
std::u16string Protected(const std::u16string& value) {
  if (value.empty()) return value;
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  const bool edgeBlank = blank(value.front()) || blank(value.back());
  return edgeBlank || HasEnclosingQuotes(value) ? u"\"" + value + u"\"" : value;
}

std::u16string FormatDecimal(double v) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.3f", v);
  return FromAscii(text);
}

}  // namespace

ValueClass ClassOf(int propertyId) {
  switch (propertyId / 1000 * 1000) {
    case 0: case 1000: case 2000: case 3000: case 32000: case 33000: case 34000:
    case 36000: case 37000: case 46000:
      return ValueClass::kInteger;
    case 4000: return ValueClass::kFloat;
    case 5000: return ValueClass::kDouble;
    case 44000: return ValueClass::kText;
    case 45000: return ValueClass::kBytes;
    default: return ValueClass::kNone;
  }
}

std::u16string WithSettingsExtension(const std::u16string& path) {
  static const std::u16string kExtension = u".drvs";
  const std::size_t at = path.find(kExtension);
  if (at != std::u16string::npos && at + kExtension.size() == path.size()) return path;
  return path + kExtension;
}

int FileCommandSet(const std::u16string& path, bool chosenAsDs) {
  if (chosenAsDs) return property::kCommandSetKovz;
  return static_cast<int>(
      GetPrivateProfileIntW(u"DriverInfo", u"btCommandSet", 255, path.c_str()));
}

// ---- Entries -----------------------------------------------------------------

SettingsEntry& SettingsFile::Add(int propertyId, const std::u16string& section,
                                 const std::u16string& key, int index, int bufferSize) {
  SettingsEntry e;
  e.propertyId = propertyId;
  e.section = section;
  e.key = key;
  e.index = index;
  e.bufferSize = bufferSize;
  m_entries.push_back(std::move(e));
  return m_entries.back();
}

int PrinterCommandSet(CPrinter* printer) {
  int32_t set = 0;
  if (printer != nullptr) printer->GetPropertyData(PIDX_bCommandSet, &set, 0);
  return set & 0xFF;
}

int SettingsFile::CommandSet() { return PrinterCommandSet(m_site.Printer()); }

const std::u16string* SettingsFile::FileValue(const std::u16string& section, std::u16string_view key) {
  std::u16string name = section;
  for (char16_t& c : name) c = kov::U16ToUpper(c);
  auto it = m_sections.find(name);
  if (it == m_sections.end()) {
    // The section's "key=value" lines.
    std::vector<std::pair<std::u16string, std::u16string>> lines;
    const std::u16string list = kov::GetProfileSection(section, m_path);
    for (const WCHAR* p = list.c_str(); *p != 0; p += kov::U16Len(p) + 1) {
      const std::u16string line = p;
      const std::size_t eq = line.find(u'=');
      if (eq == std::u16string::npos) continue;
      std::u16string value = line.substr(eq + 1);
      if (HasEnclosingQuotes(value)) value = value.substr(1, value.size() - 2);
      lines.emplace_back(line.substr(0, eq), std::move(value));
    }
    it = m_sections.emplace(std::move(name), std::move(lines)).first;
  }
  for (const auto& [k, v] : it->second)
    if (kov::U16EqualNoCase(k, key)) return &v;
  return nullptr;
}

int SettingsFile::ReadFileInt(const std::u16string& section, std::u16string_view key, int fallback) {
  const std::u16string* value = FileValue(section, key);
  if (value == nullptr || value->empty()) return fallback;
  return static_cast<int>(kov::ProfileTextToInt(*value, fallback));
}

std::u16string SettingsFile::ReadFileText(const std::u16string& section, std::u16string_view key) {
  const std::u16string* value = FileValue(section, key);
  return value == nullptr ? std::u16string() : value->substr(0, kReadUnits - 1);
}

void SettingsFile::AddDriverEntries(bool withDriverInfo) {
  const int set = CommandSet();
  for (const MainRow& row : kMainRows) {
    bool carried = false;
    switch (row.when) {
      case When::kDriverInfo: carried = withDriverInfo; break;
      case When::kPage0: carried = m_site.HasPage(kStocksPage); break;
      case When::kPage1: carried = m_site.HasPage(kAdvancedPage); break;
      case When::kPage4: carried = m_site.HasPage(kCustomCommandPage); break;
      case When::kPage8: carried = m_site.HasPage(kLanguagePage); break;
      case When::kSet1Page1:
        carried = set == property::kCommandSetKovz && m_site.HasPage(kAdvancedPage);
        break;
      case When::kSet2Page1:
        carried = set == property::kCommandSetKova && m_site.HasPage(kAdvancedPage);
        break;
    }
    if (carried) Add(row.propertyId, row.section, row.key, 0, row.bufferSize).rule = row.rule;
  }
}

void SettingsFile::AddBarcodeEntries(int count) {
  if (!m_site.HasPage(kBarcodePage)) return;
  // The table has twelve records; a file's count outside 0..12 is taken as
  // the nearest bound, so neither the loop nor the stored count runs past it.
  count = std::clamp(count, 0, kMaxFontRecords);
  Add(PIDX_bBarCodeFontNumber, u"Barcode", u"dwBarcodeCount");
  const int set = CommandSet();
  for (int n = 1; n <= count; ++n) {
    const std::u16string section = Numbered(u"Barcode", n);
    for (const RecordRow& row : kBarcodeRows)
      if (row.commandSet == 0 || row.commandSet == set)
        Add(row.propertyId, section, row.key, n - 1, row.bufferSize);
  }
}

void SettingsFile::AddCommandFontEntries(int count) {
  if (!m_site.HasPage(kCommandFontPage)) return;
  count = std::clamp(count, 0, kMaxFontRecords);
  Add(PIDX_bCMDFontNumber, u"CommandFont", u"dwCMDFontCount");
  for (int n = 1; n <= count; ++n) {
    const std::u16string section = Numbered(u"CommandFont", n);
    for (const RecordRow& row : kCommandFontRows)
      Add(row.propertyId, section, row.key, n - 1, row.bufferSize);
  }
}

void SettingsFile::AddDitheringEntries(bool exporting) {
  if (!m_site.HasPage(kDitheringPage)) return;
  Add(PIDX_iPresetType, u"DitheringType", u"iPresetType");
  CPrinter* printer = m_site.Printer();
  for (int i = 0; i < kPresetSlots; ++i) {
    const std::u16string section = Numbered(u"DitheringType", i + 1);
    if (exporting) {
      int32_t kind = -1;
      if (printer != nullptr) printer->GetPropertyData(PIDX_iImageType, &kind, i);
      if (kind == -1) continue;
    } else if (ReadFileInt(section, u"iImageType", -2) == -2) {
      continue;
    }
    for (const RecordRow& row : kPresetRows) {
      if (row.propertyId == PIDX_strPresetName && i < kFirstUserPreset) continue;
      Add(row.propertyId, section, row.key, i, row.bufferSize);
    }
  }
}

void SettingsFile::AddPaperEntries() {
  if (!m_site.HasPage(kStocksPage)) return;
  Add(PIDX_strFormName, u"Paper", u"PaperSize", 0, 64);
  Add(PIDX_iPaperSize, u"Paper", u"PaperID");
  PaperList papers;
  m_site.BuildPaperList(papers);
  auto user = std::find_if(papers.begin(), papers.end(),
                           [](const PaperRecord& r) { return r.paperId == kUserDefinedPaperId; });
  if (user != papers.end()) papers.erase(user);
  SettingsEntry& count = Add(kPseudoIntegerId, u"Paper", u"dwCount");
  count.intValue = static_cast<int32_t>(papers.size());
  count.valid = 1;
  int n = 0;
  for (const PaperRecord& r : papers) {
    const std::u16string section = Numbered(u"Paper", ++n);
    SettingsEntry& name = Add(kPseudoTextId, section, u"Name");
    name.text = PaperName(r);
    name.valid = 1;
    const std::pair<const char16_t*, int32_t> sizes[] = {
        {u"width", r.width * 100},
        {u"height", r.height * 100},
        {u"left", r.left * 100},
        {u"right", (r.width - r.right) * 100},
        {u"top", r.top * 100},
        {u"bottom", (r.height - r.bottom) * 100},
    };
    for (const auto& [key, value] : sizes) {
      SettingsEntry& e = Add(kPseudoIntegerId, section, key);
      e.intValue = value;
      e.valid = 1;
    }
  }
}

void SettingsFile::ImportPapers() {
  if (!m_site.HasPage(kStocksPage)) return;
  PaperRecord wanted{};
  SetPaperName(wanted, ReadFileText(u"Paper", u"PaperSize"));
  if (ReadFileInt(u"Paper", u"PaperID", 0) == kUserDefinedPaperId) {
    SetPaperName(wanted, kUserDefinedPaperName);
    wanted.paperId = kUserDefinedPaperId;
    wanted.height = ReadFileInt(u"Paper", u"iCustomerPaperHeight", 0);
    wanted.width = ReadFileInt(u"Paper", u"iCustomerPaperWidth", 0);
  }
  // A count past the cap (or below 0) reads no further than the cap.
  const int count = std::clamp(ReadFileInt(u"Paper", u"dwCount", 0), 0, kMostPapers);
  if (count == 0) return;

  PaperList fromFile;
  for (int n = 1; n <= count; ++n) {
    const std::u16string section = Numbered(u"Paper", n);
    const std::u16string name = ReadFileText(section, u"Name");
    if (name.empty()) continue;
    PaperRecord r{};
    SetPaperName(r, name);
    r.width = ReadFileInt(section, u"width", 0);
    r.height = ReadFileInt(section, u"height", 0);
    r.left = ReadFileInt(section, u"left", 0);
    r.top = ReadFileInt(section, u"top", 0);
    r.bottom = ReadFileInt(section, u"bottom", 0);
    r.right = ReadFileInt(section, u"right", 0);
    fromFile.push_back(r);
  }

  // Each paper the printer has takes the first file record of its name not
  // taken yet; the records left become forms. The records are found by name
  // (not by a walk of the file's list for each paper): a file and a machine
  // may each hold thousands of papers.
  std::map<std::u16string, std::deque<std::size_t>> recordsByName;
  for (std::size_t i = 0; i < fromFile.size(); ++i)
    recordsByName[PaperNameKey(PaperName(fromFile[i]))].push_back(i);
  std::vector<bool> exists(fromFile.size(), false);
  PaperList existing;
  m_site.BuildPaperList(existing);
  for (const PaperRecord& paper : existing) {
    const auto same = recordsByName.find(PaperNameKey(PaperName(paper)));
    if (same == recordsByName.end() || same->second.empty()) continue;
    exists[same->second.front()] = true;
    same->second.pop_front();
  }
  for (std::size_t i = 0; i < fromFile.size(); ++i) {
    if (exists[i]) continue;
    const PaperRecord& r = fromFile[i];
    FormRecord form;
    form.name = PaperName(r);
    form.width = r.width;
    form.height = r.height;
    form.left = r.left;
    form.top = r.top;
    form.right = r.right;
    form.bottom = r.bottom;
    m_site.AddForm(form);
  }

  if (PaperName(wanted).empty()) return;
  if (wanted.paperId != kUserDefinedPaperId) {
    existing.clear();
    m_site.BuildPaperList(existing);
    for (const PaperRecord& paper : existing)
      if (SamePaperName(PaperName(paper), PaperName(wanted))) {
        m_site.SelectPaper(paper.paperId);
        break;
      }
    return;
  }
  if (CPrinter* printer = m_site.Printer()) {
    int32_t height = wanted.height, width = wanted.width;
    printer->SetPropertyData(PIDX_iPaperLength, &height, 0);
    printer->SetPropertyData(PIDX_iPaperWidth, &width, 0);
    printer->SetPropertyData(PIDX_iCustomerPaperHeight, &height, 0);
    printer->SetPropertyData(PIDX_iCustomerPaperWidth, &width, 0);
  }
  m_site.SelectPaper(kUserDefinedPaperId);
}

void SettingsFile::TransferOrientationAndLanguage(bool exporting) {
  if (exporting) {
    if (!m_site.HasPage(kStocksPage)) return;
    SettingsEntry& e = Add(kPseudoIntegerId, u"Option", u"btLandscape");
    e.propertyId = PIDX_iOrientation;  // an integer class, written only
    e.rule = {};
    e.intValue = m_site.GetOrientation();
    e.valid = 1;
    return;
  }
  // Only the two orientations and the two dialog languages are taken; any
  // other value leaves the setting as it is.
  if (m_site.HasPage(kStocksPage)) {
    const int v = ReadFileInt(u"Option", u"btLandscape", 255);
    if (v == 0 || v == 1) m_site.SwitchOrientation(v);
  }
  if (m_site.HasPage(kLanguagePage)) {
    const int l = ReadFileInt(u"Other", u"btLanguage", 255);
    if (l == 0 || l == 1) m_site.ApplyLanguage(l);
  }
}

// ---- Values ------------------------------------------------------------------

bool SettingsFile::CheckRule(const SettingsEntry& entry) const {
  CPrinter* printer = m_site.Printer();
  const property::PropertyReader read = [printer](int id, int64_t* value) {
    if (printer == nullptr) return false;
    int32_t v = 0;
    if (printer->GetPropertyData(id, &v, 0) != 0) return false;
    *value = v;
    return true;
  };
  switch (ClassOf(entry.propertyId)) {
    case ValueClass::kInteger:
      return property::CheckIntValue(entry.rule, entry.intValue, read).passes;
    case ValueClass::kFloat:
    case ValueClass::kDouble:
      return property::CheckDoubleValue(entry.rule, entry.doubleValue, read).passes;
    default:
      return true;
  }
}

void SettingsFile::ReadEntries() {
  for (SettingsEntry& e : m_entries) {
    const std::u16string& section = e.section;
    const std::u16string& key = e.key;
    const ValueClass cls = ClassOf(e.propertyId);
    if (cls == ValueClass::kNone) continue;
    bool read = false;
    if (cls == ValueClass::kInteger) {
      int32_t v = ReadFileInt(section, key, kMissingInt);
      read = v != kMissingInt;
      // The font tables have twelve records: a count outside 0..12 is taken
      // as the nearest bound, as it was when the records were listed.
      if (e.propertyId == PIDX_bBarCodeFontNumber || e.propertyId == PIDX_bCMDFontNumber)
        v = std::clamp(v, 0, kMaxFontRecords);
      if (read) e.intValue = v;
    } else {
      const std::u16string* found = FileValue(e.section, e.key);
      const std::u16string value =
          found != nullptr ? found->substr(0, kValueReadUnits - 1) : std::u16string(kMissingValue);
      read = value.find(kMissingValue) == std::u16string::npos;
      if (read) {
        if (cls == ValueClass::kFloat) {
          e.doubleValue = _wtof(value.c_str());
          e.floatValue = static_cast<float>(e.doubleValue);
        } else if (cls == ValueClass::kDouble) {
          e.doubleValue = _wtof(value.c_str());
        } else if (cls == ValueClass::kText) {
          read = value.size() <= kMaxFileTextUnits;
          if (read) e.text = value;
        } else {
          std::string bytes = WideToAnsi(value);
          read = bytes.size() <= kMaxFileCommandBytes;
          if (read) e.byteText = std::move(bytes);
        }
      }
    }
    e.valid = read && CheckRule(e) ? 1 : 0;
  }
}

void SettingsFile::FillFromCurrent() {
  CPrinter* printer = m_site.Printer();
  if (printer == nullptr) return;
  for (SettingsEntry& e : m_entries) {
    if (e.valid) continue;
    switch (ClassOf(e.propertyId)) {
      case ValueClass::kInteger:
        e.intValue = 0;
        printer->GetPropertyData(e.propertyId, &e.intValue, e.index);
        break;
      case ValueClass::kFloat:
        printer->GetPropertyData(e.propertyId, &e.floatValue, e.index);
        break;
      case ValueClass::kDouble:
        printer->GetPropertyData(e.propertyId, &e.doubleValue, e.index);
        break;
      case ValueClass::kText:
      case ValueClass::kBytes: {
        // One spare unit keeps a full field terminated here.
        alignas(WCHAR) BYTE buffer[kPropertyBufferBytes + 2] = {};
        const int size = std::clamp(e.bufferSize, 0, kPropertyBufferBytes);
        printer->GetPropertyString(e.propertyId, buffer, size, e.index);
        if (ClassOf(e.propertyId) == ValueClass::kText) {
          const auto* units = reinterpret_cast<const char16_t*>(buffer);
          e.text.assign(units, kov::U16LenBounded(units, static_cast<std::size_t>(size) / 2));
        } else {
          const auto* bytes = reinterpret_cast<const char*>(buffer);
          e.byteText.assign(bytes, strnlen(bytes, static_cast<std::size_t>(size)));
        }
        break;
      }
      case ValueClass::kNone:
        continue;
    }
    e.valid = 1;
  }
}

bool SettingsFile::WriteEntries() {
  // Each section whole, in the order of its first key, its keys in entry
  // order: the file a profile write per key would make.
  std::vector<std::pair<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>>> sections;
  for (const SettingsEntry& e : m_entries) {
    if (!e.valid) continue;
    std::u16string value;
    switch (ClassOf(e.propertyId)) {
      case ValueClass::kInteger: value = FromAscii(std::to_string(e.intValue).c_str()); break;
      case ValueClass::kFloat: value = FormatDecimal(e.floatValue); break;
      case ValueClass::kDouble: value = FormatDecimal(e.doubleValue); break;
      case ValueClass::kText: value = Protected(e.text); break;
      case ValueClass::kBytes: value = Protected(AnsiToWide(e.byteText)); break;
      case ValueClass::kNone: continue;
    }
    // A line break would start a line nobody wrote, and a NUL would end the
    // line for a reader: such a value is not written, and it is named.
    if (value.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string::npos) {
      const std::u16string line = u"Settings file " + m_path + u": [" + e.section + u"] " + e.key +
                                  u" is left out (its value holds a line break or a NUL, which a "
                                  u"settings file cannot carry)\n";
      OutputDebugStringW(line.c_str());
      continue;
    }
    auto sec = std::find_if(sections.begin(), sections.end(),
                            [&](const auto& s) { return kov::U16EqualNoCase(s.first, e.section); });
    if (sec == sections.end()) sec = sections.insert(sections.end(), {e.section, {}});
    auto line = std::find_if(sec->second.begin(), sec->second.end(),
                             [&](const auto& l) { return kov::U16EqualNoCase(l.first, e.key); });
    if (line != sec->second.end())
      line->second = value;
    else
      sec->second.emplace_back(e.key, value);
  }
  // The file is UTF-16 (a byte-order mark, so profile readers and writers
  // keep that form): names and commands in any script survive the round
  // trip. It is made in memory and written with one call, not a profile
  // write per section, each of which would read and replace the whole file.
  std::u16string text = u"\uFEFF";
  for (const auto& [name, lines] : sections) {
    text += u"[" + name + u"]\r\n";
    for (const auto& [key, value] : lines) text += key + u"=" + value + u"\r\n";
  }
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  // Written beside the file and renamed over it, so the user's file is the
  // old one or the new one whole, never a part, whatever stops the export.
  // The temporary is a new file of a name no other writer uses (CREATE_NEW
  // takes no existing file or link), as the folder may be one every user
  // can write to.
  static unsigned counter = 0;
  std::u16string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = m_path + u".tmp" + FromAscii(std::to_string(GetCurrentProcessId()).c_str()) + u"_" +
                FromAscii(std::to_string(counter++).c_str());
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL wrote = bytes.size() <= 0xFFFFFFFFu &&
                     WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  DWORD error = wrote ? ERROR_SUCCESS : GetLastError();
  const BOOL closed = CloseHandle(file);
  if (error == ERROR_SUCCESS && !closed) error = GetLastError();
  if (error == ERROR_SUCCESS && written != bytes.size()) error = ERROR_WRITE_FAULT;
  if (error == ERROR_SUCCESS && !MoveFileExW(temporary.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING))
    error = GetLastError();
  if (error != ERROR_SUCCESS) {
    DeleteFileW(temporary.c_str());
    SetLastError(error);  // the caller says why (a full disk as such)
    return false;
  }
  return true;
}

void SettingsFile::ApplyEntries() {
  CPrinter* printer = m_site.Printer();
  if (printer == nullptr) return;
  for (SettingsEntry& e : m_entries) {
    if (!e.valid) continue;
    switch (ClassOf(e.propertyId)) {
      case ValueClass::kInteger:
        printer->SetPropertyData(e.propertyId, &e.intValue, e.index);
        break;
      case ValueClass::kFloat:
        printer->SetPropertyData(e.propertyId, &e.floatValue, e.index);
        break;
      case ValueClass::kDouble:
        printer->SetPropertyData(e.propertyId, &e.doubleValue, e.index);
        break;
      case ValueClass::kText: {
        // The field is bufferSize bytes. Its readers expect a terminator, so
        // a text is cut to the field less one unit; a preset name's readers
        // take at most its 20 units, so it may fill its field.
        const int size = std::clamp(e.bufferSize, 0, kPropertyBufferBytes);
        std::size_t units = static_cast<std::size_t>(size) / 2;
        if (e.propertyId != PIDX_strPresetName && units > 0) --units;
        char16_t staging[kPropertyBufferBytes / 2 + 1] = {};
        std::copy_n(e.text.data(), std::min(e.text.size(), units), staging);
        printer->SetPropertyString(e.propertyId, staging, size, e.index);
        break;
      }
      case ValueClass::kBytes: {
        char buffer[kPropertyBufferBytes] = {};
        const int size = std::clamp(e.bufferSize, 0, kPropertyBufferBytes);
        std::copy_n(e.byteText.data(), std::min<std::size_t>(e.byteText.size(), size), buffer);
        printer->SetPropertyString(e.propertyId, buffer, size, e.index);
        break;
      }
      case ValueClass::kNone:
        break;
    }
  }
}

// ---- The two directions ---------------------------------------------------------

bool SettingsFile::Export(const std::u16string& path) {
  m_path = path;
  m_sections.clear();
  // An older file at the path is replaced only by a whole new one (see
  // WriteEntries): a failed export leaves it as it was.
  ClearEntries();
  CPrinter* printer = m_site.Printer();
  int32_t barcodes = 0, commandFonts = 0;
  if (printer != nullptr) {
    printer->GetPropertyData(PIDX_bBarCodeFontNumber, &barcodes, 0);
    printer->GetPropertyData(PIDX_bCMDFontNumber, &commandFonts, 0);
  }
  AddDriverEntries(true);
  AddBarcodeEntries(barcodes & 0xFF);
  AddCommandFontEntries(commandFonts & 0xFF);
  AddDitheringEntries(true);
  AddPaperEntries();
  TransferOrientationAndLanguage(true);
  FillFromCurrent();
  return WriteEntries();
}

void SettingsFile::Import(const std::u16string& path) {
  const kov::ProfileReadScope series;  // the file looked at once for the whole import
  m_path = path;
  m_sections.clear();
  ClearEntries();
  AddDriverEntries(false);
  AddBarcodeEntries(ReadFileInt(u"Barcode", u"dwBarcodeCount", 0));
  AddCommandFontEntries(ReadFileInt(u"CommandFont", u"dwCMDFontCount", 0));
  if (ReadFileInt(u"DitheringType1", u"iImageType", -2) != -2) {
    // The file's presets replace the user presets: slots it does not fill
    // are empty afterwards.
    if (CPrinter* printer = m_site.Printer()) {
      for (int i = kFirstUserPreset; i < kPresetSlots; ++i) {
        int32_t empty = -1;
        BYTE name[40] = {};
        printer->SetPropertyData(PIDX_iImageType, &empty, i);
        printer->SetPropertyString(PIDX_strPresetName, name, sizeof(name), i);
      }
    }
    AddDitheringEntries(false);
  }
  ImportPapers();
  TransferOrientationAndLanguage(false);
  ReadEntries();
  ReportLeftOut();
  ApplyEntries();
}

void SettingsFile::ReportLeftOut() {
  for (const SettingsEntry& e : m_entries) {
    if (e.valid) continue;
    const std::u16string* value = FileValue(e.section, e.key);
    if (value == nullptr) continue;  // not in the file: the setting simply stays
    const std::u16string shown = value->size() > 64 ? value->substr(0, 64) + u"..." : *value;
    const std::u16string line = u"Settings file " + m_path + u": [" + e.section + u"] " + e.key +
                                u"=" + shown + u" is left out (a value this printer does not take)\n";
    OutputDebugStringW(line.c_str());
  }
}

}  // namespace kov::settings
