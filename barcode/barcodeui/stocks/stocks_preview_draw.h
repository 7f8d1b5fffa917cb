// Draws the paper-stock page's preview through GDI from its layout: the
// liner, the labels with their sample text, separators and marks, the break
// of a label longer than the strip, the torn end and the dimension arrows.
#pragma once

#include "barcode/barcodeui/paper/stocks_preview_geometry.h"
#include "platform/gdi/gdi.h"

// Colours of the preview.
inline constexpr COLORREF kPreviewLiner = RGB(192, 192, 192);
inline constexpr COLORREF kPreviewLabel = RGB(255, 255, 255);
inline constexpr COLORREF kPreviewInk = RGB(0, 0, 0);
inline constexpr COLORREF kPreviewArrow = RGB(0, 122, 204);

// Draws the preview of input into dc over (0, 0)-(W, H), background first.
void DrawStocksPreview(HDC dc, const PreviewInput& input, COLORREF background);

// The printer's paper outlet, drawn into dc over the rectangle.
void DrawPaperOutlet(HDC dc, const RECT& rect, COLORREF background);
