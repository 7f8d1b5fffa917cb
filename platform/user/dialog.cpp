// Dialogs: created from the module's templates, the dialog manager's default
// procedure, modal loops that nest and run a script when they open, keyboard
// routing (Tab, Shift+Tab, Enter, Esc), and the scripted system dialogs:
// message boxes, file dialogs and pop-up menus.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/system_texts.h"
#include "platform/resources/res_format.h"
#include "platform/resources/resources.h"
#include "platform/user/commdlg.h"
#include "platform/user/controls.h"

namespace kov::ui {
// The modal loop reads a negative delay as no timer pending.
long NextTimerDelay();
void ResetWindows();
}  // namespace kov::ui

namespace kov::ui::detail {

void PaintBuiltIn(HWND hwnd);
// PressKey sets this for the duration of one simulated key and clears it afterwards.
extern thread_local bool t_shiftDown;

namespace {

// Holds the scripts that answer modal dialogs, keys, message boxes, file dialogs and menus, and
// the logs of each call. An empty script leaves the built-in answer. ResetEngine replaces the
// whole set.
struct Scripts {
  std::function<void(HWND)> modal;
  PreTranslateHook preTranslate;
  std::function<int(const MessageBoxCall&)> messageBox;
  std::function<FileDialogAnswer(const FileDialogCall&)> fileDialog;
  std::function<UINT(const MenuCall&)> menu;
  std::vector<MessageBoxCall> messageBoxLog;
  std::vector<FileDialogCall> fileDialogLog;
  std::vector<MenuCall> menuLog;
  std::vector<std::u16string> events;
  // This holds the error of the last file dialog call only, and each call resets it first.
  DWORD commDlgError = 0;
};

// The object is allocated once and never deleted, so it can still be reached during static
// destruction.
Scripts& S() {
  static auto* scripts = new Scripts();
  return *scripts;
}

// The stack of dialogs whose modal loops are running on this thread, innermost last.
thread_local std::vector<HWND> t_modals;

// Dialog units are scaled to pixels by base/4 horizontally and base/8 vertically, truncated. With
// an X base of 6, 10 units give 15 pixels.
int MulDivDown(int v, int mul, int div) { return v * mul / div; }

// Messages whose dialog-procedure answer is returned as it is, not through
// DWLP_MSGRESULT.
bool AnswersDirectly(UINT msg) {
  // For these messages a nonzero return from the dialog procedure is itself the answer. Other
  // messages read the result the procedure stored in msgResult.
  return msg == WM_INITDIALOG || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) ||
         msg == WM_COMPAREITEM || msg == WM_VKEYTOITEM || msg == WM_CHARTOITEM || msg == 0x0037;
}

bool IsControlParent(const Window& w) {
  return (w.exStyle & WS_EX_CONTROLPARENT) != 0;
}

// Stops are collected depth-first in child order, and hidden or disabled windows are skipped with
// all their children. A control parent adds its children instead of itself.
void CollectTabStops(HWND parent, std::vector<HWND>* out) {
  for (HWND c : Children(parent)) {
    std::shared_ptr<Window> w = Find(c);
    if (!w || !(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) continue;
    if (IsControlParent(*w))
      CollectTabStops(c, out);
    else if (w->style & WS_TABSTOP)
      out->push_back(c);
  }
}

// The walk goes up the parent chain and returns the first top-level dialog it meets. If there is
// none, it returns the outermost child dialog seen, or null.
HWND DialogOf(HWND hwnd) {
  HWND h = hwnd;
  HWND found = nullptr;
  while (h) {
    std::shared_ptr<Window> w = Find(h);
    if (!w) break;
    if (w->dialog && !(w->style & WS_CHILD)) return h;
    if (w->dialog) found = h;
    h = w->parent;
  }
  return found;
}

}  // namespace

// The dialog state is made on first use, since messages can arrive before CreateDialogFromTemplate
// sets it up. The window is looked up again after the procedure runs, because the procedure may
// have destroyed it.
LRESULT CALLBACK_DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> w = Find(hwnd);
  if (!w) return 0;
  if (!w->dialog) w->dialog = std::make_unique<DialogState>();
  DLGPROC proc = w->dialog->proc;
  if (proc) {
    INT_PTR r = proc(hwnd, msg, wParam, lParam);
    if (r) {
      if (AnswersDirectly(msg)) return r;
      std::shared_ptr<Window> still = Find(hwnd);
      return still && still->dialog ? still->dialog->msgResult : 0;
    }
  }
  return DefDlgProcW(hwnd, msg, wParam, lParam);
}

HWND CreateDialogFromTemplate(HINSTANCE instance, const void* bytes, std::size_t size, HWND parent,
                              DLGPROC proc, LPARAM param, bool modal) {
  DialogTemplate t;
  // A missing or unreadable template sets ERROR_RESOURCE_DATA_NOT_FOUND and creates no window.
  if (bytes == nullptr || !ParseDialogTemplate(bytes, size, &t)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // WS_VISIBLE is held back so the dialog stays hidden while its controls are built and
  // WM_INITDIALOG runs. The dialog is shown at the end only if the template asked for it.
  bool visible = (t.style & WS_VISIBLE) != 0;
  DWORD style = t.style & ~WS_VISIBLE;
  int cx = MulDivDown(t.cx, kDialogBaseUnitX, 4), cy = MulDivDown(t.cy, kDialogBaseUnitY, 8);
  int x = MulDivDown(t.x, kDialogBaseUnitX, 4), y = MulDivDown(t.y, kDialogBaseUnitY, 8);
  bool child = (style & WS_CHILD) != 0;
  // DS_MODALFRAME gives the window the dialog frame, as the dialog manager
  // does; the template's size is that of the client area.
  DWORD exStyle = t.exStyle | ((style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0) |
                  (!child && (style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
  if (!child) {
    RECT frame{0, 0, cx, cy};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    cx = frame.right - frame.left;
    cy = frame.bottom - frame.top;
  }
  if (!child) {
    // Pop-ups are placed relative to their owner's client area, or centred
    // on the owner (or on a 1024 x 768 screen) with DS_CENTER.
    POINT origin{0, 0};
    // The centring area is the owner's window rectangle, but the plain offset is from the owner's
    // client origin. Centring a 400-pixel-wide dialog on the default area gives x = (1024 - 400) /
    // 2 = 312.
    RECT area{0, 0, 1024, 768};
    if (parent) {
      ClientToScreen(parent, &origin);
      GetWindowRect(parent, &area);
    }
    if (style & DS_CENTER) {
      x = area.left + ((area.right - area.left) - cx) / 2;
      y = area.top + ((area.bottom - area.top) - cy) / 2;
    } else {
      x += origin.x;
      y += origin.y;
    }
  }
  // A template that names no class gets the standard dialog class.
  std::u16string cls = t.className.empty() ? std::u16string(u"#32770") : t.className;
  HWND dlg = CreateWindowExW(exStyle, cls.c_str(), t.title.c_str(), style, x, y, cx, cy, parent,
                             nullptr, instance, nullptr);
  if (!dlg) return nullptr;
  std::shared_ptr<Window> w = Find(dlg);
  // The dialog state may already exist if creation messages reached CALLBACK_DialogProc first.
  if (!w->dialog) w->dialog = std::make_unique<DialogState>();
  w->dialog->proc = proc;
  w->dialog->modal = modal;
  HFONT font = nullptr;
  if (t.style & DS_SETFONT) {
    // Points to pixels at 96 DPI, as the dialog manager sizes the font. A
    // shell-font template (DS_FIXEDSYS with DS_SETFONT) naming "MS Shell Dlg"
    // gets the newer shell face, "MS Shell Dlg 2", as on Windows.
    const bool shellFont = (t.style & DS_SHELLFONT) == DS_SHELLFONT && kov::U16EqualNoCase(t.face, u"MS Shell Dlg");
    // Points are converted to pixels at 96 DPI, rounded through the +36; the negative value asks
    // for a character height. An 8-point font gives -(768 + 36) / 72 = -11.
    font = CreateFontW(-(t.pointSize * 96 + 36) / 72, 0, 0, 0, t.weight, t.italic, 0, 0, t.charset,
                       0, 0, 0, 0, shellFont ? u"MS Shell Dlg 2" : t.face.c_str());
    w->font = font;
  }
  HWND firstTab = nullptr;
  for (const DialogItemTemplate& it : t.items) {
    std::u16string itemClass = it.classAtom ? ClassNameOfAtom(it.classAtom) : it.className;
    int ix = MulDivDown(it.x, kDialogBaseUnitX, 4), iy = MulDivDown(it.y, kDialogBaseUnitY, 8);
    int icx = MulDivDown(it.cx, kDialogBaseUnitX, 4), icy = MulDivDown(it.cy, kDialogBaseUnitY, 8);
    // A drop-down combo box's template height is that of its open list; the
    // closed box is one line high.
    if (kov::U16EqualNoCase(itemClass, u"ComboBox") && (it.style & 3) != CBS_SIMPLE)
      icy = std::min(icy, 21);
    // Every item is forced to be a child of the dialog and gets WS_EX_NOPARENTNOTIFY. Its control
    // id is passed in the menu parameter.
    HWND c = CreateWindowExW(it.exStyle | WS_EX_NOPARENTNOTIFY, itemClass.c_str(),
                             it.titleIsOrdinal ? u"" : it.title.c_str(), it.style | WS_CHILD, ix,
                             iy, icx, icy, dlg, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(it.id)),
                             instance, nullptr);
    // An item whose window cannot be made is skipped, and the dialog is still built without it.
    if (!c) continue;
    if (font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    // A bitmap static whose title is an ordinal gets that bitmap from the module's resources
    // instead of text.
    if (it.titleIsOrdinal && kov::U16EqualNoCase(itemClass, u"Static") &&
        (it.style & SS_TYPEMASK) == SS_BITMAP) {
      HBITMAP bmp = LoadBitmapW(instance, MAKEINTRESOURCEW(it.titleOrdinal));
      if (bmp) SendMessageW(c, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp));
    }
    // When several buttons are BS_DEFPUSHBUTTON, the last one in template order sets defaultId.
    if ((it.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && kov::U16EqualNoCase(itemClass, u"Button"))
      w->dialog->defaultId = it.id;
    // The first tab stop is judged from template styles alone and is passed to WM_INITDIALOG as
    // wParam.
    if (!firstTab && (it.style & WS_TABSTOP) && !(it.style & WS_DISABLED)) firstTab = c;
  }
  // A nonzero WM_INITDIALOG result asks the dialog manager to focus the first tab stop. If the
  // procedure destroyed the dialog, creation returns null.
  LRESULT focus = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), param);
  if (!Find(dlg)) return nullptr;
  if (focus && firstTab && Find(firstTab)) {
    SetFocus(firstTab);
    // An edit-like control that takes the focus gets all its text selected.
    if (SendMessageW(firstTab, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(firstTab, EM_SETSEL, 0, -1);
  }
  if (visible) ShowWindow(dlg, SW_SHOW);
  return dlg;
}

// The modal script runs once, synchronously, before any message is pumped. The loop then pumps
// until EndDialog marks the dialog ended or the window is gone.
INT_PTR RunModalLoop(HWND dialog) {
  t_modals.push_back(dialog);
  AppendEventLog(u"modal open");
  if (S().modal) {
    // The script is copied before it is called, so it can replace S().modal, for example for a
    // nested dialog, without destroying the function that is running.
    auto script = S().modal;
    script(dialog);
  }
  int idle = 0;
  for (;;) {
    std::shared_ptr<Window> w = Find(dialog);
    if (!w || !w->dialog || w->dialog->ended) break;
    MSG m;
    if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // WM_QUIT is posted again so the outer loop sees it too. The dialog's result is left as it
      // stands.
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
      // Only key messages pass through the pre-translate hook and the dialog's keyboard routing;
      // everything else is dispatched normally.
      if (m.message == WM_KEYDOWN || m.message == WM_CHAR || m.message == WM_SYSKEYDOWN) {
        if (S().preTranslate && S().preTranslate(&m)) continue;
        if (IsDialogMessageW(dialog, &m)) continue;
      }
      TranslateMessage(&m);
      DispatchMessageW(&m);
      continue;
    }
    // When the queue is empty, the clock is moved to the next timer. The idle count is never
    // reset, so at most 100000 such jumps occur in one loop, even if a timer keeps rearming.
    long delay = NextTimerDelay();
    if (delay >= 0 && ++idle < 100000) {
      AdvanceClock(static_cast<DWORD>(delay));
      continue;
    }
    // Nothing more can happen: a script left the dialog open.
    AppendEventLog(u"modal left open");
    // A dialog that nothing can end is closed as if cancelled.
    w->dialog->ended = true;
    w->dialog->result = IDCANCEL;
  }
  t_modals.pop_back();
  std::shared_ptr<Window> w = Find(dialog);
  // A dialog destroyed during the loop reports IDCANCEL.
  INT_PTR result = w && w->dialog ? w->dialog->result : IDCANCEL;
  AppendEventLog(u"modal close");
  return result;
}

}  // namespace kov::ui::detail

using kov::ui::detail::Find;
using kov::ui::detail::S;
using kov::ui::detail::Window;

// The default handling for dialog windows: WM_CLOSE becomes a Cancel click, default button ids are
// tracked, built-in painting is used, and other listed messages are swallowed.
LRESULT DefDlgProcW(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> w = Find(hDlg);
  if (!w) return 0;
  if (!w->dialog) w->dialog = std::make_unique<kov::ui::detail::DialogState>();
  switch (msg) {
    case WM_CLOSE: {
      // Close acts like clicking Cancel. When there is no Cancel button it is still sent, with a
      // null control handle, but a disabled Cancel blocks it.
      HWND cancel = GetDlgItem(hDlg, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel))
        SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID:
      // DC_HASDEFID is reported even when no default id was ever set, in which case the id is 0.
      return MAKELONG(static_cast<WORD>(w->dialog->defaultId), DC_HASDEFID);
    case DM_SETDEFID: {
      // The default frame goes with the id: the old default push button
      // becomes a plain one, the new one takes the frame.
      HWND old = GetDlgItem(hDlg, static_cast<int>(w->dialog->defaultId));
      HWND next = GetDlgItem(hDlg, static_cast<int>(wParam));
      // The old button is demoted only if it reports itself as the default push button.
      if (old && old != next && (SendMessageW(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
        SendMessageW(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      if (next && (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
        SendMessageW(next, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      w->dialog->defaultId = static_cast<UINT>(wParam);
      return TRUE;
    }
    case WM_PAINT:
      kov::ui::detail::PaintBuiltIn(hDlg);
      return 0;
    // Returning 1 says the background is handled, so it is not erased separately from the paint.
    case WM_ERASEBKGND:
      return 1;
    // These messages fall no further: commands and notifications the dialog procedure did not take
    // end here with 0.
    case WM_INITDIALOG:
      return 0;
    case WM_NOTIFY:
    case WM_COMMAND:
      return 0;
    case WM_GETDLGCODE:
      return 0;
  }
  return DefWindowProcW(hDlg, msg, wParam, lParam);
}

// 1u << 20 bytes, one mebibyte, is only a ceiling for the reader; parsing stops at the template's
// own end.
HWND CreateDialogIndirectParamW(HINSTANCE instance, const void* tmpl, HWND parent, DLGPROC proc,
                                LPARAM param) {
  // The size of an in-memory template is not known; the reader stops at its
  // own end, so hand it a generous bound within the caller's object.
  return kov::ui::detail::CreateDialogFromTemplate(instance, tmpl, 1u << 20, parent, proc, param, false);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  const unsigned char* data = nullptr;
  DWORD size = 0;
  if (!kov::FindResourceBytes(instance, name, RT_DIALOG, &data, &size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return kov::ui::detail::CreateDialogFromTemplate(instance, data, size, parent, proc, param, false);
}

namespace {
// A null dialog gives -1. The owner is disabled for the loop and re-enabled only if it was enabled
// before. The dialog is destroyed afterwards if it still exists.
INT_PTR RunModal(HWND dlg, HWND parent) {
  if (!dlg) return -1;
  HWND owner = parent;
  while (owner && GetParent(owner) && (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
  // The owner is the top-level ancestor of parent, reached by climbing while the window is a child
  // with a parent.
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ShowWindow(dlg, SW_SHOW);
  // Shown, the dialog is the active window: the keyboard focus is in it (on
  // its first tab stop unless its WM_INITDIALOG put it elsewhere in it, on
  // the dialog itself without a tab stop), never left with its owner.
  if (HWND focus = GetFocus(); focus != dlg && !IsChild(dlg, focus)) {
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    SetFocus(first ? first : dlg);
  }
  INT_PTR result = kov::ui::detail::RunModalLoop(dlg);
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  return result;
}
}  // namespace

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  const unsigned char* data = nullptr;
  DWORD size = 0;
  if (!kov::FindResourceBytes(instance, name, RT_DIALOG, &data, &size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  HWND dlg = kov::ui::detail::CreateDialogFromTemplate(instance, data, size, parent, proc, param, true);
  return RunModal(dlg, parent);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const void* tmpl, HWND parent, DLGPROC proc,
                                LPARAM param) {
  HWND dlg = kov::ui::detail::CreateDialogFromTemplate(instance, tmpl, 1u << 20, parent, proc, param, true);
  return RunModal(dlg, parent);
}

// EndDialog only marks the dialog ended and stores the result; the modal loop notices on its next
// turn. Only a modal dialog is hidden, and a modeless one stays visible until destroyed.
BOOL EndDialog(HWND hDlg, INT_PTR result) {
  std::shared_ptr<Window> w = Find(hDlg);
  if (!w || !w->dialog) return FALSE;
  w->dialog->ended = true;
  w->dialog->result = result;
  if (w->dialog->modal) ShowWindow(hDlg, SW_HIDE);
  return TRUE;
}

// A ctl that is not a stop, including null, gives the last stop when going back and the first
// otherwise. Both directions wrap, so with 3 stops going back from index 0 gives (0 + 3 - 1) % 3 =
// 2.
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
  std::vector<HWND> stops;
  kov::ui::detail::CollectTabStops(dlg, &stops);
  if (stops.empty()) return nullptr;
  auto pos = std::find(stops.begin(), stops.end(), ctl);
  if (pos == stops.end()) return previous ? stops.back() : stops.front();
  std::size_t i = static_cast<std::size_t>(pos - stops.begin());
  if (previous) return stops[(i + stops.size() - 1) % stops.size()];
  return stops[(i + 1) % stops.size()];
}

// Only messages for the dialog or its descendants are taken. A WM_CHAR is delivered here and
// reported handled, and any other non-key-down message is left to the caller.
BOOL IsDialogMessageW(HWND dlg, LPMSG m) {
  if (m == nullptr || !Find(dlg)) return FALSE;
  if (m->hwnd != dlg && !IsChild(dlg, m->hwnd)) return FALSE;
  if (m->message != WM_KEYDOWN) {
    if (m->message == WM_CHAR) {
      SendMessageW(m->hwnd, m->message, m->wParam, m->lParam);
      return TRUE;
    }
    return FALSE;
  }
  HWND focus = m->hwnd;
  // The dialog itself, when it is the target, gets code 0, so its keys go through the routing
  // below.
  LRESULT code = focus != dlg ? SendMessageW(focus, WM_GETDLGCODE, m->wParam, reinterpret_cast<LPARAM>(m)) : 0;
  UINT vk = static_cast<UINT>(m->wParam);
  if (code & DLGC_WANTALLKEYS) {
    SendMessageW(focus, WM_KEYDOWN, m->wParam, m->lParam);
    // A control that wants all keys also gets the carriage return as a character on Enter, since
    // the caller will not translate the key.
    if (vk == VK_RETURN) SendMessageW(focus, WM_CHAR, u'\r', m->lParam);
    return TRUE;
  }
  switch (vk) {
    case VK_TAB: {
      if (code & DLGC_WANTTAB) break;
      // A negative GetKeyState value means Shift is down, which turns Tab into Shift+Tab.
      HWND next = GetNextDlgTabItem(dlg, focus, GetKeyState(VK_SHIFT) < 0);
      if (next) {
        SetFocus(next);
        if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(next, EM_SETSEL, 0, -1);
      }
      return TRUE;
    }
    case VK_RETURN: {
      HWND target = nullptr;
      // A focused push button, default or not, is itself the one Enter presses.
      if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        target = focus;
      } else {
        LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
        // A default id is used only when DM_GETDEFID marks it with DC_HASDEFID; otherwise Enter
        // means IDOK.
        int id = HIWORD(static_cast<std::uintptr_t>(def)) == DC_HASDEFID ? LOWORD(static_cast<std::uintptr_t>(def)) : IDOK;
        target = GetDlgItem(dlg, id);
        if (!target) {
          // No such button: the dialog still gets the command, as IDOK.
          SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
          return TRUE;
        }
      }
      // A disabled or hidden target still consumes Enter, but sends nothing.
      if (IsWindowEnabled(target) && IsWindowVisible(target))
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(target)), BN_CLICKED),
                     reinterpret_cast<LPARAM>(target));
      return TRUE;
    }
    case VK_ESCAPE: {
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel))
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return TRUE;
    }
  }
  // Every other key is sent to the target window and reported handled, so the modal loop never
  // dispatches it a second time.
  SendMessageW(focus, WM_KEYDOWN, m->wParam, m->lParam);
  return TRUE;
}

// The window is not consulted; the same base units as templates are used, so a rectangle of (4, 8)
// gives (kDialogBaseUnitX, kDialogBaseUnitY).
BOOL MapDialogRect(HWND, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  rect->left = rect->left * kDialogBaseUnitX / 4;
  rect->right = rect->right * kDialogBaseUnitX / 4;
  rect->top = rect->top * kDialogBaseUnitY / 8;
  rect->bottom = rect->bottom * kDialogBaseUnitY / 8;
  return TRUE;
}

// The X unit is in the low word and the Y unit in the high word.
LONG GetDialogBaseUnits() { return MAKELONG(kDialogBaseUnitX, kDialogBaseUnitY); }

LRESULT SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(GetDlgItem(dlg, id), msg, wParam, lParam);
}

BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR text) { return SetWindowTextW(GetDlgItem(dlg, id), text); }

UINT GetDlgItemTextW(HWND dlg, int id, LPWSTR text, int max) {
  return static_cast<UINT>(GetWindowTextW(GetDlgItem(dlg, id), text, max));
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
  // With isSigned the bits are read as an int, so 0xFFFFFFFF is written as "-1".
  std::string s = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  return SetDlgItemTextW(dlg, id, kov::Utf8ToUtf16(s).c_str());
}

// Leading spaces are skipped, and a '-' is taken only when isSigned; every remaining character
// must be a digit, so trailing spaces fail. Any failure returns 0 with translated FALSE.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned) {
  WCHAR buf[64];
  if (translated) *translated = FALSE;
  HWND c = GetDlgItem(dlg, id);
  if (!c) return 0;
  GetWindowTextW(c, buf, 64);
  std::u16string t = buf;
  std::size_t i = 0;
  while (i < t.size() && t[i] == u' ') ++i;
  bool negative = false;
  if (isSigned && i < t.size() && t[i] == u'-') {
    negative = true;
    ++i;
  }
  // This path is taken for empty text or a lone sign.
  if (i >= t.size()) return 0;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return 0;
    v = v * 10 + (t[i] - u'0');
    // The magnitude may reach 0x80000000 while signed so that "-2147483648" parses; the positive
    // case over 0x7FFFFFFF is refused just below. Unsigned, "4294967296" fails here.
    if (v > (isSigned ? 0x80000000LL : 0xFFFFFFFFLL)) return 0;
  }
  if (negative) v = -v;
  if (isSigned && v > 0x7FFFFFFFLL) return 0;
  if (translated) *translated = TRUE;
  // A signed negative comes back as its two's-complement bits, so "-5" gives 0xFFFFFFFB.
  return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
  return static_cast<UINT>(SendMessageW(GetDlgItem(dlg, id), BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
  // Every id from first to last is set, with only check checked. Ids with no control are passed
  // over, and TRUE is returned regardless.
  for (int id = first; id <= last; ++id) CheckDlgButton(dlg, id, id == check ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // No caption: Windows' own word for an error, in the machine's language.
  kov::ui::MessageBoxCall call{owner, text ? text : u"",
                               caption ? std::u16string(caption) : kov::SystemTextOf(kov::SystemText::kError), type,
                               IDOK};
  // Without a script every message box answers IDOK. Each call is logged with the answer it got.
  if (S().messageBox) call.answer = S().messageBox(call);
  S().messageBoxLog.push_back(call);
  return call.answer;
}

// ---- File dialogs and themes ----

namespace {
BOOL FileDialog(LPOPENFILENAMEW ofn, bool save) {
  S().commDlgError = 0;
  if (ofn == nullptr) return FALSE;
  kov::ui::FileDialogCall call{};
  call.save = save;
  call.owner = ofn->hwndOwner;
  // The filter is a list of null-terminated strings ending with an empty one, and it is joined
  // with '|'. For example, "Text", "*.txt" becomes "Text|*.txt".
  for (const WCHAR* p = ofn->lpstrFilter; p && *p; p += kov::U16Len(p) + 1) {
    if (!call.filter.empty()) call.filter += u'|';
    call.filter += p;
  }
  call.filterIndex = ofn->nFilterIndex;
  if (ofn->lpstrFile && ofn->nMaxFile) call.initialFile = std::u16string(ofn->lpstrFile, kov::U16LenBounded(ofn->lpstrFile, ofn->nMaxFile));
  call.flags = ofn->Flags;
  kov::ui::FileDialogAnswer answer;
  if (S().fileDialog) answer = S().fileDialog(call);
  call.accepted = answer.accept;
  call.path = answer.path;
  // The call is logged before the path is checked, so answers that are refused below still appear
  // in the log.
  S().fileDialogLog.push_back(call);
  if (!answer.accept) return FALSE;
  // Only a drive-letter path is accepted; any other path sets FNERR_INVALIDFILENAME.
  if (!kov::ui::IsMachineFilePath(answer.path)) {
    S().commDlgError = FNERR_INVALIDFILENAME;
    return FALSE;
  }
  if (ofn->lpstrFile == nullptr || answer.path.size() + 1 > ofn->nMaxFile) {
    S().commDlgError = FNERR_BUFFERTOOSMALL;
    // When the buffer is too small, its first character reports the size needed, including the
    // terminator. A 10-character path reports 11.
    if (ofn->lpstrFile && ofn->nMaxFile >= 1) ofn->lpstrFile[0] = static_cast<WCHAR>(answer.path.size() + 1);
    return FALSE;
  }
  kov::U16CopyTruncated(ofn->lpstrFile, ofn->nMaxFile, answer.path);
  ofn->nFilterIndex = answer.filterIndex;
  std::size_t slash = answer.path.find_last_of(u"\\/");
  std::size_t name = slash == std::u16string::npos ? 0 : slash + 1;
  std::size_t dot = answer.path.find_last_of(u'.');
  ofn->nFileOffset = static_cast<WORD>(name);
  // For "C:\a\b.txt", the name starts at 5 and the extension at 7. A dot only in the folder part,
  // or no dot at all, gives the path length.
  ofn->nFileExtension = static_cast<WORD>(dot == std::u16string::npos || dot < name ? answer.path.size() : dot + 1);
  return TRUE;
}
}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return FileDialog(ofn, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return FileDialog(ofn, true); }

namespace {
// comdlg32 exports the two file dialogs, for code that looks them up by name.
[[maybe_unused]] const bool kFileDialogsExported = [] {
  // These run during static initialisation, so the exports exist before any code looks them up.
  kov::RegisterSystemExport("comdlg32.dll", "GetOpenFileNameW", reinterpret_cast<FARPROC>(&GetOpenFileNameW));
  kov::RegisterSystemExport("comdlg32.dll", "GetSaveFileNameW", reinterpret_cast<FARPROC>(&GetSaveFileNameW));
  return true;
}();
}  // namespace
DWORD CommDlgExtendedError() { return S().commDlgError; }

// Every request for theme data fails with null, so callers draw the classic look. Each request is
// logged by class list.
HTHEME OpenThemeData(HWND, LPCWSTR classes) {
  kov::ui::AppendEventLog(u"theme open " + std::u16string(classes ? classes : u""));
  return nullptr;  // no visual styles: the classic look is drawn
}
HRESULT CloseThemeData(HTHEME) { return S_OK; }
BOOL IsAppThemed() { return FALSE; }
BOOL IsThemeActive() { return FALSE; }
HRESULT EnableThemeDialogTexture(HWND, DWORD flags) {
  kov::ui::AppendEventLog(u"theme dialog texture " + kov::Utf8ToUtf16(std::to_string(flags)));
  return S_OK;
}

// ---- Menus ----

namespace {
// A popup item keeps its submenu here and carries the id 0xFFFFFFFF instead of a command.
struct MenuItem {
  UINT flags;
  UINT id;
  std::u16string text;
  HMENU submenu;
};
struct Menu {
  std::vector<MenuItem> items;
};
std::map<HMENU, Menu>& Menus() {
  static auto* menus = new std::map<HMENU, Menu>();
  return *menus;
}
// Menu handles are counters stepped by 4, not addresses. Each one is only a key into Menus().
std::uintptr_t& NextMenu() {
  static std::uintptr_t next = 0x20010;
  return next;
}
Menu* FindMenu(HMENU h) {
  auto it = Menus().find(h);
  return it == Menus().end() ? nullptr : &it->second;
}
// By position, only the menu's own items are searched. By command, the search goes depth-first
// into submenus, and the first match wins.
MenuItem* FindItem(HMENU h, UINT which, UINT flags) {
  Menu* m = FindMenu(h);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) return which < m->items.size() ? &m->items[which] : nullptr;
  for (MenuItem& it : m->items) {
    if (!it.submenu && it.id == which) return &it;
    if (it.submenu) {
      MenuItem* inner = FindItem(it.submenu, which, flags);
      if (inner) return inner;
    }
  }
  return nullptr;
}
HMENU BuildMenu(const std::vector<kov::MenuItemTemplate>& items) {
  HMENU h = CreatePopupMenu();
  for (const auto& it : items) {
    // In a template, an item with id 0 and no text becomes a separator, and popups are built
    // recursively into their own menus.
    if (it.popup)
      AppendMenuW(h, MF_POPUP | it.flags, reinterpret_cast<UINT_PTR>(BuildMenu(it.children)), it.text.c_str());
    else if (it.id == 0 && it.text.empty())
      AppendMenuW(h, MF_SEPARATOR, 0, nullptr);
    else
      AppendMenuW(h, it.flags, it.id, it.text.c_str());
  }
  return h;
}
// Collects the command ids of the whole tree that can be chosen. Separators and greyed or disabled
// items are left out.
void CollectIds(HMENU h, std::vector<UINT>* ids) {
  Menu* m = FindMenu(h);
  if (!m) return;
  for (const MenuItem& it : m->items) {
    if (it.submenu) CollectIds(it.submenu, ids);
    else if (!(it.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED))) ids->push_back(it.id);
  }
}
}  // namespace

HMENU CreatePopupMenu() {
  HMENU h = reinterpret_cast<HMENU>(NextMenu());
  NextMenu() += 4;
  Menus()[h] = Menu{};
  return h;
}
HMENU CreateMenu() { return CreatePopupMenu(); }

BOOL DestroyMenu(HMENU h) {
  Menu* m = FindMenu(h);
  if (!m) return FALSE;
  // The submenus are collected before the erase, since erasing the entry frees the Menu that m
  // points to.
  std::vector<HMENU> subs;
  for (const MenuItem& it : m->items)
    if (it.submenu) subs.push_back(it.submenu);
  Menus().erase(h);
  for (HMENU s : subs) DestroyMenu(s);
  return TRUE;
}

BOOL AppendMenuW(HMENU h, UINT flags, UINT_PTR id, LPCWSTR text) {
  Menu* m = FindMenu(h);
  if (!m) return FALSE;
  // MF_POPUP is dropped from the stored flags, because a non-null submenu marks a popup. A
  // separator keeps no text.
  MenuItem it{flags & ~MF_POPUP, static_cast<UINT>(id), text && !(flags & MF_SEPARATOR) ? text : u"", nullptr};
  if (flags & MF_POPUP) {
    it.submenu = reinterpret_cast<HMENU>(id);
    it.id = 0xFFFFFFFFu;
  }
  m->items.push_back(it);
  return TRUE;
}

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) {
  // One window menu per window with a system menu, made on first use with
  // the close command; bRevert drops the window's changes.
  static auto* windowMenus = new std::map<HWND, HMENU>();  // lives to exit
  // A window that is not valid, or has no WS_SYSMENU style, has no window menu and gets null.
  if (!IsWindow(hWnd) || !(GetWindowLongW(hWnd, GWL_STYLE) & WS_SYSMENU)) return nullptr;
  auto it = windowMenus->find(hWnd);
  // A cached menu is dropped when reverting or when it was destroyed elsewhere, so a fresh one is
  // built below.
  if (it != windowMenus->end() && (bRevert || FindMenu(it->second) == nullptr)) {
    DestroyMenu(it->second);
    windowMenus->erase(it);
    it = windowMenus->end();
  }
  if (bRevert) return nullptr;
  if (it != windowMenus->end()) return it->second;
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
  (*windowMenus)[hWnd] = menu;
  return menu;
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  const unsigned char* data = nullptr;
  DWORD size = 0;
  std::vector<kov::MenuItemTemplate> items;
  // A missing resource and an unreadable one report the same error.
  if (!kov::FindResourceBytes(instance, name, RT_MENU, &data, &size) ||
      !kov::ParseMenuTemplate(data, size, &items)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return BuildMenu(items);
}

HMENU GetSubMenu(HMENU h, int pos) {
  MenuItem* it = FindItem(h, static_cast<UINT>(pos), MF_BYPOSITION);
  return it ? it->submenu : nullptr;
}

int GetMenuItemCount(HMENU h) {
  Menu* m = FindMenu(h);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU h, int pos) {
  MenuItem* it = FindItem(h, static_cast<UINT>(pos), MF_BYPOSITION);
  return it && !it->submenu ? it->id : 0xFFFFFFFFu;
}

int GetMenuStringW(HMENU h, UINT which, LPWSTR text, int max, UINT flags) {
  MenuItem* it = FindItem(h, which, flags);
  if (!it) return 0;
  // With no buffer, the text's length is returned without copying.
  if (text == nullptr || max <= 0) return static_cast<int>(it->text.size());
  return static_cast<int>(kov::U16CopyTruncated(text, static_cast<std::size_t>(max), it->text));
}

UINT EnableMenuItem(HMENU h, UINT which, UINT enable) {
  // The enable flags double as the lookup flags, so MF_BYPOSITION in them selects lookup by
  // position. The previous greyed and disabled bits are returned, or 0xFFFFFFFF for no such item.
  MenuItem* it = FindItem(h, which, enable);
  if (!it) return 0xFFFFFFFFu;
  UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

DWORD CheckMenuItem(HMENU h, UINT which, UINT check) {
  MenuItem* it = FindItem(h, which, check);
  if (!it) return 0xFFFFFFFFu;
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

UINT GetMenuState(HMENU h, UINT which, UINT flags) {
  MenuItem* it = FindItem(h, which, flags);
  return it ? it->flags : 0xFFFFFFFFu;
}

// The position arguments are ignored. The script picks a command from the enabled ids; with no
// script, nothing is chosen.
BOOL TrackPopupMenu(HMENU h, UINT flags, int, int, int, HWND hwnd, const RECT*) {
  if (!FindMenu(h)) return FALSE;
  kov::ui::MenuCall call{{}, flags, 0};
  CollectIds(h, &call.ids);
  if (S().menu) call.answer = static_cast<int>(S().menu(call));
  if (call.answer != 0 && std::find(call.ids.begin(), call.ids.end(), static_cast<UINT>(call.answer)) == call.ids.end())
    call.answer = 0;  // a command the menu does not offer (or offers greyed) cannot be chosen
  S().menuLog.push_back(call);
  // With TPM_RETURNCMD the chosen id is returned and nothing is posted. Otherwise a choice is
  // posted to hwnd as WM_COMMAND, and TRUE says one was made.
  if (flags & TPM_RETURNCMD) return call.answer;
  if (call.answer && hwnd) PostMessageW(hwnd, WM_COMMAND, static_cast<WPARAM>(call.answer), 0);
  return call.answer != 0;
}

// ---- kov::ui scripts, logs and keys ----

namespace kov::ui {

void SetModalScript(std::function<void(HWND)> script) { S().modal = std::move(script); }
void SetPreTranslateHook(PreTranslateHook hook) { S().preTranslate = std::move(hook); }
void SetMessageBoxScript(std::function<int(const MessageBoxCall&)> script) { S().messageBox = std::move(script); }

// Accepts a letter, a colon and a slash or backslash. "C:/x" passes, while "C:" and a path
// starting with two backslashes do not.
bool IsMachineFilePath(std::u16string_view p) {
  return p.size() >= 3 && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z')) && p[1] == u':' &&
         (p[2] == u'\\' || p[2] == u'/');
}

void SetFileDialogScript(std::function<FileDialogAnswer(const FileDialogCall&)> script) {
  S().fileDialog = std::move(script);
}
void SetMenuScript(std::function<UINT(const MenuCall&)> script) { S().menu = std::move(script); }
const std::vector<MessageBoxCall>& MessageBoxLog() { return S().messageBoxLog; }
const std::vector<FileDialogCall>& FileDialogLog() { return S().fileDialogLog; }
const std::vector<MenuCall>& MenuLog() { return S().menuLog; }
const std::vector<std::u16string>& EventLog() { return S().events; }
void AppendEventLog(std::u16string line) { S().events.push_back(std::move(line)); }

// The innermost running modal dialog, or null outside any modal loop.
HWND ActiveModal() { return detail::t_modals.empty() ? nullptr : detail::t_modals.back(); }

// A destroyed dialog also counts as ended.
bool DialogEnded(HWND dialog) {
  std::shared_ptr<detail::Window> w = detail::Find(dialog);
  return !w || !w->dialog || w->dialog->ended;
}

// Returns -1 until the dialog has ended, and also once it is gone.
INT_PTR DialogResult(HWND dialog) {
  std::shared_ptr<detail::Window> w = detail::Find(dialog);
  return w && w->dialog && w->dialog->ended ? w->dialog->result : -1;
}

void ResetEngine() {
  ResetWindows();
  detail::Scripts& s = S();
  // The object is assigned in place rather than replaced, so references taken from S() stay valid.
  s = detail::Scripts{};
  detail::t_modals.clear();
  std::vector<HMENU> menus;
  for (auto& m : Menus()) menus.push_back(m.first);
  Menus().clear();
}

void PressKey(UINT vk, bool shift) {
  // The key goes to the focused window, or to the innermost modal dialog when nothing has focus;
  // with neither, it is dropped.
  HWND target = GetFocus();
  if (!target) target = ActiveModal();
  if (!target) return;
  detail::t_shiftDown = shift;
  MSG m{target, WM_KEYDOWN, vk, 0, ClockNow(), {0, 0}};
  bool taken = S().preTranslate && S().preTranslate(&m);
  if (!taken) {
    HWND dlg = ActiveModal();
    // The active modal routes the key only when the target lies inside it. Otherwise the target's
    // own dialog ancestor routes it, if it has one.
    if (!dlg || (m.hwnd != dlg && !IsChild(dlg, m.hwnd))) dlg = detail::DialogOf(m.hwnd);
    if (!(dlg && IsDialogMessageW(dlg, &m))) {
      SendMessageW(m.hwnd, WM_KEYDOWN, m.wParam, m.lParam);
      // A character queued by TranslateMessage is dispatched at once, so the key and its character
      // arrive together without a message loop.
      if (TranslateMessage(&m)) {
        MSG c;
        if (PeekMessageW(&c, m.hwnd, WM_CHAR, WM_CHAR, PM_REMOVE)) DispatchMessageW(&c);
      }
    }
  }
  detail::t_shiftDown = false;
}

}  // namespace kov::ui
