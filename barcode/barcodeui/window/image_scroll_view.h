// CImageScrollView: one bitmap at its natural size in a child window, with
// scroll bars the view lays out, draws and operates itself. The picture moves
// by dragging it, by dragging a thumb, by the arrow buttons and by the mouse
// wheel; there is no zoom. It is attached to a control (the preview
// dialog's picture area) and paints everything itself with GDI.
//
// Geometry, in client pixels: bars and arrow buttons 15 thick, a thumb at
// least 10 long, the wheel moves 30 pixels a notch (120), an arrow moves the
// thumb by a quarter of its track (at least 10 pixels of track).
#pragma once

#include "barcode/barcodeui/window/window_kit.h"

class CImageScrollView : public CWnd {
 public:
  CImageScrollView() = default;
  ~CImageScrollView() override;

  // Takes the bitmap over (null: none), deleting the one held so far; the
  // offsets stay, clamped to the new picture.
  void SetBitmap(HBITMAP bitmap);
  HBITMAP Bitmap() const { return m_bitmap; }

  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // The state a test or the preview reads.
  POINT ScrollOffset() const { return {m_scrollX, m_scrollY}; }
  POINT MaxOffset() const { return {m_maxX, m_maxY}; }
  const RECT& HorizontalTrack() const { return m_hTrack; }
  const RECT& VerticalTrack() const { return m_vTrack; }
  int HorizontalThumb() const { return m_hThumbPos; }
  int VerticalThumb() const { return m_vThumbPos; }
  int HorizontalThumbLength() const { return m_hThumbLen; }
  int VerticalThumbLength() const { return m_vThumbLen; }
  // The part of the client the picture is drawn in (the bars left out).
  RECT ImageArea() const;

 private:
  void RecalcLayout();
  void UpdateThumbs();
  void Invalidate();
  void Paint();
  void OnButtonDown(POINT p);
  void OnMouseMove(POINT p);
  void OnButtonUp();
  void OnWheel(int delta);
  // An arrow's offset step: the track step expressed in picture pixels.
  static int ArrowDelta(int trackLength, int thumbLength, int maxOffset);

  HBITMAP m_bitmap = nullptr;
  int m_bitmapWidth = 0;
  int m_bitmapHeight = 0;
  int m_scrollX = 0;
  int m_scrollY = 0;
  int m_maxX = 0;
  int m_maxY = 0;
  RECT m_hTrack{};
  RECT m_vTrack{};
  int m_hThumbPos = 0;
  int m_vThumbPos = 0;
  int m_hThumbLen = 0;
  int m_vThumbLen = 0;
  bool m_hThumbDrag = false;
  bool m_vThumbDrag = false;
  POINT m_dragStart{};
  int m_hThumbAtStart = 0;
  int m_vThumbAtStart = 0;
  bool m_panDrag = false;
  POINT m_panStart{};
  POINT m_offsetAtPanStart{};
  RECT m_leftButton{};
  RECT m_rightButton{};
  RECT m_upButton{};
  RECT m_downButton{};
};
