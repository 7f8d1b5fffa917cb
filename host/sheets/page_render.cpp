// kovui --render PAGE (see page_render.h).
#include "host/sheets/page_render.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/machine/unreadable_files.h"
#include "host/sheets/kovui_render.h"
#include "host/unidrv/store/property_text.h"
#include "host/sheets/printer_sheet.h"
#include "host/sheets/script_syntax.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/strings.h"
#include "host/print/output_file.h"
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
    {2, u"IDD_DOC_DITHERING", false},      {3, u"IDD_DOC_BARCODELIST_KOVZ", false},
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

// The tab whose title is page's in either language, or -1; the shown
// language was looked in already.
int TabInOtherLanguage(const PageRenderOptions& o, int shown) {
  SheetSetup setup;
  setup.runtimeDir = o.runtimeDir;
  return TabInEitherLanguage(o.page, [&](int language) {
    std::vector<std::string> titles;
    if (language != shown)
      for (const std::u16string& t : TabTitlesIn(kov::Utf8ToUtf16(o.printer), setup, language))
        titles.push_back(kov::Utf16ToUtf8(t));
    return titles;
  });
}

}  // namespace

void RenderSheetPage(const PageRenderOptions& o) {
  SheetSetup setup;
  setup.runtimeDir = o.runtimeDir;
  if (o.language == "en") setup.language = 1;
  else if (o.language == "zh") setup.language = 0;
  auto sheet = std::make_unique<PrinterSheet>(kov::Utf8ToUtf16(o.printer), setup);
  sheet->Open();
  std::vector<std::string> titles;
  for (const std::u16string& text : TabTitles(sheet->Window())) titles.push_back(kov::Utf16ToUtf8(text));
  int index = FindTitle(titles, o.page);
  const bool slot = o.page.size() == 1 && o.page[0] >= '0' && o.page[0] <= '9';
  if (index < 0 && slot) {
    const std::map<int, std::u16string> names = DialogNames(sheet->Host().Module());
    const std::vector<UINT>& templates = sheet->PluginTemplates();
    for (std::size_t i = 0; i < templates.size() && index < 0; ++i) {
      auto it = names.find(static_cast<int>(templates[i]));
      if (it != names.end() && IsSlot(it->second, o.page[0] - '0')) index = sheet->StandardTabs() + static_cast<int>(i);
    }
  }
  if (index < 0 && !slot) {
    // A title in the other language names the same page: looked up with
    // this sheet closed, which then opens again.
    sheet->Close();
    sheet.reset();
    index = TabInOtherLanguage(o, setup.language);
    if (index >= static_cast<int>(titles.size())) index = -1;
    sheet = std::make_unique<PrinterSheet>(kov::Utf8ToUtf16(o.printer), setup);
    sheet->Open();
  }
  // A page the machine kept the sheet from making (its strings not
  // written, a store not read) is the machine's trouble, named.
  if (const std::string trouble = StoreTrouble(); index < 0 && !trouble.empty())
    throw HostError("the sheet's pages could not be made" + trouble);
  if (index < 0)
    throw InputError("the sheet has no page \"" + o.page + "\" (tabs: " + QuotedList(titles) +
                     "; or a page slot 0-9 it has)");
  if (!sheet->SelectTab(index)) throw HostError("the page \"" + titles[static_cast<std::size_t>(index)] + "\" cannot be shown");
  SetFocus(nullptr);
  kov::ui::PumpPaint();
  if (const std::string why = WriteWindowPicture(sheet->Window(), o.out); !why.empty())
    throw HostError("cannot write " + OutputName(o.out) + ": " + why);
  sheet->Close();
}

}  // namespace kovhost
