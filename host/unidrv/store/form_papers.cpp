// The spooler's forms a printer offers as papers, with their paper ids.
#include "host/unidrv/store/form_papers.h"

#include <algorithm>
#include <set>

#include "platform/base/strings.h"

namespace kovhost {
namespace {

constexpr uint16_t kUserDefinedPaper = 256;
constexpr uint32_t kLargestPaperId = 32767;  // dmPaperSize is a signed 16-bit field
constexpr int32_t kThousandthsPerTenth = 100;

}  // namespace

PaperLimits LimitsFromExtents(DWORD minExtent, DWORD maxExtent) {
  return {static_cast<int32_t>(minExtent & 0xFFFF), static_cast<int32_t>(minExtent >> 16),
          static_cast<int32_t>(maxExtent & 0xFFFF), static_cast<int32_t>(maxExtent >> 16)};
}

// A form's paper id is its number on the machine (its place in the list plus
// one where it has none), so that deleting a form leaves the other printers'
// papers where they were. A number that is the user paper's id or one of the
// data file's own papers' takes the next id above every form's that is free.
std::vector<kov::GpdPaper> FormPapers(const std::vector<kov::Form>& forms, const PaperLimits& limits,
                                      const std::vector<uint16_t>& takenIds) {
  std::set<uint32_t> used(takenIds.begin(), takenIds.end());
  used.insert(kUserDefinedPaper);
  std::vector<uint32_t> wanted;
  uint32_t spare = 1;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    wanted.push_back(forms[i].number != 0 ? forms[i].number : static_cast<uint32_t>(i + 1));
    spare = std::max(spare, wanted.back() + 1);
  }
  std::vector<kov::GpdPaper> papers;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const kov::Form& form = forms[i];
    uint32_t id = wanted[i];
    if (used.count(id) != 0) {
      while (used.count(spare) != 0) ++spare;
      id = spare++;
    }
    if (id > kLargestPaperId) continue;
    used.insert(id);
    // Compared in 0.001 mm, so a form a fraction over a limit does not fit.
    const int64_t cx = form.size.cx, cy = form.size.cy;
    if (cx < int64_t{limits.minWidth} * kThousandthsPerTenth ||
        cx > int64_t{limits.maxWidth} * kThousandthsPerTenth ||
        cy < int64_t{limits.minLength} * kThousandthsPerTenth ||
        cy > int64_t{limits.maxLength} * kThousandthsPerTenth)
      continue;
    kov::GpdPaper paper;
    paper.name = kov::Utf16ToUtf8(form.name);
    paper.id = static_cast<uint16_t>(id);
    paper.width = form.size.cx / kThousandthsPerTenth;
    paper.length = form.size.cy / kThousandthsPerTenth;
    papers.push_back(paper);
  }
  return papers;
}

}  // namespace kovhost
