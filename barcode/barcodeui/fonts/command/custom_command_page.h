// "Custom Command" (CDocPage_Custom_KOVZ, template 120): the eight custom
// commands, a start and an end command for each of the positions Document,
// Document(Data), Page and Page(Data). Every change is written into the
// handed-over DEVMODE at once and announced with PSM_CHANGED.
#pragma once

#include <string>

#include "barcode/barcodeui/fonts/command/command_text.h"
#include "barcode/barcodeui/pages/owned_page.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "barcode/barcodeui/window/window_kit.h"

// The property ids of one slot.
struct CustomCommandSlot {
  int mode, length, text;
};
// The slot of a position (0-3) and side (0 start, 1 end).
const CustomCommandSlot& CustomCommandSlotOf(int position, int side);
// Room of a custom command's text, terminator included.
constexpr int kCustomCommandTextBytes = 512;

class CDocPage_Custom_KOVZ : public COwnedPage {
 public:
  explicit CDocPage_Custom_KOVZ(COemUI& owner);
  ~CDocPage_Custom_KOVZ() override;

  BOOL OnInitDialog() override;
  INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  const MessageMap* GetMessageMap() const override;

  void OnPositionChange();
  void OnStartModeChange() { ModeChange(0); }
  void OnEndModeChange() { ModeChange(1); }
  void OnStartTextChange() { TextChange(0); }
  void OnEndTextChange() { TextChange(1); }
  void OnStartButton() { SideButton(0); }
  void OnEndButton() { SideButton(1); }
  LRESULT OnEnterInEdit(WPARAM wParam, LPARAM lParam);

  static constexpr int kPosition = 1097, kStartMode = 1100, kEndMode = 1101, kStartText = 1102, kEndText = 1103,
                       kStartButton = 1104, kEndButton = 1105, kSeparator = 1114;

 private:
  void Initialise();
  void ApplyTexts();
  void ShowSide(int side);
  void EnableSide(int side);
  void ModeChange(int side);
  void TextChange(int side);
  void SideButton(int side);
  int Position() const;
  int SideMode(int side) const;
  std::string StoredText(int position, int side) const;
  void SendChanged();

  CEdit_WithOutReturn m_edits[2];
  std::string m_copies[4][2];  // by position, start and end
};
