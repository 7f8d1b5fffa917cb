// The application object: the module's path and the activation context made
// from its manifest resource when the module loads.
#include "barcode/barcodeui/ui_app.h"

#include <vector>

#include "platform/kernel/actctx.h"
#include "platform/kernel/files.h"
#include "platform/kernel/loader.h"
#include "platform/resources/resources.h"
#include "platform/user/commdlg.h"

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

}  // namespace

CUIApp::CUIApp() : m_hActCtx(INVALID_HANDLE_VALUE) {
  m_modulePath = OwnModulePath();
  if (m_modulePath.empty()) return;
  // kernel32 stays loaded while the context lives: ReleaseActCtx comes from it.
  m_kernel32 = LoadLibraryW(u"kernel32.dll");
  if (m_kernel32 == nullptr) return;
  auto create = reinterpret_cast<PFN_CreateActCtxW>(GetProcAddress(m_kernel32, "CreateActCtxW"));
  if (create == nullptr) return;
  // The manifest is this module's own resource; the module is named by its
  // handle, as it is still being loaded when the context is made.
  ACTCTXW context{};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
  context.lpSource = m_modulePath.c_str();
  context.lpResourceName = MakeIntResourceW(kManifestResource);
  context.hModule = kov::ModuleFromAddress(reinterpret_cast<const void*>(&ModuleAnchor));
  m_hActCtx = create(&context);
}

CUIApp::~CUIApp() {
  if (m_hActCtx != INVALID_HANDLE_VALUE) {
    auto release = reinterpret_cast<PFN_ReleaseActCtx>(GetProcAddress(m_kernel32, "ReleaseActCtx"));
    if (release != nullptr) release(m_hActCtx);
  }
  if (m_kernel32 != nullptr) FreeLibrary(m_kernel32);
  if (m_comdlg32 != nullptr) FreeLibrary(m_comdlg32);
}

FARPROC CUIApp::FileDialog(bool save) {
  std::lock_guard<std::mutex> lock(m_comdlgLock);
  FARPROC& dialog = m_fileDialogs[save ? 1 : 0];
  if (dialog != nullptr) return dialog;
  if (m_comdlg32 == nullptr) m_comdlg32 = LoadLibraryW(u"comdlg32.dll");
  if (m_comdlg32 == nullptr) return nullptr;
  dialog = GetProcAddress(m_comdlg32, save ? "GetSaveFileNameW" : "GetOpenFileNameW");
  return dialog;
}

CUIApp& TheUIApp() {
  static CUIApp app;
  return app;
}

namespace {

using FileDialogProc = BOOL (*)(LPOPENFILENAMEW);

}  // namespace

BOOL RunFileDialog(OPENFILENAMEW* ofn, bool save) {
  CUIApp& app = TheUIApp();
  const auto dialog = reinterpret_cast<FileDialogProc>(app.FileDialog(save));
  if (dialog == nullptr) return FALSE;  // as a dialog that failed: no file chosen
  ULONG_PTR cookie = 0;
  const HANDLE context = app.ActivationContext();
  const bool active = context != INVALID_HANDLE_VALUE && ActivateActCtx(context, &cookie);
  const BOOL chosen = dialog(ofn);
  if (active) DeactivateActCtx(0, cookie);
  return chosen;
}
