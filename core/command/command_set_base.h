// The command generator interface: one printer operation at a time turned into
// the bytes of one printer language and handed to the spooler in one write.
//
// Every model object owns one generator (KOVZ, its DGK and HVN variants, KOVA,
// its RWO variant) or falls back on the shared null generator. The rendering
// plug-in binds it to Unidrv's DrvWriteSpoolBuf at every EnablePDEV. Apart
// from that binding a generator keeps no state: the same operation with the
// same arguments always writes the same bytes.
//
// Results (CoreResult): 0 written; -1 the language has no such operation;
// -2 not bound; -8 the sink failed (or SendFile could not read its file);
// -9 an argument is out of range. -1 and -9 never reach the sink.
#pragma once

#include "core/property/property.h"
#include "platform/base/win_types.h"

// Unidrv's DrvWriteSpoolBuf: (PDEVOBJ, bytes, byte count), answering the bytes
// taken or a negative value on failure. The context stays opaque here so the
// core does not depend on the rendering plug-in's types.
using WriteSpoolBufProc = LONG (*)(void* pDevObj, void* pBuffer, DWORD cbSize);

class CCommandSetBase {
 public:
  CCommandSetBase() = default;
  CCommandSetBase(const CCommandSetBase&) = delete;
  CCommandSetBase& operator=(const CCommandSetBase&) = delete;
  virtual ~CCommandSetBase();

  // Language code stored as property 2076: 1 KOVZ, 2 KOVA, 0 null object.
  virtual BYTE GetCommandSetType() const = 0;
  // Resident device fonts of the language (property 3019); 0 here.
  virtual DWORD GetDeviceFontNumber() const;

  // Every operation below answers -1 and writes nothing unless a language
  // implements it. Positions are in dots; dpi is the print resolution.
  virtual int SendInitSequence();
  virtual int SendFormatDelimiter(BYTE which);  // 0 opens, 1 closes a format
  virtual int SendLabelHome();
  virtual int SendFieldOrigin(LONG x, LONG y);
  virtual int SendFieldTypeset(LONG x, LONG y);
  virtual int SetMediaTracking(BYTE paperType);  // 0 continuous, 1 mark, 2 web
  virtual int SetMediaType(BYTE mediaType, DWORD, DWORD);  // 0 transfer, 1 direct
  virtual int SetPrintMode(BYTE mode, DWORD cutterGroup, DWORD pageNumber, DWORD copies);
  virtual int SetPrintOrientation(BYTE rotate);  // 1 = rotated by 180 degrees
  virtual int SetLabelReverse(BYTE on, DWORD width, DWORD height);
  virtual int SetMirrorImage(BYTE on);
  virtual int SetPrintSpeed(BYTE speed);  // the language's own speed code
  virtual int SetDarkness(BYTE darkness);
  virtual int SetBackfeed(BYTE mode);
  virtual int SendPause(BYTE pause);
  virtual int SetPrintQuantity(DWORD copies, BYTE mode, DWORD cutterGroup, DWORD interval,
                               DWORD pageNumber, BYTE pause);
  virtual int SelectCharacterSet();
  virtual int SetDotsPerMillimeter();
  virtual int SetLabelTop(double mm, DWORD dpi);
  virtual int SetTearOffAdjust(double mm, DWORD dpi);
  virtual int SetLabelShift(double mm, DWORD dpi, DWORD);
  virtual int SetPrintWidth(DWORD width, DWORD, DWORD);
  virtual int SetLabelLength(DWORD length, double, double, BYTE, DWORD);
  virtual int SendGraphicBox(DWORD width, DWORD height, DWORD dpi);
  virtual int SendGraphicHeader(DWORD totalBytes, DWORD bytesPerRow, DWORD dataBytes, BYTE zip);
  virtual int DeleteStoredGraphic();
  virtual int SendSetupCommit();
  virtual int RecallPageGraphic();
  virtual int SendFieldSeparator();
  // Field operations append exactly `length` bytes of `data` unchanged.
  // rotation: 0 = 0, 1 = 270, 2 = 180, 3 = 90 degrees (other values as 0);
  // humanReadable: 0 none, 1 below, 2 above.
  virtual int SendTextField(LONG x, LONG y, BYTE font, BYTE orientation, DWORD width,
                            DWORD height, DWORD length, const char* data);
  virtual int SendBarcode1D(BYTE symbology, LONG x, LONG y, BYTE narrow, double ratio,
                            DWORD height, BYTE rotation, BYTE humanReadable, DWORD length,
                            const char* data, BYTE checkDigit);
  virtual int SendPDF417(LONG x, LONG y, BYTE moduleWidth, BYTE rowHeight, BYTE security,
                         BYTE columns, BYTE rows, BYTE rotation, BYTE truncate, DWORD length,
                         const char* data);
  virtual int SendDataMatrix(LONG x, LONG y, BYTE rotation, BYTE moduleSize, BYTE quality,
                             BYTE columns, BYTE rows, BYTE format, DWORD length,
                             const char* data);
  virtual int SendMaxiCode(LONG x, LONG y, BYTE mode, DWORD length, const char* data);
  virtual int SendQRCode(LONG x, LONG y, BYTE model, BYTE magnification, BYTE errorLevel,
                         BYTE mask, DWORD length, const char* data);
  virtual int SendCancelAll(BYTE cancel);
  virtual int SetErrorReprint(BYTE on);
  virtual int SendJobEnd();
  virtual int BeginImageField();
  virtual int SetPaperUnit(DWORD unit);
  virtual int SetStopPosition(DWORD position);
  virtual int SetFeedAfterJob(DWORD feed);
  virtual int SetFeedAfterJobMm(double mm, DWORD base, DWORD dpi);

  // Hands `count` bytes to the bound sink in one call (also for 0 bytes).
  // -2 when unbound, -8 when the sink answers negative, else 0; a short write
  // is not detected.
  int Write(const void* bytes, DWORD count);
  // Writes a whole file (ANSI path) with one Write; -8 when it cannot be
  // opened, sized or read in full.
  int SendFile(LPCSTR path);

  // Binds the sink; a null procedure leaves the previous binding in place,
  // as EnablePDEV binds only when Unidrv supplies DrvWriteSpoolBuf.
  void BindWriteSpoolBuf(void* pDevObj, WriteSpoolBufProc pfnWriteSpoolBuf) {
    if (pfnWriteSpoolBuf == nullptr) return;
    m_pDevObj = pDevObj;
    m_pfnWriteSpoolBuf = pfnWriteSpoolBuf;
  }

  // Public: the plug-in binds them at every EnablePDEV. Null = not bound.
  void* m_pDevObj = nullptr;
  WriteSpoolBufProc m_pfnWriteSpoolBuf = nullptr;
};

// The generator of a model without a language: type 0, no fonts, every
// operation -1.
class CCommandSet_Null : public CCommandSetBase {
 public:
  BYTE GetCommandSetType() const override { return 0; }
};

// The one null generator of the process (lives until unload).
CCommandSet_Null& SharedNullCommandSet();
