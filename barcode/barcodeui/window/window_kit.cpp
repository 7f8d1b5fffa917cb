// The window kit: window objects, the map lookup and the dispatch order of
// the window and dialog procedures (see window_kit.h).
#include "barcode/barcodeui/window/window_kit.h"

#include "barcode/barcodeui/window/ui_text_table.h"

#include <map>
#include <mutex>

namespace {

// Maps each window handle to its kit object; every FromHandle, Attach, Detach and procedure here
// reads or writes it. An entry is removed on Detach or once the window's WM_NCDESTROY has been
// handled, so a stale handle finds no object.
std::map<HWND, CWnd*>& WindowObjects() {
  // An object of the module, not a heap one: the plug-in is unloaded and
  // loaded again while its host runs, and each load has its own table.
  static std::map<HWND, CWnd*> objects;
  return objects;
}

// The dialog the object queries 0xBF05 and 0xBF0B ask for.
constexpr UINT kQueryObject = 0xBF05;
constexpr UINT kQueryObjectAlt = 0xBF0B;

// Key routing of the modal loops: from the focus window up through its
// parents to its top-level window (never to a dialog's owner, which is
// disabled while the dialog runs), each kit object's PreTranslateMessage is
// asked until one takes the message.
bool PreTranslateWalk(MSG* msg) {
  // The walk stops at a null handle or at the desktop, which GetAncestor answers for a top-level
  // window. Windows with no kit object are passed over, so a parent dialog can still take a key
  // its control ignores.
  for (HWND h = msg->hwnd; h && h != GetDesktopWindow(); h = GetAncestor(h, GA_PARENT)) {
    CWnd* w = CWnd::FromHandle(h);
    if (w && w->PreTranslateMessage(msg)) return true;
  }
  return false;
}

// Called by DoModal, Create and CreatePage before they make their window or page.
void InstallPreTranslate() { kov::ui::SetPreTranslateHook(&PreTranslateWalk); }

// Calls a row's handler in its kind's form. Answers the kind's outcome:
// 0 = go on to the base map, else the walk ends with *result.
bool CallHandler(CWnd* w, const MessageMapEntry& e, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const MsgHandler& h = e.handler;
  // Both parameters are split up front: wParam 0x00020005 reaches a two-word handler as (5, 2).
  // The short-pair form sign-extends each half of lParam, so a low word of 0xFFFF arrives as -1.
  WORD lo = LOWORD(wParam), hi = HIWORD(wParam);
  WORD llo = LOWORD(static_cast<std::uintptr_t>(lParam)), lhi = HIWORD(static_cast<std::uintptr_t>(lParam));
  LRESULT r = 0;
  // A handler that returns a value ends the walk only with a non-zero answer, which becomes
  // *result. The void forms never end it, except kinds 46 and 57, which always end it with 1.
  switch (e.handlerKind) {
    case 2: case 3: case 4: case 27: case 28: r = (w->*h.rw)(wParam); break;
    case 11: r = (w->*h.rww)(lo, hi); break;
    case 13: r = (w->*h.rl)(lParam); break;
    case 14: case 47: r = (w->*h.rwl)(wParam, lParam); break;
    case 29: case 40: case 49: r = (w->*h.r0)(); break;
    case 16: case 18: case 21: case 30: case 45: (w->*h.vwl)(wParam, lParam); return false;
    case 17: case 20: (w->*h.vw)(wParam); return false;
    case 19: (w->*h.v0)(); return false;
    case 22: (w->*h.vww)(lo, hi); return false;
    case 23: (w->*h.vss)(static_cast<short>(llo), static_cast<short>(lhi)); return false;
    case 24: case 25: (w->*h.vwww)(wParam, llo, lhi); return false;
    case 44: (w->*h.vl)(lParam); return false;
    case 46:
      (w->*h.vwl)(wParam, lParam);
      *result = 1;
      return true;
    case 57:
      (w->*h.v0)();
      *result = 1;
      return true;
    default:
      return false;  // a kind the kit does not know is not called
  }
  // Zero counts as not handled, so a value-returning handler cannot end the walk with a result of
  // 0.
  if (r == 0) return false;
  *result = r;
  return true;
}

}  // namespace

// Rows are scanned in order up to the end row. The first row whose message and code match exactly
// and whose id range holds id, both ends included, wins; a null table has no rows.
const MessageMapEntry* FindMessageEntry(const MessageMapEntry* table, UINT message, UINT notifyCode, UINT id) {
  if (table == nullptr) return nullptr;
  for (const MessageMapEntry* e = table; e->handlerKind != kHandlerEnd; ++e)
    if (e->message == message && e->notifyCode == notifyCode && e->firstId <= id && id <= e->lastId) return e;
  return nullptr;
}

// The base of every class's chain: a map with no base and only the end row.
const MessageMap* RootMessageMap() {
  static const MessageMapEntry kEmpty[] = {EndRow()};
  static const MessageMap kRoot{nullptr, kEmpty};
  return &kRoot;
}

bool IsReflectedMessage(UINT msg) {
  return (msg >= 43 && msg <= 47) || msg == 57 || msg == 276 || msg == 277 || (msg >= 307 && msg <= 312) ||
         msg == 528;
}

// ---- CWnd ----

CWnd::~CWnd() {
  // The window's procedure is put back before the object goes, so a window that outlives its
  // object no longer reaches StaticWindowProc with this pointer.
  if (m_hWnd) Detach();
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  auto it = WindowObjects().find(hwnd);
  return it == WindowObjects().end() ? nullptr : it->second;
}

BOOL CWnd::Attach(HWND hwnd) {
  // A handle that is not a window, or that already has an object, is refused with FALSE and
  // nothing changes.
  if (!IsWindow(hwnd) || FromHandle(hwnd)) return FALSE;
  m_hWnd = hwnd;
  // The table entry is made before the procedure is replaced, so the first message routed to
  // StaticWindowProc already finds this object.
  WindowObjects()[hwnd] = this;
  m_prevWindowProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StaticWindowProc)));
  return TRUE;
}

BOOL CWnd::AttachDlgItem(UINT id, HWND parent) { return Attach(::GetDlgItem(parent, static_cast<int>(id))); }

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  // The old procedure is restored only while the window lives and one was saved; an object
  // attached by the dialog or page procedure saved none. The table entry goes in every case.
  if (h && m_prevWindowProc && IsWindow(h)) SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_prevWindowProc));
  WindowObjects().erase(h);
  m_hWnd = nullptr;
  m_prevWindowProc = nullptr;
  return h;
}

std::u16string CWnd::GetWindowText() const { return kov::ui::WindowText(m_hWnd); }

UINT CWnd::WindowCreatedMessage() {
  // Registered once per process on first use; the same string gives the same id to every module
  // that registers it.
  static const UINT msg = RegisterWindowMessageW(u"KovWindowCreated");
  return msg;
}

LRESULT CWnd::StaticWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWnd* w = FromHandle(hwnd);
  // A window whose object has gone, e.g. after WM_NCDESTROY, falls to DefWindowProc.
  if (!w) return DefWindowProcW(hwnd, msg, wParam, lParam);
  LRESULT r = w->WndProc(msg, wParam, lParam);
  // The entry is erased only if the table still points at this object, in case a handler detached
  // it or attached another. m_hWnd is cleared so the destructor does not touch the dead handle.
  if (msg == WM_NCDESTROY && FromHandle(hwnd) == w) {
    WindowObjects().erase(hwnd);
    w->m_hWnd = nullptr;
  }
  return r;
}

LRESULT CWnd::OnNotify(WPARAM, LPARAM) { return 0; }

LRESULT CWnd::OnPaint(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A subclassed control paints itself through its old procedure, and OnDraw is not called. Only a
  // window without an old procedure gets the BeginPaint/OnDraw/EndPaint pair, which also validates
  // the update region.
  if (m_prevWindowProc) return CallWindowProcW(m_prevWindowProc, m_hWnd, msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  OnDraw(dc);
  EndPaint(m_hWnd, &ps);
  return 0;
}

bool CWnd::WalkMessageMap(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg >= 0xC000) return false;  // registered messages are never mapped
  UINT id = 0, code = 0;
  if (msg == WM_COMMAND) {
    id = LOWORD(wParam);
    code = HIWORD(wParam);
  } else if (msg == WM_NOTIFY && lParam) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    id = static_cast<UINT>(GetDlgCtrlID(hdr->hwndFrom));
    code = hdr->code;
  }
  // The walk starts at the class's own map and follows the base links. It stops at a map whose
  // base is null, like the root, without searching it; if a map's first matching row declines, the
  // walk goes on to the base map.
  for (const MessageMap* map = GetMessageMap(); map && map->base; map = map->base()) {
    const MessageMapEntry* e = FindMessageEntry(map->entries, msg, code, id);
    if (e && CallHandler(this, *e, wParam, lParam, result)) return true;
  }
  return false;
}

LRESULT CWnd::FinalWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (m_prevWindowProc) return CallWindowProcW(m_prevWindowProc, m_hWnd, msg, wParam, lParam);
  return DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

LRESULT CWnd::WndProcDefault(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Tested before the switch because a registered id is not a constant and cannot be a case label.
  if (msg == WindowCreatedMessage()) {
    OnInitialUpdate();
    return 0;
  }
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      if (!cs) return -1;  // "WM_CREATE failed": the kit refuses the window
      return OnCreate(cs);
    }
    // OnDestroy runs, and the message still goes on through reflection, the map and the replaced
    // procedure.
    case WM_DESTROY:
      OnDestroy();
      break;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_PAINT:
      return OnPaint(msg, wParam, lParam);
    case WM_ERASEBKGND:
      if (OnEraseBkgnd(reinterpret_cast<HDC>(wParam))) return 1;
      break;
    case WM_COMMAND: {
      // The control named in lParam gets the command first unless it is this window itself. A
      // command with no control in lParam finds no object and goes straight to this window's
      // OnCommand; a handled command answers 0.
      CWnd* sender = FromHandle(reinterpret_cast<HWND>(lParam));
      if ((sender && sender != this && sender->OnCommand(wParam, lParam)) || OnCommand(wParam, lParam)) return 0;
      break;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      CWnd* sender = hdr ? FromHandle(hdr->hwndFrom) : nullptr;
      // Reflection happens only when the sender is a direct child; a notification from a deeper
      // control goes to OnNotify alone. A zero answer from either goes on to the map.
      if (sender && ::GetParent(hdr->hwndFrom) == m_hWnd) {
        LRESULT r = sender->OnNotifyReflect(wParam, lParam);
        if (r) return r;
      }
      LRESULT r = OnNotify(wParam, lParam);
      if (r) return r;
      break;
    }
  }
  if (IsReflectedMessage(msg)) {
    // The target is lParam for the scroll and WM_CTLCOLOR* messages and, for the rest, the child
    // whose id is in wParam: WM_DRAWITEM with wParam 1001 reaches child 1001. WM_PARENTNOTIFY is
    // listed yet reaches no control here.
    HWND target = msg == WM_HSCROLL || msg == WM_VSCROLL || (msg >= 307 && msg <= 312) ? reinterpret_cast<HWND>(lParam)
                  : msg == WM_PARENTNOTIFY ? nullptr
                                           : ::GetDlgItem(m_hWnd, static_cast<int>(wParam));
    CWnd* w = target ? FromHandle(target) : nullptr;
    // A zero answer from the control lets the message go on to this window's map.
    if (w) {
      LRESULT r = w->OnMessageReflect(msg, wParam, lParam);
      if (r) return r;
    }
  }
  LRESULT result = 0;
  if (WalkMessageMap(msg, wParam, lParam, &result)) return result;
  return FinalWindowProc(msg, wParam, lParam);
}

// ---- CDialog ----

CDialog::CDialog(UINT templateId, HINSTANCE instance)
    : m_templateId(templateId), m_instance(instance ? instance : TextModule()) {}

INT_PTR CDialog::DoModal(HWND parent) {
  InstallPreTranslate();
  // this is passed as the init parameter and is picked up in StaticDialogProc at WM_INITDIALOG.
  return DialogBoxParamW(m_instance, MAKEINTRESOURCEW(m_templateId), parent, &CDialog::StaticDialogProc,
                         reinterpret_cast<LPARAM>(this));
}

HWND CDialog::Create(HWND parent) {
  InstallPreTranslate();
  return CreateDialogParamW(m_instance, MAKEINTRESOURCEW(m_templateId), parent, &CDialog::StaticDialogProc,
                            reinterpret_cast<LPARAM>(this));
}

INT_PTR CDialog::StaticDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWnd* w = FromHandle(hwnd);
  // The object is taken from the creation parameter only at WM_INITDIALOG. Messages the dialog
  // manager sends before that, such as WM_SETFONT, find no object and are answered FALSE, so the
  // default handling applies.
  if (!w && msg == WM_INITDIALOG) {
    auto* d = reinterpret_cast<CDialog*>(lParam);
    if (!d) return FALSE;
    d->m_hWnd = hwnd;
    WindowObjects()[hwnd] = d;
    w = d;
  }
  // A non-dialog object attached to the same handle is ignored here.
  auto* d = dynamic_cast<CDialog*>(w);
  if (!d) return FALSE;
  INT_PTR r = d->DialogProc(msg, wParam, lParam);
  if (msg == WM_NCDESTROY && FromHandle(hwnd) == d) {
    WindowObjects().erase(hwnd);
    d->m_hWnd = nullptr;
  }
  return r;
}

INT_PTR CDialog::DialogProcDefault(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      // Controls are attached in DoDataExchange before OnInitDialog runs, so OnInitDialog can use
      // them; a TRUE answer lets the dialog manager set the focus.
      DoDataExchange();
      return OnInitDialog();
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hWnd, &ps);
      OnDraw(dc);
      EndPaint(m_hWnd, &ps);
      // The paint is done here, and the message then goes on to the map; at the root the procedure
      // answers 0.
      break;
    }
    case WM_DESTROY:
      OnDestroy();
      break;
    case WM_ERASEBKGND:
      if (OnEraseBkgnd(reinterpret_cast<HDC>(wParam))) return 1;
      break;
    case WM_NOTIFY: {
      if (!lParam) break;
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      LRESULT r = 0;
      CWnd* sender = FromHandle(hdr->hwndFrom);
      if (sender && ::GetParent(hdr->hwndFrom) == m_hWnd) r = sender->OnNotifyReflect(wParam, lParam);
      if (!r) r = OnNotify(wParam, lParam);
      // A dialog procedure's notification result is read from DWLP_MSGRESULT, e.g. a page's
      // PSNRET_INVALID_NOCHANGEPAGE; for such messages the return value alone would be lost.
      SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, r);
      return r;  // WM_NOTIFY never reaches the map in a dialog
    }
    case WM_COMMAND:
      // Only code 0, the button click, goes to OnOK or OnCancel; any other code from those ids
      // takes the OnCommand path.
      if (HIWORD(wParam) == 0 && LOWORD(wParam) == IDOK) {
        OnOK();
        return 1;
      }
      if (HIWORD(wParam) == 0 && LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return 1;
      }
      {
        CWnd* sender = FromHandle(reinterpret_cast<HWND>(lParam));
        if ((sender && sender != this && sender->OnCommand(wParam, lParam)) || OnCommand(wParam, lParam)) return 0;
      }
      break;
    case kQueryObject:
    case kQueryObjectAlt:
      // The asker reads the object pointer from DWLP_MSGRESULT; the TRUE return tells the dialog
      // manager the message was handled.
      SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(this));
      return 1;
  }
  if (IsReflectedMessage(msg)) {
    HWND target = msg == WM_HSCROLL || msg == WM_VSCROLL || (msg >= 307 && msg <= 312) ? reinterpret_cast<HWND>(lParam)
                  : msg == WM_PARENTNOTIFY ? nullptr
                                           : ::GetDlgItem(m_hWnd, static_cast<int>(wParam));
    CWnd* w = target ? FromHandle(target) : nullptr;
    // Unlike the window procedure, the control's answer ends the walk here, zero included, so a
    // reflected message with a kit target never reaches the dialog's map.
    if (w) return w->OnMessageReflect(msg, wParam, lParam);
  }
  LRESULT result = 0;
  if (WalkMessageMap(msg, wParam, lParam, &result)) return result;
  return 0;  // the dialog manager's default applies
}

// ---- CPropertyPage ----

CPropertyPage::CPropertyPage(UINT templateId, const std::u16string& title, HINSTANCE instance)
    : CDialog(templateId, instance), m_title(title) {
  m_isPage = true;
  // The record goes to CreatePropertySheetPageW. Its title points into m_title and its lParam at
  // this object, so the object must stay in place and outlive the page.
  m_psp.dwSize = sizeof(PROPSHEETPAGEW);
  m_psp.dwFlags = PSP_USETITLE;
  m_psp.hInstance = m_instance;
  m_psp.pszTemplate = MAKEINTRESOURCEW(templateId);
  m_psp.pszTitle = m_title.c_str();
  m_psp.pfnDlgProc = &CPropertyPage::StaticPageProc;
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
}

void CPropertyPage::SetTitle(const std::u16string& title) {
  m_title = title;
  // Re-pointed because the assignment may move the string's buffer.
  m_psp.pszTitle = m_title.c_str();
}

HWND CPropertyPage::Create(HWND parent) {
  HWND hwnd = CDialog::Create(parent);
  // An empty title keeps the template's caption.
  if (hwnd != nullptr && !m_title.empty()) SetWindowTextW(hwnd, m_title.c_str());
  return hwnd;
}

HPROPSHEETPAGE CPropertyPage::CreatePage() {
  InstallPreTranslate();
  return CreatePropertySheetPageW(&m_psp);
}

INT_PTR CPropertyPage::StaticPageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWnd* w = FromHandle(hwnd);
  if (!w && msg == WM_INITDIALOG) {
    auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
    // At WM_INITDIALOG a page receives the PROPSHEETPAGEW in lParam, and that record's lParam
    // carries the object set in the constructor.
    auto* page = psp ? reinterpret_cast<CPropertyPage*>(psp->lParam) : nullptr;
    if (!page) return FALSE;
    page->m_hWnd = hwnd;
    WindowObjects()[hwnd] = page;
    w = page;
  }
  auto* page = dynamic_cast<CPropertyPage*>(w);
  if (!page) return FALSE;
  // Answered before DialogProc, so the base handling and the map never see it; the result is
  // stored in DWLP_MSGRESULT and also returned, as for WM_NOTIFY.
  if (msg == PSM_QUERYSIBLINGS) {
    LRESULT r = page->QuerySiblings(wParam, lParam);
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, r);
    return r;
  }
  INT_PTR r = page->DialogProc(msg, wParam, lParam);
  if (msg == WM_NCDESTROY && FromHandle(hwnd) == page) {
    WindowObjects().erase(hwnd);
    page->m_hWnd = nullptr;
  }
  return r;
}

LRESULT CPropertyPage::OnNotify(WPARAM, LPARAM lParam) {
  auto* n = reinterpret_cast<PSHNOTIFY*>(lParam);
  // Every notification is read as a PSHNOTIFY, but only its header is used for codes not listed
  // here, and those answer 0.
  switch (n->hdr.code) {
    case PSN_APPLY:
      // FALSE from OnApply keeps the sheet open on this page; OnOK runs only after a successful
      // apply, when lParam marks the sheet closing.
      if (!OnApply()) return PSNRET_INVALID_NOCHANGEPAGE;
      if (n->lParam) OnOK();  // the sheet is closing
      return PSNRET_NOERROR;
    case PSN_SETACTIVE:
      // 0 accepts activation and -1 refuses it.
      return OnSetActive() ? 0 : -1;
    case PSN_KILLACTIVE:
      // FALSE lets the page lose activation; TRUE keeps it active.
      return OnKillActive();
    case PSN_RESET:
      OnReset();
      return 0;
  }
  return 0;
}
