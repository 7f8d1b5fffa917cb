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
// The same picture's bytes into *png.
bool EncodePng(const std::uint32_t* rows, int width, int height, int strideBytes, std::string* png);
// PNG bytes into the file path ("-": standard output).
bool SavePng(const std::string& path, const std::string& png);

}  // namespace kov::gdi
