#include "barcode/barcodeuni/page/page_image.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "barcode/barcodeuni/drv_log.h"
#include "barcode/barcodeuni/oem_uni.h"
#include "barcode/barcodeuni/page/page_bitmap.h"
#include "barcode/common/global_dll_rastrum.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/errors.h"
#include "platform/base/strings.h"
#include "platform/gdi/rgb_rows.h"

namespace {

// The largest page buffer a call allocates. Lengths cross Zipwell and the
// spool write as 32-bit values, and the compressed graphic needs twice the
// page; a band needing more is treated as one that cannot be allocated.
constexpr uint64_t kMaxPageBytes = uint64_t{1} << 30;

constexpr uint32_t kBmpFileHeader = 14;
constexpr uint32_t kBmpHeaders = 54;  // file header and 40-byte info header

inline uint64_t RoundUp(uint64_t v, uint64_t unit) { return (v + unit - 1) / unit * unit; }

uint32_t ReadU32(const BYTE* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool AllZero(const BYTE* p, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

}  // namespace

// Rastrum wants a whole BMP file image: 24-bit, top-down (negative height),
// blue-green-red pixels, rows padded with zeros to 4 bytes.
bool BuildColorBmp(const BYTE* band, int32_t w, int32_t h, uint64_t stride, BYTE* file,
                   uint64_t fileSize) {
  const uint64_t pixelBytes = uint64_t{static_cast<uint32_t>(w)} * 3;
  if (file == band) {
    // In place: each row moves 54 bytes up, the last row first, through a
    // copy of the row (its old and new places overlap).
    HeapBytes row = AllocPageBuffer(pixelBytes, kNoFill);
    if (!row) return false;
    for (int32_t y = h - 1; y >= 0; --y) {
      BYTE* at = file + stride * static_cast<uint64_t>(y);
      std::memcpy(row.get(), at, pixelBytes);
      kov::SwapRedBlueRow(row.get(), at + kBmpHeaders, static_cast<uint32_t>(w));
      std::memset(at + kBmpHeaders + pixelBytes, 0, stride - pixelBytes);
    }
  } else {
    for (int32_t y = 0; y < h; ++y) {
      BYTE* out = file + kBmpHeaders + stride * static_cast<uint64_t>(y);
      kov::SwapRedBlueRow(band + stride * static_cast<uint64_t>(y), out, static_cast<uint32_t>(w));
      std::memset(out + pixelBytes, 0, stride - pixelBytes);
    }
  }
  // The headers last: in place they take the first row's old bytes.
  std::memset(file, 0, kBmpHeaders);
  file[0] = 'B';
  file[1] = 'M';
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  put32(2, static_cast<uint32_t>(fileSize));
  put32(10, kBmpHeaders);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(-h));
  file[26] = 1;
  file[28] = 24;
  put32(34, static_cast<uint32_t>(stride * static_cast<uint64_t>(h)));
  return true;
}

void UnbuildColorBmp(BYTE* band, int32_t w, int32_t h, uint64_t stride) {
  const uint64_t pixelBytes = uint64_t{static_cast<uint32_t>(w)} * 3;
  for (int32_t y = 0; y < h; ++y) {
    BYTE* at = band + stride * static_cast<uint64_t>(y);
    // Down 54 bytes, the first row first; a row's old and new places overlap.
    std::memmove(at, at + kBmpHeaders, pixelBytes);
    kov::SwapRedBlueRow(at, at, static_cast<uint32_t>(w));
  }
}

void FreeDeleter::operator()(void* p) const { std::free(p); }

HeapBytes AllocPageBuffer(uint64_t bytes, int fill) {
  if (bytes > kMaxPageBytes) return HeapBytes();
  HeapBytes buffer(static_cast<BYTE*>(std::malloc(bytes ? bytes : 1)));
  if (buffer && fill >= 0) std::memset(buffer.get(), fill, bytes);
  return buffer;
}

CPageImageCall::CPageImageCall(OEMPDEV* pdev, PDEVOBJ pdevobj, const char* className,
                               PBYTE pSrcBitmap, PBITMAPINFOHEADER header, DWORD callbackId)
    : m_pdev(pdev),
      m_pdevobj(pdevobj),
      m_className(className),
      m_band(pSrcBitmap),
      m_header(header),
      m_callbackId(callbackId),
      m_log(pdev ? pdev->m_bLogEnable : 0) {}

void CPageImageCall::Log(const char* format, ...) const {
  if (m_log == 0) return;
  char text[900];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  DrvLogPrintf(m_log, "[%s] [ImageProcessing] %s", m_className, text);
}

namespace {
CPrinter* PrinterOf(OEMPDEV* pdev) {
  return pdev && pdev->m_pOemUni ? pdev->m_pOemUni->m_pPrinter : nullptr;
}
}  // namespace

BYTE CPageImageCall::ReadByte(int id, BYTE fallback) const {
  CPrinter* printer = PrinterOf(m_pdev);
  BYTE value = fallback;
  if (printer == nullptr || printer->GetPropertyData(id, &value, 0) != 0) return fallback;
  return value;
}

int16_t CPageImageCall::ReadShort(int id, int16_t fallback) const {
  CPrinter* printer = PrinterOf(m_pdev);
  int16_t value = fallback;
  if (printer == nullptr || printer->GetPropertyData(id, &value, 0) != 0) return fallback;
  return value;
}

int32_t CPageImageCall::ReadInt(int id, int32_t fallback, int index) const {
  CPrinter* printer = PrinterOf(m_pdev);
  int32_t value = fallback;
  if (printer == nullptr || printer->GetPropertyData(id, &value, index) != 0) return fallback;
  return value;
}

float CPageImageCall::ReadFloat(int id, float fallback, int index) const {
  CPrinter* printer = PrinterOf(m_pdev);
  float value = fallback;
  if (printer == nullptr || printer->GetPropertyData(id, &value, index) != 0) return fallback;
  return value;
}

HalftoneSettings CPageImageCall::ReadHalftoneSettings() const {
  // The preset's record; a preset outside the table (-1 is "none") makes
  // every read fail, so the defaults stay.
  HalftoneSettings s;
  s.preset = ReadInt(PIDX_iPresetType, s.preset, 0);
  const int p = s.preset;
  s.halftoneMethod = ReadInt(PIDX_iHalftoneMethod, s.halftoneMethod, p);
  s.colorToGrayMethod = ReadInt(PIDX_iColorToGrayMethod, s.colorToGrayMethod, p);
  s.sharpening = ReadInt(PIDX_iSharpening, s.sharpening, p);
  s.brightness = ReadInt(PIDX_iBrightness, s.brightness, p);
  s.contrast = ReadInt(PIDX_iContrast, s.contrast, p);
  s.rgbMinValueRatio = ReadFloat(PIDX_fParaRGBMinValueRatio, s.rgbMinValueRatio, p);
  s.grayMethod = ReadInt(PIDX_iParaMethod, s.grayMethod, p);
  s.maxGray = ReadInt(PIDX_iParaMaxGray, s.maxGray, p);
  s.borderEnhance = ReadFloat(PIDX_fParaBorderEnhance, s.borderEnhance, p);
  s.brightEnhance = ReadFloat(PIDX_fParaBrightEnhance, s.brightEnhance, p);
  s.levels = ReadInt(PIDX_iParaLevel, s.levels, p);
  s.globalThreshold = ReadInt(PIDX_iParaGlobalThresh, s.globalThreshold, p);
  s.blockSize = ReadInt(PIDX_iParaBlockSize, s.blockSize, p);
  s.adjustValue = ReadInt(PIDX_iParaAdjustValue, s.adjustValue, p);
  s.lowThreshold = ReadInt(PIDX_iParaLowThreshold, s.lowThreshold, p);
  s.highThreshold = ReadInt(PIDX_iParaHighThreshold, s.highThreshold, p);
  s.backgroundGray = ReadInt(PIDX_iParaBackgroundGray, s.backgroundGray, p);
  s.threshold = ReadInt(PIDX_iParaThreshold, s.threshold, p);
  return s;
}

int CPageImageCall::DevModeOrientation() const {
  return m_pdevobj && m_pdevobj->pPublicDM ? m_pdevobj->pPublicDM->dmOrientation : 0;
}

void CPageImageCall::LogBand() const {
  if (m_log == 0) return;
  const DEVMODEW* dm = m_pdevobj ? m_pdevobj->pPublicDM : nullptr;
  std::string name;
  if (dm) name = kov::Utf16ToUtf8(std::u16string_view(dm->dmDeviceName,
                                                      kov::U16LenBounded(dm->dmDeviceName, 32)));
  Log("Printer Driver Name = %s", name.c_str());
  Log("Printer Driver Form Paper Width = %d", dm ? dm->dmPaperWidth : 0);
  Log("Printer Driver Form Paper Length = %d", dm ? dm->dmPaperLength : 0);
  Log("BitmapInfoHeader->biWidth= %d", m_header ? static_cast<int>(m_header->biWidth) : 0);
  Log("BitmapInfoHeader->biHeight= %d", m_header ? static_cast<int>(m_header->biHeight) : 0);
  Log("BitmapInfoHeader->biSizeImage= %d",
      m_header ? static_cast<int>(m_header->biSizeImage) : 0);
}

PageStep CPageImageCall::ComputeSizes() {
  if (m_header == nullptr || m_band == nullptr || m_header->biWidth <= 0 ||
      m_header->biHeight <= 0) {
    Log("Invalid band: no bits, no header, or no rows or columns.");
    return PageStep::kEnd;
  }
  m_width = m_header->biWidth;
  m_height = m_header->biHeight;
  m_bandBytes = m_header->biSizeImage;
  m_bytesOfWidth = (uint64_t{static_cast<uint32_t>(m_width)} + 31) / 32 * 4;
  m_bytesOfHeight = (uint64_t{static_cast<uint32_t>(m_height)} + 7) / 8;
  m_bytesOfBuffer = m_bytesOfWidth * static_cast<uint64_t>(m_height) * 2;
  return PageStep::kGoOn;
}

void CPageImageCall::LogSizes() const {
  Log("nBytesOfBuffer=%d,nBytesOfWidth=%d,nBytesOfHeight=%d", static_cast<int>(m_bytesOfBuffer),
      static_cast<int>(m_bytesOfWidth), static_cast<int>(m_bytesOfHeight));
}

void CPageImageCall::DumpMono(const BYTE* bits, uint64_t bytes, int32_t width, int32_t height,
                              uint32_t isPrint, bool releasePrinted) const {
  if (m_log == 0 || (isPrint == 1 && m_holdPrintedDump && !releasePrinted)) return;
  WCHAR name[MAX_PATH] = {};
  GetBmpName(m_pdev->m_szLogPath, name, isPrint);
  Log("Source bmp= %s", kov::Utf16ToUtf8(name).c_str());
  if (m_dumpForm == DumpForm::kRaw) {
    SaveRawData(bits, static_cast<uint32_t>(bytes), width, height, name);
    return;
  }
  WriteMonoBmpDump(bits, static_cast<uint32_t>(bytes), static_cast<uint32_t>(width),
                   static_cast<uint32_t>(height), name);
}

PageStep CPageImageCall::AllocWorkPage() {
  // The work page is sized for twice the 1-bit page, as the halftone output
  // may be copied into it whole; 1 = white until the inversion.
  m_workBytes = m_bytesOfBuffer;
  m_work = AllocPageBuffer(m_workBytes, 0xFF);
  if (!m_work) {
    Log("pBmpData malloc failed.");
    return PageStep::kNoMemory;
  }
  return PageStep::kGoOn;
}

PageStep CPageImageCall::BringBandIn(uint16_t colorDumpBits) {
  if (PageStep step = AllocWorkPage(); step != PageStep::kGoOn) return step;
  if (m_callbackId == 3) return HalftoneColorBand(colorDumpBits);
  if (m_callbackId == 1) return CopyMonoBand();
  return PageStep::kGoOn;  // no conversion for this id: a white page
}

PageStep CPageImageCall::CopyMonoBand() {
  // A band of another depth than its id announces would not fit the 1-bit
  // page (a 24-bit band is 24 times larger).
  if (m_header->biBitCount != 1) {
    Log("Unsupported bit depth: %d. Only 1-bit bands are taken with callback 1.",
        m_header->biBitCount);
    return PageStep::kEnd;
  }
  const uint64_t pageBytes = m_bytesOfWidth * static_cast<uint64_t>(m_height);
  const uint64_t count = m_bandBytes < pageBytes ? m_bandBytes : pageBytes;
  // An all-black band is what Unidrv hands over for a page it never drew on.
  if (AllZero(m_band, count)) std::memset(m_band, 0xFF, count);
  std::memcpy(m_work.get(), m_band, count);
  DumpMono(m_work.get(), count, m_width, m_height, 0);
  return PageStep::kGoOn;
}

void CPageImageCall::DumpColorSource(uint16_t colorDumpBits) const {
  if (m_log == 0) return;
  WCHAR name[MAX_PATH] = {};
  GetBmpName(m_pdev->m_szLogPath, name, 0);
  Log("Source bmp= %s", kov::Utf16ToUtf8(name).c_str());
  WriteColorBmpDump(m_band, static_cast<uint32_t>(m_bandBytes), static_cast<uint32_t>(m_width),
                    static_cast<uint32_t>(m_height), name,
                    colorDumpBits ? colorDumpBits : m_header->biBitCount);
}

PageStep CPageImageCall::CheckColorBand(uint64_t* stride) const {
  const uint16_t bitCount = m_header->biBitCount;
  Log("BitmapInfo: biBitCount=%d, biCompression=%d, biSizeImage=%d", bitCount,
      static_cast<int>(m_header->biCompression), static_cast<int>(m_header->biSizeImage));
  if (bitCount != 24) {
    Log("Unsupported bit depth: %d. Only 24-bit color are supported.", bitCount);
    return PageStep::kEnd;
  }
  *stride = (uint64_t{static_cast<uint32_t>(m_width)} * 24 + 31) / 32 * 4;
  const uint64_t imageBytes = *stride * static_cast<uint64_t>(m_height);
  if (m_bandBytes < imageBytes) {
    // The rows are read with the band's own stride; a band shorter than its
    // rows would be read past its end.
    Log("Band holds %llu bytes, fewer than its rows need (%llu).",
        static_cast<unsigned long long>(m_bandBytes), static_cast<unsigned long long>(imageBytes));
    return PageStep::kEnd;
  }
  return PageStep::kGoOn;
}

PageStep CPageImageCall::MakeRastrumInput(uint64_t stride, ColorBmp* bmp) {
  const uint64_t imageBytes = stride * static_cast<uint64_t>(m_height);
  bmp->size = kBmpHeaders + imageBytes;
  // ImageDataRec carries the size as a signed 32-bit value. Every byte is
  // written below.
  if (bmp->size > INT32_MAX) {
    Log("pBmpFileData malloc failed.");
    return PageStep::kNoMemory;
  }
  // A band whose buffer has room for the headers past its rows becomes the
  // BMP image itself: it is whitened for Unidrv afterwards anyway, and a
  // page-sized copy (tens of megabytes at 600 dpi) is spared.
  bmp->inBand = m_bandBytes >= bmp->size;
  if (!bmp->inBand) bmp->owned = AllocPageBuffer(bmp->size, kNoFill);
  bmp->data = bmp->inBand ? m_band : bmp->owned.get();
  if (bmp->data == nullptr || !BuildColorBmp(m_band, m_width, m_height, stride, bmp->data, bmp->size)) {
    Log("pBmpFileData malloc failed.");
    return PageStep::kNoMemory;
  }
  Log("24-bit BMP built: size=%d, width=%d, height=%d, dataOffset=%d", static_cast<int>(bmp->size),
      m_width, -m_height, kBmpHeaders);
  return PageStep::kGoOn;
}

int32_t CPageImageCall::RunRastrum(const HalftoneSettings& s, const ColorBmp& bmp,
                                   CGlobalDLL_Rastrum* rastrum, ImageDataRec* out) const {
  Log("Zdr_Rastrum entry.");
  int32_t blockSize = s.blockSize;
  const int32_t shorter = m_width < m_height ? m_width : m_height;
  if (blockSize >= shorter) {
    blockSize = shorter;
    Log("BlockSize adjusted to min dimension: %d", blockSize);
  }
  GrayParamRec gray{s.rgbMinValueRatio, s.grayMethod, s.maxGray};
  WaveletParamRec wavelet{s.borderEnhance, s.brightEnhance, s.levels};
  BrightContrastRec brightContrast{s.brightness, s.contrast};
  LocalBinarizeParamRec local{blockSize, s.adjustValue, s.lowThreshold, s.highThreshold};
  BackgroundParamRec background{s.backgroundGray, s.threshold};
  TrimParamRec trim{0, m_trimBottom ? 1u : 0u};
  Log("halftoneMethod= %d colorToGrayMethod= %d sharpening= %d", s.halftoneMethod,
      s.colorToGrayMethod, s.sharpening);
  Log("brightness= %d contrast= %d GlobalThreshold=%d", s.brightness, s.contrast,
      s.globalThreshold);
  Log("RGBMinValueRatio= %f method=%d MaxGray=%d", static_cast<double>(s.rgbMinValueRatio),
      s.grayMethod, s.maxGray);
  Log("BorderEnhance= %f BrightEnhance=%f levels=%d", static_cast<double>(s.borderEnhance),
      static_cast<double>(s.brightEnhance), s.levels);
  Log("BlockSize=%d AdjustValue=%d LowThreshold=%d HighThreshold=%d ", blockSize, s.adjustValue,
      s.lowThreshold, s.highThreshold);
  Log("BackgroundGray=%d threshold=%d", s.backgroundGray, s.threshold);

  ImageDataRec in{bmp.data, static_cast<int32_t>(bmp.size)};
  *out = ImageDataRec{nullptr, 0};
  const int32_t rc = rastrum->m_pfnImageProcess(
      &in, static_cast<uint32_t>(s.halftoneMethod), s.colorToGrayMethod, &gray,
      static_cast<uint32_t>(s.sharpening), &wavelet, &brightContrast,
      static_cast<uint32_t>(s.globalThreshold), &local, &background, &trim, out);
  Log("Zdr_Rastrum exit.");
  return rc;
}

PageStep CPageImageCall::TakeHalftoneOutput(CGlobalDLL_Rastrum* rastrum, ImageDataRec* out) {
  const BYTE* result = static_cast<const BYTE*>(out->data);
  // The pixel offset is the library's word; one that lies outside its own
  // output (or inside the headers) is not followed.
  const uint32_t dataOffset = result && out->size > static_cast<int32_t>(kBmpHeaders)
                                  ? ReadU32(result + kBmpFileHeader - 4)
                                  : 0;
  if (result == nullptr || out->size <= static_cast<int32_t>(kBmpHeaders) ||
      dataOffset < kBmpHeaders || dataOffset > static_cast<uint32_t>(out->size)) {
    Log("Processed image data is invalid.");
    if (out->data) rastrum->m_pfnImageDataDestroy(&out->data);
    return PageStep::kEnd;
  }
  if (m_takeHalftoneHeight) {
    // The output's height (bytes 22-25, negative for top-down rows); never
    // more rows than the band has, which the work page is sized for.
    const int64_t rows = static_cast<int32_t>(ReadU32(result + 22));
    const int64_t taken = rows < 0 ? -rows : rows;
    if (taken > 0 && taken < m_height) {
      m_height = static_cast<int32_t>(taken);
      m_header->biHeight = m_height;
      m_bytesOfHeight = (uint64_t{static_cast<uint32_t>(m_height)} + 7) / 8;
    }
  }
  const uint64_t outputBytes = static_cast<uint64_t>(out->size) - dataOffset;
  const uint64_t expected = m_bytesOfWidth * static_cast<uint64_t>(m_height);
  Log("Output BMP: width=%d, height=%d, bitCount=%d, dataOffset=%d, imageSize=%d",
      static_cast<int>(ReadU32(result + 18)), static_cast<int>(ReadU32(result + 22)),
      result[28] | (result[29] << 8), static_cast<int>(dataOffset),
      static_cast<int>(outputBytes));
  if (outputBytes < expected) {
    const uint64_t copied = outputBytes < m_workBytes ? outputBytes : m_workBytes;
    std::memcpy(m_work.get(), result + dataOffset, copied);
    Log("Warning: Output size mismatch. Expected=%d, Actual=%d, Copied=%d",
        static_cast<int>(expected), static_cast<int>(outputBytes), static_cast<int>(copied));
  } else {
    std::memcpy(m_work.get(), result + dataOffset, expected);
  }
  rastrum->m_pfnImageDataDestroy(&out->data);
  if (AllZero(m_work.get(), expected)) std::memset(m_work.get(), 0xFF, expected);
  return PageStep::kGoOn;
}

PageStep CPageImageCall::HalftoneColorBand(uint16_t colorDumpBits) {
  const HalftoneSettings s = ReadHalftoneSettings();
  DumpColorSource(colorDumpBits);
  uint64_t stride = 0;
  if (PageStep step = CheckColorBand(&stride); step != PageStep::kGoOn) return step;
  CGlobalDLL_Rastrum* rastrum = CGlobalDLL_Rastrum::GetInstance();
  if (rastrum == nullptr || !rastrum->m_pfnImageProcess || !rastrum->m_pfnImageDataDestroy ||
      !rastrum->m_pfnImageResize) {
    Log("Rastrum.dll load failed.:GetLastError:%d", static_cast<int>(GetLastError()));
    return PageStep::kEnd;
  }
  ColorBmp bmp;
  if (PageStep step = MakeRastrumInput(stride, &bmp); step != PageStep::kGoOn) return step;
  ImageDataRec out{nullptr, 0};
  const int32_t rc = RunRastrum(s, bmp, rastrum, &out);
  if (rc != RASTRUM_OK) {
    if (out.data) rastrum->m_pfnImageDataDestroy(&out.data);
    Log("Rastrum failed.:GetLastError:%d,retProcess:%d", static_cast<int>(GetLastError()), rc);
    // A call that ends here leaves the band to Unidrv as it came.
    if (bmp.inBand) UnbuildColorBmp(m_band, m_width, m_height, stride);
    return PageStep::kEnd;
  }
  const PageStep step = TakeHalftoneOutput(rastrum, &out);
  if (step != PageStep::kGoOn && bmp.inBand) UnbuildColorBmp(m_band, m_width, m_height, stride);
  return step;
}

PageStep CPageImageCall::InvertAndTurn(BYTE fill, bool turn, bool padRowsTo32,
                                       PreparedPage* page) {
  // Inverted rows up to a multiple of 8; a page of under 4 rows needs more
  // than the work page's size.
  const uint64_t paddedRows = RoundUp(static_cast<uint64_t>(m_height), 8);
  uint64_t reversedBytes = m_bytesOfWidth * paddedRows;
  if (reversedBytes < m_bytesOfBuffer) reversedBytes = m_bytesOfBuffer;
  // Rows past the page are cleared below, where the page is handed out.
  HeapBytes reversed = AllocPageBuffer(reversedBytes, kNoFill);
  if (!reversed) {
    Log("pBmpDataReversed malloc failed.");
    m_work.reset();
    return PageStep::kNoMemory;
  }
  PadAndInvert(m_work.get(), m_header, static_cast<int32_t>(m_bytesOfWidth * 8),
               static_cast<int32_t>(m_bytesOfHeight * 8), reversed.get(), fill);
  m_work.reset();

  if (!turn) {
    page->widthDots = static_cast<int32_t>(m_bytesOfWidth * 8);
    page->rows = m_height;
    page->rowBytes = m_bytesOfWidth;
    uint64_t need = reversedBytes;
    if (padRowsTo32) {
      const uint64_t padded = m_bytesOfWidth * RoundUp(static_cast<uint64_t>(m_height), 32);
      if (padded > need) need = padded;
    }
    if (need == reversedBytes) {
      m_page = std::move(reversed);
    } else {
      m_page = AllocPageBuffer(need, 0);
      if (!m_page) {
        Log("srcBmpData malloc failed.");
        return PageStep::kNoMemory;
      }
      std::memcpy(m_page.get(), reversed.get(), reversedBytes);
    }
    // Rows past the page (the padding to 8) never reach the printer.
    const uint64_t beyond = m_bytesOfWidth * static_cast<uint64_t>(m_height);
    std::memset(m_page.get() + beyond, 0, need - beyond);
    page->bits = m_page.get();
    DumpMono(page->bits, m_bytesOfWidth * static_cast<uint64_t>(m_height), page->widthDots,
             m_height, 1);
    return PageStep::kGoOn;
  }

  // Turned: w rows of the height rounded up to 32 dots. A short page (under
  // 16 rows) turns into more bytes than the work page's size.
  const uint64_t turnedRowBytes = (static_cast<uint64_t>(m_height) + 31) / 32 * 4;
  const uint64_t turnedRows =
      padRowsTo32 ? RoundUp(static_cast<uint64_t>(m_width), 32) : static_cast<uint64_t>(m_width);
  uint64_t turnedBytes = turnedRowBytes * turnedRows;
  if (turnedBytes < m_bytesOfBuffer) turnedBytes = m_bytesOfBuffer;
  m_page = AllocPageBuffer(turnedBytes, 0);
  if (!m_page) {
    Log("srcBmpData malloc failed.");
    return PageStep::kNoMemory;
  }
  // RotateLeft reads byte rows: the aligned rows packed tight.
  const uint64_t byteRow = (static_cast<uint64_t>(m_width) + 7) / 8;
  HeapBytes repack = AllocPageBuffer(byteRow * static_cast<uint64_t>(m_height), kNoFill);
  if (!repack) {
    Log("repack buffer malloc failed.");
    return PageStep::kNoMemory;
  }
  for (int32_t r = 0; r < m_height; ++r)
    std::memcpy(repack.get() + byteRow * static_cast<uint64_t>(r),
                reversed.get() + m_bytesOfWidth * static_cast<uint64_t>(r), byteRow);
  reversed.reset();
  RotateLeft(repack.get(), m_width, m_height, m_page.get());
  page->bits = m_page.get();
  page->widthDots = static_cast<int32_t>(turnedRowBytes * 8);
  page->rows = m_width;
  page->rowBytes = turnedRowBytes;
  DumpMono(page->bits, turnedRowBytes * static_cast<uint64_t>(m_width), m_height, m_width, 1);
  return PageStep::kGoOn;
}

void CPageImageCall::ReturnWhiteBand(PBYTE* ppbResult) {
  std::memset(m_band, 0xFF, m_bandBytes);
  if (ppbResult) *ppbResult = m_band;
}
