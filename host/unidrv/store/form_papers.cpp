// The spooler's forms a printer offers as papers, with their paper ids.
#include "host/unidrv/store/form_papers.h"

#include <algorithm>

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

std::vector<kov::GpdPaper> FormPapers(const std::vector<kov::Form>& forms, const PaperLimits& limits,
                                      const std::vector<uint16_t>& takenIds) {
  std::vector<kov::GpdPaper> papers;
  uint32_t next = 1;
  for (const kov::Form& form : forms) {
    uint32_t id = next;
    while (id == kUserDefinedPaper ||
           std::find(takenIds.begin(), takenIds.end(), id) != takenIds.end())
      ++id;
    if (id > kLargestPaperId) break;
    next = id + 1;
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
