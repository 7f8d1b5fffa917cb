// The document through the plug-in's DDI hooks: the device fonts and the
// faces of the text runs, StartDoc, each page (its image, the drawing calls
// an application's page makes, its text runs, the band), and EndDoc.
#include "host/unidrv/job/job_pages.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "host/print/gpd_options.h"
#include "host/print/model_names.h"
#include "host/unidrv/engine/plugin_session.h"
#include "platform/base/strings.h"

namespace kovhost {
namespace {

std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

// The face id of a run: "@<n>", or a device font's name; 0 when neither.
ULONG DeviceFaceOf(const std::u16string& face, const std::vector<std::u16string>& faceNames) {
  ULONG id = 0;
  if (face.size() > 1 && face[0] == u'@') {
    std::string digits = U8(face.substr(1));
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() < 6)
      id = static_cast<ULONG>(std::stoul(digits));
  }
  for (size_t i = 0; id == 0 && i < faceNames.size(); ++i)
    if (faceNames[i] == face) id = static_cast<ULONG>(i + 1);
  return id;
}

// "'A', 'B', 'C'".
std::string QuotedList(const std::vector<std::u16string>& names) {
  std::string out;
  for (const std::u16string& name : names) out += (out.empty() ? "'" : ", '") + U8(name) + "'";
  return out;
}

// Throws the JobError of a run whose face the printer does not offer: the
// closest face names, and for a barcode face ("#NAME") the barcode fonts the
// job's settings define.
[[noreturn]] void ThrowUnknownFace(const JobContents& job, const PageContents& page, const TextRun& t,
                                   const DeviceFaces& offered, ULONG deviceFonts, bool mapped) {
  const std::string face = U8(t.face);
  std::string where = JobPlace(job.file, "Page" + std::to_string(page.number), t.key) +
                      ": unknown face '" + EchoValue(face) + "'";
  std::vector<std::string> names;
  for (const std::u16string& name : offered.names) names.push_back(U8(name));
  const std::string near = DidYouMean(ClosestNames(face, names));
  if (!near.empty()) where += "; " + near;
  if (!t.face.empty() && t.face[0] == u'#' && deviceFonts > 0)
    throw JobError(where + (offered.barcodes.empty()
                                ? " (the job defines no barcode fonts)"
                                : " (the job's barcode fonts: " + QuotedList(offered.barcodes) + ")"));
  where += " ";
  // The plug-in offers no device fonts from 610 dpi up.
  constexpr int kNoDeviceFontsFrom = 610;
  if (deviceFonts == 0 && job.resolution >= kNoDeviceFontsFrom)
    throw JobError(where + "(the model has no device fonts at " + std::to_string(job.resolution) +
                   " dpi: they end below " + std::to_string(kNoDeviceFontsFrom) + " dpi)");
  if (deviceFonts == 0 && !mapped)
    throw JobError(where + "(the driver name leads to no model, so the printer offers no "
                           "device fonts)");
  if (deviceFonts == 0) throw JobError(where + "(this printer offers no device fonts)");
  throw JobError(where + "(this printer offers " + std::to_string(deviceFonts) +
                 " device fonts; '@1' to '@" + std::to_string(deviceFonts) + "' or their names)");
}

// GDI's font queries before the document starts.
void QueryFonts(const DRVENABLEDATA& hooks, HostPdev* pdev, SURFOBJ* surface, FONTOBJ* font) {
  HookOf<PFN_DrvQueryFontTree>(hooks, INDEX_DrvQueryFontTree)(&pdev->devobj, 0, 1, 2, nullptr);
  HookOf<PFN_DrvQueryFontData>(hooks, INDEX_DrvQueryFontData)(&pdev->devobj, font, 1, 0, nullptr,
                                                             nullptr, 0);
  HookOf<PFN_DrvQueryAdvanceWidths>(hooks, INDEX_DrvQueryAdvanceWidths)(&pdev->devobj, font, 1,
                                                                       nullptr, nullptr, 0);
  HookOf<PFN_DrvGetGlyphMode>(hooks, INDEX_DrvGetGlyphMode)(&pdev->devobj, font);
  HookOf<PFN_DrvFontManagement>(hooks, INDEX_DrvFontManagement)(surface, font, 1, 0, nullptr, 0,
                                                               nullptr);
}

// The page's colour mode and band format, a warning for an image wholly off
// the label, and its image loaded (kept in *image for the next page when
// that page uses the same file).
void PreparePage(const JobContents& job, size_t index, HostRun* run,
                 std::shared_ptr<SourceImage>* image) {
  const PageContents& page = job.pages[index];
  JobResult& result = *run->result;
  run->page = &page;
  run->image = nullptr;
  run->lastUseOfImage = false;
  run->rasterTexts.clear();
  run->colorMode = ChooseColorMode(job, run->dataFile, page);
  result.bandFormats.push_back({static_cast<uint16_t>(run->colorMode.bitsPerPixel),
                                run->colorMode.callbackId});
  const std::string section = "Page" + std::to_string(page.number);
  if (page.hasImage &&
      (int64_t{page.imageX} >= run->pageWidth || int64_t{page.imageY} >= run->pageHeight ||
       int64_t{page.imageX} + page.image.width <= 0 || int64_t{page.imageY} + page.image.height <= 0))
    result.warnings.push_back(JobPlace(job.file, section, "Image") + ": the image at (" +
                              std::to_string(page.imageX) + ", " + std::to_string(page.imageY) +
                              ") lies wholly outside the " + std::to_string(run->pageWidth) +
                              " x " + std::to_string(run->pageHeight) + "-dot label; left out");
  if (page.hasImage && page.image.pixels.empty()) {
    // An image whose rows a band took is loaded again.
    if (!*image || (*image)->path != page.image.path || (*image)->pixels.empty()) {
      image->reset();  // freed before the next one is loaded
      *image = std::make_shared<SourceImage>(LoadBmp(page.image.path, page.imageWhere));
    }
    run->image = image->get();
    const PageContents* next = index + 1 < job.pages.size() ? &job.pages[index + 1] : nullptr;
    run->lastUseOfImage = next == nullptr || !next->hasImage || next->image.path != page.image.path;
  }
}

// What an application draws besides text reaches Unidrv's raster through
// these; the host's drawing is empty (no clip, no brush), so they only show
// that each call travels through the plug-in. A list of calls, one each.
void DrawPageGraphics(const DRVENABLEDATA& hooks, HostPdev* pdev, SURFOBJ* surface) {
  RECTL none{0, 0, 0, 0};
  POINTL origin{0, 0};
  HookOf<PFN_DrvDitherColor>(hooks, INDEX_DrvDitherColor)(&pdev->devobj, 0, 0, nullptr);
  HookOf<PFN_DrvRealizeBrush>(hooks, INDEX_DrvRealizeBrush)(nullptr, surface, nullptr, nullptr,
                                                           nullptr, 0);
  HookOf<PFN_DrvBitBlt>(hooks, INDEX_DrvBitBlt)(surface, nullptr, nullptr, nullptr, nullptr, &none,
                                               nullptr, nullptr, nullptr, &origin, 0xCCCC);
  HookOf<PFN_DrvCopyBits>(hooks, INDEX_DrvCopyBits)(surface, nullptr, nullptr, nullptr, &none,
                                                   &origin);
  HookOf<PFN_DrvStretchBlt>(hooks, INDEX_DrvStretchBlt)(surface, nullptr, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr, &none, &none, nullptr, 3);
  HookOf<PFN_DrvStretchBltROP>(hooks, INDEX_DrvStretchBltROP)(
      surface, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &none, &none, nullptr, 3,
      nullptr, 0xCCCC);
  HookOf<PFN_DrvPlgBlt>(hooks, INDEX_DrvPlgBlt)(surface, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, &none, nullptr, 3);
  HookOf<PFN_DrvPaint>(hooks, INDEX_DrvPaint)(surface, nullptr, nullptr, &origin, 0x0D0D);
  HookOf<PFN_DrvStrokePath>(hooks, INDEX_DrvStrokePath)(surface, nullptr, nullptr, nullptr, nullptr,
                                                       &origin, nullptr, 0x0D0D);
  HookOf<PFN_DrvFillPath>(hooks, INDEX_DrvFillPath)(surface, nullptr, nullptr, nullptr, &origin,
                                                   0x0D0D, 0);
  HookOf<PFN_DrvStrokeAndFillPath>(hooks, INDEX_DrvStrokeAndFillPath)(
      surface, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &origin, 0x0D0D, 0);
  HookOf<PFN_DrvLineTo>(hooks, INDEX_DrvLineTo)(surface, nullptr, nullptr, 0, 0, 0, 0, &none,
                                               0x0D0D);
  HookOf<PFN_DrvAlphaBlend>(hooks, INDEX_DrvAlphaBlend)(surface, nullptr, nullptr, nullptr, &none,
                                                       &none, nullptr);
  HookOf<PFN_DrvGradientFill>(hooks, INDEX_DrvGradientFill)(surface, nullptr, nullptr, nullptr, 0,
                                                           nullptr, 0, &none, &origin, 0);
  HookOf<PFN_DrvTransparentBlt>(hooks, INDEX_DrvTransparentBlt)(surface, nullptr, nullptr, nullptr,
                                                               &none, &none, 0, 0);
}

// The page's text runs through DrvTextOut, each in its resolved face.
void DrawPageTexts(const JobContents& job, const PageContents& page, const std::vector<ULONG>& faces,
                   const FONTOBJ& font, const DRVENABLEDATA& hooks, SURFOBJ* surface,
                   HostRun* run) {
  const std::string section = "Page" + std::to_string(page.number);
  auto textOut = HookOf<PFN_DrvTextOut>(hooks, INDEX_DrvTextOut);
  for (size_t i = 0; i < page.texts.size(); ++i) {
    const TextRun& t = page.texts[i];
    // Handed on all the same (the stream keeps the field), but nothing of
    // it can come out of the printer.
    if (t.x >= run->pageWidth || t.y >= run->pageHeight)
      run->result->warnings.push_back(JobPlace(job.file, section, t.key) + ": the text at (" +
                                      std::to_string(t.x) + ", " + std::to_string(t.y) +
                                      ") lies outside the " + std::to_string(run->pageWidth) +
                                      " x " + std::to_string(run->pageHeight) +
                                      "-dot label; the printer leaves it out");
    std::u16string chars = t.text;
    STROBJ str{};
    str.cGlyphs = static_cast<ULONG>(chars.size());
    str.pwszOrg = chars.data();
    // The run's box: a device font advances about half its height a character.
    int64_t right = int64_t{t.x} + int64_t{t.height} * static_cast<int64_t>(chars.size()) / 2;
    str.rclBkGround = {t.x, t.y, static_cast<LONG>(std::min<int64_t>(right, INT32_MAX)),
                       t.y + t.height};
    FONTOBJ runFont = font;
    runFont.iFace = faces[i];
    if (faces[i] == kApplicationFont) {
      runFont.iFace = 0;
      runFont.flFontType = TRUETYPE_FONTTYPE;
    }
    POINTL org{t.x, t.y + t.height};
    run->currentText = &t;
    textOut(surface, &str, &runFont, nullptr, nullptr, nullptr, nullptr, nullptr, &org, 0x0D0D);
    run->currentText = nullptr;
  }
}

}  // namespace

DeviceFaces DeviceFaceNames(const DRVENABLEDATA& hooks, HostPdev* pdev, ULONG deviceFonts) {
  DeviceFaces faces;
  auto queryFont = HookOf<PFN_DrvQueryFont>(hooks, INDEX_DrvQueryFont);
  // A name at an offset of the metrics, bounded by their size.
  auto text = [](PIFIMETRICS ifi, PTRDIFF offset) {
    std::u16string name;
    if (ifi && offset > 0 && static_cast<ULONG>(offset) < ifi->cjThis) {
      const auto* at = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + offset);
      name.assign(at, kov::U16LenBounded(at, (ifi->cjThis - offset) / 2));
    }
    return name;
  };
  for (ULONG face = 1; face <= deviceFonts; ++face) {
    ULONG_PTR id = 0;
    PIFIMETRICS ifi = queryFont(&pdev->devobj, 0, face, &id);
    const std::u16string name = ifi ? text(ifi, ifi->dpwszFaceName) : std::u16string();
    faces.names.push_back(name);
    // The plug-in's barcode fonts are unique as "... Barcode<n>"; a command
    // font shares their "#NAME" faces.
    if (ifi && name.size() > 1 && name[0] == u'#' &&
        text(ifi, ifi->dpwszUniqueName).find(u" Barcode") != std::u16string::npos)
      faces.barcodes.push_back(name);
  }
  return faces;
}

std::vector<std::vector<ULONG>> ResolveFaces(const JobContents& job,
                                             const DeviceFaces& offered, ULONG deviceFonts,
                                             bool mapped) {
  std::vector<std::vector<ULONG>> faces(job.pages.size());
  for (size_t p = 0; p < job.pages.size(); ++p) {
    for (const TextRun& t : job.pages[p].texts) {
      if (t.face.size() > 1 && t.face[0] == u'*') {
        faces[p].push_back(kApplicationFont);  // not a device font: Unidrv rasterises it
        continue;
      }
      const ULONG face = DeviceFaceOf(t.face, offered.names);
      if (face == 0 || face > deviceFonts) ThrowUnknownFace(job, job.pages[p], t, offered, deviceFonts, mapped);
      faces[p].push_back(face);
    }
  }
  return faces;
}

void PrintDocument(const JobContents& job, const DocumentOptions& options, const DRVENABLEDATA& hooks,
                   const std::vector<std::vector<ULONG>>& faces, HostPdev* pdev, HostRun* run) {
  // The page band: portrait as GDI sized it, turned for landscape.
  bool portrait = job.orientation == 1;
  run->pageWidth = portrait ? job.PaperWidthDots() : job.PaperLengthDots();
  run->pageHeight = portrait ? job.PaperLengthDots() : job.PaperWidthDots();
  SURFOBJ surface{};
  surface.dhpdev = &pdev->devobj;
  surface.sizlBitmap = {run->pageWidth, run->pageHeight};
  surface.iType = 1;  // device surface

  FONTOBJ font{};
  font.iFace = 1;
  font.flFontType = DEVICE_FONTTYPE;
  font.sizLogResPpi = {job.resolution, job.resolution};
  QueryFonts(hooks, pdev, &surface, &font);

  std::u16string docName = job.documentName;
  auto startDoc = HookOf<PFN_DrvStartDoc>(hooks, INDEX_DrvStartDoc);
  if (!startDoc(&surface, docName.data(), 1)) throw HostError("StartDoc failed");
  if (options.repeatStartDoc) startDoc(&surface, docName.data(), 1);
  HookOf<PFN_DrvEscape>(hooks, INDEX_DrvEscape)(&surface, 8, 0, nullptr, 0, nullptr);

  // One page's image at a time: loaded when its page prints, and kept for
  // the next page only when that page uses the same file.
  std::shared_ptr<SourceImage> image;
  for (size_t p = 0; p < job.pages.size(); ++p) {
    const PageContents& page = job.pages[p];
    PreparePage(job, p, run, &image);
    if (!HookOf<PFN_DrvStartPage>(hooks, INDEX_DrvStartPage)(&surface))
      throw HostError("StartPage failed");
    DrawPageGraphics(hooks, pdev, &surface);
    DrawPageTexts(job, page, faces[p], font, hooks, &surface, run);
    if (options.banding) {
      POINTL band{0, 0};
      HookOf<PFN_DrvStartBanding>(hooks, INDEX_DrvStartBanding)(&surface, &band);
      HookOf<PFN_DrvNextBand>(hooks, INDEX_DrvNextBand)(&surface, &band);
    } else {
      HookOf<PFN_DrvSendPage>(hooks, INDEX_DrvSendPage)(&surface);
    }
    run->page = nullptr;
  }
  if (!HookOf<PFN_DrvEndDoc>(hooks, INDEX_DrvEndDoc)(&surface, 0)) throw HostError("EndDoc failed");
}

}  // namespace kovhost
