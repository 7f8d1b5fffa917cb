// GDI over Cairo, text: font objects on font files found through the face
// table, runs split between a face and its fallback for missing characters,
// text extents and metrics, TextOutW and DrawTextW's line layout.
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/strings.h"
#include "platform/gdi/font_faces.h"
#include "platform/gdi/gdi_internal.h"

using kov::gdi::Graphics;

namespace kov::gdi::detail {

FontObject::~FontObject() = default;

cairo_font_options_t* FixedOptions() {
  static cairo_font_options_t* options = [] {
    cairo_font_options_t* o = Graphics().cairo_font_options_create();
    Graphics().cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    Graphics().cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    Graphics().cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    Graphics().cairo_font_options_set_subpixel_order(o, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    return o;
  }();
  return options;
}

namespace {

struct FaceCache {
  std::map<std::string, cairo_font_face_t*> faces;
};
FaceCache& Faces() {
  static auto* cache = new FaceCache();
  return *cache;
}

// A font file holding bitmaps only (no outlines) opened by FreeType itself:
// fontconfig's pattern path loads no glyph of it. Null for an outline font.
FT_Face OpenBitmapFace(const std::string& path, int index) {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    return Graphics().FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  FT_Face face = nullptr;
  if (library == nullptr || Graphics().FT_New_Face(library, path.c_str(), index, &face) != 0) return nullptr;
  if (FT_IS_SCALABLE(face) || face->num_fixed_sizes == 0) {
    Graphics().FT_Done_Face(face);
    return nullptr;
  }
  return face;
}

// A Cairo face for a font file, hinting off and grey antialiasing fixed in
// the pattern so no machine setting changes a pixel.
cairo_font_face_t* FaceForFile(const std::string& path, int index, bool embolden, bool oblique) {
  std::string key = path + "#" + std::to_string(index) + (embolden ? "b" : "") + (oblique ? "i" : "");
  std::lock_guard<std::recursive_mutex> guard(Lock());
  auto it = Faces().faces.find(key);
  if (it != Faces().faces.end()) return it->second;
  cairo_font_face_t* face = nullptr;
  if (FT_Face bitmaps = OpenBitmapFace(path, index)) {
    // Kept open for good, as the cache keeps the face.
    face = Graphics().cairo_ft_font_face_create_for_ft_face(bitmaps, FT_LOAD_NO_HINTING);
  } else {
    FcPattern* p = Graphics().FcPatternCreate();
    Graphics().FcPatternAddString(p, FC_FILE, reinterpret_cast<const FcChar8*>(path.c_str()));
    Graphics().FcPatternAddInteger(p, FC_INDEX, index);
    Graphics().FcPatternAddBool(p, FC_HINTING, FcFalse);
    Graphics().FcPatternAddBool(p, FC_AUTOHINT, FcFalse);
    Graphics().FcPatternAddBool(p, FC_ANTIALIAS, FcTrue);
    Graphics().FcPatternAddBool(p, FC_EMBOLDEN, embolden ? FcTrue : FcFalse);
    if (oblique) {
      FcMatrix m;
      FcMatrixInit(&m);
      m.xy = 0.2;
      Graphics().FcPatternAddMatrix(p, FC_MATRIX, &m);
    }
    face = Graphics().cairo_ft_font_face_create_for_pattern(p);
    Graphics().FcPatternDestroy(p);
  }
  if (embolden) Graphics().cairo_ft_font_face_set_synthesize(face, CAIRO_FT_SYNTHESIZE_BOLD);
  Faces().faces[key] = face;
  return face;
}

// The options for a bitmap strike: as FixedOptions, but with the strike's
// own whole-pixel metrics. Unhinted, Cairo takes a face's metrics from its
// largest strike scaled down to the one drawn, so a 13-pixel strike's glyphs
// measured a fraction short: their advances drifted off whole pixels and
// their ink boxes ended below the glyphs' top row, which Cairo then clipped.
cairo_font_options_t* StrikeOptions() {
  static cairo_font_options_t* options = [] {
    cairo_font_options_t* o = Graphics().cairo_font_options_copy(FixedOptions());
    Graphics().cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
    return o;
  }();
  return options;
}

cairo_scaled_font_t* Scaled(cairo_font_face_t* face, double em, double widthScale = 1.0, bool strike = false) {
  cairo_matrix_t size, ctm;
  Graphics().cairo_matrix_init_scale(&size, em * widthScale, em);
  Graphics().cairo_matrix_init_identity(&ctm);
  return Graphics().cairo_scaled_font_create(face, &size, &ctm, strike ? StrikeOptions() : FixedOptions());
}

// Dialog layouts were made for the Windows dialog faces. Where their own
// fonts are missing and DejaVu Sans, which runs wider, draws them, it is
// drawn at 88 % of its width so labels still fit the boxes their templates
// give them.
constexpr double kDialogFaceWidth = 0.88;
constexpr const char16_t* kDialogFaces[] = {u"MS Shell Dlg", u"MS Shell Dlg 2", u"Tahoma", u"Microsoft Sans Serif",
                                            u"MS Sans Serif", u"Segoe UI"};

double WidthScaleOf(std::u16string_view face, const FontFile& file) {
  if (file.family != kFallbackFamily) return 1.0;
  for (const char16_t* f : kDialogFaces)
    if (kov::U16EqualNoCase(face, f)) return kDialogFaceWidth;
  return 1.0;
}

// The ascent and descent of a face per pixel of em, as Windows takes them
// (the OS/2 table's Windows values), else as Cairo reports them.
void CellPerEm(cairo_scaled_font_t* unitFont, double* ascent, double* descent) {
  cairo_font_extents_t e;
  Graphics().cairo_scaled_font_extents(unitFont, &e);
  *ascent = e.ascent;
  *descent = e.descent;
  FT_Face ft = Graphics().cairo_ft_scaled_font_lock_face(unitFont);
  if (ft == nullptr) return;
  const auto* os2 = static_cast<const TT_OS2*>(Graphics().FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  if (FT_IS_SCALABLE(ft) && os2 != nullptr && os2->usWinAscent > 0 && ft->units_per_EM > 0) {
    *ascent = static_cast<double>(os2->usWinAscent) / ft->units_per_EM;
    *descent = static_cast<double>(os2->usWinDescent) / ft->units_per_EM;
  }
  Graphics().cairo_ft_scaled_font_unlock_face(unitFont);
}

// The strike a bitmap face draws an em with, as Windows picks raster sizes:
// the largest whose cell (the em and about a quarter more for the leading
// and descent) is not taller than the em's; the smallest when none is.
// 0 for an outline face.
double StrikeFor(cairo_scaled_font_t* unitFont, double em) {
  FT_Face ft = Graphics().cairo_ft_scaled_font_lock_face(unitFont);
  if (ft == nullptr) return 0;
  double strike = 0;
  if (!FT_IS_SCALABLE(ft) && ft->num_fixed_sizes > 0) {
    const double cell = std::ceil(em * 1.25);
    double smallest = 0;
    for (int i = 0; i < ft->num_fixed_sizes; ++i) {
      const double h = ft->available_sizes[i].y_ppem / 64.0;
      if (smallest == 0 || h < smallest) smallest = h;
      if (h <= cell && h > strike) strike = h;
    }
    if (strike == 0) strike = smallest;
  }
  Graphics().cairo_ft_scaled_font_unlock_face(unitFont);
  return strike;
}

}  // namespace

FontObject* FontOf(HFONT font) {
  Object* o = Lookup(font);
  if (o && o->type == OBJ_FONT) return static_cast<FontObject*>(o);
  // A DC no font was selected into measures and draws with the shell
  // dialog face, so a control that sizes itself by a bare DC takes the room
  // its text is drawn in.
  static FontObject* fallback = [] {
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    std::memcpy(lf.lfFaceName, u"MS Shell Dlg 2", sizeof(u"MS Shell Dlg 2"));
    return static_cast<FontObject*>(Lookup(CreateFontIndirectW(&lf)));
  }();
  return fallback;
}

namespace {

// Whether the scaled font's face has a glyph for a character. The face stays
// loaded by the scaled font, which lives as long as the font object; the
// lock only guards concurrent use.
std::function<bool(char32_t)> GlyphTest(cairo_scaled_font_t* scaled) {
  FT_Face ft = Graphics().cairo_ft_scaled_font_lock_face(scaled);
  if (ft == nullptr) return nullptr;
  Graphics().cairo_ft_scaled_font_unlock_face(scaled);
  return [ft](char32_t c) { return Graphics().FT_Get_Char_Index(ft, c) != 0; };
}

}  // namespace

void PrepareFont(FontObject& f) {
  if (f.primary) return;
  bool bold = f.lf.lfWeight >= 600;
  bool italic = f.lf.lfItalic != 0;
  std::u16string face(f.lf.lfFaceName, kov::U16LenBounded(f.lf.lfFaceName, 32));
  FontFile file = FindFontFile(face, FontUse::kScreen);
  f.primary = FaceForFile(file.path, file.index, bold, italic);
  cairo_scaled_font_t* unit = Scaled(f.primary, 1.0);
  // Height: negative is the character height (the em), positive the cell
  // height (ascent plus descent of the face), 0 the dialog default.
  double ascent = 0, descent = 0;
  CellPerEm(unit, &ascent, &descent);
  double em = 11.0;
  if (f.lf.lfHeight < 0) em = -static_cast<double>(f.lf.lfHeight);
  else if (f.lf.lfHeight > 0) em = f.lf.lfHeight / std::max(0.1, ascent + descent);
  // A raster face has one size: whatever height is asked, the em whose cell
  // (as StrikeFor counts it) is that size is drawn.
  if (file.rasterCell > 0) em = file.rasterCell / 1.25;
  // A bitmap face draws its strike's own pixels, unscaled.
  const double strike = StrikeFor(unit, em);
  Graphics().cairo_scaled_font_destroy(unit);
  f.em = em;
  double width = WidthScaleOf(face, file);
  f.primaryScaled = Scaled(f.primary, strike > 0 ? strike : em, width, strike > 0);
  f.hasGlyph = GlyphTest(f.primaryScaled);
  for (const char* family : FallbackFamilies()) {
    FontFile fb = FindFamilyFile(family, FontUse::kScreen);
    if (fb.path.empty() || fb.path == file.path) continue;
    cairo_scaled_font_t* scaled = Scaled(FaceForFile(fb.path, fb.index, bold, italic), em, width);
    f.fallbacks.push_back({scaled, GlyphTest(scaled)});
  }
  f.ascent = ascent * (strike > 0 ? strike : em);
  f.descent = descent * (strike > 0 ? strike : em);
}

namespace {

bool IsHan(char32_t c) {
  return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Punctuation both Latin and Chinese faces carry, drawn differently: the
// Chinese face gives the quotes, dashes and ellipsis the full-width shapes
// Chinese text is set with.
bool IsSharedPunctuation(char32_t c) {
  return c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D || c == 0x2014 || c == 0x2026 || c == 0x00B7;
}

}  // namespace

// Runs of text drawn by one face each: the primary face, or the fallback for
// characters the primary lacks (Chinese in a Latin face). In a text with
// Chinese characters (a Chinese dialog's), the punctuation both faces have
// comes from the Chinese face, as in the rest of the sentence.
std::vector<TextRun> SplitRuns(FontObject& f, std::u16string_view text) {
  PrepareFont(f);
  std::vector<TextRun> runs;
  cairo_scaled_font_t* chinese = nullptr;
  if (f.hasGlyph && !f.hasGlyph(0x4E2D) && std::any_of(text.begin(), text.end(), [](char16_t c) { return IsHan(c); }))
    for (const FontObject::Fallback& fb : f.fallbacks)
      if (!chinese && fb.hasGlyph && fb.hasGlyph(0x4E2D) && fb.hasGlyph(0x201C)) chinese = fb.scaled;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = text[i];
    std::size_t len = 1;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      len = 2;
    }
    // The primary face, else the first fallback that has the glyph (the
    // last one when none has).
    cairo_scaled_font_t* font = f.primaryScaled;
    if (chinese && IsSharedPunctuation(c)) {
      font = chinese;
    } else if (c >= 0x80 && f.hasGlyph && !f.hasGlyph(c) && !f.fallbacks.empty()) {
      font = f.fallbacks.back().scaled;
      for (const FontObject::Fallback& fb : f.fallbacks)
        if (fb.hasGlyph && fb.hasGlyph(c)) {
          font = fb.scaled;
          break;
        }
    }
    std::string utf8 = kov::Utf16ToUtf8(text.substr(i, len));
    if (!runs.empty() && runs.back().font == font)
      runs.back().utf8 += utf8;
    else
      runs.push_back({font, utf8, 0});
    i += len;
  }
  for (TextRun& r : runs) {
    cairo_text_extents_t e;
    Graphics().cairo_scaled_font_text_extents(r.font, r.utf8.c_str(), &e);
    r.advance = e.x_advance;
  }
  return runs;
}

double TextWidth(FontObject& f, std::u16string_view text) {
  double w = 0;
  for (const TextRun& r : SplitRuns(f, text)) w += r.advance;
  return w;
}

}  // namespace kov::gdi::detail

using namespace kov::gdi::detail;

namespace {

FontObject& DcFont(DcObject& dc) { return *FontOf(static_cast<HFONT>(dc.font)); }

void DrawRuns(DcObject& dc, cairo_t* cr, double x, double y, std::u16string_view text, bool underline) {
  FontObject& f = DcFont(dc);
  std::vector<TextRun> runs = SplitRuns(f, text);
  double width = 0;
  for (const TextRun& r : runs) width += r.advance;
  Graphics().cairo_save(cr);
  Graphics().cairo_translate(cr, x, y);
  if (f.lf.lfEscapement) Graphics().cairo_rotate(cr, -f.lf.lfEscapement / 10.0 * M_PI / 180.0);
  if (dc.bkMode == OPAQUE) {
    SetSource(cr, dc.bkColor);
    Graphics().cairo_rectangle(cr, 0, 0, std::round(width), std::round(f.ascent + f.descent));
    Graphics().cairo_fill(cr);
  }
  Graphics().cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  SetSource(cr, dc.textColor);
  double pen = 0;
  double baseline = std::round(f.ascent);
  for (const TextRun& r : runs) {
    Graphics().cairo_set_scaled_font(cr, r.font);
    Graphics().cairo_move_to(cr, pen, baseline);
    Graphics().cairo_show_text(cr, r.utf8.c_str());
    pen += r.advance;
  }
  if (underline || f.lf.lfUnderline) {
    Graphics().cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    Graphics().cairo_rectangle(cr, 0, baseline + 1, std::round(width), 1);
    Graphics().cairo_fill(cr);
  }
  Graphics().cairo_restore(cr);
}

}  // namespace

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  DcObject* dc = DcOf(hdc);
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
  tm->tmInternalLeading = std::max<LONG>(0, tm->tmHeight - static_cast<LONG>(std::lround(f.em)));
  tm->tmExternalLeading = 0;
  tm->tmAveCharWidth = static_cast<LONG>(std::lround(TextWidth(f, u"x")));
  tm->tmMaxCharWidth = static_cast<LONG>(std::lround(TextWidth(f, u"W")));
  tm->tmWeight = f.lf.lfWeight;
  return TRUE;
}

namespace {

// Prefix: "&x" underlines x, "&&" is "&" (unless DT_NOPREFIX); the text
// without its prefix marks.
std::u16string StripPrefix(const std::u16string& raw, UINT format) {
  std::u16string t;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (!(format & DT_NOPREFIX) && raw[i] == u'&' && i + 1 < raw.size()) ++i;
    t += raw[i];
  }
  return t;
}

// Chinese line breaking keeps marks with their neighbours: a line never
// starts with a mark that closes a phrase, nor ends with one that opens it.
bool ClosesPhrase(char16_t c) {
  constexpr std::u16string_view kClosing =
      u"\u3001\u3002\uFF0C\uFF0E\uFF1A\uFF1B\uFF01\uFF1F\uFF09\uFF3D\uFF5D\u3009\u300B\u300D\u300F\u3011"
      u"\u3015\u3017\u2019\u201D\u2026\u30FB,.;:!?)]}%";
  return kClosing.find(c) != std::u16string_view::npos;
}
bool OpensPhrase(char16_t c) {
  constexpr std::u16string_view kOpening = u"\uFF08\uFF3B\uFF5B\u3008\u300A\u300C\u300E\u3010\u3014\u3016\u2018\u201C";
  return kOpening.find(c) != std::u16string_view::npos;
}

// The end of the word that starts at i (with its leading blanks): the
// opening marks, then one CJK character or a run of other characters up to a
// blank, then the closing marks.
std::size_t WordEnd(const std::u16string& line, std::size_t i) {
  std::size_t j = i;
  while (j < line.size() && line[j] == u' ') ++j;
  while (j < line.size() && OpensPhrase(line[j])) ++j;
  if (j < line.size() && line[j] >= 0x2E80)
    ++j;
  else
    while (j < line.size() && line[j] != u' ' && line[j] < 0x2E80 && !OpensPhrase(line[j])) ++j;
  while (j < line.size() && ClosesPhrase(line[j])) ++j;
  return j;
}

// One line of text broken at blanks into lines no wider than `width`; a CJK
// character is a word of its own.
void WrapLine(FontObject& f, const std::u16string& line, int width, std::vector<std::u16string>& lines) {
  std::u16string acc;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t j = WordEnd(line, i);
    std::u16string word = line.substr(i, j - i);
    // Measured as GetTextExtentPoint32W reports it, so a text sized to
    // its extent is not wrapped.
    if (!acc.empty() && std::lround(TextWidth(f, acc + word)) > width) {
      lines.push_back(acc);
      std::size_t k = 0;
      while (k < word.size() && word[k] == u' ') ++k;
      acc = word.substr(k);
    } else {
      acc += word;
    }
    i = j;
  }
  lines.push_back(acc);
}

// The text's lines: split at line ends (or joined into one for
// DT_SINGLELINE), each broken to the width under DT_WORDBREAK.
std::vector<std::u16string> LayOutLines(FontObject& f, std::u16string t, int width, UINT format) {
  std::vector<std::u16string> lines;
  auto push = [&](const std::u16string& line) {
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) lines.push_back(line);
    else WrapLine(f, line, width, lines);
  };
  if (format & DT_SINGLELINE) {
    for (char16_t& c : t)
      if (c == u'\r' || c == u'\n') c = u' ';
    push(t);
    return lines;
  }
  std::u16string current;
  for (char16_t c : t) {
    if (c == u'\r') continue;
    if (c == u'\n') {
      push(current);
      current.clear();
    } else {
      current += c;
    }
  }
  push(current);
  return lines;
}

}  // namespace

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format) {
  DcObject* dc = DcOf(hdc);
  if (!dc || !rc || !text) return 0;
  std::u16string t = StripPrefix(count < 0 ? std::u16string(text) : std::u16string(text, static_cast<std::size_t>(count)), format);
  FontObject& f = DcFont(*dc);
  PrepareFont(f);
  int lineHeight = static_cast<int>(std::lround(f.ascent + f.descent));
  int width = rc->right - rc->left;
  std::vector<std::u16string> lines = LayOutLines(f, t, width, format);
  int height = lineHeight * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    double maxWidth = 0;
    for (const auto& l : lines) maxWidth = std::max(maxWidth, TextWidth(f, l));
    rc->right = rc->left + static_cast<LONG>(std::lround(maxWidth));
    rc->bottom = rc->top + height;
    return height;
  }
  int y = rc->top;
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = rc->top + (rc->bottom - rc->top - lineHeight) / 2;
  else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = rc->bottom - lineHeight;
  cairo_t* cr = Begin(*dc);
  if (!(format & DT_NOCLIP)) {
    Graphics().cairo_rectangle(cr, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
    Graphics().cairo_clip(cr);
  }
  for (std::u16string line : lines) {
    double w = TextWidth(f, line);
    if ((format & DT_END_ELLIPSIS) && w > width) {
      while (!line.empty() && TextWidth(f, line + u"...") > width) line.pop_back();
      line += u"...";
      w = TextWidth(f, line);
    }
    double x = rc->left;
    if (format & DT_CENTER) x = rc->left + std::floor((width - w) / 2);
    else if (format & DT_RIGHT) x = rc->right - std::round(w);
    DrawRuns(*dc, cr, x, y, line, false);
    y += lineHeight;
  }
  End(*dc);
  Log(*dc, "DrawTextW " + Rect4(rc->left, rc->top, rc->right, rc->bottom) + " \"" + kov::Utf16ToUtf8(t) + "\"");
  return height;
}

namespace kov::gdi {

std::vector<std::u16string> TextLines(HDC hdc, std::u16string_view text, int width, UINT format) {
  DcObject* dc = DcOf(hdc);
  if (!dc) return {};
  FontObject& f = DcFont(*dc);
  PrepareFont(f);
  return LayOutLines(f, StripPrefix(std::u16string(text), format), width, format);
}

}  // namespace kov::gdi
