// The UI plug-in's two exports, and the module's load: the application
// object is made when the module is loaded. Unidrv asks for the OEM UI
// plug-in class only; the class factory is not counted among the live objects.
#include <new>

#include "barcode/barcodeui/oem_ui.h"
#include "barcode/barcodeui/ui_app.h"

#define KOV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// DLL_PROCESS_ATTACH: runs the application object (no message loop).
[[maybe_unused]] const bool g_attached = (TheUIApp(), true);
}  // namespace

KOV_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!(rclsid == CLSID_OEMUI)) return CLASS_E_CLASSNOTAVAILABLE;
  IOemCF* factory = new (std::nothrow) IOemCF();
  if (factory == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

KOV_EXPORT HRESULT DllCanUnloadNow() {
  return g_lUIObjectCount == 0 && g_lUILockCount == 0 ? S_OK : S_FALSE;
}
