// kovui --render PAGE (see page_render.h).
#include "host/sheets/page_render.h"

#include <map>

#include "host/sheets/kovui_render.h"
#include "host/unidrv/property_text.h"
#include "host/sheets/printer_sheet.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace kovhost {
namespace {

// The plug-in's page slots by the name of their templates (slot 1 has one
// template for each advanced variant).
struct SlotTemplate {
  int slot;
  const char16_t* name;
  bool prefix;
};
constexpr SlotTemplate kSlotTemplates[] = {
    {0, u"IDD_PRN_STOCKS", true},          {1, u"IDD_DOC_ADVANCED_SETUP", true},
    {2, u"IDD_DOC_DITHERING", false},      {3, u"IDD_DOC_BARCODE_KOVZ", false},
    {4, u"IDD_DOC_CUSTOM_COMMAND_KOVZ", false}, {5, u"IDD_DOC_CMDLIST_KOVZ", false},
    {6, u"IDD_DOC_IMPORT_KOVZ", false},    {7, u"IDD_DOC_TOOLS_KOVZ", false},
    {8, u"IDD_DOC_LANGUAGE", false},       {9, u"IDD_VERSION", false},
};

bool IsSlot(const std::u16string& name, int slot) {
  for (const SlotTemplate& t : kSlotTemplates)
    if (t.slot == slot && (t.prefix ? name.compare(0, std::u16string(t.name).size(), t.name) == 0 : name == t.name))
      return true;
  return false;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void RenderSheetPage(const PageRenderOptions& o) {
  SheetSetup setup;
  setup.runtimeDir = o.runtimeDir;
  if (o.language == "en") setup.language = 1;
  else if (o.language == "zh") setup.language = 0;
  PrinterSheet sheet(kov::Utf8ToUtf16(o.printer), setup);
  sheet.Open();
  HWND window = sheet.Window();
  std::vector<std::string> titles;
  int index = -1;
  for (const std::u16string& text : TabTitles(window)) {
    titles.push_back(kov::Utf16ToUtf8(text));
    if (index < 0 && Lower(titles.back()) == Lower(o.page)) index = static_cast<int>(titles.size()) - 1;
  }
  if (index < 0 && o.page.size() == 1 && o.page[0] >= '0' && o.page[0] <= '9') {
    const std::map<int, std::u16string> names = DialogNames(sheet.Host().Module());
    const std::vector<UINT>& templates = sheet.PluginTemplates();
    for (std::size_t i = 0; i < templates.size() && index < 0; ++i) {
      auto it = names.find(static_cast<int>(templates[i]));
      if (it != names.end() && IsSlot(it->second, o.page[0] - '0')) index = sheet.StandardTabs() + static_cast<int>(i);
    }
  }
  if (index < 0) {
    std::string list;
    for (const std::string& t : titles) list += (list.empty() ? "" : ", ") + ("\"" + t + "\"");
    throw InputError("the sheet has no page \"" + o.page + "\" (tabs: " + list + "; or a page slot 0-9 it has)");
  }
  if (!sheet.SelectTab(index)) throw HostError("the page \"" + titles[static_cast<std::size_t>(index)] + "\" cannot be shown");
  SetFocus(nullptr);
  kov::ui::PumpPaint();
  if (!kov::gdi::RenderWindow(window, o.out)) throw HostError("cannot write " + o.out);
  sheet.Close();
}

}  // namespace kovhost
