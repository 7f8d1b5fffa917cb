// The "Import/Export" document page: saves the driver settings of the
// handed-over DEVMODE into a settings file and loads them from one.
#pragma once

#include <string>

#include "barcode/barcodeui/pages/owned_page.h"
#include "barcode/barcodeui/settings/settings_file.h"

// Units of the file dialogs' path buffer.
constexpr std::size_t kSettingsPathUnits = 260;

class CDocPage_Import : public COwnedPage {
 public:
  explicit CDocPage_Import(COemUI& owner);
  ~CDocPage_Import() override;

  const MessageMap* GetMessageMap() const override;
  INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // Asks for the file (save dialog for an export, open dialog for an
  // import); true when a usable file was chosen, its path then in
  // SettingsPath(). An import file of another printer language is refused
  // with a message.
  bool ChooseSettingsFile(bool import);
  void OnExport();
  void OnImport();

  const std::u16string& SettingsPath() const { return m_settingsPath; }
  kov::settings::OemUiSettingsSite& Site() { return m_site; }
  kov::settings::SettingsFile& File() { return m_file; }

 private:
  void RefreshTexts();

  kov::settings::OemUiSettingsSite m_site;
  std::u16string m_settingsPath;
  kov::settings::SettingsFile m_file;
};

// The dialog's file buffer preset with a path: at most 259 units and a
// terminator (a path grown by ".drvs" may be longer than the buffer).
void PresetPathBuffer(WCHAR (&buffer)[kSettingsPathUnits], const std::u16string& path);
