// KOVZ commands. Every operation builds its whole command (with its field
// data) and hands it to the sink in one write; an argument out of range
// writes nothing and answers -9.
#include "core/command/command_set_kovz.h"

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

// Field rotation letter by FieldRotation (0, 270, 180, 90 degrees); any other
// value prints upright.
constexpr char kRotationLetter[] = {
    'N',  // 0: 0 degrees
    'B',  // 1: 270 degrees
    'I',  // 2: 180 degrees
    'R',  // 3: 90 degrees
};
char RotationLetter(BYTE rotation) {
  return rotation < std::size(kRotationLetter) ? kRotationLetter[rotation] : 'N';
}

// Interpretation line and line-above flags by HumanReadableMode; other values
// print neither.
struct HumanReadableFlags {
  char line;
  char above;
};
constexpr HumanReadableFlags kHumanReadableFlags[] = {
    {'N', 'N'},  // 0: none
    {'Y', 'N'},  // 1: below the symbol
    {'Y', 'Y'},  // 2: above the symbol
};
HumanReadableFlags HumanReadable(BYTE mode) {
  return mode < std::size(kHumanReadableFlags) ? kHumanReadableFlags[mode]
                                                : HumanReadableFlags{'N', 'N'};
}

// How a symbology's 1D command is filled.
enum class BarcodeForm {
  kNone,     // drawn by another operation: only data and "^FS" are written
  kRotated,  // narrow, ratio, height, x, y, rotation, line, above
  kUpright,  // narrow, ratio, height, x, y, line, above (always upright)
  kPostal,   // narrow, x, y, rotation, height, line, above (no ratio)
};

// KOVZ symbologies by BarcodeType (also the bit of capability 34008), with the
// names the barcode page shows and the command of SendBarcode1D.
struct KovzSymbology {
  const char* name;
  const char* command;
  BarcodeForm form;
};
constexpr KovzSymbology kSymbologies[] = {
    /* 0*/ {"EAN13", "^BY%d,%.1f,%d^FT%d,%d^BE%c,,%c,%c^FD", BarcodeForm::kRotated},
    /* 1*/ {"EAN8", "^BY%d,%.1f,%d^FT%d,%d^B8%c,,%c,%c^FD", BarcodeForm::kRotated},
    /* 2*/ {"UPCA", "^BY%d,%.1f,%d^FT%d,%d^BU%c,,%c,%c^FD", BarcodeForm::kRotated},
    /* 3*/ {"UPCE", "^BY%d,%.1f,%d^FT%d,%d^B9%c,,%c,%c^FD", BarcodeForm::kRotated},
    /* 4*/ {"I2OF5", "^BY%d,%.1f,%d^FT%d,%d^B2%c,,%c,%c^FD", BarcodeForm::kRotated},
    /* 5*/ {"CODE39", "^BY%d,%.1f,%d^FT%d,%d^B3%c,N,,%c,%c^FD", BarcodeForm::kRotated},
    /* 6*/ {"CODE128A", "^BY%d,%.1f,%d^FT%d,%d^BC%c,,%c,%c^FD", BarcodeForm::kRotated},
    /* 7*/ {"CODE128B", "^BY%d,%.1f,%d^FT%d,%d^BC%c,,%c,%c^FD", BarcodeForm::kRotated},
    /* 8*/ {"CODE128C", "^BY%d,%.1f,%d^FT%d,%d^BC%c,,%c,%c^FD", BarcodeForm::kRotated},
    /* 9*/ {"CODABAR", "^BY%d,%.1f,%d^FT%d,%d^BK%c,N,,%c,%c,1,1^FD", BarcodeForm::kRotated},
    /*10*/ {"CODE128", "^BY%d,%.1f,%d^FT%d,%d^BC%c,,%c,%c,,A^FH\\^FD", BarcodeForm::kRotated},
    /*11*/ {"POSTNET32", "^BY%d^FT%d,%d^BZ%c,%d,%c,%c^FD", BarcodeForm::kPostal},
    /*12*/ {"POSTNET37", "^BY%d^FT%d,%d^BZ%c,%d,%c,%c^FD", BarcodeForm::kPostal},
    /*13*/ {"POSTNET52", "^BY%d^FT%d,%d^BZ%c,%d,%c,%c^FD", BarcodeForm::kPostal},
    /*14*/ {"BOOKLAND", "^BY%d,%.1f,%d^FT%d,%d^BS%c,,%c,%c^FD", BarcodeForm::kRotated},
    /*15*/ {"CODE93", "^BY%d,%.1f,%d^FT%d,%d^BA%c,,%c,%c^FD", BarcodeForm::kRotated},
    /*16*/ {"PDF417", "", BarcodeForm::kNone},
    /*17*/ {"DATAMATRIX", "", BarcodeForm::kNone},
    /*18*/ {"MAXICODE", "", BarcodeForm::kNone},
    /*19*/ {"MSI", "^BY%d,%.1f,%d^FT%d,%d^BMN,A,,%c,%c^FD", BarcodeForm::kUpright},
    /*20*/ {"CODE39EXT", "^BY%d,%.1f,%d^FT%d,%d^B3%c,N,,%c,%c^FD", BarcodeForm::kRotated},
    /*21*/ {"BOOKLAND5", "^BY%d,%.1f,%d^FT%d,%d^BS%c,,%c,%c^FD", BarcodeForm::kRotated},
    /*22*/ {"BOOKLAND2", "^BY%d,%.1f,%d^FT%d,%d^BS%c,,%c,%c^FD", BarcodeForm::kRotated},
    /*23*/ {"POSTNET62", "^BY%d^FT%d,%d^BZ%c,%d,%c,%c^FD", BarcodeForm::kPostal},
    /*24*/ {"QR", "", BarcodeForm::kNone},
};

// Media tracking letter by paper type (property 2008).
constexpr char kMediaTrackingLetter[] = {
    'N',  // 0: "Continuous"
    'M',  // 1: "Mark Sensing"
    'W',  // 2: "Web Sensing"
};

// Media type letter (property 2007).
constexpr char kMediaTypeLetter[] = {
    'T',  // 0: "Thermal Transfer"
    'D',  // 1: "Thermal Direct"
};

// Print mode letter by operation mode (property 2004, bit of capability
// 34010); 0 marks the modes KOVZ printers do not have. The cutter letter is
// decided per page (CutterLetter).
constexpr char kPrintModeLetter[] = {
    'T',  // 0: "Tear Off"
    'P',  // 1: "Peel Off"
    'R',  // 2: "Rewind"
    'A',  // 3: "Applicator"
    'C',  // 4: "Cutter"
    'D',  // 5: "Delayed Cutter"
    'F',  // 6: "RFID"
    0,    // 7: none
    0,    // 8: none
    'K',  // 9: "Kisok"
};
constexpr BYTE kCutterMode = 4;

// Back-feed letter by mode (property 2011).
constexpr char kBackfeedLetter[] = {'O', 'B', 'N', 'A'};

// Yes/no letter of the switch commands (label reverse, mirror).
constexpr char kSwitchLetter[] = {'N', 'Y'};

// With one copy per page only every cutter-group-th page is cut; the others
// are torn off. False when the group is 0 (no page can be placed in it).
bool IsCutPage(DWORD cutterGroup, DWORD pageNumber, bool& cut) {
  if (cutterGroup == 0) return false;
  cut = pageNumber % cutterGroup == 0;
  return true;
}

// Print quantity: what stands after the copies in "^PQ%d,%d,1,%c".
enum class QuantitySecond { kZero, kOne, kGroup, kInterval, kGroupIfCutter, kCutPage };
struct QuantityRule {
  QuantitySecond second;
  char override;  // the pause-override flag
};
// Rows by pause mode (0, 1, 2, 3, any other); columns: two or more copies,
// one copy in cutter mode, one copy in any other mode.
constexpr QuantityRule kQuantityRules[5][3] = {
    /*pause 0*/ {{QuantitySecond::kGroup, 'Y'}, {QuantitySecond::kCutPage, 'Y'}, {QuantitySecond::kZero, 'Y'}},
    /*pause 1*/ {{QuantitySecond::kGroup, 'Y'}, {QuantitySecond::kCutPage, 'Y'}, {QuantitySecond::kZero, 'Y'}},
    /*pause 2*/ {{QuantitySecond::kGroup, 'N'}, {QuantitySecond::kCutPage, 'N'}, {QuantitySecond::kOne, 'N'}},
    /*pause 3*/ {{QuantitySecond::kGroupIfCutter, 'N'}, {QuantitySecond::kCutPage, 'N'}, {QuantitySecond::kInterval, 'N'}},
    /*other  */ {{QuantitySecond::kZero, 'Y'}, {QuantitySecond::kZero, 'Y'}, {QuantitySecond::kZero, 'Y'}},
};

// "^LT" and "~TA": -10..10 mm, the minus sign written by the format in front
// of the zero-padded dots of the magnitude.
int SendSmallAdjust(CCommandSetBase& set, const char* positive, const char* negative, double mm,
                    DWORD dpi) {
  if (!(mm >= -10.0 && mm <= 10.0)) return kOutOfRange;  // NaN fails too
  int32_t dots = 0;
  if (!MmToDots(std::fabs(mm), dpi, dots)) return kOutOfRange;
  return WriteCommand(set, Format(mm >= 0.0 ? positive : negative, {dots}));
}

}  // namespace

int CCommandSet_KOVZ::SendInitSequence() {
  // Brings the control prefix back to "~" and the format prefix to "^"
  // whatever the printer was left with; the sequence starts with the byte 0x10.
  return WriteCommand(*this, Format("%cCT~~CD,~CC^~CT~", {0x10}));
}

int CCommandSet_KOVZ::SendFormatDelimiter(BYTE which) {
  if (which == 0) return WriteCommand(*this, "^XA");
  if (which == 1) return WriteCommand(*this, "^XZ");
  return kNotSupported;
}

int CCommandSet_KOVZ::SendLabelHome() { return WriteCommand(*this, "^LH0,0"); }

int CCommandSet_KOVZ::SendFieldOrigin(LONG x, LONG y) {
  return WriteCommand(*this, Format("^FO%d,%d", {x, y}));
}

int CCommandSet_KOVZ::SendFieldTypeset(LONG x, LONG y) {
  return WriteCommand(*this, Format("^FT%d,%d", {x, y}));
}

int CCommandSet_KOVZ::SetMediaTracking(BYTE paperType) {
  if (paperType >= std::size(kMediaTrackingLetter)) return kOutOfRange;
  return WriteCommand(*this, Format("^MN%c", {kMediaTrackingLetter[paperType]}));
}

int CCommandSet_KOVZ::SetMediaType(BYTE mediaType, DWORD, DWORD) {
  if (mediaType >= std::size(kMediaTypeLetter)) return kOutOfRange;
  return WriteCommand(*this, Format("^MT%c", {kMediaTypeLetter[mediaType]}));
}

int CCommandSet_KOVZ::SetPrintMode(BYTE mode, DWORD cutterGroup, DWORD pageNumber, DWORD copies) {
  if (mode >= std::size(kPrintModeLetter) || kPrintModeLetter[mode] == 0) return kOutOfRange;
  char letter = kPrintModeLetter[mode];
  if (mode == kCutterMode && copies < 2) {
    bool cut = false;
    if (!IsCutPage(cutterGroup, pageNumber, cut)) return kOutOfRange;
    letter = cut ? 'C' : 'T';
  }
  return WriteCommand(*this, Format("^MM%c", {letter}));
}

int CCommandSet_KOVZ::SetPrintOrientation(BYTE rotate) {
  if (rotate > 1) return kOutOfRange;
  return WriteCommand(*this, rotate == 1 ? "^POI" : "^PON");
}

int CCommandSet_KOVZ::SetLabelReverse(BYTE on, DWORD, DWORD) {
  if (on >= std::size(kSwitchLetter)) return kOutOfRange;
  return WriteCommand(*this, Format("^LR%c", {kSwitchLetter[on]}));
}

int CCommandSet_KOVZ::SetMirrorImage(BYTE on) {
  if (on >= std::size(kSwitchLetter)) return kOutOfRange;
  return WriteCommand(*this, Format("^PM%c", {kSwitchLetter[on]}));
}

int CCommandSet_KOVZ::SetPrintSpeed(BYTE speed) {
  // Print and slew speed both set to the same code.
  if (speed < 2 || speed > 14) return kOutOfRange;
  return WriteCommand(*this, Format("^PR%d,%d", {speed, speed}));
}

int CCommandSet_KOVZ::SetDarkness(BYTE darkness) {
  if (darkness > 30) return kOutOfRange;
  return WriteCommand(*this, Format("~SD%d", {darkness}));
}

int CCommandSet_KOVZ::SetBackfeed(BYTE mode) {
  if (mode >= std::size(kBackfeedLetter)) return kOutOfRange;
  return WriteCommand(*this, Format("~JS%c", {kBackfeedLetter[mode]}));
}

int CCommandSet_KOVZ::SendPause(BYTE pause) {
  // Only pause mode 1 pauses after each label; the others need no command.
  if (pause != 1) return kOk;
  return WriteCommand(*this, "^XA^PP^XZ");
}

int CCommandSet_KOVZ::SetPrintQuantity(DWORD copies, BYTE mode, DWORD cutterGroup,
                                       DWORD interval, DWORD pageNumber, BYTE pause) {
  const bool many = copies >= 2;
  const int column = many ? 0 : (mode == kCutterMode ? 1 : 2);
  const QuantityRule& rule = kQuantityRules[pause <= 3 ? pause : 4][column];
  DWORD second = 0;
  switch (rule.second) {
    case QuantitySecond::kZero: second = 0; break;
    case QuantitySecond::kOne: second = 1; break;
    case QuantitySecond::kGroup: second = cutterGroup; break;
    case QuantitySecond::kInterval: second = interval; break;
    case QuantitySecond::kGroupIfCutter:
      second = mode == kCutterMode ? cutterGroup : interval;
      break;
    case QuantitySecond::kCutPage: {
      bool cut = false;
      if (!IsCutPage(cutterGroup, pageNumber, cut)) return kOutOfRange;
      second = cut ? 1 : 0;
      break;
    }
  }
  return WriteCommand(*this,
                      Format("^PQ%d,%d,1,%c", {many ? copies : 1u, second, rule.override}));
}

int CCommandSet_KOVZ::SelectCharacterSet() { return WriteCommand(*this, "^CI0"); }

int CCommandSet_KOVZ::SetDotsPerMillimeter() { return WriteCommand(*this, "^JMA"); }

int CCommandSet_KOVZ::SetLabelTop(double mm, DWORD dpi) {
  return SendSmallAdjust(*this, "^LT%03d", "^LT-%03d", mm, dpi);
}

int CCommandSet_KOVZ::SetTearOffAdjust(double mm, DWORD dpi) {
  return SendSmallAdjust(*this, "~TA%03d", "~TA-%03d", mm, dpi);
}

int CCommandSet_KOVZ::SetLabelShift(double mm, DWORD dpi, DWORD) {
  if (!(mm >= -106.0 && mm <= 106.0)) return kOutOfRange;
  int32_t dots = 0;
  if (!MmToDots(mm, dpi, dots)) return kOutOfRange;
  return WriteCommand(*this, Format("^LS%d", {dots}));
}

int CCommandSet_KOVZ::SetPrintWidth(DWORD width, DWORD, DWORD) {
  return WriteCommand(*this, Format("^PW%d", {width}));
}

int CCommandSet_KOVZ::SetLabelLength(DWORD length, double, double, BYTE, DWORD) {
  return WriteCommand(*this, Format("^LL%04d", {length}));
}

int CCommandSet_KOVZ::SendGraphicBox(DWORD width, DWORD height, DWORD dpi) {
  // The reverse box. Its width is scaled by dpi / 25.4 whatever unit the
  // caller's width has; the product wraps at 32 bits before the division.
  // The thickness is half the width (rounded up), so the box is solid.
  const double boxWidth = static_cast<double>(static_cast<DWORD>(width * dpi)) / 25.4;
  const auto widthDots = static_cast<int32_t>(boxWidth);
  const auto thickness = static_cast<int32_t>((boxWidth + 1.0) * 0.5);
  return WriteCommand(*this, Format("^GB%d,%d,%d", {widthDots, height, thickness}));
}

int CCommandSet_KOVZ::SendGraphicHeader(DWORD totalBytes, DWORD bytesPerRow, DWORD, BYTE zip) {
  // zip: inline compressed graphic; otherwise stored as 000.GRF and recalled
  // at the end of the page.
  if (zip != 0)
    return WriteCommand(*this, Format("^GFA,%d,%d,%d,:Z64:", {totalBytes, totalBytes, bytesPerRow}));
  return WriteCommand(*this, Format("~DG000.GRF,%d,%d,", {totalBytes, bytesPerRow}));
}

int CCommandSet_KOVZ::DeleteStoredGraphic() { return WriteCommand(*this, "^XA^ID000.GRF^FS^XZ"); }

int CCommandSet_KOVZ::SendSetupCommit() { return WriteCommand(*this, "^JUS"); }

int CCommandSet_KOVZ::RecallPageGraphic() { return WriteCommand(*this, "^XG000.GRF,1,1^FS"); }

int CCommandSet_KOVZ::SendFieldSeparator() { return WriteCommand(*this, "^FS"); }

int CCommandSet_KOVZ::SendTextField(LONG x, LONG y, BYTE font, BYTE orientation, DWORD width,
                                    DWORD height, DWORD length, const char* data) {
  // A zero font or orientation byte would end the command inside "^A".
  if (font == 0 || orientation == 0) return kOutOfRange;
  if (!FieldDataPresent(data, length)) return kMissingPointer;
  // Font 'S' is the OCR-style font reached through "^G" rather than "^A".
  const char command = font == 'S' ? 'G' : 'A';
  std::string text = Format("^FT%d,%d^%c%c%c,%d,%d^FH\\^FD",
                            {x, y, command, font, orientation, height, width});
  AppendFieldData(text, data, length);
  text += "^FS";
  return WriteCommand(*this, text);
}

int CCommandSet_KOVZ::SendBarcode1D(BYTE symbology, LONG x, LONG y, BYTE narrow, double ratio,
                                    DWORD height, BYTE rotation, BYTE humanReadable,
                                    DWORD length, const char* data, BYTE) {
  if (!FieldDataPresent(data, length)) return kMissingPointer;
  const char rotationLetter = RotationLetter(rotation);
  const HumanReadableFlags flags = HumanReadable(humanReadable);
  std::string text;
  if (symbology < std::size(kSymbologies)) {
    const KovzSymbology& entry = kSymbologies[symbology];
    switch (entry.form) {
      case BarcodeForm::kNone: break;
      case BarcodeForm::kRotated:
        AppendFormat(text, entry.command,
                     {narrow, ratio, height, x, y, rotationLetter, flags.line, flags.above});
        break;
      case BarcodeForm::kUpright:
        AppendFormat(text, entry.command, {narrow, ratio, height, x, y, flags.line, flags.above});
        break;
      case BarcodeForm::kPostal:
        AppendFormat(text, entry.command,
                     {narrow, x, y, rotationLetter, height, flags.line, flags.above});
        break;
    }
  }
  AppendFieldData(text, data, length);
  text += "^FS";
  return WriteCommand(*this, text);
}

int CCommandSet_KOVZ::SendPDF417(LONG x, LONG y, BYTE moduleWidth, BYTE rowHeight,
                                 BYTE security, BYTE columns, BYTE rows, BYTE rotation, BYTE,
                                 DWORD length, const char* data) {
  if (!FieldDataPresent(data, length)) return kMissingPointer;
  std::string text = Format("^BY%d,%d^FT%d,%d^B7%c,%d,%d,%d,%d,N^FH\\^FD",
                            {moduleWidth, rowHeight, x, y, RotationLetter(rotation), rowHeight,
                             security, columns, rows});
  AppendFieldData(text, data, length);
  text += "^FS";
  return WriteCommand(*this, text);
}

int CCommandSet_KOVZ::SendDataMatrix(LONG x, LONG y, BYTE rotation, BYTE moduleSize,
                                     BYTE quality, BYTE columns, BYTE rows, BYTE format,
                                     DWORD length, const char* data) {
  if (!FieldDataPresent(data, length)) return kMissingPointer;
  std::string text = Format("^BY0,0^FT%d,%d^BX%c,%d,%d,%d,%d,%d^FH\\^FD",
                            {x, y, RotationLetter(rotation), moduleSize, quality, columns, rows,
                             format});
  AppendFieldData(text, data, length);
  text += "^FS";
  return WriteCommand(*this, text);
}

int CCommandSet_KOVZ::SendMaxiCode(LONG x, LONG y, BYTE mode, DWORD length, const char* data) {
  // A zero mode byte would end the command inside "^BD".
  if (mode == 0) return kOutOfRange;
  if (!FieldDataPresent(data, length)) return kMissingPointer;
  std::string text = Format("^BY0,0^FT%d,%d^BD%c^FH\\^FD", {x, y, mode});
  AppendFieldData(text, data, length);
  // "\04" is the hex escape of EOT under "^FH\": the end of the message.
  text += "\\04^FS";
  return WriteCommand(*this, text);
}

int CCommandSet_KOVZ::SendQRCode(LONG x, LONG y, BYTE model, BYTE magnification,
                                 BYTE errorLevel, BYTE, DWORD length, const char* data) {
  // A zero error-level byte would end the command before the data.
  if (errorLevel == 0) return kOutOfRange;
  if (!FieldDataPresent(data, length)) return kMissingPointer;
  // "A," after the error level: automatic data mode.
  std::string text =
      Format("^FT%d,%d^BQN,%d,%d^FH\\^FD%cA,", {x, y, model, magnification, errorLevel});
  AppendFieldData(text, data, length);
  text += "^FS";
  return WriteCommand(*this, text);
}

int CCommandSet_KOVZ::SendCancelAll(BYTE cancel) {
  if (cancel != 1) return kOutOfRange;
  return WriteCommand(*this, "~JA");
}
