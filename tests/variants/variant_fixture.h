// A printer of one model enabled as Unidrv enables it, with Zipwell (and the
// image library) in its driver folder, Unidrv's job entry points stubbed, and
// helpers that drive the hook object through a job and hand the page-image
// object a band.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "barcode/barcodeuni/hooks/ddi_hook_base.h"
#include "barcode/barcodeuni/page/oem_uni_impl.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "tests/barcodeuni/plugin_fixture.h"
#include "tests/kovzpage/kovz_stream_decode.h"

namespace variants_test {

inline BOOL StubSurface(SURFOBJ*) { return TRUE; }
inline BOOL StubEndDoc(SURFOBJ*, FLONG) { return TRUE; }
inline BOOL StubStartDoc(SURFOBJ*, LPWSTR, DWORD) { return TRUE; }

inline const DRVFN kUnidrv[] = {
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&StubSurface)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&StubSurface)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&StubStartDoc)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&StubEndDoc)},
};

class VariantPrinter {
 public:
  explicit VariantPrinter(const std::u16string& model, SHORT orientation = 1, SHORT copies = 1)
      : f(model) {
    const std::string folder = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";
    for (const char* library : {"Zipwell.dll", "Rastrum.dll"})
      std::filesystem::copy_file(std::string(KOV_RUNTIME_DIR) + "/" + library,
                                 f.root.Host(folder + library),
                                 std::filesystem::copy_options::overwrite_existing);
    f.PrepareDevMode(203, orientation);
    f.publicDM.dmCopies = copies;
    DRVENABLEDATA unidrv{DDI_DRIVER_VERSION_NT5, static_cast<ULONG>(std::size(kUnidrv)),
                         const_cast<DRVFN*>(kUnidrv)};
    EXPECT_EQ(f.Enable(&unidrv), S_OK);
    surface.dhpdev = &f.devobj;
    f.services.spooled.clear();
  }

  template <class T>
  void Set(int id, T value, int index = 0) {
    ASSERT_EQ(f.oem->m_pPrinter->SetPropertyData(id, &value, index), 0) << "property " << id;
  }
  OEMPDEV* Pdev() const { return f.Pdev(); }
  CDDIHookBase* Hook() const { return f.Pdev()->m_pDDIHook; }

  // Everything spooled since the last call.
  std::string Take() {
    std::string s(f.services.spooled.begin(), f.services.spooled.end());
    f.services.spooled.clear();
    return s;
  }
  void StartDoc() {
    std::u16string name = u"doc";
    Hook()->OEMStartDoc(&surface, name.data(), 7);
  }
  void StartPage() { Hook()->OEMStartPage(&surface); }
  void SendPage() { Hook()->OEMSendPage(&surface); }

  HRESULT Band(std::vector<uint8_t>& band, int32_t w, int32_t h, WORD bits, DWORD callback,
               PBYTE* result = nullptr) {
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof(bih);
    bih.biWidth = w;
    bih.biHeight = h;
    bih.biPlanes = 1;
    bih.biBitCount = bits;
    bih.biSizeImage = static_cast<DWORD>(band.size());
    PBYTE ignored = nullptr;
    return f.oem->ImageProcessing(&f.devobj, band.data(), &bih, nullptr, callback, nullptr,
                                  result ? result : &ignored);
  }

  plugin_test::PluginFixture f;
  SURFOBJ surface{};
};

// A white 1-bit band (a set bit is white), rows padded to 4 bytes.
struct MonoBand {
  MonoBand(int32_t width, int32_t height)
      : w(width), h(height), stride((static_cast<uint32_t>(width) + 31) / 32 * 4),
        bits(static_cast<size_t>(stride) * static_cast<size_t>(height), 0xFF) {}
  void Black(int32_t x, int32_t y) {
    bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 8] &=
        static_cast<uint8_t>(~(0x80 >> (x % 8)));
  }
  int32_t w, h;
  uint32_t stride;
  std::vector<uint8_t> bits;
};

// The black dots of a decoded graphic as (row, column) pairs.
inline std::vector<std::pair<size_t, size_t>> BlackDots(const kovz_check::Graphic& g) {
  std::vector<std::pair<size_t, size_t>> dots;
  for (size_t r = 0; r < g.Rows(); ++r)
    for (size_t c = 0; c < g.bytesPerRow * 8; ++c)
      if (g.Dot(r, c)) dots.emplace_back(r, c);
  return dots;
}

}  // namespace variants_test
