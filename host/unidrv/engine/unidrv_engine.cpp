// Unidrv's side of a job in flight: the record the host keeps per PDEV, the
// services Unidrv offers the plug-in (DrvWriteSpoolBuf, DrvGetDriverSetting),
// the page band it renders and hands to ImageProcessing, and its own DDI entry
// points as recording stubs.
#include "host/unidrv/engine/unidrv_engine.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/print/raster_text.h"
#include "platform/base/strings.h"

namespace kovhost {
namespace {

std::u16string U16(const std::string& s) { return kov::Utf8ToUtf16(s); }
std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

// The cast holds because devobj is HostPdev's first member; a surface's dhpdev must likewise be
// the HostPdev.
HostPdev* HostOf(void* pdevobj) { return static_cast<HostPdev*>(pdevobj); }
HostPdev* HostOf(SURFOBJ* pso) { return pso ? HostOf(pso->dhpdev) : nullptr; }

// Null hosts, runs without a result table and indices past the table's end are ignored, not
// counted.
void Count(HostPdev* host, ULONG index) {
  if (host && host->run && index < host->run->result->unidrvCalls.size())
    ++host->run->result->unidrvCalls[index];
}

// ---- Unidrv's services ---------------------------------------------------

LONG HostWriteSpoolBuf(void* pdevobj, void* buffer, DWORD size) {
  HostPdev* host = HostOf(pdevobj);
  // A null buffer is refused only with a nonzero size; a zero-length write is recorded as an empty
  // entry.
  if (host == nullptr || (buffer == nullptr && size > 0)) return -1;
  JobResult* r = host->run->result;
  // Each write is recorded as its offset and length: with 100 bytes already kept, a 20-byte write
  // adds {100, 20} and the bytes grow to 120.
  r->writes.push_back({r->bytes.size(), size});
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  r->bytes.insert(r->bytes.end(), bytes, bytes + size);
  return static_cast<LONG>(size);
}

// The selected option of a feature of the printer's data file: what the job
// chose ([GPD], the document's orientation, the colour mode picked for the
// job), else the file's default.
BOOL HostGetDriverSetting(void* pdevobj, PCSTR feature, PVOID output, DWORD size, PDWORD needed,
                          PDWORD optionsReturned) {
  HostPdev* host = HostOf(pdevobj);
  // needed is required, since every answer other than a missing argument goes through it.
  if (host == nullptr || feature == nullptr || needed == nullptr) return FALSE;
  const HostRun& run = *host->run;
  const kov::GpdFeature* f = run.dataFile.Feature(feature);
  // An unknown feature reports needed 0 and FALSE.
  if (f == nullptr) {
    *needed = 0;
    return FALSE;
  }
  std::string name = f->defaultOption;
  auto it = run.job->gpdOptions.find(feature);
  // Precedence: ColorMode always follows the run's colour mode, even when [GPD] names it. Then a
  // [GPD] entry becomes "Option<n>" (2 gives "Option2"). Then Orientation follows the job's
  // orientation, and anything else keeps the data file's default.
  if (std::strcmp(feature, "ColorMode") == 0) {
    name = run.colorMode.keyword;
  } else if (it != run.job->gpdOptions.end()) {
    name = "Option" + std::to_string(it->second);
  } else if (std::strcmp(feature, "Orientation") == 0) {
    name = "Option" + std::to_string(run.job->orientation);
  }
  *needed = static_cast<DWORD>(name.size() + 1);
  if (optionsReturned) *optionsReturned = 1;
  // With no output buffer or one too small, needed is still set, so the caller can ask again with
  // the right size.
  if (output == nullptr || size < *needed) return FALSE;
  std::memcpy(output, name.c_str(), name.size() + 1);
  return TRUE;
}

// ---- Band output inside Unidrv's SendPage / NextBand ---------------------

// 256 RGBQUADs from black to white.
PBYTE GrayPalette() {
  static uint8_t table[256 * 4] = {};
  // Filled once, by the initialiser of a function-local static; entry i has blue, green and red
  // all i, and reserved 0.
  static const bool filled = [] {
    for (int i = 0; i < 256; ++i)
      table[i * 4] = table[i * 4 + 1] = table[i * 4 + 2] = static_cast<uint8_t>(i);
    return true;
  }();
  (void)filled;
  return table;
}

void RenderBand(HostPdev* host) {
  HostRun* run = host->run;
  // Without a current page, a SendPage or NextBand draws nothing.
  if (run->page == nullptr) return;
  const uint16_t bits = static_cast<uint16_t>(run->colorMode.bitsPerPixel);
  // With no loaded image, the page's own image is used; on its last use the loaded image gives up
  // its rows; otherwise it is copied.
  BandImage band =
      run->image == nullptr ? MakeBand(*run->page, run->page->image, run->pageWidth, run->pageHeight, bits)
      : run->lastUseOfImage
          ? MakeBandTakingImage(*run->page, run->image, run->pageWidth, run->pageHeight, bits)
          : MakeBand(*run->page, *run->image, run->pageWidth, run->pageHeight, bits);
  // Text in application fonts is Unidrv's to draw, into its raster.
  for (const TextRun* text : run->rasterTexts) {
    // Each run is drawn into the band before any of it reaches the plug-in, and a failed run only
    // adds a warning.
    RasterTextResult drawn = DrawApplicationText(&band, *text);
    std::string place = JobPlace(run->job->file, "Page" + std::to_string(run->page->number), text->key);
    if (drawn.noFont)
      run->result->warnings.push_back(place + ": no font on this machine draws '" +
                                      U8(text->face.substr(1)) + "'; text left out");
    else if (drawn.missingGlyphs > 0)
      run->result->warnings.push_back(place + ": " + std::to_string(drawn.missingGlyphs) +
                                      " character(s) that no installed font draws were left out");
  }
  PDEVOBJ pdevobj = &host->devobj;
  DWORD stride = band.Stride();
  DWORD bandHeight = static_cast<DWORD>(band.height);
  // The plug-in's band height is taken only when it answers S_OK with a positive height smaller
  // than the page. For example, 3300 rows with 512 accepted gives six bands of 512 and a last one
  // of 228.
  if (run->bandSize) {
    DWORD required = bandHeight;
    // The surface format: BMF_1BPP (1), BMF_8BPP (3) or BMF_24BPP (4).
    DWORD format = band.bitCount == 1 ? 1 : band.bitCount == 8 ? 3 : 4;
    if (run->plugin->SetBandSize(pdevobj, format, stride, bandHeight, 512, &required) ==
            S_OK &&
        required > 0 && required < bandHeight)
      bandHeight = required;
  }
  // The rows are handed over in order, top to bottom, in slices of bandHeight.
  for (DWORD top = 0; top < static_cast<DWORD>(band.height); top += bandHeight) {
    DWORD rows = std::min<DWORD>(bandHeight, static_cast<DWORD>(band.height) - top);
    // The band is handed over in place: the page is not needed afterwards,
    // and the plug-in gives it back white as Unidrv expects.
    PBYTE bits = band.bits.data() + static_cast<size_t>(top) * stride;
    // The last band's buffer goes on past its rows (room for a BMP file's
    // headers), and biSizeImage says so.
    const bool last = top + rows == static_cast<DWORD>(band.height);
    // Only the last band's size counts the header room; the other bands are exactly rows times
    // stride.
    DWORD bitsSize = rows * stride + (last ? static_cast<DWORD>(BandImage::kHeaderRoom) : 0);
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof(bih);
    bih.biWidth = band.width;
    bih.biHeight = static_cast<LONG>(rows);
    bih.biPlanes = 1;
    bih.biBitCount = band.bitCount;
    bih.biCompression = BI_RGB;
    bih.biSizeImage = bitsSize;
    // The data file's image callback id of the colour mode; an 8-bit band
    // comes with its gray palette.
    PBYTE result = nullptr;
    HRESULT hr = run->plugin->ImageProcessing(pdevobj, bits, &bih,
                                              band.bitCount == 8 ? GrayPalette() : nullptr,
                                              run->colorMode.callbackId, nullptr, &result);
    // A failing ImageProcessing does not stop the loop; only the last HRESULT is kept.
    ++run->result->imageProcessingCalls;
    run->result->lastImageProcessing = hr;
    // What Unidrv would send of its own raster goes through FilterGraphics.
    if (run->filterGraphics) run->plugin->FilterGraphics(pdevobj, bits, stride);
  }
}

// ---- Unidrv's own entry points: recording stubs --------------------------

BOOL StubAlphaBlend(SURFOBJ* pso, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*) {
  // Each stub only counts its call and reports success, so the plug-in's calls on to Unidrv draw
  // nothing.
  Count(HostOf(pso), INDEX_DrvAlphaBlend);
  return TRUE;
}
BOOL StubBitBlt(SURFOBJ* pso, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                BRUSHOBJ*, POINTL*, ROP4) {
  Count(HostOf(pso), INDEX_DrvBitBlt);
  return TRUE;
}
BOOL StubCopyBits(SURFOBJ* pso, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
  Count(HostOf(pso), INDEX_DrvCopyBits);
  return TRUE;
}
ULONG StubDitherColor(DHPDEV dhpdev, ULONG, ULONG, ULONG*) {
  Count(HostOf(dhpdev), INDEX_DrvDitherColor);
  // DitherColor reports 0 and GetGlyphMode below reports 1, without looking at their arguments.
  return 0;
}
BOOL StubFillPath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
  Count(HostOf(pso), INDEX_DrvFillPath);
  return TRUE;
}
ULONG StubFontManagement(SURFOBJ* pso, FONTOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) {
  Count(HostOf(pso), INDEX_DrvFontManagement);
  return 0;
}
ULONG StubGetGlyphMode(DHPDEV dhpdev, FONTOBJ*) {
  Count(HostOf(dhpdev), INDEX_DrvGetGlyphMode);
  return 1;
}
BOOL StubGradientFill(SURFOBJ* pso, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG, RECTL*,
                      POINTL*, ULONG) {
  Count(HostOf(pso), INDEX_DrvGradientFill);
  return TRUE;
}
BOOL StubLineTo(SURFOBJ* pso, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX) {
  Count(HostOf(pso), INDEX_DrvLineTo);
  return TRUE;
}
BOOL StubPaint(SURFOBJ* pso, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  Count(HostOf(pso), INDEX_DrvPaint);
  return TRUE;
}
BOOL StubPlgBlt(SURFOBJ* pso, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                POINTFIX*, RECTL*, POINTL*, ULONG) {
  Count(HostOf(pso), INDEX_DrvPlgBlt);
  return TRUE;
}
BOOL StubQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH*, PVOID, ULONG) {
  Count(HostOf(dhpdev), INDEX_DrvQueryAdvanceWidths);
  return TRUE;
}

// The metrics of device font iFace, named "Device Font <n>" as a GPD without
// font names would leave them; the plug-in renames its own fonts.
PIFIMETRICS StubQueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG iFace, ULONG_PTR*) {
  HostPdev* host = HostOf(dhpdev);
  Count(host, INDEX_DrvQueryFont);
  // Faces are numbered from 1; 0 and anything above 1000 are refused, which also bounds the store.
  if (host == nullptr || iFace == 0 || iFace > 1000) return nullptr;
  auto& store = host->run->fontMetrics;
  // The store only grows, and each face keeps its own block in the run, so the pointer returned
  // stays valid after the call.
  if (store.size() < iFace) store.resize(iFace);
  std::vector<uint8_t>& block = store[iFace - 1];
  std::u16string name = u"Device Font " + U16(std::to_string(iFace));
  size_t nameBytes = (name.size() + 1) * sizeof(WCHAR);
  // The names start at IFIMETRICS's size rounded up to 8: 202 would give 208.
  size_t base = (sizeof(IFIMETRICS) + 7) & ~size_t{7};
  // Four copies of the name with terminator: "Device Font 3" is 14 units, 28 bytes, so the block
  // is base plus 112.
  block.assign(base + 4 * nameBytes, 0);
  auto* ifi = reinterpret_cast<IFIMETRICS*>(block.data());
  ifi->cjThis = static_cast<ULONG>(block.size());
  ifi->dpwszFamilyName = static_cast<PTRDIFF>(base);
  ifi->dpwszStyleName = static_cast<PTRDIFF>(base + nameBytes);
  ifi->dpwszFaceName = static_cast<PTRDIFF>(base + 2 * nameBytes);
  ifi->dpwszUniqueName = static_cast<PTRDIFF>(base + 3 * nameBytes);
  for (int i = 0; i < 4; ++i)
    std::memcpy(block.data() + base + i * nameBytes, name.c_str(), nameBytes);
  ifi->usWinWeight = 400;
  ifi->flInfo = FM_INFO_INTEGER_WIDTH | FM_INFO_RIGHT_HANDED;
  ifi->fwdUnitsPerEm = 224;
  // The ascender and descender add up to the em: 200 plus 24 is 224.
  ifi->fwdWinAscender = 200;
  ifi->fwdWinDescender = 24;
  ifi->fwdAveCharWidth = 112;
  ifi->fwdMaxCharInc = 112;
  return ifi;
}

LONG StubQueryFontData(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG) {
  Count(HostOf(dhpdev), INDEX_DrvQueryFontData);
  return 0;
}
PVOID StubQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG, ULONG, ULONG_PTR*) {
  HostPdev* host = HostOf(dhpdev);
  Count(host, INDEX_DrvQueryFontTree);
  return host;  // any non-null tree; nobody reads it here
}
BOOL StubRealizeBrush(BRUSHOBJ*, SURFOBJ* psoTarget, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
  Count(HostOf(psoTarget), INDEX_DrvRealizeBrush);
  return TRUE;
}
BOOL StubSendPage(SURFOBJ* pso) {
  HostPdev* host = HostOf(pso);
  Count(host, INDEX_DrvSendPage);
  // SendPage renders the whole page as one band.
  if (host) RenderBand(host);
  return TRUE;
}
BOOL StubStartBanding(SURFOBJ* pso, POINTL* pptl) {
  Count(HostOf(pso), INDEX_DrvStartBanding);
  // The single band starts at the page's origin.
  if (pptl) *pptl = {0, 0};
  return TRUE;
}
BOOL StubStartDoc(SURFOBJ* pso, LPWSTR, DWORD) {
  Count(HostOf(pso), INDEX_DrvStartDoc);
  return TRUE;
}
BOOL StubStartPage(SURFOBJ* pso) {
  Count(HostOf(pso), INDEX_DrvStartPage);
  return TRUE;
}
BOOL StubStretchBlt(SURFOBJ* pso, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                    POINTL*, RECTL*, RECTL*, POINTL*, ULONG) {
  Count(HostOf(pso), INDEX_DrvStretchBlt);
  return TRUE;
}
BOOL StubStretchBltROP(SURFOBJ* pso, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                       POINTL*, RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD) {
  Count(HostOf(pso), INDEX_DrvStretchBltROP);
  return TRUE;
}
BOOL StubStrokeAndFillPath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                           BRUSHOBJ*, POINTL*, MIX, FLONG) {
  Count(HostOf(pso), INDEX_DrvStrokeAndFillPath);
  return TRUE;
}
BOOL StubStrokePath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*,
                    MIX) {
  Count(HostOf(pso), INDEX_DrvStrokePath);
  return TRUE;
}
// Text that reaches Unidrv in a TrueType font is drawn into the band when the
// page is rendered; device-font text the plug-in handed on draws nothing here.
BOOL StubTextOut(SURFOBJ* pso, STROBJ*, FONTOBJ* pfo, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                 BRUSHOBJ*, POINTL*, MIX) {
  HostPdev* host = HostOf(pso);
  Count(host, INDEX_DrvTextOut);
  // Only TrueType text counts, and only while GDI is drawing a run; it is gathered per page for
  // RenderBand.
  if (host && pfo && (pfo->flFontType & TRUETYPE_FONTTYPE) && host->run->currentText)
    host->run->rasterTexts.push_back(host->run->currentText);
  return TRUE;
}

BOOL StubTransparentBlt(SURFOBJ* pso, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG,
                        ULONG) {
  Count(HostOf(pso), INDEX_DrvTransparentBlt);
  return TRUE;
}
BOOL StubEndDoc(SURFOBJ* pso, FLONG) {
  Count(HostOf(pso), INDEX_DrvEndDoc);
  return TRUE;
}
// One band covers the page: the first NextBand renders it and reports the end.
BOOL StubNextBand(SURFOBJ* pso, POINTL* pptl) {
  HostPdev* host = HostOf(pso);
  Count(host, INDEX_DrvNextBand);
  if (host) RenderBand(host);
  // An x of -1 ends the banding after this one band.
  if (pptl) pptl->x = -1;
  return TRUE;
}
ULONG StubEscape(SURFOBJ* pso, ULONG, ULONG, PVOID, ULONG, PVOID) {
  Count(HostOf(pso), INDEX_DrvEscape);
  return 0;
}

template <class Fn>
DRVFN Fn_(ULONG index, Fn fn) {
  // The typed stub is stored under the untyped PFN, as a DRVFN needs.
  return DRVFN{index, reinterpret_cast<PFN>(fn)};
}

// Each entry pairs a DDI index with its stub; UnidrvEntryPoints takes the count from the array
// itself, so an added entry is counted too.
const DRVFN kUnidrvTable[] = {
    Fn_(INDEX_DrvRealizeBrush, &StubRealizeBrush),
    Fn_(INDEX_DrvDitherColor, &StubDitherColor),
    Fn_(INDEX_DrvStrokePath, &StubStrokePath),
    Fn_(INDEX_DrvFillPath, &StubFillPath),
    Fn_(INDEX_DrvStrokeAndFillPath, &StubStrokeAndFillPath),
    Fn_(INDEX_DrvPaint, &StubPaint),
    Fn_(INDEX_DrvBitBlt, &StubBitBlt),
    Fn_(INDEX_DrvCopyBits, &StubCopyBits),
    Fn_(INDEX_DrvStretchBlt, &StubStretchBlt),
    Fn_(INDEX_DrvTextOut, &StubTextOut),
    Fn_(INDEX_DrvEscape, &StubEscape),
    Fn_(INDEX_DrvQueryFont, &StubQueryFont),
    Fn_(INDEX_DrvQueryFontTree, &StubQueryFontTree),
    Fn_(INDEX_DrvQueryFontData, &StubQueryFontData),
    Fn_(INDEX_DrvLineTo, &StubLineTo),
    Fn_(INDEX_DrvSendPage, &StubSendPage),
    Fn_(INDEX_DrvStartPage, &StubStartPage),
    Fn_(INDEX_DrvEndDoc, &StubEndDoc),
    Fn_(INDEX_DrvStartDoc, &StubStartDoc),
    Fn_(INDEX_DrvGetGlyphMode, &StubGetGlyphMode),
    Fn_(INDEX_DrvFontManagement, &StubFontManagement),
    Fn_(INDEX_DrvQueryAdvanceWidths, &StubQueryAdvanceWidths),
    Fn_(INDEX_DrvStartBanding, &StubStartBanding),
    Fn_(INDEX_DrvNextBand, &StubNextBand),
    Fn_(INDEX_DrvGradientFill, &StubGradientFill),
    Fn_(INDEX_DrvStretchBltROP, &StubStretchBltROP),
    Fn_(INDEX_DrvPlgBlt, &StubPlgBlt),
    Fn_(INDEX_DrvAlphaBlend, &StubAlphaBlend),
    Fn_(INDEX_DrvTransparentBlt, &StubTransparentBlt),
};

}  // namespace

DRVENABLEDATA UnidrvEntryPoints() {
  // The cast only meets DRVENABLEDATA's non-const pointer; the table is static and lasts as long
  // as the program.
  return DRVENABLEDATA{DDI_DRIVER_VERSION_NT5, static_cast<ULONG>(std::size(kUnidrvTable)),
                       const_cast<DRVFN*>(kUnidrvTable)};
}

void AttachRun(HostPdev* pdev, HostRun* run) {
  pdev->run = run;
  // These are the services the plug-in reaches through devobj.pDrvProcs.
  pdev->procs.DrvWriteSpoolBuf = &HostWriteSpoolBuf;
  pdev->procs.DrvGetDriverSetting = &HostGetDriverSetting;
}

}  // namespace kovhost
