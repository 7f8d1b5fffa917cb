// "Command Font" (template 139): name, position, and the start (prefix) and
// end (postfix) command of one command font, each Empty, a file or an
// escaped command text. OK checks the name and the data lengths, appends
// the record for a new font and writes only what differs; the modal result
// is 1 when anything was written, else 0.
#pragma once

#include <memory>
#include <string>

#include "barcode/barcodeui/fonts/font_dialog_base.h"

// Room of a prefix or postfix in the record, terminator included.
constexpr int kCommandDataBytes = 524;

class CDocDialog_CMD : public FontDialogBase {
 public:
  CDocDialog_CMD(COemUI* context, int index, bool isNew);
  ~CDocDialog_CMD() override;

  BOOL OnInitDialog() override;
  const MessageMap* GetMessageMap() const override;
  BOOL PreTranslateMessage(MSG* msg) override;

  void OnOkButton() override;
  void OnStartModeChange() { RefreshSide(0); }
  void OnEndModeChange() { RefreshSide(1); }
  void OnStartButton() { SideButton(0); }
  void OnEndButton() { SideButton(1); }

  static constexpr int kName = 1275, kPosition = 1289, kStartMode = 1277, kStartData = 1278, kStartButton = 1279,
                       kEndMode = 1281, kEndData = 1282, kEndButton = 1283, kOk = 1314, kCancel = 1313;

 private:
  struct Side {
    int modeList, edit, button;
    BYTE loadedMode = 0;
    std::string loaded, working;
  };
  void RefreshSide(int side);
  void SideButton(int side);
  int SideMode(int side) const;

  BYTE m_position = 0;
  Side m_sides[2];
};
