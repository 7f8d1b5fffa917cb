// GDI over Cairo, shapes and blits: rectangles filled and framed, lines,
// polygons, curves and ellipses with the DC's pen and brush, BitBlt and
// StretchBlt with their raster operations, pixels, focus rectangles and
// 3D edges.
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gdi/gdi_internal.h"

using kov::gdi::Graphics;

using namespace kov::gdi::detail;

namespace {

// The open path through the points, moved by off (half a pixel puts a
// 1-pixel pen on the pixel centres).
void PointsPath(cairo_t* cr, const POINT* pts, int n, double off) {
  // Every caller passes at least two points; pts[0] is read without a check, so n must be at least
  // 1.
  Graphics().cairo_move_to(cr, pts[0].x + off, pts[0].y + off);
  for (int i = 1; i < n; ++i) Graphics().cairo_line_to(cr, pts[i].x + off, pts[i].y + off);
}

// A "#rrggbb" string used only in log lines, for example RGB(255, 128, 0) gives "#ff8000".
std::string Hex(COLORREF c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

// Handle values 1 to 31 are system-colour brushes written as COLOR_x + 1, so (HBRUSH)16 gives
// SysColor(15). Otherwise the handle must name a brush object that is not the null brush. On false
// the callers skip the fill, and FillRect and FrameRect return 0.
bool BrushColor(HBRUSH brush, COLORREF* color) {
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
  // Null when the DC's pen handle is not a pen object; StrokeWithPen then strokes nothing, as for
  // PS_NULL.
  Object* o = Lookup(dc.pen);
  return o && o->type == OBJ_PEN ? static_cast<PenObject*>(o) : nullptr;
}

// Strokes the current path with the DC's pen; false for the null pen.
void StrokeWithPen(DcObject& dc, cairo_t* cr) {
  PenObject* p = PenOf(dc);
  if (!p || p->style == PS_NULL) {
    // Dropping the path keeps it from being added to the next shape built on this context.
    Graphics().cairo_new_path(cr);
    return;
  }
  SetSource(cr, p->color);
  Graphics().cairo_set_line_width(cr, p->width);
  // Dash lengths are in pixels: PS_DOT is 1 on and 1 off, PS_DASH is 6 on and 2 off. Every other
  // style strokes solid.
  if (p->style == PS_DOT) {
    const double dots[] = {1, 1};
    Graphics().cairo_set_dash(cr, dots, 2, 0);
  } else if (p->style == PS_DASH) {
    const double dashes[] = {6, 2};
    Graphics().cairo_set_dash(cr, dashes, 2, 0);
  }
  Graphics().cairo_stroke(cr);
  // Clears the dash so a later stroke on this context is not dashed.
  Graphics().cairo_set_dash(cr, nullptr, 0, 0);
}

double PenOffset(DcObject& dc) {
  PenObject* p = PenOf(dc);
  // Odd widths are moved half a pixel so the line's centre lies on pixel centres. A 1-pixel pen at
  // x = 3 strokes 3.0 to 4.0 and fills column 3 exactly. A 2-pixel pen stays at 3.0, covering
  // columns 2 and 3.
  return p && (p->width % 2) ? 0.5 : 0.0;
}

}  // namespace

// Fills the whole rectangle with right and bottom excluded, so {0,0,4,2} covers 8 pixels; no pen
// is used.
int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  DcObject* dc = DcOf(hdc);
  COLORREF color;
  if (!dc || !rc || !BrushColor(brush, &color)) return 0;
  cairo_t* cr = Begin(*dc);
  SetSource(cr, color);
  Graphics().cairo_rectangle(cr, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
  Graphics().cairo_fill(cr);
  End(*dc);
  Log(*dc, "FillRect " + Rect4(rc->left, rc->top, rc->right, rc->bottom) + " " + Hex(color));
  return 1;
}

// A 1-pixel line just inside the rectangle. The half-pixel inset puts it on the outermost pixels:
// for {0,0,10,5} the sides stroke at x = 0.5 and 9.5, which are columns 0 and 9.
int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  DcObject* dc = DcOf(hdc);
  COLORREF color;
  if (!dc || !rc || !BrushColor(brush, &color)) return 0;
  cairo_t* cr = Begin(*dc);
  SetSource(cr, color);
  Graphics().cairo_set_line_width(cr, 1);
  Graphics().cairo_rectangle(cr, rc->left + 0.5, rc->top + 0.5, rc->right - rc->left - 1, rc->bottom - rc->top - 1);
  Graphics().cairo_stroke(cr);
  End(*dc);
  Log(*dc, "FrameRect " + Rect4(rc->left, rc->top, rc->right, rc->bottom) + " " + Hex(color));
  return 1;
}

namespace {
// A closed shape: filled with the brush inside, outlined with the pen. GDI
// shapes leave out the right and bottom edges.
BOOL Shape(HDC hdc, const char* name, int l, int t, int r, int b,
           void (*path)(cairo_t*, double, double, double, double, double, double), double ew, double eh) {
  // Returns TRUE whenever the DC is valid, even when both the brush and the pen draw nothing.
  DcObject* dc = DcOf(hdc);
  if (!dc) return FALSE;
  cairo_t* cr = Begin(*dc);
  double off = PenOffset(*dc);
  COLORREF color;
  if (BrushColor(static_cast<HBRUSH>(dc->brush), &color)) {
    // The fill covers l..r by t..b. cairo_fill consumes the path, so the outline path is built
    // again.
    path(cr, l, t, r - l, b - t, ew, eh);
    SetSource(cr, color);
    Graphics().cairo_fill(cr);
  }
  // The outline path is one pixel smaller. With a 1-pixel pen it runs from l + 0.5 to r - 0.5, so
  // it stays within columns l to r - 1, inside the fill.
  path(cr, l + off, t + off, r - l - 1, b - t - 1, ew, eh);
  StrokeWithPen(*dc, cr);
  End(*dc);
  Log(*dc, std::string(name) + " " + Rect4(l, t, r, b));
  return TRUE;
}
// The corner sizes do not apply to a plain rectangle.
void RectPath(cairo_t* cr, double x, double y, double w, double h, double, double) {
  Graphics().cairo_rectangle(cr, x, y, w, h);
}
void RoundPath(cairo_t* cr, double x, double y, double w, double h, double ew, double eh) {
  // Corner radii are half the ellipse size given, but at most half the box: ew = 10 on a 6-wide
  // box gives rx = 3.
  double rx = std::min(ew / 2, w / 2), ry = std::min(eh / 2, h / 2);
  Graphics().cairo_new_path(cr);
  Graphics().cairo_save(cr);
  Graphics().cairo_move_to(cr, x + rx, y);
  Graphics().cairo_line_to(cr, x + w - rx, y);
  // Control points 0.45 of a radius from each corner approximate a quarter ellipse with one cubic
  // curve.
  Graphics().cairo_curve_to(cr, x + w - rx * 0.45, y, x + w, y + ry * 0.45, x + w, y + ry);
  Graphics().cairo_line_to(cr, x + w, y + h - ry);
  Graphics().cairo_curve_to(cr, x + w, y + h - ry * 0.45, x + w - rx * 0.45, y + h, x + w - rx, y + h);
  Graphics().cairo_line_to(cr, x + rx, y + h);
  Graphics().cairo_curve_to(cr, x + rx * 0.45, y + h, x, y + h - ry * 0.45, x, y + h - ry);
  Graphics().cairo_line_to(cr, x, y + ry);
  Graphics().cairo_curve_to(cr, x, y + ry * 0.45, x + rx * 0.45, y, x + rx, y);
  Graphics().cairo_close_path(cr);
  Graphics().cairo_restore(cr);
}
// The ellipse is a unit circle under a translate and scale. The path keeps its shape after
// cairo_restore, so the stroke width is not scaled with it.
void EllipsePath(cairo_t* cr, double x, double y, double w, double h, double, double) {
  Graphics().cairo_new_path(cr);
  Graphics().cairo_save(cr);
  Graphics().cairo_translate(cr, x + w / 2, y + h / 2);
  // The 0.01 floor keeps the scale nonzero for a flat box, because a zero scale would make the
  // matrix singular.
  Graphics().cairo_scale(cr, std::max(w / 2, 0.01), std::max(h / 2, 0.01));
  Graphics().cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  Graphics().cairo_restore(cr);
}
}  // namespace

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) { return Shape(hdc, "Rectangle", l, t, r, b, RectPath, 0, 0); }
BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
  return Shape(hdc, "RoundRect", l, t, r, b, RoundPath, w, h);
}
BOOL Ellipse(HDC hdc, int l, int t, int r, int b) { return Shape(hdc, "Ellipse", l, t, r, b, EllipsePath, 0, 0); }

// Only moves the DC's current position. LineTo draws from it and then replaces it.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) { return SetDcPoint(hdc, &DcObject::position, x, y, old); }

BOOL LineTo(HDC hdc, int x, int y) {
  DcObject* dc = DcOf(hdc);
  if (!dc) return FALSE;
  cairo_t* cr = Begin(*dc);
  double off = PenOffset(*dc);
  // The end point itself is not drawn: the line stops half a pixel short.
  double dx = x - dc->position.x, dy = y - dc->position.y;
  double len = std::sqrt(dx * dx + dy * dy);
  double ex = x, ey = y;
  if (len > 0) {
    ex -= dx / len * 0.5;
    ey -= dy / len * 0.5;
  }
  Graphics().cairo_move_to(cr, dc->position.x + off, dc->position.y + off);
  Graphics().cairo_line_to(cr, ex + off, ey + off);
  StrokeWithPen(*dc, cr);
  End(*dc);
  // The log line shows the old position, so the position is updated only after it.
  Log(*dc, "LineTo " + std::to_string(dc->position.x) + "," + std::to_string(dc->position.y) + "->" +
               std::to_string(x) + "," + std::to_string(y));
  dc->position = {x, y};
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int n) {
  DcObject* dc = DcOf(hdc);
  // Fewer than two points fail. The path stays open and is never filled.
  if (!dc || !pts || n < 2) return FALSE;
  cairo_t* cr = Begin(*dc);
  PointsPath(cr, pts, n, PenOffset(*dc));
  StrokeWithPen(*dc, cr);
  End(*dc);
  Log(*dc, "Polyline " + std::to_string(n));
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int n) {
  DcObject* dc = DcOf(hdc);
  if (!dc || !pts || n < 2) return FALSE;
  cairo_t* cr = Begin(*dc);
  COLORREF color;
  if (BrushColor(static_cast<HBRUSH>(dc->brush), &color)) {
    // The fill always uses a half-pixel offset, while the outline uses the pen's own offset.
    PointsPath(cr, pts, n, 0.5);
    Graphics().cairo_close_path(cr);
    Graphics().cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);  // the DC's ALTERNATE fill mode
    SetSource(cr, color);
    Graphics().cairo_fill(cr);
  }
  // cairo_fill consumed the fill path, so it is rebuilt and closed for the outline.
  PointsPath(cr, pts, n, PenOffset(*dc));
  Graphics().cairo_close_path(cr);
  StrokeWithPen(*dc, cr);
  End(*dc);
  Log(*dc, "Polygon " + std::to_string(n));
  return TRUE;
}

BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD n) {
  DcObject* dc = DcOf(hdc);
  // The point count must be 1 + 3k with k at least 1. Seven points give two curves, and the second
  // starts where the first ends.
  if (!dc || !pts || n < 4 || (n - 1) % 3 != 0) return FALSE;
  cairo_t* cr = Begin(*dc);
  double off = PenOffset(*dc);
  Graphics().cairo_move_to(cr, pts[0].x + off, pts[0].y + off);
  for (DWORD i = 1; i + 2 < n; i += 3)
    Graphics().cairo_curve_to(cr, pts[i].x + off, pts[i].y + off, pts[i + 1].x + off, pts[i + 1].y + off, pts[i + 2].x + off,
                   pts[i + 2].y + off);
  StrokeWithPen(*dc, cr);
  End(*dc);
  Log(*dc, "PolyBezier " + std::to_string(n));
  return TRUE;
}

namespace {
cairo_surface_t* SourceSurface(HDC src) {
  DcObject* s = DcOf(src);
  if (!s) return nullptr;
  BitmapObject* bmp = s->bitmap ? static_cast<BitmapObject*>(Lookup(s->bitmap)) : nullptr;
  // The selected bitmap is passed through SyncIn before its surface is read, as GetPixel does.
  if (bmp) SyncIn(*bmp);
  return s->surface;
}

// SRCAND and SRCPAINT combine pixel by pixel; the others copy or fill.
BOOL Blit(HDC hdcDest, int x, int y, int w, int h, HDC hdcSrc, int sx, int sy, int sw, int sh, DWORD rop,
          const char* name) {
  DcObject* dc = DcOf(hdcDest);
  if (!dc) return FALSE;
  // These two raster operations ignore the source. Each colour channel becomes 1.0 for WHITENESS
  // and 0.0 for BLACKNESS.
  if (rop == BLACKNESS || rop == WHITENESS) {
    cairo_t* cr = Begin(*dc);
    Graphics().cairo_set_source_rgb(cr, rop == WHITENESS, rop == WHITENESS, rop == WHITENESS);
    Graphics().cairo_rectangle(cr, x, y, w, h);
    Graphics().cairo_fill(cr);
    End(*dc);
    Log(*dc, std::string(name) + " " + Rect4(x, y, x + w, y + h));
    return TRUE;
  }
  cairo_surface_t* src = SourceSurface(hdcSrc);
  DcObject* s = DcOf(hdcSrc);
  if (!src || !s || sw == 0 || sh == 0) return FALSE;
  // The logical source point mapped to surface pixels: origin (10,0), viewport (0,0), windowOrg
  // (0,0) and sx = 5 give srcX = 15.
  int srcX = s->origin.x + s->viewport.x - s->windowOrg.x + sx;
  int srcY = s->origin.y + s->viewport.y - s->windowOrg.y + sy;
  // Copy the source region first: the source may be the destination.
  cairo_surface_t* copy = Graphics().cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::abs(sw), std::abs(sh));
  cairo_t* cc = Graphics().cairo_create(copy);
  Graphics().cairo_set_source_surface(cc, src, -srcX, -srcY);
  Graphics().cairo_set_operator(cc, CAIRO_OPERATOR_SOURCE);
  Graphics().cairo_paint(cc);
  Graphics().cairo_destroy(cc);
  cairo_t* cr = Begin(*dc);
  if (rop == SRCAND || rop == SRCPAINT) {
    // Combined in place below, through a scratch of the destination.
    End(*dc);
    Graphics().cairo_surface_flush(dc->surface);
    Graphics().cairo_surface_flush(copy);
    unsigned char* d = Graphics().cairo_image_surface_get_data(dc->surface);
    int ds = Graphics().cairo_image_surface_get_stride(dc->surface);
    int dw = Graphics().cairo_image_surface_get_width(dc->surface), dh = Graphics().cairo_image_surface_get_height(dc->surface);
    const unsigned char* c = Graphics().cairo_image_surface_get_data(copy);
    int cs = Graphics().cairo_image_surface_get_stride(copy);
    int ox = dc->origin.x + dc->viewport.x - dc->windowOrg.x, oy = dc->origin.y + dc->viewport.y - dc->windowOrg.y;
    for (int j = 0; j < h; ++j) {
      // Nearest source pixel by integer scaling: w = 4 and sw = 2 map i = 0..3 to 0, 0, 1, 1.
      int sy2 = j * std::abs(sh) / std::max(1, h);
      int ty = oy + y + j;
      // Target pixels outside the DC's clip or the surface are skipped, and the clip is compared
      // in surface coordinates.
      if (ty < dc->clip.top || ty >= dc->clip.bottom || ty < 0 || ty >= dh) continue;
      for (int i = 0; i < w; ++i) {
        int sx2 = i * std::abs(sw) / std::max(1, w);
        int tx = ox + x + i;
        if (tx < dc->clip.left || tx >= dc->clip.right || tx < 0 || tx >= dw) continue;
        auto& dp = reinterpret_cast<std::uint32_t*>(d + static_cast<std::size_t>(ty) * ds)[tx];
        std::uint32_t sp = reinterpret_cast<const std::uint32_t*>(c + static_cast<std::size_t>(sy2) * cs)[sx2];
        // SRCAND forces the top byte back to 0xFF. SRCPAINT ORs all four bytes.
        dp = rop == SRCAND ? (dp & sp) | 0xFF000000u : (dp | sp);
      }
    }
    Graphics().cairo_surface_mark_dirty(dc->surface);
    BitmapObject* bmp = dc->bitmap ? static_cast<BitmapObject*>(Lookup(dc->bitmap)) : nullptr;
    // A bitmap selected into the destination is passed through SyncOut after its pixels change.
    if (bmp) SyncOut(*bmp);
  } else {
    // Every other raster operation copies. The clip keeps the scaled paint inside the destination
    // rectangle, and CAIRO_OPERATOR_SOURCE replaces the pixels rather than blending them.
    Graphics().cairo_rectangle(cr, x, y, w, h);
    Graphics().cairo_clip(cr);
    Graphics().cairo_translate(cr, x, y);
    Graphics().cairo_scale(cr, static_cast<double>(w) / sw, static_cast<double>(h) / sh);
    Graphics().cairo_set_source_surface(cr, copy, 0, 0);
    Graphics().cairo_pattern_set_filter(Graphics().cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    Graphics().cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    Graphics().cairo_paint(cr);
    End(*dc);
  }
  // The copy is freed on both paths. Returning TRUE does not depend on how many pixels fell inside
  // the clip.
  Graphics().cairo_surface_destroy(copy);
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

// Nothing is stored: any nonzero mode gives 3 and zero gives 0.
int SetStretchBltMode(HDC, int mode) { return mode ? 3 : 0; }

COLORREF GetPixel(HDC hdc, int x, int y) {
  DcObject* dc = DcOf(hdc);
  if (!dc || !dc->surface) return CLR_INVALID;
  BitmapObject* bmp = dc->bitmap ? static_cast<BitmapObject*>(Lookup(dc->bitmap)) : nullptr;
  if (bmp) SyncIn(*bmp);
  int px = dc->origin.x + dc->viewport.x - dc->windowOrg.x + x, py = dc->origin.y + dc->viewport.y - dc->windowOrg.y + y;
  // A point outside the DC's clip gives CLR_INVALID. The clip is compared after mapping the point
  // to surface pixels.
  if (px < dc->clip.left || px >= dc->clip.right || py < dc->clip.top || py >= dc->clip.bottom) return CLR_INVALID;
  Graphics().cairo_surface_flush(dc->surface);
  const unsigned char* d = Graphics().cairo_image_surface_get_data(dc->surface);
  std::uint32_t p = reinterpret_cast<const std::uint32_t*>(d + static_cast<std::size_t>(py) * Graphics().cairo_image_surface_get_stride(dc->surface))[px];
  // The surface pixel holds red in bits 16 to 23, so 0x00FF8000 becomes RGB(255, 128, 0).
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  // A 1x1 FillRect with a temporary brush. It returns the colour asked for, or CLR_INVALID when
  // the fill fails.
  RECT r{x, y, x + 1, y + 1};
  HBRUSH b = CreateSolidBrush(color);
  int ok = FillRect(hdc, &r, b);
  DeleteObject(b);
  return ok ? color : CLR_INVALID;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc) {
  DcObject* dc = DcOf(hdc);
  if (!dc || !rc) return FALSE;
  cairo_t* cr = Begin(*dc);
  // A black dotted line, 1 on and 1 off, drawn half a pixel in like FrameRect. It is not logged.
  Graphics().cairo_set_source_rgb(cr, 0, 0, 0);
  Graphics().cairo_set_line_width(cr, 1);
  const double dots[] = {1, 1};
  Graphics().cairo_set_dash(cr, dots, 2, 0);
  Graphics().cairo_rectangle(cr, rc->left + 0.5, rc->top + 0.5, rc->right - rc->left - 1, rc->bottom - rc->top - 1);
  Graphics().cairo_stroke(cr);
  End(*dc);
  return TRUE;
}

// The flags argument is ignored and all four sides are drawn. Any edge value other than
// EDGE_SUNKEN or EDGE_ETCHED is drawn raised.
BOOL DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT) {
  DcObject* dc = DcOf(hdc);
  if (!dc || !rc) return FALSE;
  COLORREF outerTL, outerBR, innerTL, innerBR;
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
  Graphics().cairo_set_line_width(cr, 1);
  // One 1-pixel ring. The top-left colour runs from the bottom-left corner up and across, and the
  // bottom-right colour runs down and back. For {0,0,10,10} at inset 0 the lines sit in columns
  // and rows 0 and 9.
  auto frame = [&](double inset, COLORREF tl, COLORREF br) {
    double l = rc->left + inset + 0.5, t = rc->top + inset + 0.5;
    double r = rc->right - inset - 0.5, b = rc->bottom - inset - 0.5;
    SetSource(cr, tl);
    Graphics().cairo_move_to(cr, l, b);
    Graphics().cairo_line_to(cr, l, t);
    Graphics().cairo_line_to(cr, r, t);
    Graphics().cairo_stroke(cr);
    SetSource(cr, br);
    Graphics().cairo_move_to(cr, r, t);
    Graphics().cairo_line_to(cr, r, b);
    Graphics().cairo_line_to(cr, l, b);
    Graphics().cairo_stroke(cr);
  };
  // The inner ring, one pixel in, is drawn after the outer one, which it does not overlap.
  frame(0, outerTL, outerBR);
  frame(1, innerTL, innerBR);
  End(*dc);
  return TRUE;
}

// A scroll arrow button: a raised (or, pushed, sunken) face with a filled
// arrow of 4 rows for a 16-pixel button, larger for larger ones; black, or
// grey with a white shadow when inactive.
BOOL DrawFrameControl(HDC hdc, LPRECT rc, UINT type, UINT state) {
  DcObject* dc = DcOf(hdc);
  // Only DFC_SCROLL is drawn; any other type returns FALSE before anything is painted.
  if (!dc || !rc || type != DFC_SCROLL) return FALSE;
  RECT r = *rc;
  FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(hdc, &r, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // A 16-pixel button gives (16 - 4) / 3 = 4 rows, a 25-pixel one gives 7, and the count is never
  // below 2.
  const int rows = std::max(2, (std::min(w, h) - 4) / 3);
  // A pushed button moves its arrow one pixel right and down, as the sunken edge does.
  const int shift = (state & DFCS_PUSHED) ? 1 : 0;
  const int cx = r.left + w / 2 + shift, cy = r.top + h / 2 + shift;
  // The low four bits give the direction. Anything other than up, down or left is drawn pointing
  // right.
  const UINT direction = state & 0xF;
  auto arrow = [&](int dx, int dy, COLORREF color) {
    HBRUSH b = CreateSolidBrush(color);
    const int x0 = cx - rows / 2, y0 = cy - rows / 2;
    for (int i = 0; i < rows; ++i) {
      // Row i of the triangle, from its point (1 pixel) to its base.
      RECT line{};
      switch (direction) {
        // Row i is 2i + 1 pixels wide. With rows = 4 and cx = 8, row 0 covers x 8..9 and row 3
        // covers x 5..12.
        case DFCS_SCROLLUP: line = RECT{cx - i, y0 + i, cx + i + 1, y0 + i + 1}; break;
        case DFCS_SCROLLDOWN: line = RECT{cx - i, y0 + rows - 1 - i, cx + i + 1, y0 + rows - i}; break;
        case DFCS_SCROLLLEFT: line = RECT{x0 + i, cy - i, x0 + i + 1, cy + i + 1}; break;
        default: line = RECT{x0 + rows - 1 - i, cy - i, x0 + rows - i, cy + i + 1}; break;
      }
      line = RECT{line.left + dx, line.top + dy, line.right + dx, line.bottom + dy};
      FillRect(hdc, &line, b);
    }
    DeleteObject(b);
  };
  if (state & DFCS_INACTIVE) {
    // The white copy, one pixel down and right, is drawn first so the grey arrow lies over it and
    // leaves only its lower-right edge showing.
    arrow(1, 1, SysColor(COLOR_BTNHIGHLIGHT));
    arrow(0, 0, SysColor(COLOR_GRAYTEXT));
  } else {
    arrow(0, 0, RGB(0, 0, 0));
  }
  return TRUE;
}
