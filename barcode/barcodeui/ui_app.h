// The UI plug-in's application object: one static instance, made when the
// module loads (the DLL_PROCESS_ATTACH of the plug-in). It holds the
// activation context made from the plug-in's own manifest (its RT_MANIFEST
// resource 2: the common controls version 6.0.0.0, DPI awareness "True/PM"
// and "PerMonitorV2"), which the page factory gives every page; a module
// without that resource gets no context.
#pragma once

#include <mutex>
#include <string>

#include "platform/base/win_types.h"

class CUIApp {
 public:
  CUIApp();
  ~CUIApp();
  CUIApp(const CUIApp&) = delete;
  CUIApp& operator=(const CUIApp&) = delete;

  // INVALID_HANDLE_VALUE (-1) when no context could be made.
  HANDLE ActivationContext() const { return m_hActCtx; }
  // The module's own file (Windows form), empty when it could not be had.
  const std::u16string& ModulePath() const { return m_modulePath; }
  // comdlg32's GetSaveFileNameW (save) or GetOpenFileNameW, looked up at its
  // first use and kept, with comdlg32 loaded, while the application object
  // lives. Null while it cannot be had; it is looked for again at the next use.
  FARPROC FileDialog(bool save);

 private:
  HANDLE m_hActCtx;
  HMODULE m_kernel32 = nullptr;
  std::u16string m_modulePath;
  std::mutex m_comdlgLock;  // pages of two sheets may run on two threads
  HMODULE m_comdlg32 = nullptr;
  FARPROC m_fileDialogs[2] = {};  // open, save
};

// The one application object of the module.
CUIApp& TheUIApp();

struct OPENFILENAMEW;
// The common file dialog (Save As when save, else Open) as the plug-in runs
// its windows: CUIApp::FileDialog, called inside the module's activation
// context. Its answer; FALSE (no file chosen) when comdlg32 or the function
// cannot be had.
BOOL RunFileDialog(OPENFILENAMEW* ofn, bool save);
