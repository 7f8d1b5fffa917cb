// The property grid (see property_grid.h).
#include "platform/mfc/property_grid.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/base/strings.h"

namespace mfc {
namespace {

// Each group band and each row is this many pixels tall. The expand box and the band's text are
// placed from it. Paint moves down by this amount for every band and every shown row.
constexpr int kRowHeight = 18;
// Paint keeps this many pixels at the bottom of the client area for the description pane. The list
// stops at client.bottom minus 60.
constexpr int kDescriptionHeight = 60;  // the name and three lines of description

// Maps each bound grid window to its object. It is allocated once and never deleted, so it is
// never destroyed during static destruction.
std::map<HWND, CMFCPropertyGridCtrl*>& Grids() {
  static auto* grids = new std::map<HWND, CMFCPropertyGridCtrl*>();
  return *grids;
}
// Guards Grids(). FromHandle, SubclassDlgItem and the destructor each take it before touching the
// map.
std::mutex& GridsLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

}  // namespace

std::u16string PropertyValue::ToText() const {
  // An integer row shows its number in decimal, for example -42 gives u"-42". A text row shows its
  // text unchanged.
  return isInt ? kov::Utf8ToUtf16(std::to_string(number)) : text;
}

CMFCPropertyGridProperty::CMFCPropertyGridProperty(std::u16string groupName)
    : m_group(true), m_name(std::move(groupName)) {}

CMFCPropertyGridProperty::CMFCPropertyGridProperty(std::u16string name, PropertyValue value,
                                                   std::u16string description, DWORD_PTR data)
    : m_name(std::move(name)), m_value(std::move(value)), m_description(std::move(description)), m_data(data) {}

void CMFCPropertyGridProperty::AddSubItem(CMFCPropertyGridProperty* row) {
  // A null row is ignored. Otherwise the group takes ownership through unique_ptr and keeps the
  // rows in the order added.
  if (row != nullptr) m_rows.emplace_back(row);
}

UINT PropertyChangedMessage() {
  // Registered by name once per process. The static initialisation runs only once, even with
  // several threads.
  static const UINT message = RegisterWindowMessageW(u"AFX_WM_PROPERTY_CHANGED");
  return message;
}

void RegisterPropertyGridClass() {
  // The lambda runs once per process, so a failed RegisterClassW is not tried again.
  static const bool done = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CMFCPropertyGridCtrl::WndProc;
    wc.lpszClassName = u"MFCPropertyGrid";
    return RegisterClassW(&wc) != 0;
  }();
  (void)done;
}

CMFCPropertyGridCtrl::CMFCPropertyGridCtrl() { RegisterPropertyGridClass(); }

CMFCPropertyGridCtrl::~CMFCPropertyGridCtrl() {
  std::lock_guard<std::mutex> guard(GridsLock());
  // Erases every entry that points to this object. After this, FromHandle gives null for its
  // window, and WndProc passes WM_PAINT to DefWindowProcW.
  for (auto it = Grids().begin(); it != Grids().end();) it = it->second == this ? Grids().erase(it) : std::next(it);
  m_hWnd = nullptr;
}

CMFCPropertyGridCtrl* CMFCPropertyGridCtrl::FromHandle(HWND hwnd) {
  std::lock_guard<std::mutex> guard(GridsLock());
  auto it = Grids().find(hwnd);
  return it == Grids().end() ? nullptr : it->second;
}

// Binding only records window-to-object in Grids(); the window procedure stays the class's
// WndProc. If the dialog has no such item, nothing is bound and m_hWnd is left as it was.
void CMFCPropertyGridCtrl::SubclassDlgItem(int id, HWND dialog) {
  HWND grid = ::GetDlgItem(dialog, id);
  if (grid == nullptr) return;
  m_hWnd = grid;
  std::lock_guard<std::mutex> guard(GridsLock());
  Grids()[grid] = this;
}

void CMFCPropertyGridCtrl::AddProperty(CMFCPropertyGridProperty* group) {
  if (group == nullptr) return;
  m_groups.emplace_back(group);
  Redraw();
}

void CMFCPropertyGridCtrl::RemoveAll() {
  // The selection is cleared along with the groups. The selected row is owned by a group, so the
  // pointer would otherwise point at a destroyed row.
  m_groups.clear();
  m_selected = nullptr;
  Redraw();
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::FindItemByData(DWORD_PTR data) const {
  // Searches only the direct rows of each group, groups in order and then rows in order, so the
  // first match wins. Rows left at the default data 0 all match 0.
  for (const auto& g : m_groups)
    for (int i = 0; i < g->GetSubItemsCount(); ++i)
      if (g->GetSubItem(i)->GetData() == data) return g->GetSubItem(i);
  return nullptr;
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::FindItemByName(const std::u16string& name) const {
  // The name is compared exactly, so case matters.
  for (const auto& g : m_groups)
    for (int i = 0; i < g->GetSubItemsCount(); ++i)
      if (g->GetSubItem(i)->GetName() == name) return g->GetSubItem(i);
  return nullptr;
}

void CMFCPropertyGridCtrl::SetLeftColumnWidth(int width) {
  m_leftWidth = width;
  Redraw();
}

bool CMFCPropertyGridCtrl::EditByUser(CMFCPropertyGridProperty* row, const std::u16string& text) {
  // Groups and hidden rows are refused as well as disabled ones.
  if (row == nullptr || row->IsGroup() || !row->IsEnabled() || !row->IsVisible()) return false;
  bool isOption = false;
  for (const auto& o : row->Options()) isOption = isOption || o == text;
  // A row that does not allow typing takes only text equal to one of its options.
  if (!row->IsAllowEdit() && !isOption) return false;
  PropertyValue value = row->GetValue();
  if (value.isInt) {
    // At most nine characters, counting a leading minus, so the value fits in 32 bits. The largest
    // is 999999999.
    if (text.empty() || text.size() > 9) return false;
    LONG n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // A minus is skipped only as the first of at least two characters. So "-12" gives -12, while
      // "-" alone and "1-2" fail the digit check.
      if (text[i] == u'-' && i == 0 && text.size() > 1) continue;
      if (text[i] < u'0' || text[i] > u'9') return false;
      n = n * 10 + (text[i] - u'0');
    }
    value.number = text[0] == u'-' ? -n : n;
  } else {
    value.text = text;
  }
  row->SetValue(value);
  // The edited row becomes the selection, so the description pane shows it.
  m_selected = row;
  // The owner is told synchronously, after SetValue, so its handler reads the new value. It is
  // told even if the value did not change.
  if (HWND parent = ::GetParent(m_hWnd))
    SendMessageW(parent, PropertyChangedMessage(), static_cast<WPARAM>(GetDlgCtrlID(m_hWnd)),
                 reinterpret_cast<LPARAM>(row));
  Redraw();
  return true;
}

void CMFCPropertyGridCtrl::Redraw() const {
  // Invalidates the whole client area; the actual drawing happens on the next WM_PAINT. Before the
  // window is bound this does nothing.
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

namespace {

// The drop button of a list row: a raised face with a small black arrow.
void DrawDropButton(HDC dc, RECT r) {
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &r, face);
  DeleteObject(face);
  DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
  // cy sits one pixel above the centre. The four fills are 7, 5, 3 and 1 pixels wide, forming a
  // downward arrow.
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2 - 1;
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  for (int i = 0; i < 4; ++i) {
    RECT row{cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1};
    FillRect(dc, &row, black);
  }
  DeleteObject(black);
}

// A group's expand box in the band's first column: a small white square in
// a shadow-coloured frame, centred on the band, with a minus sign, which a
// vertical stroke makes a plus while the group is folded.
void DrawExpandBox(HDC dc, const RECT& band, bool expanded) {
  constexpr int kBox = 9;
  // With kRowHeight 18 and kBox 9, the box starts 3 pixels in from the band's left and 4 down from
  // its top.
  const int left = band.left + (kRowHeight - 2 - kBox) / 2, top = band.top + (kRowHeight - kBox) / 2;
  RECT box{left, top, left + kBox, top + kBox};
  HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
  HBRUSH inside = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  HBRUSH sign = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
  FillRect(dc, &box, inside);
  FrameRect(dc, &box, frame);
  const int mid = kBox / 2;
  RECT minus{left + 2, top + mid, left + kBox - 2, top + mid + 1};
  FillRect(dc, &minus, sign);
  if (!expanded) {
    RECT bar{left + mid, top + 2, left + mid + 1, top + kBox - 2};
    FillRect(dc, &bar, sign);
  }
  DeleteObject(sign);
  DeleteObject(inside);
  DeleteObject(frame);
}

}  // namespace

void CMFCPropertyGridCtrl::Paint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT client{};
  GetClientRect(m_hWnd, &client);
  HBRUSH window = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  HPEN line = CreatePen(0, 1, GetSysColor(COLOR_BTNSHADOW));
  FillRect(dc, &client, window);
  // A font set by WM_SETFONT is used but never deleted here. Without one, the stock GUI font is
  // used.
  HFONT font = m_font ? m_font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HGDIOBJ oldFont = SelectObject(dc, font);
  HGDIOBJ oldPen = SelectObject(dc, line);
  SetBkMode(dc, TRANSPARENT);
  const int listBottom = client.bottom - kDescriptionHeight;
  int y = client.top;
  auto text = [&](const std::u16string& s, RECT r, UINT format) {
    DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, format | DT_NOPREFIX);
  };
  for (const auto& g : m_groups) {
    // A band that would start in the description pane is not drawn.
    if (y >= listBottom) break;
    RECT band{client.left, y, client.right, y + kRowHeight};
    FillRect(dc, &band, face);
    DrawExpandBox(dc, band, g->IsExpanded());
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    text(g->GetName(), RECT{band.left + 18, band.top, band.right, band.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    y += kRowHeight;
    // A folded group's rows are skipped. Hidden rows take no height, and drawing stops at the
    // pane.
    for (int i = 0; g->IsExpanded() && i < g->GetSubItemsCount() && y < listBottom; ++i) {
      const CMFCPropertyGridProperty* row = g->GetSubItem(i);
      if (!row->IsVisible()) continue;
      RECT r{client.left, y, client.right, y + kRowHeight};
      if (row == m_selected) {
        RECT name{r.left + 16, r.top, r.left + m_leftWidth, r.bottom};
        FillRect(dc, &name, face);
      }
      // The value is grey when the row is disabled, or when it neither takes typing nor has
      // options to pick.
      const bool readOnly = !row->IsEnabled() || (!row->IsAllowEdit() && row->Options().empty());
      SetTextColor(dc, GetSysColor(row->IsEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      text(row->GetName(), RECT{r.left + 18, r.top, r.left + m_leftWidth - 2, r.bottom},
           DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
      SetTextColor(dc, GetSysColor(readOnly ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
      std::u16string value = row->GetValue().ToText();
      // A list row shows its drop button only while it is selected.
      const bool dropButton = row == m_selected && !row->Options().empty() && row->IsEnabled();
      // The value column starts 4 pixels past the name column. It ends 18 pixels from the right
      // edge to leave room for the drop button, otherwise 2.
      text(value, RECT{r.left + m_leftWidth + 4, r.top, r.right - (dropButton ? 18 : 2), r.bottom},
           DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
      if (dropButton) DrawDropButton(dc, RECT{r.right - 16, r.top, r.right, r.bottom - 1});
      // A horizontal rule runs under each row from x=16, and a vertical divider is drawn at the
      // name column's width.
      MoveToEx(dc, r.left + 16, r.bottom - 1, nullptr);
      LineTo(dc, r.right, r.bottom - 1);
      MoveToEx(dc, r.left + m_leftWidth, r.top, nullptr);
      LineTo(dc, r.left + m_leftWidth, r.bottom);
      y += kRowHeight;
    }
  }
  // The description pane: the selected row's name and description.
  RECT pane{client.left, listBottom, client.right, client.bottom};
  FillRect(dc, &pane, face);
  MoveToEx(dc, client.left, listBottom, nullptr);
  LineTo(dc, client.right, listBottom);
  if (m_selected != nullptr) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    text(m_selected->GetName(), RECT{pane.left + 4, pane.top + 3, pane.right - 4, pane.top + 18},
         DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
    text(m_selected->GetDescription(), RECT{pane.left + 4, pane.top + 19, pane.right - 4, pane.bottom - 2},
         DT_LEFT | DT_WORDBREAK);
  }
  // The old pen and font are put back in the DC before the created pen is deleted.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  DeleteObject(line);
  DeleteObject(face);
  DeleteObject(window);
  EndPaint(m_hWnd, &ps);
}

LRESULT CMFCPropertyGridCtrl::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The object is looked up on every message. Messages that arrive before SubclassDlgItem binds it
  // get the default handling.
  CMFCPropertyGridCtrl* self = FromHandle(hwnd);
  switch (msg) {
    case WM_PAINT:
      if (self != nullptr) {
        self->Paint();
        return 0;
      }
      break;
    case WM_SETFONT:
      if (self != nullptr) {
        self->m_font = reinterpret_cast<HFONT>(wParam);
        // A nonzero lParam asks for a repaint, as WM_SETFONT defines.
        if (lParam) self->Redraw();
      }
      return 0;
    case WM_GETFONT:
      return self ? reinterpret_cast<LRESULT>(self->m_font) : 0;
    case WM_ERASEBKGND:
      // Claims the background is erased, because Paint fills the whole client area itself.
      return 1;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace mfc
