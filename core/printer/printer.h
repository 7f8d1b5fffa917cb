// The printer object and its process-wide registries.
//
// A plug-in COM object asks GetPrinterHandle for a printer object; the address
// of the CPrinter is the handle the plug-in keeps. The factory maps the
// printer-driver name to a model name through the driver's ".lbpm" file, finds
// the model class in the model registry, opens the printer through the spooler
// and registers the new object in the device registry.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/base/singleton.h"
#include "core/base/thread_locker.h"
#include "core/printer/printer_impl_base.h"
#include "platform/base/win_types.h"

class CPrinter {
 public:
  explicit CPrinter(CPrinterImplBase* impl) : m_pImpl(impl) {}
  ~CPrinter();
  CPrinter(const CPrinter&) = delete;
  CPrinter& operator=(const CPrinter&) = delete;

  // Fills a private record with the language's defaults, the language code
  // 2076 and the model's defaults (null: the bound record).
  void SetDefaultDevMode(void* privateRecord);
  // -2 when any pointer is null. inPrivateSize is the number of bytes that
  // privateIn really holds (the stored record is outside input); a negative
  // value trusts the record's own size word.
  int ConvertDevMode(const DEVMODEW* publicIn, DEVMODEW* publicOut, const void* privateIn,
                     void* privateOut, int inPrivateSize = -1);
  int GetDevModeSize();
  int InitDataPublicDM(DEVMODEW* publicDM);
  int InitDataPrivateDM(void* privateRecord);
  // Lets go of the bound private record (InitDataPrivateDM keeps it on a
  // null pointer): a caller whose next buffer is missing must not leave the
  // reads and writes on one it handed over before and may have freed.
  void ReleasePrivateDM();
  int InitDataGetGPDIndex(void* context, GPDIndexCallback callback);

  int GetPropertyData(int id, void* value, int index);
  int SetPropertyData(int id, void* value, int index);
  int GetPropertyString(int id, void* buffer, int size, int index);
  int SetPropertyString(int id, void* buffer, int size, int index);

  int AddBarCodeFont();
  int DeleteBarCodeFont(int index);
  int AddCMDFont();
  int DeleteCMDFont(int index);

  CPrinterImplBase* Impl() const { return m_pImpl; }

 private:
  CPrinterImplBase* m_pImpl;
};

// Process-wide registry of live printer objects, keyed by their own address.
// It owns what it holds; whatever is still registered at exit is deleted.
class CDeviceManager {
 public:
  static CDeviceManager* GetInstance() {
    return LazySingleton<CDeviceManager, TeardownRank::kDeviceRegistry>::GetInstance();
  }
  virtual ~CDeviceManager();

  void Add(void* key, CPrinter* printer);
  CPrinter* Find(void* key);
  // 0 when the key was registered (the object is deleted), -1 otherwise.
  int Remove(void* key);
  std::size_t Count();

 private:
  CThreadLocker m_Lock;
  std::map<void*, CPrinter*> m_mapDevices;
};

// One per model class: registers the creator under the model's registration
// name during static initialisation. The first registration of a name wins.
class CPrinterRegistrar {
 public:
  using Creator = CPrinterImplBase* (*)();
  CPrinterRegistrar(const std::u16string& name, Creator create);

  std::u16string m_strModelName;
  Creator m_pfnCreate;
};

// Model registry: registration name -> registrar, compared by UTF-16 code
// units (case-sensitive).
std::map<std::u16string, CPrinterRegistrar*>& GetPrinterRegistry();
// Every registered name in registration order.
std::vector<std::u16string> GetRegisteredModelNames();

// A new, registered printer object whose model object is never null; null
// only after the exit-time teardown, when no registry can hold it.
CPrinter* GetPrinterHandle(const WCHAR* printerName, const WCHAR* driverName);
// -4 when the handle is not registered, else 0 (the object is deleted).
int DeletePrinterHandle(void* handle);
// The model object for these names; a CPrinterImpl_Null when the model is not
// registered or the printer cannot be opened.
CPrinterImplBase* CreatePrinterImpl(const WCHAR* printerName, const WCHAR* driverName);
// The model key the factory derives from a driver name (the driver name
// itself when no map says otherwise).
std::u16string ResolveModelKey(const WCHAR* driverName);
// The 64-bit test is cached per process; tests that change the simulated
// machine's architecture ask for it to be made again.
void ResetSystemBitnessCacheForTesting();
