// The steps that every page-image class's ImageProcessing shares: the band
// brought in as a 1-bit page (copied, or halftoned through Rastrum with the
// chosen preset), inverted and padded, turned for landscape, and the white
// band handed back to Unidrv. A language class makes one CPageImageCall per
// ImageProcessing call and adds its own output step (graphic command or
// encoded rows).
//
// Failure contract of every step: kNoMemory means a buffer could not be
// allocated (the class answers E_FAIL); kEnd means the page graphic is left
// out and the reason was logged (the class answers S_OK without touching the
// band or *ppbResult, and the hook still prints the page's fields). Every
// buffer belongs to the call object and is released when it goes, on every
// path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "barcode/barcodeuni/oem_pdev.h"
#include "imaging/rastrum.h"
#include "platform/ddk/gdi_records.h"
#include "platform/ddk/unidrv.h"

enum class PageStep { kGoOn, kEnd, kNoMemory };

// The HRESULT a class answers for a step that stopped the call.
inline HRESULT PageStepResult(PageStep step) { return step == PageStep::kNoMemory ? E_FAIL : S_OK; }

class CGlobalDLL_Rastrum;

// A C-heap buffer released on scope exit.
struct FreeDeleter {
  void operator()(void* p) const;
};
using HeapBytes = std::unique_ptr<BYTE[], FreeDeleter>;
// A buffer of `bytes` bytes set to `fill` (kNoFill: left as allocated); null
// when it cannot be allocated.
constexpr int kNoFill = -1;
HeapBytes AllocPageBuffer(uint64_t bytes, int fill);

// The whole 24-bit BMP file image Rastrum takes, from a band of red-green-blue
// rows of `stride` bytes: 54 header bytes (top-down, negative height), then
// the rows as blue-green-red with zero padding. file holds 54 + stride x h;
// file == band builds it in the band itself, whose buffer then holds those
// bytes. False when a row's copy cannot be allocated (in place only).
bool BuildColorBmp(const BYTE* band, int32_t w, int32_t h, uint64_t stride, BYTE* file,
                   uint64_t fileSize);
// Undoes BuildColorBmp in place: the band's rows back as they were (their
// padding bytes excepted).
void UnbuildColorBmp(BYTE* band, int32_t w, int32_t h, uint64_t stride);

// The halftone settings of one preset, as Rastrum takes them. The defaults are
// what a page gets when no preset is chosen or a read fails.
struct HalftoneSettings {
  int32_t preset = 0;
  int32_t halftoneMethod = 0;
  int32_t colorToGrayMethod = 0;
  int32_t sharpening = 0;
  int32_t brightness = 0;
  int32_t contrast = 0;
  float rgbMinValueRatio = 0.6f;
  int32_t grayMethod = 0;
  int32_t maxGray = 120;
  float borderEnhance = 1.0f;
  float brightEnhance = 1.0f;
  int32_t levels = 1;
  int32_t globalThreshold = 128;
  int32_t blockSize = 81;
  int32_t adjustValue = 20;
  int32_t lowThreshold = 60;
  int32_t highThreshold = 253;
  int32_t backgroundGray = 230;
  int32_t threshold = 128;
};

// The page after inversion and turning: rows of rowBytes bytes, 1 = black.
struct PreparedPage {
  BYTE* bits = nullptr;   // owned by the call object
  int32_t widthDots = 0;  // lWidthDot: a multiple of 32
  int32_t rows = 0;       // the page's own rows: h unturned, w turned
  size_t rowBytes = 0;    // widthDots / 8
};

class CPageImageCall {
 public:
  // className names the log prefix "[className] [ImageProcessing] ".
  CPageImageCall(OEMPDEV* pdev, PDEVOBJ pdevobj, const char* className, PBYTE pSrcBitmap,
                 PBITMAPINFOHEADER header, DWORD callbackId);
  CPageImageCall(const CPageImageCall&) = delete;
  CPageImageCall& operator=(const CPageImageCall&) = delete;

  bool Logging() const { return m_log != 0; }
  void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  // Typed reads through the printer object with table index `index`; the
  // default stays when the read fails or there is no printer.
  BYTE ReadByte(int id, BYTE fallback) const;
  int16_t ReadShort(int id, int16_t fallback) const;
  int32_t ReadInt(int id, int32_t fallback, int index = 0) const;
  float ReadFloat(int id, float fallback, int index = 0) const;
  HalftoneSettings ReadHalftoneSettings() const;

  // Logs the band and page lines of the entry ("Printer Driver Name = %s" ...
  // "BitmapInfoHeader->biSizeImage= %d").
  void LogBand() const;
  // The public DEVMODE's orientation (0 without one).
  int DevModeOrientation() const;

  // Checks the band header and computes the sizes; kEnd (logged) for a band
  // without a header, bits, rows or columns.
  PageStep ComputeSizes();
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  uint64_t BytesOfWidth() const { return m_bytesOfWidth; }    // nBytesOfWidth
  uint64_t BytesOfHeight() const { return m_bytesOfHeight; }  // nBytesOfHeight
  uint64_t BytesOfBuffer() const { return m_bytesOfBuffer; }  // nBytesOfBuffer
  void LogSizes() const;

  // Allocates the white work page (pBmpData) and brings the band into it:
  // callback 1 copies a 1-bit band, callback 3 halftones a 24-bit band
  // (colorDumpBits: the depth of its source dump, 0 for the band's own),
  // any other leaves the page white.
  PageStep BringBandIn(uint16_t colorDumpBits);
  // The two halves of BringBandIn, for a class that brings some bands in
  // itself: the white work page (pBmpData, BytesOfBuffer() bytes, 1 = white)
  // and the copy of a 1-bit band into it.
  PageStep AllocWorkPage();
  BYTE* WorkPage() { return m_work.get(); }
  PageStep CopyMonoBand();
  // A halftoned page takes the height of the image library's output: the
  // band header's biHeight and every later step use it. With trimBottom the
  // library drops the blank rows below the last printed one.
  void TakeHalftoneHeight(bool trimBottom) {
    m_takeHalftoneHeight = true;
    m_trimBottom = trimBottom;
  }
  // Inverts and pads the work page and turns it a quarter turn when `turn`.
  // The result holds rows up to a multiple of 32 when padRowsTo32 (zero rows
  // beyond the page), so the caller may read whole 32-row groups.
  PageStep InvertAndTurn(BYTE fill, bool turn, bool padRowsTo32, PreparedPage* page);

  // How the page dumps are written while logging: as 1-bit BMP files, or
  // as the bare bytes (no header) for the classes whose dump tools read raw
  // pages.
  enum class DumpForm { kBmp, kRaw };
  void SetDumpForm(DumpForm form) { m_dumpForm = form; }
  // The printed-page dump is left to the class (a class that shortens the
  // page after InvertAndTurn dumps the page it sends, with DumpPrinted).
  void HoldPrintedDump() { m_holdPrintedDump = true; }
  void DumpPrinted(const BYTE* bits, uint64_t bytes, int32_t width, int32_t height) const {
    DumpMono(bits, bytes, width, height, 1, true);
  }

  // Whitens the band and gives it back (the last step of a sent page).
  void ReturnWhiteBand(PBYTE* ppbResult);

  PDEVOBJ DevObj() const { return m_pdevobj; }
  OEMPDEV* Pdev() const { return m_pdev; }

 private:
  // The BMP file image Rastrum takes: in the band's own buffer, or a copy.
  struct ColorBmp {
    BYTE* data = nullptr;
    uint64_t size = 0;
    bool inBand = false;
    HeapBytes owned;
  };
  // The halftone step of a 24-bit band, in its steps: the source dump, the
  // band's depth and size (its row stride out), Rastrum's input, the call,
  // and its output into the work page.
  PageStep HalftoneColorBand(uint16_t colorDumpBits);
  void DumpColorSource(uint16_t colorDumpBits) const;
  PageStep CheckColorBand(uint64_t* stride) const;
  PageStep MakeRastrumInput(uint64_t stride, ColorBmp* bmp);
  int32_t RunRastrum(const HalftoneSettings& s, const ColorBmp& bmp, CGlobalDLL_Rastrum* rastrum,
                     ImageDataRec* out) const;
  PageStep TakeHalftoneOutput(CGlobalDLL_Rastrum* rastrum, ImageDataRec* out);
  void DumpMono(const BYTE* bits, uint64_t bytes, int32_t width, int32_t height,
                uint32_t isPrint, bool releasePrinted = false) const;

  OEMPDEV* m_pdev;
  PDEVOBJ m_pdevobj;
  const char* m_className;
  PBYTE m_band;
  PBITMAPINFOHEADER m_header;
  DWORD m_callbackId;
  DWORD m_log;
  int32_t m_width = 0;
  int32_t m_height = 0;
  uint64_t m_bytesOfWidth = 0;
  uint64_t m_bytesOfHeight = 0;
  uint64_t m_bytesOfBuffer = 0;
  uint64_t m_bandBytes = 0;  // bytes of the band the call may read (biSizeImage)
  HeapBytes m_work;          // pBmpData: the page, 1 = white
  uint64_t m_workBytes = 0;
  HeapBytes m_page;          // the inverted, turned page handed out by InvertAndTurn
  bool m_takeHalftoneHeight = false;
  bool m_trimBottom = false;
  DumpForm m_dumpForm = DumpForm::kBmp;
  bool m_holdPrintedDump = false;
};
