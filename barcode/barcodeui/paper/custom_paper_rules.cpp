// The custom paper dialog's field rules: shown texts, the margin rule, the
// size corrections and the save plan.
#include "barcode/barcodeui/paper/custom_paper_rules.h"

#include <algorithm>
#include <cstdint>

#include "barcode/barcodeui/paper/paper_units.h"

namespace {

// The margin a margin field is kept against, and the size both share.
struct MarginPair {
  std::u16string PaperFieldTexts::*own;
  std::u16string PaperFieldTexts::*opposite;
  std::u16string PaperFieldTexts::*size;
};

// One row a margin, in the order of Margin.
constexpr MarginPair kMarginPairs[] = {
    {&PaperFieldTexts::left, &PaperFieldTexts::right, &PaperFieldTexts::width},
    {&PaperFieldTexts::top, &PaperFieldTexts::bottom, &PaperFieldTexts::height},
    {&PaperFieldTexts::right, &PaperFieldTexts::left, &PaperFieldTexts::width},
    {&PaperFieldTexts::bottom, &PaperFieldTexts::top, &PaperFieldTexts::height},
};

const MarginPair& PairOf(Margin margin) { return kMarginPairs[static_cast<int>(margin)]; }

constexpr Margin kMargins[] = {Margin::kLeft, Margin::kRight, Margin::kTop, Margin::kBottom};

}  // namespace

PaperLimits LimitsInUnit(int minWidth, int maxWidth, int minLength, int maxLength, int unit) {
  return {ToUnit(minWidth, unit), ToUnit(maxWidth, unit), ToUnit(minLength, unit),
          ToUnit(maxLength, unit)};
}

PaperFieldTexts TextsForRecord(const PaperRecord* record, int unit, const PaperLimits& limits) {
  if (record == nullptr) {
    const std::u16string zero = FormatNumber(0);
    return {kNewPaperName, FormatNumber(limits.minWidth), FormatNumber(limits.minLength),
            zero, zero, zero, zero};
  }
  return {PaperName(*record),
          FormatInUnit(record->width, unit),
          FormatInUnit(record->height, unit),
          FormatInUnit(record->left, unit),
          FormatInUnit(record->top, unit),
          FormatInUnit(record->right, unit),
          FormatInUnit(record->bottom, unit)};
}

std::optional<std::u16string> CorrectMargin(const PaperFieldTexts& texts, Margin margin) {
  const MarginPair& pair = PairOf(margin);
  const std::u16string& current = texts.*pair.own;
  const double value = ReadNumber(current);
  const double opposite = ReadNumber(texts.*pair.opposite);
  const double size = ReadNumber(texts.*pair.size);
  std::optional<std::u16string> next;
  if (value < 0) next = FormatNumber(0);
  // The sum is checked with the value read, not the corrected one.
  if (value + opposite > size - 1) next = FormatNumber(std::max(0.0, size - 1 - opposite));
  if (next && *next == current) return std::nullopt;
  return next;
}

std::optional<std::u16string> CorrectSize(std::u16string_view text, double minimum, double maximum) {
  double value = ReadNumber(text);
  std::optional<std::u16string> next;
  if (value < minimum) {
    next = FormatNumber(minimum);
    value = minimum;
  }
  if (value > maximum) next = FormatNumber(maximum);
  if (next && *next == text) return std::nullopt;
  return next;
}

std::u16string StepSize(std::u16string_view text, int delta) {
  constexpr double kStep = 0.1;
  const double value = ReadNumber(text);
  return FormatNumber(delta < 0 ? value + kStep : delta > 0 ? value - kStep : value);
}

SavePlan PlanSave(const PaperFieldTexts& texts, int unit, const PaperLimits& limits,
                  CustomPaperMode mode) {
  SavePlan plan;
  plan.texts = texts;
  const char* failed = mode == CustomPaperMode::kAdd ? kMsgAddFormFailed : kMsgSetFormFailed;
  // Only a typed name is held to the limit: a form another program added
  // under a longer name must stay changeable.
  if (mode == CustomPaperMode::kAdd && texts.name.size() > kMaxCustomPaperName) {
    plan.messageKey = kMsgNameTooLong;
    return plan;
  }
  if (auto w = CorrectSize(plan.texts.width, limits.minWidth, limits.maxWidth)) plan.texts.width = *w;
  if (auto h = CorrectSize(plan.texts.height, limits.minLength, limits.maxLength))
    plan.texts.height = *h;
  for (Margin m : kMargins)
    if (auto t = CorrectMargin(plan.texts, m)) plan.texts.*PairOf(m).own = *t;
  PaperRecord& r = plan.record;
  SetPaperName(r, plan.texts.name);
  r.width = TenthsFromText(plan.texts.width, unit);
  r.height = TenthsFromText(plan.texts.height, unit);
  r.left = TenthsFromText(plan.texts.left, unit);
  r.right = TenthsFromText(plan.texts.right, unit);
  r.top = TenthsFromText(plan.texts.top, unit);
  r.bottom = TenthsFromText(plan.texts.bottom, unit);
  // The corrections above hold each field to its limits, yet a limit can leave
  // no paper: limits that could not be read are 0, and a minimum under half a
  // hundredth of the unit shows as 0.00. 64-bit sums: the values come from
  // typed text.
  const bool printable = r.width > 0 && r.height > 0 && r.left >= 0 && r.right >= 0 && r.top >= 0 &&
                         r.bottom >= 0 && std::int64_t{r.left} + r.right < r.width &&
                         std::int64_t{r.top} + r.bottom < r.height &&
                         std::int64_t{r.width} * 100 <= INT32_MAX &&
                         std::int64_t{r.height} * 100 <= INT32_MAX;
  if (!printable) {
    plan.messageKey = failed;
    return plan;
  }
  plan.ok = true;
  return plan;
}
