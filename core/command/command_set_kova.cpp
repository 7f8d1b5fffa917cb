// KOVA commands. Control commands are STX, text, CR; label-format records are
// plain lines ending with CR that address a field row first (the caller's y,
// then its x). Every operation hands its whole command, field data included,
// to the sink in one write; an argument out of range writes nothing and
// answers -9.
#include "core/command/command_set_kova.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/command/command_text.h"

using command_text::AppendFieldData;
using command_text::AppendFormat;
using command_text::FieldDataPresent;
using command_text::Format;
using command_text::MmToDots;
using command_text::WriteCommand;

namespace {

constexpr char kSoh = 0x01;
constexpr char kStx = 0x02;
constexpr char kEot = 0x04;
constexpr char kCr = 0x0D;

// Rotation digit of a field record by FieldRotation (0, 270, 180, 90
// degrees); any other value prints upright.
constexpr char kRotationDigit[] = {
    '1',  // 0: 0 degrees
    '4',  // 1: 270 degrees
    '3',  // 2: 180 degrees
    '2',  // 3: 90 degrees
};
char RotationDigit(BYTE rotation) {
  return rotation < std::size(kRotationDigit) ? kRotationDigit[rotation] : '1';
}

// Bar and module width characters, widths 1..24 in dots. Width 0 has no
// character: its zero byte would end the record.
constexpr char kWidthChar[] = {
    0,   '1', '2', '3', '4', '5', '6', '7', '8', '9',  //  0..9
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',  // 10..19
    'K', 'L', 'M', 'N', 'O',                           // 20..24
};
constexpr int kMaxWidth = 24;

// KOVA symbologies by BarcodeType (also the bit of capability 34008), with the
// names the barcode page shows and the record letter of SendBarcode1D (upper
// case with human-readable text, lower case without); the second letter is
// used when a check digit is asked for. The two-dimensional ones have no
// letter: their records are written by their own operations.
struct KovaSymbology {
  const char* name;
  char letter;
  char checkDigitLetter;
};
constexpr KovaSymbology kSymbologies[] = {
    /* 0*/ {"CODE39 Regular", 'A', 'H'},
    /* 1*/ {"UPCA", 'B', 'B'},
    /* 2*/ {"UPCE", 'C', 'C'},
    /* 3*/ {"ITF25", 'D', 'J'},
    /* 4*/ {"CODE128", 'E', 'E'},
    /* 5*/ {"EAN13", 'F', 'F'},
    /* 6*/ {"EAN8", 'G', 'G'},
    /* 7*/ {"CODE39 Full ASCII", 'A', 'H'},
    /* 8*/ {"CODABAR", 'I', 'I'},
    /* 9*/ {"Industrial25", 'K', 'K'},
    /*10*/ {"TRANSPORT", 'L', 'L'},
    /*11*/ {"UPC2", 'M', 'M'},
    /*12*/ {"UPC5", 'N', 'N'},
    /*13*/ {"CODE93", 'O', 'O'},
    /*14*/ {"POSTNET", 'P', 'P'},
    /*15*/ {"UCC/EAN", 'Q', 'Q'},
    /*16*/ {"Matric25(Europe)", 'R', 'R'},
    /*17*/ {"Matric25(Japan)", 'S', 'S'},
    /*18*/ {"POST25(China)", 'T', 'T'},
    /*19*/ {"MAXICODE", 0, 0},
    /*20*/ {"PDF417", 0, 0},
    /*21*/ {"QR", 0, 0},
};

// Media tracking by paper type (property 2008); each %c pair is STX, CR.
constexpr const char* kMediaTrackingCommand[] = {
    "%cj24040%c",             // 0: "Continuous"
    "%cj48000%c%cj24000%c",   // 1: "Mark Sensing"
    "%cj48080%c%cj24000%c",   // 2: "Web Sensing"
};

// Media type (property 2007), STX ... CR.
constexpr const char* kMediaTypeCommand[] = {
    "%cj28080%c",  // 0: "Thermal Transfer"
    "%cj28000%c",  // 1: "Thermal Direct"
};

// Print mode by operation mode (property 2004, bit of capability 34010),
// STX ... CR. Rewind and both unconfirmed modes share one setting.
constexpr const char* kPrintModeCommand[] = {
    "%cj23000%c",  // 0: "Cutter"
    "%cj23020%c",  // 1: "Tear Off"
    "%cj23010%c",  // 2: "Peel Off"
    "%cj23030%c",  // 3: "Rewind"
    "%cj23030%c",  // 4: "Tear Off(unconfirmed)"
    "%cj23030%c",  // 5: "Peel Off(unconfirmed)"
};

// A millimetre adjustment without range limit: the minus sign is written by
// the format, in front of the zero-padded dots of the magnitude.
int SendSignedAdjust(CCommandSetBase& set, const char* positive, const char* negative, double mm,
                     DWORD dpi) {
  int32_t dots = 0;
  if (!MmToDots(std::fabs(mm), dpi, dots)) return kOutOfRange;  // NaN, or too large
  return WriteCommand(set, Format(mm >= 0.0 ? positive : negative, {kStx, dots, kCr}));
}

// The label-format records of the fields end with CR after their data.
int SendFieldRecord(CCommandSetBase& set, std::string record, const char* data, DWORD length) {
  AppendFieldData(record, data, length);
  record += kCr;
  return WriteCommand(set, record);
}

}  // namespace

int CCommandSet_KOVA::SendInitSequence() {
  return WriteCommand(*this, Format("%cKIS%c%cD%c%cN%c%cA1%c",
                                    {kStx, kCr, kSoh, kCr, kStx, kCr, kStx, kCr}));
}

int CCommandSet_KOVA::SetMediaTracking(BYTE paperType) {
  if (paperType >= std::size(kMediaTrackingCommand)) return kOutOfRange;
  return WriteCommand(*this, Format(kMediaTrackingCommand[paperType], {kStx, kCr, kStx, kCr}));
}

int CCommandSet_KOVA::SetMediaType(BYTE mediaType, DWORD, DWORD) {
  if (mediaType >= std::size(kMediaTypeCommand)) return kOutOfRange;
  return WriteCommand(*this, Format(kMediaTypeCommand[mediaType], {kStx, kCr}));
}

int CCommandSet_KOVA::SetPrintMode(BYTE mode, DWORD, DWORD, DWORD) {
  if (mode >= std::size(kPrintModeCommand)) return kOutOfRange;
  return WriteCommand(*this, Format(kPrintModeCommand[mode], {kStx, kCr}));
}

int CCommandSet_KOVA::SetPrintOrientation(BYTE rotate) {
  return WriteCommand(*this, Format("%cu%d%c", {kStx, rotate, kCr}));
}

int CCommandSet_KOVA::SetLabelReverse(BYTE on, DWORD width, DWORD height) {
  // Only switching on has a command: a reverse-box record over the label.
  if (on != 1) return kOutOfRange;
  return WriteCommand(*this,
                      Format("%cA1%c1X1100000000000l%04d%04d%c", {kCr, kCr, width, height, kCr}));
}

int CCommandSet_KOVA::SetMirrorImage(BYTE on) {
  if (on != 1) return kOutOfRange;
  return WriteCommand(*this, Format("%cl%c", {kStx, kCr}));
}

int CCommandSet_KOVA::SetPrintSpeed(BYTE speed) {
  // Print, slew and back-up speed, each a letter 'A'..'T'.
  if (speed < 'A' || speed > 'T') return kOutOfRange;
  return WriteCommand(*this, Format("P%c%cS%c%cp%c%c", {speed, kCr, speed, kCr, speed, kCr}));
}

int CCommandSet_KOVA::SetDarkness(BYTE darkness) {
  if (darkness > 30) return kOutOfRange;
  return WriteCommand(*this, Format("H%02d%c", {darkness, kCr}));
}

int CCommandSet_KOVA::SetPrintQuantity(DWORD copies, BYTE, DWORD, DWORD, DWORD, BYTE) {
  return WriteCommand(*this, Format("Q%04d%c", {copies, kCr}));
}

int CCommandSet_KOVA::SetLabelTop(double mm, DWORD dpi) {
  return SendSignedAdjust(*this, "%cJY%04d%c", "%cJY-%04d%c", mm, dpi);
}

int CCommandSet_KOVA::SetTearOffAdjust(double mm, DWORD dpi) {
  return SendSignedAdjust(*this, "%cKf%02d%c", "%cKf-%02d%c", mm, dpi);
}

int CCommandSet_KOVA::SetLabelShift(double mm, DWORD dpi, DWORD) {
  return SendSignedAdjust(*this, "%cJX%04d%c", "%cJX-%04d%c", mm, dpi);
}

int CCommandSet_KOVA::SetPrintWidth(DWORD width, DWORD, DWORD) {
  return WriteCommand(*this, Format("%cKw%04d%c", {kStx, width, kCr}));
}

int CCommandSet_KOVA::SetLabelLength(DWORD length, double, double, BYTE, DWORD) {
  return WriteCommand(*this, Format("%cc%04d%c", {kStx, length, kCr}));
}

int CCommandSet_KOVA::SendSetupCommit() { return WriteCommand(*this, Format("%cL%c", {kStx, kCr})); }

int CCommandSet_KOVA::RecallPageGraphic() {
  // The end-of-data row of the run-length image, then "E" closes the label
  // format, which prints it.
  static constexpr char kImageEnd[] = {'\xFF', '\x0F', kCr, 'E', kCr};
  return Write(kImageEnd, sizeof kImageEnd);
}

int CCommandSet_KOVA::SendTextField(LONG x, LONG y, BYTE font, BYTE orientation, DWORD width,
                                    DWORD height, DWORD length, const char* data) {
  // A zero orientation byte would leave the record empty.
  if (orientation == 0) return kOutOfRange;
  if (!FieldDataPresent(data, length)) return kMissingPointer;
  // Fonts 0..8 are written as themselves with size 000; fonts from 9 on as
  // font 9 with the font number minus 9 as the size field. Height and width
  // multipliers are single digits, capped at 8.
  const int fontDigit = font < 9 ? font : 9;
  const int fontSize = font < 9 ? 0 : font - 9;
  const int heightDigit = height < 9 ? static_cast<int>(height) : 8;
  const int widthDigit = width < 9 ? static_cast<int>(width) : 8;
  return SendFieldRecord(*this,
                         Format("%c%d%d%d%03d%04d%04d",
                                {orientation, fontDigit, heightDigit, widthDigit, fontSize, y, x}),
                         data, length);
}

int CCommandSet_KOVA::SendBarcode1D(BYTE symbology, LONG x, LONG y, BYTE narrow, double ratio,
                                    DWORD height, BYTE rotation, BYTE humanReadable,
                                    DWORD length, const char* data, BYTE checkDigit) {
  std::string record;
  if (symbology < std::size(kSymbologies) && kSymbologies[symbology].letter != 0) {
    // Widths outside the table have no character; a zero character would end
    // the record before the data.
    if (narrow == 0 || narrow > kMaxWidth) return kOutOfRange;
    const double wide = std::trunc(narrow * ratio + 0.5);
    if (!(wide >= -2147483648.0 && wide <= 2147483647.0)) return kOutOfRange;  // NaN too
    // Wide widths wrap at a byte and saturate at the widest character.
    int wideWidth = static_cast<BYTE>(static_cast<int32_t>(wide));
    if (wideWidth > kMaxWidth) wideWidth = kMaxWidth;
    if (wideWidth == 0) return kOutOfRange;

    const KovaSymbology& entry = kSymbologies[symbology];
    char letter = checkDigit == 1 ? entry.checkDigitLetter : entry.letter;
    if (humanReadable == 0) letter = static_cast<char>(letter - 'A' + 'a');
    AppendFormat(record, "%c%c%c%c%03d%04d%04d",
                 {RotationDigit(rotation), letter, kWidthChar[wideWidth], kWidthChar[narrow],
                  std::min<DWORD>(height, 999), y, x});
  }
  if (!FieldDataPresent(data, length)) return kMissingPointer;
  return SendFieldRecord(*this, std::move(record), data, length);
}

int CCommandSet_KOVA::SendPDF417(LONG x, LONG y, BYTE moduleWidth, BYTE rowHeight,
                                 BYTE security, BYTE columns, BYTE rows, BYTE rotation,
                                 BYTE truncate, DWORD length, const char* data) {
  // A zero width or height has no character and would end the record.
  if (moduleWidth == 0 || rowHeight == 0) return kOutOfRange;
  if (!FieldDataPresent(data, length)) return kMissingPointer;
  const int width = std::min<int>(moduleWidth, kMaxWidth);
  const int height = std::min<int>(rowHeight, kMaxWidth);
  return SendFieldRecord(*this,
                         Format("%cZ%c%c%03d%04d%04d%c%d00%02d%02d%04d",
                                {RotationDigit(rotation), kWidthChar[width], kWidthChar[height],
                                 height, y, x, truncate != 0 ? 'T' : 'F', security, rows, columns,
                                 length}),
                         data, length);
}

int CCommandSet_KOVA::SendMaxiCode(LONG x, LONG y, BYTE, DWORD length, const char* data) {
  if (!FieldDataPresent(data, length)) return kMissingPointer;
  // EOT ends the message before the record's CR.
  std::string record = Format("1u77000%04d%04d", {y, x});
  AppendFieldData(record, data, length);
  record += kEot;
  record += kCr;
  return WriteCommand(*this, record);
}

int CCommandSet_KOVA::SendQRCode(LONG x, LONG y, BYTE model, BYTE magnification,
                                 BYTE errorLevel, BYTE mask, DWORD length, const char* data) {
  // A zero error-level byte would end the record before the data.
  if (errorLevel == 0) return kOutOfRange;
  if (!FieldDataPresent(data, length)) return kMissingPointer;
  const int size = std::min<int>(magnification, kMaxWidth);
  // The four-digit count covers everything after it up to the end of the data:
  // error level, mask digit (none for mask 9, automatic), "A," and the data.
  std::string record =
      mask != 9
          ? Format("1v00000%04d%04d%02d%d0%04d%c%dA,",
                   {y, x, size, model, length + 4, errorLevel, mask})
          : Format("1v00000%04d%04d%02d%d0%04d%cA,", {y, x, size, model, length + 3, errorLevel});
  return SendFieldRecord(*this, std::move(record), data, length);
}

int CCommandSet_KOVA::SetErrorReprint(BYTE on) {
  return WriteCommand(*this, Format("%cJE%d%c", {kStx, on, kCr}));
}

int CCommandSet_KOVA::SendJobEnd() {
  return WriteCommand(*this, Format("%cH%c%cKIR%c", {kStx, kCr, kStx, kCr}));
}

int CCommandSet_KOVA::BeginImageField() {
  // Opens the page's image field; the printers have always been sent four
  // zero bytes after its record, and the page-image data follows them.
  std::string record = Format("A2%c1Y1199900000000%c", {kCr, kCr});
  record.append(4, '\0');
  return WriteCommand(*this, record);
}

int CCommandSet_KOVA::SetPaperUnit(DWORD unit) {
  return WriteCommand(*this, Format(":%04d%c", {unit, kCr}));
}

int CCommandSet_KOVA::SetStopPosition(DWORD position) {
  if (position > 999) return kOutOfRange;
  return WriteCommand(*this, Format("%cf%03d%c", {kStx, position, kCr}));
}

int CCommandSet_KOVA::SetFeedAfterJob(DWORD feed) {
  if (feed > 999) return kOutOfRange;
  return WriteCommand(*this, Format("%cJP%03d%c", {kStx, feed, kCr}));
}

int CCommandSet_KOVA::SetFeedAfterJobMm(double mm, DWORD base, DWORD dpi) {
  if (base > 999) return kOutOfRange;
  int32_t dots = 0;
  if (!MmToDots(mm, dpi, dots)) return kOutOfRange;
  // The command takes three digits: a sum outside 0..999 cannot be sent.
  const int64_t feed = static_cast<int64_t>(dots) + base;
  if (feed < 0 || feed > 999) return kOutOfRange;
  return WriteCommand(*this, Format("%cJP%03d%c", {kStx, static_cast<int32_t>(feed), kCr}));
}
