// CImageScrollView: layout, painting and mouse handling (image_scroll_view.h).
#include "barcode/barcodeui/window/image_scroll_view.h"

#include <algorithm>

namespace {

constexpr int kBar = 15;            // bar thickness and arrow-button size
constexpr int kMinThumb = 10;
constexpr int kWheelStep = 30;      // pixels a notch
constexpr int kWheelNotch = 120;
constexpr int kMinArrowStep = 10;   // pixels of track

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
bool Inside(const RECT& r, POINT p) { return !Empty(r) && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The thumb's length and position on a track of the given length.
void PlaceThumb(int track, int visible, int picture, int offset, int maxOffset, int trackStart, int* length,
                int* position) {
  // Thumb length follows the visible share of the picture. For example, track 155, visible 185 and
  // picture 190 give 155 × 0.974 = 150; the position is the offset's share of the 5 pixels left,
  // added to the track start.
  const float ratio = static_cast<float>(visible) / static_cast<float>(picture);
  *length = std::max(kMinThumb, static_cast<int>(static_cast<float>(track) * ratio));
  // A maxOffset of 0 puts the thumb at the track start instead of dividing by zero.
  const float f = maxOffset == 0 ? 0.0f : static_cast<float>(offset) / static_cast<float>(maxOffset);
  *position = static_cast<int>(static_cast<float>(track - *length) * f) + trackStart;
}

void FillSolid(HDC dc, const RECT& r, int sysColor) {
  HBRUSH brush = CreateSolidBrush(GetSysColor(sysColor));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// The scroll bars' parts as every scroll bar draws them: 3-D arrow buttons
// and a raised thumb.
void DrawButton(HDC dc, const RECT& r, UINT direction) {
  if (Empty(r)) return;
  RECT button = r;
  DrawFrameControl(dc, &button, DFC_SCROLL, direction);
}

void DrawThumb(HDC dc, const RECT& r) {
  if (Empty(r)) return;
  FillSolid(dc, r, COLOR_BTNFACE);
  RECT thumb = r;
  DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
}

}  // namespace

CImageScrollView::~CImageScrollView() {
  if (m_bitmap) DeleteObject(m_bitmap);
}

void CImageScrollView::SetBitmap(HBITMAP bitmap) {
  // Passing the held bitmap again keeps it alive; any other bitmap held so far is deleted, since
  // the view owns it.
  if (m_bitmap && m_bitmap != bitmap) DeleteObject(m_bitmap);
  m_bitmap = bitmap;
  m_bitmapWidth = m_bitmapHeight = 0;
  BITMAP info{};
  // A bitmap whose size cannot be read counts as 0 × 0, so there are no bars and nothing is drawn.
  if (m_bitmap && GetObjectW(m_bitmap, sizeof info, &info)) {
    m_bitmapWidth = info.bmWidth;
    m_bitmapHeight = info.bmHeight;
  }
  RecalcLayout();
  Invalidate();
}

void CImageScrollView::Invalidate() {
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

RECT CImageScrollView::ImageArea() const {
  RECT area{};
  if (m_hWnd) GetClientRect(m_hWnd, &area);
  // Bars are taken off according to whether their tracks were laid out, so this area matches the
  // last RecalcLayout.
  if (!Empty(m_hTrack)) area.bottom -= kBar;
  if (!Empty(m_vTrack)) area.right -= kBar;
  return area;
}

void CImageScrollView::RecalcLayout() {
  RECT client{};
  if (m_hWnd) GetClientRect(m_hWnd, &client);
  const int cw = Width(client), ch = Height(client);
  m_hTrack = m_vTrack = m_leftButton = m_rightButton = m_upButton = m_downButton = RECT{};
  int aw = cw, ah = ch;
  bool needH = false, needV = false;
  // Each bar shrinks the room in the other direction, which can make the other bar needed. For
  // example, client 200 × 100 and picture 190 × 120: round 0 needs the vertical bar (width 185),
  // round 1 then needs the horizontal bar (height 85), and round 2 changes nothing and stops.
  // Three rounds suffice because each round either stops or adds a bar, and each bar is added
  // once.
  for (int round = 0; round < 3; ++round) {
    const bool h = m_bitmapWidth > aw, v = m_bitmapHeight > ah;
    if (h && !needH) ah -= kBar;
    if (v && !needV) aw -= kBar;
    if (h == needH && v == needV) break;
    needH = needH || h;
    needV = needV || v;
  }
  if (needH) {
    // With both bars, the horizontal track ends one bar earlier, leaving the bottom-right corner
    // square free.
    const int e = needV ? cw - 2 * kBar : cw - kBar;
    m_leftButton = {0, ch - kBar, kBar, ch};
    m_rightButton = {e, ch - kBar, e + kBar, ch};
    m_hTrack = {kBar, ch - kBar, e, ch};
  }
  if (needV) {
    const int e = needH ? ch - 2 * kBar : ch - kBar;
    m_upButton = {cw - kBar, 0, cw, kBar};
    m_downButton = {cw - kBar, e, cw, e + kBar};
    m_vTrack = {cw - kBar, kBar, cw, e};
  }
  // Offsets are clamped after every layout, so a larger window or a smaller picture pulls the view
  // back inside the picture.
  m_maxX = std::max(0, m_bitmapWidth - aw);
  m_maxY = std::max(0, m_bitmapHeight - ah);
  m_scrollX = std::min(m_scrollX, m_maxX);
  m_scrollY = std::min(m_scrollY, m_maxY);
  if (needH)
    PlaceThumb(Width(m_hTrack), aw, m_bitmapWidth, m_scrollX, m_maxX, m_hTrack.left, &m_hThumbLen, &m_hThumbPos);
  if (needV)
    PlaceThumb(Height(m_vTrack), ah, m_bitmapHeight, m_scrollY, m_maxY, m_vTrack.top, &m_vThumbLen, &m_vThumbPos);
}

void CImageScrollView::UpdateThumbs() {
  const RECT area = ImageArea();
  if (!Empty(m_hTrack))
    PlaceThumb(Width(m_hTrack), Width(area), m_bitmapWidth, m_scrollX, m_maxX, m_hTrack.left, &m_hThumbLen,
               &m_hThumbPos);
  if (!Empty(m_vTrack))
    PlaceThumb(Height(m_vTrack), Height(area), m_bitmapHeight, m_scrollY, m_maxY, m_vTrack.top, &m_vThumbLen,
               &m_vThumbPos);
}

int CImageScrollView::ArrowDelta(int trackLength, int thumbLength, int maxOffset) {
  // For example, track 400, thumb 100 and maxOffset 600: a step of 100 track pixels over a room of
  // 300 moves the picture 200 pixels.
  const int step = std::max(trackLength / 4, kMinArrowStep);
  const int room = trackLength - thumbLength;
  // A track with no room beside its thumb (a small window) has no ratio of
  // track to picture: the step then moves the picture itself.
  if (room <= 0) return std::max(1, step);
  return std::max(1, static_cast<int>(static_cast<double>(step) / room * maxOffset));
}

void CImageScrollView::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT client{};
  GetClientRect(m_hWnd, &client);
  FillSolid(dc, client, COLOR_BTNFACE);
  if (m_bitmap && m_bitmapWidth >= 1 && m_bitmapHeight >= 1) {
    const RECT area = ImageArea();
    // Only the picture from the offset onward, cut to the area, is copied; whatever it does not
    // cover keeps the button-face fill painted first.
    const int w = std::min(m_bitmapWidth - m_scrollX, Width(area));
    const int h = std::min(m_bitmapHeight - m_scrollY, Height(area));
    if (w > 0 && h > 0) {
      HDC memory = CreateCompatibleDC(dc);
      // The bitmap is selected into a memory DC for BitBlt, and the previous object is put back
      // before the DC is deleted, so the bitmap stays usable.
      HGDIOBJ old = SelectObject(memory, m_bitmap);
      BitBlt(dc, area.left, area.top, w, h, memory, m_scrollX, m_scrollY, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
    }
  }
  if (!Empty(m_hTrack)) {
    DrawButton(dc, m_leftButton, DFCS_SCROLLLEFT);
    DrawButton(dc, m_rightButton, DFCS_SCROLLRIGHT);
    FillSolid(dc, m_hTrack, COLOR_BTNFACE);
    DrawThumb(dc, {m_hThumbPos, m_hTrack.top, m_hThumbPos + m_hThumbLen, m_hTrack.bottom});
  }
  if (!Empty(m_vTrack)) {
    DrawButton(dc, m_upButton, DFCS_SCROLLUP);
    DrawButton(dc, m_downButton, DFCS_SCROLLDOWN);
    FillSolid(dc, m_vTrack, COLOR_BTNFACE);
    DrawThumb(dc, {m_vTrack.left, m_vThumbPos, m_vTrack.right, m_vThumbPos + m_vThumbLen});
  }
  EndPaint(m_hWnd, &ps);
}

void CImageScrollView::OnButtonDown(POINT p) {
  // Arrow moves change the offset through a full RecalcLayout, which clamps the offset and
  // re-places both thumbs.
  auto scrollTo = [this](int x, int y) {
    if (x == m_scrollX && y == m_scrollY) return;
    m_scrollX = x;
    m_scrollY = y;
    RecalcLayout();
    Invalidate();
  };
  // Hit tests run in order: arrow buttons, then thumbs, then the picture. The empty rectangles of
  // a bar that is not shown never match.
  if (Inside(m_leftButton, p)) {
    scrollTo(std::max(0, m_scrollX - ArrowDelta(Width(m_hTrack), m_hThumbLen, m_maxX)), m_scrollY);
  } else if (Inside(m_rightButton, p)) {
    scrollTo(std::min(m_maxX, m_scrollX + ArrowDelta(Width(m_hTrack), m_hThumbLen, m_maxX)), m_scrollY);
  } else if (Inside(m_upButton, p)) {
    scrollTo(m_scrollX, std::max(0, m_scrollY - ArrowDelta(Height(m_vTrack), m_vThumbLen, m_maxY)));
  } else if (Inside(m_downButton, p)) {
    scrollTo(m_scrollX, std::min(m_maxY, m_scrollY + ArrowDelta(Height(m_vTrack), m_vThumbLen, m_maxY)));
  } else if (!Empty(m_hTrack) &&
             Inside({m_hThumbPos, m_hTrack.top, m_hThumbPos + m_hThumbLen, m_hTrack.bottom}, p)) {
    // The thumb's place at press time is kept so the move handler can add the mouse's travel to
    // it.
    m_dragStart = p;
    m_hThumbAtStart = m_hThumbPos;
    m_hThumbDrag = true;
    // Capture keeps move and button-up messages coming while the mouse is outside the view, until
    // OnButtonUp releases it.
    SetCapture(m_hWnd);
  } else if (!Empty(m_vTrack) &&
             Inside({m_vTrack.left, m_vThumbPos, m_vTrack.right, m_vThumbPos + m_vThumbLen}, p)) {
    m_dragStart = p;
    m_vThumbAtStart = m_vThumbPos;
    m_vThumbDrag = true;
    SetCapture(m_hWnd);
  } else if (Inside(ImageArea(), p)) {
    // Panning keeps the press point and the offsets at press time; each move subtracts the mouse's
    // travel from them.
    m_panStart = p;
    m_offsetAtPanStart = {m_scrollX, m_scrollY};
    m_panDrag = true;
    SetCapture(m_hWnd);
  }
  // A click on a track beside its thumb does nothing.
}

void CImageScrollView::OnMouseMove(POINT p) {
  // A thumb dragged along its track: the offset follows its place on the
  // track's free length (none when the thumb fills the track).
  auto drag = [this](int at, int trackStart, int trackLength, int thumbLength, int* thumb, int maxOffset,
                     int* offset) {
    // The thumb is clamped to its track, from trackStart to where its far end meets the track's
    // end.
    int t = std::min(at, trackStart + trackLength - thumbLength);
    t = std::max(t, trackStart);
    if (t == *thumb) return;
    *thumb = t;
    const int room = trackLength - thumbLength;
    if (room > 0) {
      // For example, room 300, the thumb 150 past the track start and maxOffset 600 give q = 0.5
      // and offset 300. The thumb is set directly here, not through PlaceThumb.
      const float q = static_cast<float>(t - trackStart) / static_cast<float>(room);
      *offset = std::clamp(static_cast<int>(q * static_cast<float>(maxOffset)), 0, maxOffset);
    }
    Invalidate();
  };
  if (m_hThumbDrag) {
    drag(m_hThumbAtStart + (p.x - m_dragStart.x), m_hTrack.left, Width(m_hTrack), m_hThumbLen, &m_hThumbPos, m_maxX,
         &m_scrollX);
  } else if (m_vThumbDrag) {
    drag(m_vThumbAtStart + (p.y - m_dragStart.y), m_vTrack.top, Height(m_vTrack), m_vThumbLen, &m_vThumbPos, m_maxY,
         &m_scrollY);
  } else if (m_panDrag) {
    // Moving the mouse left (smaller p.x) raises the offset, so the picture follows the mouse.
    const int x = std::clamp(m_offsetAtPanStart.x + m_panStart.x - p.x, 0, m_maxX);
    const int y = std::clamp(m_offsetAtPanStart.y + m_panStart.y - p.y, 0, m_maxY);
    if (x == m_scrollX && y == m_scrollY) return;
    m_scrollX = x;
    m_scrollY = y;
    // The layout does not change while panning, so only the thumbs are re-placed.
    UpdateThumbs();
    Invalidate();
  }
}

void CImageScrollView::OnButtonUp() {
  // A button-up with no drag of this view's own leaves any capture alone.
  if (!m_hThumbDrag && !m_vThumbDrag && !m_panDrag) return;
  m_hThumbDrag = m_vThumbDrag = m_panDrag = false;
  ReleaseCapture();
}

void CImageScrollView::OnWheel(int delta) {
  const int notches = delta / kWheelNotch;  // toward zero: less than a notch does nothing
  // A positive delta (wheel pushed away) scrolls up: 240 is two notches, which moves 60 pixels
  // toward the top.
  const int y = std::clamp(m_scrollY - notches * kWheelStep, 0, m_maxY);
  if (y == m_scrollY) return;
  m_scrollY = y;
  UpdateThumbs();
  Invalidate();
}

LRESULT CImageScrollView::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Coordinates go through short so that points left of or above the client, which arrive while
  // the mouse is captured, stay negative.
  const POINT p{static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam))),
                static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)))};
  switch (msg) {
    case WM_SIZE:
      // A new size can add or drop bars, so the whole layout is redone.
      RecalcLayout();
      Invalidate();
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_LBUTTONDOWN:
      OnButtonDown(p);
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(p);
      return 0;
    case WM_LBUTTONUP:
      OnButtonUp();
      return 0;
    case WM_MOUSEWHEEL:
      // The wheel's delta is the signed high word of wParam.
      OnWheel(static_cast<short>(HIWORD(static_cast<std::uintptr_t>(wParam))));
      return 0;
  }
  return WndProcDefault(msg, wParam, lParam);
}
