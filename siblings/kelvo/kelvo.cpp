// Kelvo: the thirteen exports over the printer core. Each export checks its
// handle against the core's device registry and lets no exception out.
#include "siblings/kelvo/kelvo.h"

#include <cstring>
#include <string>

#include "core/printer/printer.h"
#include "siblings/symbol_size/export.h"

// extern "C" keeps the export names unmangled, and default visibility exports them from the shared
// library.
#define KELVO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Error codes: -4 for a handle the registry does not give back, -2 for a required null pointer, -5
// for a buffer too short. Guard turns any exception into -1.
constexpr int kNoHandle = -4;
constexpr int kNullPointer = -2;
constexpr int kTooSmall = -5;

// A null handle gives nullptr without a registry lookup. The exports treat a null result as
// kNoHandle.
CPrinter* Printer(void* handle) {
  return handle ? CDeviceManager::GetInstance()->Find(handle) : nullptr;
}

// Runs the call and turns any exception into -1, so no exception crosses the C boundary.
template <class F>
int Guard(F f) {
  try {
    return f();
  } catch (...) {
    return -1;
  }
}

}  // namespace

// Two-call use: a null buffer returns the length needed in characters, terminator included, and
// length is counted the same way. For names "A" and "BC" the list is "A;BC;", so 6 is needed. 0
// means copied.
KELVO_EXPORT int Frame_GetSupportPrinters(WCHAR* buffer, int length) {
  return Guard([&] {
    std::u16string list;
    for (const std::u16string& name : GetRegisteredModelNames()) list += name + u";";
    const int needed = static_cast<int>(list.size() + 1);
    if (buffer == nullptr) return needed;
    if (length < needed) return kTooSmall;
    std::memcpy(buffer, list.c_str(), needed * sizeof(WCHAR));
    return 0;
  });
}

// Kept outside Guard because it returns a pointer, not an int; an exception gives nullptr.
KELVO_EXPORT void* Frame_GetPrinterHandle(const WCHAR* printerName, const WCHAR* driverName) {
  try {
    return GetPrinterHandle(printerName, driverName);
  } catch (...) {
    return nullptr;
  }
}

KELVO_EXPORT int Frame_DeletePrinterHandle(void* handle) {
  // The handle goes straight to DeletePrinterHandle, without the registry check the other exports
  // make.
  return Guard([&] { return DeletePrinterHandle(handle); });
}

KELVO_EXPORT int Frame_InitDataPublicDM(void* handle, DEVMODEW* publicDM) {
  return Guard([&] {
    CPrinter* p = Printer(handle);
    // The handle is checked before the pointer, so a bad handle with a null pointer returns -4,
    // not -2.
    return p ? (publicDM ? p->InitDataPublicDM(publicDM) : kNullPointer) : kNoHandle;
  });
}

KELVO_EXPORT int Frame_InitDataPrivateDM(void* handle, void* privateRecord) {
  return Guard([&] {
    CPrinter* p = Printer(handle);
    return p ? (privateRecord ? p->InitDataPrivateDM(privateRecord) : kNullPointer) : kNoHandle;
  });
}

KELVO_EXPORT int Frame_InitDataGetGPDIndex(void* handle, void* context, void* callback) {
  return Guard([&] {
    CPrinter* p = Printer(handle);
    // The callback is not null-checked; it is only cast to GPDIndexCallback.
    return p ? p->InitDataGetGPDIndex(context, reinterpret_cast<GPDIndexCallback>(callback)) : kNoHandle;
  });
}

KELVO_EXPORT int Frame_GetDevModeSize(void* handle) {
  return Guard([&] {
    CPrinter* p = Printer(handle);
    return p ? p->GetDevModeSize() : kNoHandle;
  });
}

KELVO_EXPORT int Frame_SetDevDefault(void* handle, void* privateRecord) {
  return Guard([&] {
    CPrinter* p = Printer(handle);
    if (p == nullptr) return kNoHandle;
    // Once the handle is found the result is always 0; privateRecord is passed on unchecked.
    p->SetDefaultDevMode(privateRecord);
    return 0;
  });
}

KELVO_EXPORT int Frame_ConvertDevMode(void* handle, const DEVMODEW* publicIn, DEVMODEW* publicOut,
                                      const void* privateIn, void* privateOut) {
  return Guard([&] {
    CPrinter* p = Printer(handle);
    // None of the four records is null-checked here.
    return p ? p->ConvertDevMode(publicIn, publicOut, privateIn, privateOut) : kNoHandle;
  });
}

KELVO_EXPORT int Frame_GetPropertyData(void* handle, int id, void* value, int index) {
  return Guard([&] {
    CPrinter* p = Printer(handle);
    return p ? (value ? p->GetPropertyData(id, value, index) : kNullPointer) : kNoHandle;
  });
}

KELVO_EXPORT int Frame_SetPropertyData(void* handle, int id, void* value, int index) {
  return Guard([&] {
    CPrinter* p = Printer(handle);
    return p ? (value ? p->SetPropertyData(id, value, index) : kNullPointer) : kNoHandle;
  });
}

KELVO_EXPORT int Frame_GetPropertyString(void* handle, int id, void* buffer, int size, int index) {
  return Guard([&] {
    CPrinter* p = Printer(handle);
    // size and index go through unchanged; only buffer is checked.
    return p ? (buffer ? p->GetPropertyString(id, buffer, size, index) : kNullPointer) : kNoHandle;
  });
}

KELVO_EXPORT int Frame_SetPropertyString(void* handle, int id, void* buffer, int size, int index) {
  return Guard([&] {
    CPrinter* p = Printer(handle);
    // Same checks as GetPropertyString: handle first, then buffer.
    return p ? (buffer ? p->SetPropertyString(id, buffer, size, index) : kNullPointer) : kNoHandle;
  });
}

KOV_SIBLING_EXPORT_TYPE(Frame_GetSupportPrinters, PFN_Frame_GetSupportPrinters);
KOV_SIBLING_EXPORT_TYPE(Frame_GetPrinterHandle, PFN_Frame_GetPrinterHandle);
KOV_SIBLING_EXPORT_TYPE(Frame_DeletePrinterHandle, PFN_Frame_DeletePrinterHandle);
KOV_SIBLING_EXPORT_TYPE(Frame_InitDataPublicDM, PFN_Frame_InitDataPublicDM);
KOV_SIBLING_EXPORT_TYPE(Frame_InitDataPrivateDM, PFN_Frame_InitDataPrivateDM);
KOV_SIBLING_EXPORT_TYPE(Frame_InitDataGetGPDIndex, PFN_Frame_InitDataGetGPDIndex);
KOV_SIBLING_EXPORT_TYPE(Frame_GetDevModeSize, PFN_Frame_GetDevModeSize);
KOV_SIBLING_EXPORT_TYPE(Frame_SetDevDefault, PFN_Frame_SetDevDefault);
KOV_SIBLING_EXPORT_TYPE(Frame_ConvertDevMode, PFN_Frame_ConvertDevMode);
KOV_SIBLING_EXPORT_TYPE(Frame_GetPropertyData, PFN_Frame_GetPropertyData);
KOV_SIBLING_EXPORT_TYPE(Frame_SetPropertyData, PFN_Frame_SetPropertyData);
KOV_SIBLING_EXPORT_TYPE(Frame_GetPropertyString, PFN_Frame_GetPropertyString);
KOV_SIBLING_EXPORT_TYPE(Frame_SetPropertyString, PFN_Frame_SetPropertyString);
