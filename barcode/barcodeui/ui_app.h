// The UI plug-in's application object: one static instance, made when the
// module loads (the DLL_PROCESS_ATTACH of the plug-in). It holds the
// activation context of the plug-in's own manifest (resource 2: the
// common-controls version 6 and per-monitor DPI awareness), which the page
// factory gives every page.
#pragma once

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

 private:
  HANDLE m_hActCtx;
  std::u16string m_modulePath;
};

// The one application object of the module.
CUIApp& TheUIApp();
