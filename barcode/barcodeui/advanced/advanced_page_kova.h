// The advanced page of KOVA printers: copies, speed, darkness, media type,
// paper-out mode with the paper-out unit count, and the top, paper-out
// distance and left offsets with their Default boxes; Calibrate and Other.
#pragma once

#include "barcode/barcodeui/advanced/advanced_page_base.h"
#include "barcode/barcodeui/advanced/other_dialogs.h"

class CDocPage_Advanced_KOVA : public AdvancedPageBase {
 public:
  explicit CDocPage_Advanced_KOVA(COemUI& owner);

  void DoDataExchange() override;
  const MessageMap* GetMessageMap() const override;
  BOOL OnInitDialog() override;

 protected:
  void FillControls() override;
  std::vector<OffsetLimits> LimitsOf(int offset) override;
  std::vector<int> KeptTexts() const override;

 private:
  void OnModeChange();
  void OnPaperUnitChange();
  void OnPaperUnitKillFocus();

  CEdit m_paperUnitField;
  CUpDown m_paperUnitUpDown;
  CDocDialog_Other_KOVA m_ownOtherDialog;
};

// The paper-out distance's limits in millimetres for a stored paper-out mode
// m, the vertical resolution R (dpi) and the feed bases of modes 4 and 5
// (dots): ±99 dots in modes 0 to 2; -F to 999 - F dots in modes 4 and 5 (F
// from the mode's base, so a base above 999 makes the upper limit
// negative); 0 to 0 otherwise, and for a resolution of 0.
OffsetLimits PaperOutDistanceLimits(int mode, unsigned resolution, unsigned tearOffFeed, unsigned peelOffFeed);
