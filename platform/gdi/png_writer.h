// PNG files of 24-bit pictures, written with libdeflate (a fixed level, so
// the same pixels always give the same bytes, and fast enough for a dialog
// picture in a few milliseconds).
#pragma once

#include <cstdint>
#include <string>

namespace kov::gdi {

// rows: height rows of width pixels, 0x00RRGGBB each, stride in bytes. The
// path "-" is standard output.
bool WritePng(const std::string& path, const std::uint32_t* rows, int width, int height, int strideBytes);

}  // namespace kov::gdi
