// The window engine: windows without a screen, with Win32's message order.
//
// Windows live in one handle table per process; each belongs to the thread
// that created it and to a simulated process id (settable, so two sheets of
// one printer in two "processes" can be told apart). SendMessageW calls the
// window procedure at once (through any subclass procedures), re-entrantly;
// from another thread it waits until the owning thread takes it in its
// message loop. PostMessageW queues for the owning thread's loop. A message
// to a destroyed or unknown window answers 0.
//
// Coordinates: a child's window rectangle is kept in its parent's client
// coordinates, a top-level window's in screen coordinates. A top-level
// window has the non-client frame its style bits give it (AdjustWindowRectEx:
// a caption of 23 pixels, a dialog frame of 3, a thin border of 1); child
// windows have none, so their window and client rectangles have the same
// size (the controls draw their borders inside).
//
// Dialog units are converted with fixed base units, whatever the template's
// font: 6 pixels across per 4 horizontal units and 13 pixels down per 8
// vertical units (the base units of an 8-point dialog font at 96 DPI), so
// every size is the same on every machine.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/resources/resources.h"  // MAKEINTRESOURCEW for templates and menus
#include "platform/user/user_types.h"

constexpr int kDialogBaseUnitX = 6;
constexpr int kDialogBaseUnitY = 13;

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// Classes and windows.
ATOM RegisterClassW(const WNDCLASSW* lpWndClass);
BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
BOOL GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, WNDCLASSW* lpWndClass);
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                     int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam);
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL IsWindowEnabled(HWND hWnd);
BOOL IsChild(HWND hWndParent, HWND hWnd);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
// Grows a client rectangle to the window rectangle a top-level window of
// these styles has around it: the frame (a raised dialog frame of 3 pixels
// for WS_DLGFRAME or WS_EX_DLGMODALFRAME, one more with WS_THICKFRAME, a
// thin border of 1 pixel for WS_BORDER alone) and the caption. No menu bar
// is drawn: bMenu adds nothing.
BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);
BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
HWND GetParent(HWND hWnd);
// GA_PARENT: the window's parent, never its owner (a top-level window's is
// the desktop window, GetDesktopWindow). GA_ROOT: the top-level window the
// window is in. Other flags: null.
HWND GetAncestor(HWND hWnd, UINT gaFlags);
HWND SetParent(HWND hWndChild, HWND hWndNewParent);
HWND GetWindow(HWND hWnd, UINT uCmd);
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
int GetDlgCtrlID(HWND hWnd);
int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
int GetWindowTextLengthW(HWND hWnd);
BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LONG GetWindowLongW(HWND hWnd, int nIndex);
LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);
BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
HWND GetDesktopWindow();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hWnd);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hWnd);
HWND GetFocus();
HWND SetFocus(HWND hWnd);
HWND GetCapture();
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);

// Messages.
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// To one window: SendMessageW, its result in *lpdwResult. To HWND_BROADCAST:
// recorded (kov::ui::Broadcasts) and posted to every top-level window (no
// wait, so a window that does not answer holds nothing up); lParam, when
// set, is taken as a text. TRUE.
inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xffff));
constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                            DWORD_PTR* lpdwResult);
BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessageW(const MSG* lpMsg);
LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
UINT RegisterWindowMessageW(LPCWSTR lpString);
BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL UpdateWindow(HWND hWnd);
BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, void* hrgnUpdate, UINT flags);
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);
DWORD GetMessageTime();
short GetKeyState(int nVirtKey);
short GetAsyncKeyState(int vKey);
BOOL GetCursorPos(LPPOINT lpPoint);
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
// Bitmaps only (IMAGE_BITMAP; anything else fails with ERROR_NOT_SUPPORTED):
// with LR_LOADFROMFILE lpName is a BMP file's path, else a RT_BITMAP resource
// of hInst. cx, cy: 0 keeps the picture's size, else it is stretched to it.
// A file that is not a readable, uncompressed BMP: null, ERROR_INVALID_DATA.
HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR lpName, UINT type, int cx, int cy, UINT fuLoad);
BOOL MessageBeep(UINT uType);

// Dialogs.
HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam);
HWND CreateDialogIndirectParamW(HINSTANCE hInstance, const void* lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam);
INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam);
INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, const void* lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam);
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);
LONG GetDialogBaseUnits();
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

// Menus.
HMENU CreatePopupMenu();
HMENU CreateMenu();
BOOL DestroyMenu(HMENU hMenu);
BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);
// The window menu of a window with WS_SYSMENU (null for others): made on
// first use with the close command (SC_CLOSE); bRevert restores it (null).
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);
HMENU GetSubMenu(HMENU hMenu, int nPos);
int GetMenuItemCount(HMENU hMenu);
UINT GetMenuItemID(HMENU hMenu, int nPos);
int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags);
UINT EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
DWORD CheckMenuItem(HMENU hmenu, UINT uIDCheckItem, UINT uCheck);
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                    const RECT* prcRect);

namespace kov::ui {

// --- Broadcasts ---

// A message sent to HWND_BROADCAST: the message, its wParam and its lParam's
// text (empty when it had none).
struct BroadcastRecord {
  UINT msg;
  WPARAM wParam;
  std::u16string text;
};
std::vector<BroadcastRecord> Broadcasts();
void ClearBroadcasts();

// --- Processes and the clock ---

// The simulated process id of windows created from now on by this thread
// (default: the host's process id).
void SetCurrentProcessId(DWORD pid);
DWORD CurrentProcessId();
// The clock timers run on: the machine's tick count (platform/kernel/clock.h,
// real or virtual), unless SetClock hands in another source.
void SetClock(std::function<DWORD()> now);
DWORD ClockNow();
// Moves the clock on by ms (the virtual clock advances; the real one is
// slept on) and posts WM_TIMER for every timer that came due. Modal loops
// call it when they have nothing else to do and a timer is pending.
void AdvanceClock(DWORD ms);

// --- What a person does (test drivers and tools) ---

// A click on a button, static with SS_NOTIFY, check box or radio button: a
// disabled or hidden window ignores it. Returns false when ignored. A
// control that takes the focus when pressed (buttons, edits, lists) gets it
// first, so the control being left hears of it (EN_KILLFOCUS, ...) before
// the click, as with a real mouse.
bool Click(HWND control);
// Picks an entry of a combo box or list box as the user would (selection,
// then CBN_SELCHANGE / LBN_SELCHANGE).
bool PickItem(HWND control, int index);
bool DoubleClickItem(HWND listBox, int index);
// Gives the control the focus and types the text (WM_CHAR per character).
bool TypeText(HWND control, std::u16string_view text);
// A key press routed as the modal loop routes it (pre-translation hooks,
// then the dialog manager, then the focus window). Shift for Shift+Tab.
void PressKey(UINT vk, bool shift = false);
// An up-down control's arrow: UDN_DELTAPOS to the parent, then the move.
bool Spin(HWND upDown, int delta);
// A trackbar moved to a position: WM_HSCROLL (or WM_VSCROLL) to the parent.
bool MoveTrackbar(HWND trackbar, int position);
// A tab clicked: TCN_SELCHANGING, then TCN_SELCHANGE.
bool PickTab(HWND tabControl, int index);
// A list-view row clicked: selected and focused (LVN_ITEMCHANGED).
bool ClickListViewItem(HWND listView, int index);
// A double click on a list-view row: the click, then NM_DBLCLK (NMITEMACTIVATE).
bool DoubleClickListViewItem(HWND listView, int index);

// --- Modal loops and scripted system dialogs ---

// Called when a modal dialog, property sheet or wizard has opened and shows
// (nested ones too). The script acts like a person (clicks, EndDialog). A
// modal loop whose dialog is still open once its queue is empty and no timer
// is due ends with IDCANCEL (logged as "left open").
void SetModalScript(std::function<void(HWND dialog)> script);
// Pre-translation hooks of the modal loop, first to last (the window layer
// adds its PreTranslateMessage walk). Answer true when the message is taken.
using PreTranslateHook = std::function<bool(MSG* message)>;
void SetPreTranslateHook(PreTranslateHook hook);

struct MessageBoxCall {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  UINT flags;
  int answer;
};
struct FileDialogCall {
  bool save;
  HWND owner;
  std::u16string filter;       // the NUL-separated pairs, NULs shown as '|'
  DWORD filterIndex;
  std::u16string initialFile;  // the buffer's text when the call came
  DWORD flags;
  bool accepted;
  std::u16string path;
};
struct MenuCall {
  std::vector<UINT> ids;  // the commands the menu offered
  UINT flags;
  int answer;
};
struct FileDialogAnswer {
  bool accept = false;
  std::u16string path;
  DWORD filterIndex = 1;
};
// Answers of the scripted system dialogs (defaults: IDOK, cancel, no command).
void SetMessageBoxScript(std::function<int(const MessageBoxCall&)> script);
void SetFileDialogScript(std::function<FileDialogAnswer(const FileDialogCall&)> script);
void SetMenuScript(std::function<UINT(const MenuCall&)> script);
// Everything the system dialogs, cursors and themes were asked, in order.
const std::vector<MessageBoxCall>& MessageBoxLog();
const std::vector<FileDialogCall>& FileDialogLog();
const std::vector<MenuCall>& MenuLog();
const std::vector<std::u16string>& EventLog();  // cursor, theme, modal lines
void AppendEventLog(std::u16string line);
// Clears every script, hook, log and window (a fresh start for a test).
void ResetEngine();

// --- The paint pump ---

// Sends WM_PAINT to every visible window whose region was invalidated
// (parents before children), skipping hidden windows and those under a
// hidden parent.
void PumpPaint();
// True when the window has an invalidated region not yet painted.
bool NeedsPaint(HWND hWnd);

// Texts of windows created from templates (the engine's own record of a
// window's font, set by WM_SETFONT).
HFONT WindowFont(HWND hWnd);

// A window's whole text (empty for no window).
std::u16string WindowText(HWND hWnd);
// The direct children of a window in z-order (top first).
std::vector<HWND> Children(HWND hWnd);
// Every top-level window, in z-order.
std::vector<HWND> TopLevelWindows();
// A pop-up menu drawn open, for pictures of a window while its menu shows
// (TrackPopupMenu answers at once and shows nothing): a window of the menu
// class "#32768" holding the menu, a child of parent sized to its items,
// with its top-left corner at x, y of parent's client area, or its top-right
// corner there when it would pass parent's right edge. Destroy it with
// DestroyWindow.
HWND OpenMenuWindow(HMENU popup, HWND parent, int x, int y);
// The innermost modal dialog now running on this thread, or null.
HWND ActiveModal();
// True once a dialog's run was ended (EndDialog, a sheet's close) or the
// window is gone.
bool DialogEnded(HWND dialog);
// The result a dialog's run was ended with (EndDialog's, IDCANCEL for one a
// script left open), or -1 while it runs or when the window is gone.
INT_PTR DialogResult(HWND dialog);

}  // namespace kov::ui
