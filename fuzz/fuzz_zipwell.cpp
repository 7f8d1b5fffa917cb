// Zipwell's encoders on arbitrary bitmaps: the first two bytes give the bytes
// per row, the rest is the bitmap. Both bodies must fit twice the input (Z64
// may refuse tiny inputs), and decode back to the bitmap.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "siblings/zipwell/zipwell_codec.h"
#include "tests/siblings/zipwell_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  const uint32_t bytesPerRow = 1 + ((uint32_t(data[0]) << 8 | data[1]) % 512);
  const std::vector<uint8_t> bitmap(data + 2, data + size);
  const uint32_t n = uint32_t(bitmap.size());
  std::vector<uint8_t> out(2 * size_t(n) + 1);
  uint32_t written = 0;

  if (zipwell::EncodeGrfHex(bitmap.data(), n, bytesPerRow, out.data(), 2ull * n, &written) != 0 ||
      written > 2ull * n) {
    std::abort();
  }
  std::vector<uint8_t> back;
  const std::string grf(reinterpret_cast<const char*>(out.data()), written);
  if (!zipwell_check::ExpandGrf(grf, n, bytesPerRow, back).empty() || back != bitmap) std::abort();

  const int32_t rc = zipwell::EncodeZ64(bitmap.data(), n, out.data(), 2ull * n, &written,
                                        zipwell::kDefaultLevel);
  if (rc == zipwell::kNoRoom && n < 64) return 0;
  if (rc != 0 || written > 2ull * n) std::abort();
  const std::string z64(reinterpret_cast<const char*>(out.data()), written);
  if (!zipwell_check::DecodeZ64(z64, n, back).empty() || back != bitmap) std::abort();
  return 0;
}
