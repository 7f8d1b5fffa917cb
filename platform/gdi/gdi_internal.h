// Inside GDI: the object records behind the handles and the helpers shared by
// the GDI files (device contexts, text, bitmaps, shapes), the control painter
// and the window renderer.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/graphics_libs.h"

namespace kov::gdi::detail {

struct Object {
  virtual ~Object() = default;
  int type = 0;  // OBJ_*
  bool stock = false;
};

struct PenObject : Object {
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct BrushObject : Object {
  COLORREF color = 0;
  bool null = false;
};

struct FontObject : Object {
  ~FontObject() override;
  LOGFONTW lf{};
  cairo_font_face_t* primary = nullptr;
  cairo_scaled_font_t* primaryScaled = nullptr;
  std::function<bool(char32_t)> hasGlyph;
  // The faces that draw what the primary one lacks, in order, each with
  // its own glyph test.
  struct Fallback {
    cairo_scaled_font_t* scaled = nullptr;
    std::function<bool(char32_t)> hasGlyph;
  };
  std::vector<Fallback> fallbacks;
  double em = 11;
  double ascent = 0;
  double descent = 0;
};

struct BitmapObject : Object {
  BitmapObject() { type = OBJ_BITMAP; }
  ~BitmapObject() override;
  cairo_surface_t* surface = nullptr;  // RGB24, the drawing copy
  int width = 0;
  int height = 0;
  int bpp = 32;
  BYTE* dibBits = nullptr;             // a DIB section's own bits
  std::vector<BYTE> ownedBits;
  bool topDown = false;
  std::vector<RGBQUAD> palette;
};

struct DcObject : Object {
  ~DcObject() override;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  POINT origin{0, 0};     // the DC's (0, 0) on the surface
  RECT clip{0, 0, 0, 0};  // on the surface
  RECT userClip{0, 0, 0, 0};
  POINT viewport{0, 0};
  POINT windowOrg{0, 0};
  HWND window = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  HGDIOBJ bitmap = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  POINT position{0, 0};
  std::vector<std::string> log;
  struct Saved {
    HGDIOBJ pen, brush, font;
    COLORREF textColor, bkColor;
    int bkMode;
    POINT viewport, windowOrg;
    RECT userClip;
  };
  std::vector<Saved> saved;
};

struct TextRun {
  cairo_scaled_font_t* font;
  std::string utf8;
  double advance;
};

// The lock over the object table and the caches beside it.
std::recursive_mutex& Lock();
void* Register(std::unique_ptr<Object> object);
Object* Lookup(void* handle);
COLORREF SysColor(int index);
void SetSource(cairo_t* cr, COLORREF c);
DcObject* DcOf(HDC hdc);
// Sets one of the DC's points (an origin, the current position); the old one
// into old when asked.
BOOL SetDcPoint(HDC hdc, POINT DcObject::*field, int x, int y, LPPOINT old);
// A Cairo context on the DC's surface with its origin, viewport and clip;
// End flushes it (and a selected DIB section's bits).
cairo_t* Begin(DcObject& dc);
void End(DcObject& dc);
void Log(DcObject& dc, std::string line);
std::string Rect4(int l, int t, int r, int b);
// Font options that no machine setting changes: grey antialiasing, no hinting.
cairo_font_options_t* FixedOptions();
FontObject* FontOf(HFONT font);
void PrepareFont(FontObject& f);
std::vector<TextRun> SplitRuns(FontObject& f, std::u16string_view text);
double TextWidth(FontObject& f, std::u16string_view text);
HBITMAP NewBitmap(int width, int height, int bpp);
std::size_t DibStride(int width, int bpp);
void SyncIn(BitmapObject& b);
void SyncOut(BitmapObject& b);
cairo_surface_t* WindowSurface(HWND top);
HWND TopLevel(HWND hwnd);
// How a text static control of the style lays out its text (DrawTextW's
// format), as Windows does: SS_LEFT, SS_CENTER and SS_RIGHT wrap at word
// breaks within the control; SS_LEFTNOWORDWRAP breaks only at line ends and
// clips each line at the right; SS_SIMPLE draws one line, clipped.
// SS_CENTERIMAGE makes one line centred vertically (not for SS_SIMPLE).
// False for a static that shows no text (frames, pictures, owner-drawn).
bool StaticTextFormat(DWORD style, UINT* format);

}  // namespace kov::gdi::detail
