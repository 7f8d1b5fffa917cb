// CDialogPage_Preview: the advanced parameters of one halftone preset with
// a live preview. Every change of a parameter recomputes the preset's sample
// picture through the image library (only when the values differ from the
// ones last previewed, compared with ParamBlocksEqual: integers exactly,
// floats within 0.01). OK writes the slot when its values changed; "Save As"
// stores them as a new user preset. Nothing is written before either.
//
// Ends with 1 (slot written or preset added), 0 (OK without change, Cancel)
// or 2 (Escape or the close box).
#pragma once

#include <cstdint>
#include <vector>

#include "barcode/barcodeui/halftone/int_edit.h"
#include "barcode/barcodeui/halftone/presets.h"
#include "barcode/barcodeui/window/image_scroll_view.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "barcode/barcodeui/window/window_kit.h"

class COemUI;
class CDocPage_Dithering;

// The preview area: the result at its natural size, scrolled and dragged in
// the image scroll view.
using CPreviewView = CImageScrollView;

class CDialogPage_Preview : public CDialog {
 public:
  CDialogPage_Preview(int slot, COemUI* owner, CDocPage_Dithering* page);
  ~CDialogPage_Preview() override;

  const MessageMap* GetMessageMap() const override;
  INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DoDataExchange() override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override { OnPreviewOK(); }
  void OnCancel() override { EndDialog(2); }

  void OnMethodChange();
  void OnScopeChange();
  void OnLevelsChange();
  void OnRestoreDefaults();
  void OnPreviewOK();
  void OnPreviewCancel() { EndDialog(0); }
  void OnSaveAs();

  const kov::halftone::PreviewParamBlock& Working() const { return m_working; }
  CPreviewView& View() { return m_view; }

 public:
  // One slider parameter's controls and range (preview_dialog.cpp).
  struct Slider;

 private:
  const Slider* SliderOfEdit(int id) const;
  const Slider* SliderOfTrackbar(HWND trackbar) const;
  void InitParamControls();
  void ApplyParamsToControls();
  void UpdateParamVisibility();
  void RunPreview();
  bool LoadSampleImage();
  void RestoreDefaultParams();
  void OnEditChange(const Slider& s);
  void OnEditKillFocus(const Slider& s);
  void OnParamHScroll(HWND trackbar);
  void SetValue(const Slider& s, int v);
  int Selection(int combo) const;
  int TrackPos(int trackbar) const;
  void RefreshTexts();
  CPrinter* Printer() const;

  CDocPage_Dithering* m_page;
  std::vector<uint8_t> m_source;  // the sample picture, a BMP file image
  int m_slot;
  COemUI* m_owner;
  CPreviewView m_view;
  CIntEdit m_brightnessEdit;
  CIntEdit m_contrastEdit;
  kov::halftone::PreviewParamBlock m_working;
  bool m_loaded = false;
  bool m_dirty = false;
  kov::halftone::PreviewParamBlock m_lastPreviewed;
  kov::halftone::PreviewParamBlock m_initial;
  UiTextTable m_texts;
};
