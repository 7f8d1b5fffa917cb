// The graphics libraries (Cairo, fontconfig, FreeType) behind GDI and the
// host's page text, loaded when something first draws or measures text: a
// job that never does (a 1-bit image label) does not pay for loading them
// and the X11 libraries Cairo brings. Their headers give the types; every
// call goes through the table Graphics() returns.
#pragma once

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <string>

namespace kov::gdi {

// The libraries, by the name the loader knows them by (their ABI versions).
enum GraphicsLibrary { kCairo, kFontconfig, kFreeType, kGraphicsLibraryCount };
inline constexpr const char* kGraphicsLibraryNames[kGraphicsLibraryCount] = {
    "libcairo.so.2", "libfontconfig.so.1", "libfreetype.so.6"};

// Every function the platform and the host call: its library and its name.
#define KOV_GRAPHICS_FUNCTIONS(X) \
  X(kCairo, cairo_arc) \
  X(kCairo, cairo_clip) \
  X(kCairo, cairo_close_path) \
  X(kCairo, cairo_create) \
  X(kCairo, cairo_curve_to) \
  X(kCairo, cairo_destroy) \
  X(kCairo, cairo_fill) \
  X(kCairo, cairo_font_options_copy) \
  X(kCairo, cairo_font_options_create) \
  X(kCairo, cairo_font_options_set_antialias) \
  X(kCairo, cairo_font_options_set_hint_metrics) \
  X(kCairo, cairo_font_options_set_hint_style) \
  X(kCairo, cairo_font_options_set_subpixel_order) \
  X(kCairo, cairo_ft_font_face_create_for_ft_face) \
  X(kCairo, cairo_ft_font_face_create_for_pattern) \
  X(kCairo, cairo_ft_font_face_set_synthesize) \
  X(kCairo, cairo_ft_scaled_font_lock_face) \
  X(kCairo, cairo_ft_scaled_font_unlock_face) \
  X(kCairo, cairo_get_source) \
  X(kCairo, cairo_image_surface_create) \
  X(kCairo, cairo_image_surface_get_data) \
  X(kCairo, cairo_image_surface_get_height) \
  X(kCairo, cairo_image_surface_get_stride) \
  X(kCairo, cairo_image_surface_get_width) \
  X(kCairo, cairo_line_to) \
  X(kCairo, cairo_matrix_init_identity) \
  X(kCairo, cairo_matrix_init_scale) \
  X(kCairo, cairo_move_to) \
  X(kCairo, cairo_new_path) \
  X(kCairo, cairo_paint) \
  X(kCairo, cairo_pattern_set_filter) \
  X(kCairo, cairo_rectangle) \
  X(kCairo, cairo_restore) \
  X(kCairo, cairo_rotate) \
  X(kCairo, cairo_save) \
  X(kCairo, cairo_scale) \
  X(kCairo, cairo_scaled_font_create) \
  X(kCairo, cairo_scaled_font_destroy) \
  X(kCairo, cairo_scaled_font_extents) \
  X(kCairo, cairo_scaled_font_text_extents) \
  X(kCairo, cairo_set_antialias) \
  X(kCairo, cairo_set_dash) \
  X(kCairo, cairo_set_fill_rule) \
  X(kCairo, cairo_set_font_options) \
  X(kCairo, cairo_set_line_width) \
  X(kCairo, cairo_set_operator) \
  X(kCairo, cairo_set_scaled_font) \
  X(kCairo, cairo_set_source_rgb) \
  X(kCairo, cairo_set_source_surface) \
  X(kCairo, cairo_show_text) \
  X(kCairo, cairo_stroke) \
  X(kCairo, cairo_surface_destroy) \
  X(kCairo, cairo_surface_flush) \
  X(kCairo, cairo_surface_mark_dirty) \
  X(kCairo, cairo_translate) \
  X(kFontconfig, FcConfigAppFontAddFile) \
  X(kFontconfig, FcConfigSubstitute) \
  X(kFontconfig, FcDefaultSubstitute) \
  X(kFontconfig, FcFontMatch) \
  X(kFontconfig, FcInitLoadConfigAndFonts) \
  X(kFontconfig, FcPatternAddBool) \
  X(kFontconfig, FcPatternAddInteger) \
  X(kFontconfig, FcPatternAddMatrix) \
  X(kFontconfig, FcPatternAddString) \
  X(kFontconfig, FcPatternCreate) \
  X(kFontconfig, FcPatternDestroy) \
  X(kFontconfig, FcPatternGetInteger) \
  X(kFontconfig, FcPatternGetString) \
  X(kFontconfig, FcStrCmpIgnoreCase) \
  X(kFreeType, FT_Done_Face) \
  X(kFreeType, FT_Get_Char_Index) \
  X(kFreeType, FT_Get_Sfnt_Table) \
  X(kFreeType, FT_Init_FreeType) \
  X(kFreeType, FT_Load_Glyph) \
  X(kFreeType, FT_New_Face) \
  X(kFreeType, FT_Set_Pixel_Sizes)

// One pointer a function, named as the function, of the library's own type.
struct GraphicsLibs {
#define KOV_GRAPHICS_MEMBER(library, name) decltype(&::name) name = nullptr;
  KOV_GRAPHICS_FUNCTIONS(KOV_GRAPHICS_MEMBER)
#undef KOV_GRAPHICS_MEMBER
};

// The table, filled on the first call (from any thread). A library or
// function that cannot be loaded ends the process with a message naming it
// on standard error and exit status 3 (the run failed): nothing here can
// draw without them.
const GraphicsLibs& Graphics();

// Fills *table from the libraries named (indexed by GraphicsLibrary); the
// empty string, or what could not be loaded and why. The libraries loaded
// stay loaded.
std::string LoadGraphicsLibs(const char* const (&names)[kGraphicsLibraryCount], GraphicsLibs* table);

}  // namespace kov::gdi
