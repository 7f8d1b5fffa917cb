// Activation contexts: what a module's manifest asks of the system (the
// common-controls version, DPI awareness) made current around its windows.
// Here a context records its source and resource; activating one pushes it
// on the calling thread's stack, and the cookie must come back in order.
//
// Code finds these by name in "kernel32.dll" (GetProcAddress), where a test
// can hide them (loader.h: kov::SetSystemExportPresent).
#pragma once

#include <string>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

struct ACTCTXW {
  ULONG cbSize;
  DWORD dwFlags;
  LPCWSTR lpSource;
  USHORT wProcessorArchitecture;
  LANGID wLangId;
  LPCWSTR lpAssemblyDirectory;
  LPCWSTR lpResourceName;
  LPCWSTR lpApplicationName;
  HMODULE hModule;
};
using PCACTCTXW = const ACTCTXW*;

constexpr DWORD ACTCTX_FLAG_RESOURCE_NAME_VALID = 0x00000008;
constexpr DWORD ACTCTX_FLAG_HMODULE_VALID = 0x00000080;

// A resource id in a name pointer (MAKEINTRESOURCE).
inline LPCWSTR MakeIntResourceW(WORD id) {
  return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id));
}

// The source file must exist (ERROR_FILE_NOT_FOUND), cbSize must be
// sizeof(ACTCTXW) (ERROR_INVALID_PARAMETER). With
// ACTCTX_FLAG_RESOURCE_NAME_VALID the manifest is the source module's
// RT_MANIFEST resource of that name (of hModule with
// ACTCTX_FLAG_HMODULE_VALID): a module without it fails with the resource
// error; without the flag the source is the manifest file. Text that is no
// manifest: ERROR_SXS_CANT_GEN_ACTCTX. Failure: INVALID_HANDLE_VALUE.
HANDLE CreateActCtxW(PCACTCTXW pActCtx);
void ReleaseActCtx(HANDLE hActCtx);
BOOL ActivateActCtx(HANDLE hActCtx, ULONG_PTR* lpCookie);
// The cookie of the innermost activation only (else ERROR_INVALID_PARAMETER).
BOOL DeactivateActCtx(DWORD dwFlags, ULONG_PTR ulCookie);

namespace kov {
// What a context's manifest asks of the system: the version of the common
// controls it depends on, and its DPI awareness settings (empty when absent).
struct ActivationContextInfo {
  std::string commonControlsVersion;
  std::string dpiAware;
  std::string dpiAwareness;
};
// False for a handle that is no activation context.
bool QueryActivationContextInfo(HANDLE context, ActivationContextInfo* info);
}  // namespace kov

using PFN_CreateActCtxW = HANDLE (*)(PCACTCTXW);
using PFN_ReleaseActCtx = void (*)(HANDLE);
using PFN_ActivateActCtx = BOOL (*)(HANDLE, ULONG_PTR*);
using PFN_DeactivateActCtx = BOOL (*)(DWORD, ULONG_PTR);
