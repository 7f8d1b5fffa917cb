// Property sheets and wizards: a sheet window ("#32770") with its tab control
// (id 0x3020) and buttons (OK 1, Cancel 2, Apply 0x3021; in a wizard Back
// 0x3023, Next 0x3024, Finish 0x3025, Cancel 2). Pages are created from
// their templates when first shown and hidden when another is shown:
//   switching:  PSN_KILLACTIVE to the old page (non-zero refuses), the new
//               page created when needed, PSN_SETACTIVE to it, shown, the old
//               one hidden;
//   Apply / OK: PSN_KILLACTIVE to the current page, then PSN_APPLY to every
//               created page in order, lParam TRUE when the sheet closes (OK);
//               PSNRET_INVALID_NOCHANGEPAGE makes that page current and stops,
//               PSNRET_INVALID stops;
//   Cancel:     PSN_QUERYCANCEL (non-zero keeps the sheet), then PSN_RESET
//               to every created page;
//   wizard:     Next / Back send PSN_WIZNEXT / PSN_WIZBACK (-1 stays, 0 goes
//               to the neighbour, a template id goes to that page), Finish
//               sends PSN_WIZFINISH (non-zero stays). A wizard keeps a
//               hidden tab control with the pages' titles; PSH_HASHELP
//               adds a Help button (IDHELP) at the right.
// PSH_USECALLBACK: the callback gets PSCB_INITIALIZED once the sheet and its
// buttons exist, before the start page is shown (it may show one itself).
// PSM_CHANGED and PSM_UNCHANGED are logged per sheet (kov::ui::SheetLog).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/user/user.h"

struct PROPSHEETPAGEW;
using LPFNPSPCALLBACKW = UINT (*)(HWND hwnd, UINT uMsg, PROPSHEETPAGEW* ppsp);

struct PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  union {
    LPCWSTR pszTemplate;
    const void* pResource;
  };
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  UINT* pcRefParent;
  LPCWSTR pszHeaderTitle;
  LPCWSTR pszHeaderSubTitle;
  HANDLE hActCtx;
};
using LPCPROPSHEETPAGEW = const PROPSHEETPAGEW*;

struct _PSP;
using HPROPSHEETPAGE = _PSP*;

using PFNPROPSHEETCALLBACK = int (*)(HWND, UINT, LPARAM);
struct PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCWSTR pStartPage;
  };
  union {
    LPCPROPSHEETPAGEW ppsp;
    HPROPSHEETPAGE* phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
};

constexpr DWORD PSP_DEFAULT = 0x0;
constexpr DWORD PSP_DLGINDIRECT = 0x1;
constexpr DWORD PSP_USETITLE = 0x8;
constexpr DWORD PSP_USECALLBACK = 0x80;
constexpr DWORD PSP_USEFUSIONCONTEXT = 0x4000;
constexpr UINT PSPCB_ADDREF = 0;
constexpr UINT PSPCB_RELEASE = 1;
constexpr UINT PSPCB_CREATE = 2;
constexpr DWORD PSH_PROPSHEETPAGE = 0x8;
constexpr DWORD PSH_WIZARD = 0x20;
constexpr DWORD PSH_USEPSTARTPAGE = 0x40;
constexpr DWORD PSH_NOAPPLYNOW = 0x80;
constexpr DWORD PSH_MODELESS = 0x400;
constexpr DWORD PSH_WIZARD97 = 0x01000000;
constexpr int kSheetTabId = 0x3020;
constexpr int kSheetApplyId = 0x3021;
constexpr int kSheetBackId = 0x3023;
constexpr int kSheetNextId = 0x3024;
constexpr int kSheetFinishId = 0x3025;

HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer);
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE);
// Modal: 1 after OK or Finish, 0 after Cancel, -1 when the sheet could not
// be made. Modeless (PSH_MODELESS): the sheet's window.
INT_PTR PropertySheetW(const PROPSHEETHEADERW* header);

namespace kov::ui {
// "PSM_CHANGED <page index>", "PSM_UNCHANGED <page index>", "APPLY", "OK",
// "CANCEL", "FINISH" lines of a sheet, in order.
std::vector<std::string> SheetLog(HWND sheet);
// Ends a sheet's run with the result (as its close box does), without the
// pages' notifications.
bool EndPropertySheet(HWND sheet, INT_PTR result);
// Presses a sheet button as a person would (PSBTN_*).
bool PressSheetButton(HWND sheet, int button);
// Called once every created page accepted PSN_APPLY (closing: OK pressed),
// before an OK closes the sheet: how the owner of the sheet (the common
// property sheet UI) learns that the settings are to be kept.
using SheetAppliedHook = std::function<void(HWND sheet, bool closing)>;
void SetSheetAppliedHook(HWND sheet, SheetAppliedHook hook);
}  // namespace kov::ui
