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

namespace {

namespace fs = std::filesystem;

TEST(WizardPictures, PagesMatchTheReviewedPictures) {
  const fs::path fixtures = fs::path(KOV_SOURCE_DIR) / "tests/setup/fixtures/wizard";
  const fs::path tmp = fs::temp_directory_path() / ("kov_wizard_pictures_" + std::to_string(getpid()));
  fs::create_directories(tmp);
  for (const char* page : {"intro", "license", "printer", "port", "portconfig-net", "portconfig-serial", "search",
                           "uninstall", "reboot"}) {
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

}  // namespace
