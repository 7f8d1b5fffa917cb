// The paper-stock preview in GDI calls.
#include "barcode/barcodeui/stocks/stocks_preview_draw.h"

#include <vector>

namespace {

// The curve is cut into 16 equal steps of t. Flatten therefore yields 17 points, and both end
// points are included.
constexpr int kCurveSteps = 16;

// The wave's cubic curve as points, for the filled areas beside it.
std::vector<POINT> Flatten(const PreviewWave& wave) {
  POINTL p[4];
  for (int i = 0; i < 4; ++i) p[i] = wave.Points(i);
  std::vector<POINT> out;
  for (int s = 0; s <= kCurveSteps; ++s) {
    // This is the cubic Bézier form with u = 1 - t. At s = 0 it gives p[0] and at s = 16 it gives
    // p[3]. At s = 8, t = 0.5 and the four weights are 1/8, 3/8, 3/8, 1/8.
    const double t = static_cast<double>(s) / kCurveSteps, u = 1 - t;
    const double x = u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x;
    const double y = u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y;
    // Adding 0.5 before the cast rounds non-negative coordinates to the nearest pixel. For
    // example, 12.6 becomes 13 and 12.4 becomes 12.
    out.push_back({static_cast<LONG>(x + 0.5), static_cast<LONG>(y + 0.5)});
  }
  return out;
}

// The RECTL is copied into a RECT for FillRect. FillRect takes the brush without selecting it, so
// the brush is made and deleted within the call.
void Fill(HDC dc, const RECTL& r, COLORREF colour) {
  RECT rc{r.left, r.top, r.right, r.bottom};
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &rc, b);
  DeleteObject(b);
}

void FillPolygon(HDC dc, const std::vector<POINT>& points, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  HGDIOBJ oldBrush = SelectObject(dc, b);
  // The null pen keeps Polygon from outlining the area, so only the fill appears. The wave drawn
  // after it then forms the visible edge.
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, points.data(), static_cast<int>(points.size()));
  // The old pen and brush go back into dc before the brush is deleted, so the deleted brush is no
  // longer selected.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(b);
}

void DrawWave(HDC dc, const PreviewWave& wave) {
  POINT p[4];
  // PolyBezier takes 4 POINTs as one segment: the start, two control points and the end.
  for (int i = 0; i < 4; ++i) p[i] = {wave.Points(i).x, wave.Points(i).y};
  HPEN pen = CreatePen(PS_SOLID, 1, kPreviewInk);
  HGDIOBJ old = SelectObject(dc, pen);
  PolyBezier(dc, p, 4);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Line(HDC dc, POINTL a, POINTL b) {
  MoveToEx(dc, a.x, a.y, nullptr);
  LineTo(dc, b.x, b.y);
}

void DrawText(HDC dc, const PreviewText& text) {
  const int c = text.charWidth;
  // A width of zero or less draws no sample text at all.
  if (c <= 0) return;
  // The height is twice the width. Both escapement and orientation get text.escapement, in tenths
  // of a degree, so the letters turn with the line at the angle the layout gives.
  HFONT font = CreateFontW(2 * c, c, text.escapement, text.escapement, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0,
                           u"Courier New");
  HGDIOBJ old = SelectObject(dc, font);
  // The transparent mode leaves whatever lies behind the letters visible.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kPreviewInk);
  TextOutW(dc, text.origin.x, text.origin.y, u"ABC", 3);
  SelectObject(dc, old);
  DeleteObject(font);
}

}  // namespace

void DrawStocksPreview(HDC dc, const PreviewInput& input, COLORREF background) {
  // The positions all come from LayOutStocksPreview, and this function only paints them. The order
  // runs back to front: background, liner, inner strip, labels, break, torn end and arrows.
  const PreviewLayout layout = LayOutStocksPreview(input);
  const int W = input.width, H = input.height;
  Fill(dc, {0, 0, W, H}, background);
  Fill(dc, layout.liner, kPreviewLiner);
  if (layout.hasInnerStrip) Fill(dc, layout.innerStrip, kPreviewLabel);

  // These three objects serve every label. They are deleted only after the loop.
  HPEN white = CreatePen(PS_SOLID, 1, kPreviewLabel);
  HBRUSH whiteBrush = CreateSolidBrush(kPreviewLabel);
  HPEN dotted = CreatePen(PS_DOT, 1, kPreviewLiner);
  for (const PreviewLabel& label : layout.labels) {
    if (label.hasRoundRect) {
      HGDIOBJ oldPen = SelectObject(dc, white);
      HGDIOBJ oldBrush = SelectObject(dc, whiteBrush);
      // The pen and brush share the label colour, so the rounded shape, with 10 x 10 corner
      // ellipses, shows no outline.
      RoundRect(dc, label.roundRect.left, label.roundRect.top, label.roundRect.right, label.roundRect.bottom, 10, 10);
      SelectObject(dc, oldBrush);
      SelectObject(dc, oldPen);
    }
    DrawText(dc, label.text);
    if (label.hasSeparator) {
      HGDIOBJ old = SelectObject(dc, dotted);
      Line(dc, label.separatorFrom, label.separatorTo);
      SelectObject(dc, old);
    }
    if (label.hasMark) Fill(dc, label.mark, kPreviewInk);
  }
  DeleteObject(dotted);
  DeleteObject(whiteBrush);
  DeleteObject(white);

  if (layout.hasBreak) {
    // The band between the two waves is background; the waves are ink.
    std::vector<POINT> band = Flatten(layout.breakUpper);
    std::vector<POINT> lower = Flatten(layout.breakLower);
    // The lower wave's points are appended in reverse. The polygon then runs along the upper wave
    // and back along the lower one, giving 17 + 17 = 34 vertices in a closed band.
    band.insert(band.end(), lower.rbegin(), lower.rend());
    FillPolygon(dc, band, background);
    DrawWave(dc, layout.breakUpper);
    DrawWave(dc, layout.breakLower);
  }
  // The torn end: below the wave everything is background.
  std::vector<POINT> torn = Flatten(layout.tornEnd);
  // Two corners on the frame's bottom edge, one pixel beyond each end of the wave, close the area
  // under the curve down to H.
  torn.push_back({layout.tornEnd.x2 + 1, H});
  torn.push_back({layout.tornEnd.x1 - 1, H});
  // This painting comes after the labels, so it covers every part of them that lies below the torn
  // wave.
  FillPolygon(dc, torn, background);
  DrawWave(dc, layout.tornEnd);

  if (layout.hasWidthArrow || layout.hasHeightArrow) {
    HPEN pen = CreatePen(PS_SOLID, 3, kPreviewArrow);
    HGDIOBJ old = SelectObject(dc, pen);
    const POINTL a = layout.arrowFrom, b = layout.arrowTo;
    Line(dc, a, b);
    // Only one arrow is drawn, and the width heads win when both flags are set. Each head is two
    // 10-pixel strokes spread 4 pixels to either side. At a the strokes run right and at b they
    // run left, so both tips point outward.
    if (layout.hasWidthArrow) {
      Line(dc, a, {a.x + 10, a.y - 4});
      Line(dc, a, {a.x + 10, a.y + 4});
      Line(dc, b, {b.x - 10, b.y - 4});
      Line(dc, b, {b.x - 10, b.y + 4});
    } else {
      // The strokes at a run 10 pixels down, so that tip points up. The strokes at b run up, so
      // that tip points down.
      Line(dc, a, {a.x - 4, a.y + 10});
      Line(dc, a, {a.x + 4, a.y + 10});
      Line(dc, b, {b.x - 4, b.y - 10});
      Line(dc, b, {b.x + 4, b.y - 10});
    }
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

void DrawPaperOutlet(HDC dc, const RECT& rect, COLORREF background) {
  // Drawn at 98 x 28 and stretched to the frame.
  constexpr int kW = 98, kH = 28;
  // The picture is drawn once at a fixed 98 x 28 in a memory bitmap that matches dc. It is then
  // scaled to rect, and it keeps its proportions only for a rect of that aspect.
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, kW, kH);
  HGDIOBJ old = SelectObject(mem, bitmap);
  Fill(mem, {0, 0, kW, kH}, background);
  Fill(mem, {4, 2, kW - 4, kH - 6}, RGB(96, 96, 96));        // the printer's front
  Fill(mem, {8, 6, kW - 8, kH - 12}, RGB(160, 160, 160));    // its cover
  // With kH = 28, the slot covers rows 19–21 and the paper covers rows 21–28. The paper thus
  // starts at the slot's lower edge and runs to the bottom.
  Fill(mem, {18, kH - 9, kW - 18, kH - 7}, RGB(20, 20, 20));  // the outlet slot
  Fill(mem, {30, kH - 7, kW - 30, kH}, kPreviewLiner);       // the paper leaving it
  StretchBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, mem, 0, 0, kW, kH, SRCCOPY);
  // The old bitmap is selected back before the bitmap and the memory DC are deleted.
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
}
