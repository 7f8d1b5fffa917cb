// The wizard's pages and dialogs as a user sees them, in both languages,
// drawn by kovsetup --render and compared pixel by pixel with the reviewed
// pictures under tests/setup/fixtures/wizard/ (KOV_REGENERATE_UI_GOLDEN=1
// rewrites them; look at every rewritten picture before committing it).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(WizardPictures, PagesMatchTheReviewedPictures) {
  const fs::path fixtures = fs::path(KOV_SOURCE_DIR) / "tests/setup/fixtures/wizard";
  const fs::path tmp = fs::temp_directory_path() / ("kov_wizard_pictures_" + std::to_string(getpid()));
  fs::create_directories(tmp);
  for (const char* page : {"intro", "license", "printer", "port", "portconfig-net", "portconfig-serial", "search",
                           "uninstall"}) {
    for (const char* lang : {"en", "zh"}) {
      const std::string name = std::string(page) + "_" + lang;
      const fs::path out = tmp / (name + ".png");
      const std::string command = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --render " + page +
                                  " --lang " + lang + " -o '" + out.string() + "' > /dev/null 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0) << name;
      const fs::path golden = fixtures / (name + ".png");
      if (std::getenv("KOV_REGENERATE_UI_GOLDEN"))
        fs::copy_file(out, golden, fs::copy_options::overwrite_existing);
      cairo_surface_t* want = cairo_image_surface_create_from_png(golden.c_str());
      cairo_surface_t* got = cairo_image_surface_create_from_png(out.c_str());
      ASSERT_EQ(cairo_surface_status(want), CAIRO_STATUS_SUCCESS) << golden;
      ASSERT_EQ(cairo_surface_status(got), CAIRO_STATUS_SUCCESS) << out;
      const int w = cairo_image_surface_get_width(got), h = cairo_image_surface_get_height(got);
      ASSERT_EQ(cairo_image_surface_get_width(want), w) << name;
      ASSERT_EQ(cairo_image_surface_get_height(want), h) << name;
      long differing = 0;
      for (int y = 0; y < h; ++y) {
        auto* a = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(want) +
                                                         y * cairo_image_surface_get_stride(want));
        auto* b = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(got) +
                                                         y * cairo_image_surface_get_stride(got));
        for (int x = 0; x < w; ++x) differing += (a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF);
      }
      EXPECT_EQ(differing, 0) << name << ": " << out << " differs from " << golden;
      cairo_surface_destroy(want);
      cairo_surface_destroy(got);
    }
  }
  std::error_code ec;
  fs::remove_all(tmp, ec);
}

}  // namespace
