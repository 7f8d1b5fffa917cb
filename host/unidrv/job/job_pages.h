// The document through the plug-in's DDI hooks: the device fonts GDI
// enumerates, each text run's face, StartDoc, the pages and EndDoc.
#pragma once

#include <string>
#include <vector>

#include "host/print/job.h"
#include "host/unidrv/engine/unidrv_engine.h"
#include "platform/win.h"

namespace kovhost {

// A text run's face that is no device font: Unidrv rasterises the run.
constexpr ULONG kApplicationFont = 0xFFFFFFFF;

// The device fonts' face names (font n at n - 1), as the plug-in reports
// their metrics to GDI, and among them the barcode fonts' ("#CODE128").
struct DeviceFaces {
  std::vector<std::u16string> names;
  std::vector<std::u16string> barcodes;
};
DeviceFaces DeviceFaceNames(const DRVENABLEDATA& hooks, HostPdev* pdev, ULONG deviceFonts);

// Each page's text runs' face ids (or kApplicationFont), resolved before
// anything is printed. mapped: the driver name leads to a model. Throws
// JobError naming the run and the faces the printer offers.
std::vector<std::vector<ULONG>> ResolveFaces(const JobContents& job,
                                             const DeviceFaces& offered, ULONG deviceFonts,
                                             bool mapped);

// How Unidrv drives the document.
struct DocumentOptions {
  bool repeatStartDoc = false;  // the document start called twice, as GDI does for some
  bool banding = false;         // StartBanding/NextBand instead of SendPage
};

// Prints the job's pages through the hooks, from the font queries and
// StartDoc to EndDoc; run records what Unidrv's stubs see, run->result the
// warnings and each page's band format. Throws HostError or JobError.
void PrintDocument(const JobContents& job, const DocumentOptions& options, const DRVENABLEDATA& hooks,
                   const std::vector<std::vector<ULONG>>& faces, HostPdev* pdev, HostRun* run);

}  // namespace kovhost
