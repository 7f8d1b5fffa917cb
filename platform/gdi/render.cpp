// Painting a window tree into its top-level surface and out as PNG: the
// frame and caption of a top-level window, then every visible window,
// parents before children and siblings in z-order, each through
// its own WM_PAINT (so owner-drawn parts draw through their owners' code).

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/png_writer.h"
#include "platform/user/user.h"

namespace kov::gdi {
namespace {

using detail::SetSource;
using detail::SysColor;

// The non-client part of a top-level window, as its style bits make it
// (AdjustWindowRectEx): a dialog or sizing frame is a raised edge with the
// face colour inside it, a thin border alone a black line; then the caption.
void PaintFrame(HWND top, cairo_surface_t* surface) {
  int w = Graphics().cairo_image_surface_get_width(surface), h = Graphics().cairo_image_surface_get_height(surface);
  cairo_t* cr = Graphics().cairo_create(surface);
  SetSource(cr, SysColor(COLOR_BTNFACE));
  Graphics().cairo_paint(cr);
  Graphics().cairo_destroy(cr);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(top, GWL_STYLE));
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, style, FALSE, static_cast<DWORD>(GetWindowLongW(top, GWL_EXSTYLE)));
  const int edge = static_cast<int>(frame.right);
  HDC dc = GetWindowDC(top);
  RECT r{0, 0, w, h};
  if (edge >= 3) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
  } else if (edge == 1) {
    HBRUSH line = CreateSolidBrush(SysColor(COLOR_WINDOWFRAME));
    FrameRect(dc, &r, line);
    DeleteObject(line);
  }
  if ((style & WS_CAPTION) != WS_CAPTION) {
    ReleaseDC(top, dc);
    return;
  }
  RECT caption{edge, edge, w - edge, edge + 22};
  HBRUSH bar = CreateSolidBrush(SysColor(2));
  FillRect(dc, &caption, bar);
  DeleteObject(bar);
  HFONT bold = CreateFontW(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, 1, 0, 0, 0, 0, u"Tahoma");  // the caption font
  HGDIOBJ old = SelectObject(dc, bold);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  int len = GetWindowTextLengthW(top);
  std::u16string title(static_cast<std::size_t>(len) + 1, u'\0');
  GetWindowTextW(top, title.data(), len + 1);
  title.resize(static_cast<std::size_t>(len));
  const int boxes = (GetWindowLongW(top, GWL_STYLE) & WS_MINIMIZEBOX) ? 42 : 24;
  RECT text{caption.left + 6, caption.top, caption.right - boxes, caption.bottom};
  DrawTextW(dc, title.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  // The close box.
  RECT close{caption.right - 20, caption.top + 3, caption.right - 4, caption.bottom - 3};
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(dc, &close, face);
  DrawEdge(dc, &close, EDGE_RAISED, BF_RECT);
  SetTextColor(dc, RGB(0, 0, 0));
  DrawTextW(dc, u"x", -1, &close, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The minimize box, left of it.
  if (GetWindowLongW(top, GWL_STYLE) & WS_MINIMIZEBOX) {
    RECT minimize{close.left - 18, close.top, close.left - 2, close.bottom};
    FillRect(dc, &minimize, face);
    DrawEdge(dc, &minimize, EDGE_RAISED, BF_RECT);
    RECT bar{minimize.left + 4, minimize.bottom - 6, minimize.right - 5, minimize.bottom - 4};
    FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNTEXT));
  }
  SelectObject(dc, old);
  DeleteObject(bold);
  ReleaseDC(top, dc);
}

void PaintTree(HWND hwnd) {
  if (!(GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE)) return;
  InvalidateRect(hwnd, nullptr, TRUE);
  ValidateRect(hwnd, nullptr);
  SendMessageW(hwnd, WM_PAINT, 0, 0);
  // Siblings are painted from the top of the z-order down, and nothing
  // clips them: a lower sibling that overlaps an upper one draws over it
  // (as a heading drawn over the rule line that runs under it).
  for (HWND child : kov::ui::Children(hwnd)) PaintTree(child);
}

bool Render(HWND hwnd, cairo_surface_t** out, RECT* crop) {
  if (!IsWindow(hwnd)) return false;
  HWND top = detail::TopLevel(hwnd);
  cairo_surface_t* surface = detail::WindowSurface(top);
  PaintFrame(top, surface);
  // A hidden top-level window is painted as if shown: rendering is how a
  // tool looks at a dialog that no one showed.
  DWORD style = static_cast<DWORD>(GetWindowLongW(top, GWL_STYLE));
  if (!(style & WS_VISIBLE)) SetWindowLongW(top, GWL_STYLE, static_cast<LONG>(style | WS_VISIBLE));
  PaintTree(top);
  if (!(style & WS_VISIBLE)) SetWindowLongW(top, GWL_STYLE, static_cast<LONG>(style));
  RECT topRect, r;
  GetWindowRect(top, &topRect);
  GetWindowRect(hwnd, &r);
  *crop = RECT{r.left - topRect.left, r.top - topRect.top, r.right - topRect.left, r.bottom - topRect.top};
  *out = surface;
  return true;
}

}  // namespace

bool RenderWindow(HWND hwnd, const std::string& pngPath) {
  std::string png;
  return RenderWindowPng(hwnd, &png, pngPath) && SavePng(pngPath, png);
}

bool RenderWindowPng(HWND hwnd, std::string* png, const std::string& name) {
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
  if (!RenderWindowPixels(hwnd, &w, &h, &pixels)) return false;
  // With KOV_REPORT_CUT_TEXTS set, the texts that do not fit their controls
  // are listed on standard error after the picture's name (the text-fit
  // test reads them).
  if (std::getenv("KOV_REPORT_CUT_TEXTS") != nullptr)
    for (const std::string& line : CutTexts(hwnd)) std::fprintf(stderr, "cut text: %s: %s\n", name.c_str(), line.c_str());
  return EncodePng(pixels.data(), w, h, w * 4, png);
}

bool RenderWindowPixels(HWND hwnd, int* width, int* height, std::vector<std::uint32_t>* pixels) {
  cairo_surface_t* surface = nullptr;
  RECT crop;
  if (!Render(hwnd, &surface, &crop)) return false;
  Graphics().cairo_surface_flush(surface);
  int sw = Graphics().cairo_image_surface_get_width(surface), sh = Graphics().cairo_image_surface_get_height(surface);
  *width = std::max<LONG>(0, crop.right - crop.left);
  *height = std::max<LONG>(0, crop.bottom - crop.top);
  pixels->assign(static_cast<std::size_t>(*width) * *height, 0);
  const unsigned char* d = Graphics().cairo_image_surface_get_data(surface);
  int stride = Graphics().cairo_image_surface_get_stride(surface);
  for (int y = 0; y < *height; ++y)
    for (int x = 0; x < *width; ++x) {
      int sx = crop.left + x, sy = crop.top + y;
      if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) continue;
      (*pixels)[static_cast<std::size_t>(y) * *width + x] =
          reinterpret_cast<const std::uint32_t*>(d + static_cast<std::size_t>(sy) * stride)[sx] & 0xFFFFFF;
    }
  return true;
}

}  // namespace kov::gdi
