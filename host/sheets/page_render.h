// kovui --render PAGE: a picture of the printer's document sheet showing one
// of its pages, as a user sees it.
#pragma once

#include <string>

namespace kovhost {

struct PageRenderOptions {
  std::string printer;
  std::string page;      // a tab's title, or a page slot 0-9 of the plug-in's
  std::string language;  // "en", "zh", or empty: as the printer's settings say
  std::string out;       // the PNG
  std::string runtimeDir;
};

// Throws InputError (no such page) or HostError.
void RenderSheetPage(const PageRenderOptions& options);

}  // namespace kovhost
