#include "core/printer/printer.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "core/command/command_set_base.h"
#include "core/devmode/devmode_base.h"
#include "core/devmode/record_tables.h"
#include "core/property/pidx.h"
#include "core/property/property.h"
#include "platform/base/property_writes.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/base/strings.h"
#include "platform/kernel/sysinfo.h"

// ---------------------------------------------------------------------------
// Printer object
// ---------------------------------------------------------------------------

CPrinter::~CPrinter() {
  delete m_pImpl;
  m_pImpl = nullptr;
}

void CPrinter::SetDefaultDevMode(void* privateRecord) {
  CDevModeBase* devMode = m_pImpl->GetDevMode();
  devMode->SetDefaultDevMode(privateRecord);

  // The language code and the model's defaults are written through the value
  // chain, which works on the bound record. When a different record is being
  // defaulted, bind it for these writes so they land in it rather than in
  // whatever record the plug-in bound earlier, then restore the binding.
  void* const bound = devMode->m_pPrivateDM;
  const bool rebind = privateRecord != nullptr && privateRecord != bound && !m_pImpl->IsNull();
  if (rebind) devMode->InitDataPrivateDM(privateRecord);

  BYTE language = m_pImpl->GetCommandSet()->GetCommandSetType();
  m_pImpl->GetSetPropertyData(PIDX_bCommandSet, &language, 0, false);
  m_pImpl->ApplyModelDefaults(privateRecord);

  if (rebind) devMode->InitDataPrivateDM(bound);
}

int CPrinter::ConvertDevMode(const DEVMODEW* publicIn, DEVMODEW* publicOut, const void* privateIn,
                             void* privateOut, int inPrivateSize) {
  if (publicIn == nullptr || publicOut == nullptr || privateIn == nullptr || privateOut == nullptr)
    return kMissingPointer;
  return m_pImpl->GetDevMode()->ConvertDevMode(publicIn, publicOut, privateIn, privateOut,
                                               inPrivateSize);
}

int CPrinter::GetDevModeSize() { return m_pImpl->GetDevMode()->GetDevModeSize(); }

int CPrinter::InitDataPublicDM(DEVMODEW* publicDM) {
  m_pImpl->GetDevMode()->InitDataPublicDM(publicDM);
  return kOk;
}

int CPrinter::InitDataPrivateDM(void* privateRecord) {
  if (privateRecord == nullptr) return kMissingPointer;
  return m_pImpl->GetDevMode()->InitDataPrivateDM(privateRecord);
}

void CPrinter::ReleasePrivateDM() { m_pImpl->GetDevMode()->InitDataPrivateDM(nullptr); }

int CPrinter::InitDataGetGPDIndex(void* context, GPDIndexCallback callback) {
  return m_pImpl->InitDataGetGPDIndex(context, callback);
}

int CPrinter::GetPropertyData(int id, void* value, int index) {
  if (value == nullptr) return kMissingPointer;
  return m_pImpl->GetSetPropertyData(id, value, index, true);
}

namespace {

// A value's bytes as a read answers them: the group's width, or a buffer
// property's whole capacity. Empty when the read fails.
std::vector<uint8_t> ReadForWatch(CPrinterImplBase* impl, int id, int index, bool buffer) {
  if (!buffer) {
    std::vector<uint8_t> bytes(8, 0);
    const int width = PropertyWidth(id);
    if (width <= 0 || impl->GetSetPropertyData(id, bytes.data(), index, true) != kOk) return {};
    bytes.resize(static_cast<size_t>(width));
    return bytes;
  }
  uint8_t probe = 0;
  const int capacity = impl->GetSetPropertyString(id, &probe, 0, index, true);
  constexpr int kMostWatched = 1 << 16;
  if (capacity <= 0 || capacity > kMostWatched) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(capacity), 0);
  if (impl->GetSetPropertyString(id, bytes.data(), capacity, index, true) != kOk) return {};
  return bytes;
}

// Runs the write; when a tool watches, reports it with the values around it.
template <typename Write>
int WatchedWrite(CPrinterImplBase* impl, int id, int index, bool buffer, Write write) {
  if (!kov::PropertyWritesWatched()) return write();
  kov::PropertyWrite report;
  report.id = id;
  report.index = index;
  report.before = ReadForWatch(impl, id, index, buffer);
  const int result = write();
  if (result != kOk) return result;
  report.after = ReadForWatch(impl, id, index, buffer);
  kov::ReportPropertyWrite(report);
  return result;
}

}  // namespace

int CPrinter::SetPropertyData(int id, void* value, int index) {
  if (value == nullptr) return kMissingPointer;
  return WatchedWrite(m_pImpl, id, index, false,
                      [&] { return m_pImpl->GetSetPropertyData(id, value, index, false); });
}

int CPrinter::GetPropertyString(int id, void* buffer, int size, int index) {
  if (buffer == nullptr) return kMissingPointer;
  return m_pImpl->GetSetPropertyString(id, buffer, size, index, true);
}

int CPrinter::SetPropertyString(int id, void* buffer, int size, int index) {
  if (buffer == nullptr) return kMissingPointer;
  return WatchedWrite(m_pImpl, id, index, true,
                      [&] { return m_pImpl->GetSetPropertyString(id, buffer, size, index, false); });
}

namespace {
CBarCodeFontBase& BarCodeTable(CPrinterImplBase* impl) {
  CBarCodeFontBase* table = impl->GetDevMode()->m_pBarCodeFont;
  return table != nullptr ? *table : SharedNullBarCodeFont();
}
CCMDFontBase& CMDFontTable(CPrinterImplBase* impl) {
  CCMDFontBase* table = impl->GetDevMode()->m_pCMDFont;
  return table != nullptr ? *table : SharedNullCMDFont();
}
}  // namespace

int CPrinter::AddBarCodeFont() { return BarCodeTable(m_pImpl).AddEntry(); }
int CPrinter::DeleteBarCodeFont(int index) { return BarCodeTable(m_pImpl).RemoveEntry(index); }
int CPrinter::AddCMDFont() { return CMDFontTable(m_pImpl).AddEntry(); }
int CPrinter::DeleteCMDFont(int index) { return CMDFontTable(m_pImpl).RemoveEntry(index); }

// ---------------------------------------------------------------------------
// Device registry
// ---------------------------------------------------------------------------

CDeviceManager::~CDeviceManager() {
  LockGuard hold(m_Lock);
  for (auto& entry : m_mapDevices) delete entry.second;
  m_mapDevices.clear();
}

void CDeviceManager::Add(void* key, CPrinter* printer) {
  LockGuard hold(m_Lock);
  m_mapDevices[key] = printer;
}

CPrinter* CDeviceManager::Find(void* key) {
  LockGuard hold(m_Lock);
  auto it = m_mapDevices.find(key);
  return it == m_mapDevices.end() ? nullptr : it->second;
}

int CDeviceManager::Remove(void* key) {
  CPrinter* printer = nullptr;
  {
    LockGuard hold(m_Lock);
    auto it = m_mapDevices.find(key);
    if (it == m_mapDevices.end()) return -1;
    printer = it->second;
    m_mapDevices.erase(it);
  }
  delete printer;  // deletes its model object too
  return kOk;
}

std::size_t CDeviceManager::Count() {
  LockGuard hold(m_Lock);
  return m_mapDevices.size();
}

// ---------------------------------------------------------------------------
// Model registry
// ---------------------------------------------------------------------------

namespace {
std::vector<std::u16string>& RegistrationOrder() {
  static std::vector<std::u16string> names;
  return names;
}
}  // namespace

std::map<std::u16string, CPrinterRegistrar*>& GetPrinterRegistry() {
  static std::map<std::u16string, CPrinterRegistrar*> registry;
  return registry;
}

std::vector<std::u16string> GetRegisteredModelNames() { return RegistrationOrder(); }

CPrinterRegistrar::CPrinterRegistrar(const std::u16string& name, Creator create)
    : m_strModelName(name), m_pfnCreate(create) {
  if (GetPrinterRegistry().emplace(m_strModelName, this).second)
    RegistrationOrder().push_back(m_strModelName);
}

// ---------------------------------------------------------------------------
// Printer factory
// ---------------------------------------------------------------------------

namespace {

// Whether the system is 64-bit, decided once per process (tests may ask for
// it to be decided again). Every thread that races here computes the same
// answer.
std::atomic<int> g_is64 {-1};

bool Is64BitSystem() {
  int cached = g_is64.load(std::memory_order_acquire);
  if (cached >= 0) return cached != 0;
  const bool is64 = [] {
    WCHAR systemDir[261] = {};
    std::u16string kernelPath;
    if (GetSystemDirectoryW(systemDir, 261) != 0) kernelPath = std::u16string(systemDir) + u"\\kernel32.dll";
    HMODULE kernel = kernelPath.empty() ? nullptr : LoadLibraryW(kernelPath.c_str());
    if (kernel == nullptr) kernel = LoadLibraryW(u"kernel32.dll");
    bool result = false;
    bool decided = false;
    if (kernel != nullptr) {
      using IsWow64Proc = BOOL (*)(HANDLE, BOOL*);
      auto isWow64 = reinterpret_cast<IsWow64Proc>(GetProcAddress(kernel, "IsWow64Process"));
      BOOL wow64 = FALSE;
      if (isWow64 != nullptr && !isWow64(GetCurrentProcess(), &wow64)) decided = true;  // 32-bit
      if (!decided) {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        result = wow64 || info.wProcessorArchitecture == 9 || info.wProcessorArchitecture == 6;
      }
      FreeLibrary(kernel);
    } else {
      SYSTEM_INFO info{};
      GetSystemInfo(&info);
      result = info.wProcessorArchitecture == 9 || info.wProcessorArchitecture == 6;
    }
    return result;
  }();
  g_is64.store(is64 ? 1 : 0, std::memory_order_release);
  return is64;
}

bool EndsWith(const std::u16string& s, const std::u16string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The first "Dependent Files" entry ending in ".lbpm" (case-sensitive), or
// empty. The value is read whole whatever its length, and the walk stops at
// the value's end even when the stored list is not terminated.
std::u16string FindMapFile(const std::u16string& driverName) {
  const std::u16string environment = Is64BitSystem() ? u"Windows x64" : u"Windows NT x86";
  const std::u16string keyPath = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\" +
                                 environment + u"\\Drivers\\Version-3\\" + driverName;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS)
    return {};

  std::vector<BYTE> value;
  DWORD type = 0;
  DWORD size = 0;
  LONG status = RegQueryValueExW(key, u"Dependent Files", nullptr, &type, nullptr, &size);
  // The value may change between the size query and the read: retry on growth.
  for (int attempt = 0; status == ERROR_SUCCESS && attempt < 4; ++attempt) {
    value.assign(size, 0);
    status = RegQueryValueExW(key, u"Dependent Files", nullptr, &type, value.data(), &size);
    if (status != ERROR_MORE_DATA) break;
    status = ERROR_SUCCESS;
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return {};
  value.resize(size);

  const std::size_t units = value.size() / sizeof(WCHAR);
  std::u16string list(units, u'\0');
  if (units != 0) std::memcpy(list.data(), value.data(), units * sizeof(WCHAR));

  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t end = list.find(u'\0', pos);
    if (end == std::u16string::npos) end = list.size();
    if (end == pos) break;  // the empty string that ends the list
    std::u16string entry = list.substr(pos, end - pos);
    if (EndsWith(entry, u".lbpm")) return entry;
    pos = end + 1;
  }
  return {};
}

}  // namespace

void ResetSystemBitnessCacheForTesting() { g_is64.store(-1, std::memory_order_release); }

std::u16string ResolveModelKey(const WCHAR* driverName) {
  std::u16string key = driverName != nullptr ? std::u16string(driverName) : std::u16string();
  const std::u16string mapFile = FindMapFile(key);
  if (mapFile.empty()) return key;

  WCHAR windowsDir[MAX_PATH] = {};
  GetWindowsDirectoryW(windowsDir, MAX_PATH);
  const std::u16string path = std::u16string(windowsDir) +
                              (Is64BitSystem() ? u"\\system32\\spool\\drivers\\x64\\3\\"
                                               : u"\\system32\\spool\\drivers\\w32x86\\3\\") +
                              mapFile;
  // Registration names are short: the map's value is read into 64 units.
  WCHAR model[64] = {};
  GetPrivateProfileStringW(u"PrinterMap", key.c_str(), key.c_str(), model, 64, path.c_str());
  return std::u16string(model);
}

CPrinterImplBase* CreatePrinterImpl(const WCHAR* printerName, const WCHAR* driverName) {
  const std::u16string modelKey = ResolveModelKey(driverName);
  auto& registry = GetPrinterRegistry();
  auto it = registry.find(modelKey);
  if (it == registry.end()) return new CPrinterImpl_Null();

  CPrinterImplBase* impl = it->second->m_pfnCreate();
  // A creator answers null when the model could not be allocated: the
  // printer then gets the null model, as for an unknown one.
  if (impl == nullptr) return new CPrinterImpl_Null();
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<WCHAR*>(printerName), &printer, nullptr) || printer == nullptr) {
    delete impl;
    return new CPrinterImpl_Null();
  }
  impl->AttachPrinterHandle(printer);
  return impl;
}

CPrinter* GetPrinterHandle(const WCHAR* printerName, const WCHAR* driverName) {
  // After the exit-time teardown there is no registry to hold the printer,
  // and an object nobody can delete through it is not handed out: null, which
  // the plug-ins take as "no printer".
  CDeviceManager* devices = CDeviceManager::GetInstance();
  if (devices == nullptr) return nullptr;
  auto* printer = new CPrinter(CreatePrinterImpl(printerName, driverName));
  devices->Add(printer, printer);
  return printer;
}

int DeletePrinterHandle(void* handle) {
  // Find and remove in one locked step: of two concurrent deletes of one
  // handle, exactly one succeeds.
  CDeviceManager* devices = CDeviceManager::GetInstance();
  if (devices == nullptr || devices->Remove(handle) != kOk) return kUnknownHandle;
  return kOk;
}
