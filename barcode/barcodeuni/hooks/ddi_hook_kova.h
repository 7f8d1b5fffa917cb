// The hook class of the KOVA printers (property 2065 = 2): the framing of a
// KOVA command stream around Unidrv's job events.
//
//   StartDoc   printer set-up, once per document
//   StartPage  per-page set-up, the label format opened, its image field
//              opened (the page-image object writes the rows into it)
//   page end   the page's command-font texts, text and barcode fields, the
//              reverse box, the end of the image data and of the label
//   EndDoc     mirror again, feed after the job, job end
//
// The user's custom commands go out at eight places; on KOVA printers each one
// sent, each command-font prefix sent and each command-font output ends with
// a CR.
#pragma once

#include "barcode/barcodeuni/hooks/ddi_hook_base.h"
#include "barcode/barcodeuni/fields/device_font_store.h"

class CDDIHook_KOVA : public CDDIHookBase {
 public:
  explicit CDDIHook_KOVA(OEMPDEV* pdev);
  ~CDDIHook_KOVA() override = default;

  BOOL OEMTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                  RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                  MIX mix) override;
  PIFIMETRICS OEMQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid) override;
  BOOL OEMStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) override;
  BOOL OEMEndDoc(SURFOBJ* pso, FLONG fl) override;
  BOOL OEMStartPage(SURFOBJ* pso) override;
  BOOL OEMSendPage(SURFOBJ* pso) override;
  BOOL OEMNextBand(SURFOBJ* pso, POINTL* pptl) override;

  // The page end, after Unidrv's SendPage or NextBand. Always 1.
  virtual int AchieveSendpageAndNextband();
  // Nothing to do: the KOVA page start is complete in OEMStartPage. Always 1.
  virtual int AchieveStartPage(DWORD dwTop);
  // One custom command (mode id, text id, length id), followed by a CR when
  // it sent anything.
  virtual void SendCustomCommand(int modeId, int textId, int lengthId);

  CDeviceFontStore& Store() { return m_Store; }

 protected:
  CDeviceFontStore m_Store;
};
