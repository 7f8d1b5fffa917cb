// Every text of the UI plug-in's dialog templates and of the installer's
// pages, in both languages, measured against its control with the dialog
// fonts: the pictures are drawn with KOV_REPORT_CUT_TEXTS set, which lists
// each text that does not fit. Only the named exceptions below may be cut.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// "<picture>: <control id>" of the texts allowed not to fit, each with why.
const std::map<std::string, std::string> kExceptions = {
    // The product's own texts, wider than their controls with the Windows
    // dialog font too; the line-substitution label stays hidden in the dialog.
    {"149-en: 1220", "\"Tear Off(unconfirmed)\" and \"Peel Off(unconfirmed)\" in a 77-unit list"},
    {"141-en: 1299", "\"Line Substitution:\" in a 55-unit label"},
    // A heading that sizes itself to its text on its page; the bare template
    // keeps the template's width.
    {"148-en: 1308", "\"Language of the driver dialogs\", a self-sizing heading"},
};

// The "cut text:" lines a command writes on standard error, keyed by
// picture and control id.
std::map<std::string, std::string> CutTexts(const std::string& command) {
  std::map<std::string, std::string> cut;
  const std::string full = "KOV_REPORT_CUT_TEXTS=1 " + command + " 2>&1 >/dev/null";
  FILE* out = popen(full.c_str(), "r");
  if (out == nullptr) return cut;
  char line[2048];
  while (std::fgets(line, sizeof line, out)) {
    std::string s(line);
    if (s.rfind("cut text: ", 0) != 0) continue;
    s = s.substr(10);
    // "<picture>: <id> <kind> "<text>" ..."
    const std::size_t colon = s.find(": ");
    const std::size_t space = s.find(' ', colon + 2);
    if (colon == std::string::npos || space == std::string::npos) continue;
    const std::string picture = fs::path(s.substr(0, colon)).stem().string();
    cut[picture + ": " + s.substr(colon + 2, space - colon - 2)] += s.substr(colon + 2);
  }
  pclose(out);
  return cut;
}

TEST(TextFit, EveryDialogTextFitsItsControlInBothLanguages) {
  const fs::path tmp = test_support::NewTempFolder("kov_text_fit");
  std::map<std::string, std::string> cut;
  for (const char* lang : {"en", "zh"}) {
    cut.merge(CutTexts(std::string(KOVUI) + " --render-template KOVZUI.dll --all --lang " + lang + " -o '" +
                       tmp.string() + "'"));
    for (const char* page : {"intro", "license", "printer", "port", "param", "uninstall", "portconfig-serial",
                             "portconfig-net", "search", "reboot"})
      cut.merge(CutTexts((fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --render " + page + " --lang " +
                         lang + " -o '" + (tmp / (std::string("setup-") + page + "-" + lang + ".png")).string() +
                         "'"));
    // The installer's templates one by one: the port dialog's children and
    // the progress dialog besides the pages.
    for (const char* id : {"151", "153", "157"})
      cut.merge(CutTexts((fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --render-template " + id +
                         " --lang " + lang + " -o '" + (tmp / (std::string("setup-") + id + "-" + lang + ".png")).string() +
                         "'"));
  }
  for (const auto& [key, what] : cut)
    EXPECT_TRUE(kExceptions.count(key)) << "does not fit: " << key << " " << what;
  for (const auto& [key, why] : kExceptions)
    EXPECT_TRUE(cut.count(key)) << "fits now, the exception can go: " << key << " (" << why << ")";
  std::error_code ec;
  fs::remove_all(tmp, ec);
}

}  // namespace
