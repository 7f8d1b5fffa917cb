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

#include "tests/support/picture_match.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(WizardPictures, PagesMatchTheReviewedPictures) {
  const fs::path fixtures = fs::path(KOV_SOURCE_DIR) / "tests/setup/fixtures/wizard";
  const fs::path tmp = test_support::NewTempFolder("kov_wizard_pictures");
  for (const char* page : {"intro", "license", "printer", "port", "param", "portconfig-net", "portconfig-serial",
                           "search", "uninstall", "reboot", "progress", "progress-install", "progress-monitor"}) {
    for (const char* lang : {"en", "zh"}) {
      const std::string name = std::string(page) + "_" + lang;
      const fs::path out = tmp / (name + ".png");
      const std::string command = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --render " + page +
                                  " --lang " + lang + " -o '" + out.string() + "' > /dev/null 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0) << name;
      const fs::path golden = fixtures / (name + ".png");
      kovtest::ExpectSamePicture(out, golden, name);
    }
  }
  std::error_code ec;
  fs::remove_all(tmp, ec);
}

// Each of the installer's dialog templates drawn on its own: a page without
// the sheet around it, a child of the port dialog without the dialog, the
// dialogs whole; each matches its reviewed picture (templates/ID_LANG.png).
TEST(WizardPictures, TemplatesAreDrawnOneByOne) {
  const fs::path fixtures = fs::path(KOV_SOURCE_DIR) / "tests/setup/fixtures/wizard/templates";
  const fs::path tmp = test_support::NewTempFolder("kov_wizard_templates");
  auto draw = [&](const std::string& what, const std::string& lang, int* width, int* height) {
    const fs::path out = tmp / (what + "_" + lang + ".png");
    const std::string command = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " " + what + " --lang " + lang +
                                " -o '" + out.string() + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    cairo_surface_t* s = cairo_image_surface_create_from_png(out.c_str());
    *width = cairo_image_surface_get_width(s);
    *height = cairo_image_surface_get_height(s);
    cairo_surface_destroy(s);
    return *width > 0 && *height > 0;
  };
  const struct {
    const char* id;
    const char* whole;  // what it is drawn inside, or drawn as
    bool inside;        // smaller than the whole (else the same size)
  } rows[] = {
      {"145", "intro", true},  {"129", "license", true}, {"132", "printer", true},
      {"134", "port", true},   {"136", "param", true},   {"143", "uninstall", true},
      {"149", "portconfig-serial", false}, {"151", "portconfig-serial", true}, {"153", "portconfig-net", true},
      {"141", "search", false}, {"161", "reboot", false}, {"157", "progress", false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    for (const char* lang : {"en", "zh"}) {
      int w = 0, h = 0, wholeW = 0, wholeH = 0;
      ASSERT_TRUE(draw(std::string("--render-template ") + rows[i].id, lang, &w, &h)) << "row " << i << " " << lang;
      const std::string name = std::string(rows[i].id) + "_" + lang;
      kovtest::ExpectSamePicture(tmp / ("--render-template " + name + ".png"), fixtures / (name + ".png"),
                                 "row " + std::to_string(i) + " " + name);
      ASSERT_TRUE(draw(std::string("--render ") + rows[i].whole, lang, &wholeW, &wholeH)) << "row " << i << " " << lang;
      if (rows[i].inside) {
        EXPECT_LT(w, wholeW) << "row " << i << " " << lang;
        EXPECT_LT(h, wholeH) << "row " << i << " " << lang;
      } else {
        EXPECT_EQ(w, wholeW) << "row " << i << " " << lang;
        EXPECT_EQ(h, wholeH) << "row " << i << " " << lang;
      }
    }
  }
  std::error_code ec;
  fs::remove_all(tmp, ec);
}

// The progress dialog (a pop-up with DS_MODALFRAME and WS_BORDER, no
// caption) wears the dialog frame: its right and bottom edges dark, a white
// line just inside its left and top edges, in both languages.
TEST(WizardPictures, TheProgressDialogHasItsDialogFrame) {
  const fs::path tmp = test_support::NewTempFolder("kov_wizard_frame");
  for (const char* lang : {"en", "zh"}) {
    const fs::path out = tmp / (std::string("progress_") + lang + ".png");
    const std::string command = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --render progress --lang " +
                                lang + " -o '" + out.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << lang;
    cairo_surface_t* s = cairo_image_surface_create_from_png(out.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << lang;
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    auto at = [&](int x, int y) {
      return reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride)[x] & 0xFFFFFF;
    };
    const std::uint32_t face = 0xD4D0C8, white = 0xFFFFFF;
    for (int y = 2; y < h - 2; y += 7) {
      EXPECT_NE(at(w - 1, y), face) << lang << " y " << y;
      EXPECT_EQ(at(1, y), white) << lang << " y " << y;
    }
    for (int x = 2; x < w - 2; x += 7) {
      EXPECT_NE(at(x, h - 1), face) << lang << " x " << x;
      EXPECT_EQ(at(x, 1), white) << lang << " x " << x;
    }
    cairo_surface_destroy(s);
  }
  std::error_code ec;
  fs::remove_all(tmp, ec);
}

}  // namespace
