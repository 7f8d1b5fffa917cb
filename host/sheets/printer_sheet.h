// A printer's property sheet as Unidrv's UI side and the common property
// sheet UI open it: the document sheet (printing preferences) or the device
// sheet (the printer's properties), with Unidrv's two standard tabs unless
// the plug-in hides them, and the plug-in's pages added through the sheet's
// function (add a page, set the start page, set the result).
//
// Opening: a plug-in object with the chosen helpers published, the DEVMODE
// (document: the user's, level 9; device: the printer's, level 2) handed to
// CommonUIProp, then the plug-in's DocumentPropertySheets or
// DevicePropertySheets with INIT and GET_INFO_HEADER, then the sheet window
// ("<printer> Printing Preferences" / "<printer> Properties"), modeless.
// Once every page accepted an Apply or OK, the plug-in hears SET_RESULT and
// the DEVMODE is stored (document: level 9, device: level 2); Cancel stores
// nothing. After the sheet's windows are gone the plug-in hears DESTROY.
//
// Each sheet belongs to a simulated process (its executable and id); acting
// on a sheet makes its process the running one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/unidrv/ui/unidrv_ui_host.h"
#include "platform/ddk/compstui.h"
#include "platform/user/prsht.h"

namespace kovhost {

enum class SheetKind { kDocument, kDevice };
// What Unidrv publishes to the plug-in.
enum class PublishedHelper { kCore, kDriverUI, kNone };

struct SheetSetup {
  SheetKind kind = SheetKind::kDocument;
  PublishedHelper helper = PublishedHelper::kCore;
  std::string hostExe = "explorer.exe";  // the simulated process's executable
  DWORD processId = 0;                   // 0: the running program's own id
  int language = -1;                     // PIDX_bLanguage the sheet opens with (-1: as stored)
  std::string runtimeDir;
};

// The printer's own DEVMODE (level 2) in the plug-in's layout; a fresh one
// when the printer has none.
std::vector<BYTE> PrinterDevMode(UnidrvUiHost& host);
// Stores dm as the printer's own DEVMODE (SetPrinterW level 2).
void StorePrinterDevMode(UnidrvUiHost& host, const std::vector<BYTE>& dm);
// The titles of Unidrv's own two pages of a sheet of that kind, left to
// right (shown unless the plug-in hides them).
std::vector<std::u16string> StandardTabTitles(SheetKind kind);
// The titles of a sheet window's tabs, left to right.
std::vector<std::u16string> TabTitles(HWND sheet);
// The titles of the printer's sheet opened as setup says but in language
// (PIDX_bLanguage: 1 English, 0 Chinese), left to right: the pages come in
// the same order in both, so a title in either names the same page. The
// sheet is closed again; nothing is stored.
std::vector<std::u16string> TabTitlesIn(const std::u16string& printerName, SheetSetup setup, int language);

class PrinterSheet {
 public:
  // Lines of what the sheet's owner saw ("SET_RESULT ...", "STORED ...").
  using Log = std::function<void(const std::string& line)>;

  PrinterSheet(const std::u16string& printerName, const SheetSetup& setup, Log log = nullptr);
  ~PrinterSheet();
  PrinterSheet(const PrinterSheet&) = delete;
  PrinterSheet& operator=(const PrinterSheet&) = delete;

  // Opens the sheet; throws HostError when the plug-in refuses it.
  void Open();
  bool IsOpen() const;
  HWND Window() const { return m_window; }
  std::u16string Title() const;
  // Unidrv's tabs before the plug-in's (0 when the plug-in hid them).
  int StandardTabs() const { return m_standardTabs; }
  // The template ids of the plug-in's pages in the order added (0 for a
  // page from a template in memory).
  const std::vector<UINT>& PluginTemplates() const { return m_addedTemplates; }
  // Shows tab index (0 the first) as a click on it does.
  bool SelectTab(int index);

  // The buttons, clicked as a person clicks them (the focus moves to the
  // button first, so a field stored when it is left is stored). Apply and OK
  // answer whether the settings were stored.
  bool Apply();
  bool Ok();
  void Cancel();
  // Closes the sheet as its close box does (Cancel), if it is open; once
  // its windows are gone (also after a key closed it) the plug-in hears
  // DESTROY.
  void Close();

  // Makes the sheet's simulated process the running one.
  void MakeCurrent() const;
  // The sheet's DEVMODE as it is now (public part and private record).
  std::vector<BYTE> DevModeImage() const;
  IPrintOemUI2* Plugin() const { return m_plugin; }
  UnidrvUiHost& Host() { return *m_host; }
  const SheetSetup& Setup() const { return m_setup; }
  bool Applied() const { return m_stores > 0; }

 private:
  static LONG_PTR CALLBACK_ComPropSheet(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2);
  LONG_PTR ComPropSheet(UINT function, LPARAM lParam1, LPARAM lParam2);
  HRESULT CallPlugin(WORD reason, LPARAM lParam, ULONG_PTR* result);
  void OnApplied(bool closing);
  void Finish();
  void StandardPages(std::vector<HPROPSHEETPAGE>* pages);
  void Say(const std::string& line) const;

  std::u16string m_printerName;
  SheetSetup m_setup;
  Log m_log;
  DWORD m_pid = 0;
  std::unique_ptr<UnidrvUiHost> m_host;
  IPrintOemUI2* m_plugin = nullptr;
  std::unique_ptr<DocumentSheet> m_dm;
  OEMUIPSPARAM m_param{};
  std::vector<HPROPSHEETPAGE> m_pluginPages;  // owned until the sheet takes them
  std::vector<HPROPSHEETPAGE> m_addedPages;   // every page the plug-in added, in order
  std::vector<UINT> m_addedTemplates;
  std::vector<std::vector<BYTE>> m_standardTemplates;
  HPROPSHEETPAGE m_startPage = nullptr;
  int m_standardTabs = 0;
  HWND m_window = nullptr;
  bool m_initDone = false;
  bool m_destroyed = false;
  int m_stores = 0;
};

}  // namespace kovhost
