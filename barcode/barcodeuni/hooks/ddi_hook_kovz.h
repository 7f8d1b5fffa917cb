// The KOVZ hook class: turns Unidrv's job events into the framing of a KOVZ
// command stream. One set-up format at the start of the document, one label
// format per page (opened at page start when graphic compression is on, at
// page end otherwise), the fields collected from text drawn in the driver's
// device fonts, the quantity and the end of the label, and the user's custom
// commands at eight places. The page graphic itself is the page-image
// object's, written between page start and page end.
#pragma once

#include "barcode/barcodeuni/fields/custom_command.h"
#include "barcode/barcodeuni/hooks/ddi_hook_base.h"
#include "barcode/barcodeuni/fields/device_font_store.h"

class CDDIHook_KOVZ : public CDDIHookBase {
 public:
  explicit CDDIHook_KOVZ(OEMPDEV* pdev);
  ~CDDIHook_KOVZ() override = default;

  BOOL OEMTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                  RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                  MIX mix) override;
  PIFIMETRICS OEMQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid) override;
  BOOL OEMStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) override;
  BOOL OEMEndDoc(SURFOBJ* pso, FLONG fl) override;
  BOOL OEMStartPage(SURFOBJ* pso) override;
  BOOL OEMSendPage(SURFOBJ* pso) override;
  BOOL OEMNextBand(SURFOBJ* pso, POINTL* pptl) override;

  // The page end: fields, quantity, end of label, custom commands. Returns 1.
  virtual int AchieveSendpageAndNextband();
  // Opens the label format; dwTop is the page offset. Returns 1.
  virtual int AchieveStartPage(DWORD dwTop);
  // One custom command place: its mode, text and length property ids.
  virtual void SendCustomCommand(int modeId, int textId, int lengthId);

  CDeviceFontStore& Store() { return m_Store; }

 protected:
  // The margin the page's fields are placed below: the top margin in
  // portrait, the right margin otherwise.
  DWORD PageOffset() const;
  // The document set-up (from the document-start custom command to the
  // second one); each value is logged after its command when log is not 0.
  void SendDocumentSetup(DWORD log);
  // The label opening of AchieveStartPage, its values logged when log is not 0.
  void OpenLabel(DWORD dwTop, DWORD log);
  // The page end from the page's records on: fields, custom commands, reverse
  // box, quantity, end of label, pause, the deletion of the stored page
  // graphic when asked, and the page-end custom command.
  void SendFieldsAndCloseLabel(DWORD offset, bool deleteStoredGraphic);
  // Sends the command-font records of one phase, emptying their places.
  void SendCommandFonts(std::vector<DeviceFontRecord*>& records, int phase);

  CDeviceFontStore m_Store;
};
