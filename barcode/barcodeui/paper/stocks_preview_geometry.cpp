// The paper-stock preview's geometry: strip edges, label pitch and count,
// labels, sample text, waves and dimension arrows.
#include "barcode/barcodeui/paper/stocks_preview_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Pixels the liner ends above the bottom; the torn end and the arrows use
// the rest.
constexpr int kLinerGap = 16;
constexpr int kUsableGap = 36;        // U = H - 36
constexpr int kTornEndGap = 24;       // the torn end's wave at H - 24
constexpr int kBreakUpperGap = 60;    // the break's upper wave at H - 60
constexpr int kBreakLowerGap = 48;    // and its lower one at H - 48
constexpr int kWaveAmplitude = 20;    // control points above and below
constexpr int kLinerMargin = 2;       // the liner shows 2 pixels each side
constexpr int kMarkHeight = 6;
constexpr int kArrowMarginY = 8;      // width arrow at H - 8
constexpr int kArrowMarginX = 12;     // length arrow 12 pixels right of the strip

int Trunc(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9));
}

// Share of the width range a value lies at; 0 when the limits are equal.
double RangeShare(double over, int minimum, int maximum) {
  return maximum == minimum ? 0.0 : over / (maximum - minimum);
}

PreviewWave Wave(const PreviewLayout& l, int y, int width) {
  PreviewWave w;
  w.x1 = l.stripLeft - kLinerMargin;
  w.x2 = width - l.stripLeft + kLinerMargin;
  w.y = y;
  w.quarter = (width - 2 * l.stripLeft + 3) / 4;
  return w;
}

// "ABC" centred in the box, turned by the orientation.
PreviewText SampleText(const RECTL& box, int orientation) {
  PreviewText t;
  t.box = box;
  const int bw = box.right - box.left, bh = box.bottom - box.top;
  // The smaller side x 0.2, rounded half away from zero to two decimals, then
  // its integer part.
  const double scaled = std::min(bw, bh) * 0.2;
  t.charWidth = Trunc(std::round(scaled * 100.0) / 100.0);
  const int c = t.charWidth;
  const int o = std::clamp(orientation, 0, 3);
  t.escapement = o * 900;
  POINTL at{};
  switch (o) {
    case 0: at = {(bw - 3 * c) / 2, (bh - 2 * c) / 2}; break;
    case 1: at = {(bw - 2 * c) / 2, (bh - 3 * c) / 2 + 3 * c}; break;
    case 2: at = {(bw - 3 * c) / 2 + 3 * c, (bh - 2 * c) / 2 + 2 * c}; break;
    default: at = {(bw - 2 * c) / 2 + 2 * c, (bh - 3 * c) / 2}; break;
  }
  t.origin = {box.left + at.x, box.top + at.y};
  return t;
}

// The separator and mark that close a label at boundary y.
void CloseLabel(const PreviewLayout& l, PreviewPaperType type, int width, int y, PreviewLabel& label) {
  if (type == PreviewPaperType::kWebSensing) return;
  label.hasSeparator = true;
  label.separatorFrom = {l.stripLeft, y};
  label.separatorTo = {width - l.stripLeft, y};
  if (type == PreviewPaperType::kMarkSensing) {
    label.hasMark = true;
    const int left = l.stripLeft - kLinerMargin;
    label.mark = {left, y - kMarkHeight, left + (width - 2 * l.stripLeft) / 4, y};
  }
}

void LayOutLabels(const PreviewInput& in, PreviewLayout& l) {
  const int W = in.width, H = in.height;
  const int boxHeight = std::min(l.pitch, l.usable);
  for (int i = 1; i <= l.count + 1; ++i) {
    const int top = (i - 1) * l.pitch, y = i * l.pitch;
    PreviewLabel label;
    if (in.type == PreviewPaperType::kWebSensing) {
      label.hasRoundRect = true;
      label.roundRect = {l.stripLeft + 1, top + 1, W - l.stripLeft - 1, top + boxHeight - 1};
    }
    label.text = SampleText({l.stripLeft, top, W - l.stripLeft, top + boxHeight}, in.orientation);
    const bool last = l.count == 0 || y > H - kLinerGap;
    if (!last) CloseLabel(l, in.type, W, y, label);
    l.labels.push_back(label);
    if (last) break;
  }
}

// One label longer than the usable length: it ends at U and the strip is
// shown broken.
void LayOutBreak(const PreviewInput& in, PreviewLayout& l) {
  const int W = in.width, H = in.height;
  PreviewLabel end;
  if (in.type == PreviewPaperType::kWebSensing) {
    end.hasRoundRect = true;
    end.roundRect = {l.stripLeft + 1, l.usable + 1, W - l.stripLeft - 1, H - kLinerGap};
  }
  CloseLabel(l, in.type, W, l.usable, end);
  end.text.charWidth = 0;  // no text on the label's end
  l.labels.push_back(end);
  l.hasBreak = true;
  l.breakUpper = Wave(l, H - kBreakUpperGap, W);
  l.breakLower = Wave(l, H - kBreakLowerGap, W);
}

}  // namespace

POINTL PreviewWave::Points(int index) const {
  switch (index) {
    case 0: return {x1, y};
    case 1: return {x1 + quarter, y - kWaveAmplitude};
    case 2: return {x1 + 3 * quarter, y + kWaveAmplitude};
    default: return {x2, y};
  }
}

PreviewLayout LayOutStocksPreview(const PreviewInput& in) {
  PreviewLayout l;
  const int W = in.width, H = in.height;
  l.x0 = Trunc(0.2 * W);
  l.x1 = Trunc(0.4 * W);
  l.d = l.x1 - l.x0;
  l.stripLeft = Trunc(l.x1 - l.d * RangeShare(in.paperWidth - in.minWidth, in.minWidth, in.maxWidth));
  l.stripRight = W - l.stripLeft;
  l.y0 = W > 0 ? Trunc(static_cast<double>(H) * in.minWidth / W) : 0;
  // The length in 0.1 mm is compared with a pixel value here; the picture
  // only suggests the length, and this is how it always looked.
  if (in.paperLength < l.y0)
    l.pitch = Trunc(0.2 * H);
  else
    l.pitch = Trunc(0.2 * H + 2.0 * l.d * RangeShare(in.paperLength - l.y0, in.minWidth, in.maxWidth));
  l.usable = H - kUsableGap;
  l.count = l.pitch > 0 ? std::max(0, l.usable / l.pitch) : 0;

  l.liner = {l.stripLeft - kLinerMargin, 0, W - l.stripLeft + kLinerMargin, H - kLinerGap};
  l.hasInnerStrip = in.type != PreviewPaperType::kWebSensing;
  l.innerStrip = {l.stripLeft, 0, W - l.stripLeft, H - kLinerGap};
  if (l.pitch > 0) LayOutLabels(in, l);
  if (l.count == 0) LayOutBreak(in, l);
  l.tornEnd = Wave(l, H - kTornEndGap, W);

  if (in.focus == PreviewFocus::kWidth) {
    l.hasWidthArrow = true;
    l.arrowFrom = {l.stripLeft, H - kArrowMarginY};
    l.arrowTo = {W - l.stripLeft, H - kArrowMarginY};
  } else if (in.focus == PreviewFocus::kHeight) {
    l.hasHeightArrow = true;
    const int x = W - l.stripLeft + kArrowMarginX;
    l.arrowFrom = {x, 0};
    l.arrowTo = {x, std::min(l.usable, l.pitch)};
  }
  return l;
}
