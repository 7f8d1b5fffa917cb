// Where the paper-stock page's preview puts each part of the label strip: a
// pure function of the preview's pixel size, the paper type, the orientation,
// the focused size field, the width limits and the paper's width and length.
// The page only draws what this answers (pixels, the preview's own client
// coordinates; rectangles have exclusive right and bottom edges).
#pragma once

#include <vector>

#include "platform/base/win_types.h"

// The preview's paper types: the "Default" entry draws as web sensing.
enum class PreviewPaperType : int { kContinuous = 0, kMarkSensing = 1, kWebSensing = 2 };

enum class PreviewFocus { kNone, kWidth, kHeight };

struct PreviewInput {
  int width = 0;   // W: the preview frame's client width
  int height = 0;  // H: its client height
  PreviewPaperType type = PreviewPaperType::kWebSensing;
  int orientation = 0;  // 0..3: 0, 90, 180 and 270 degrees
  PreviewFocus focus = PreviewFocus::kNone;
  int minWidth = 0, maxWidth = 0;  // the width limits, 0.1 mm
  int paperWidth = 0;              // w: typed width, clamped to its limits, 0.1 mm
  int paperLength = 0;             // h: typed length, clamped to its limits, 0.1 mm
};

// A wave across the strip: a cubic curve from (x1, y) to (x2, y) whose control
// points lie a quarter q in from each end, 20 pixels above and below.
struct PreviewWave {
  int x1 = 0, x2 = 0, y = 0, quarter = 0;
  POINTL Points(int index) const;  // the four points of the curve, 0..3
};

// "ABC" in a box: character width c, height 2c, escapement in tenths of a
// degree, and where the text starts so the turned text is centred.
struct PreviewText {
  RECTL box{};
  int charWidth = 0;
  int escapement = 0;
  POINTL origin{};
};

struct PreviewLabel {
  RECTL roundRect{};            // web sensing: the white label (corner 10)
  bool hasRoundRect = false;
  PreviewText text;
  bool hasSeparator = false;    // not web sensing: a dotted silver line
  POINTL separatorFrom{}, separatorTo{};
  bool hasMark = false;         // mark sensing: the black mark
  RECTL mark{};
};

struct PreviewLayout {
  int x0 = 0, x1 = 0, d = 0;  // 0.2W, 0.4W and their distance
  int stripLeft = 0;          // x_L
  int stripRight = 0;         // W - x_L
  int y0 = 0;                 // H x min width / W
  int pitch = 0;              // P_L: one label with its gap
  int usable = 0;             // U = H - 36
  int count = 0;              // N = U / P_L; 0 when one label is longer than U
  RECTL liner{};              // silver
  bool hasInnerStrip = false; // not web sensing: white strip on the liner
  RECTL innerStrip{};
  std::vector<PreviewLabel> labels;
  bool hasBreak = false;      // N = 0: the strip is broken between two waves
  PreviewWave breakUpper, breakLower;
  PreviewWave tornEnd;        // below it everything is background
  bool hasWidthArrow = false, hasHeightArrow = false;
  POINTL arrowFrom{}, arrowTo{};
};

// Equal width limits draw the strip at its narrowest and the pitch as for a
// paper at the minimum; a preview under 5 pixels high, whose pitch is 0, draws
// the break. Neither divides by zero.
PreviewLayout LayOutStocksPreview(const PreviewInput& input);
