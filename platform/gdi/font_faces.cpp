// The face table and its look-up through fontconfig.
#include "platform/gdi/font_faces.h"

#include <map>
#include <utility>
#include <mutex>

#include "platform/base/strings.h"
#include "platform/gdi/graphics_libs.h"

using kov::gdi::Graphics;

namespace kov {
namespace {

constexpr char kSans[] = "DejaVu Sans";
constexpr char kSerif[] = "DejaVu Serif";
constexpr char kMono[] = "DejaVu Sans Mono";
constexpr char kChinese[] = "WenQuanYi Micro Hei";
constexpr char kTahoma[] = "Tahoma";
constexpr char kSansSerif[] = "MS Sans Serif";
constexpr char kMarlett[] = "Marlett";
constexpr char kSystem[] = "System";

// The screen's own faces (Debian's fonts-wine). Only these files are added,
// not their folder: its raster .fon files name families of their own
// ("MS Sans Serif" among them) that must not compete with these.
constexpr const char* kScreenFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
    "/usr/share/wine/fonts/marlett.ttf",
    "/usr/share/wine/fonts/system.ttf",
};

// Windows faces and the Debian family drawing each (sans for sans, serif for
// serif, fixed pitch for fixed pitch; every Chinese face in the one Chinese
// family installed). The dialog faces go on screen as Windows maps them:
// "MS Shell Dlg" to MS Sans Serif, "MS Shell Dlg 2" to Tahoma.
constexpr FontFaceRow kFaces[] = {
    {u"Arial", kSans},
    {u"Helvetica", kSans},
    {u"Calibri", kSans},
    {u"Segoe UI", kSans},
    {u"Tahoma", kSans, kTahoma},
    {u"Verdana", kSans},
    {u"Microsoft Sans Serif", kSans},
    {u"MS Shell Dlg", kSans, kSansSerif},
    {u"MS Shell Dlg 2", kSans, kTahoma},
    {u"MS Sans Serif", kSans, kSansSerif},
    {u"Marlett", kSans, kMarlett},
    {u"System", kSans, kSystem, 16},  // a raster face with one size
    {u"DejaVu Sans", kSans},
    {u"Times New Roman", kSerif},
    {u"Times", kSerif},
    {u"Georgia", kSerif},
    {u"Cambria", kSerif},
    {u"DejaVu Serif", kSerif},
    {u"Courier New", kMono},
    {u"Courier", kMono},
    {u"Consolas", kMono},
    {u"Lucida Console", kMono},
    {u"DejaVu Sans Mono", kMono},
    {u"SimSun", kChinese},
    {u"NSimSun", kChinese},
    {u"SimHei", kChinese},
    {u"KaiTi", kChinese},
    {u"FangSong", kChinese},
    {u"Microsoft YaHei", kChinese},
    {u"Microsoft YaHei UI", kChinese},
    {u"\u5B8B\u4F53", kChinese},              // SimSun's Chinese name
    {u"\u65B0\u5B8B\u4F53", kChinese},        // NSimSun's
    {u"\u9ED1\u4F53", kChinese},              // SimHei's
    {u"\u5FAE\u8F6F\u96C5\u9ED1", kChinese},  // Microsoft YaHei's
    {u"WenQuanYi Micro Hei", kChinese},
};

constexpr const char* kFallbacks[] = {kSans, kChinese};

std::mutex g_lock;
std::map<std::pair<FontUse, std::string>, FontFile>& FamilyCache() {
  static std::map<std::pair<FontUse, std::string>, FontFile> cache;
  return cache;
}

// The configuration a use looks fonts up in: printing the default one, the
// screen its own copy with the screen's faces added (made once; a missing
// file is left out).
FcConfig* ConfigFor(FontUse use) {
  if (use == FontUse::kPrint) return nullptr;
  static FcConfig* screen = [] {
    FcConfig* config = Graphics().FcInitLoadConfigAndFonts();
    if (config != nullptr)
      for (const char* file : kScreenFontFiles) Graphics().FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file));
    return config;
  }();
  return screen;
}

// fontconfig's best match for the family, kept only when it is that family
// (fontconfig answers some font for any name).
FontFile MatchFamily(FcConfig* config, const std::string& family) {
  FontFile result;
  FcPattern* pattern = Graphics().FcPatternCreate();
  if (pattern == nullptr) return result;
  Graphics().FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  Graphics().FcConfigSubstitute(config, pattern, FcMatchPattern);
  Graphics().FcDefaultSubstitute(pattern);
  FcResult rc = FcResultNoMatch;
  FcPattern* match = Graphics().FcFontMatch(config, pattern, &rc);
  Graphics().FcPatternDestroy(pattern);
  if (match == nullptr) return result;
  bool same = false;
  FcChar8* name = nullptr;
  for (int i = 0; Graphics().FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (Graphics().FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) same = true;
  FcChar8* file = nullptr;
  int index = 0;
  if (same && Graphics().FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    Graphics().FcPatternGetInteger(match, FC_INDEX, 0, &index);
    result.path = reinterpret_cast<const char*>(file);
    result.index = index;
    result.family = family;
  }
  Graphics().FcPatternDestroy(match);
  return result;
}

}  // namespace

std::span<const FontFaceRow> FontFaceTable() { return kFaces; }

std::span<const char* const> FallbackFamilies() { return kFallbacks; }

FontFile FindFamilyFile(const std::string& family, FontUse use) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = FamilyCache().find({use, family});
  if (it != FamilyCache().end()) return it->second;
  FontFile file = MatchFamily(ConfigFor(use), family);
  FamilyCache()[{use, family}] = file;
  return file;
}

FontFile FindFontFile(std::u16string_view faceName, FontUse use) {
  const FontFaceRow* found = nullptr;
  for (const FontFaceRow& row : kFaces)
    if (U16EqualNoCase(row.face, faceName)) {
      found = &row;
      break;
    }
  if (found != nullptr && use == FontUse::kScreen && found->screenFamily != nullptr) {
    FontFile file = FindFamilyFile(found->screenFamily, use);
    file.rasterCell = found->rasterCell;
    if (!file.path.empty()) return file;
  }
  if (found != nullptr) {
    FontFile file = FindFamilyFile(found->family, use);
    if (!file.path.empty()) return file;
  }
  FontFile file = FindFamilyFile(kFallbackFamily, use);
  file.fallback = true;
  return file;
}

}  // namespace kov
