// The paper-stock page's windowless rules: typed sizes, orientation
// positions, paper selection by id, editable size fields, preview types.
#include "barcode/barcodeui/paper/stocks_page_rules.h"

#include "barcode/barcodeui/paper/paper_units.h"
#include "platform/spooler/forms.h"

int StoredTypedSize(std::u16string_view text, int unit, int minimum, int maximum) {
  // Clamped in tenths: a bound taken through the unit and back may come out
  // one tenth inside it.
  int tenths = TenthsFromText(text, unit);
  if (tenths > maximum) tenths = maximum;
  if (tenths < minimum) tenths = minimum;  // checked last, so the minimum wins
  return tenths;
}

bool TypedSizeChanges(std::u16string_view text, int storedTenthsMm, int unit) {
  return text != FormatInUnit(storedTenthsMm, unit);
}

int OrientationPosition(const OrientationSetting& s) {
  if (!s.landscape && !s.rotate180) return 0;
  if (s.landscape && !s.rotate180) return 1;
  if (!s.landscape && s.rotate180) return 2;
  return 3;
}

OrientationSetting OrientationOfPosition(int position) {
  // Positions 0..3: (turned by 180, landscape) = (0, 0), (0, 1), (1, 0), (1, 1).
  switch (position) {
    case 1: return {true, false};
    case 2: return {false, true};
    case 3: return {true, true};
    default: return {false, false};
  }
}

int SelectPaperById(const PaperList& papers, WORD paperId) {
  for (std::size_t i = 0; i < papers.size(); ++i)
    if (papers[i].paperId == paperId) return static_cast<int>(i);
  for (std::size_t i = 0; i < papers.size(); ++i)
    if (papers[i].paperId == kUserDefinedPaperId) return static_cast<int>(i);
  return -1;
}

int SelectStoredPaper(const PaperList& papers, WORD paperId, DWORD fields,
                      std::u16string_view formName) {
  if ((fields & DM_FORMNAME) != 0) {
    std::vector<std::u16string> names;
    for (const PaperRecord& p : papers)
      if (p.paperId != kUserDefinedPaperId) names.push_back(PaperName(p));
      else names.emplace_back();  // the user's paper is never named by a form
    const int at = kov::FindNamedForm(names, formName);
    if (at >= 0) return at;
  }
  return SelectPaperById(papers, paperId);
}

bool SizeFieldsEditable(const PaperList& papers, int selected) {
  return selected >= 0 && static_cast<std::size_t>(selected) + 1 == papers.size() &&
         papers[static_cast<std::size_t>(selected)].paperId == kUserDefinedPaperId;
}

PreviewPaperType PreviewTypeOfItem(int itemData) {
  switch (itemData) {
    case 0: return PreviewPaperType::kContinuous;
    case 1: return PreviewPaperType::kMarkSensing;
    default: return PreviewPaperType::kWebSensing;
  }
}
