// The KOVA command generator (label language in which control commands start
// with STX and end with CR, and label-format records are plain lines ending
// with CR) and its RWO variant, which replaces the set-up commit.
#pragma once

#include "core/command/command_set_base.h"

// Operations not overridden here, such as SendFormatDelimiter, SendLabelHome, SendFieldOrigin,
// SetBackfeed, SendPause and SendCancelAll, still answer -1 from the base and write nothing.
class CCommandSet_KOVA : public CCommandSetBase {
 public:
  // Code 2 is the value stored as property 2076 for KOVA models; the RWO variant inherits it
  // unchanged.
  BYTE GetCommandSetType() const override { return 2; }
  // The 136 resident fonts are reported as property 3019.
  DWORD GetDeviceFontNumber() const override { return 136; }

  int SendInitSequence() override;
  int SetMediaTracking(BYTE paperType) override;
  int SetMediaType(BYTE mediaType, DWORD, DWORD) override;
  int SetPrintMode(BYTE mode, DWORD cutterGroup, DWORD pageNumber, DWORD copies) override;
  int SetPrintOrientation(BYTE rotate) override;
  int SetLabelReverse(BYTE on, DWORD width, DWORD height) override;
  int SetMirrorImage(BYTE on) override;
  int SetPrintSpeed(BYTE speed) override;
  int SetDarkness(BYTE darkness) override;
  int SetPrintQuantity(DWORD copies, BYTE mode, DWORD cutterGroup, DWORD interval,
                       DWORD pageNumber, BYTE pause) override;
  int SetLabelTop(double mm, DWORD dpi) override;
  int SetTearOffAdjust(double mm, DWORD dpi) override;
  int SetLabelShift(double mm, DWORD dpi, DWORD) override;
  int SetPrintWidth(DWORD width, DWORD, DWORD) override;
  int SetLabelLength(DWORD length, double, double, BYTE, DWORD) override;
  // KOVA commits its set-up with STX "L" CR; the RWO variant replaces only this operation.
  int SendSetupCommit() override;
  int RecallPageGraphic() override;
  int SendTextField(LONG x, LONG y, BYTE font, BYTE orientation, DWORD width, DWORD height,
                    DWORD length, const char* data) override;
  int SendBarcode1D(BYTE symbology, LONG x, LONG y, BYTE narrow, double ratio, DWORD height,
                    BYTE rotation, BYTE humanReadable, DWORD length, const char* data,
                    BYTE checkDigit) override;
  int SendPDF417(LONG x, LONG y, BYTE moduleWidth, BYTE rowHeight, BYTE security, BYTE columns,
                 BYTE rows, BYTE rotation, BYTE truncate, DWORD length, const char* data) override;
  int SendMaxiCode(LONG x, LONG y, BYTE mode, DWORD length, const char* data) override;
  int SendQRCode(LONG x, LONG y, BYTE model, BYTE magnification, BYTE errorLevel, BYTE mask,
                 DWORD length, const char* data) override;
  int SetErrorReprint(BYTE on) override;
  int SendJobEnd() override;
  int BeginImageField() override;
  int SetPaperUnit(DWORD unit) override;
  int SetStopPosition(DWORD position) override;
  int SetFeedAfterJob(DWORD feed) override;
  // This writes the same JP command as SetFeedAfterJob, but with the millimetre distance converted
  // to dots at dpi and added to base. The sum must stay within 0..999: for example, a base of 990
  // plus 20 dots answers -9.
  int SetFeedAfterJobMm(double mm, DWORD base, DWORD dpi) override;
};

// Models whose set-up is committed with STX "JLS" CR.
class CCommandSet_KOVA_RWO : public CCommandSet_KOVA {
 public:
  // The five command bytes go straight to Write without formatting, so, like every other
  // operation, the command reaches the sink in a single call.
  int SendSetupCommit() override;
};
