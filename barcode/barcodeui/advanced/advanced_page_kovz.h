// The advanced page of KOVZ printers: copies, speed, darkness, media type,
// paper-out mode with the cutter's group quantity, and the top, tear-off and
// left offsets with their Default boxes; Calibrate and Other buttons.
#pragma once

#include "barcode/barcodeui/advanced/advanced_page_base.h"
#include "barcode/barcodeui/advanced/other_dialogs.h"

class CDocPage_Advanced_KOVZ : public AdvancedPageBase {
 public:
  explicit CDocPage_Advanced_KOVZ(COemUI& owner);

  void DoDataExchange() override;
  const MessageMap* GetMessageMap() const override;
  BOOL OnInitDialog() override;

 protected:
  void FillControls() override;
  std::vector<OffsetLimits> LimitsOf(int offset) override;
  std::vector<int> KeptTexts() const override;

 private:
  void OnModeChange();
  void OnGroupQuantityChange();
  void OnGroupQuantityKillFocus();

  CEdit m_groupQuantity;
  CDocDialog_Other_KOVZ m_ownOtherDialog;
};

// The variant of bitmap models: the same page without the offset block, the
// Other and the Calibrate buttons (hidden, still filled; the offsets keep
// their values).
class CDocPage_Advanced_Bitmap_KOVZ : public CDocPage_Advanced_KOVZ {
 public:
  explicit CDocPage_Advanced_Bitmap_KOVZ(COemUI& owner) : CDocPage_Advanced_KOVZ(owner) {}
  BOOL OnInitDialog() override;
};
