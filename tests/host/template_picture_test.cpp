// kovui --render-template of a child template (a page shown inside another
// dialog): drawn at its parent's corner whatever position the template
// gives, against its reviewed picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/picture_match.h"

namespace fs = std::filesystem;

namespace {

TEST(TemplatePicture, AChildTemplateIsDrawnAtItsParentsCorner) {
  const fs::path out = fs::temp_directory_path() / ("child_template_" + std::to_string(::getpid()) + ".png");
  const std::string line = std::string(KOVUI_PATH) + " --render-template '" + CHILD_TEMPLATE_PROBE + ":200' -o '" +
                           out.string() + "'";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
  kovtest::ExpectSamePicture(out, fs::path(KOV_FIXTURES) / "templates" / "child_200.png", "child template 200");
  fs::remove(out);
}

}  // namespace
