// A page of the UI plug-in in a modeless property sheet of the window
// engine, over a printer "P" of a given model whose DEVMODE buffers the test
// keeps: the page is driven through its messages (picks, typing, clicks,
// focus) and judged by the stored properties, the sheet's PSM_CHANGED log,
// the controls and the spooler's jobs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "barcode/barcodeui/window/window_kit.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/spooler/jobs.h"
#include "platform/user/prsht.h"
#include "tests/barcodeui/page_sheet.h"
#include "tests/barcodeui_advanced/plugin_side.h"

namespace page_test {

// UI language property values.
constexpr BYTE kChinese = 0;
constexpr BYTE kEnglish = 1;

class PageFixture {
 public:
  explicit PageFixture(const std::u16string& model) : plugin(NewPluginSide(model)) {
    kov::ui::ResetEngine();
    kov::ResetJobCallsForTesting();
  }
  ~PageFixture() {
    if (sheet) DestroyWindow(sheet);
    delete page;
    kov::ui::ResetEngine();
    kov::ResetJobCallsForTesting();
    DeletePluginSide(plugin);
  }
  PageFixture(const PageFixture&) = delete;
  PageFixture& operator=(const PageFixture&) = delete;

  // The plug-in object the pages take as their owner.
  COemUI* Owner() const { return PluginOwner(plugin); }
  CPrinter* Printer() const { return PluginPrinter(plugin); }
  HANDLE PrinterHandle() const { return PluginPrinterHandle(plugin); }
  void SetLanguage(BYTE language) { PluginSetLanguage(plugin, language); }
  // The host path of a Windows path of the machine.
  std::string Host(const std::string& windowsPath) const { return PluginHostPath(plugin, windowsPath); }

  template <class T>
  T Get(int id) {
    T v{};
    Printer()->GetPropertyData(id, &v, 0);
    return v;
  }
  template <class T>
  void Set(int id, T v) {
    ASSERT_EQ(Printer()->SetPropertyData(id, &v, 0), 0) << "property " << id;
  }

  // Opens a sheet with the page (created and shown as the sheet's first).
  void Open(CPropertyPage* p) {
    page = p;
    sheet = ui_test::OpenPageSheet(page, u"P Printing Preferences");
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(page->GetHwnd(), nullptr);
  }
  // Shows the page again (another tab and back).
  void Reshow() {
    ShowWindow(page->GetHwnd(), SW_HIDE);
    ShowWindow(page->GetHwnd(), SW_SHOW);
  }

  HWND Item(int id) const { return GetDlgItem(page->GetHwnd(), id); }
  std::u16string Text(int id) const {
    WCHAR buf[512] = {};
    GetWindowTextW(Item(id), buf, 512);
    return buf;
  }
  // Types into a field as a person does: focus, empty it, type.
  void Type(int id, const std::u16string& text) {
    SetFocus(Item(id));
    SetWindowTextW(Item(id), u"");
    if (!text.empty()) kov::ui::TypeText(Item(id), text);
  }
  // Moves the focus away from a field (EN_KILLFOCUS).
  void Leave() { SetFocus(Item(1383)); }
  std::vector<std::u16string> Entries(int id) const {
    std::vector<std::u16string> out;
    const bool list = ClassOf(id) == u"ListBox";
    const LRESULT n = SendMessageW(Item(id), list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR buf[256] = {};
      SendMessageW(Item(id), list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
      out.push_back(buf);
    }
    return out;
  }
  int Selection(int id) const {
    const bool list = ClassOf(id) == u"ListBox";
    return static_cast<int>(SendMessageW(Item(id), list ? LB_GETCURSEL : CB_GETCURSEL, 0, 0));
  }
  std::u16string ClassOf(int id) const {
    WCHAR cls[32] = {};
    GetClassNameW(Item(id), cls, 32);
    return cls;
  }
  int Changes() const {
    int n = 0;
    for (const std::string& line : kov::ui::SheetLog(sheet)) n += line.rfind("PSM_CHANGED", 0) == 0;
    return n;
  }
  // The jobs the spooler recorded, bytes included.
  struct Job {
    std::u16string name, datatype;
    std::string bytes;
    bool ended;
  };
  std::vector<Job> Jobs() const {
    std::vector<Job> out;
    for (const kov::JobRecord& r : kov::ListJobs()) out.push_back({r.document, r.datatype, kov::JobData(r.id), r.ended});
    return out;
  }

  PluginSide* plugin;
  CPropertyPage* page = nullptr;
  HWND sheet = nullptr;
};

}  // namespace page_test
