// Settings files: the driver settings of the handed-over DEVMODE written to
// a ".drvs" profile file, and read back into the DEVMODE of the same or
// another printer of the same printer language.
//
// The file is built from a list of settings entries, one per key, in the
// order below; sections appear in the order of their first key.
//   [DriverInfo]   device name and printer language (export only)
//   [Option] [Advanced] [Paper] [Other]   print settings (advanced page)
//   [StartDoc] [StartPage] [EndDoc] [EndPage]   custom commands
//   [Barcode], [Barcode<n>]           barcode fonts
//   [CommandFont], [CommandFont<n>]   command fonts
//   [DitheringType], [DitheringType<n>]   halftone presets in use
//   [Paper] PaperSize/PaperID/dwCount, [Paper<n>]   the printer's papers with
//                                     their forms, in thousandths of a mm
//   [Option] btLandscape              orientation
//
// A value read from a file passes its row's import rule (a range or a bit of
// the model's mask, 255 always passing) before it is applied; a missing or
// refused value leaves its setting as it was, and a refused one is named on
// the debug output.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "barcode/barcodeui/settings/settings_entry.h"
#include "platform/base/win_types.h"

class CPrinter;
class COemUI;
// The paper list of the paper services (paper/paper_record.h), which this
// header does not include: its Unidrv records clash with the window kit's.
struct PaperRecord;
using PaperList = std::vector<PaperRecord>;

namespace kov::settings {

// Document page slots whose values a file carries.
enum PageSlot : int {
  kStocksPage = 0,
  kAdvancedPage = 1,
  kDitheringPage = 2,
  kBarcodePage = 3,
  kCustomCommandPage = 4,
  kCommandFontPage = 5,
  kLanguagePage = 8,
};

// Records a file may carry: twelve per font table. Its paper sections are
// read up to the most papers a printer's list holds (kMostPapers), so every
// section an export writes comes back.
constexpr int kMaxFontRecords = 12;
constexpr int kPresetSlots = 8;
constexpr int kFirstUserPreset = 5;

// A user form to add: the spooler form's size and printable area, in
// thousandths of a millimetre.
// The printer's command language (its low byte); 0 without a printer.
int PrinterCommandSet(CPrinter* printer);

struct FormRecord {
  std::u16string name;
  int32_t width = 0, height = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// What an export and import need of the sheet around them.
class SettingsSite {
 public:
  virtual ~SettingsSite() = default;
  virtual CPrinter* Printer() = 0;
  // The document page of the slot exists.
  virtual bool HasPage(int slot) = 0;
  virtual void BuildPaperList(PaperList& list) = 0;
  // Adds a user form to the printer's spooler; the result is not needed.
  virtual void AddForm(const FormRecord& form) = 0;
  // Makes the paper of that id the chosen one (the paper-stock page's choice).
  virtual void SelectPaper(WORD paperId) = 0;
  // 0 portrait, 1 landscape.
  virtual int GetOrientation() = 0;
  // Called with 0 or 1 only.
  virtual void SwitchOrientation(int orientation) = 0;
  // Switches the dialogs' language; called with 0 (Chinese) or 1 (English) only.
  virtual void ApplyLanguage(int language) = 0;
};

// The site of a UI plug-in object: its printer object, document pages,
// papers and printer handle; the paper choice and the language go to the
// paper-stock and language pages, the orientation through the option bridge.
class OemUiSettingsSite : public SettingsSite {
 public:
  explicit OemUiSettingsSite(COemUI* owner) : m_owner(owner) {}
  CPrinter* Printer() override;
  bool HasPage(int slot) override;
  void BuildPaperList(PaperList& list) override;
  void AddForm(const FormRecord& form) override;

  // The owner's printer name, UI language and printer language (0 without
  // an owner or printer).
  std::u16string PrinterName() const;
  int Language() const;
  int CommandSet() const;
  void SelectPaper(WORD paperId) override;
  int GetOrientation() override;
  void SwitchOrientation(int orientation) override;
  void ApplyLanguage(int language) override;

 private:
  COemUI* m_owner;
};

class SettingsFile {
 public:
  explicit SettingsFile(SettingsSite& site) : m_site(site) {}

  // The whole export: the file is made anew (UTF-16, so every name
  // survives). False when the file cannot be created or written whole;
  // nothing of it is left then.
  bool Export(const std::u16string& path);
  // The whole import (after the caller checked the file's language).
  void Import(const std::u16string& path);

  // The steps, in the order Export and Import run them.
  void ClearEntries() { m_entries.clear(); }
  void AddDriverEntries(bool withDriverInfo);
  void AddBarcodeEntries(int count);
  void AddCommandFontEntries(int count);
  void AddDitheringEntries(bool exporting);
  void AddPaperEntries();
  void ImportPapers();
  void TransferOrientationAndLanguage(bool exporting);
  void ReadEntries();
  bool CheckRule(const SettingsEntry& entry) const;
  // Names every value the file holds that ReadEntries refused (debug output).
  void ReportLeftOut();
  void FillFromCurrent();
  bool WriteEntries();
  void ApplyEntries();

  const std::vector<SettingsEntry>& Entries() const { return m_entries; }
  const std::u16string& Path() const { return m_path; }
  void SetPath(const std::u16string& path) { m_path = path; }

 private:
  SettingsEntry& Add(int propertyId, const std::u16string& section, const std::u16string& key,
                     int index = 0, int bufferSize = 0);
  int CommandSet();
  // The file's values, a section at a time (one profile call a section):
  // the first key of that name in the first section of that name, unquoted
  // as the profile reader answers it; nothing when either is missing.
  const std::u16string* FileValue(const std::u16string& section, std::u16string_view key);
  // As GetPrivateProfileIntW / GetPrivateProfileStringW (256 units) answer.
  int ReadFileInt(const std::u16string& section, std::u16string_view key, int fallback);
  std::u16string ReadFileText(const std::u16string& section, std::u16string_view key);

  SettingsSite& m_site;
  std::u16string m_path;
  std::vector<SettingsEntry> m_entries;
  // Sections read from the file, by upper-case name: key and value lines.
  std::map<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>> m_sections;
};

// The language a file says it is for: 1 (KOVZ) when it was chosen as a ".ds"
// file, else [DriverInfo] btCommandSet (255 when missing).
int FileCommandSet(const std::u16string& path, bool chosenAsDs);

// An export path as the dialog answered it, with ".drvs" appended unless
// its first ".drvs" ends it.
std::u16string WithSettingsExtension(const std::u16string& path);

}  // namespace kov::settings
