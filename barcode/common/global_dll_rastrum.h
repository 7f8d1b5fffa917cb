// The binding of the image library, shared by both plug-ins: loaded by full
// path from the printer-driver folder on first use, tried once, kept until the
// plug-in unloads. Pointers are null when the library or any of the three
// exports is missing; callers test them.
#pragma once

#include "core/base/dll_load_base.h"
#include "core/base/singleton.h"
#include "imaging/rastrum.h"

class CGlobalDLL_Rastrum : public Dll_LoadBase {
 public:
  CGlobalDLL_Rastrum();
  ~CGlobalDLL_Rastrum() override = default;

  static CGlobalDLL_Rastrum* GetInstance() {
    return LazySingleton<CGlobalDLL_Rastrum, TeardownRank::kRastrumLoader>::GetInstance();
  }

  // True when all three entry points are bound; otherwise clears them. The
  // windows that use the library ask before every use.
  bool IsValid() override;

  ImageProcessFn m_pfnImageProcess = nullptr;
  ImageDataDestroyFn m_pfnImageDataDestroy = nullptr;
  ImageResizeFn m_pfnImageResize = nullptr;

 protected:
  void GetProcs() override;
  void ClearProcs() override;
};
