// The version pages (see version_page.h).
#include "barcode/barcodeui/pages/version_page.h"

#include <string>

#include "barcode/barcodeui/pages/page_factory.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/process.h"

namespace {

constexpr UINT kTemplate = 103;

// The hot rectangle of the link, in page pixels: measured from the link's
// and the page's window rectangles with the layout's fixed offsets, and as
// wide as the address at 112/20 pixels a character.
constexpr int kHotTopOffset = 42;
constexpr int kHotBottomOffset = 33;
// Width is length * 112 / 20 in unsigned arithmetic, multiplied first: a 7-character address gives
// 784 / 20 = 39 pixels.
constexpr unsigned kHotCharWidthNum = 112;
constexpr unsigned kHotCharWidthDen = 20;
// The link's fonts: 13 pixels, DEFAULT_CHARSET, FF_SWISS | VARIABLE_PITCH.
constexpr DWORD kDefaultCharset = 1;
constexpr DWORD kVariablePitchSwiss = 32;

// The OEM page: hidden controls, and where the rest moves (client pixels).
constexpr int kOemHidden[] = {CProperty_Version::kNotice1, CProperty_Version::kNotice2,
                              CProperty_Version::kMoreHeading, CProperty_Version::kLink};
// A control's id and the client position it moves to; its size and z-order are kept.
struct Placement {
  int id;
  int x;
  int y;
};
constexpr Placement kOemPlacements[] = {
    {CProperty_Version::kProductHeading, 15, 35},
    {CProperty_Version::kProduct, 15, 60},
    {CProperty_Version::kSeparator, 15, 90},
    {CProperty_Version::kClosingNotice, 15, 115},
};

}  // namespace


CProperty_Version::CProperty_Version(COemUI& owner) : COwnedPage(owner, kTemplate, u"IDD_VERSION") {}

// Only the current link font is held here; each earlier one was deleted by SetLinkFont when it was
// replaced.
CProperty_Version::~CProperty_Version() {
  if (m_linkFont) DeleteObject(m_linkFont);
}

// Reads the owner's language again rather than the one taken at construction, so a language chosen
// since then takes effect.
void CProperty_Version::RefreshTexts() {
  m_texts.SetLanguage(m_owner.ReadUILanguage());
  m_texts.ApplyChildTexts(m_hWnd, {kSeparator});
}

INT_PTR CProperty_Version::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Texts are refreshed each time the page is shown. Every message then passes through TrackLink
  // and still reaches the default procedure.
  if (msg == WM_SHOWWINDOW && wParam == 1) RefreshTexts();
  TrackLink(msg, lParam);
  return DialogProcDefault(msg, wParam, lParam);
}

RECT CProperty_Version::LinkRect() const {
  HWND link = GetDlgItem(kLink);
  RECT linkRect{}, pageRect{}, pageClient{}, linkClient{};
  GetWindowRect(link, &linkRect);
  GetWindowRect(m_hWnd, &pageRect);
  GetClientRect(m_hWnd, &pageClient);
  GetClientRect(link, &linkClient);
  const int length = GetWindowTextLengthW(link);
  RECT hot;
  hot.left = linkRect.left - pageRect.left;
  // The link's bottom is measured from the page window's bottom and added to the client height. A
  // link 20 px above the window bottom in a 300 px client gives -20 + 300 - 42 = 238.
  hot.top = (linkRect.bottom - pageRect.bottom) + pageClient.bottom - kHotTopOffset;
  hot.right = static_cast<LONG>(static_cast<unsigned>(hot.left) +
                                static_cast<unsigned>(length) * kHotCharWidthNum / kHotCharWidthDen);
  // With a 50 px link client height, bottom = 238 + 50 - 33 = 255.
  hot.bottom = hot.top + linkClient.bottom - kHotBottomOffset;
  return hot;
}

void CProperty_Version::SetLinkFont(bool underlined) {
  HFONT font = CreateFontW(13, 0, 0, 0, 400, FALSE, underlined ? TRUE : FALSE, FALSE, kDefaultCharset, 0, 0, 0, kVariablePitchSwiss,
                           u"MS Shell Dlg");
  ++m_fontsMade;
  // The new font is given to the link before the old one is deleted, so the control never holds a
  // deleted font.
  SendMessageW(GetDlgItem(kLink), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (m_linkFont) DeleteObject(m_linkFont);
  m_linkFont = font;
}

void CProperty_Version::TrackLink(UINT msg, LPARAM lParam) {
  if (msg != WM_MOUSEMOVE && msg != WM_LBUTTONDOWN && msg != WM_MOUSEHOVER && msg != WM_LBUTTONUP) return;
  // The coordinates go through short, so positions left of or above the client come out negative.
  const POINT point{static_cast<short>(LOWORD(static_cast<DWORD>(lParam))),
                    static_cast<short>(HIWORD(static_cast<DWORD>(lParam)))};
  const RECT hot = LinkRect();
  const bool inside = point.x >= hot.left && point.x < hot.right && point.y >= hot.top && point.y < hot.bottom;
  if (msg == WM_LBUTTONUP) {
    if (inside) {
      HWND link = GetDlgItem(kLink);
      // The buffer has room for the terminator, and is then cut to the count GetWindowTextW
      // copied.
      std::u16string address(static_cast<std::size_t>(GetWindowTextLengthW(link)) + 1, u'\0');
      address.resize(static_cast<std::size_t>(GetWindowTextW(link, address.data(), static_cast<int>(address.size()))));
      ShellExecuteW(nullptr, u"open", address.c_str(), nullptr, nullptr, SW_SHOW);
    }
    SetCursor(LoadCursorW(nullptr, static_cast<LPCWSTR>(inside ? IDC_HAND : IDC_ARROW)));
    return;
  }
  if (inside) {
    SetCursor(LoadCursorW(nullptr, static_cast<LPCWSTR>(IDC_HAND)));
    // The font changes only when the pointer crosses the edge, not on every move inside.
    if (m_linkHot == 0) {
      SetLinkFont(true);
      m_linkHot = 1;
    }
  } else if (m_linkHot == 1) {
    SetCursor(LoadCursorW(nullptr, static_cast<LPCWSTR>(IDC_ARROW)));
    SetLinkFont(false);
    m_linkHot = 0;
  }
}

// Runs on every show: kLink is also passed to the text call, the maker's four controls are hidden,
// and the rest are moved to fixed spots.
void CProperty_VersionOEM::RefreshTexts() {
  m_texts.SetLanguage(m_owner.ReadUILanguage());
  m_texts.ApplyChildTexts(m_hWnd, {kSeparator, kLink});
  for (int id : kOemHidden) ShowWindow(GetDlgItem(id), SW_HIDE);
  for (const Placement& p : kOemPlacements)
    SetWindowPos(GetDlgItem(p.id), nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The OEM page shows no link.
INT_PTR CProperty_VersionOEM::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // TrackLink is not called, so the hidden link gets no hover or click handling.
  if (msg == WM_SHOWWINDOW && wParam == 1) RefreshTexts();
  return DialogProcDefault(msg, wParam, lParam);
}
