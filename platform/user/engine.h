// Inside the window engine: the window record, the handle table and the
// per-thread queues that window.cpp keeps and the control, dialog and sheet
// files use.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/user/user.h"

namespace kov::ui::detail {

// State a built-in control keeps (each control kind derives its own).
struct ControlState {
  virtual ~ControlState() = default;
};

// The dialog manager's part of a dialog window.
struct DialogState {
  DLGPROC proc = nullptr;
  LONG_PTR msgResult = 0;
  LONG_PTR user = 0;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  UINT defaultId = IDOK;
  HWND lastFocus = nullptr;
};

struct Window {
  HWND handle = nullptr;
  std::u16string className;
  WNDPROC proc = nullptr;  // the current procedure (subclasses replace it)
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;   // child windows: the parent; pop-ups: none
  HWND owner = nullptr;    // pop-ups: the owner
  std::vector<HWND> children;  // z-order, top first
  RECT rect{};             // the window rectangle (see user.h for the frame)
  UINT_PTR id = 0;
  std::u16string text;
  DWORD pid = 0;
  DWORD thread = 0;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;  // cbWndExtra bytes
  HFONT font = nullptr;
  bool needsPaint = true;
  bool destroyed = false;
  std::unique_ptr<ControlState> control;
  std::unique_ptr<DialogState> dialog;
  std::map<UINT_PTR, std::pair<UINT, TIMERPROC>> timers;
};

// The engine's lock guards the table; it is never held while a window
// procedure runs.
std::recursive_mutex& EngineLock();
// The live window of a handle, or null (destroyed or unknown).
std::shared_ptr<Window> Find(HWND hwnd);
// The height of a top-level window's caption bar.
constexpr int kCaption = 23;
// How far the client area lies inside the window rectangle on each side (the
// non-client frame): what the style bits give a top-level window (see
// AdjustWindowRectEx); nothing for a child window.
RECT FrameInsets(const Window& w);
// The client area's offset inside the window rectangle.
POINT ClientOffset(const Window& w);

// Built-in window procedures (controls/, one file per control; dialog.cpp).
LRESULT CALLBACK_ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK_EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK_StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK_ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK_ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK_UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK_TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK_TabProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK_ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK_ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK_IpAddressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK_DialogProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK_MenuWindowProc(HWND, UINT, WPARAM, LPARAM);
void RegisterBuiltInClasses();

// Sends WM_COMMAND (id, code) from a control to its parent.
void NotifyParent(HWND control, WORD code);
// Sends WM_NOTIFY with the record (whose header is filled here) to the parent.
LRESULT NotifyParentRecord(HWND control, NMHDR* header, UINT code);

// The state of a built-in control, or null when the window is not one.
template <class T>
T* StateOf(HWND hwnd) {
  std::shared_ptr<Window> w = Find(hwnd);
  return w ? dynamic_cast<T*>(w->control.get()) : nullptr;
}

// Collation of sorted combo and list boxes: case-insensitive over the letters
// the platform folds (kov::U16CompareNoCase), then code-unit order.
int CompareItems(const std::u16string& a, const std::u16string& b);

// The modal loop of DialogBox*, PropertySheet and the wizard: runs until the
// dialog ends and answers its result.
INT_PTR RunModalLoop(HWND dialog);
// Creates a dialog from a template's bytes (dialog.cpp).
HWND CreateDialogFromTemplate(HINSTANCE instance, const void* bytes, std::size_t size,
                              HWND parent, DLGPROC proc, LPARAM param, bool modal);

}  // namespace kov::ui::detail
