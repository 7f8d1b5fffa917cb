// The KOVZ command generator (field-oriented label language: format commands
// start with "^", control commands with "~", every field ends with "^FS") and
// its two variants, each of which replaces one operation.
#pragma once

#include "core/command/command_set_base.h"

// Generates the field-oriented label language: each override formats one complete command through
// command_text and hands it to the sink in a single write, so a rejected argument sends nothing.
// The two variants below each override one operation and otherwise inherit this class.
class CCommandSet_KOVZ : public CCommandSetBase {
 public:
  BYTE GetCommandSetType() const override { return 1; }
  DWORD GetDeviceFontNumber() const override { return 92; }

  int SendInitSequence() override;
  int SendFormatDelimiter(BYTE which) override;
  int SendLabelHome() override;
  int SendFieldOrigin(LONG x, LONG y) override;
  int SendFieldTypeset(LONG x, LONG y) override;
  int SetMediaTracking(BYTE paperType) override;
  int SetMediaType(BYTE mediaType, DWORD, DWORD) override;
  // In cutter mode with fewer than two copies the letter is chosen per page: 'C' when pageNumber
  // is a multiple of cutterGroup, 'T' otherwise (group 3: page 6 cuts, page 7 tears). A group of 0
  // is out of range.
  int SetPrintMode(BYTE mode, DWORD cutterGroup, DWORD pageNumber, DWORD copies) override;
  int SetPrintOrientation(BYTE rotate) override;
  int SetLabelReverse(BYTE on, DWORD width, DWORD height) override;
  int SetMirrorImage(BYTE on) override;
  int SetPrintSpeed(BYTE speed) override;
  int SetDarkness(BYTE darkness) override;
  int SetBackfeed(BYTE mode) override;
  int SendPause(BYTE pause) override;
  // The second number of "^PQ" and the override flag come from a table indexed by pause mode (0-3,
  // or any other) and copy case. For example, pause 2 with one copy outside cutter mode writes
  // "^PQ1,1,1,N".
  int SetPrintQuantity(DWORD copies, BYTE mode, DWORD cutterGroup, DWORD interval,
                       DWORD pageNumber, BYTE pause) override;
  int SelectCharacterSet() override;
  int SetDotsPerMillimeter() override;
  // Accepts -10..10 mm and writes the magnitude as three padded digits. For example, -2 mm at 203
  // dpi gives 15.98, truncated to 15, so "^LT-015".
  int SetLabelTop(double mm, DWORD dpi) override;
  int SetTearOffAdjust(double mm, DWORD dpi) override;
  int SetLabelShift(double mm, DWORD dpi, DWORD) override;
  int SetPrintWidth(DWORD width, DWORD, DWORD) override;
  int SetLabelLength(DWORD length, double, double, BYTE, DWORD) override;
  // Example: width 10 at 254 dpi gives 100 dots and thickness 50, so "^GB100,<height>,50".
  int SendGraphicBox(DWORD width, DWORD height, DWORD dpi) override;
  // dataBytes is ignored here. An unzipped graphic is stored as 000.GRF, RecallPageGraphic prints
  // it and DeleteStoredGraphic removes it.
  int SendGraphicHeader(DWORD totalBytes, DWORD bytesPerRow, DWORD dataBytes, BYTE zip) override;
  int DeleteStoredGraphic() override;
  int SendSetupCommit() override;
  int RecallPageGraphic() override;
  int SendFieldSeparator() override;
  int SendTextField(LONG x, LONG y, BYTE font, BYTE orientation, DWORD width, DWORD height,
                    DWORD length, const char* data) override;
  int SendBarcode1D(BYTE symbology, LONG x, LONG y, BYTE narrow, double ratio, DWORD height,
                    BYTE rotation, BYTE humanReadable, DWORD length, const char* data,
                    BYTE checkDigit) override;
  int SendPDF417(LONG x, LONG y, BYTE moduleWidth, BYTE rowHeight, BYTE security, BYTE columns,
                 BYTE rows, BYTE rotation, BYTE truncate, DWORD length, const char* data) override;
  int SendDataMatrix(LONG x, LONG y, BYTE rotation, BYTE moduleSize, BYTE quality, BYTE columns,
                     BYTE rows, BYTE format, DWORD length, const char* data) override;
  int SendMaxiCode(LONG x, LONG y, BYTE mode, DWORD length, const char* data) override;
  int SendQRCode(LONG x, LONG y, BYTE model, BYTE magnification, BYTE errorLevel, BYTE mask,
                 DWORD length, const char* data) override;
  int SendCancelAll(BYTE cancel) override;
};

// Models that store the uncompressed page graphic with its data count first.
class CCommandSet_KOVZ_DGK : public CCommandSet_KOVZ {
 public:
  // Only the unzipped header changes, to "~DGK000.GRF,dataBytes,totalBytes,bytesPerRow,". A zipped
  // graphic goes to the base.
  int SendGraphicHeader(DWORD totalBytes, DWORD bytesPerRow, DWORD dataBytes, BYTE zip) override;
};

// Models with one more speed code (18, sent as speed 1).
class CCommandSet_KOVZ_HVN : public CCommandSet_KOVZ {
 public:
  // 18 writes "^PR1,1". Every other value keeps the base range 2..14.
  int SetPrintSpeed(BYTE speed) override;
};
