// A KOVZ printer enabled as Unidrv enables it, with the page image's sibling
// libraries in its driver folder, and a helper that hands it one band.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "tests/barcodeuni/plugin_fixture.h"

namespace kovz_page_test {

using plugin_test::PluginFixture;

constexpr char16_t kKovz[] = u"TLX-R102(KOVZ)";

// A KOVZ printer with Zipwell and an image library (Rastrum unless the test
// names another build) in its driver folder.
class KovzPage {
 public:
  KovzPage(SHORT orientation, BYTE zip,
           const std::string& rastrum = std::string(KOV_RUNTIME_DIR) + "/Rastrum.dll")
      : f(kKovz) {
    const std::string folder = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";
    std::filesystem::copy_file(std::string(KOV_RUNTIME_DIR) + "/Zipwell.dll",
                               f.root.Host(folder + "Zipwell.dll"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(rastrum, f.root.Host(folder + "Rastrum.dll"),
                               std::filesystem::copy_options::overwrite_existing);
    f.PrepareDevMode(203, orientation);
    EXPECT_EQ(f.Enable(), S_OK);
    f.oem->m_pPrinter->SetPropertyData(PIDX_bZip, &zip, 0);
    f.services.spooled.clear();
  }
  HRESULT Process(std::vector<uint8_t>& band, int32_t w, int32_t h, WORD bits, DWORD callback,
                  PBYTE* result) {
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof(bih);
    bih.biWidth = w;
    bih.biHeight = h;
    bih.biPlanes = 1;
    bih.biBitCount = bits;
    bih.biSizeImage = static_cast<DWORD>(band.size());
    return f.oem->ImageProcessing(&f.devobj, band.data(), &bih, nullptr, callback, nullptr, result);
  }
  std::string Spooled() const {
    return std::string(f.services.spooled.begin(), f.services.spooled.end());
  }
  PluginFixture f;
};

// Bytes of one band row: rows are padded to 4 bytes.
inline uint32_t Stride(int32_t w, int bits) {
  return (static_cast<uint32_t>(w) * bits + 31) / 32 * 4;
}

}  // namespace kovz_page_test
