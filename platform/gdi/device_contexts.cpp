// GDI over Cairo, the device contexts and the object table: the handles of
// pens, brushes, fonts, bitmaps and DCs, the system colours, window surfaces,
// the DCs' state (colours, modes, origins, clip) and the per-DC call log.
// Text, bitmaps and drawing live beside it (text.cpp, bitmaps.cpp, shapes.cpp).
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/strings.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/user/user.h"

using kov::gdi::Graphics;

namespace kov::gdi::detail {
namespace {

// The table owns every object and maps each handle, the object's own address, to it. It is created
// on first use and never destroyed.
std::map<void*, std::unique_ptr<Object>>& Objects() {
  static auto* objects = new std::map<void*, std::unique_ptr<Object>>();
  return *objects;
}
// Holds one surface per top-level window, shared by the DCs of that window and all of its
// children.
std::map<HWND, cairo_surface_t*>& WindowSurfaces() {
  static auto* surfaces = new std::map<HWND, cairo_surface_t*>();
  return *surfaces;
}
// Pixels per inch reported by GetDeviceCaps; SetScreenDpi changes it.
int g_dpi = 96;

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

// Recursive, because functions holding it call others that take it again. For example,
// GetStockObject holds it while CreateSolidBrush registers the new brush.
std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

// The handle is read before the move, since the unique_ptr is empty afterwards.
void* Register(std::unique_ptr<Object> object) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  void* handle = object.get();
  Objects()[handle] = std::move(object);
  return handle;
}

// The returned pointer outlives the lock and stays valid only until DeleteDC or DeleteObject
// erases that handle.
Object* Lookup(void* handle) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  auto it = Objects().find(handle);
  return it == Objects().end() ? nullptr : it->second.get();
}

// Indexes outside the table give 0, which is black, instead of reading past it.
COLORREF SysColor(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kSysColors))) return 0;
  return kSysColors[index];
}

// Scales the 0-255 channels of a COLORREF to Cairo's 0.0-1.0 range.
void SetSource(cairo_t* cr, COLORREF c) {
  Graphics().cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Formats a rectangle as "l,t,r,b" for the call log; 1, 2, 30, 40 becomes "1,2,30,40".
std::string Rect4(int l, int t, int r, int b) {
  return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
}

// ---- Device contexts ----

DcObject::~DcObject() {
  // Frees any context still open from Begin. The surface is not destroyed here, since it belongs
  // to a window or a bitmap.
  if (cr) Graphics().cairo_destroy(cr);
}

namespace {

// Climbs while the window is a child and has a parent. The result is the first window that lacks
// WS_CHILD or has no parent; null stays null.
HWND TopLevelOf(HWND hwnd) {
  HWND h = hwnd;
  while (h && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) && GetParent(h)) h = GetParent(h);
  return h;
}

cairo_surface_t* SurfaceOfWindow(HWND top) {
  RECT r;
  GetWindowRect(top, &r);
  // Sized to the outer window rectangle, at least 1 by 1.
  int w = std::max<LONG>(1, r.right - r.left), h = std::max<LONG>(1, r.bottom - r.top);
  std::lock_guard<std::recursive_mutex> guard(Lock());
  cairo_surface_t*& s = WindowSurfaces()[top];
  // A cached surface of a different size is discarded. The new surface starts filled with the
  // button-face colour, so earlier drawing is lost on a resize.
  if (s && (Graphics().cairo_image_surface_get_width(s) != w || Graphics().cairo_image_surface_get_height(s) != h)) {
    Graphics().cairo_surface_destroy(s);
    s = nullptr;
  }
  if (!s) {
    s = Graphics().cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = Graphics().cairo_create(s);
    SetSource(cr, SysColor(COLOR_BTNFACE));
    Graphics().cairo_paint(cr);
    Graphics().cairo_destroy(cr);
  }
  return s;
}

// New DCs start with the stock black pen, the white brush and no font.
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

// Returns null for any handle that is not a DC or memory DC, so callers can pass any handle.
DcObject* DcOf(HDC hdc) {
  Object* o = Lookup(hdc);
  return o && (o->type == OBJ_DC || o->type == OBJ_MEMDC) ? static_cast<DcObject*>(o) : nullptr;
}

// A Cairo context on the DC's surface with its origin, viewport and clip.
cairo_t* Begin(DcObject& dc) {
  // Drops any context left from an earlier Begin, so each DC has at most one open context.
  if (dc.cr) {
    Graphics().cairo_destroy(dc.cr);
    dc.cr = nullptr;
  }
  BitmapObject* bmp = dc.bitmap ? static_cast<BitmapObject*>(Lookup(dc.bitmap)) : nullptr;
  // A DIB section's bits are copied into its surface before drawing, so writes made through the
  // section pointer appear under what is drawn next.
  if (bmp) SyncIn(*bmp);
  if (!dc.surface) return nullptr;
  dc.cr = Graphics().cairo_create(dc.surface);
  // The device clip is applied in surface coordinates before the translate, and userClip after it,
  // in logical coordinates. For example, origin (10,20), viewport (0,0) and window origin (5,5)
  // put logical (0,0) at surface pixel (5,15).
  Graphics().cairo_rectangle(dc.cr, dc.clip.left, dc.clip.top, dc.clip.right - dc.clip.left, dc.clip.bottom - dc.clip.top);
  Graphics().cairo_clip(dc.cr);
  Graphics().cairo_translate(dc.cr, dc.origin.x + dc.viewport.x - dc.windowOrg.x, dc.origin.y + dc.viewport.y - dc.windowOrg.y);
  // A userClip whose right is not above its left means no clip was set.
  if (dc.userClip.right > dc.userClip.left) {
    Graphics().cairo_rectangle(dc.cr, dc.userClip.left, dc.userClip.top, dc.userClip.right - dc.userClip.left,
                    dc.userClip.bottom - dc.userClip.top);
    Graphics().cairo_clip(dc.cr);
  }
  Graphics().cairo_set_antialias(dc.cr, CAIRO_ANTIALIAS_NONE);
  Graphics().cairo_set_font_options(dc.cr, FixedOptions());
  return dc.cr;
}

// Follows drawing started with Begin. It closes the context, flushes the surface, and copies a
// selected DIB section's surface back into its bits.
void End(DcObject& dc) {
  if (dc.cr) {
    Graphics().cairo_destroy(dc.cr);
    dc.cr = nullptr;
  }
  Graphics().cairo_surface_flush(dc.surface);
  BitmapObject* bmp = dc.bitmap ? static_cast<BitmapObject*>(Lookup(dc.bitmap)) : nullptr;
  if (bmp) SyncOut(*bmp);
}

// Appends to the DC's log, which CallLog reads back and which lasts as long as the DC.
void Log(DcObject& dc, std::string line) { dc.log.push_back(std::move(line)); }

cairo_surface_t* WindowSurface(HWND top) { return SurfaceOfWindow(top); }
HWND TopLevel(HWND hwnd) { return TopLevelOf(hwnd); }

}  // namespace kov::gdi::detail

using namespace kov::gdi::detail;

// ---- DCs ----

HDC GetDC(HWND hWnd) {
  // A null window gets a DC on one shared 1024 by 768 surface, made on the first such call.
  if (hWnd == nullptr) {
    static cairo_surface_t* screen = Graphics().cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
    return NewDc(screen, 0, 0, RECT{0, 0, 1024, 768}, nullptr, false);
  }
  if (!IsWindow(hWnd)) return nullptr;
  HWND top = TopLevelOf(hWnd);
  cairo_surface_t* s = SurfaceOfWindow(top);
  RECT topRect;
  GetWindowRect(top, &topRect);
  POINT origin{0, 0};
  ClientToScreen(hWnd, &origin);
  // The origin is the client area's offset inside the top-level surface. A client at screen
  // (110,150) in a top-level window at (100,100) gives (10,50).
  int ox = origin.x - topRect.left, oy = origin.y - topRect.top;
  RECT client;
  GetClientRect(hWnd, &client);
  // GetClientRect's left and top are 0, so right and bottom are the client width and height.
  RECT clip{ox, oy, ox + client.right, oy + client.bottom};
  // Clipped to every ancestor's client area too.
  for (HWND p = GetParent(hWnd); p && (GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD); p = GetParent(p)) {
    // Each ancestor's client rectangle, mapped into top-level surface coordinates, narrows the
    // clip.
    POINT po{0, 0};
    ClientToScreen(p, &po);
    RECT pc;
    GetClientRect(p, &pc);
    int px = po.x - topRect.left, py = po.y - topRect.top;
    clip.left = std::max<LONG>(clip.left, px);
    clip.top = std::max<LONG>(clip.top, py);
    clip.right = std::min<LONG>(clip.right, px + pc.right);
    clip.bottom = std::min<LONG>(clip.bottom, py + pc.bottom);
    // Stops after the first ancestor without WS_CHILD, which is the top level.
    if (!(GetWindowLongW(p, GWL_STYLE) & WS_CHILD)) break;
  }
  // Clamps an empty intersection to zero width or height, so right never falls below left.
  if (clip.right < clip.left) clip.right = clip.left;
  if (clip.bottom < clip.top) clip.bottom = clip.top;
  return NewDc(s, ox, oy, clip, hWnd, false);
}

// Covers the whole window rectangle, frame included, offset from the top-level window's corner.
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

// The window argument is not checked; the DC is simply deleted.
int ReleaseDC(HWND, HDC hDC) { return DeleteDC(hDC); }

// Validates the whole window and sets rcPaint to the full client area, whatever part was invalid.
// fErase is TRUE when WM_ERASEBKGND returned zero.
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

// Deletes only the DC that BeginPaint made.
BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (ps) DeleteDC(ps->hdc);
  return TRUE;
}

// Starts with a 1 by 1 bitmap selected, so the DC has a surface at once. That bitmap is what the
// caller's first SelectObject of a bitmap returns.
HDC CreateCompatibleDC(HDC) {
  HDC dc = NewDc(nullptr, 0, 0, RECT{0, 0, 0, 0}, nullptr, true);
  SelectObject(dc, NewBitmap(1, 1, 1));
  return dc;
}

// Erasing destroys the DcObject. The pen, brush, font and bitmap selected into it are not deleted.
BOOL DeleteDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> guard(kov::gdi::detail::Lock());
  return Objects().erase(hdc) ? TRUE : FALSE;
}

int SaveDC(HDC hdc) {
  DcObject* dc = DcOf(hdc);
  if (!dc) return 0;
  // Saves the pen, brush, font, colours, background mode, both origins and the user clip. The
  // selected bitmap, surface and device clip are not saved.
  dc->saved.push_back({dc->pen, dc->brush, dc->font, dc->textColor, dc->bkColor, dc->bkMode, dc->viewport, dc->windowOrg, dc->userClip});
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int n) {
  DcObject* dc = DcOf(hdc);
  if (!dc || dc->saved.empty()) return FALSE;
  // A positive n is a 1-based level, and a negative n counts back from the newest. With three
  // saves, -1 gives index 2 and 2 gives index 1. n = 0 wraps to a huge index and fails the bound
  // check. The chosen state and every newer one are dropped.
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
  dc->saved.resize(index);
  return TRUE;
}

// Answers only these indexes and returns 0 for all others. Without a surface, the width and height
// fall back to 1024 by 768.
int GetDeviceCaps(HDC hdc, int index) {
  DcObject* dc = DcOf(hdc);
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return g_dpi;
    case BITSPIXEL: return 32;
    case HORZRES: return dc && dc->surface ? Graphics().cairo_image_surface_get_width(dc->surface) : 1024;
    case VERTRES: return dc && dc->surface ? Graphics().cairo_image_surface_get_height(dc->surface) : 768;
  }
  return 0;
}

// A bitmap can be selected only into a memory DC, where its surface and full rectangle become the
// DC's surface and clip. The previously selected object of the same kind is returned.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  DcObject* dc = DcOf(hdc);
  Object* o = Lookup(h);
  if (!dc || !o) return nullptr;
  HGDIOBJ old = nullptr;
  switch (o->type) {
    case OBJ_PEN: old = dc->pen; dc->pen = h; break;
    case OBJ_BRUSH: old = dc->brush; dc->brush = h; break;
    // A DC with no font reports the stock GUI font as the previous one, so restoring the old font
    // selects a real font.
    case OBJ_FONT: old = dc->font ? dc->font : GetStockObject(DEFAULT_GUI_FONT); dc->font = h; break;
    case OBJ_BITMAP: {
      if (dc->type != OBJ_MEMDC) return nullptr;
      auto* b = static_cast<BitmapObject*>(o);
      old = dc->bitmap;
      dc->bitmap = h;
      dc->surface = b->surface;
      dc->clip = RECT{0, 0, b->width, b->height};
      break;
    }
    default: return nullptr;
  }
  return old;
}

// Stock objects are refused, and so are system-colour brushes, which are marked stock.
BOOL DeleteObject(HGDIOBJ h) {
  Object* o = Lookup(h);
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
    if (c < static_cast<int>(sizeof(BITMAP))) return 0;
    // bmBits is the section's own bits, or null for other bitmaps; bmWidthBytes uses the DIB
    // stride.
    BITMAP bm{0, b->width, b->height, static_cast<LONG>(DibStride(b->width, b->bpp)), 1, static_cast<WORD>(b->bpp), b->dibBits};
    std::memcpy(pv, &bm, sizeof bm);
    return sizeof(BITMAP);
  }
  if (o->type == OBJ_FONT) {
    if (pv == nullptr) return sizeof(LOGFONTW);
    // Fonts and brushes copy at most c bytes, so a short buffer gets a truncated structure. A
    // bitmap needs room for the full BITMAP.
    int n = std::min<int>(c, sizeof(LOGFONTW));
    std::memcpy(pv, &static_cast<FontObject*>(o)->lf, static_cast<std::size_t>(n));
    return n;
  }
  if (o->type == OBJ_BRUSH) {
    if (pv == nullptr) return sizeof(LOGBRUSH);
    auto* b = static_cast<BrushObject*>(o);
    LOGBRUSH lb{b->null ? BS_NULL : BS_SOLID, b->color, 0};
    int n = std::min<int>(c, sizeof(LOGBRUSH));
    std::memcpy(pv, &lb, static_cast<std::size_t>(n));
    return n;
  }
  return 0;
}

int GetObjectType(HGDIOBJ h) {
  Object* o = Lookup(h);
  return o ? o->type : 0;
}

// Each stock object is created on first request, cached, and marked stock so that DeleteObject
// refuses it. The lock is held across creation, so two threads cannot both create the same object.
// Unknown indexes return null and are not cached.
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
    case DEFAULT_GUI_FONT: h = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 1, 0, 0, 0, 0, u"MS Shell Dlg"); break;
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
  // Widths below 1, including 0, become 1.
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
  // Any style other than BS_NULL is treated as a solid brush.
  b->null = lb->lbStyle == BS_NULL;
  return static_cast<HBRUSH>(Register(std::move(b)));
}

// Cached per index like the stock objects. An out-of-range index gets a black brush, which is
// cached under that index.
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
  // Forces the face name to end within its 32 characters, even when the caller's does not.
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
  // A null face leaves the name empty, as in the zero-initialised struct.
  if (face) kov::U16CopyTruncated(lf.lfFaceName, 32, face);
  return CreateFontIndirectW(&lf);
}

// ---- DC state ----

BOOL kov::gdi::detail::SetDcPoint(HDC hdc, POINT DcObject::*field, int x, int y, LPPOINT old) {
  // Sets the POINT member chosen by the member pointer. old receives the previous value when
  // given.
  DcObject* dc = DcOf(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->*field;
  dc->*field = {x, y};
  return TRUE;
}

namespace {

// Sets the colour member chosen by the member pointer and returns its previous value; an unknown
// handle returns CLR_INVALID.
COLORREF SetDcColor(HDC hdc, COLORREF DcObject::*field, COLORREF c) {
  DcObject* dc = DcOf(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->*field;
  dc->*field = c;
  return old;
}

}  // namespace

COLORREF SetTextColor(HDC hdc, COLORREF c) { return SetDcColor(hdc, &DcObject::textColor, c); }
COLORREF GetTextColor(HDC hdc) {
  DcObject* dc = DcOf(hdc);
  return dc ? dc->textColor : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF c) { return SetDcColor(hdc, &DcObject::bkColor, c); }
int SetBkMode(HDC hdc, int mode) {
  DcObject* dc = DcOf(hdc);
  // Modes other than TRANSPARENT and OPAQUE are refused with 0. Accepted changes are logged.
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

DWORD GetSysColor(int index) { return SysColor(index); }

// Any mapping mode is accepted and ignored, so coordinates stay in pixels.
int SetMapMode(HDC, int) { return 1; }

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetDcPoint(hdc, &DcObject::viewport, x, y, old); }

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetDcPoint(hdc, &DcObject::windowOrg, x, y, old); }

// Intersects with any existing user clip and stores the result normalised, so right and bottom
// never fall below left and top. An existing (0,0,100,100) with a new (50,50,200,200) gives
// (50,50,100,100).
int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  DcObject* dc = DcOf(hdc);
  if (!dc) return 0;
  if (dc->userClip.right > dc->userClip.left) {
    l = std::max<int>(l, dc->userClip.left);
    t = std::max<int>(t, dc->userClip.top);
    r = std::min<int>(r, dc->userClip.right);
    b = std::min<int>(b, dc->userClip.bottom);
  }
  dc->userClip = RECT{l, t, std::max(l, r), std::max(t, b)};
  return 2;  // SIMPLEREGION
}

namespace kov::gdi {

// Non-positive values reset the DPI to 96.
void SetScreenDpi(int dpi) { g_dpi = dpi > 0 ? dpi : 96; }
int ScreenDpi() { return g_dpi; }

// Returns a copy of the log; an unknown handle gives an empty list.
std::vector<std::string> CallLog(HDC hdc) {
  DcObject* dc = DcOf(hdc);
  return dc ? dc->log : std::vector<std::string>();
}

}  // namespace kov::gdi
