// The application object: the module's path and the activation context made
// from its manifest resource when the module loads.
#include "barcode/barcodeui/ui_app.h"

#include <vector>

#include "platform/kernel/actctx.h"
#include "platform/kernel/files.h"
#include "platform/kernel/loader.h"

namespace {

// The manifest resource the context is made from.
constexpr WORD kManifestResource = 2;
// The path buffer starts at MAX_PATH characters and is doubled while the path
// fills it, at most this many times.
constexpr int kPathTries = 10;

// Any address inside this module names it to GetModuleFileNameW.
void ModuleAnchor() {}

std::u16string OwnModulePath() {
  HMODULE self = reinterpret_cast<HMODULE>(reinterpret_cast<ULONG_PTR>(&ModuleAnchor));
  DWORD size = MAX_PATH;
  for (int attempt = 0; attempt < kPathTries; ++attempt, size *= 2) {
    std::vector<WCHAR> buffer(size, u'\0');
    const DWORD length = GetModuleFileNameW(self, buffer.data(), size);
    if (length == 0) return std::u16string();
    if (length < size) return std::u16string(buffer.data(), length);
  }
  return std::u16string();
}

// CreateActCtxW as kernel32 exports it; null where the system lacks it.
template <class Fn>
Fn Kernel32Function(const char* name) {
  HMODULE kernel32 = LoadLibraryW(u"kernel32.dll");
  return kernel32 != nullptr ? reinterpret_cast<Fn>(GetProcAddress(kernel32, name)) : nullptr;
}

}  // namespace

CUIApp::CUIApp() : m_hActCtx(INVALID_HANDLE_VALUE) {
  m_modulePath = OwnModulePath();
  if (m_modulePath.empty()) return;
  auto create = Kernel32Function<PFN_CreateActCtxW>("CreateActCtxW");
  if (create == nullptr) return;
  ACTCTXW context{};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = m_modulePath.c_str();
  context.lpResourceName = MakeIntResourceW(kManifestResource);
  m_hActCtx = create(&context);
}

CUIApp::~CUIApp() {
  if (m_hActCtx == INVALID_HANDLE_VALUE) return;
  if (auto release = Kernel32Function<PFN_ReleaseActCtx>("ReleaseActCtx")) release(m_hActCtx);
}

CUIApp& TheUIApp() {
  static CUIApp app;
  return app;
}
