// Text in an application font, rasterised into the page band as Unidrv does
// for text that is not in a device font: the face chosen by name through the
// shared face table (platform/gdi/font_faces.h), drawn by FreeType without
// smoothing, black, its em height the run's height in dots, the top of the
// em box at the run's y and the pen starting at its x. Glyphs the face lacks
// come from the table's fallback families.
#pragma once

#include <string>

#include "host/print/job.h"

namespace kovhost {

struct RasterTextResult {
  int64_t inkDots = 0;        // dots set black inside the band
  size_t missingGlyphs = 0;   // characters no installed font draws
  bool noFont = false;        // no font at all on this machine
};

// Draws run (its face without the leading '*') into band (1, 8 or 24 bits).
RasterTextResult DrawApplicationText(BandImage* band, const TextRun& run);

}  // namespace kovhost
