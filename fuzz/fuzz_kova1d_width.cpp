// The KOVA linear-barcode width calculator on arbitrary barcode text:
// byte 0 picks the symbology code, byte 1 the check-digit flag, byte 2 the
// narrow width, byte 3 the ratio; the rest is the text. Whatever the text, the
// call must stay inside the caller's buffer of 2 x length + 5 bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "barcode/barcodeuni/kova1d/kova_1d_width.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const double kRatios[] = {2.0, 2.5, 3.0, 1.5, 3.5, 10.0};
  const int32_t code = data[0] % 28;
  std::vector<BYTE> text(data + 4, data + size);
  text.push_back(0);  // the caller keeps a zero byte behind the text
  const DWORD length = DWORD(size - 4);
  BarcodeEncIn in{text.data(), data[1] & 1u, length, DWORD(data[2] % 32), kRatios[data[3] % 6]};
  std::vector<BYTE> buffer(2 * size_t(length) + 5);
  BarcodeEncOut out{buffer.data(), DWORD(buffer.size()), 0};
  const int32_t rc = CGlobalDLL_KOVA1DBarcodeEncSize().EncodeWidth(code, &in, &out);
  if (rc < -5 || rc > 0) std::abort();
  if (rc == 0 && out.dwLength > buffer.size()) std::abort();
  return 0;
}
