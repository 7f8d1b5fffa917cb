// The face table: which font on this machine draws a face name that an
// application asks for. Windows applications name Windows faces ("Arial",
// "SimSun", "Microsoft YaHei"); this machine has the Debian fonts DejaVu
// (fonts-dejavu-core) and WenQuanYi Micro Hei (fonts-wqy-microhei). One table
// maps the one to the other, and fontconfig finds the file of the mapped
// family. GDI's text drawing and the host's Unidrv stand-in (which rasterises
// text in application fonts into the page band) both choose fonts here, so a
// face draws the same everywhere.
//
// On screen the dialog faces are drawn with fonts of their own metrics
// (fonts-wine: Tahoma, MS Sans Serif, Marlett, System), so dialog texts take the room
// their templates were laid out for. Those files sit outside fontconfig's
// folders and are added to the screen's configuration only: printing keeps
// the families of the table (FontUse::kPrint).
//
// A face name is matched without regard to case; an unknown name, or one
// whose family fontconfig cannot find, gets the fallback face. Text drawers
// take glyphs a face lacks (Chinese in a Latin face) from FallbackFaces().
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kov {

struct FontFaceRow {
  std::u16string_view face;            // as applications name it
  const char* family;                  // the fontconfig family that draws it here
  const char* screenFamily = nullptr;  // on screen, when installed: the family with the face's metrics
  int rasterCell = 0;                  // on screen, a raster face: its one cell height in pixels
};

// What a font is looked up for: printing (the table's families) or drawing
// windows (the screen families first).
enum class FontUse { kPrint, kScreen };

// The table, one row per face name, in lookup order.
std::span<const FontFaceRow> FontFaceTable();

// The family used for names the table does not hold.
inline constexpr char kFallbackFamily[] = "DejaVu Sans";

struct FontFile {
  std::string path;         // the font file (a host path); empty: no font found at all
  int index = 0;            // the face's index in a collection file (.ttc)
  std::string family;       // the family chosen
  bool fallback = false;    // the name was not in the table, or its family is missing
  int rasterCell = 0;       // a raster face's only cell height (pixels): every size asked gets it
};

// The font file that draws face name faceName (the table's family, else the
// fallback family). Answers are cached; safe from several threads.
FontFile FindFontFile(std::u16string_view faceName, FontUse use = FontUse::kPrint);

// Families, in order, from which a drawer takes a glyph its face lacks.
std::span<const char* const> FallbackFamilies();
// The font file of a family (cached); path empty when fontconfig has none.
FontFile FindFamilyFile(const std::string& family, FontUse use = FontUse::kPrint);

}  // namespace kov
