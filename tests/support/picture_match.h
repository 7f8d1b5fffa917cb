// A rendered picture compared pixel by pixel with its reviewed copy, each PNG
// decoded on its own; KOV_REGENERATE_UI_GOLDEN set writes the reviewed copy
// anew from the rendered one first (look at it before committing it).
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kovtest {

// Expects the same size and the same colour in every pixel (alpha aside);
// what is named in the failures is "label".
inline void ExpectSamePicture(const std::filesystem::path& rendered, const std::filesystem::path& golden,
                              const std::string& label) {
  if (std::getenv("KOV_REGENERATE_UI_GOLDEN")) {
    std::filesystem::create_directories(golden.parent_path());
    std::filesystem::copy_file(rendered, golden, std::filesystem::copy_options::overwrite_existing);
  }
  cairo_surface_t* want = cairo_image_surface_create_from_png(golden.c_str());
  cairo_surface_t* got = cairo_image_surface_create_from_png(rendered.c_str());
  if (cairo_surface_status(want) != CAIRO_STATUS_SUCCESS || cairo_surface_status(got) != CAIRO_STATUS_SUCCESS) {
    ADD_FAILURE() << label << ": cannot read " << golden << " or " << rendered;
  } else {
    const int w = cairo_image_surface_get_width(got), h = cairo_image_surface_get_height(got);
    EXPECT_EQ(cairo_image_surface_get_width(want), w) << label;
    EXPECT_EQ(cairo_image_surface_get_height(want), h) << label;
    if (cairo_image_surface_get_width(want) == w && cairo_image_surface_get_height(want) == h) {
      long differing = 0;
      for (int y = 0; y < h; ++y) {
        auto* a = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(want) +
                                                         y * cairo_image_surface_get_stride(want));
        auto* b = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(got) +
                                                         y * cairo_image_surface_get_stride(got));
        for (int x = 0; x < w; ++x) differing += (a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF);
      }
      EXPECT_EQ(differing, 0) << label << ": " << rendered << " differs from " << golden;
    }
  }
  cairo_surface_destroy(want);
  cairo_surface_destroy(got);
}

}  // namespace kovtest
