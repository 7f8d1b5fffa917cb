// The "Dithering" document page: chooses the halftone preset the renderer
// applies to 24-bit page images (or none, "System Default"), shows the
// preset's sample picture, deletes user presets and opens the parameter and
// preview dialog for the selected preset.
#pragma once

#include <string>

#include "barcode/barcodeui/pages/owned_page.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "barcode/barcodeui/window/window_kit.h"

class CDocPage_Dithering : public COwnedPage {
 public:
  explicit CDocPage_Dithering(COemUI& owner);
  ~CDocPage_Dithering() override;

  const MessageMap* GetMessageMap() const override;
  INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DoDataExchange() override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;

  void OnPresetSelChange();
  void OnAdvancedSettings();
  void OnListDoubleClick();
  void OnDeletePreset();

  // Stores a new user preset in the first free slot and lists it; the slot,
  // or -1 when slots 5 to 7 are taken (nothing stored).
  int AddUserPreset(const std::u16string& name, int kind);
  // Selects the entry of that slot and takes it as the preset in use.
  void SelectPresetByIndex(int slot);

  bool LibraryUnavailable() const { return m_libraryUnavailable; }
  HBITMAP Thumbnail() const { return m_thumbnail; }

 private:
  void FillPresetList();
  void RebuildEntries();
  // The first entry standing for the slot, -1 when none does.
  LRESULT EntryOfSlot(int slot) const;
  // A listed preset's thumbnail with the Advanced button (while the image
  // library is there); for the system default (-1) or no selection, neither.
  void ShowPresetPicture(int slot);
  void LoadPresetThumbnail(int slot);
  void ClearThumbnail();
  void RefreshTexts();
  int SelectedData() const;  // -2 when nothing is selected
  void TellSheet(UINT message);

  CListBox m_list;
  HBITMAP m_thumbnail = nullptr;
  bool m_libraryUnavailable = false;
  int m_baseline = -1;
};
