// Fuzz target: outside bytes through the Chinese and Western code pages and
// back (profile files and settings files of those machines are read so).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  for (UINT codePage : {936u, 1252u, 65001u}) {
    const int units = MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(size), nullptr, 0);
    if (units <= 0) continue;
    std::vector<WCHAR> wide(static_cast<size_t>(units));
    MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(size), wide.data(), units);
    BOOL used = FALSE;
    const int back = WideCharToMultiByte(codePage, 0, wide.data(), units, nullptr, 0, nullptr,
                                         codePage == 65001 ? nullptr : &used);
    if (back > 0) {
      std::string narrow(static_cast<size_t>(back), '\0');
      WideCharToMultiByte(codePage, 0, wide.data(), units, narrow.data(), back, nullptr, nullptr);
    }
  }
  // The wide texts also go through the collation and upper-casing.
  std::u16string text(reinterpret_cast<const char16_t*>(data), size / 2);
  kov::U16CompareNoCase(text, u"Option");
  return 0;
}
