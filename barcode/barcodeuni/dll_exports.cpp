// The plug-in's two exports. Unidrv asks for the rendering plug-in class
// only; the class factory is not counted among the live objects.
#include <new>

#include "barcode/barcodeuni/oem_uni.h"

#define KOV_EXPORT extern "C" __attribute__((visibility("default")))

KOV_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!(rclsid == CLSID_OEMRENDER)) return CLASS_E_CLASSNOTAVAILABLE;
  COemCF* factory = new (std::nothrow) COemCF();
  if (factory == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

KOV_EXPORT HRESULT DllCanUnloadNow() {
  return g_lObjectCount == 0 && g_lLockCount == 0 ? S_OK : S_FALSE;
}
