#include "barcode/barcodeuni/fields/kova_fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "barcode/barcodeuni/fields/device_font_store.h"
#include "barcode/barcodeuni/drv_log.h"
#include "barcode/barcodeuni/global_dll.h"
#include "barcode/barcodeuni/kova1d/kova_1d_width.h"
#include "core/command/command_set_base.h"
#include "core/property/pidx.h"

namespace {

// Base character height in dots of each resident font group; groups 9 to 16
// are the sizes of the one scalable font and share a base.
constexpr LONG kKovaResidentFontBase[] = {
    12,  // group 0
    18,  // group 1
    29,  // group 2
    37,  // group 3
    45,  // group 4
    61,  // group 5
    69,  // group 6
    37,  // group 7
    33,  // group 8
    52,  // groups 9-16
};
constexpr DWORD kFontsPerGroup = 8;
constexpr DWORD kGroupCount = 17;

// KOVA barcode types (property 2023) as this file uses them.
enum KovaBarcodeType : BYTE {
  kCode39 = 0, kUpcA = 1, kUpcE = 2, kEan13 = 5, kEan8 = 6, kPostnet = 14,
  kLastLinear = 18, kMaxiCode = 19, kPDF417 = 20, kQR = 21,
};

// Symbology code of the width calculator by linear KOVA type 0-18.
constexpr int32_t kWidthCalculatorCode[] = {
    kKova1DCode39,           //  0 "CODE39 Regular"
    kKova1DUpcA,             //  1 "UPCA"
    kKova1DUpcE,             //  2 "UPCE"
    kKova1DItf25,            //  3 "ITF25"
    kKova1DCode128,          //  4 "CODE128"
    kKova1DEan13,            //  5 "EAN13"
    kKova1DEan8,             //  6 "EAN8"
    kKova1DCode39FullAscii,  //  7 "CODE39 Full ASCII"
    kKova1DCodabar,          //  8 "CODABAR"
    kKova1DIndustrial25,     //  9 "Industrial25"
    kKova1DTransport,        // 10 "TRANSPORT"
    kKova1DUpc2,             // 11 "UPC2"
    kKova1DUpc5,             // 12 "UPC5"
    kKova1DCode93,           // 13 "CODE93"
    kKova1DPostnet,          // 14 "POSTNET"
    kKova1DUccEan,           // 15 "UCC/EAN"
    kKova1DMatrix25Europe,   // 16 "Matric25(Europe)"
    kKova1DMatrix25Japan,    // 17 "Matric25(Japan)"
    kKova1DPost25China,      // 18 "POST25(China)"
};
static_assert(std::size(kWidthCalculatorCode) == kLastLinear + 1);

// The printer prints the digits of the EAN/UPC family 24 dots high under the
// bars and keeps 8 dots between; the other linear symbologies print their
// text 27 dots high with a gap of 5 (below) or 8 (above).
constexpr int64_t kEanTextHeight = 24;
constexpr int64_t kEanTextGap = 8;
constexpr int64_t kTextHeight = 27;
constexpr int64_t kTextGapBelow = 5;
constexpr int64_t kTextGapAbove = 8;
// Quiet zone of UPC-A and UPC-E, in modules.
constexpr int64_t kUpcQuietModules = 7;
// Nearest a rotated linear field may come to the label's edge, in dots.
constexpr int64_t kLinearEdgeMin = 3;

bool IsEanFamily(BYTE type) {
  return type == kUpcA || type == kUpcE || type == kEan13 || type == kEan8;
}

// Keeps a coordinate inside 0..limit.
LONG Clamp(int64_t value, ULONG limit) {
  return static_cast<LONG>(std::clamp<int64_t>(value, 0, std::min<int64_t>(limit, INT32_MAX)));
}

// The barcode font's settings that the fields use (one read each).
struct BarcodeFontSettings {
  BYTE type, checkDigit, rotation, xDimension, fontHeight, humanReadable, ratio;
  BYTE pdfNarrow, pdfRowHeight, pdfSecurity, pdfColumns, pdfRows, pdfTruncate;
  BYTE maxiMode, qrModel, qrLevel, qrMask;
};

BarcodeFontSettings ReadBarcodeFont(const OEMPDEV* pdev, int i) {
  BarcodeFontSettings s{};
  s.type = ReadProperty<BYTE>(pdev, PIDX_bBarcodeType, i);
  s.checkDigit = ReadProperty<BYTE>(pdev, PIDX_bCheckDigit, i);
  s.rotation = ReadProperty<BYTE>(pdev, PIDX_bRotation, i);
  s.xDimension = ReadProperty<BYTE>(pdev, PIDX_bXDimensions, i);
  s.fontHeight = ReadProperty<BYTE>(pdev, PIDX_bFontHeight, i);
  s.humanReadable = ReadProperty<BYTE>(pdev, PIDX_bHumanReadable, i);
  (void)ReadProperty<double>(pdev, PIDX_dbYDimensions, i);  // the record carries the height
  s.ratio = ReadProperty<BYTE>(pdev, PIDX_bRatio, i);
  s.pdfNarrow = ReadProperty<BYTE>(pdev, PIDX_bPDF417NarrowWidth, i);
  s.pdfRowHeight = ReadProperty<BYTE>(pdev, PIDX_bPDF417SymbolHeight, i);
  s.pdfSecurity = ReadProperty<BYTE>(pdev, PIDX_bPDF417Security, i);
  s.pdfColumns = ReadProperty<BYTE>(pdev, PIDX_bPDF417Columns, i);
  s.pdfRows = ReadProperty<BYTE>(pdev, PIDX_bPDF417Rows, i);
  s.pdfTruncate = ReadProperty<BYTE>(pdev, PIDX_bPDF417Truncate, i);
  s.maxiMode = ReadProperty<BYTE>(pdev, PIDX_bMaxicodeMode, i);
  s.qrModel = ReadProperty<BYTE>(pdev, PIDX_bQRType, i);
  s.qrLevel = ReadProperty<BYTE>(pdev, PIDX_bQRErrorLevel, i);
  s.qrMask = ReadProperty<BYTE>(pdev, PIDX_bQRMask, i);
  return s;
}

double RatioOf(BYTE setting) {
  switch (setting) {
    case 0: return 2.0;
    case 1: return 3.0;
    case 2: return 2.5;
    default: return 3.0;
  }
}

// Height of the human-readable band (text plus gap) of a linear type.
void HumanReadableBand(BYTE type, BYTE humanReadable, int64_t& text, int64_t& gap) {
  text = gap = 0;
  if (IsEanFamily(type)) {
    text = kEanTextHeight;
    gap = kEanTextGap;
  } else if (type <= kLastLinear && type != kPostnet) {
    if (humanReadable == 1) {
      text = kTextHeight;
      gap = kTextGapBelow;
    } else if (humanReadable == 2) {
      text = kTextHeight;
      gap = kTextGapAbove;
    }
  }
}

char MaxiCodeModeChar(BYTE mode) {
  switch (mode) {
    case 0: return '0';
    case 1: return '2';
    case 2: return '3';
    default: return '4';
  }
}

char QRLevelChar(BYTE level) {
  switch (level) {
    case 0: return 'H';
    case 1: return 'M';
    case 2: return 'Q';
    case 3: return 'L';
    default: return 'M';
  }
}

// The field's row: the label's height above the anchor.
LONG RowOf(const KovaFieldPage& page, LONG y) { return static_cast<LONG>(page.vertRes) - y; }

// False when the encoder refuses the data: nothing is sent.
bool SendLinear(CCommandSetBase& commands, const KovaFieldPage& page,
                const BarcodeFontSettings& s, const KovaFieldText& run, std::vector<BYTE>& out) {
  const BYTE narrow = static_cast<BYTE>(s.xDimension + 1);  // 255 + 1 wraps to 0: refused later
  const double ratio = RatioOf(s.ratio);
  int64_t text = 0, gap = 0;
  HumanReadableBand(s.type, s.humanReadable, text, gap);
  int64_t height = static_cast<int64_t>(std::max(0.0, std::trunc(run.height)));
  if (s.fontHeight == 1) height = height > text + gap ? height - text - gap : 1;

  BarcodeEncIn in{reinterpret_cast<const BYTE*>(run.text), s.checkDigit, run.length, narrow,
                  ratio};
  BarcodeEncOut encoded{out.data(), static_cast<DWORD>(out.size()), 0};
  const int32_t rc = CGlobalDLL_KOVA1DBarcodeEncSize::GetInstance()->EncodeWidth(
      kWidthCalculatorCode[s.type], &in, &encoded);
  const int64_t width = rc == 0 ? encoded.dwWidth : 0;
  KovaAnchor at = GetBarcodeAnchor(page, width, height + text + gap, run.x, run.y, run.top,
                                   s.rotation);
  if (s.type == kUpcA || s.type == kUpcE) {
    const int64_t quiet = kUpcQuietModules * narrow;
    switch (at.rotation) {
      case 0: at.x += quiet; break;
      case 1: {
        const int64_t least = int64_t{page.top} + width + quiet;
        at.y = at.y < least ? least : at.y + quiet;
        break;
      }
      case 2: at.x += quiet; break;
      case 3: at.y += quiet; break;
      default: break;
    }
  }
  if (rc != 0 || encoded.dwLength == 0) return false;

  // Without printed digits the EAN/UPC bars start where the digits would be.
  if (IsEanFamily(s.type) && s.humanReadable == 0) {
    switch (at.rotation) {
      case 0: at.y = at.y <= kEanTextHeight ? 0 : at.y - kEanTextHeight; break;
      case 1: at.x = at.x <= kEanTextHeight ? 0 : at.x - kEanTextHeight; break;
      case 2: at.y += kEanTextHeight; break;
      case 3: at.x += kEanTextHeight; break;
      default: break;
    }
  }
  LONG x = Clamp(at.x, page.horzRes);
  LONG row = RowOf(page, Clamp(at.y, page.vertRes));
  if (at.rotation == 3) x = std::max<LONG>(x, kLinearEdgeMin);
  if (at.rotation == 0) row = std::max<LONG>(row, kLinearEdgeMin);
  commands.SendBarcode1D(s.type, x, row, narrow, ratio, static_cast<DWORD>(height), at.rotation,
                         s.humanReadable, encoded.dwLength,
                         reinterpret_cast<const char*>(out.data()), s.checkDigit);
  return true;
}

}  // namespace

BYTE KovaResidentFontGroup(DWORD fontId) {
  if (fontId == 0) return 0;
  return static_cast<BYTE>(((fontId - 1) / kFontsPerGroup) % kGroupCount);
}

LONG KovaResidentFontBase(BYTE group) {
  return kKovaResidentFontBase[std::min<size_t>(group, std::size(kKovaResidentFontBase) - 1)];
}

KovaResidentMetrics ComputeKovaResidentMetrics(DWORD fontId, LONG top, LONG bottom) {
  const LONG base = KovaResidentFontBase(KovaResidentFontGroup(fontId));
  // The magnification comes from the box as drawn, also when it starts above
  // the page; a box upside down is magnification 1, like a flat one.
  int64_t m = (int64_t{bottom} - top) / base;
  if (m < 1) m = 1;
  if (top < 0) top = 0;
  KovaResidentMetrics metrics{};
  const double baseline = (static_cast<double>(top) / m + base) * m + 0.5;
  metrics.y = static_cast<LONG>(std::min(baseline, static_cast<double>(INT32_MAX)));
  metrics.width = static_cast<DWORD>(m);
  metrics.height = static_cast<double>(m);
  metrics.top = top;
  return metrics;
}

namespace {

// A control byte (0x00-0x1F, 0x7F) would end the label-format record (CR)
// or start a command (STX, SOH) in the middle of a field's data.
bool IsControlByte(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  return c < 0x20 || c == 0x7F;
}

}  // namespace

std::string KovaFieldData(const char* text, DWORD length) {
  std::string data(text ? text : "", text ? length : 0);
  std::replace_if(data.begin(), data.end(), IsControlByte, ' ');
  return data;
}

void SendKovaTextField(CCommandSetBase& commands, const KovaFieldPage& page, DWORD pageOffset,
                       const KovaFieldText& run) {
  const BYTE group = KovaResidentFontGroup(run.fontId);
  LONG column = 0;
  int64_t row = 0;
  char orientation = '1';
  if (page.orientation == 1) {
    column = Clamp(run.x, page.horzRes);
    row = RowOf(page, Clamp(run.y, page.vertRes));
  } else {
    // Landscape runs are printed turned: the surface's y is the column.
    orientation = '4';
    column = Clamp(run.y, page.vertRes);
    row = Clamp(run.x, page.horzRes);
  }
  const double height = std::trunc(run.height);
  const std::string data = KovaFieldData(run.text, run.length);
  commands.SendTextField(column, static_cast<LONG>(std::min<int64_t>(row + pageOffset, INT32_MAX)),
                         group, static_cast<BYTE>(orientation), run.width,
                         height > 0 ? static_cast<DWORD>(std::min(height, 4e9)) : 0,
                         static_cast<DWORD>(data.size()), data.data());
}

KovaAnchor GetBarcodeAnchor(const KovaFieldPage& page, int64_t w, int64_t h, LONG x, LONG y,
                            LONG top, BYTE rotation) {
  const int64_t marginTop = page.top;
  KovaAnchor at{};
  at.rotation = rotation;
  switch (rotation) {
    case 3:
      at.x = x;
      at.y = marginTop + top;
      break;
    case 2:
      at.x = int64_t{x} + w;
      at.y = marginTop + top;
      break;
    case 1:
      at.x = int64_t{x} + h;
      at.y = marginTop + w + top;
      break;
    default:
      // Upright: anchored at the box bottom, but never above the symbol's own
      // height (a negative bottom counts as above it).
      at.x = x;
      at.y = marginTop + (y < h ? h : y);
      break;
  }
  if (page.orientation == 2) {
    const int64_t turnedX = at.y - marginTop;
    const int64_t turnedY = int64_t{page.vertRes} - at.x + page.right;
    at.x = turnedX;
    at.y = turnedY;
    at.rotation = rotation == 3 ? 0 : rotation == 2 ? 3 : rotation == 1 ? 2 : 1;
  }
  return at;
}

void SendKovaBarcodeField(const OEMPDEV* pdev, CCommandSetBase& commands,
                          const KovaFieldPage& page, int fontIndex, const KovaFieldText& run) {
  const BarcodeFontSettings s = ReadBarcodeFont(pdev, fontIndex);
  if (s.type > kQR) return;
  // The calculators read the text up to a zero byte behind it.
  std::string text(run.text ? run.text : "", run.text ? run.length : 0);
  // A barcode's data cannot be changed like text: with a control byte in it
  // the field is left out.
  if (std::any_of(text.begin(), text.end(), IsControlByte)) {
    DrvLogPrintf(pdev->m_bLogEnable,
                 "[CDDIHook_KOVA] [SendKovaBarcodeField] data holds a control byte; left out.");
    return;
  }
  std::vector<BYTE> out(2 * size_t{run.length} + 5, 0);
  CGLOBALDLL_KOVA2DBarcodeEncSize* gaugor = CGLOBALDLL_KOVA2DBarcodeEncSize::GetInstance();

  if (s.type <= kLastLinear) {
    KovaFieldText zeroEnded = run;
    zeroEnded.text = text.c_str();
    if (!SendLinear(commands, page, s, zeroEnded, out))
      DrvLogPrintf(pdev->m_bLogEnable,
                   "[CDDIHook_KOVA] [SendKovaBarcodeField] type %d refuses its data; left out.",
                   static_cast<int>(s.type));
    return;
  }
  if (s.type == kPDF417) {
    const BYTE module = static_cast<BYTE>(s.pdfNarrow + 1);
    const BYTE rowHeight = static_cast<BYTE>(s.pdfRowHeight + 1);
    KovaPDF417InRec in{text.c_str(), static_cast<int32_t>(run.length), module, rowHeight,
                       s.pdfRows, s.pdfColumns, s.pdfSecurity, 1, 2,
                       s.pdfTruncate == 0 ? 1 : 0, 0};
    SymbolSizeOutRec size{0, 0};
    if (gaugor && gaugor->m_pfnPDF417EncodeWidthHeight)
      gaugor->m_pfnPDF417EncodeWidthHeight(&in, &size);
    const KovaAnchor at = GetBarcodeAnchor(page, size.iWidth, size.iHeight, run.x, run.y,
                                           run.top, s.rotation);
    commands.SendPDF417(Clamp(at.x, page.horzRes), RowOf(page, Clamp(at.y, page.vertRes)),
                        module, rowHeight, s.pdfSecurity, s.pdfColumns, s.pdfRows, at.rotation,
                        s.pdfTruncate, run.length, text.c_str());
    return;
  }
  if (s.type == kMaxiCode) {
    SymbolSizeOutRec size{0, 0};
    const SHORT dpi = ReadProperty<SHORT>(pdev, PIDX_iPrintQuality, 0);
    if (gaugor && gaugor->m_pfnMaxiCodeEncodeWidthHeight)
      gaugor->m_pfnMaxiCodeEncodeWidthHeight(dpi / 100 * 100, &size);
    const KovaAnchor at = GetBarcodeAnchor(page, size.iWidth, size.iHeight, run.x, run.y,
                                           run.top, s.rotation);
    commands.SendMaxiCode(Clamp(at.x, page.horzRes), RowOf(page, Clamp(at.y, page.vertRes)),
                          static_cast<BYTE>(MaxiCodeModeChar(s.maxiMode)), run.length,
                          text.c_str());
    return;
  }
  // QR: Gaugor sizes the data as the printer receives it, "<level>A," first.
  const char level = QRLevelChar(s.qrLevel);
  std::string data = std::string{level, 'A', ','} + text;
  KovaQRInRec in{data.c_str(), static_cast<int32_t>(data.size()),
                 static_cast<BYTE>(s.xDimension + 1), static_cast<BYTE>(s.qrModel + 1), 0};
  int32_t side = 0;
  if (gaugor && gaugor->m_pfnQREncodeWidth)
    gaugor->m_pfnQREncodeWidth(&in, &side);
  const KovaAnchor at = GetBarcodeAnchor(page, side, side, run.x, run.y, run.top, s.rotation);
  commands.SendQRCode(Clamp(at.x, page.horzRes), RowOf(page, Clamp(at.y, page.vertRes)),
                      static_cast<BYTE>(s.qrModel + 1), static_cast<BYTE>(s.xDimension + 1),
                      static_cast<BYTE>(level), s.qrMask, run.length, text.c_str());
}
