// The halftone step against an image library that answers what the test asks:
// the parameters it is handed, and what the page image does with a failed
// call, a missing buffer, a pixel offset outside the output and a short
// output. A process of its own, as the library binding is made once.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/kovzpage/kovz_page_fixture.h"
#include "tests/kovzpage/kovz_stream_decode.h"

namespace {

using kovz_page_test::KovzPage;
using kovz_page_test::Stride;

// The fake library as the plug-in bound it: the first page that loads it
// (from that test's machine) finds it; the binding, and so the instance, is
// kept for the rest of the process.
struct Fake {
  int32_t* mode = nullptr;
  uint32_t* args = nullptr;
  float* floats = nullptr;
};

const Fake& BoundFake(KovzPage& page) {
  static Fake fake;
  if (fake.mode == nullptr) {
    void* handle = dlopen(
        page.f.root.Host("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\Rastrum.dll").c_str(),
        RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return fake;
    fake.mode = static_cast<int32_t*>(dlsym(handle, "g_fakeMode"));
    fake.args = static_cast<uint32_t*>(dlsym(handle, "g_fakeArgs"));
    fake.floats = static_cast<float*>(dlsym(handle, "g_fakeFloats"));
    dlclose(handle);  // the plug-in's own reference keeps it loaded
  }
  return fake;
}

HRESULT ProcessColour(KovzPage& page, std::vector<uint8_t>& band, int32_t w, int32_t h,
                      PBYTE* result) {
  band.assign(static_cast<size_t>(Stride(w, 24)) * h, 0x80);
  return page.Process(band, w, h, 24, 3, result);
}

TEST(KovzHalftone, NoPresetHandsTheLibraryTheDefaultsAndClampsTheBlockSize) {
  KovzPage page(1, 1, TEST_FAKE_RASTRUM);
  int32_t none = -1;
  page.f.oem->m_pPrinter->SetPropertyData(PIDX_iPresetType, &none, 0);
  std::vector<uint8_t> band;
  PBYTE result = nullptr;
  // The library is loaded on the first colour page; run one to bind it.
  ASSERT_EQ(ProcessColour(page, band, 40, 60, &result), S_OK);
  const Fake& fake = BoundFake(page);
  ASSERT_NE(fake.args, nullptr);
  const uint32_t expected[16] = {0, 0, 0, 0, 0, 0, 120, 1, 128, 40, 20, 60, 253, 230, 128, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(fake.args[i], expected[i]) << "argument " << i;
  EXPECT_FLOAT_EQ(fake.floats[0], 0.6f);
  EXPECT_FLOAT_EQ(fake.floats[1], 1.0f);
  EXPECT_FLOAT_EQ(fake.floats[2], 1.0f);
  ASSERT_EQ(ProcessColour(page, band, 200, 100, &result), S_OK);
  EXPECT_EQ(fake.args[9], 81u) << "the block size stays when the page is larger";
}

// Mode 6 answers a page of nothing but black: it is printed white instead.
TEST(KovzHalftone, BadLibraryOutputLeavesTheGraphicOutAndAShortOneIsPaddedWhite) {
  const struct {
    int32_t mode;
    bool sent;
  } rows[] = {{1, false}, {2, false}, {3, false}, {4, false}, {5, true}, {0, true}, {6, true}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    KovzPage page(1, 1, TEST_FAKE_RASTRUM);
    std::vector<uint8_t> band;
    PBYTE result = nullptr;
    ASSERT_EQ(ProcessColour(page, band, 64, 64, &result), S_OK) << "row " << i;
    const Fake& fake = BoundFake(page);
    ASSERT_NE(fake.mode, nullptr);
    *fake.mode = rows[i].mode;
    page.f.services.spooled.clear();
    result = nullptr;
    ASSERT_EQ(ProcessColour(page, band, 64, 64, &result), S_OK) << "row " << i;
    *fake.mode = 0;
    auto graphics = kovz_check::DecodeGraphics(page.Spooled());
    ASSERT_EQ(graphics.size(), rows[i].sent ? 1u : 0u) << "row " << i;
    EXPECT_EQ(result, rows[i].sent ? band.data() : nullptr) << "row " << i;
    if (!rows[i].sent) continue;
    const auto& g = graphics[0];
    ASSERT_EQ(g.error, "") << "row " << i;
    for (size_t r = 0; r < 64; ++r)
      for (size_t c = 0; c < 64; ++c)
        ASSERT_EQ(g.Dot(r, c), rows[i].mode == 5 && r < 32) << "row " << i << " " << r << "," << c;
  }
}

}  // namespace
