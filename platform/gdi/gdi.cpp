// GDI over Cairo: the object table (pens, brushes, fonts, bitmaps), device
// contexts on image surfaces, drawing, text and the per-DC call log.
#include "platform/gdi/gdi.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/strings.h"
#include "platform/gdi/font_faces.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/resources/resources.h"
#include "platform/user/user.h"

namespace kov::gdi::detail {
namespace {

// The one recursive mutex that guards the handle table, the window surfaces, the face cache and
// the stock maps. It has to be recursive because GetStockObject and GetSysColorBrush hold it while
// calling CreateSolidBrush, whose Register locks it again on the same thread.
std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}
// The handle table. A handle is the address of its own object, and the map owns every object, so
// erasing an entry destroys the object. The map is created with new and never deleted, so it can
// still be used while the program exits.
std::map<void*, std::unique_ptr<Object>>& Objects() {
  static auto* objects = new std::map<void*, std::unique_ptr<Object>>();
  return *objects;
}
// One backing image per top-level window, keyed by the window handle. Child windows have no entry:
// they draw into their top-level window's surface at an offset.
std::map<HWND, cairo_surface_t*>& WindowSurfaces() {
  static auto* surfaces = new std::map<HWND, cairo_surface_t*>();
  return *surfaces;
}
// The value GetDeviceCaps reports for LOGPIXELSX and LOGPIXELSY. SetScreenDpi replaces it and
// turns zero or negative values into 96.
int g_dpi = 96;

// Formats a colour as "#rrggbb" for the call log. For example, RGB(212, 208, 200) becomes
// "#d4d0c8".
std::string Hex(COLORREF c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

// System colours of the classic scheme, by COLOR_* index.
constexpr COLORREF kSysColors[] = {
    RGB(200, 200, 200), RGB(0, 128, 128),   RGB(10, 36, 106),   RGB(128, 128, 128),
    RGB(212, 208, 200), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(255, 255, 255), RGB(212, 208, 200), RGB(212, 208, 200),
    RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255), RGB(212, 208, 200),
    RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240),
    RGB(192, 192, 192), RGB(49, 106, 197),  RGB(236, 233, 216),
};

}  // namespace

// The object's own address is the handle it is given. Ownership moves into the table, and Lookup
// later finds the object by that same address.
void* Register(std::unique_ptr<Object> object) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  void* handle = object.get();
  Objects()[handle] = std::move(object);
  return handle;
}

// Returns nullptr for any handle that is not in the table, including one already erased by
// DeleteDC or DeleteObject. A returned pointer stays valid until its handle is erased.
Object* Lookup(void* handle) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  auto it = Objects().find(handle);
  return it == Objects().end() ? nullptr : it->second.get();
}

// The table has 31 entries, indices 0 to 30. Any index outside that range gives 0 (black) rather
// than reading past the array.
COLORREF SysColor(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kSysColors))) return 0;
  return kSysColors[index];
}

// Scales each 0 to 255 byte of the COLORREF to Cairo's 0 to 1 range. For example, 128 becomes
// about 0.502.
void SetSource(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// ---- Bitmaps ----

BitmapObject::~BitmapObject() {
  // The bitmap owns its surface, so the surface is freed when DeleteObject erases the bitmap from
  // the table.
  if (surface) cairo_surface_destroy(surface);
}

namespace {

// DIB rows are padded to whole 32-bit words. Width 10 at 1 bpp gives (10 + 31) / 32 = 1 word,
// which is 4 bytes. Width 3 at 24 bpp gives 72 bits, which rounds up to 3 words, so 12 bytes of
// which 9 hold pixels.
std::size_t DibStride(int width, int bpp) { return ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4; }

// An index past the colour table gives black for 0 and white for any other value. A 1-bit DIB with
// no palette therefore still draws black and white.
COLORREF PaletteColor(const std::vector<RGBQUAD>& palette, std::size_t i) {
  if (i >= palette.size()) return i ? RGB(255, 255, 255) : RGB(0, 0, 0);
  return RGB(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue);
}

// DIB rows (any of 1, 4, 8, 24, 32 bits, either row order) into the surface.
void DibToSurface(const BYTE* bits, std::size_t bitsSize, int width, int height, int bpp,
                  bool topDown, const std::vector<RGBQUAD>& palette, cairo_surface_t* surface,
                  int firstRow = 0, int rows = -1) {
  // The flush comes before the pixels are touched directly, and mark_dirty at the end tells Cairo
  // the pixels have changed. Without both, Cairo could use stale data.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  std::size_t src = DibStride(width, bpp);
  // A negative row count means every row of the DIB.
  if (rows < 0) rows = height;
  for (int r = 0; r < rows; ++r) {
    // r counts rows read from bits, while stored is the row's place in the DIB's own order. A
    // bottom-up DIB keeps its bottom line first. With height 4, stored row 0 goes to surface row
    // 3.
    int stored = firstRow + r;  // index in the DIB's own order
    if (stored < 0 || stored >= height) continue;
    int y = topDown ? stored : height - 1 - stored;
    std::size_t at = static_cast<std::size_t>(r) * src;
    // The loop stops as soon as a whole source row would run past bitsSize. Surface rows not
    // reached keep their earlier pixels.
    if (at + src > bitsSize) break;
    const BYTE* row = bits + at;
    auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      COLORREF c;
      switch (bpp) {
        // In 1-bit rows the most significant bit is the leftmost pixel. Pixel x = 9 is bit 6 of
        // byte 1.
        case 1: c = PaletteColor(palette, (row[x / 8] >> (7 - x % 8)) & 1); break;
        // In 4-bit rows the high nibble holds the even pixel and the low nibble the odd one.
        case 4: c = PaletteColor(palette, (row[x / 2] >> (x % 2 ? 0 : 4)) & 15); break;
        case 8: c = PaletteColor(palette, row[x]); break;
        // DIB pixels are stored blue, green, red, so the bytes are read in reverse order to build
        // the RGB value.
        case 24: c = RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
        // 32-bit pixels are blue, green, red and one unused byte. The fourth byte is ignored.
        default: c = RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
      }
      // Writes an opaque x8r8g8b8 word as Cairo's RGB24 format expects: red in bits 16 to 23,
      // green in 8 to 15, blue in 0 to 7.
      out[x] = 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
  }
  cairo_surface_mark_dirty(surface);
}

// Chooses the palette entry with the smallest squared RGB distance, and on a tie keeps the earlier
// index. An empty palette is searched as two entries, black and white, through PaletteColor. For
// example, 0x808080 is 49152 from black and 48387 from white, so it gives 1.
std::size_t NearestPaletteIndex(const std::vector<RGBQUAD>& palette, std::uint32_t rgb) {
  std::size_t best = 0;
  long bestDistance = -1;
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  std::size_t n = palette.empty() ? 2 : palette.size();
  for (std::size_t i = 0; i < n; ++i) {
    COLORREF c = PaletteColor(palette, i);
    long d = (GetRValue(c) - r) * (GetRValue(c) - r) + (GetGValue(c) - g) * (GetGValue(c) - g) +
             (GetBValue(c) - b) * (GetBValue(c) - b);
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// The reverse of DibToSurface: it writes the surface back into the bitmap's own DIB buffer in the
// format and row order the application chose. Palette formats store the nearest palette index.
void SurfaceToDib(cairo_surface_t* surface, BitmapObject& b) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  std::size_t dst = DibStride(b.width, b.bpp);
  for (int stored = 0; stored < b.height; ++stored) {
    int y = b.topDown ? stored : b.height - 1 - stored;
    BYTE* row = b.dibBits + static_cast<std::size_t>(stored) * dst;
    auto* in = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < b.width; ++x) {
      std::uint32_t p = in[x] & 0xFFFFFF;
      switch (b.bpp) {
        case 1: {
          BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
          // A pixel sets its bit when its nearest palette entry is not index 0, and clears the bit
          // otherwise, so neighbouring pixels in the byte are kept.
          if (NearestPaletteIndex(b.palette, p)) row[x / 8] |= bit; else row[x / 8] &= static_cast<BYTE>(~bit);
          break;
        }
        case 8: row[x] = static_cast<BYTE>(NearestPaletteIndex(b.palette, p)); break;
        case 24: row[3 * x] = p & 0xFF; row[3 * x + 1] = (p >> 8) & 0xFF; row[3 * x + 2] = (p >> 16) & 0xFF; break;
        // The unused fourth byte of each 32-bit pixel is written as 0.
        case 32: row[4 * x] = p & 0xFF; row[4 * x + 1] = (p >> 8) & 0xFF; row[4 * x + 2] = (p >> 16) & 0xFF; row[4 * x + 3] = 0; break;
      }
    }
  }
}

}  // namespace

// For a DIB section, copies the bytes the application may have written through its bits pointer
// into the surface before anything reads or draws. Bitmaps without dibBits live only in their
// surface, so nothing is done for them.
void SyncIn(BitmapObject& b) {
  if (b.dibBits) DibToSurface(b.dibBits, DibStride(b.width, b.bpp) * b.height, b.width, b.height, b.bpp, b.topDown, b.palette, b.surface);
}
// Copies what was drawn on the surface back into a DIB section's bits, so the application sees it
// through its pointer. Begin and End pair SyncIn with SyncOut around each drawing call.
void SyncOut(BitmapObject& b) {
  if (b.dibBits) SurfaceToDib(b.surface, b);
}

// Sizes below 1 are raised to 1. The surface is always 32-bit RGB24, whatever bpp says. bpp only
// sets the layout of DIB bits and what GetObjectW reports. A new bitmap starts black.
HBITMAP NewBitmap(int width, int height, int bpp) {
  auto b = std::make_unique<BitmapObject>();
  b->width = std::max(1, width);
  b->height = std::max(1, height);
  b->bpp = bpp;
  b->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, b->width, b->height);
  cairo_t* cr = cairo_create(b->surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return static_cast<HBITMAP>(Register(std::move(b)));
}

// ---- Fonts ----

FontObject::~FontObject() = default;

namespace {

// Maps a file, index and style key to its Cairo face. Entries are never removed, so each face
// lives as long as the program.
struct FaceCache {
  std::map<std::string, cairo_font_face_t*> faces;
};
FaceCache& Faces() {
  static auto* cache = new FaceCache();
  return *cache;
}

// A Cairo face for a font file, hinting off and grey antialiasing fixed in
// the pattern so no machine setting changes a pixel.
cairo_font_face_t* FaceForFile(const std::string& path, int index, bool embolden, bool oblique) {
  // The key joins path, collection index and style letters, for example "/x/DejaVuSans.ttf#0bi"
  // for bold italic. Each style combination of one file therefore gets its own face.
  std::string key = path + "#" + std::to_string(index) + (embolden ? "b" : "") + (oblique ? "i" : "");
  std::lock_guard<std::recursive_mutex> guard(Lock());
  auto it = Faces().faces.find(key);
  if (it != Faces().faces.end()) return it->second;
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FILE, reinterpret_cast<const FcChar8*>(path.c_str()));
  FcPatternAddInteger(p, FC_INDEX, index);
  FcPatternAddBool(p, FC_HINTING, FcFalse);
  FcPatternAddBool(p, FC_AUTOHINT, FcFalse);
  FcPatternAddBool(p, FC_ANTIALIAS, FcTrue);
  FcPatternAddBool(p, FC_EMBOLDEN, embolden ? FcTrue : FcFalse);
  if (oblique) {
    FcMatrix m;
    FcMatrixInit(&m);
    // A horizontal shear of 0.2 in the font matrix slants upright glyphs to make an oblique style.
    m.xy = 0.2;
    FcPatternAddMatrix(p, FC_MATRIX, &m);
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(p);
  FcPatternDestroy(p);
  // Bold is made by emboldening the outlines, in step with FC_EMBOLDEN set above.
  if (embolden) cairo_ft_font_face_set_synthesize(face, CAIRO_FT_SYNTHESIZE_BOLD);
  Faces().faces[key] = face;
  return face;
}

// Built once and shared by every scaled font and context: grey antialiasing, no hinting and
// unhinted metrics, so text widths do not change with desktop settings.
cairo_font_options_t* FixedOptions() {
  static cairo_font_options_t* options = [] {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_subpixel_order(o, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    return o;
  }();
  return options;
}

// The font matrix scales x by em times widthScale and y by em. The device matrix is the identity,
// so one user unit is one pixel. For example, em 11 with scale 0.88 gives glyphs 9.68 units wide
// per em and 11 tall.
cairo_scaled_font_t* Scaled(cairo_font_face_t* face, double em, double widthScale = 1.0) {
  cairo_matrix_t size, ctm;
  cairo_matrix_init_scale(&size, em * widthScale, em);
  cairo_matrix_init_identity(&ctm);
  return cairo_scaled_font_create(face, &size, &ctm, FixedOptions());
}

// Dialog layouts were made for the Windows dialog faces, which run narrower
// than DejaVu Sans that draws them here: those faces are drawn at 88 % of
// their width, so labels fit the boxes their templates give them.
constexpr double kDialogFaceWidth = 0.88;
// The face names drawn narrower, compared to the requested name without regard to case by
// WidthScaleOf.
constexpr const char16_t* kDialogFaces[] = {u"MS Shell Dlg", u"MS Shell Dlg 2", u"Tahoma", u"Microsoft Sans Serif",
                                            u"MS Sans Serif", u"Segoe UI"};

// Returns kDialogFaceWidth for a dialog face and 1.0 for any other name.
double WidthScaleOf(std::u16string_view face) {
  for (const char16_t* f : kDialogFaces)
    if (kov::U16EqualNoCase(face, f)) return kDialogFaceWidth;
  return 1.0;
}

}  // namespace

// Any handle that is not a font, including the null font of a DC with nothing selected, gets one
// shared default: MS Shell Dlg at an 11-pixel em. It is created the first time it is needed.
FontObject* FontOf(HFONT font) {
  Object* o = Lookup(font);
  if (o && o->type == OBJ_FONT) return static_cast<FontObject*>(o);
  static FontObject* fallback = [] {
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    // Copies the name with its terminator. Thirteen UTF-16 units (26 bytes) fit in the 32-unit
    // face field.
    std::memcpy(lf.lfFaceName, u"MS Shell Dlg", sizeof(u"MS Shell Dlg"));
    return static_cast<FontObject*>(Lookup(CreateFontIndirectW(&lf)));
  }();
  return fallback;
}

// Builds the faces and metrics on first use. A non-null primary face means the work is done, so
// later calls return at once and the font's size never changes after that.
void PrepareFont(FontObject& f) {
  if (f.primary) return;
  // A weight of 600 or more counts as bold. FW_SEMIBOLD (600) is bold, while FW_MEDIUM (500) is
  // not.
  bool bold = f.lf.lfWeight >= 600;
  bool italic = f.lf.lfItalic != 0;
  // Reads at most 32 units, so a face name that fills the field without a terminator still ends
  // inside it.
  std::u16string face(f.lf.lfFaceName, kov::U16LenBounded(f.lf.lfFaceName, 32));
  // Looked up with the default print use. GDI text here is drawn with the table's families, not
  // the screen's own face files.
  FontFile file = FindFontFile(face);
  f.primary = FaceForFile(file.path, file.index, bold, italic);
  // A scaled font at em 1 is made first, so a positive lfHeight can be turned into an em from the
  // face's ascent plus descent per unit.
  f.primaryScaled = Scaled(f.primary, 1.0);
  // Takes the first fallback family that fontconfig finds and that is a different file from the
  // primary. For a DejaVu Sans primary, DejaVu Sans is skipped and WenQuanYi Micro Hei is used.
  for (const char* family : FallbackFamilies()) {
    FontFile fb = FindFamilyFile(family);
    if (fb.path.empty() || fb.path == file.path) continue;
    f.fallback = FaceForFile(fb.path, fb.index, bold, italic);
    break;
  }
  // Height: negative is the character height (the em), positive the cell
  // height (ascent plus descent of the face), 0 the dialog default.
  double em = 11.0;
  if (f.lf.lfHeight < 0) {
    em = -static_cast<double>(f.lf.lfHeight);
  } else if (f.lf.lfHeight > 0) {
    cairo_font_extents_t e;
    cairo_scaled_font_extents(f.primaryScaled, &e);
    // A cell height is divided by the face's ascent plus descent at em 1. If that sum were 1.2, an
    // lfHeight of 12 would give em 10. The floor of 0.1 keeps the division away from zero.
    em = f.lf.lfHeight / std::max(0.1, e.ascent + e.descent);
  }
  // The em-1 font has served its purpose and is freed before the real-size font replaces it.
  cairo_scaled_font_destroy(f.primaryScaled);
  f.em = em;
  // The same width scale goes to the primary and the fallback font, so mixed Latin and Chinese
  // runs narrow together.
  double width = WidthScaleOf(face);
  f.primaryScaled = Scaled(f.primary, em, width);
  if (f.fallback) f.fallbackScaled = Scaled(f.fallback, em, width);
  cairo_font_extents_t e;
  cairo_scaled_font_extents(f.primaryScaled, &e);
  f.ascent = e.ascent;
  f.descent = e.descent;
  // The FreeType face is borrowed so that hasGlyph can ask whether the primary face holds a code
  // point. SplitRuns uses that answer to choose the fallback font.
  FT_Face ft = cairo_ft_scaled_font_lock_face(f.primaryScaled);
  if (ft) {
    f.hasGlyph = [ft](char32_t c) { return FT_Get_Char_Index(ft, c) != 0; };
    // The face stays loaded by the scaled font, which lives as long as the
    // font object; the lock only guards concurrent use.
    cairo_ft_scaled_font_unlock_face(f.primaryScaled);
  }
}

// Runs of text drawn by one face each: the primary face, or the fallback for
// characters the primary lacks (Chinese in a Latin face).
std::vector<TextRun> SplitRuns(FontObject& f, std::u16string_view text) {
  // Prepares the font first, because the runs depend on the scaled fonts and on hasGlyph.
  PrepareFont(f);
  std::vector<TextRun> runs;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = text[i];
    std::size_t len = 1;
    // A high surrogate followed by another unit is joined with it into one code point. D83D then
    // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate at the very end is
    // passed on alone.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      len = 2;
    }
    // The primary font is kept when there is no fallback, when there is no glyph test, when the
    // primary has the glyph, or for any ASCII character. ASCII never switches to the fallback.
    bool primary = !f.fallbackScaled || !f.hasGlyph || f.hasGlyph(c) || c < 0x80;
    cairo_scaled_font_t* font = primary ? f.primaryScaled : f.fallbackScaled;
    std::string utf8 = kov::Utf16ToUtf8(text.substr(i, len));
    // Neighbouring characters that use the same font join one run. "ab" followed by two Chinese
    // characters and then "c" gives three runs: primary, fallback, primary.
    if (!runs.empty() && runs.back().font == font)
      runs.back().utf8 += utf8;
    else
      runs.push_back({font, utf8, 0});
    i += len;
  }
  for (TextRun& r : runs) {
    cairo_text_extents_t e;
    cairo_scaled_font_text_extents(r.font, r.utf8.c_str(), &e);
    // Each run's advance is measured over its whole string. DrawRuns places the next run at the
    // sum of these advances.
    r.advance = e.x_advance;
  }
  return runs;
}

// The unrounded sum of the run advances. Callers round it where a whole pixel count is needed.
double TextWidth(FontObject& f, std::u16string_view text) {
  double w = 0;
  for (const TextRun& r : SplitRuns(f, text)) w += r.advance;
  return w;
}

// ---- Device contexts ----

DcObject::~DcObject() {
  // Frees any Cairo context a drawing call left open when the DC is erased from the table.
  if (cr) cairo_destroy(cr);
}

namespace {

// Climbs parents while the window has WS_CHILD and a parent, and stops at the first window that is
// not a child. A null handle stays null.
HWND TopLevelOf(HWND hwnd) {
  HWND h = hwnd;
  while (h && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) && GetParent(h)) h = GetParent(h);
  return h;
}

// The surface matches the window rectangle, with at least one pixel on each side. When the size
// changes, the old surface is freed and a new one is painted with the button face colour, so
// earlier drawing is lost.
cairo_surface_t* SurfaceOfWindow(HWND top) {
  RECT r;
  GetWindowRect(top, &r);
  int w = std::max<LONG>(1, r.right - r.left), h = std::max<LONG>(1, r.bottom - r.top);
  std::lock_guard<std::recursive_mutex> guard(Lock());
  // A reference into the map: operator[] inserts nullptr for a new window, and the assignments
  // below update the stored entry itself.
  cairo_surface_t*& s = WindowSurfaces()[top];
  if (s && (cairo_image_surface_get_width(s) != w || cairo_image_surface_get_height(s) != h)) {
    cairo_surface_destroy(s);
    s = nullptr;
  }
  if (!s) {
    s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    SetSource(cr, SysColor(COLOR_BTNFACE));
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  return s;
}

// Every DC starts with the black stock pen, the white stock brush and no font, so text uses
// FontOf's default. A memory DC has no surface until a bitmap is selected into it.
HDC NewDc(cairo_surface_t* surface, int ox, int oy, RECT clip, HWND window, bool memory) {
  auto dc = std::make_unique<DcObject>();
  dc->type = memory ? OBJ_MEMDC : OBJ_DC;
  dc->surface = surface;
  dc->origin = {ox, oy};
  dc->clip = clip;
  dc->window = window;
  dc->pen = GetStockObject(BLACK_PEN);
  dc->brush = GetStockObject(WHITE_BRUSH);
  dc->font = nullptr;
  return static_cast<HDC>(Register(std::move(dc)));
}

}  // namespace

// Only window DCs and memory DCs pass. A handle to a pen, brush, font or bitmap gives nullptr.
DcObject* DcOf(HDC hdc) {
  Object* o = Lookup(hdc);
  return o && (o->type == OBJ_DC || o->type == OBJ_MEMDC) ? static_cast<DcObject*>(o) : nullptr;
}

// A Cairo context on the DC's surface with its origin, viewport and clip.
cairo_t* Begin(DcObject& dc) {
  // A context left from an earlier call is replaced, so every drawing call starts from the DC's
  // current origin, clip and state rather than from changes made last time.
  if (dc.cr) {
    cairo_destroy(dc.cr);
    dc.cr = nullptr;
  }
  BitmapObject* bmp = dc.bitmap ? static_cast<BitmapObject*>(Lookup(dc.bitmap)) : nullptr;
  // A DIB section selected into a memory DC is copied into its surface first, so drawing goes on
  // top of what the application wrote into the bits.
  if (bmp) SyncIn(*bmp);
  if (!dc.surface) return nullptr;
  dc.cr = cairo_create(dc.surface);
  // The device clip is in surface coordinates, so it is set before the translation below.
  cairo_rectangle(dc.cr, dc.clip.left, dc.clip.top, dc.clip.right - dc.clip.left, dc.clip.bottom - dc.clip.top);
  cairo_clip(dc.cr);
  // Logical point (0,0) lands at the window's offset in the surface, plus the viewport origin,
  // minus the window origin. With an offset of (10,30) and a window origin of (5,0), the logical
  // point (5,0) lands on surface pixel (10,30).
  cairo_translate(dc.cr, dc.origin.x + dc.viewport.x - dc.windowOrg.x, dc.origin.y + dc.viewport.y - dc.windowOrg.y);
  // The user clip is set after the translation, so it is in logical coordinates. A rectangle of
  // zero width means IntersectClipRect was never called.
  if (dc.userClip.right > dc.userClip.left) {
    cairo_rectangle(dc.cr, dc.userClip.left, dc.userClip.top, dc.userClip.right - dc.userClip.left,
                    dc.userClip.bottom - dc.userClip.top);
    cairo_clip(dc.cr);
  }
  // Shapes and lines are drawn without antialiasing, so edges fall on whole pixels. DrawRuns turns
  // grey antialiasing back on for glyphs.
  cairo_set_antialias(dc.cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(dc.cr, FixedOptions());
  return dc.cr;
}

// Must follow every Begin. It closes the context, flushes the surface, and writes the result back
// into a selected DIB section's bits.
void End(DcObject& dc) {
  if (dc.cr) {
    cairo_destroy(dc.cr);
    dc.cr = nullptr;
  }
  cairo_surface_flush(dc.surface);
  BitmapObject* bmp = dc.bitmap ? static_cast<BitmapObject*>(Lookup(dc.bitmap)) : nullptr;
  if (bmp) SyncOut(*bmp);
}

// Each drawing call appends one text line. CallLog hands back a copy of the whole list.
void Log(DcObject& dc, std::string line) { dc.log.push_back(std::move(line)); }

// Returns the value set by SetScreenDpi, or 96 if it was never set.
int Dpi() { return g_dpi; }

// Gives other files of this library direct access to the per-window surfaces.
std::map<HWND, cairo_surface_t*>& Surfaces() { return WindowSurfaces(); }
cairo_surface_t* WindowSurface(HWND top) { return SurfaceOfWindow(top); }
HWND TopLevel(HWND hwnd) { return TopLevelOf(hwnd); }

}  // namespace kov::gdi::detail

using namespace kov::gdi::detail;

// ---- DCs ----

HDC GetDC(HWND hWnd) {
  // A null window gets a DC on one shared 1024 by 768 surface, created on first use and never
  // cleared.
  if (hWnd == nullptr) {
    static cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
    return NewDc(screen, 0, 0, RECT{0, 0, 1024, 768}, nullptr, false);
  }
  if (!IsWindow(hWnd)) return nullptr;
  HWND top = TopLevelOf(hWnd);
  cairo_surface_t* s = SurfaceOfWindow(top);
  RECT topRect;
  GetWindowRect(top, &topRect);
  POINT origin{0, 0};
  ClientToScreen(hWnd, &origin);
  // The client area's top-left corner, measured from the top-level window's rectangle, which is
  // also where the shared surface starts.
  int ox = origin.x - topRect.left, oy = origin.y - topRect.top;
  RECT client;
  GetClientRect(hWnd, &client);
  // At first the clip is the client area in surface coordinates, which excludes the borders and
  // caption of a framed window.
  RECT clip{ox, oy, ox + client.right, oy + client.bottom};
  // Clipped to every ancestor's client area too.
  for (HWND p = GetParent(hWnd); p && (GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD); p = GetParent(p)) {
    POINT po{0, 0};
    ClientToScreen(p, &po);
    RECT pc;
    GetClientRect(p, &pc);
    int px = po.x - topRect.left, py = po.y - topRect.top;
    clip.left = std::max<LONG>(clip.left, px);
    clip.top = std::max<LONG>(clip.top, py);
    clip.right = std::min<LONG>(clip.right, px + pc.right);
    clip.bottom = std::min<LONG>(clip.bottom, py + pc.bottom);
    // The loop runs only while hWnd itself has WS_CHILD. It stops after intersecting the first
    // ancestor that is not a child, which is the top-level window's client area.
    if (!(GetWindowLongW(p, GWL_STYLE) & WS_CHILD)) break;
  }
  // If the ancestors leave no overlap, the clip shrinks to an empty rectangle rather than one with
  // negative size.
  if (clip.right < clip.left) clip.right = clip.left;
  if (clip.bottom < clip.top) clip.bottom = clip.top;
  return NewDc(s, ox, oy, clip, hWnd, false);
}

// Covers the whole window rectangle, frame included, clipped only to that rectangle and not to any
// ancestor.
HDC GetWindowDC(HWND hWnd) {
  if (!IsWindow(hWnd)) return nullptr;
  HWND top = TopLevelOf(hWnd);
  cairo_surface_t* s = SurfaceOfWindow(top);
  RECT topRect, r;
  GetWindowRect(top, &topRect);
  GetWindowRect(hWnd, &r);
  int ox = r.left - topRect.left, oy = r.top - topRect.top;
  return NewDc(s, ox, oy, RECT{ox, oy, ox + (r.right - r.left), oy + (r.bottom - r.top)}, hWnd, false);
}

// Erasing the DC from the table is all there is to releasing it.
int ReleaseDC(HWND, HDC hDC) { return DeleteDC(hDC); }

// Marks the whole window valid and sends WM_ERASEBKGND at once with the new DC. fErase is TRUE
// when the handler returned 0, meaning the background was not erased. rcPaint is always the whole
// client area.
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* ps) {
  HDC dc = GetDC(hWnd);
  if (!dc) return nullptr;
  ValidateRect(hWnd, nullptr);
  if (ps) {
    *ps = PAINTSTRUCT{};
    ps->hdc = dc;
    GetClientRect(hWnd, &ps->rcPaint);
    ps->fErase = SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  }
  return dc;
}

// The paint DC is erased here, so the PAINTSTRUCT's hdc must not be used after this call.
BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (ps) DeleteDC(ps->hdc);
  return TRUE;
}

// A memory DC starts with a 1 by 1, 1-bit bitmap selected, so it has a surface, and SelectObject
// returns that bitmap to put back later.
HDC CreateCompatibleDC(HDC) {
  HDC dc = NewDc(nullptr, 0, 0, RECT{0, 0, 0, 0}, nullptr, true);
  SelectObject(dc, NewBitmap(1, 1, 1));
  return dc;
}

BOOL DeleteDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> guard(kov::gdi::detail::Lock());
  // Erasing the entry destroys the DcObject, whose destructor frees any open context. A bitmap
  // selected into it stays in the table.
  return Objects().erase(hdc) ? TRUE : FALSE;
}

int SaveDC(HDC hdc) {
  DcObject* dc = DcOf(hdc);
  if (!dc) return 0;
  // Snapshots the selections, colours, background mode, origins and user clip. The clip, position
  // and selected bitmap are not part of it.
  dc->saved.push_back({dc->pen, dc->brush, dc->font, dc->textColor, dc->bkColor, dc->bkMode, dc->viewport, dc->windowOrg, dc->userClip});
  // The level just saved counts from 1, and RestoreDC can use it.
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int n) {
  DcObject* dc = DcOf(hdc);
  if (!dc || dc->saved.empty()) return FALSE;
  // A positive n is a saved level, and a negative one counts back from the newest. With three
  // saved, n = -1 picks index 2 and n = 2 picks index 1. n = 0 wraps to the largest size_t and is
  // refused.
  std::size_t index = n < 0 ? dc->saved.size() + n : static_cast<std::size_t>(n) - 1;
  if (index >= dc->saved.size()) return FALSE;
  const auto& s = dc->saved[index];
  dc->pen = s.pen;
  dc->brush = s.brush;
  dc->font = s.font;
  dc->textColor = s.textColor;
  dc->bkColor = s.bkColor;
  dc->bkMode = s.bkMode;
  dc->viewport = s.viewport;
  dc->windowOrg = s.windowOrg;
  dc->userClip = s.userClip;
  // Restoring a level also drops every snapshot saved after it, so the same level cannot be
  // restored twice.
  dc->saved.resize(index);
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  DcObject* dc = DcOf(hdc);
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return g_dpi;
    case BITSPIXEL: return 32;
    // Without a DC or a surface, the size of the shared screen surface (1024 by 768) is reported.
    case HORZRES: return dc && dc->surface ? cairo_image_surface_get_width(dc->surface) : 1024;
    case VERTRES: return dc && dc->surface ? cairo_image_surface_get_height(dc->surface) : 768;
  }
  // Every index this function does not handle reports 0.
  return 0;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  DcObject* dc = DcOf(hdc);
  Object* o = Lookup(h);
  if (!dc || !o) return nullptr;
  HGDIOBJ old = nullptr;
  switch (o->type) {
    case OBJ_PEN: old = dc->pen; dc->pen = h; break;
    case OBJ_BRUSH: old = dc->brush; dc->brush = h; break;
    // With no font selected before, DEFAULT_GUI_FONT is returned as the old one, so putting it
    // back later leaves a real font selected.
    case OBJ_FONT: old = dc->font ? dc->font : GetStockObject(DEFAULT_GUI_FONT); dc->font = h; break;
    case OBJ_BITMAP: {
      // Bitmaps go only into memory DCs. Selecting one sends the DC's drawing to the bitmap's
      // surface and resets the clip to the bitmap's size.
      if (dc->type != OBJ_MEMDC) return nullptr;
      auto* b = static_cast<BitmapObject*>(o);
      old = dc->bitmap;
      dc->bitmap = h;
      dc->surface = b->surface;
      dc->clip = RECT{0, 0, b->width, b->height};
      break;
    }
    // DCs, unknown handles and other types are refused, and the DC is left as it was.
    default: return nullptr;
  }
  return old;
}

BOOL DeleteObject(HGDIOBJ h) {
  Object* o = Lookup(h);
  // Stock objects, whether from GetStockObject or GetSysColorBrush, are refused and stay in the
  // table.
  if (!o || o->stock) return FALSE;
  std::lock_guard<std::recursive_mutex> guard(kov::gdi::detail::Lock());
  // A bitmap still selected into a DC is not deleted, as on the platform.
  if (o->type == OBJ_BITMAP)
    for (auto& entry : Objects())
      if (entry.second->type == OBJ_MEMDC && static_cast<DcObject*>(entry.second.get())->bitmap == h) return FALSE;
  Objects().erase(h);
  return TRUE;
}

int GetObjectW(HANDLE h, int c, LPVOID pv) {
  Object* o = Lookup(h);
  if (!o) return 0;
  if (o->type == OBJ_BITMAP) {
    auto* b = static_cast<BitmapObject*>(o);
    if (pv == nullptr) return sizeof(BITMAP);
    // A bitmap needs a buffer for the whole BITMAP. bmWidthBytes is the DIB row stride, and bmBits
    // is null unless the bitmap is a DIB section.
    if (c < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm{0, b->width, b->height, static_cast<LONG>(DibStride(b->width, b->bpp)), 1, static_cast<WORD>(b->bpp), b->dibBits};
    std::memcpy(pv, &bm, sizeof bm);
    return sizeof(BITMAP);
  }
  if (o->type == OBJ_FONT) {
    if (pv == nullptr) return sizeof(LOGFONTW);
    // Fonts and brushes copy as much of their structure as the buffer holds, and return that byte
    // count.
    int n = std::min<int>(c, sizeof(LOGFONTW));
    std::memcpy(pv, &static_cast<FontObject*>(o)->lf, static_cast<std::size_t>(n));
    return n;
  }
  if (o->type == OBJ_BRUSH) {
    if (pv == nullptr) return sizeof(LOGBRUSH);
    auto* b = static_cast<BrushObject*>(o);
    // Brushes here are either hollow (BS_NULL) or solid, so only those two styles are reported.
    LOGBRUSH lb{b->null ? BS_NULL : BS_SOLID, b->color, 0};
    int n = std::min<int>(c, sizeof(LOGBRUSH));
    std::memcpy(pv, &lb, static_cast<std::size_t>(n));
    return n;
  }
  return 0;
}

int GetObjectType(HGDIOBJ h) {
  Object* o = Lookup(h);
  // 0 means the handle is not in the table.
  return o ? o->type : 0;
}

// Each stock object is made on first request and cached. It is flagged stock so DeleteObject
// refuses it, and so every later request gets the same handle.
HGDIOBJ GetStockObject(int i) {
  static std::map<int, HGDIOBJ> stock;
  std::lock_guard<std::recursive_mutex> guard(kov::gdi::detail::Lock());
  auto it = stock.find(i);
  if (it != stock.end()) return it->second;
  HGDIOBJ h = nullptr;
  switch (i) {
    case WHITE_BRUSH: h = CreateSolidBrush(RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: h = CreateSolidBrush(RGB(192, 192, 192)); break;
    case GRAY_BRUSH: h = CreateSolidBrush(RGB(128, 128, 128)); break;
    case BLACK_BRUSH: h = CreateSolidBrush(RGB(0, 0, 0)); break;
    case NULL_BRUSH: {
      LOGBRUSH lb{BS_NULL, 0, 0};
      h = CreateBrushIndirect(&lb);
      break;
    }
    case WHITE_PEN: h = CreatePen(PS_SOLID, 1, RGB(255, 255, 255)); break;
    case BLACK_PEN: h = CreatePen(PS_SOLID, 1, RGB(0, 0, 0)); break;
    case NULL_PEN: h = CreatePen(PS_NULL, 1, 0); break;
    // Height -11 asks for an 11-pixel em, the same default FontOf uses. Charset 1 is stored
    // unchanged.
    case DEFAULT_GUI_FONT: h = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 1, 0, 0, 0, 0, u"MS Shell Dlg"); break;
    // An index with no case returns null and caches nothing.
    default: return nullptr;
  }
  if (Object* o = Lookup(h)) o->stock = true;
  stock[i] = h;
  return h;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  DcObject* dc = DcOf(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->pen;
    case OBJ_BRUSH: return dc->brush;
    // The font may be null when nothing has been selected, unlike SelectObject, which reports the
    // default GUI font in that case.
    case OBJ_FONT: return dc->font;
    case OBJ_BITMAP: return dc->bitmap;
  }
  return nullptr;
}

// ---- Objects ----

HPEN CreatePen(int style, int width, COLORREF color) {
  auto p = std::make_unique<PenObject>();
  p->type = OBJ_PEN;
  p->style = style;
  // A pen width of 0 or less is raised to 1, so every pen strokes at least one pixel.
  p->width = std::max(1, width);
  p->color = color;
  return static_cast<HPEN>(Register(std::move(p)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_unique<BrushObject>();
  b->type = OBJ_BRUSH;
  b->color = color;
  return static_cast<HBRUSH>(Register(std::move(b)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (lb == nullptr) return nullptr;
  auto b = std::make_unique<BrushObject>();
  b->type = OBJ_BRUSH;
  b->color = lb->lbColor;
  // Only BS_NULL makes a hollow brush. Any other style is treated as solid in lbColor.
  b->null = lb->lbStyle == BS_NULL;
  return static_cast<HBRUSH>(Register(std::move(b)));
}

// One brush per colour index, made on first request, cached and flagged stock. An index out of
// range gets a black brush.
HBRUSH GetSysColorBrush(int index) {
  static std::map<int, HBRUSH> brushes;
  std::lock_guard<std::recursive_mutex> guard(kov::gdi::detail::Lock());
  auto it = brushes.find(index);
  if (it != brushes.end()) return it->second;
  HBRUSH b = CreateSolidBrush(SysColor(index));
  Lookup(b)->stock = true;
  brushes[index] = b;
  return b;
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (lf == nullptr) return nullptr;
  auto f = std::make_unique<FontObject>();
  f->type = OBJ_FONT;
  f->lf = *lf;
  // Forces a terminator in the last face-name slot, so a name that fills all 32 units is cut to
  // 31. Faces are not looked up until the font is first drawn or measured.
  f->lf.lfFaceName[31] = 0;
  return static_cast<HFONT>(Register(std::move(f)));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charset, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitch, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charset);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch);
  // A name longer than the field is truncated to fit the 32-unit field.
  if (face) kov::U16CopyTruncated(lf.lfFaceName, 32, face);
  return CreateFontIndirectW(&lf);
}

HBITMAP CreateCompatibleBitmap(HDC, int cx, int cy) {
  // Refuses sizes of zero or less and anything above 2^28 (268,435,456) pixels. The product is
  // taken in 64 bits so large sizes cannot wrap.
  if (cx <= 0 || cy <= 0 || static_cast<long long>(cx) * cy > (1LL << 28)) return nullptr;
  return NewBitmap(cx, cy, 32);
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitCount, const void* bits) {
  // Only 1-bit bits are loaded. A bitmap of any other depth is created at the requested size and
  // left black.
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > (1LL << 28)) return nullptr;
  HBITMAP h = NewBitmap(width, height, static_cast<int>(bitCount));
  if (bits && bitCount == 1) {
    // Device-dependent monochrome rows are WORD-aligned, top-down; 1 is white.
    auto* b = static_cast<BitmapObject*>(Lookup(h));
    // Device-dependent rows are padded to 16-bit words, while DIB rows are padded to 32. At width
    // 40 that is 6 bytes against 8, and the 5 pixel bytes of each row are copied across.
    std::size_t stride = ((static_cast<std::size_t>(width) + 15) / 16) * 2;
    std::vector<BYTE> dib(DibStride(width, 1) * height);
    // Copies each top-down row into a zero-padded DIB buffer, so DibToSurface can read it as a
    // 1-bit top-down DIB.
    for (int y = 0; y < height; ++y)
      std::memcpy(dib.data() + DibStride(width, 1) * y, static_cast<const BYTE*>(bits) + stride * y, (width + 7) / 8);
    // Bit 0 is black and bit 1 is white, as in monochrome device bitmaps.
    std::vector<RGBQUAD> mono = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    DibToSurface(dib.data(), dib.size(), width, height, 1, true, mono, b->surface);
  }
  return h;
}

namespace {

// Reads a BITMAPINFO: header fields and palette, checked against what the
// caller says it holds.
bool ReadInfo(const BITMAPINFO* info, int* width, int* height, int* bpp, bool* topDown,
              std::vector<RGBQUAD>* palette) {
  // The header must be at least a full BITMAPINFOHEADER. Larger headers are accepted, and their
  // palette is read after biSize bytes.
  if (info == nullptr || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Only uncompressed single-plane DIBs are accepted, at 1, 4, 8, 24 or 32 bits.
  if (h.biCompression != BI_RGB || h.biPlanes != 1) return false;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32)
    return false;
  // A height of INT32_MIN is refused because negating it would overflow. A negative height
  // otherwise means top-down rows.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  long long w = h.biWidth, hh = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  // The same limit of 2^28 pixels applies as when creating bitmaps, checked in 64 bits.
  if (w * hh > (1LL << 28)) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(hh);
  *bpp = h.biBitCount;
  *topDown = h.biHeight < 0;
  palette->clear();
  if (h.biBitCount <= 8) {
    // The colour-table size is biClrUsed capped at 2^bpp, or the full 2^bpp when biClrUsed is 0. 8
    // bpp with biClrUsed 16 reads 16 entries. Deeper pixels read no palette.
    std::size_t n = h.biClrUsed ? std::min<std::size_t>(h.biClrUsed, 1u << h.biBitCount) : (1u << h.biBitCount);
    const auto* colors = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + h.biSize);
    palette->assign(colors, colors + n);
  }
  return true;
}

}  // namespace

HBITMAP CreateDIBitmap(HDC, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT) {
  // With no BITMAPINFO, the header alone is read as one, so palette depths read their colours from
  // the memory after it.
  const BITMAPINFO* use = info ? info : reinterpret_cast<const BITMAPINFO*>(header);
  int width, height, bpp;
  bool topDown;
  std::vector<RGBQUAD> palette;
  if (!ReadInfo(use, &width, &height, &bpp, &topDown, &palette)) return nullptr;
  // The result is always a plain 32-bit bitmap without DIB bits. The pixels are copied only when
  // CBM_INIT is set and bits are given.
  HBITMAP h = NewBitmap(width, height, 32);
  if ((init & CBM_INIT) && bits) {
    auto* b = static_cast<BitmapObject*>(Lookup(h));
    DibToSurface(static_cast<const BYTE*>(bits), DibStride(width, bpp) * height, width, height, bpp, topDown, palette, b->surface);
  }
  return h;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bitsOut, HANDLE, DWORD) {
  int width, height, bpp;
  bool topDown;
  std::vector<RGBQUAD> palette;
  if (!ReadInfo(info, &width, &height, &bpp, &topDown, &palette)) {
    if (bitsOut) *bitsOut = nullptr;
    return nullptr;
  }
  // A DIB section keeps the application's depth, row order and palette, so its bits have the
  // layout the application expects. SyncIn and SyncOut convert between those bits and the 32-bit
  // surface.
  HBITMAP h = NewBitmap(width, height, bpp);
  auto* b = static_cast<BitmapObject*>(Lookup(h));
  // The zeroed buffer is owned by the bitmap and freed with it. The pointer handed out stays valid
  // until DeleteObject.
  b->ownedBits.assign(DibStride(width, bpp) * height, 0);
  b->dibBits = b->ownedBits.data();
  b->topDown = topDown;
  b->palette = palette;
  // Matches the surface to the zeroed bits: palette index 0 for palette depths, black for 24 and
  // 32 bits.
  SyncIn(*b);
  if (bitsOut) *bitsOut = b->dibBits;
  return h;
}

// Bitmap resources are packed DIBs, with pixels right after the colour table, so offset 0 is
// passed.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  const unsigned char* data = nullptr;
  DWORD size = 0;
  if (!kov::FindResourceBytes(instance, name, RT_BITMAP, &data, &size)) return nullptr;
  return kov::gdi::BitmapFromPackedDib(data, size, 0);
}

namespace kov::gdi {

HBITMAP BitmapFromPackedDib(const unsigned char* data, std::size_t size, std::size_t bitsOffset) {
  // Every length comes from outside bytes: each one is checked against the
  // buffer before anything past it is read. The header and palette are
  // copied out first, so an odd start (a file's DIB begins at byte 14)
  // never makes an unaligned read.
  if (data == nullptr || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER header;
  std::memcpy(&header, data, sizeof header);
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > size) return nullptr;
  // Depths of 0 or over 32 are refused before any palette size is computed. ReadInfo then narrows
  // the depth to the five it supports.
  if (header.biBitCount == 0 || header.biBitCount > 32) return nullptr;
  // Colour-table entries: all 2^n for n <= 8 unless biClrUsed says fewer;
  // deeper pixels may carry biClrUsed entries that nothing uses.
  std::size_t entries = header.biClrUsed;
  if (header.biBitCount <= 8) {
    const std::size_t full = std::size_t{1} << header.biBitCount;
    // At 4 bpp with biClrUsed 0, this gives 16 entries. At 24 bpp with biClrUsed 0, it stays 0.
    entries = entries == 0 ? full : std::min<std::size_t>(entries, full);
  }
  // Computed in 64 bits so a huge biClrUsed cannot wrap. An 8-bit DIB with a 40-byte header needs
  // 40 + 256 × 4 = 1064 bytes.
  const std::uint64_t infoBytes = std::uint64_t{header.biSize} + std::uint64_t{entries} * sizeof(RGBQUAD);
  if (infoBytes > size) return nullptr;
  // Rounded up to whole 32-bit words, so the copied BITMAPINFO sits at an aligned address.
  std::vector<std::uint32_t> info((infoBytes + 3) / 4);
  std::memcpy(info.data(), data, infoBytes);
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
  int width, height, bpp;
  bool topDown;
  std::vector<RGBQUAD> palette;
  if (!ReadInfo(bmi, &width, &height, &bpp, &topDown, &palette)) return nullptr;
  // A non-zero bitsOffset, such as a file's pixel offset, is used as given. Otherwise the pixels
  // follow the colour table.
  const std::uint64_t offset = bitsOffset != 0 ? bitsOffset : infoBytes;
  const std::uint64_t need = std::uint64_t{DibStride(width, bpp)} * static_cast<std::uint64_t>(height);
  // The pixels must not start inside the header or palette. Comparing size - offset with need,
  // rather than offset + need with size, cannot overflow.
  if (offset < infoBytes || offset > size || size - offset < need) return nullptr;
  HBITMAP h = detail::NewBitmap(width, height, 32);
  DibToSurface(data + offset, static_cast<std::size_t>(need), width, height, bpp, topDown, palette,
               static_cast<detail::BitmapObject*>(detail::Lookup(h))->surface);
  return h;
}

}  // namespace kov::gdi

// With bits null, fills in the header for a 32-bit bottom-up copy and returns the height.
// Otherwise it copies up to lines rows starting at start, in the row order biHeight asks for, and
// returns how many it copied.
int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT) {
  auto* b = static_cast<BitmapObject*>(Lookup(hbm));
  if (!b || b->type != OBJ_BITMAP || info == nullptr) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (bits == nullptr) {
    h.biWidth = b->width;
    h.biHeight = b->height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(DibStride(b->width, 32) * b->height);
    return b->height;
  }
  // Pixels are handed out only at 24 or 32 bits, and only at the bitmap's own width.
  if (h.biBitCount != 32 && h.biBitCount != 24) return 0;
  if (h.biWidth != b->width) return 0;
  bool topDown = h.biHeight < 0;
  std::size_t stride = DibStride(b->width, h.biBitCount);
  cairo_surface_flush(b->surface);
  const unsigned char* data = cairo_image_surface_get_data(b->surface);
  int sstride = cairo_image_surface_get_stride(b->surface);
  UINT done = 0;
  for (UINT r = 0; r < lines; ++r) {
    int stored = static_cast<int>(start + r);
    if (stored >= b->height) break;
    // In a bottom-up copy, stored row 0 is the bitmap's bottom line.
    int y = topDown ? stored : b->height - 1 - stored;
    auto* in = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * sstride);
    BYTE* out = static_cast<BYTE*>(bits) + stride * r;
    for (int x = 0; x < b->width; ++x) {
      std::uint32_t p = in[x];
      // k is 3 or 4 bytes per pixel. Bytes go out blue, green, red, with a zero fourth byte at 32
      // bits.
      int k = h.biBitCount / 8;
      out[k * x] = p & 0xFF;
      out[k * x + 1] = (p >> 8) & 0xFF;
      out[k * x + 2] = (p >> 16) & 0xFF;
      if (k == 4) out[k * x + 3] = 0;
    }
    ++done;
  }
  return static_cast<int>(done);
}

// Decodes the DIB into a temporary 32-bit bitmap, stretches it from a temporary memory DC through
// StretchBlt, then frees both. On success it returns the DIB's height.
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT, DWORD rop) {
  int width, height, bpp;
  bool topDown;
  std::vector<RGBQUAD> palette;
  if (!bits || !ReadInfo(info, &width, &height, &bpp, &topDown, &palette)) return 0;
  HBITMAP tmp = NewBitmap(width, height, 32);
  DibToSurface(static_cast<const BYTE*>(bits), DibStride(width, bpp) * height, width, height, bpp, topDown, palette,
               static_cast<BitmapObject*>(Lookup(tmp))->surface);
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, tmp);
  BOOL ok = StretchBlt(hdc, xDest, yDest, destWidth, destHeight, mem, xSrc, ySrc, srcWidth, srcHeight, rop);
  // The original 1 by 1 bitmap is put back before the temporary one is deleted, because
  // DeleteObject refuses a bitmap still selected in a DC.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(tmp);
  return ok ? height : 0;
}

// The source size equals the destination size and the copy is SRCCOPY. The start-scan and
// line-count arguments are ignored.
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT, UINT,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  return StretchDIBits(hdc, xDest, yDest, static_cast<int>(w), static_cast<int>(h), xSrc, ySrc,
                       static_cast<int>(w), static_cast<int>(h), bits, info, usage, SRCCOPY);
}

// ---- Drawing ----

COLORREF SetTextColor(HDC hdc, COLORREF c) {
  DcObject* dc = DcOf(hdc);
  // CLR_INVALID tells the caller the DC handle was not a DC.
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->textColor;
  dc->textColor = c;
  return old;
}
COLORREF GetTextColor(HDC hdc) {
  DcObject* dc = DcOf(hdc);
  return dc ? dc->textColor : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF c) {
  DcObject* dc = DcOf(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->bkColor;
  dc->bkColor = c;
  return old;
}
int SetBkMode(HDC hdc, int mode) {
  DcObject* dc = DcOf(hdc);
  // Only TRANSPARENT and OPAQUE are accepted. Anything else returns 0 and changes nothing.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->bkMode;
  dc->bkMode = mode;
  Log(*dc, "SetBkMode " + std::to_string(mode));
  return old;
}
int GetBkMode(HDC hdc) {
  DcObject* dc = DcOf(hdc);
  return dc ? dc->bkMode : 0;
}

namespace {

bool BrushColor(HBRUSH brush, COLORREF* color) {
  // Handle values 1 to 31 are system-colour brushes written as COLOR_x + 1. For example, 16 gives
  // index 15, the button face colour RGB(212, 208, 200). A hollow or unknown brush returns false,
  // so callers skip the fill.
  auto v = reinterpret_cast<std::uintptr_t>(brush);
  if (v >= 1 && v <= 31) {  // (HBRUSH)(COLOR_x + 1)
    *color = SysColor(static_cast<int>(v - 1));
    return true;
  }
  Object* o = Lookup(brush);
  if (!o || o->type != OBJ_BRUSH || static_cast<BrushObject*>(o)->null) return false;
  *color = static_cast<BrushObject*>(o)->color;
  return true;
}

PenObject* PenOf(DcObject& dc) {
  Object* o = Lookup(dc.pen);
  // A handle that is not a pen gives nullptr, and StrokeWithPen then draws nothing.
  return o && o->type == OBJ_PEN ? static_cast<PenObject*>(o) : nullptr;
}

// Strokes the current path with the DC's pen; false for the null pen.
void StrokeWithPen(DcObject& dc, cairo_t* cr) {
  // A missing or PS_NULL pen clears the path without stroking it, so the path does not carry over
  // into the next call's drawing.
  PenObject* p = PenOf(dc);
  if (!p || p->style == PS_NULL) {
    cairo_new_path(cr);
    return;
  }
  SetSource(cr, p->color);
  cairo_set_line_width(cr, p->width);
  // Dots are 1 on, 1 off and dashes 6 on, 2 off, in pixels. The dash is cleared after the stroke
  // so later strokes are solid.
  if (p->style == PS_DOT) {
    const double dots[] = {1, 1};
    cairo_set_dash(cr, dots, 2, 0);
  } else if (p->style == PS_DASH) {
    const double dashes[] = {6, 2};
    cairo_set_dash(cr, dashes, 2, 0);
  }
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

// Odd pen widths are shifted by half a pixel, so a 1-pixel line runs along pixel centres and fills
// exactly one pixel across. Even widths stay on pixel edges.
double PenOffset(DcObject& dc) {
  PenObject* p = PenOf(dc);
  return p && (p->width % 2) ? 0.5 : 0.0;
}

// Formats a rectangle as "l,t,r,b" for the call log.
std::string Rect4(int l, int t, int r, int b) {
  return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
}

}  // namespace

// The right and bottom edges are excluded, so {0,0,2,2} fills 4 pixels. A brush with no colour
// returns 0 without drawing or logging.
int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  DcObject* dc = DcOf(hdc);
  COLORREF color;
  if (!dc || !rc || !BrushColor(brush, &color)) return 0;
  cairo_t* cr = Begin(*dc);
  SetSource(cr, color);
  cairo_rectangle(cr, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
  cairo_fill(cr);
  End(*dc);
  Log(*dc, "FillRect " + Rect4(rc->left, rc->top, rc->right, rc->bottom) + " " + Hex(color));
  return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  DcObject* dc = DcOf(hdc);
  COLORREF color;
  if (!dc || !rc || !BrushColor(brush, &color)) return 0;
  cairo_t* cr = Begin(*dc);
  SetSource(cr, color);
  cairo_set_line_width(cr, 1);
  // Inset by half a pixel, a 1-pixel stroke covers exactly the outermost pixels. For {0,0,4,4} the
  // stroke runs from 0.5 to 3.5, which is pixels 0 to 3.
  cairo_rectangle(cr, rc->left + 0.5, rc->top + 0.5, rc->right - rc->left - 1, rc->bottom - rc->top - 1);
  cairo_stroke(cr);
  End(*dc);
  Log(*dc, "FrameRect " + Rect4(rc->left, rc->top, rc->right, rc->bottom) + " " + Hex(color));
  return 1;
}

namespace {
// A closed shape: filled with the brush inside, outlined with the pen. GDI
// shapes leave out the right and bottom edges.
BOOL Shape(HDC hdc, const char* name, int l, int t, int r, int b,
           void (*path)(cairo_t*, double, double, double, double, double, double), double ew, double eh) {
  // Fills the whole rectangle with the brush, then outlines a path one pixel smaller with the pen,
  // so the outline stays inside the excluded right and bottom edges. Rectangle(0,0,10,10) with a
  // 1-pixel pen outlines pixels 0 to 9.
  DcObject* dc = DcOf(hdc);
  if (!dc) return FALSE;
  cairo_t* cr = Begin(*dc);
  double off = PenOffset(*dc);
  COLORREF color;
  // A hollow brush skips the fill, leaving only the outline.
  if (BrushColor(static_cast<HBRUSH>(dc->brush), &color)) {
    path(cr, l, t, r - l, b - t, ew, eh);
    SetSource(cr, color);
    cairo_fill(cr);
  }
  path(cr, l + off, t + off, r - l - 1, b - t - 1, ew, eh);
  StrokeWithPen(*dc, cr);
  End(*dc);
  Log(*dc, std::string(name) + " " + Rect4(l, t, r, b));
  return TRUE;
}
// Ignores the corner sizes, so RoundRect with a 0 by 0 corner draws what Rectangle draws.
void RectPath(cairo_t* cr, double x, double y, double w, double h, double, double) {
  cairo_rectangle(cr, x, y, w, h);
}
void RoundPath(cairo_t* cr, double x, double y, double w, double h, double ew, double eh) {
  // The corner radii are half the corner-ellipse size, capped at half of each side. Curves with
  // handles at 0.45 of the radius stand in for quarter ellipses.
  double rx = std::min(ew / 2, w / 2), ry = std::min(eh / 2, h / 2);
  cairo_new_path(cr);
  cairo_save(cr);
  cairo_move_to(cr, x + rx, y);
  cairo_line_to(cr, x + w - rx, y);
  cairo_curve_to(cr, x + w - rx * 0.45, y, x + w, y + ry * 0.45, x + w, y + ry);
  cairo_line_to(cr, x + w, y + h - ry);
  cairo_curve_to(cr, x + w, y + h - ry * 0.45, x + w - rx * 0.45, y + h, x + w - rx, y + h);
  cairo_line_to(cr, x + rx, y + h);
  cairo_curve_to(cr, x + rx * 0.45, y + h, x, y + h - ry * 0.45, x, y + h - ry);
  cairo_line_to(cr, x, y + ry);
  cairo_curve_to(cr, x, y + ry * 0.45, x + rx * 0.45, y, x + rx, y);
  cairo_close_path(cr);
  cairo_restore(cr);
}
void EllipsePath(cairo_t* cr, double x, double y, double w, double h, double, double) {
  cairo_new_path(cr);
  cairo_save(cr);
  cairo_translate(cr, x + w / 2, y + h / 2);
  // The unit circle is scaled to the box. The 0.01 floor keeps the scale non-zero, which Cairo
  // needs for an invertible matrix. Restoring before the stroke keeps the path but leaves the pen
  // width unscaled.
  cairo_scale(cr, std::max(w / 2, 0.01), std::max(h / 2, 0.01));
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}
}  // namespace

// Each shape call passes its own path builder to Shape, which does the fill, outline and logging.
BOOL Rectangle(HDC hdc, int l, int t, int r, int b) { return Shape(hdc, "Rectangle", l, t, r, b, RectPath, 0, 0); }
BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
  return Shape(hdc, "RoundRect", l, t, r, b, RoundPath, w, h);
}
BOOL Ellipse(HDC hdc, int l, int t, int r, int b) { return Shape(hdc, "Ellipse", l, t, r, b, EllipsePath, 0, 0); }

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  DcObject* dc = DcOf(hdc);
  if (!dc) return FALSE;
  // Only moves the current position; nothing is drawn or logged.
  if (old) *old = dc->position;
  dc->position = {x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  DcObject* dc = DcOf(hdc);
  if (!dc) return FALSE;
  cairo_t* cr = Begin(*dc);
  double off = PenOffset(*dc);
  // The end point itself is not drawn: the line stops half a pixel short.
  double dx = x - dc->position.x, dy = y - dc->position.y;
  // The last half pixel is cut off along the line's direction. From (0,0) to (10,0), the path ends
  // at x = 9.5 before the pen offset is added. A zero-length line is left as it is.
  double len = std::sqrt(dx * dx + dy * dy);
  double ex = x, ey = y;
  if (len > 0) {
    ex -= dx / len * 0.5;
    ey -= dy / len * 0.5;
  }
  cairo_move_to(cr, dc->position.x + off, dc->position.y + off);
  cairo_line_to(cr, ex + off, ey + off);
  StrokeWithPen(*dc, cr);
  End(*dc);
  Log(*dc, "LineTo " + std::to_string(dc->position.x) + "," + std::to_string(dc->position.y) + "->" +
               std::to_string(x) + "," + std::to_string(y));
  // The position is updated after the log line, so the log shows where the line started.
  dc->position = {x, y};
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int n) {
  DcObject* dc = DcOf(hdc);
  // Fewer than two points is refused. Unlike LineTo, Polyline never uses or changes the current
  // position.
  if (!dc || !pts || n < 2) return FALSE;
  cairo_t* cr = Begin(*dc);
  double off = PenOffset(*dc);
  cairo_move_to(cr, pts[0].x + off, pts[0].y + off);
  for (int i = 1; i < n; ++i) cairo_line_to(cr, pts[i].x + off, pts[i].y + off);
  StrokeWithPen(*dc, cr);
  End(*dc);
  Log(*dc, "Polyline " + std::to_string(n));
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int n) {
  DcObject* dc = DcOf(hdc);
  if (!dc || !pts || n < 2) return FALSE;
  cairo_t* cr = Begin(*dc);
  auto path = [&](double off) {
    cairo_move_to(cr, pts[0].x + off, pts[0].y + off);
    for (int i = 1; i < n; ++i) cairo_line_to(cr, pts[i].x + off, pts[i].y + off);
    cairo_close_path(cr);
  };
  COLORREF color;
  if (BrushColor(static_cast<HBRUSH>(dc->brush), &color)) {
    // The fill path always uses a half-pixel offset, whatever the pen. The outline below uses the
    // pen's own offset.
    path(0.5);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);  // the DC's ALTERNATE fill mode
    SetSource(cr, color);
    cairo_fill(cr);
  }
  path(PenOffset(*dc));
  StrokeWithPen(*dc, cr);
  End(*dc);
  Log(*dc, "Polygon " + std::to_string(n));
  return TRUE;
}

BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD n) {
  DcObject* dc = DcOf(hdc);
  // Needs 1 + 3k points: a start point, then three per curve. Seven points give two curves.
  if (!dc || !pts || n < 4 || (n - 1) % 3 != 0) return FALSE;
  cairo_t* cr = Begin(*dc);
  double off = PenOffset(*dc);
  cairo_move_to(cr, pts[0].x + off, pts[0].y + off);
  for (DWORD i = 1; i + 2 < n; i += 3)
    cairo_curve_to(cr, pts[i].x + off, pts[i].y + off, pts[i + 1].x + off, pts[i + 1].y + off, pts[i + 2].x + off,
                   pts[i + 2].y + off);
  StrokeWithPen(*dc, cr);
  End(*dc);
  Log(*dc, "PolyBezier " + std::to_string(n));
  return TRUE;
}

namespace {
// A DIB section in the source DC is synced into its surface before it is read.
cairo_surface_t* SourceSurface(HDC src) {
  DcObject* s = DcOf(src);
  if (!s) return nullptr;
  BitmapObject* bmp = s->bitmap ? static_cast<BitmapObject*>(Lookup(s->bitmap)) : nullptr;
  if (bmp) SyncIn(*bmp);
  return s->surface;
}

// SRCAND and SRCPAINT combine pixel by pixel; the others copy or fill.
BOOL Blit(HDC hdcDest, int x, int y, int w, int h, HDC hdcSrc, int sx, int sy, int sw, int sh, DWORD rop,
          const char* name) {
  DcObject* dc = DcOf(hdcDest);
  if (!dc) return FALSE;
  // BLACKNESS and WHITENESS fill the destination and never look at the source DC.
  if (rop == BLACKNESS || rop == WHITENESS) {
    cairo_t* cr = Begin(*dc);
    cairo_set_source_rgb(cr, rop == WHITENESS, rop == WHITENESS, rop == WHITENESS);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    End(*dc);
    Log(*dc, std::string(name) + " " + Rect4(x, y, x + w, y + h));
    return TRUE;
  }
  cairo_surface_t* src = SourceSurface(hdcSrc);
  DcObject* s = DcOf(hdcSrc);
  if (!src || !s || sw == 0 || sh == 0) return FALSE;
  // The source corner in the source surface's own pixels, with its window offset, viewport and
  // window origin applied.
  int srcX = s->origin.x + s->viewport.x - s->windowOrg.x + sx;
  int srcY = s->origin.y + s->viewport.y - s->windowOrg.y + sy;
  // Copy the source region first: the source may be the destination.
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::abs(sw), std::abs(sh));
  cairo_t* cc = cairo_create(copy);
  cairo_set_source_surface(cc, src, -srcX, -srcY);
  cairo_set_operator(cc, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cc);
  cairo_destroy(cc);
  // Begin also syncs a destination DIB section into its surface before it is combined or painted
  // over.
  cairo_t* cr = Begin(*dc);
  if (rop == SRCAND || rop == SRCPAINT) {
    // Combined in place below, through a scratch of the destination.
    End(*dc);
    cairo_surface_flush(dc->surface);
    cairo_surface_flush(copy);
    unsigned char* d = cairo_image_surface_get_data(dc->surface);
    int ds = cairo_image_surface_get_stride(dc->surface);
    int dw = cairo_image_surface_get_width(dc->surface), dh = cairo_image_surface_get_height(dc->surface);
    const unsigned char* c = cairo_image_surface_get_data(copy);
    int cs = cairo_image_surface_get_stride(copy);
    int ox = dc->origin.x + dc->viewport.x - dc->windowOrg.x, oy = dc->origin.y + dc->viewport.y - dc->windowOrg.y;
    for (int j = 0; j < h; ++j) {
      int sy2 = j * std::abs(sh) / std::max(1, h);
      int ty = oy + y + j;
      if (ty < dc->clip.top || ty >= dc->clip.bottom || ty < 0 || ty >= dh) continue;
      for (int i = 0; i < w; ++i) {
        int sx2 = i * std::abs(sw) / std::max(1, w);
        int tx = ox + x + i;
        if (tx < dc->clip.left || tx >= dc->clip.right || tx < 0 || tx >= dw) continue;
        auto& dp = reinterpret_cast<std::uint32_t*>(d + static_cast<std::size_t>(ty) * ds)[tx];
        std::uint32_t sp = reinterpret_cast<const std::uint32_t*>(c + static_cast<std::size_t>(sy2) * cs)[sx2];
        // SRCAND ANDs the colours and keeps the pixel opaque. SRCPAINT ORs both words, whose top
        // bytes are already opaque.
        dp = rop == SRCAND ? (dp & sp) | 0xFF000000u : (dp | sp);
      }
    }
    cairo_surface_mark_dirty(dc->surface);
    BitmapObject* bmp = dc->bitmap ? static_cast<BitmapObject*>(Lookup(dc->bitmap)) : nullptr;
    // The combined pixels are written back into a destination DIB section's bits, as End does for
    // other drawing.
    if (bmp) SyncOut(*bmp);
  } else {
    // Any other rop copies. The copy is clipped to the destination rectangle and scaled by w / sw
    // and h / sh with nearest filtering, so a 2× stretch repeats pixels instead of blurring them.
    // SOURCE replaces the destination.
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, static_cast<double>(w) / sw, static_cast<double>(h) / sh);
    cairo_set_source_surface(cr, copy, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    End(*dc);
  }
  cairo_surface_destroy(copy);
  Log(*dc, std::string(name) + " " + Rect4(x, y, x + w, y + h) + " from " + std::to_string(sx) + "," + std::to_string(sy));
  return TRUE;
}
}  // namespace

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
  return Blit(hdc, x, y, cx, cy, src, x1, y1, cx, cy, rop, "BitBlt");
}

BOOL StretchBlt(HDC hdc, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  return Blit(hdc, x, y, w, h, src, sx, sy, sw, sh, rop, "StretchBlt");
}

// Keeps no mode. It returns 3 for any non-zero mode and 0 for zero.
int SetStretchBltMode(HDC, int mode) { return mode ? 3 : 0; }

COLORREF GetPixel(HDC hdc, int x, int y) {
  DcObject* dc = DcOf(hdc);
  if (!dc || !dc->surface) return CLR_INVALID;
  BitmapObject* bmp = dc->bitmap ? static_cast<BitmapObject*>(Lookup(dc->bitmap)) : nullptr;
  // A DIB section's bits are synced first, so the pixel read reflects what the application wrote.
  if (bmp) SyncIn(*bmp);
  int px = dc->origin.x + dc->viewport.x - dc->windowOrg.x + x, py = dc->origin.y + dc->viewport.y - dc->windowOrg.y + y;
  // Points outside the device clip, which includes points off the surface, give CLR_INVALID.
  if (px < dc->clip.left || px >= dc->clip.right || py < dc->clip.top || py >= dc->clip.bottom) return CLR_INVALID;
  cairo_surface_flush(dc->surface);
  const unsigned char* d = cairo_image_surface_get_data(dc->surface);
  std::uint32_t p = reinterpret_cast<const std::uint32_t*>(d + static_cast<std::size_t>(py) * cairo_image_surface_get_stride(dc->surface))[px];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  RECT r{x, y, x + 1, y + 1};
  // Draws a 1 by 1 FillRect with a temporary brush. It returns the colour asked for, not the pixel
  // as stored.
  HBRUSH b = CreateSolidBrush(color);
  int ok = FillRect(hdc, &r, b);
  DeleteObject(b);
  return ok ? color : CLR_INVALID;
}

// ---- Text ----

namespace {

// A DC with no font, or with a handle that is not a font, draws with FontOf's default font.
FontObject& DcFont(DcObject& dc) { return *FontOf(static_cast<HFONT>(dc.font)); }

// (x, y) is the top-left corner of the text cell, with the baseline at the rounded ascent below
// it. Escapement is in tenths of a degree counter-clockwise, so 900 rotates by -π/2 in Cairo's
// y-down space. In OPAQUE mode the whole cell is filled with the background colour first.
void DrawRuns(DcObject& dc, cairo_t* cr, double x, double y, std::u16string_view text, bool underline) {
  FontObject& f = DcFont(dc);
  std::vector<TextRun> runs = SplitRuns(f, text);
  double width = 0;
  for (const TextRun& r : runs) width += r.advance;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  if (f.lf.lfEscapement) cairo_rotate(cr, -f.lf.lfEscapement / 10.0 * M_PI / 180.0);
  if (dc.bkMode == OPAQUE) {
    SetSource(cr, dc.bkColor);
    cairo_rectangle(cr, 0, 0, std::round(width), std::round(f.ascent + f.descent));
    cairo_fill(cr);
  }
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  SetSource(cr, dc.textColor);
  double pen = 0;
  double baseline = std::round(f.ascent);
  // Each run is drawn with its own scaled font at the pen position, which moves on by that run's
  // advance.
  for (const TextRun& r : runs) {
    cairo_set_scaled_font(cr, r.font);
    cairo_move_to(cr, pen, baseline);
    cairo_show_text(cr, r.utf8.c_str());
    pen += r.advance;
  }
  // The underline is a 1-pixel bar one pixel below the baseline, as wide as the rounded text
  // width, drawn without antialiasing.
  if (underline || f.lf.lfUnderline) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, 0, baseline + 1, std::round(width), 1);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

}  // namespace

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  DcObject* dc = DcOf(hdc);
  // A null text pointer is accepted only with count 0, and count must not be negative. A count of
  // -1 is not read as a terminated string.
  if (!dc || (!text && count > 0) || count < 0) return FALSE;
  std::u16string_view t(text ? text : u"", static_cast<std::size_t>(count));
  cairo_t* cr = Begin(*dc);
  DrawRuns(*dc, cr, x, y, t, false);
  End(*dc);
  Log(*dc, "TextOutW " + std::to_string(x) + "," + std::to_string(y) + " \"" + kov::Utf16ToUtf8(t) + "\"");
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
  DcObject* dc = DcOf(hdc);
  if (!dc || !size || count < 0 || (!text && count > 0)) return FALSE;
  FontObject& f = DcFont(*dc);
  double w = TextWidth(f, std::u16string_view(text ? text : u"", static_cast<std::size_t>(count)));
  // The width is the rounded sum of run advances, and the height is the rounded ascent plus
  // descent. DrawTextW measures with the same rounding when it wraps.
  size->cx = static_cast<LONG>(std::lround(w));
  size->cy = static_cast<LONG>(std::lround(f.ascent + f.descent));
  return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
  DcObject* dc = DcOf(hdc);
  if (!dc || !tm) return FALSE;
  FontObject& f = DcFont(*dc);
  PrepareFont(f);
  tm->tmAscent = static_cast<LONG>(std::lround(f.ascent));
  tm->tmDescent = static_cast<LONG>(std::lround(f.descent));
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  // Internal leading is the cell height minus the em, and never below 0. An 11-pixel em in a
  // 13-pixel cell gives 2.
  tm->tmInternalLeading = std::max<LONG>(0, tm->tmHeight - static_cast<LONG>(std::lround(f.em)));
  tm->tmExternalLeading = 0;
  // The average width is that of "x" and the maximum that of "W", both at the font's current size
  // and width scale.
  tm->tmAveCharWidth = static_cast<LONG>(std::lround(TextWidth(f, u"x")));
  tm->tmMaxCharWidth = static_cast<LONG>(std::lround(TextWidth(f, u"W")));
  tm->tmWeight = f.lf.lfWeight;
  return TRUE;
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format) {
  DcObject* dc = DcOf(hdc);
  if (!dc || !rc || !text) return 0;
  // A negative count means the text runs to its terminator.
  std::u16string raw = count < 0 ? std::u16string(text) : std::u16string(text, static_cast<std::size_t>(count));
  // Prefix: "&x" underlines x, "&&" is "&" (unless DT_NOPREFIX).
  std::u16string t;
  long underlined = -1;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // "&x" keeps x and "&&" keeps one "&". An "&" at the very end stays as typed. With DT_NOPREFIX
    // every character is kept. "&Save" becomes "Save".
    if (!(format & DT_NOPREFIX) && raw[i] == u'&' && i + 1 < raw.size()) {
      ++i;
      if (raw[i] != u'&') underlined = static_cast<long>(t.size());
    }
    t += raw[i];
  }
  (void)underlined;
  FontObject& f = DcFont(*dc);
  PrepareFont(f);
  // Every line takes one rounded cell height. The returned height is this times the line count.
  int lineHeight = static_cast<int>(std::lround(f.ascent + f.descent));
  int width = rc->right - rc->left;
  std::vector<std::u16string> lines;
  std::u16string current;
  auto pushWrapped = [&](const std::u16string& line) {
    // Without DT_WORDBREAK, or with DT_SINGLELINE, a line is never wrapped, however wide it is.
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
      lines.push_back(line);
      return;
    }
    std::u16string acc;
    std::size_t i = 0;
    while (i < line.size()) {
      // The next word (with its leading blanks); a CJK character is a word.
      std::size_t j = i;
      while (j < line.size() && line[j] == u' ') ++j;
      // Any character at or above U+2E80 is a word by itself, so CJK text can break between any
      // two characters. Latin words run to the next blank or CJK character.
      if (j < line.size() && line[j] >= 0x2E80) ++j;
      else while (j < line.size() && line[j] != u' ' && line[j] < 0x2E80) ++j;
      std::u16string word = line.substr(i, j - i);
      // Measured as GetTextExtentPoint32W reports it, so a text sized to
      // its extent is not wrapped.
      if (!acc.empty() && std::lround(TextWidth(f, acc + word)) > width) {
        // The line breaks only when it already has text and the next word would push it past the
        // rectangle width. A single word wider than the rectangle stays whole on its own line.
        lines.push_back(acc);
        std::size_t k = 0;
        while (k < word.size() && word[k] == u' ') ++k;
        // Blanks that led the word are dropped, so a wrapped line never starts with spaces.
        acc = word.substr(k);
      } else {
        acc += word;
      }
      i = j;
    }
    lines.push_back(acc);
  };
  if (format & DT_SINGLELINE) {
    // A single line turns CR and LF into spaces instead of breaking there.
    for (char16_t& c : t)
      if (c == u'\r' || c == u'\n') c = u' ';
    pushWrapped(t);
  } else {
    for (char16_t c : t) {
      // In multi-line text CR is dropped and each LF ends a line. Text ending in LF therefore
      // yields an empty last line.
      if (c == u'\r') continue;
      if (c == u'\n') {
        pushWrapped(current);
        current.clear();
      } else {
        current += c;
      }
    }
    pushWrapped(current);
  }
  int height = lineHeight * static_cast<int>(lines.size());
  // DT_CALCRECT widens or narrows the right edge to the widest line, sets the bottom edge from the
  // line count, and draws nothing.
  if (format & DT_CALCRECT) {
    double maxWidth = 0;
    for (const auto& l : lines) maxWidth = std::max(maxWidth, TextWidth(f, l));
    rc->right = rc->left + static_cast<LONG>(std::lround(maxWidth));
    rc->bottom = rc->top + height;
    return height;
  }
  int y = rc->top;
  // Vertical centring and bottom alignment apply only with DT_SINGLELINE. A rectangle 23 pixels
  // tall with a 13-pixel line starts the text at y = 5.
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = rc->top + (rc->bottom - rc->top - lineHeight) / 2;
  else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = rc->bottom - lineHeight;
  cairo_t* cr = Begin(*dc);
  // Without DT_NOCLIP, drawing is also clipped to the rectangle itself.
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(cr, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
    cairo_clip(cr);
  }
  for (std::u16string line : lines) {
    double w = TextWidth(f, line);
    if ((format & DT_END_ELLIPSIS) && w > width) {
      while (!line.empty() && TextWidth(f, line + u"...") > width) line.pop_back();
      // Characters are dropped from the end until the line plus "..." fits. If nothing fits, the
      // line is just "...".
      line += u"...";
      w = TextWidth(f, line);
    }
    double x = rc->left;
    // Centred lines start at the floor of half the spare width. DT_RIGHT lines end at the right
    // edge less the rounded width.
    if (format & DT_CENTER) x = rc->left + std::floor((width - w) / 2);
    else if (format & DT_RIGHT) x = rc->right - std::round(w);
    DrawRuns(*dc, cr, x, y, line, false);
    y += lineHeight;
  }
  End(*dc);
  Log(*dc, "DrawTextW " + Rect4(rc->left, rc->top, rc->right, rc->bottom) + " \"" + kov::Utf16ToUtf8(t) + "\"");
  return height;
}

DWORD GetSysColor(int index) { return SysColor(index); }

// Keeps no mode and always answers 1, so coordinates are always pixels.
int SetMapMode(HDC, int) { return 1; }

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DcObject* dc = DcOf(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->viewport;
  // The new origin takes effect when the next drawing call runs Begin.
  dc->viewport = {x, y};
  return TRUE;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DcObject* dc = DcOf(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->windowOrg;
  // The window origin is subtracted in Begin, so raising it moves drawing up and to the left.
  dc->windowOrg = {x, y};
  return TRUE;
}

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  DcObject* dc = DcOf(hdc);
  if (!dc) return 0;
  // Clip rectangles are in logical coordinates. A new one is intersected with the one already set,
  // if any.
  if (dc->userClip.right > dc->userClip.left) {
    l = std::max<int>(l, dc->userClip.left);
    t = std::max<int>(t, dc->userClip.top);
    r = std::min<int>(r, dc->userClip.right);
    b = std::min<int>(b, dc->userClip.bottom);
  }
  dc->userClip = RECT{l, t, std::max(l, r), std::max(t, b)};
  // Every call reports a simple region.
  return 2;  // SIMPLEREGION
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc) {
  DcObject* dc = DcOf(hdc);
  if (!dc || !rc) return FALSE;
  cairo_t* cr = Begin(*dc);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  const double dots[] = {1, 1};
  cairo_set_dash(cr, dots, 2, 0);
  // A dotted black 1-pixel frame along the rectangle's outermost pixels, inset by half a pixel as
  // in FrameRect.
  cairo_rectangle(cr, rc->left + 0.5, rc->top + 0.5, rc->right - rc->left - 1, rc->bottom - rc->top - 1);
  cairo_stroke(cr);
  End(*dc);
  return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT) {
  DcObject* dc = DcOf(hdc);
  if (!dc || !rc) return FALSE;
  COLORREF outerTL, outerBR, innerTL, innerBR;
  // Two 1-pixel frames, the outer one on the rectangle's edge and the inner one a pixel inside.
  // Each frame draws its top and left in one colour and its bottom and right in another. Edge
  // values other than sunken and etched use the last scheme. The flags argument is ignored and rc
  // is left unchanged.
  if (edge == EDGE_SUNKEN) {
    outerTL = SysColor(COLOR_BTNSHADOW); outerBR = SysColor(COLOR_BTNHIGHLIGHT);
    innerTL = SysColor(COLOR_3DDKSHADOW); innerBR = SysColor(COLOR_BTNFACE);
  } else if (edge == EDGE_ETCHED) {
    outerTL = SysColor(COLOR_BTNSHADOW); outerBR = SysColor(COLOR_BTNHIGHLIGHT);
    innerTL = SysColor(COLOR_BTNHIGHLIGHT); innerBR = SysColor(COLOR_BTNSHADOW);
  } else {
    outerTL = SysColor(COLOR_BTNFACE); outerBR = SysColor(COLOR_3DDKSHADOW);
    innerTL = SysColor(COLOR_BTNHIGHLIGHT); innerBR = SysColor(COLOR_BTNSHADOW);
  }
  cairo_t* cr = Begin(*dc);
  cairo_set_line_width(cr, 1);
  auto frame = [&](double inset, COLORREF tl, COLORREF br) {
    double l = rc->left + inset + 0.5, t = rc->top + inset + 0.5;
    double r = rc->right - inset - 0.5, b = rc->bottom - inset - 0.5;
    SetSource(cr, tl);
    cairo_move_to(cr, l, b);
    cairo_line_to(cr, l, t);
    cairo_line_to(cr, r, t);
    cairo_stroke(cr);
    SetSource(cr, br);
    cairo_move_to(cr, r, t);
    cairo_line_to(cr, r, b);
    cairo_line_to(cr, l, b);
    cairo_stroke(cr);
  };
  frame(0, outerTL, outerBR);
  frame(1, innerTL, innerBR);
  End(*dc);
  return TRUE;
}

namespace kov::gdi {

// Values of zero or less fall back to 96.
void SetScreenDpi(int dpi) { g_dpi = dpi > 0 ? dpi : 96; }
int ScreenDpi() { return g_dpi; }

// A copy of the DC's log. A handle that is not a DC gives an empty list.
std::vector<std::string> CallLog(HDC hdc) {
  DcObject* dc = DcOf(hdc);
  return dc ? dc->log : std::vector<std::string>();
}

bool BitmapPixel(HBITMAP bitmap, int x, int y, COLORREF* color) {
  auto* b = static_cast<BitmapObject*>(Lookup(bitmap));
  // Coordinates are surface pixels, with row 0 at the top whatever a DIB's row order is. Points
  // outside the bitmap return false and leave the colour unset.
  if (!b || b->type != OBJ_BITMAP || x < 0 || y < 0 || x >= b->width || y >= b->height) return false;
  // A DIB section is synced first, so the pixel matches what the application wrote into its bits.
  SyncIn(*b);
  cairo_surface_flush(b->surface);
  const unsigned char* d = cairo_image_surface_get_data(b->surface);
  std::uint32_t p = reinterpret_cast<const std::uint32_t*>(d + static_cast<std::size_t>(y) * cairo_image_surface_get_stride(b->surface))[x];
  *color = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  return true;
}

}  // namespace kov::gdi
