// Property sheets and wizards (see prsht.h for the order of notifications).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>

#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/system_texts.h"
#include "platform/resources/res_format.h"
#include "platform/resources/resources.h"
#include "platform/user/controls.h"
#include "platform/user/engine.h"
#include "platform/user/prsht.h"

// A page's record, copied whole: a caller's record may be longer than ours
// and carry its own data after it (lParam of WM_INITDIALOG points at this
// copy, so that data travels along).
struct _PSP {
  // Whole max_align_t elements keep the copy aligned for a PROPSHEETPAGEW;
  // CreatePropertySheetPageW rounds the byte count up to whole elements.
  std::vector<std::max_align_t> storage;
  // Points into storage. PSPCB_ADDREF, PSPCB_CREATE and PSPCB_RELEASE, and WM_INITDIALOG's lParam,
  // all receive this copy, never the caller's record.
  PROPSHEETPAGEW* page = nullptr;
};

namespace kov::ui::detail {
namespace {

// Layout of the sheet in pixels: margins, tab header, button row.
constexpr int kMargin = 7;
// The height of one row of tabs. A tabbed sheet replaces it with the measured height when the
// titles wrap; a wizard keeps it but never uses it.
constexpr int kTabHeader = 21;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;

// The page handle is destroyed at WM_NCDESTROY. hwnd stays null until the page is first activated.
// templateId is what a wizard page's PSN_WIZNEXT or PSN_WIZBACK answer is matched against. width
// and height are in pixels.
struct PageSlot {
  HPROPSHEETPAGE page;
  HWND hwnd = nullptr;
  WORD templateId = 0;
  std::u16string title;
  int width = 0;
  int height = 0;
};

// current is -1 until a page is shown. changed holds each page that sent PSM_CHANGED and no later
// PSM_UNCHANGED; Apply is enabled while it is not empty. pageOrigin is where the pages sit in the
// sheet's client area.
struct Sheet {
  HWND hwnd = nullptr;
  HWND tab = nullptr;
  bool wizard = false;
  std::vector<PageSlot> pages;
  int current = -1;
  std::vector<HWND> changed;
  std::vector<std::string> log;
  POINT pageOrigin{0, 0};
  int tabHeader = kTabHeader;
  kov::ui::SheetAppliedHook applied;
};

// Maps each sheet window to its state. It is allocated once and never deleted, so it can still be
// used during static destruction.
std::map<HWND, std::shared_ptr<Sheet>>& Sheets() {
  static auto* sheets = new std::map<HWND, std::shared_ptr<Sheet>>();
  return *sheets;
}

// The logs of sheets that are gone, for tests that read them after the
// modal loop.
std::map<HWND, std::vector<std::string>>& ClosedLogs() {
  static auto* logs = new std::map<HWND, std::vector<std::string>>();
  return *logs;
}

// Answers null for a window that is not a sheet, and for a sheet after its WM_NCDESTROY.
std::shared_ptr<Sheet> SheetOf(HWND hwnd) {
  auto it = Sheets().find(hwnd);
  return it == Sheets().end() ? nullptr : it->second;
}

bool TemplateOf(const PROPSHEETPAGEW& p, DialogTemplate* t) {
  // An in-memory template carries no length, so the parser is given a 1 MiB bound. Otherwise the
  // RT_DIALOG resource is found by name or integer id.
  if (p.dwFlags & PSP_DLGINDIRECT) return ParseDialogTemplate(p.pResource, 1u << 20, t);
  const unsigned char* data = nullptr;
  DWORD size = 0;
  return kov::FindResourceBytes(p.hInstance, p.pszTemplate, RT_DIALOG, &data, &size) &&
         ParseDialogTemplate(data, size, t);
}

// A null page answers 0, which every caller reads as going ahead (no veto). Otherwise the answer
// is whatever SendMessageW returns for the page's WM_NOTIFY.
LRESULT Notify(Sheet& s, HWND page, UINT code, LPARAM lParam = 0) {
  if (!page) return 0;
  PSHNOTIFY n{};
  n.hdr.hwndFrom = s.hwnd;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lParam;
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// A live page window is reused. Otherwise a PSPCB_CREATE answer of 0 refuses the page, and the
// template is rewritten so the page becomes a hidden child control at (0,0) before the dialog is
// built from it.
HWND CreatePage(Sheet& s, int index) {
  PageSlot& slot = s.pages[static_cast<std::size_t>(index)];
  if (slot.hwnd && IsWindow(slot.hwnd)) return slot.hwnd;
  PROPSHEETPAGEW& p = *slot.page->page;
  if ((p.dwFlags & PSP_USECALLBACK) && p.pfnCallback && p.pfnCallback(nullptr, PSPCB_CREATE, &p) == 0)
    return nullptr;
  DialogTemplate t;
  if (!TemplateOf(p, &t)) return nullptr;
  // For example, a template with WS_POPUP, WS_CAPTION and WS_VISIBLE becomes WS_CHILD and
  // DS_CONTROL without them. Activate shows the page later.
  t.style = (t.style | WS_CHILD | DS_CONTROL) & ~(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME | WS_SYSMENU);
  t.x = t.y = 0;
  std::vector<BYTE> bytes = WriteDialogTemplate(t);
  slot.hwnd = CreateDialogFromTemplate(p.hInstance, bytes.data(), bytes.size(), s.hwnd, p.pfnDlgProc,
                                       reinterpret_cast<LPARAM>(&p), false);
  // HWND_BOTTOM keeps the sheet's own tab control and buttons above the page.
  if (slot.hwnd) SetWindowPos(slot.hwnd, HWND_BOTTOM, s.pageOrigin.x, s.pageOrigin.y, 0, 0, SWP_NOSIZE);
  return slot.hwnd;
}

// Next and Finish share one position. When either finish flag is set, Next is hidden and Finish is
// shown. With PSWIZB_BACK | PSWIZB_DISABLEDFINISH, Back is enabled and Finish is shown but
// disabled.
void UpdateWizardButtons(Sheet& s, DWORD flags) {
  HWND back = GetDlgItem(s.hwnd, kSheetBackId), next = GetDlgItem(s.hwnd, kSheetNextId);
  HWND finish = GetDlgItem(s.hwnd, kSheetFinishId);
  EnableWindow(back, (flags & PSWIZB_BACK) ? TRUE : FALSE);
  bool showFinish = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  ShowWindow(next, showFinish ? SW_HIDE : SW_SHOW);
  EnableWindow(next, (flags & PSWIZB_NEXT) ? TRUE : FALSE);
  ShowWindow(finish, showFinish ? SW_SHOW : SW_HIDE);
  EnableWindow(finish, (flags & PSWIZB_FINISH) ? TRUE : FALSE);
  // The default frame (and Enter) on a button that can be pressed.
  int defaultId = IDCANCEL;
  // The order is Finish, then Next, then Back, and Cancel when none of them is enabled. In the
  // BACK | DISABLEDFINISH example the default is Back.
  if (flags & PSWIZB_FINISH) defaultId = kSheetFinishId;
  else if (flags & PSWIZB_NEXT) defaultId = kSheetNextId;
  else if (flags & PSWIZB_BACK) defaultId = kSheetBackId;
  SendMessageW(s.hwnd, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
}

// Shows page index; the old page's PSN_KILLACTIVE was already answered.
bool Activate(Sheet& s, int index) {
  // An out-of-range index, or a page that cannot be created, leaves current and the visible page
  // unchanged. The new page gets PSN_SETACTIVE before it is shown, and the old page is hidden only
  // after that.
  if (index < 0 || index >= static_cast<int>(s.pages.size())) return false;
  HWND old = s.current >= 0 ? s.pages[static_cast<std::size_t>(s.current)].hwnd : nullptr;
  HWND page = CreatePage(s, index);
  if (!page) return false;
  s.current = index;
  if (s.tab) SendMessageW(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  Notify(s, page, PSN_SETACTIVE);
  ShowWindow(page, SW_SHOW);
  if (old && old != page) ShowWindow(old, SW_HIDE);
  return true;
}

// Selecting the current page again succeeds without notifying it. A nonzero PSN_KILLACTIVE answer
// keeps the current page.
bool SwitchTo(Sheet& s, int index) {
  if (index == s.current) return true;
  if (s.current >= 0 && Notify(s, s.pages[static_cast<std::size_t>(s.current)].hwnd, PSN_KILLACTIVE) != 0)
    return false;
  return Activate(s, index);
}

// Answers -1 for an unknown or uncreated page; the logs and PSM_HWNDTOINDEX pass that on.
int IndexOfPage(const Sheet& s, HWND page) {
  for (std::size_t i = 0; i < s.pages.size(); ++i)
    if (s.pages[i].hwnd == page) return static_cast<int>(i);
  return -1;
}

// A modal sheet is only marked, so that RunModalLoop returns result. A modeless sheet is destroyed
// here. A window that is already gone is ignored.
void EndSheet(Sheet& s, INT_PTR result) {
  std::shared_ptr<Window> w = Find(s.hwnd);
  if (w && w->dialog) {
    w->dialog->ended = true;
    w->dialog->result = result;
    if (!w->dialog->modal) DestroyWindow(s.hwnd);
  }
}

// PSN_KILLACTIVE goes to the current page first, then PSN_APPLY goes to each created page in
// order. Pages never shown get no PSN_APPLY. The first refusal stops the pass, so later pages are
// not asked.
bool Apply(Sheet& s, bool closing) {
  if (s.current >= 0 && Notify(s, s.pages[static_cast<std::size_t>(s.current)].hwnd, PSN_KILLACTIVE) != 0)
    return false;
  for (std::size_t i = 0; i < s.pages.size(); ++i) {
    HWND page = s.pages[i].hwnd;
    if (!page || !IsWindow(page)) continue;
    LRESULT r = Notify(s, page, PSN_APPLY, closing ? TRUE : FALSE);
    // The page that refused is shown directly through Activate; the current page gets no second
    // PSN_KILLACTIVE.
    if (r == PSNRET_INVALID_NOCHANGEPAGE) {
      Activate(s, static_cast<int>(i));
      return false;
    }
    if (r == PSNRET_INVALID) return false;
  }
  // Only a complete pass forgets the changed pages and disables Apply.
  s.changed.clear();
  // Apply pressed from the keyboard gives its focus to OK before it is
  // disabled, so Enter and Tab go on from there.
  HWND applyButton = GetDlgItem(s.hwnd, kSheetApplyId);
  // When closing, the sheet is about to end, so focus is left where it is.
  if (applyButton && GetFocus() == applyButton && !closing) SetFocus(GetDlgItem(s.hwnd, IDOK));
  EnableWindow(applyButton, FALSE);
  if (s.applied) {
    // s is not touched after the hook runs.
    kov::ui::SheetAppliedHook hook = s.applied;  // the hook may close the sheet
    hook(s.hwnd, closing);
  }
  return true;
}

// OK ends with 1 only if Apply succeeds. Cancel can be vetoed by PSN_QUERYCANCEL; otherwise every
// created page gets PSN_RESET and the sheet ends with 0. Finish ends with 1 when PSN_WIZFINISH
// answers 0. Next and Back are not logged.
void Press(Sheet& s, int button) {
  HWND page = s.current >= 0 ? s.pages[static_cast<std::size_t>(s.current)].hwnd : nullptr;
  switch (button) {
    case PSBTN_OK:
      s.log.push_back("OK");
      if (Apply(s, true)) EndSheet(s, 1);
      break;
    case PSBTN_APPLYNOW:
      s.log.push_back("APPLY");
      Apply(s, false);
      break;
    case PSBTN_CANCEL: {
      s.log.push_back("CANCEL");
      if (Notify(s, page, PSN_QUERYCANCEL) != 0) break;
      for (PageSlot& slot : s.pages)
        if (slot.hwnd && IsWindow(slot.hwnd)) Notify(s, slot.hwnd, PSN_RESET);
      EndSheet(s, 0);
      break;
    }
    case PSBTN_NEXT:
    case PSBTN_BACK: {
      LRESULT r = Notify(s, page, button == PSBTN_NEXT ? PSN_WIZNEXT : PSN_WIZBACK);
      // An answer of -1 keeps the current page. An answer of 0 moves one page.
      if (r == -1) break;
      int target = s.current + (button == PSBTN_NEXT ? 1 : -1);
      // Any other answer is a page's template id. If pages 2 and 3 both use id 105, an answer of
      // 105 goes to page 3, because the last match wins. An id that matches no page falls back to
      // the neighbouring page.
      if (r != 0)
        for (std::size_t i = 0; i < s.pages.size(); ++i)
          if (s.pages[i].templateId == static_cast<WORD>(r)) target = static_cast<int>(i);
      // Next on the last page, or Back on the first, does nothing. The leaving page gets no
      // PSN_KILLACTIVE on this path.
      if (target >= 0 && target < static_cast<int>(s.pages.size())) Activate(s, target);
      break;
    }
    case PSBTN_FINISH:
      s.log.push_back("FINISH");
      if (Notify(s, page, PSN_WIZFINISH) == 0) EndSheet(s, 1);
      break;
  }
}

// Messages it handles answer TRUE, with their result stored through DWLP_MSGRESULT by answer.
// Messages it leaves return FALSE.
INT_PTR SheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Sheet> s = SheetOf(hwnd);
  if (!s) return FALSE;
  auto answer = [&](LRESULT r) {
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, r);
    return TRUE;
  };
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: Press(*s, PSBTN_OK); return TRUE;
        case IDCANCEL: Press(*s, PSBTN_CANCEL); return TRUE;
        case kSheetApplyId: Press(*s, PSBTN_APPLYNOW); return TRUE;
        case kSheetBackId: Press(*s, PSBTN_BACK); return TRUE;
        case kSheetNextId: Press(*s, PSBTN_NEXT); return TRUE;
        case kSheetFinishId: Press(*s, PSBTN_FINISH); return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (!hdr || hdr->hwndFrom != s->tab) return FALSE;
      // Answering TRUE stops the tab from changing when the current page vetoes leaving.
      if (hdr->code == TCN_SELCHANGING) {
        HWND page = s->current >= 0 ? s->pages[static_cast<std::size_t>(s->current)].hwnd : nullptr;
        return answer(Notify(*s, page, PSN_KILLACTIVE) != 0 ? TRUE : FALSE);
      }
      // PSN_KILLACTIVE was already asked at TCN_SELCHANGING, so the new selection is activated
      // directly.
      if (hdr->code == TCN_SELCHANGE) Activate(*s, static_cast<int>(SendMessageW(s->tab, TCM_GETCURSEL, 0, 0)));
      return answer(0);
    }
    case PSM_CHANGED: {
      HWND page = reinterpret_cast<HWND>(wParam);
      s->log.push_back("PSM_CHANGED " + std::to_string(IndexOfPage(*s, page)));
      // A page is recorded only once however often it reports a change.
      if (std::find(s->changed.begin(), s->changed.end(), page) == s->changed.end()) s->changed.push_back(page);
      EnableWindow(GetDlgItem(hwnd, kSheetApplyId), TRUE);
      return answer(0);
    }
    case PSM_UNCHANGED: {
      HWND page = reinterpret_cast<HWND>(wParam);
      s->log.push_back("PSM_UNCHANGED " + std::to_string(IndexOfPage(*s, page)));
      s->changed.erase(std::remove(s->changed.begin(), s->changed.end(), page), s->changed.end());
      // Apply is disabled only when no page remains changed.
      if (s->changed.empty()) EnableWindow(GetDlgItem(hwnd, kSheetApplyId), FALSE);
      return answer(0);
    }
    case PSM_GETCURRENTPAGEHWND:
      return answer(reinterpret_cast<LRESULT>(s->current >= 0 ? s->pages[static_cast<std::size_t>(s->current)].hwnd : nullptr));
    case PSM_INDEXTOHWND:
      // wParam is unsigned, so any value past the last page, negatives included, answers 0.
      return answer(wParam < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[wParam].hwnd) : 0);
    case PSM_HWNDTOINDEX:
      return answer(IndexOfPage(*s, reinterpret_cast<HWND>(wParam)));
    case PSM_GETTABCONTROL:
      return answer(reinterpret_cast<LRESULT>(s->tab));
    case PSM_QUERYSIBLINGS:
      // Pages are asked in order, and the first nonzero answer is returned without asking the
      // rest.
      for (PageSlot& slot : s->pages) {
        if (!slot.hwnd || !IsWindow(slot.hwnd)) continue;
        LRESULT r = SendMessageW(slot.hwnd, PSM_QUERYSIBLINGS, wParam, lParam);
        if (r) return answer(r);
      }
      return answer(0);
    case PSM_SETCURSEL: {
      int index = static_cast<int>(wParam);
      // A page handle in lParam takes precedence over the index in wParam. SwitchTo lets the
      // current page veto the switch.
      if (lParam) {
        for (std::size_t i = 0; i < s->pages.size(); ++i)
          if (s->pages[i].page == reinterpret_cast<HPROPSHEETPAGE>(lParam)) index = static_cast<int>(i);
      }
      return answer(SwitchTo(*s, index) ? TRUE : FALSE);
    }
    case PSM_SETWIZBUTTONS:
      UpdateWizardButtons(*s, static_cast<DWORD>(lParam));
      return answer(0);
    case PSM_PRESSBUTTON:
      Press(*s, static_cast<int>(wParam));
      return answer(0);
    case PSM_APPLY:
      return answer(Apply(*s, false) ? TRUE : FALSE);
    case PSM_SETTITLEW:
      SetWindowTextW(hwnd, reinterpret_cast<LPCWSTR>(lParam));
      return answer(0);
    case PSM_SETFINISHTEXTW:
      SetWindowTextW(GetDlgItem(hwnd, kSheetFinishId), reinterpret_cast<LPCWSTR>(lParam));
      // Setting the finish text also shows Finish, enabled, and enables Back.
      UpdateWizardButtons(*s, PSWIZB_BACK | PSWIZB_FINISH);
      return answer(0);
    case WM_DESTROY:
      // Every page with a callback gets PSPCB_RELEASE, including pages whose window was never
      // created.
      for (PageSlot& slot : s->pages) {
        PROPSHEETPAGEW& p = *slot.page->page;
        if ((p.dwFlags & PSP_USECALLBACK) && p.pfnCallback) p.pfnCallback(nullptr, PSPCB_RELEASE, &p);
      }
      return FALSE;
    // The log moves to ClosedLogs so SheetLog still works afterwards. The state itself lives until
    // this call's local shared_ptr s is released.
    case WM_NCDESTROY:
      for (PageSlot& slot : s->pages) DestroyPropertySheetPage(slot.page);
      ClosedLogs()[hwnd] = s->log;
      Sheets().erase(hwnd);
      return FALSE;
  }
  return FALSE;
}

// Pages from ppsp are copied through CreatePropertySheetPageW. Handles from phpage are kept as
// given, and both kinds are destroyed at WM_NCDESTROY. A null page is skipped. The page area is as
// large as the largest page.
HWND CreateSheet(const PROPSHEETHEADERW* h) {
  auto s = std::make_shared<Sheet>();
  s->wizard = (h->dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0;
  int pw = 0, ph = 0;
  for (UINT i = 0; i < h->nPages; ++i) {
    PageSlot slot;
    if (h->dwFlags & PSH_PROPSHEETPAGE)
      slot.page = CreatePropertySheetPageW(&h->ppsp[i]);
    else
      slot.page = h->phpage[i];
    if (!slot.page) continue;
    const PROPSHEETPAGEW& p = *slot.page->page;
    DialogTemplate t;
    if (TemplateOf(p, &t)) {
      // Converts dialog units to pixels: a quarter of kDialogBaseUnitX across and an eighth of
      // kDialogBaseUnitY down.
      slot.width = t.cx * kDialogBaseUnitX / 4;
      slot.height = t.cy * kDialogBaseUnitY / 8;
      slot.title = t.title;
    }
    // Only integer resource ids get a templateId; named and in-memory templates keep 0.
    if (!(p.dwFlags & PSP_DLGINDIRECT) && IS_INTRESOURCE(p.pszTemplate))
      slot.templateId = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(p.pszTemplate));
    // With PSP_USETITLE, the page's title replaces the template's. An integer title is loaded from
    // the string table into 256 characters.
    if ((p.dwFlags & PSP_USETITLE) && p.pszTitle) {
      if (IS_INTRESOURCE(p.pszTitle)) {
        WCHAR buf[256];
        LoadStringW(p.hInstance, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(p.pszTitle)), buf, 256);
        slot.title = buf;
      } else {
        slot.title = p.pszTitle;
      }
    }
    pw = std::max(pw, slot.width);
    ph = std::max(ph, slot.height);
    s->pages.push_back(slot);
  }
  // With no usable page nothing is created, and PropertySheetW answers -1.
  if (s->pages.empty()) return nullptr;
  int clientW, clientH, buttonsY;
  if (s->wizard) {
    s->pageOrigin = {0, 0};
    clientW = pw;
    // For example, with ph 200, the buttons sit at y 207 and the client area is 207 + 23 + 7 = 237
    // high.
    buttonsY = ph + kMargin;
    clientH = buttonsY + kButtonHeight + kMargin;
  } else {
    // For example, pw 300 gives clientW 322 and a tab row width of 308 to wrap into.
    clientW = pw + 2 * kMargin + 8;
    // The tabs wrap into more rows when the titles do not fit in one; the
    // pages move down by the extra rows.
    HDC measure = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-11, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, u"MS Shell Dlg");
    HGDIOBJ old = SelectObject(measure, font);
    std::vector<std::u16string> titles;
    for (const PageSlot& slot : s->pages) titles.push_back(slot.title);
    s->tabHeader = LayoutTabs(measure, titles, -1, clientW - 2 * kMargin, true).header;
    SelectObject(measure, old);
    DeleteObject(font);
    DeleteDC(measure);
    s->pageOrigin = {kMargin + 4, kMargin + s->tabHeader + 4};
    // With tabHeader 21 and ph 200, buttonsY is 7 + 21 + 200 + 8 + 7 = 243, clientH is 273, and
    // the pages sit at (11, 32).
    buttonsY = kMargin + s->tabHeader + ph + 8 + kMargin;
    clientH = buttonsY + kButtonHeight + kMargin;
  }
  // A caption given as a resource id is not loaded; the sheet gets an empty caption.
  std::u16string caption = h->pszCaption && !IS_INTRESOURCE(h->pszCaption) ? h->pszCaption : u"";
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  POINT origin{40, 40};
  // (40,40) is taken in the parent's client coordinates when there is a parent, otherwise in
  // screen coordinates.
  if (h->hwndParent) ClientToScreen(h->hwndParent, &origin);
  const DWORD exStyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;
  RECT frame{0, 0, clientW, clientH};
  // Grows the client size into the window size that the style's frame needs.
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  HWND hwnd = CreateWindowExW(exStyle, u"#32770", caption.c_str(), style, origin.x, origin.y,
                              frame.right - frame.left, frame.bottom - frame.top,
                              h->hwndParent, nullptr, h->hInstance, nullptr);
  if (!hwnd) return nullptr;
  s->hwnd = hwnd;
  // The sheet is registered before any button or page exists, so their messages and callbacks
  // already find its state.
  Sheets()[hwnd] = s;
  std::shared_ptr<Window> w = Find(hwnd);
  if (!w->dialog) w->dialog = std::make_unique<DialogState>();
  w->dialog->proc = &SheetProc;
  w->font = CreateFontW(-11, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, u"MS Shell Dlg");
  // The buttons' texts are Windows' own, in the machine's language.
  auto button = [&](int id, const std::u16string& text, int slotFromRight, DWORD extra) {
    // Slot 0 is the rightmost. With clientW 322, slot 0 is at x 240, slot 1 at 159 and slot 2 at
    // 78.
    int x = clientW - kMargin - slotFromRight * (kButtonWidth + kButtonGap) - kButtonWidth;
    HWND b = CreateWindowExW(0, u"Button", text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | extra, x, buttonsY,
                             kButtonWidth, kButtonHeight, hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                             nullptr, nullptr);
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(w->font), 0);
    return b;
  };
  if (s->wizard) {
    // A Help button takes slot 0 and moves every other button one slot left.
    const int help = (h->dwFlags & PSH_HASHELP) ? 1 : 0;
    button(kSheetBackId, SystemTextOf(SystemText::kBack), 2 + help, 0);
    button(kSheetNextId, SystemTextOf(SystemText::kNext), 1 + help, BS_DEFPUSHBUTTON);
    // Finish shares Next's slot and starts hidden; UpdateWizardButtons swaps the two.
    HWND finish = button(kSheetFinishId, SystemTextOf(SystemText::kFinish), 1 + help, 0);
    ShowWindow(finish, SW_HIDE);
    button(IDCANCEL, SystemTextOf(SystemText::kCancel), help, 0);
    if (help) button(IDHELP, SystemTextOf(SystemText::kHelp), 0, 0);
    w->dialog->defaultId = kSheetNextId;
    // A wizard's tab control is never shown; it keeps the pages' titles.
    s->tab = CreateWindowExW(0, u"SysTabControl32", u"", WS_CHILD, 0, 0, 0, 0, hwnd,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kSheetTabId)), nullptr, nullptr);
    for (std::size_t i = 0; i < s->pages.size(); ++i) {
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = s->pages[i].title.data();
      SendMessageW(s->tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
  } else {
    // The tab control covers both the tab rows and the page area below them.
    s->tab = CreateWindowExW(0, u"SysTabControl32", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TCS_MULTILINE, kMargin,
                             kMargin, clientW - 2 * kMargin, s->tabHeader + ph + 8, hwnd,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kSheetTabId)), nullptr, nullptr);
    SendMessageW(s->tab, WM_SETFONT, reinterpret_cast<WPARAM>(w->font), 0);
    for (std::size_t i = 0; i < s->pages.size(); ++i) {
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = s->pages[i].title.data();
      SendMessageW(s->tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    bool apply = !(h->dwFlags & PSH_NOAPPLYNOW);
    button(IDOK, SystemTextOf(SystemText::kOk), apply ? 2 : 1, BS_DEFPUSHBUTTON);
    button(IDCANCEL, SystemTextOf(SystemText::kCancel), apply ? 1 : 0, 0);
    // Apply starts disabled; PSM_CHANGED enables it.
    if (apply) EnableWindow(button(kSheetApplyId, SystemTextOf(SystemText::kApply), 0, 0), FALSE);
  }
  int start = 0;
  // The last page whose title matches pStartPage wins. No match, or an out-of-range nStartPage,
  // starts at page 0.
  if (h->dwFlags & PSH_USEPSTARTPAGE) {
    for (std::size_t i = 0; i < s->pages.size(); ++i)
      if (h->pStartPage && s->pages[i].title == h->pStartPage) start = static_cast<int>(i);
  } else if (h->nStartPage < s->pages.size()) {
    start = static_cast<int>(h->nStartPage);
  }
  // The callback sees the sheet before its first page is shown.
  if ((h->dwFlags & PSH_USECALLBACK) && h->pfnCallback) h->pfnCallback(hwnd, PSCB_INITIALIZED, 0);
  // The callback may already have selected a page through PSM_SETCURSEL; the start page is used
  // only when it did not. A start page that cannot be created leaves no page shown.
  if (s->current < 0) Activate(*s, start);
  return hwnd;
}

}  // namespace
}  // namespace kov::ui::detail

HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW p) {
  // The record must reach at least pfnCallback.
  if (p == nullptr || p->dwSize < offsetof(PROPSHEETPAGEW, pfnCallback)) return nullptr;
  auto* h = new _PSP{};
  // The copy is never shorter than PROPSHEETPAGEW. resize zero-fills, so fields past a short
  // dwSize read as 0. For example, 70 bytes with 16-byte elements take 5 elements, 80 bytes.
  std::size_t bytes = std::max<std::size_t>(p->dwSize, sizeof(PROPSHEETPAGEW));
  h->storage.resize((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
  std::memcpy(h->storage.data(), p, p->dwSize);
  h->page = reinterpret_cast<PROPSHEETPAGEW*>(h->storage.data());
  // PSPCB_ADDREF is sent with the copy.
  if ((h->page->dwFlags & PSP_USECALLBACK) && h->page->pfnCallback)
    h->page->pfnCallback(nullptr, PSPCB_ADDREF, h->page);
  return h;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE h) {
  // Deleting null is allowed. No PSPCB_RELEASE is sent here; the sheet's WM_DESTROY sends it.
  delete h;
  return TRUE;
}

// Answers -1 for a null header or a sheet that cannot be built. A modeless sheet answers its
// window handle. A modal sheet answers RunModalLoop's result: 1 for OK or Finish, 0 for Cancel, or
// what EndPropertySheet gave.
INT_PTR PropertySheetW(const PROPSHEETHEADERW* header) {
  if (header == nullptr) return -1;
  HWND sheet = kov::ui::detail::CreateSheet(header);
  if (!sheet) return -1;
  if (header->dwFlags & PSH_MODELESS) {
    ShowWindow(sheet, SW_SHOW);
    return reinterpret_cast<INT_PTR>(sheet);
  }
  std::shared_ptr<kov::ui::detail::Window> w = kov::ui::detail::Find(sheet);
  w->dialog->modal = true;
  HWND owner = header->hwndParent;
  // The owner is re-enabled only if this call disabled it.
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ShowWindow(sheet, SW_SHOW);
  INT_PTR result = kov::ui::detail::RunModalLoop(sheet);
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  // The sheet may already have been destroyed during the loop.
  if (IsWindow(sheet)) DestroyWindow(sheet);
  return result;
}

namespace kov::ui {

// Answers the live sheet's log, or the log kept at its WM_NCDESTROY, or an empty list.
std::vector<std::string> SheetLog(HWND sheet) {
  std::shared_ptr<detail::Sheet> s = detail::SheetOf(sheet);
  if (s) return s->log;
  auto it = detail::ClosedLogs().find(sheet);
  return it == detail::ClosedLogs().end() ? std::vector<std::string>() : it->second;
}

// Does nothing for a window that is not a live sheet.
void SetSheetAppliedHook(HWND sheet, SheetAppliedHook hook) {
  if (std::shared_ptr<detail::Sheet> s = detail::SheetOf(sheet)) s->applied = std::move(hook);
}

// Ends the sheet with any result, and no page is notified.
bool EndPropertySheet(HWND sheet, INT_PTR result) {
  std::shared_ptr<detail::Sheet> s = detail::SheetOf(sheet);
  if (!s) return false;
  detail::EndSheet(*s, result);
  return true;
}

bool PressSheetButton(HWND sheet, int button) {
  std::shared_ptr<detail::Sheet> s = detail::SheetOf(sheet);
  if (!s) return false;
  static const int kIds[] = {kSheetBackId, kSheetNextId, kSheetFinishId, IDOK, kSheetApplyId, IDCANCEL};
  // The button number indexes kIds.
  if (button < 0 || button > PSBTN_CANCEL) return false;
  HWND b = GetDlgItem(sheet, kIds[button]);
  // A button that exists but is hidden or disabled refuses, so a wizard's hidden Finish answers
  // false. A button that does not exist, such as Apply under PSH_NOAPPLYNOW, is still pressed.
  if (b && !(IsWindowVisible(b) && IsWindowEnabled(b))) return false;
  detail::Press(*s, button);
  return true;
}

}  // namespace kov::ui
