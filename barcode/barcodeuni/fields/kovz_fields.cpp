#include "barcode/barcodeuni/fields/kovz_fields.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "barcode/barcodeuni/drv_log.h"
#include "barcode/barcodeuni/global_dll.h"
#include "core/command/command_set_base.h"
#include "core/property/pidx.h"

namespace {

// Calculator modes of the linear symbologies (Strimo), by KOVZ type; 0 where
// no calculator is called.
constexpr int32_t kStrimoMode[] = {
    2,   // 0 EAN13
    1,   // 1 EAN8
    3,   // 2 UPCA
    4,   // 3 UPCE
    12,  // 4 I2OF5
    5,   // 5 CODE39
    9,   // 6 CODE128A
    10,  // 7 CODE128B
    11,  // 8 CODE128C
    13,  // 9 CODABAR
    8,   // 10 CODE128
    0,   // 11 POSTNET32
    0,   // 12 POSTNET37
    0,   // 13 POSTNET52
    14,  // 14 BOOKLAND
    7,   // 15 CODE93
    0,   // 16 PDF417
    0,   // 17 DATAMATRIX
    0,   // 18 MAXICODE
    0,   // 19 MSI
    6,   // 20 CODE39EXT
    16,  // 21 BOOKLAND5
    15,  // 22 BOOKLAND2
    0,   // 23 POSTNET62
};

// Text-field font letter by resident face id.
char FontLetter(uint32_t face) {
  struct Range {
    uint32_t first, last;
    char letter;
  };
  static constexpr Range kLetters[] = {
      {1, 1, '0'},   {32, 32, '0'}, {2, 11, 'A'},  {12, 21, 'B'}, {22, 31, 'C'}, {33, 42, 'D'},
      {43, 52, 'F'}, {53, 62, 'G'}, {63, 72, 'S'}, {73, 82, 'H'}, {83, 92, 'E'},
  };
  for (const Range& r : kLetters)
    if (face >= r.first && face <= r.last) return r.letter;
  return '0';
}

bool IsEanUpc(BYTE type) { return type <= kUPCE; }
bool IsLinear(BYTE type) {
  return (type >= kI2OF5 && type <= kCODE93) || (type >= kMSI && type <= kPOSTNET62);
}
bool IsPostalOrMsi(BYTE type) {
  return type == kPOSTNET32 || type == kPOSTNET37 || type == kPOSTNET52 || type == kMSI ||
         type == kPOSTNET62;
}

// POSTNET and MSI data reach the printer unescaped, without a calculator to
// check them: they must be digits, so no data can carry a format or control
// prefix into the command stream.
bool AllDigits(const std::string& data) {
  return !data.empty() &&
         std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; });
}

LONG ClampToField(int64_t v) {
  if (v < 0) return 0;
  if (v > INT32_MAX) return INT32_MAX;
  return static_cast<LONG>(v);
}

struct BarcodeSettings {
  BYTE type, checkDigit, rotation, xDimension, fontHeight, humanReadable, ratio;
  BYTE pdfNarrow, pdfRowHeight, pdfSecurity, pdfColumns, pdfRows;
  BYTE dmWidth, dmCellsA, dmCellsB, dmFormat, maxiMode, qrType, qrLevel, qrMask;
};

BarcodeSettings ReadBarcodeSettings(const OEMPDEV* pdev, int i) {
  BarcodeSettings s{};
  auto b = [&](int id) { return ReadProperty<BYTE>(pdev, id, i); };
  s.type = b(PIDX_bBarcodeType);
  s.checkDigit = b(PIDX_bCheckDigit);
  s.rotation = b(PIDX_bRotation);
  s.xDimension = b(PIDX_bXDimensions);
  s.fontHeight = b(PIDX_bFontHeight);
  s.humanReadable = b(PIDX_bHumanReadable);
  s.ratio = b(PIDX_bRatio);
  s.pdfNarrow = b(PIDX_bPDF417NarrowWidth);
  s.pdfRowHeight = b(PIDX_bPDF417SymbolHeight);
  s.pdfSecurity = b(PIDX_bPDF417Security);
  s.pdfColumns = b(PIDX_bPDF417Columns);
  s.pdfRows = b(PIDX_bPDF417Rows);
  s.dmWidth = b(PIDX_bDatamatrixWidth);
  s.dmCellsA = b(PIDX_bDatamatrixNoOfCellA);
  s.dmCellsB = b(PIDX_bDatamatrixNoOfCellB);
  s.dmFormat = b(PIDX_bDatamatrixFormatID);
  s.maxiMode = b(PIDX_bMaxicodeMode);
  s.qrType = b(PIDX_bQRType);
  s.qrLevel = b(PIDX_bQRErrorLevel);
  s.qrMask = b(PIDX_bQRMask);
  return s;
}

// Height h and gap g of the human-readable line, in dots, for module width m.
void HumanReadableSpace(BYTE type, BYTE mode, uint32_t m, uint32_t* h, uint32_t* g) {
  *h = 0;
  *g = 0;
  if (IsEanUpc(type) && mode == 1) {
    *h = m < 2 ? 9 * m : m == 2 ? 18 : (m / 3) * 28;
    *g = 5;
  } else if (IsLinear(type) && mode == 1) {
    if (m < 10) {
      *h = 9 * m;
      *g = 7;
    } else if (m == 10) {
      *h = 90;
      *g = 7;
    } else {
      *h = 90;
      *g = (m - 9) * 7;
    }
    if (type == kCODE128A || type == kCODE128B || type == kCODE128C || type == kCODE128) *g = 7;
  } else if (IsLinear(type) && mode == 2) {
    if (m < 10) {
      *h = 9 * m;
      *g = m == 2 ? 12 : m == 1 ? 11 : 2 * m + 9;
    } else if (m == 10) {
      *h = 90;
      *g = 29;
    } else {
      *h = 90;
      *g = 2 * m + 8;
    }
  }
}

}  // namespace

std::string EscapeFieldData(const char* text, uint32_t length) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  if (text == nullptr) return out;
  out.reserve(size_t{length} * 3);
  for (uint32_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '~' || c == '^' || c == '\\' || c < 0x20 || c == 0x7F) {
      out.push_back('\\');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool PlainFieldData(const std::string& data) {
  return std::none_of(data.begin(), data.end(), [](char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return c == '^' || c == '~' || c < 0x20 || c == 0x7F;
  });
}

void BuildTextField(const OEMPDEV* pdev, const CDeviceFontStore& store, DeviceFontRecord* record,
                    DWORD pageOffset) {
  if (record == nullptr || record->length == 0 || !store.IsDeviceFont(record->fontId)) return;
  char orientation = 'N';
  if (ReadProperty<SHORT>(pdev, PIDX_iOrientation) != 1) {
    // Landscape: the page is turned a quarter, and the field with it.
    orientation = 'B';
    const int32_t oldX = record->x;
    record->x = record->y;
    record->y = ClampToField(int64_t{pdev->m_stStocks.ulVertRes} - oldX);
  }
  const std::string data = EscapeFieldData(reinterpret_cast<const char*>(record->text.data()),
                                           record->length);
  PdevCommandSet(pdev)->SendTextField(
      record->x, ClampToField(int64_t{record->y} + pageOffset), FontLetter(record->fontId),
      orientation, record->width, static_cast<DWORD>(std::max(record->height, 0.0)),
      static_cast<DWORD>(data.size()), data.data());
}

FieldOrigin GetBarcodeOrigin(const OEMPDEV* pdev, uint32_t W, uint32_t H, int32_t x, int32_t y,
                             FieldRotation rotation, uint32_t S, HumanReadableMode mode) {
  // 64-bit signed arithmetic throughout: a record near the page's edge gives
  // a field at the edge, never one wrapped around to the far end.
  const int64_t T = pdev->m_stStocks.dwTop;
  const int64_t w = W, h = H, s = S, yy = y;
  int64_t X = x, Y = 0;
  switch (rotation) {
    case 1:
      Y = yy > h + s ? yy + T - h - s + w : T + w;
      X = int64_t{x} + h + (mode == 2 ? s : 0);
      break;
    case 2:
      if (mode == 2) {
        Y = yy >= h + s ? yy + T - h - s : T;
      } else if (mode == 1) {
        Y = yy >= s && yy >= h ? yy + T - h : T + s;
      } else {
        Y = yy >= h ? yy + T - h : T;
      }
      X = int64_t{x} + w;
      break;
    case 3:
      Y = yy > h + s ? yy + T - h - s : T;
      X = int64_t{x} + (mode == 1 ? s : 0);
      break;
    default:
      rotation = 0;
      if (mode == 2) {
        Y = yy >= h + s ? yy + T : T + h + s;
      } else if (mode == 1) {
        Y = yy >= s ? yy + T - s : T + h;
      } else {
        Y = yy + T;
      }
      break;
  }
  FieldOrigin origin;
  origin.rotation = rotation;
  if (ReadProperty<SHORT>(pdev, PIDX_iOrientation) == 2) {
    origin.rotation = static_cast<FieldRotation>((rotation + 1) % 4);
    const int64_t turnedX = Y - T;
    Y = int64_t{pdev->m_stStocks.ulVertRes} - X + pdev->m_stStocks.dwRight;
    X = turnedX;
  }
  origin.x = ClampToField(X);
  origin.y = ClampToField(Y);
  return origin;
}

namespace {

// What every kind of barcode field starts from: the page, its command set,
// the record's settings and text, and the record itself.
struct BarcodeFieldCall {
  const OEMPDEV* pdev;
  CCommandSetBase* commands;
  const BarcodeSettings& s;
  const DeviceFontRecord& record;
  const std::string& text;
};

// Module width in dots; doubled for the 2.5 ratio (byte arithmetic, as the
// setting is a byte). The 2D symbologies other than PDF417 take none.
BYTE ModuleWidth(const BarcodeSettings& s) {
  if (s.type == kPDF417) return static_cast<BYTE>(s.pdfNarrow + 1);
  if (s.type == kDATAMATRIX || s.type == kMAXICODE || s.type == kQR) return 0;
  const BYTE m = static_cast<BYTE>(s.xDimension + 1);
  return s.ratio == 2 ? static_cast<BYTE>(m * 2) : m;
}

double WideToNarrow(const BarcodeSettings& s) { return s.ratio == 0 ? 2.0 : s.ratio == 2 ? 2.5 : 3.0; }

bool IsTwoDimensional(BYTE type) {
  return type == kPDF417 || type == kDATAMATRIX || type == kMAXICODE || type == kQR;
}

FieldOrigin OriginOf(const BarcodeFieldCall& c, uint32_t W, uint32_t H) {
  return GetBarcodeOrigin(c.pdev, W, H, c.record.x, c.record.y, c.s.rotation, 0, 0);
}

// A calculator's input: the text and the symbology's parameters.
SymbolSizeInRec SizeInput(const std::string& data, int32_t param1, int32_t param2 = 0, int32_t param3 = 0) {
  SymbolSizeInRec in{};
  in.pData = data.c_str();
  in.iLength = static_cast<int32_t>(data.size());
  in.iParam1 = param1;
  in.iParam2 = param2;
  in.iParam3 = param3;
  return in;
}

// The symbol's size from a sibling's measure: in columns and rows, 0 x 0
// when the library is not there.
SymbolSizeOutRec MeasureSymbol(PFN_SymbolSize measure, const std::string& data, int32_t param1, int32_t param2,
                               int32_t param3) {
  const SymbolSizeInRec in = SizeInput(data, param1, param2, param3);
  SymbolSizeOutRec out{};
  if (measure) measure(&in, &out);
  return out;
}

void SendPdf417Field(const BarcodeFieldCall& c, BYTE m, const std::string& escaped) {
  const BarcodeSettings& s = c.s;
  const BYTE r = static_cast<BYTE>(s.pdfRowHeight + 1);
  const SymbolSizeOutRec out = MeasureSymbol(CGlobalDLL_Stackor::GetInstance()->m_pfnBarcodePDF417WidthHeight, c.text,
                                             s.pdfRows, s.pdfColumns, s.pdfSecurity);
  const uint32_t W = static_cast<uint32_t>(std::max(out.iWidth, 0)) * m;
  const uint32_t H = static_cast<uint32_t>(std::max(out.iHeight, 0)) * r;
  const FieldOrigin o = OriginOf(c, W, H);
  c.commands->SendPDF417(o.x, o.y, m, r, s.pdfSecurity, s.pdfColumns, s.pdfRows, o.rotation, 0,
                         static_cast<DWORD>(escaped.size()), escaped.data());
}

void SendDataMatrixField(const BarcodeFieldCall& c, const std::string& escaped) {
  const BarcodeSettings& s = c.s;
  const BYTE d = static_cast<BYTE>(s.dmWidth + 1);
  const SymbolSizeOutRec out =
      MeasureSymbol(CGlobalDLL_Tesselo::GetInstance()->m_pfnBarcodeDataMatrixWidthHeight, c.text, s.dmCellsA,
                    s.dmCellsB, s.dmCellsA == s.dmCellsB ? 1 : 2);
  const uint32_t W = static_cast<uint32_t>(std::max(out.iWidth, 0)) * d;
  const uint32_t H = static_cast<uint32_t>(std::max(out.iHeight, 0)) * d;
  const FieldOrigin o = OriginOf(c, W, H);
  c.commands->SendDataMatrix(o.x, o.y, o.rotation, d, 200, s.dmCellsA, s.dmCellsB,
                             static_cast<BYTE>(s.dmFormat + 1), static_cast<DWORD>(escaped.size()),
                             escaped.data());
}

void SendMaxiCodeField(const BarcodeFieldCall& c, const std::string& escaped) {
  static constexpr char kModes[] = {'0', '2', '3'};
  const char mode = c.s.maxiMode < 3 ? kModes[c.s.maxiMode] : '4';
  // A MaxiCode symbol has one size: 210 x 200 dots.
  const FieldOrigin o = OriginOf(c, 210, 200);
  c.commands->SendMaxiCode(o.x, o.y, static_cast<BYTE>(mode), static_cast<DWORD>(escaped.size()),
                           escaped.data());
}

void SendQrField(const BarcodeFieldCall& c, const std::string& escaped) {
  const BarcodeSettings& s = c.s;
  static constexpr char kLevels[] = {'H', 'M', 'Q', 'L'};
  const char level = s.qrLevel < 4 ? kLevels[s.qrLevel] : 'M';
  // The size is calculated for the data as the printer gets it: the error
  // level and the automatic input mode lead it.
  const std::string qrData = std::string(1, level) + "A," + c.text;
  // The side in modules; 0 when the library is not there.
  const SymbolSizeInRec in = SizeInput(qrData, s.qrType + 1);
  int32_t side = 0;
  if (PFN_QRSymbolSize measure = CGLOBALDLL_QREncode::GetInstance()->m_pfnQREncodeWidth) measure(&in, &side);
  const uint32_t z = static_cast<uint32_t>(s.xDimension + 1) * static_cast<uint32_t>(std::max(side, 0));
  const FieldOrigin o = OriginOf(c, z, z);
  c.commands->SendQRCode(o.x, o.y, static_cast<BYTE>(s.qrType + 1), static_cast<BYTE>(s.xDimension + 1),
                         static_cast<BYTE>(level), s.qrMask, static_cast<DWORD>(escaped.size()), escaped.data());
}

void SendTwoDimensionalField(const BarcodeFieldCall& c, BYTE m) {
  const std::string escaped = EscapeFieldData(c.text.data(), static_cast<uint32_t>(c.text.size()));
  switch (c.s.type) {
    case kPDF417: SendPdf417Field(c, m, escaped); break;
    case kDATAMATRIX: SendDataMatrixField(c, escaped); break;
    case kMAXICODE: SendMaxiCodeField(c, escaped); break;
    default: SendQrField(c, escaped); break;
  }
}

// A linear field's data as sent and its width in dots; false (logged) when
// the symbology refuses the text or no calculator is there.
bool LinearFieldData(const BarcodeFieldCall& c, BYTE m, std::string text, std::string* data, uint32_t* W) {
  const BarcodeSettings& s = c.s;
  const uint32_t log = c.pdev->m_bLogEnable;
  if (IsPostalOrMsi(s.type)) {
    if (!AllDigits(text)) {
      DrvLogPrintf(log, "[CDDIHook_KOVZ] [BuildBarcodeField] type %d refuses its data; left out.", s.type);
      return false;
    }
    *data = text;
    *W = 220;
    return true;
  }
  auto strimo = CGlobalDLL_Strimo::GetInstance()->m_pfnStrimo;
  if (strimo == nullptr) {
    DrvLogPrintf(log, "[CDDIHook_KOVZ] [BuildBarcodeField] no width calculator; left out.");
    return false;
  }
  int32_t checkDigit = 1;
  if (s.type == kI2OF5 || s.type == kCODE39 || s.type == kCODE39EXT) checkDigit = s.checkDigit;
  // Interleaved 2 of 5 encodes digit pairs: without a check digit an odd
  // count gets a leading zero.
  if (s.type == kI2OF5 && s.checkDigit == 0 && text.size() % 2 == 1) text.insert(0, 1, '0');
  std::vector<char> buffer(2 * text.size() + 5, '\0');
  Barcode1DInRec in{};
  Barcode1DOutRec out{};
  in.pData = text.c_str();
  in.iCheckDigit = checkDigit;
  in.iLength = static_cast<int32_t>(text.size());
  out.pBuffer = buffer.data();
  out.iLength = static_cast<int32_t>(buffer.size());
  // The field's wide-to-narrow ratio rides in bits 8-15 of the mode, in
  // tenths, so that the calculator counts the wide elements of Code 39,
  // 2 of 5 and Codabar as the printer draws them.
  const int32_t ratioTenths = static_cast<int32_t>(WideToNarrow(s) * 10 + 0.5);
  const int32_t result = strimo(kStrimoMode[s.type] | (ratioTenths << 8), &in, &out);
  if (result != 0 || out.iLength <= 0 || static_cast<size_t>(out.iLength) > buffer.size()) {
    DrvLogPrintf(log, "[CDDIHook_KOVZ] [BuildBarcodeField] type %d refuses its data (%d); left out.", s.type,
                 result);
    return false;
  }
  *data = s.type == kCODE128 ? EscapeFieldData(text.data(), static_cast<uint32_t>(text.size()))
                             : std::string(buffer.data(), static_cast<size_t>(out.iLength));
  // The other linear kinds are sent without ^FH: data that could start a
  // command or end the field is not sent at all.
  if (s.type != kCODE128 && !PlainFieldData(*data)) {
    DrvLogPrintf(log,
                 "[CDDIHook_KOVZ] [BuildBarcodeField] type %d data holds ^, ~ or a control "
                 "byte; left out.",
                 s.type);
    return false;
  }
  // The calculator counts modules; the field is that many module widths.
  *W = static_cast<uint32_t>(std::max(out.iWidth, 0)) * m;
  return true;
}

// EAN-13 and UPC fields start at their guard bars, which stand out beside
// the number system and check digits: the origin moves past them.
void MovePastGuardBars(BYTE type, BYTE m, uint32_t W, DWORD dwTop, FieldOrigin* o) {
  if (type == kEAN13) {
    if (o->rotation == 0) o->x = ClampToField(int64_t{o->x} + 9 * m);
    if (o->rotation == 3) o->y = ClampToField(int64_t{o->y} + 9 * m);
  } else if (type == kUPCA || type == kUPCE) {
    const int64_t a = 9 * m;
    const int64_t b = m <= 2 ? 7 * m : 15 * (m / 3) + 2 * m - 1;
    if (o->rotation == 0) {
      o->x = ClampToField(o->x + a);
    } else if (o->rotation == 1) {
      const int64_t t = int64_t{W} + dwTop + b;
      o->y = ClampToField(o->y < t ? t : o->y + b);
    } else if (o->rotation == 2) {
      o->x = ClampToField(o->x + b);
    } else {
      o->y = ClampToField(o->y + a);
    }
  }
}

}  // namespace

void BuildBarcodeField(const OEMPDEV* pdev, const CDeviceFontStore& store,
                       DeviceFontRecord* record, DWORD dwTop) {
  if (record == nullptr || record->length == 0 || !store.IsBarCodeFont(record->fontId)) return;
  const BarcodeSettings s = ReadBarcodeSettings(pdev, store.GetFontIndexInGroup(record->fontId));
  const std::string text(reinterpret_cast<const char*>(record->text.data()), record->length);
  const BYTE m = ModuleWidth(s);

  uint32_t h = 0, g = 0;
  HumanReadableSpace(s.type, s.humanReadable, m, &h, &g);
  if (s.fontHeight == 1) record->height = record->height > h + g ? record->height - h - g : 1.0;
  const DWORD B = static_cast<DWORD>(std::max(record->height, 0.0));
  if (s.type > kQR) return;

  const BarcodeFieldCall call{pdev, PdevCommandSet(pdev), s, *record, text};
  if (IsTwoDimensional(s.type)) {
    SendTwoDimensionalField(call, m);
    return;
  }
  std::string data;
  uint32_t W = 0;
  if (!LinearFieldData(call, m, text, &data, &W)) return;
  FieldOrigin o = GetBarcodeOrigin(pdev, W, B, record->x, record->y, s.rotation, h + g, s.humanReadable);
  MovePastGuardBars(s.type, m, W, dwTop, &o);
  if (data.empty()) return;
  call.commands->SendBarcode1D(s.type, o.x, o.y, m, WideToNarrow(s), B, o.rotation, s.humanReadable,
                               static_cast<DWORD>(data.size()), data.data(), 0);
}
