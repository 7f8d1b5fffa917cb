// Windows: the handle table, classes, geometry, z-order, text, focus, the
// message queues with SendMessage / PostMessage, timers and the paint pump.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "platform/base/strings.h"
#include "platform/base/sync.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/process.h"
#include "platform/user/engine.h"

namespace kov::ui::detail {
namespace {

// One registered class: the procedure every window of the class is created with, the count of
// extra bytes each window gets (cbWndExtra), and the instance given at registration.
struct ClassRecord {
  WNDPROC proc;
  int extra;
  HINSTANCE instance;
};

// A cross-thread SendMessageW request. It lives on the sender's stack, and only a pointer to it
// sits in the target thread's sent queue. ServeSent writes result and done under QueueLock, and
// the sender watches done.
struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};

// One thread's queue, found by thread id in Queues(). posted holds PostMessageW,
// PostThreadMessageW and timer messages in FIFO order. sent holds SendMessageW requests from other
// threads. quit is only a flag: TakeMessage builds WM_QUIT from it once no posted message matches.
struct ThreadQueue {
  std::deque<MSG> posted;
  std::deque<SentMessage*> sent;
  bool quit = false;
  int quitCode = 0;
};

// next is an absolute tick on the ClockNow clock. thread is the thread that called SetTimer, and
// its queue receives the WM_TIMER.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  DWORD next;
  TIMERPROC proc;
  DWORD thread;
};

// All window state shared by every thread, read and written under EngineLock, except the focus,
// capture and active accessors further down.
struct Engine {
  std::map<HWND, std::shared_ptr<Window>> windows;
  // Only parentless windows are kept here. Each child's place in z-order is kept in its parent's
  // children vector instead, in the same top-first order.
  std::vector<HWND> topLevel;  // z-order, top first
  // Keys go through Upper, so class lookups ignore case.
  std::map<std::u16string, ClassRecord> classes;  // upper-cased names
  std::map<std::u16string, UINT> registeredMessages;
  // Handles are given out from here in steps of 4 and are not reused. GetDesktopWindow answers one
  // step below the first handle, so no created window shares it.
  std::uintptr_t nextHandle = 0x10010;
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND active = nullptr;
  std::vector<Timer> timers;
  // Ids for windowless timers. SetTimer pre-increments it, so the first such id is 0x7F01.
  UINT_PTR nextTimerId = 0x7F00;
  // When set through SetClock, ClockNow calls this instead of GetTickCount.
  std::function<DWORD()> clock;
  bool builtInsRegistered = false;
};

Engine& E() {
  static auto* engine = new Engine();  // lives to exit: windows may outlive statics
  return *engine;
}

std::mutex& QueueLock() {
  static std::mutex lock;
  return lock;
}
std::condition_variable& QueueSignal() {
  static std::condition_variable cv;
  return cv;
}
// Queues()[id] creates an empty queue on first use, so every lookup below may insert. Every use
// holds QueueLock.
std::map<DWORD, ThreadQueue>& Queues() {
  static auto* queues = new std::map<DWORD, ThreadQueue>();
  return *queues;
}

// Per-thread override set by SetCurrentProcessId. t_pidSet tells an override of 0 apart from no
// override.
thread_local DWORD t_pid = 0;
thread_local bool t_pidSet = false;
// Time stamp of the last message this thread took through PeekMessageW, which GetMessageTime
// answers.
thread_local DWORD t_messageTime = 0;

// Folds each UTF-16 unit on its own, which is how class keys and class lookups are normalised.
std::u16string Upper(std::u16string s) {
  for (char16_t& c : s) c = kov::U16ToUpper(c);
  return s;
}

// A class-name argument is either a string pointer or an atom in the low 16 bits. Only the dialog
// atom maps to a name; any other atom maps to an empty name.
std::u16string NameOf(LPCWSTR name) {
  if (name == nullptr) return {};
  // Values below 0x10000 are taken as atoms and never dereferenced.
  if ((reinterpret_cast<std::uintptr_t>(name) >> 16) == 0) {
    // An atom: the predefined dialog class.
    if (reinterpret_cast<std::uintptr_t>(name) == 0x8002) return u"#32770";
    return {};
  }
  return name;
}

// Returns the z-order vector that holds w: its parent's children, or topLevel when w has no parent
// or the parent no longer resolves. The reference points into shared state, so callers hold
// EngineLock while they use it.
std::vector<HWND>& SiblingList(Window& w) {
  if (w.parent) {
    std::shared_ptr<Window> p = Find(w.parent);
    if (p) return p->children;
  }
  return E().topLevel;
}

// Removes every copy of the handle from its sibling list. SetParent relies on this running before
// the parent field changes, since SiblingList picks the list from the current parent.
void Unlink(Window& w) {
  std::vector<HWND>& list = SiblingList(w);
  list.erase(std::remove(list.begin(), list.end(), w.handle), list.end());
}

// Reads proc at call time, so a procedure replaced through SetWindowLongPtrW(GWLP_WNDPROC) gets
// the next message. A null procedure answers 0. The call runs on the calling thread with no lock
// held.
LRESULT Call(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = w->proc;
  if (proc == nullptr) return 0;
  return proc(w->handle, msg, wParam, lParam);
}

// Handles the messages other threads sent to this one (the caller holds no lock).
bool ServeSent() {
  // Drains this thread's sent queue one request at a time. QueueLock is released while the window
  // procedure runs, so that procedure may itself send or post. If the target window is gone, the
  // answer is 0. notify_all wakes the waiting sender in SendMessageW.
  DWORD self = GetCurrentThreadId();
  bool served = false;
  for (;;) {
    SentMessage* m = nullptr;
    {
      std::lock_guard<std::mutex> guard(QueueLock());
      auto& q = Queues()[self].sent;
      if (q.empty()) break;
      m = q.front();
      q.pop_front();
    }
    std::shared_ptr<Window> w = Find(m->hwnd);
    LRESULT r = w ? Call(w, m->msg, m->wParam, m->lParam) : 0;
    {
      std::lock_guard<std::mutex> guard(QueueLock());
      m->result = r;
      m->done = true;
    }
    QueueSignal().notify_all();
    served = true;
  }
  return served;
}

// The order is: WM_DESTROY to this window, then each child's whole subtree depth-first, then
// WM_NCDESTROY, then removal. Focus, capture and active are cleared and the window's timers
// dropped, so no engine field keeps the dead handle. Holders of the shared_ptr still see the
// object, with destroyed set.
void DestroyTree(const std::shared_ptr<Window>& w) {
  Call(w, WM_DESTROY, 0, 0);
  // Copied because destroying each child unlinks it from w->children during the loop.
  std::vector<HWND> children = w->children;
  for (HWND c : children) {
    std::shared_ptr<Window> child = Find(c);
    if (child) DestroyTree(child);
  }
  Call(w, WM_NCDESTROY, 0, 0);
  std::lock_guard<std::recursive_mutex> guard(EngineLock());
  Engine& e = E();
  if (e.focus == w->handle) e.focus = nullptr;
  if (e.capture == w->handle) e.capture = nullptr;
  if (e.active == w->handle) e.active = nullptr;
  e.timers.erase(std::remove_if(e.timers.begin(), e.timers.end(),
                                [&](const Timer& t) { return t.hwnd == w->handle; }),
                 e.timers.end());
  Unlink(*w);
  w->destroyed = true;
  e.windows.erase(w->handle);
}

// Walks the parent chain. A parent handle that no longer resolves counts as hidden.
bool AncestorsVisible(const Window& w) {
  HWND p = w.parent;
  while (p) {
    std::shared_ptr<Window> pw = Find(p);
    if (!pw || !(pw->style & WS_VISIBLE)) return false;
    p = pw->parent;
  }
  return true;
}

// Only marks w and every descendant. The WM_PAINT comes later, from UpdateWindow, PaintTree or a
// dispatched WM_PAINT.
void Invalidate(const std::shared_ptr<Window>& w) {
  w->needsPaint = true;
  for (HWND c : w->children) {
    std::shared_ptr<Window> child = Find(c);
    if (child) Invalidate(child);
  }
}

// Paints a parent before its children. A hidden window skips its whole subtree. The children are
// copied because paint handlers may change the list.
void PaintTree(HWND hwnd) {
  std::shared_ptr<Window> w = Find(hwnd);
  if (!w || !(w->style & WS_VISIBLE)) return;
  UpdateWindow(hwnd);
  std::vector<HWND> children = w->children;
  for (HWND child : children) PaintTree(child);
}

}  // namespace

// Recursive so that Find, RegisterBuiltInClasses and SiblingList users can lock again from code
// that already holds it, such as RegisterClassW and SetWindowPos.
std::recursive_mutex& EngineLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Returns a shared_ptr, so the caller keeps the Window object alive even if the handle is
// destroyed meanwhile. Null and unknown handles give nullptr.
std::shared_ptr<Window> Find(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(EngineLock());
  auto it = E().windows.find(hwnd);
  return it == E().windows.end() ? nullptr : it->second;
}

// Child windows have no frame here. For a top-level window, AdjustWindowRectEx grows an empty
// rect, and negating its left and top gives each side's thickness. Example: WS_CAPTION alone gives
// edge 3, so the rect is {-3, -3-kCaption, 3, 3} and the insets are {3, 3+kCaption, 3, 3}.
RECT FrameInsets(const Window& w) {
  if (w.parent != nullptr) return RECT{0, 0, 0, 0};
  RECT r{0, 0, 0, 0};
  AdjustWindowRectEx(&r, w.style, FALSE, w.exStyle);
  return RECT{-r.left, -r.top, r.right, r.bottom};
}

// The client origin relative to the window's top-left corner is just the left and top insets.
POINT ClientOffset(const Window& w) {
  const RECT in = FrameInsets(w);
  return {in.left, in.top};
}

// Builds WM_COMMAND with the control id cut to 16 bits in the low word and the code in the high
// word. A parentless control sends nothing.
void NotifyParent(HWND control, WORD code) {
  std::shared_ptr<Window> w = Find(control);
  if (!w || !w->parent) return;
  SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code),
               reinterpret_cast<LPARAM>(control));
}

// Fills the shared header fields so each control fills only its own part. It answers the parent's
// reply, or 0 when there is no parent.
LRESULT NotifyParentRecord(HWND control, NMHDR* header, UINT code) {
  std::shared_ptr<Window> w = Find(control);
  if (!w || !w->parent) return 0;
  header->hwndFrom = control;
  header->idFrom = w->id;
  header->code = code;
  return SendMessageW(w->parent, WM_NOTIFY, w->id, reinterpret_cast<LPARAM>(header));
}

// Compares without case first, and uses a case-sensitive comparison only to break ties. So "abc"
// and "ABC" still get a fixed order instead of comparing equal.
int CompareItems(const std::u16string& a, const std::u16string& b) {
  int c = kov::U16CompareNoCase(a, b);
  return c != 0 ? c : kov::U16Compare(a, b);
}

}  // namespace kov::ui::detail

using kov::ui::detail::E;
using kov::ui::detail::Find;
using kov::ui::detail::Window;

// ---- Classes and creation ----

ATOM RegisterClassW(const WNDCLASSW* c) {
  if (c == nullptr || c->lpszClassName == nullptr || c->lpfnWndProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> guard(kov::ui::detail::EngineLock());
  // Built-ins are added first, so registering a built-in name such as "button" collides with them
  // and is refused below.
  kov::ui::detail::RegisterBuiltInClasses();
  std::u16string key = kov::ui::detail::Upper(c->lpszClassName);
  if (E().classes.count(key)) {
    SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
    return 0;
  }
  E().classes[key] = {c->lpfnWndProc, c->cbWndExtra, c->hInstance};
  // The atom comes from the class count after insertion. With the 13 built-ins, the first
  // application class gets 0xC000 + 14.
  return static_cast<ATOM>(0xC000 + E().classes.size());
}

// Can also remove a built-in class. Because builtInsRegistered stays set, RegisterBuiltInClasses
// will not add it again.
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) {
  std::lock_guard<std::recursive_mutex> guard(kov::ui::detail::EngineLock());
  return E().classes.erase(kov::ui::detail::Upper(kov::ui::detail::NameOf(name))) ? TRUE : FALSE;
}

// Fills only the procedure, extra-byte count and name; every other field stays zero. lpszClassName
// is the caller's own argument, so an atom comes back as that atom.
BOOL GetClassInfoW(HINSTANCE, LPCWSTR name, WNDCLASSW* out) {
  std::lock_guard<std::recursive_mutex> guard(kov::ui::detail::EngineLock());
  kov::ui::detail::RegisterBuiltInClasses();
  auto it = E().classes.find(kov::ui::detail::Upper(kov::ui::detail::NameOf(name)));
  if (it == E().classes.end() || out == nullptr) return FALSE;
  *out = WNDCLASSW{};
  out->lpfnWndProc = it->second.proc;
  out->cbWndExtra = it->second.extra;
  out->lpszClassName = name;
  return TRUE;
}

namespace kov::ui::detail {

// Runs once, guarded by builtInsRegistered. RegisterClassW, GetClassInfoW and CreateWindowExW call
// it lazily. Built-ins get no extra bytes and a null instance.
void RegisterBuiltInClasses() {
  std::lock_guard<std::recursive_mutex> guard(EngineLock());
  if (E().builtInsRegistered) return;
  E().builtInsRegistered = true;
  const struct {
    const char16_t* name;
    WNDPROC proc;
  } kBuiltIns[] = {
      {u"Button", CALLBACK_ButtonProc},        {u"Edit", CALLBACK_EditProc},
      {u"Static", CALLBACK_StaticProc},        {u"ComboBox", CALLBACK_ComboBoxProc},
      {u"ListBox", CALLBACK_ListBoxProc},      {u"msctls_updown32", CALLBACK_UpDownProc},
      {u"msctls_trackbar32", CALLBACK_TrackbarProc}, {u"SysTabControl32", CALLBACK_TabProc},
      {u"SysListView32", CALLBACK_ListViewProc}, {u"msctls_progress32", CALLBACK_ProgressProc},
      {u"SysIPAddress32", CALLBACK_IpAddressProc}, {u"#32770", CALLBACK_DialogProc},
      {u"#32768", CALLBACK_MenuWindowProc},
  };
  for (const auto& b : kBuiltIns) E().classes[Upper(b.name)] = {b.proc, 0, nullptr};
}

}  // namespace kov::ui::detail

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  using namespace kov::ui::detail;
  // The window is built and entered in the table under the lock. WM_NCCREATE and WM_CREATE are
  // sent after the lock is released, so their handlers can call back into this engine.
  auto w = std::make_shared<Window>();
  {
    std::lock_guard<std::recursive_mutex> guard(EngineLock());
    RegisterBuiltInClasses();
    std::u16string name = NameOf(className);
    auto cls = E().classes.find(Upper(name));
    if (cls == E().classes.end()) {
      SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
      return nullptr;
    }
    // A WS_CHILD window needs an existing parent. Find(nullptr) is null, so a null parent fails as
    // well.
    if ((style & WS_CHILD) && !Find(parent)) {
      SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
      return nullptr;
    }
    // The class's own spelling of the name (GetClassNameW answers it).
    static const char16_t* const kSpellings[] = {
        u"Button", u"Edit", u"Static", u"ComboBox", u"ListBox", u"msctls_updown32",
        u"msctls_trackbar32", u"SysTabControl32", u"SysListView32", u"msctls_progress32",
        u"SysIPAddress32", u"#32770", u"#32768"};
    // Keeps the caller's spelling unless it matches a built-in without case. Then the canonical
    // spelling is stored, so "BUTTON" is stored as "Button".
    w->className = name;
    for (const char16_t* s : kSpellings)
      if (kov::U16EqualNoCase(s, name)) w->className = s;
    w->proc = cls->second.proc;
    // A negative cbWndExtra gives zero extra bytes.
    w->extra.assign(static_cast<std::size_t>(std::max(0, cls->second.extra)), 0);
    w->handle = reinterpret_cast<HWND>(E().nextHandle);
    E().nextHandle += 4;
    w->style = style;
    w->exStyle = exStyle;
    w->text = windowName ? windowName : u"";
    w->pid = kov::ui::CurrentProcessId();
    // The owning thread. SendMessageW compares it with the caller to choose a direct call or a
    // cross-thread handoff.
    w->thread = GetCurrentThreadId();
    w->instance = instance;
    // For a child, the menu argument is the control id. For a top-level window, the parent
    // argument becomes the owner, not the parent.
    if (style & WS_CHILD) {
      w->parent = parent;
      w->id = reinterpret_cast<UINT_PTR>(menu);
    } else {
      w->owner = parent;
    }
    // A negative size is clamped to 0. For example, x=10 and width=-5 give right=10. A child's
    // rect is in its parent's client coordinates.
    w->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
    E().windows[w->handle] = w;
    // A new child goes to the end of its parent's list, which is the bottom. A new top-level
    // window goes to the front, which is the top. The parent was checked above under the same
    // lock.
    if (w->parent)
      Find(w->parent)->children.push_back(w->handle);
    else
      E().topLevel.insert(E().topLevel.begin(), w->handle);
  }
  CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x,
                   static_cast<LONG>(style), windowName, className, exStyle};
  if (!Call(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      Call(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    // The procedure may already have destroyed the window during creation, so the tree is torn
    // down only if the handle still resolves.
    if (Find(w->handle)) DestroyTree(w);
    return nullptr;
  }
  return w->handle;
}

BOOL DestroyWindow(HWND hWnd) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // An unfinished modal dialog is marked ended with IDCANCEL before the teardown.
  if (w->dialog && w->dialog->modal && !w->dialog->ended) {
    w->dialog->ended = true;
    w->dialog->result = IDCANCEL;
  }
  // Only a visible top-level window gets WM_SHOWWINDOW FALSE first. Its style bits are left
  // unchanged.
  if (w->style & WS_VISIBLE && w->parent == nullptr) SendMessageW(hWnd, WM_SHOWWINDOW, FALSE, 0);
  kov::ui::detail::DestroyTree(w);
  return TRUE;
}

BOOL IsWindow(HWND hWnd) { return Find(hWnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hWnd) {
  std::shared_ptr<Window> w = Find(hWnd);
  return w && (w->style & WS_VISIBLE) && kov::ui::detail::AncestorsVisible(*w) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
  std::shared_ptr<Window> w = Find(hWnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// True for any descendant, not only direct children. Owner links are not followed.
BOOL IsChild(HWND parent, HWND hWnd) {
  std::shared_ptr<Window> w = Find(hWnd);
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

// Every cmd except SW_HIDE shows the window. The return value is the previous visibility.
// WM_SHOWWINDOW goes out before the style changes. If its handler destroyed the window, nothing
// more happens.
BOOL ShowWindow(HWND hWnd, int cmd) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) return FALSE;
  bool was = (w->style & WS_VISIBLE) != 0;
  bool show = cmd != SW_HIDE;
  if (was == show) return was ? TRUE : FALSE;  // no change, no message
  SendMessageW(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (!Find(hWnd)) return was ? TRUE : FALSE;
  // Showing invalidates the whole subtree. Hiding marks only the parent, whose client area must be
  // redrawn where the window was.
  if (show) {
    w->style |= WS_VISIBLE;
    kov::ui::detail::Invalidate(w);
  } else {
    w->style &= ~WS_VISIBLE;
    if (w->parent) {
      std::shared_ptr<Window> p = Find(w->parent);
      if (p) p->needsPaint = true;
    }
  }
  return was ? TRUE : FALSE;
}

// Answers the previous disabled state, TRUE if it was disabled. An unchanged state sends no
// message. The style changes before WM_ENABLE, so the handler sees the new state.
BOOL EnableWindow(HWND hWnd, BOOL enable) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) return FALSE;
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  SendMessageW(hWnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  w->needsPaint = true;
  // A disabled window cannot keep the keyboard focus: it (with its focus
  // rectangle) is given up, as Windows does.
  HWND focus = GetFocus();
  if (!enable && focus && (focus == hWnd || IsChild(hWnd, focus))) SetFocus(nullptr);
  return wasDisabled ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hWnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) return FALSE;
  RECT old = w->rect;
  // A move keeps the size. Example: {10,10,110,60} moved to x=20, y=30 becomes {20,30,120,80}. The
  // size step below then measures from the new left and top.
  if (!(flags & SWP_NOMOVE)) {
    w->rect.right += x - w->rect.left;
    w->rect.bottom += y - w->rect.top;
    w->rect.left = x;
    w->rect.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    w->rect.right = w->rect.left + std::max(0, cx);
    w->rect.bottom = w->rect.top + std::max(0, cy);
  }
  if (!(flags & SWP_NOZORDER)) {
    std::lock_guard<std::recursive_mutex> guard(kov::ui::detail::EngineLock());
    std::vector<HWND>& list = kov::ui::detail::SiblingList(*w);
    list.erase(std::remove(list.begin(), list.end(), hWnd), list.end());
    if (after == HWND_BOTTOM) {
      list.push_back(hWnd);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
      list.insert(list.begin(), hWnd);
    } else {
      auto pos = std::find(list.begin(), list.end(), after);
      // Inserts after 'after', which is just below it in z-order. An 'after' that is not a sibling
      // goes to the top.
      list.insert(pos == list.end() ? list.begin() : pos + 1, hWnd);
    }
  }
  // SW_SHOWNA is not SW_HIDE, so ShowWindow shows the window.
  if (flags & SWP_SHOWWINDOW) ShowWindow(hWnd, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
  // Messages depend only on a change of position or size, so a z-order-only call sends none.
  // WM_MOVE carries the stored rect's left and top, and WM_SIZE the client size, each cut to 16
  // bits.
  bool moved = old.left != w->rect.left || old.top != w->rect.top;
  bool sized = (old.right - old.left) != (w->rect.right - w->rect.left) ||
               (old.bottom - old.top) != (w->rect.bottom - w->rect.top);
  if (moved || sized) {
    SendMessageW(hWnd, WM_WINDOWPOSCHANGED, 0, 0);
    if (moved) SendMessageW(hWnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(w->rect.left), static_cast<WORD>(w->rect.top)));
    if (sized) {
      RECT rc;
      GetClientRect(hWnd, &rc);
      SendMessageW(hWnd, WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(rc.right), static_cast<WORD>(rc.bottom)));
    }
    // The parent is marked for repaint because the area the window left is now exposed.
    if (w->parent) {
      std::shared_ptr<Window> p = Find(w->parent);
      if (p) p->needsPaint = true;
    }
    kov::ui::detail::Invalidate(w);
  }
  return TRUE;
}

// The repaint flag is ignored; SetWindowPos marks the window for repaint whenever it moves or
// resizes.
BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hWnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A child's stored rect is relative to its parent's client area. It is shifted by the parent's
// client origin in screen coordinates, which ClientToScreen finds by walking up the chain.
BOOL GetWindowRect(HWND hWnd, LPRECT rect) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w || rect == nullptr) return FALSE;
  *rect = w->rect;
  if (w->parent) {
    POINT p{0, 0};
    ClientToScreen(w->parent, &p);
    rect->left += p.x;
    rect->right += p.x;
    rect->top += p.y;
    rect->bottom += p.y;
  }
  return TRUE;
}

// The window size minus the frame insets, clamped at 0. Example: a 200x100 WS_CAPTION window gives
// 194 wide and 100-6-kCaption high.
BOOL GetClientRect(HWND hWnd, LPRECT rect) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w || rect == nullptr) return FALSE;
  const RECT in = kov::ui::detail::FrameInsets(*w);
  int width = w->rect.right - w->rect.left - in.left - in.right;
  int height = w->rect.bottom - w->rect.top - in.top - in.bottom;
  *rect = {0, 0, std::max(0, width), std::max(0, height)};
  return TRUE;
}

// The frame as the classic look draws it: a raised outer edge of 2 pixels
// for a dialog or sizing frame, one more pixel of sizing border, and one
// pixel inside (the face colour in a dialog frame, a black line for a thin
// border alone).
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD exStyle) {
  if (rect == nullptr) return FALSE;
  const bool dialogFrame = (style & (WS_DLGFRAME | WS_THICKFRAME)) || (exStyle & WS_EX_DLGMODALFRAME);
  int edge = dialogFrame ? 2 : 0;
  if (style & WS_THICKFRAME) ++edge;
  if ((style & (WS_BORDER | WS_DLGFRAME)) || (exStyle & WS_EX_DLGMODALFRAME)) ++edge;
  const int caption = (style & WS_CAPTION) == WS_CAPTION ? kov::ui::detail::kCaption : 0;
  *rect = RECT{rect->left - edge, rect->top - edge - caption, rect->right + edge, rect->bottom + edge};
  return TRUE;
}

// Adds the window's screen top-left and the client offset to the point in place.
BOOL ClientToScreen(HWND hWnd, LPPOINT point) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w || point == nullptr) return FALSE;
  RECT r;
  GetWindowRect(hWnd, &r);
  POINT off = kov::ui::detail::ClientOffset(*w);
  point->x += r.left + off.x;
  point->y += r.top + off.y;
  return TRUE;
}

// Finds the client origin by converting (0,0), then subtracts it.
BOOL ScreenToClient(HWND hWnd, LPPOINT point) {
  POINT origin{0, 0};
  if (point == nullptr || !ClientToScreen(hWnd, &origin)) return FALSE;
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// A null window means screen coordinates, with origin (0,0). The return value packs dx and dy as
// 16-bit words, so dx=-5 comes back as 0xFFFB in the low word.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from) ClientToScreen(from, &a);
  if (to) ClientToScreen(to, &b);
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// A top-level window answers its owner.
HWND GetParent(HWND hWnd) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) return nullptr;
  return w->parent ? w->parent : w->owner;
}

// GA_PARENT answers the desktop handle for a top-level window. GA_ROOT climbs to the highest
// ancestor, for at most 256 steps. Any other flag answers null.
HWND GetAncestor(HWND hWnd, UINT gaFlags) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) return nullptr;
  if (gaFlags == GA_PARENT) return w->parent ? w->parent : GetDesktopWindow();
  if (gaFlags != GA_ROOT) return nullptr;
  HWND root = hWnd;
  for (int depth = 0; depth < 256 && w && w->parent; ++depth) {
    root = w->parent;
    w = Find(root);
  }
  return root;
}

// Unlinks before the parent field changes, because SiblingList uses the current parent. A new
// parent appends the window at the bottom of its children. A null or unknown parent puts the
// window at the top of topLevel and leaves WS_CHILD set. The return value is the old parent, not
// the owner.
HWND SetParent(HWND child, HWND newParent) {
  std::shared_ptr<Window> w = Find(child);
  if (!w) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(kov::ui::detail::EngineLock());
  HWND old = w->parent;
  kov::ui::detail::Unlink(*w);
  std::shared_ptr<Window> p = Find(newParent);
  if (p) {
    w->parent = newParent;
    w->style |= WS_CHILD;
    p->children.push_back(child);
  } else {
    w->parent = nullptr;
    E().topLevel.insert(E().topLevel.begin(), child);
  }
  return old;
}

// GW_CHILD gives the topmost child. GW_HWNDNEXT moves down the z-order. An unknown cmd answers
// null.
HWND GetWindow(HWND hWnd, UINT cmd) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  std::lock_guard<std::recursive_mutex> guard(kov::ui::detail::EngineLock());
  const std::vector<HWND>& list = kov::ui::detail::SiblingList(*w);
  auto pos = std::find(list.begin(), list.end(), hWnd);
  switch (cmd) {
    case GW_HWNDFIRST: return list.empty() ? nullptr : list.front();
    case GW_HWNDLAST: return list.empty() ? nullptr : list.back();
    case GW_HWNDNEXT: return pos == list.end() || pos + 1 == list.end() ? nullptr : *(pos + 1);
    case GW_HWNDPREV: return pos == list.begin() || pos == list.end() ? nullptr : *(pos - 1);
  }
  return nullptr;
}

// Searches direct children only, and answers the first match in z-order. The id is compared after
// conversion to int.
HWND GetDlgItem(HWND dlg, int id) {
  std::shared_ptr<Window> w = Find(dlg);
  if (!w) return nullptr;
  for (HWND c : w->children) {
    std::shared_ptr<Window> cw = Find(c);
    if (cw && static_cast<int>(cw->id) == id) return c;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
  std::shared_ptr<Window> w = Find(hWnd);
  return w && w->parent ? static_cast<int>(w->id) : 0;
}

int GetClassNameW(HWND hWnd, LPWSTR buffer, int max) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w || buffer == nullptr || max <= 0) return 0;
  return static_cast<int>(kov::U16CopyTruncated(buffer, static_cast<std::size_t>(max), w->className));
}

// Goes through WM_GETTEXT, so a subclassing procedure can answer. The buffer is ended at index 0
// first, so it reads as empty if nothing is written.
int GetWindowTextW(HWND hWnd, LPWSTR buffer, int max) {
  if (buffer == nullptr || max <= 0) return 0;
  buffer[0] = 0;
  return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hWnd) { return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

// Fetches the whole text into a buffer one unit longer than its length, converts it with CP_ACP,
// then cuts it to max-1 bytes. If conversion fails, n is 0 and the one zeroed byte yields an empty
// result.
int GetWindowTextA(HWND hWnd, LPSTR buffer, int max) {
  if (buffer == nullptr || max <= 0) return 0;
  int len = GetWindowTextLengthW(hWnd);
  std::vector<WCHAR> wide(static_cast<std::size_t>(len) + 1);
  GetWindowTextW(hWnd, wide.data(), len + 1);
  int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  std::vector<char> narrow(static_cast<std::size_t>(std::max(n, 1)));
  WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, narrow.data(), n, nullptr, nullptr);
  int copy = std::min(static_cast<int>(std::strlen(narrow.data())), max - 1);
  std::memcpy(buffer, narrow.data(), static_cast<std::size_t>(copy));
  buffer[copy] = 0;
  return copy;
}

// A null text is set as an empty string. The result is the procedure's answer to WM_SETTEXT.
BOOL SetWindowTextW(HWND hWnd, LPCWSTR text) {
  if (!Find(hWnd)) return FALSE;
  return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

// If conversion fails, n is 0 and the one zeroed unit sets an empty text.
BOOL SetWindowTextA(HWND hWnd, LPCSTR text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text ? text : "", -1, nullptr, 0);
  std::vector<WCHAR> wide(static_cast<std::size_t>(std::max(n, 1)));
  MultiByteToWideChar(CP_ACP, 0, text ? text : "", -1, wide.data(), n);
  return SetWindowTextW(hWnd, wide.data());
}

// Fixed indices are checked first, then the dialog slots when the window has dialog data, then the
// extra bytes at byte offset index. The read needs index + sizeof(LONG_PTR) to fit: with 16 extra
// bytes and an 8-byte LONG_PTR, offsets 0 through 8 are readable.
LONG_PTR GetWindowLongPtrW(HWND hWnd, int index) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) return 0;
  switch (index) {
    // The style goes through LONG, so a style with the top bit set, such as WS_POPUP, reads back
    // negative.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    case GWLP_USERDATA: return w->userData;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
  }
  if (w->dialog) {
    if (index == DWLP_MSGRESULT) return w->dialog->msgResult;
    if (index == 8) return reinterpret_cast<LONG_PTR>(w->dialog->proc);  // DWLP_DLGPROC
    if (index == DWLP_USER) return w->dialog->user;
  }
  if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    LONG_PTR v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  SetLastError(1413);  // ERROR_INVALID_INDEX
  return 0;
}

// The old value is read first through GetWindowLongPtrW, so every branch returns it. Changing
// style this way sends no message and marks nothing for repaint.
LONG_PTR SetWindowLongPtrW(HWND hWnd, int index, LONG_PTR value) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtrW(hWnd, index);
  switch (index) {
    case GWL_STYLE: w->style = static_cast<DWORD>(value); return old;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); return old;
    case GWLP_ID: w->id = static_cast<UINT_PTR>(value); return old;
    case GWLP_USERDATA: w->userData = value; return old;
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); return old;
  }
  if (w->dialog) {
    if (index == DWLP_MSGRESULT) { w->dialog->msgResult = value; return old; }
    if (index == 8) { w->dialog->proc = reinterpret_cast<DLGPROC>(value); return old; }
    if (index == DWLP_USER) { w->dialog->user = value; return old; }
  }
  if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  SetLastError(1413);
  return 0;
}

// Both narrow forms truncate through LONG.
LONG GetWindowLongW(HWND hWnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hWnd, index)); }
LONG SetWindowLongW(HWND hWnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(hWnd, index, value));
}

// Walks a snapshot of the top-level list, so the callback may create or destroy windows. Windows
// destroyed in the meantime are skipped. Walking stops when proc returns FALSE.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list = kov::ui::TopLevelWindows();
  for (HWND h : list)
    if (Find(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

namespace {
// Pre-order depth-first: each child before its own children. Each level walks a snapshot taken by
// Children.
bool EnumChildrenDeep(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  for (HWND c : kov::ui::Children(parent)) {
    if (!Find(c)) continue;
    if (!proc(c, lParam)) return false;
    if (!EnumChildrenDeep(c, proc, lParam)) return false;
  }
  return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (proc == nullptr) return FALSE;
  return EnumChildrenDeep(parent, proc, lParam) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD pid) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) return 0;
  if (pid) *pid = w->pid;
  return w->thread;
}

HWND GetDesktopWindow() { return reinterpret_cast<HWND>(0x10010 - 4); }
// These are plain reads and writes, with no lock and no message. SetActiveWindow does not check
// the handle. The foreground window is the same field as the active window.
HWND GetActiveWindow() { return E().active; }
HWND SetActiveWindow(HWND hWnd) {
  HWND old = E().active;
  E().active = hWnd;
  return old;
}
HWND GetForegroundWindow() { return E().active; }
BOOL SetForegroundWindow(HWND hWnd) {
  SetActiveWindow(hWnd);
  return TRUE;
}

HWND GetFocus() { return E().focus; }

// An unknown handle changes nothing and answers null. Focus is updated before any message, so
// handlers see the new value. WM_KILLFOCUS goes only to an old window that still exists.
// WM_SETFOCUS is sent only if the KILLFOCUS handler left the focus unchanged.
HWND SetFocus(HWND hWnd) {
  HWND old = E().focus;
  if (hWnd && !Find(hWnd)) return nullptr;
  if (hWnd == old) return old;
  E().focus = hWnd;
  if (old && Find(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  if (hWnd && Find(hWnd) && E().focus == hWnd)
    SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetCapture() { return E().capture; }
HWND SetCapture(HWND hWnd) {
  HWND old = E().capture;
  E().capture = hWnd;
  return old;
}
BOOL ReleaseCapture() {
  E().capture = nullptr;
  return TRUE;
}

// Searches top-level windows only, in z-order, and answers the first match. The class is compared
// without case; the title must match exactly.
HWND FindWindowW(LPCWSTR cls, LPCWSTR title) {
  for (HWND h : kov::ui::TopLevelWindows()) {
    std::shared_ptr<Window> w = Find(h);
    if (!w) continue;
    if (cls && !kov::U16EqualNoCase(w->className, kov::ui::detail::NameOf(cls))) continue;
    if (title && w->text != title) continue;
    return h;
  }
  return nullptr;
}

// ---- Messages ----

LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A window on the calling thread gets a direct call. Otherwise the request is queued to the
  // owner thread. Each loop serves this thread's own incoming sends, then waits up to 20 ms for an
  // answer. The time bound lets the loop notice a destroyed target; the request is then removed
  // and 0 returned.
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) return 0;
  DWORD self = GetCurrentThreadId();
  if (w->thread == self) return kov::ui::detail::Call(w, msg, wParam, lParam);
  // Another thread's window: hand the message over and wait, serving what
  // is sent to this thread meanwhile (so two threads that send to each
  // other do not lock up).
  kov::ui::detail::SentMessage m{hWnd, msg, wParam, lParam};
  {
    std::lock_guard<std::mutex> guard(kov::ui::detail::QueueLock());
    kov::ui::detail::Queues()[w->thread].sent.push_back(&m);
  }
  kov::ui::detail::QueueSignal().notify_all();
  for (;;) {
    kov::ui::detail::ServeSent();
    std::unique_lock<std::mutex> lock(kov::ui::detail::QueueLock());
    if (m.done) return m.result;
    kov::ui::detail::QueueSignal().wait_for(lock, std::chrono::milliseconds(20), [&] {
      return m.done || !kov::ui::detail::Queues()[self].sent.empty();
    });
    if (m.done) return m.result;
    if (!Find(hWnd)) {
      auto& q = kov::ui::detail::Queues()[w->thread].sent;
      q.erase(std::remove(q.begin(), q.end(), &m), q.end());
      return 0;
    }
  }
}

namespace {
std::mutex& BroadcastLock() {
  static std::mutex lock;
  return lock;
}
std::vector<kov::ui::BroadcastRecord>& BroadcastLog() {
  static auto* log = new std::vector<kov::ui::BroadcastRecord>;
  return *log;
}
}  // namespace

// Timeout and flags are ignored. For one window this is a plain SendMessageW, returning TRUE if
// the window still exists. A broadcast records the message with lParam read as a string, then
// posts it to every top-level window with lParam 0, so posted copies hold no pointer to the
// caller's string.
LRESULT SendMessageTimeoutW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT, DWORD_PTR* lpdwResult) {
  if (hWnd != HWND_BROADCAST) {
    const LRESULT r = SendMessageW(hWnd, msg, wParam, lParam);
    if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(r);
    return Find(hWnd) ? TRUE : FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(BroadcastLock());
    const auto* text = reinterpret_cast<const char16_t*>(lParam);
    BroadcastLog().push_back({msg, wParam, text ? std::u16string(text) : std::u16string()});
  }
  for (HWND top : kov::ui::TopLevelWindows()) PostMessageW(top, msg, wParam, 0);
  if (lpdwResult) *lpdwResult = 0;
  return TRUE;
}

namespace kov::ui {
// Returns a copy taken under the lock.
std::vector<BroadcastRecord> Broadcasts() {
  std::lock_guard<std::mutex> guard(BroadcastLock());
  return BroadcastLog();
}
void ClearBroadcasts() {
  std::lock_guard<std::mutex> guard(BroadcastLock());
  BroadcastLog().clear();
}
}  // namespace kov::ui

// A null window posts to the calling thread's own queue, like a thread message. The message is
// stamped with ClockNow.
BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD thread = GetCurrentThreadId();
  if (hWnd) {
    std::shared_ptr<Window> w = Find(hWnd);
    if (!w) {
      SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
      return FALSE;
    }
    thread = w->thread;
  }
  {
    std::lock_guard<std::mutex> guard(kov::ui::detail::QueueLock());
    kov::ui::detail::Queues()[thread].posted.push_back(
        MSG{hWnd, msg, wParam, lParam, kov::ui::ClockNow(), {0, 0}});
  }
  kov::ui::detail::QueueSignal().notify_all();
  return TRUE;
}

// The thread id is not checked: a queue is created for any id.
BOOL PostThreadMessageW(DWORD thread, UINT msg, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> guard(kov::ui::detail::QueueLock());
    kov::ui::detail::Queues()[thread].posted.push_back(
        MSG{nullptr, msg, wParam, lParam, kov::ui::ClockNow(), {0, 0}});
  }
  kov::ui::detail::QueueSignal().notify_all();
  return TRUE;
}

// Sets the flag and the code; a second call overwrites the code. TakeMessage answers WM_QUIT only
// after no posted message matches.
void PostQuitMessage(int code) {
  std::lock_guard<std::mutex> guard(kov::ui::detail::QueueLock());
  auto& q = kov::ui::detail::Queues()[GetCurrentThreadId()];
  q.quit = true;
  q.quitCode = code;
}

namespace {
// Returns the first matching posted message in FIFO order. A window filter accepts that window and
// its descendants; a range of 0,0 accepts every message. The quit flag is checked against the same
// range.
bool TakeMessage(MSG* out, HWND hWnd, UINT low, UINT high, bool remove) {
  std::lock_guard<std::mutex> guard(kov::ui::detail::QueueLock());
  auto& q = kov::ui::detail::Queues()[GetCurrentThreadId()];
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (hWnd && it->hwnd != hWnd && !IsChild(hWnd, it->hwnd)) continue;
    if ((low || high) && (it->message < low || it->message > high)) continue;
    *out = *it;
    if (remove) q.posted.erase(it);
    return true;
  }
  if (q.quit && (!(low || high) || (WM_QUIT >= low && WM_QUIT <= high))) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, 0, {0, 0}};
    if (remove) q.quit = false;
    return true;
  }
  return false;
}
}  // namespace

BOOL PeekMessageW(LPMSG msg, HWND hWnd, UINT low, UINT high, UINT remove) {
  // Serves incoming cross-thread sends before anything else, even when msg is null.
  kov::ui::detail::ServeSent();
  if (msg == nullptr) return FALSE;
  if (TakeMessage(msg, hWnd, low, high, (remove & PM_REMOVE) != 0)) {
    kov::ui::detail::t_messageTime = msg->time;
    return TRUE;
  }
  return FALSE;
}

// Answers FALSE on WM_QUIT and -1 for a null msg. Between tries it waits on the signal for at most
// 20 ms, so it looks again even when no notify arrives.
BOOL GetMessageW(LPMSG msg, HWND hWnd, UINT low, UINT high) {
  if (msg == nullptr) return -1;
  for (;;) {
    if (PeekMessageW(msg, hWnd, low, high, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
    std::unique_lock<std::mutex> lock(kov::ui::detail::QueueLock());
    auto& q = kov::ui::detail::Queues()[GetCurrentThreadId()];
    kov::ui::detail::QueueSignal().wait_for(lock, std::chrono::milliseconds(20), [&] {
      return !q.posted.empty() || !q.sent.empty() || q.quit;
    });
  }
}

// Only WM_KEYDOWN of the listed keys makes a character. Letters are posted as their uppercase code
// whatever the shift state, so VK 'A' gives WM_CHAR 'A'. Posting means the character arrives after
// the current message.
BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr || msg->message != WM_KEYDOWN) return FALSE;
  // Keys that type a character: letters, digits, space, Return, Back.
  UINT vk = static_cast<UINT>(msg->wParam);
  char16_t ch = 0;
  if (vk == VK_RETURN) ch = u'\r';
  else if (vk == VK_BACK) ch = 8;
  else if (vk == VK_SPACE) ch = u' ';
  else if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) ch = static_cast<char16_t>(vk);
  if (!ch) return FALSE;
  PostMessageW(msg->hwnd, WM_CHAR, ch, msg->lParam);
  return TRUE;
}

// A WM_TIMER whose lParam is set carries the TIMERPROC stored by FireDueTimers, and is called
// directly without the window procedure. WM_PAINT goes through UpdateWindow, so it paints only
// when pending and visible. Thread messages with no window are dropped.
LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, kov::ui::ClockNow());
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  if (msg->message == WM_PAINT) return UpdateWindow(msg->hwnd);
  return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hWnd, msg, wParam, lParam) : 0;
}

LRESULT DefWindowProcW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_SETTEXT:
      // Stores a copy of the text and marks the window for repaint.
      w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      w->needsPaint = true;
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      // wParam is the buffer size in characters.
      return static_cast<LRESULT>(kov::U16CopyTruncated(reinterpret_cast<LPWSTR>(lParam), wParam, w->text));
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      // The low word of lParam is the redraw flag.
      if (LOWORD(static_cast<std::uintptr_t>(lParam))) w->needsPaint = true;
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_SYSCOMMAND:
      // The close box and the window menu's Close.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(hWnd, WM_CLOSE, 0, 0);
      return 0;
    // Clears the pending flag, so a procedure that passes WM_PAINT on validates its window.
    case WM_PAINT:
      w->needsPaint = false;
      return 0;
    case WM_ERASEBKGND:
      // Answers 1 to report the background as erased.
      return 1;
    case WM_SETCURSOR:
      return 0;
  }
  return 0;
}

// The same exact name, case-sensitively, always gives the same id. New ids count up from 0xC000.
UINT RegisterWindowMessageW(LPCWSTR name) {
  if (name == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> guard(kov::ui::detail::EngineLock());
  auto& table = E().registeredMessages;
  auto it = table.find(name);
  if (it != table.end()) return it->second;
  UINT id = static_cast<UINT>(0xC000 + table.size());
  table[name] = id;
  return id;
}

// The rect and erase flag are ignored: the whole window and all its descendants are marked.
BOOL InvalidateRect(HWND hWnd, const RECT*, BOOL) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) return FALSE;
  kov::ui::detail::Invalidate(w);
  return TRUE;
}

// Clears only this window; its children keep their marks.
BOOL ValidateRect(HWND hWnd, const RECT*) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) return FALSE;
  w->needsPaint = false;
  return TRUE;
}

// WM_PAINT is sent only when a paint is pending and the window and all its ancestors are visible.
// The flag is cleared afterwards even if the procedure did not validate, so a window is not
// painted again and again.
BOOL UpdateWindow(HWND hWnd) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) return FALSE;
  if (w->needsPaint && IsWindowVisible(hWnd)) {
    SendMessageW(hWnd, WM_PAINT, 0, 0);
    w->needsPaint = false;
  }
  return TRUE;
}

// The rect, region and flags are ignored. The subtree is invalidated and then painted at once.
BOOL RedrawWindow(HWND hWnd, const RECT*, void*, UINT) {
  InvalidateRect(hWnd, nullptr, TRUE);
  kov::ui::detail::PaintTree(hWnd);
  return TRUE;
}

// Window timers are keyed by (window, id). A windowless timer gets a fresh id on each call, so it
// never updates an existing entry. Periods below 10 ms become 10. Re-setting an existing key
// replaces its period, due time and callback but keeps its thread. Window timers answer 1;
// windowless timers answer the new id.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (hWnd && !Find(hWnd)) return 0;
  std::lock_guard<std::recursive_mutex> guard(kov::ui::detail::EngineLock());
  auto& timers = E().timers;
  if (hWnd == nullptr) id = ++E().nextTimerId;
  DWORD now = kov::ui::ClockNow();
  elapse = std::max<UINT>(elapse, 10);
  for (auto& t : timers) {
    if (t.hwnd == hWnd && t.id == id) {
      t.elapse = elapse;
      t.next = now + elapse;
      t.proc = proc;
      return hWnd ? 1 : id;
    }
  }
  timers.push_back({hWnd, id, elapse, now + elapse, proc, GetCurrentThreadId()});
  return hWnd ? 1 : id;
}

// Removes the first entry matching (window, id). A windowless timer is killed with a null window
// and the id SetTimer returned.
BOOL KillTimer(HWND hWnd, UINT_PTR id) {
  std::lock_guard<std::recursive_mutex> guard(kov::ui::detail::EngineLock());
  auto& timers = E().timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const auto& t) { return t.hwnd == hWnd && t.id == id; });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  return TRUE;
}

DWORD GetMessageTime() { return kov::ui::detail::t_messageTime; }

namespace kov::ui::detail {
// Per-thread shift state read by GetKeyState. Only VK_SHIFT is reported, with 0x8000 meaning down.
thread_local bool t_shiftDown = false;
}
short GetKeyState(int vk) {
  if (vk == static_cast<int>(VK_SHIFT)) return kov::ui::detail::t_shiftDown ? static_cast<short>(0x8000) : 0;
  return 0;
}
short GetAsyncKeyState(int vk) { return GetKeyState(vk); }
// Always answers the origin.
BOOL GetCursorPos(LPPOINT p) {
  if (p) *p = {0, 0};
  return TRUE;
}

// The current cursor is one function-static value shared by all threads. Each call logs the handle
// as a decimal number.
HCURSOR SetCursor(HCURSOR cursor) {
  static HCURSOR current = IDC_ARROW;
  HCURSOR old = current;
  current = cursor;
  kov::ui::AppendEventLog(u"cursor " + kov::Utf8ToUtf16(std::to_string(reinterpret_cast<std::uintptr_t>(cursor))));
  return old;
}

// The name pointer itself serves as the cursor handle, so the IDC_ constants act as handles.
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) { return const_cast<WCHAR*>(name); }
BOOL MessageBeep(UINT) { return TRUE; }

// ---- kov::ui ----

namespace kov::ui {

void SetCurrentProcessId(DWORD pid) {
  detail::t_pid = pid;
  detail::t_pidSet = true;
}

// Uses the thread's override when SetCurrentProcessId has set one.
DWORD CurrentProcessId() { return detail::t_pidSet ? detail::t_pid : GetCurrentProcessId(); }

// Passing an empty function returns ClockNow to GetTickCount. ResetWindows does the same.
void SetClock(std::function<DWORD()> now) {
  std::lock_guard<std::recursive_mutex> guard(detail::EngineLock());
  E().clock = std::move(now);
}

DWORD ClockNow() {
  std::lock_guard<std::recursive_mutex> guard(detail::EngineLock());
  return E().clock ? E().clock() : GetTickCount();
}

namespace {
void FireDueTimers();
void OnClockAdvance(void*, ULONGLONG, ULONGLONG) { FireDueTimers(); }
}  // namespace

// The listener is registered once, on the first call. On a virtual clock, advancing notifies the
// listener, which fires due timers. On the real clock it sleeps ms and then checks.
void AdvanceClock(DWORD ms) {
  static const int listener = kov::AddClockListener(&OnClockAdvance, nullptr);
  (void)listener;
  if (kov::CurrentClockMode() == kov::ClockMode::kVirtual)
    kov::AdvanceClock(ms);  // the listener fires the timers
  else {
    Sleep(ms);
    FireDueTimers();
  }
}

namespace {
// Due timers are copied out under EngineLock, and each one's next time is moved forward. Then one
// WM_TIMER per copy is queued to its thread. The signed difference copes with the tick wrapping:
// next=0xFFFFFFF0 and now=5 differ by +21, so the timer is due.
void FireDueTimers() {
  std::vector<detail::Timer> due;
  {
    std::lock_guard<std::recursive_mutex> guard(detail::EngineLock());
    DWORD now = ClockNow();
    for (auto& t : E().timers) {
      // Example: elapse 100, next 1000, now 1250. The timer fires once and next becomes 1300.
      if (static_cast<LONG>(now - t.next) >= 0) {
        due.push_back(t);
        // A timer that fell several periods behind fires once, as WM_TIMER
        // is made when the queue is read, not once per period.
        while (static_cast<LONG>(now - t.next) >= 0) t.next += t.elapse;
      }
    }
  }
  for (const auto& t : due) {
    std::lock_guard<std::mutex> guard(detail::QueueLock());
    auto& q = detail::Queues()[t.thread].posted;
    // A WM_TIMER for the same window and id still waiting in the queue means nothing new is
    // posted, so a slow reader never piles up copies.
    bool pending = std::any_of(q.begin(), q.end(), [&](const MSG& m) {
      return m.message == WM_TIMER && m.hwnd == t.hwnd && m.wParam == t.id;
    });
    if (!pending)
      q.push_back(MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), ClockNow(), {0, 0}});
  }
  detail::QueueSignal().notify_all();
}
}  // namespace

// The delay to the next timer of this thread, or -1 when there is none.
long NextTimerDelay() {
  // An overdue timer counts as 0. Example: next=1050 and now=1000 give 50.
  std::lock_guard<std::recursive_mutex> guard(detail::EngineLock());
  DWORD self = GetCurrentThreadId();
  long best = -1;
  DWORD now = ClockNow();
  for (const auto& t : E().timers) {
    if (t.thread != self) continue;
    long d = static_cast<LONG>(t.next - now);
    if (d < 0) d = 0;
    if (best < 0 || d < best) best = d;
  }
  return best;
}

// Paints every top-level tree in z-order, topmost first.
void PumpPaint() {
  for (HWND h : TopLevelWindows()) detail::PaintTree(h);
}

bool NeedsPaint(HWND hWnd) {
  std::shared_ptr<Window> w = Find(hWnd);
  return w && w->needsPaint;
}

HFONT WindowFont(HWND hWnd) {
  std::shared_ptr<Window> w = Find(hWnd);
  return w ? w->font : nullptr;
}

// Reads the length and then the text through messages, so subclassed procedures answer. The string
// is cut to what was actually copied, clamped to the range 0 to length.
std::u16string WindowText(HWND hWnd) {
  const int length = GetWindowTextLengthW(hWnd);
  if (length <= 0) return {};
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  const int n = GetWindowTextW(hWnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::clamp(n, 0, length)));
  return text;
}

// Returns a copy taken under the lock; an unknown handle gives an empty list.
std::vector<HWND> Children(HWND hWnd) {
  std::shared_ptr<Window> w = Find(hWnd);
  std::lock_guard<std::recursive_mutex> guard(detail::EngineLock());
  return w ? w->children : std::vector<HWND>();
}

std::vector<HWND> TopLevelWindows() {
  std::lock_guard<std::recursive_mutex> guard(detail::EngineLock());
  return E().topLevel;
}

// Destroying each top-level window tears down its children through DestroyTree. Timers, focus,
// capture, active and the clock are then cleared. Only the calling thread's queue is reset;
// classes, registered messages, the handle counter and other threads' queues stay as they are.
void ResetWindows() {
  for (HWND h : TopLevelWindows())
    if (Find(h)) DestroyWindow(h);
  std::lock_guard<std::recursive_mutex> guard(detail::EngineLock());
  E().timers.clear();
  E().focus = nullptr;
  E().capture = nullptr;
  E().active = nullptr;
  E().clock = nullptr;
  std::lock_guard<std::mutex> q(detail::QueueLock());
  detail::Queues()[GetCurrentThreadId()] = detail::ThreadQueue{};
}

}  // namespace kov::ui
