// FreeType drawing of application-font text into a page band.
#include "host/print/raster_text.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/gdi/font_faces.h"
#include "platform/gdi/graphics_libs.h"

using kov::gdi::Graphics;

namespace kovhost {
namespace {

// FreeType's library and the faces opened so far, for the process's life
// (a print job draws many runs in few faces). One lock: FreeType faces are
// not to be used by two threads at once.
struct FontCache {
  std::mutex lock;
  FT_Library library = nullptr;
  bool tried = false;
  std::map<std::string, FT_Face> faces;  // "path#index"

  FT_Face Open(const kov::FontFile& file) {
    if (file.path.empty()) return nullptr;
    if (!tried) {
      tried = true;
      if (Graphics().FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    if (library == nullptr) return nullptr;
    std::string key = file.path + "#" + std::to_string(file.index);
    auto it = faces.find(key);
    if (it != faces.end()) return it->second;
    FT_Face face = nullptr;
    if (Graphics().FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) face = nullptr;
    faces[key] = face;
    return face;
  }
};

FontCache& Cache() {
  static FontCache* cache = new FontCache;  // kept to the end: faces outlive every job
  return *cache;
}

std::vector<char32_t> CodePoints(const std::u16string& text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

// Sets dot (x, y) of the band black; false outside it.
bool Ink(BandImage* band, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= band->width || y >= band->height) return false;
  uint8_t* row = band->bits.data() + static_cast<size_t>(y) * band->Stride();
  if (band->bitCount == 1) {
    row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
  } else if (band->bitCount == 8) {
    row[x] = 0;
  } else {
    row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = 0;
  }
  return true;
}

}  // namespace

RasterTextResult DrawApplicationText(BandImage* band, const TextRun& run) {
  RasterTextResult result;
  FontCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  std::u16string faceName = run.face.size() > 1 && run.face[0] == u'*' ? run.face.substr(1) : run.face;
  std::vector<FT_Face> faces;  // the run's face, then the fallbacks
  if (FT_Face f = cache.Open(kov::FindFontFile(faceName))) faces.push_back(f);
  for (const char* family : kov::FallbackFamilies())
    if (FT_Face f = cache.Open(kov::FindFamilyFile(family)))
      if (std::find(faces.begin(), faces.end(), f) == faces.end()) faces.push_back(f);
  if (faces.empty()) {
    result.noFont = true;
    return result;
  }
  const FT_UInt pixels = static_cast<FT_UInt>(std::min<int32_t>(run.height, 4096));
  for (FT_Face f : faces) Graphics().FT_Set_Pixel_Sizes(f, 0, pixels);
  // The baseline lies the first face's ascender below the run's top.
  const int64_t baseline = int64_t{run.y} + (faces[0]->size->metrics.ascender >> 6);
  int64_t pen = run.x;
  for (char32_t c : CodePoints(run.text)) {
    FT_Face face = nullptr;
    FT_UInt glyph = 0;
    for (FT_Face f : faces) {
      glyph = Graphics().FT_Get_Char_Index(f, c);
      if (glyph != 0) {
        face = f;
        break;
      }
    }
    if (face == nullptr) {
      if (c != u' ') ++result.missingGlyphs;
      face = faces[0];  // its missing-glyph box keeps the spacing
    }
    if (Graphics().FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
      continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int64_t left = pen + slot->bitmap_left;
    const int64_t top = baseline - slot->bitmap_top;
    for (unsigned r = 0; r < bitmap.rows; ++r) {
      const unsigned char* bits = bitmap.buffer + static_cast<int64_t>(r) * bitmap.pitch;
      for (unsigned col = 0; col < bitmap.width; ++col) {
        bool on = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (bits[col >> 3] >> (7 - (col & 7))) & 1
                                                          : bits[col] >= 128;
        if (on && Ink(band, left + col, top + r)) ++result.inkDots;
      }
    }
    pen += slot->advance.x >> 6;
  }
  return result;
}

}  // namespace kovhost
