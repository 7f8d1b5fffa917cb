// Version texts compared part by part.
#include "setup/usb/version_compare.h"

#include <cstdint>
#include <vector>

namespace {

std::vector<uint64_t> Parts(std::u16string_view v) {
  std::vector<uint64_t> parts;
  std::size_t i = 0;
  while (true) {
    while (i < v.size() && v[i] == u' ') ++i;
    uint64_t n = 0;
    while (i < v.size() && v[i] >= u'0' && v[i] <= u'9') {
      if (n < UINT64_MAX / 10 - 9) n = n * 10 + (v[i] - u'0');  // saturates far beyond any version
      ++i;
    }
    parts.push_back(n);
    while (i < v.size() && v[i] != u'.' && v[i] != u',') ++i;
    if (i >= v.size()) break;
    // The separator is stepped over. A trailing separator, as in "1.", yields one more part of 0,
    // which the trimming below removes again.
    ++i;
  }
  while (!parts.empty() && parts.back() == 0) parts.pop_back();
  return parts;
}

}  // namespace

int CompareVersionTexts(std::u16string_view a, std::u16string_view b) {
  const std::vector<uint64_t> pa = Parts(a), pb = Parts(b);
  for (std::size_t i = 0; i < pa.size() || i < pb.size(); ++i) {
    const uint64_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    // The first differing part decides. For "1.9" against "1.10" the parts are [1, 9] and [1, 10],
    // so at index 1, 9 < 10 and the answer is -1.
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool IsZeroVersion(std::u16string_view v) { return Parts(v).empty(); }
