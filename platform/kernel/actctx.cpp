// Activation contexts: a record of the manifest's source, and the calling
// thread's stack of activations.
#include "platform/kernel/actctx.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/host_io.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"

namespace {

struct ActivationContext : kov::detail::KernelObject {
  std::string source;
  ULONG_PTR resource = 0;
  // Released with ReleaseActCtx, not CloseHandle.
  bool ClosedByCloseHandle() const override { return false; }
};

thread_local std::vector<ULONG_PTR> t_activations;
thread_local ULONG_PTR t_nextCookie = 0;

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
  auto context = std::make_shared<ActivationContext>();
  context->source = host;
  if ((pActCtx->dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID) != 0)
    context->resource = reinterpret_cast<ULONG_PTR>(pActCtx->lpResourceName);
  return kov::detail::AddHandle(context);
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
