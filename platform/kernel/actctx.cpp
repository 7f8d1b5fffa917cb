// Activation contexts: a record of the manifest's source, and the calling
// thread's stack of activations.
#include "platform/kernel/actctx.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/host_io.h"
#include "platform/kernel/files.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/machine.h"
#include "platform/resources/resources.h"

namespace {

constexpr LONG ERROR_SXS_CANT_GEN_ACTCTX = 14001;
// A manifest is small; anything larger is no manifest of ours.
constexpr std::size_t kLargestManifest = 1 << 20;

struct ActivationContext : kov::detail::KernelObject {
  std::string source;
  ULONG_PTR resource = 0;
  kov::ActivationContextInfo info;
  // Released with ReleaseActCtx, not CloseHandle.
  bool ClosedByCloseHandle() const override { return false; }
};

thread_local std::vector<ULONG_PTR> t_activations;
thread_local ULONG_PTR t_nextCookie = 0;

// The RT_MANIFEST resource of a module; false with the resource error set.
bool ManifestResource(HMODULE module, LPCWSTR name, std::string* text) {
  const unsigned char* data = nullptr;
  DWORD size = 0;
  if (FindResourceW(module, name, RT_MANIFEST) == nullptr) {
    // A module without resources has no resource data at all.
    if (GetLastError() == static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  if (!kov::FindResourceBytes(module, name, RT_MANIFEST, &data, &size)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  text->assign(reinterpret_cast<const char*>(data), size);
  return true;
}

// The manifest a context is made from: the source file itself, or the named
// RT_MANIFEST resource of the module the source is (the given module when
// ACTCTX_FLAG_HMODULE_VALID is set, the running program when the source is
// its file). False with the error set.
bool ReadManifest(PCACTCTXW a, const std::string& host, std::string* text) {
  if ((a->dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID) == 0) {
    if (!kov::detail::ReadWholeFile(host, text, nullptr, kLargestManifest)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
    return true;
  }
  if ((a->dwFlags & ACTCTX_FLAG_HMODULE_VALID) != 0)
    return ManifestResource(a->hModule, a->lpResourceName, text);
  WCHAR self[1024] = {};
  const DWORD n = GetModuleFileNameW(nullptr, self, 1024);
  std::string selfHost;
  if (n > 0 && n < 1024 && kov::MapPath(std::u16string_view(self, n), &selfHost) && selfHost == host)
    return ManifestResource(nullptr, a->lpResourceName, text);
  HMODULE module = LoadLibraryW(a->lpSource);
  if (module == nullptr) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);  // a file that is no module has no resources
    return false;
  }
  const bool found = ManifestResource(module, a->lpResourceName, text);
  const DWORD error = GetLastError();
  FreeLibrary(module);
  SetLastError(error);
  return found;
}

// The attribute value of the first attribute `name` inside the tag that
// holds `at`.
std::string AttributeOfTag(const std::string& text, std::size_t at, const std::string& name) {
  const std::size_t open = text.rfind('<', at);
  const std::size_t close = text.find('>', at);
  if (open == std::string::npos || close == std::string::npos) return {};
  const std::string tag = text.substr(open, close - open);
  const std::size_t key = tag.find(" " + name + "=\"");
  if (key == std::string::npos) return {};
  const std::size_t begin = key + name.size() + 3;
  const std::size_t end = tag.find('"', begin);
  return end == std::string::npos ? std::string() : tag.substr(begin, end - begin);
}

// The text of the first element `name`.
std::string ElementText(const std::string& text, const std::string& name) {
  for (std::size_t at = text.find("<" + name); at != std::string::npos;
       at = text.find("<" + name, at + 1)) {
    const char after = at + name.size() + 1 < text.size() ? text[at + name.size() + 1] : '\0';
    if (after != '>' && after != ' ' && after != '\t' && after != '\r' && after != '\n') continue;
    const std::size_t begin = text.find('>', at);
    const std::size_t end = begin == std::string::npos ? begin : text.find('<', begin);
    if (end == std::string::npos) return {};
    return text.substr(begin + 1, end - begin - 1);
  }
  return {};
}

// What the system takes from a manifest; false when it is none.
bool ParseManifest(const std::string& text, kov::ActivationContextInfo* info) {
  if (text.find("<assembly") == std::string::npos) return false;
  const std::size_t controls = text.find("\"Microsoft.Windows.Common-Controls\"");
  if (controls != std::string::npos) info->commonControlsVersion = AttributeOfTag(text, controls, "version");
  info->dpiAware = ElementText(text, "dpiAware");
  info->dpiAwareness = ElementText(text, "dpiAwareness");
  return true;
}

}  // namespace

HANDLE CreateActCtxW(PCACTCTXW pActCtx) {
  if (pActCtx == nullptr || pActCtx->cbSize != sizeof(ACTCTXW) || pActCtx->lpSource == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string host;
  if (!kov::MapPath(std::u16string_view(pActCtx->lpSource), &host) ||
      !kov::detail::Exists(host) || kov::detail::IsDirectory(host)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string manifest;
  if (!ReadManifest(pActCtx, host, &manifest)) return INVALID_HANDLE_VALUE;
  auto context = std::make_shared<ActivationContext>();
  if (!ParseManifest(manifest, &context->info)) {
    SetLastError(ERROR_SXS_CANT_GEN_ACTCTX);
    return INVALID_HANDLE_VALUE;
  }
  context->source = host;
  if ((pActCtx->dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID) != 0)
    context->resource = reinterpret_cast<ULONG_PTR>(pActCtx->lpResourceName);
  return kov::detail::AddHandle(context);
}

bool kov::QueryActivationContextInfo(HANDLE context, ActivationContextInfo* info) {
  auto found = kov::detail::FindHandleAs<ActivationContext>(context);
  if (!found || info == nullptr) return false;
  *info = found->info;
  return true;
}

void ReleaseActCtx(HANDLE hActCtx) {
  if (kov::detail::FindHandleAs<ActivationContext>(hActCtx)) kov::detail::RemoveHandle(hActCtx);
}

BOOL ActivateActCtx(HANDLE hActCtx, ULONG_PTR* lpCookie) {
  if (lpCookie == nullptr || !kov::detail::FindHandleAs<ActivationContext>(hActCtx)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpCookie = ++t_nextCookie;
  t_activations.push_back(*lpCookie);
  return TRUE;
}

BOOL DeactivateActCtx(DWORD, ULONG_PTR ulCookie) {
  if (t_activations.empty() || t_activations.back() != ulCookie) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_activations.pop_back();
  return TRUE;
}
