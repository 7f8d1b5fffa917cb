// Unidrv's UI side for the UI plug-in: its helper interfaces, its items of
// the document sheet, the plug-in's loading, DevMode on fresh buffers, the
// stored DEVMODE and DeviceCapabilitiesW.
#include "host/unidrv/ui/unidrv_ui_host.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/printer/printer.h"
#include "host/unidrv/store/form_papers.h"
#include "host/unidrv/store/installed_driver.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/errors.h"
#include "platform/base/strings.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/sysinfo.h"
#include "platform/registry/registry.h"
#include "platform/spooler/devcaps.h"
#include "platform/spooler/spooler.h"

namespace kovhost {
namespace {

// The features the printer core mirrors through list items.
constexpr const char* kListFeatures[] = {"ColorMode", "Halftone", "SpotOption"};
// Starting value for the size query: if GetPrinterW leaves it unchanged, the second call tries a
// buffer of this many bytes.
constexpr DWORD kPrinterInfoFirstGuess = 260;
// A printer whose data file does not name its model prints at this resolution.
constexpr int kFallbackResolution = 203;

std::u16string U16(const std::string& s) { return kov::Utf8ToUtf16(s); }
std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

// The driver's "Data File" value: a file of the driver folder.
std::string RegisteredDataFile(const std::u16string& driver) {
  // The driver's registry key is looked up under the x64 or the x86 environment, depending on
  // WideArchitecture().
  const std::u16string key = DriverKey(WideArchitecture() ? kov::kEnvironmentX64 : kov::kEnvironmentX86, driver);
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return std::string();
  WCHAR value[MAX_PATH + 1] = {};
  // One WCHAR is held back from the size given to the query, so the zeroed last element keeps the
  // value terminated even when the stored string has no terminator.
  DWORD type = 0, bytes = sizeof(value) - sizeof(WCHAR);
  const LSTATUS rc = RegQueryValueExW(handle, u"Data File", nullptr, &type,
                                      reinterpret_cast<LPBYTE>(value), &bytes);
  RegCloseKey(handle);
  // A failed read, or a value of any type other than REG_SZ, yields an empty path, and the caller
  // then falls back to the runtime folder's data files.
  if (rc != ERROR_SUCCESS || type != REG_SZ) return std::string();
  std::string name = U8(value);
  // A bare file name is joined to the driver folder; a value that already holds a backslash is
  // used as written before HostPath maps it.
  if (name.find('\\') == std::string::npos) name = DriverFolder() + name;
  return kov::HostPath(name);
}

// Reads the printer's information (level 2) into buffer; false when it fails.
bool PrinterInfo(HANDLE printer, std::vector<BYTE>* buffer) {
  DWORD needed = kPrinterInfoFirstGuess;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  // The first call only reports the size. A size smaller than the structure means there is nothing
  // usable, so the second call is not made.
  if (needed < sizeof(PRINTER_INFO_2W)) return false;
  buffer->assign(needed, 0);
  return GetPrinterW(printer, 2, buffer->data(), needed, &needed) != FALSE;
}

}  // namespace

// Gives the private part's byte count, taken from the end of the buffer. dmDriverExtra is clipped
// to the bytes that actually follow the public part: with 40 trailing bytes and dmDriverExtra 100
// the result is 40. A buffer shorter than a DEVMODEW gives 0.
std::size_t PrivateSize(const std::vector<BYTE>& dm) {
  if (dm.size() < sizeof(DEVMODEW)) return 0;
  const auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
  return std::min<std::size_t>(pub->dmDriverExtra, dm.size() - sizeof(DEVMODEW));
}

// ---- Core helper ---------------------------------------------------------------

HostCoreHelper::HostCoreHelper(const kov::GpdFile* data) {
  // Without a data file the helper has no features, so every lookup by keyword fails.
  if (data == nullptr) return;
  for (const kov::GpdFeature& f : data->features) {
    auto feature = std::make_unique<Feature>();
    feature->keyword = f.keyword;
    // The extra slot lets Select append one option without reallocating. Otherwise the std::string
    // elements would move and the c_str() pointers held in optionList would dangle.
    feature->options.reserve(f.options.size() + 1);  // room for one foreign keyword
    for (const kov::GpdOption& o : f.options) feature->options.push_back(o.keyword);
    for (const std::string& o : feature->options) feature->optionList.push_back(o.c_str());
    // A default option that the feature does not list selects its first option.
    const int current = f.IndexOf(f.defaultOption);
    feature->current = current < 0 ? 0 : static_cast<std::size_t>(current);
    m_features.push_back(std::move(feature));
  }
  // Built only after all features exist. Each keyword lives in a heap-allocated Feature, so these
  // pointers survive later growth of m_features.
  for (const auto& f : m_features) m_featureList.push_back(f->keyword.c_str());
}

HRESULT HostCoreHelper::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPrintCoreHelper) {
    *ppv = static_cast<IPrintCoreHelper*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HostCoreHelper::Feature* HostCoreHelper::Find(PCSTR keyword) {
  if (keyword == nullptr) return nullptr;
  for (const auto& f : m_features)
    if (f->keyword == keyword) return f.get();
  return nullptr;
}

// The DEVMODE is ignored: the answer comes from the helper's own selection, which SetOptions and
// Select change.
HRESULT HostCoreHelper::GetOption(const DEVMODEW*, DWORD, PCSTR feature, PCSTR* option) {
  Feature* f = Find(feature);
  if (f == nullptr || option == nullptr || f->optionList.empty()) return E_INVALIDARG;
  *option = f->optionList[f->current];
  return S_OK;
}

// Pairs with an unknown feature or option are skipped, and the pairs that matched stay applied.
// With three pairs of which two match, written is 2 and the result is E_INVALIDARG. A count of 0
// gives S_OK.
HRESULT HostCoreHelper::SetOptions(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION* pairs,
                                   DWORD count, PDWORD written, PDWORD result) {
  if (pairs == nullptr) return E_INVALIDARG;
  DWORD done = 0;
  for (DWORD i = 0; i < count; ++i) {
    Feature* f = Find(pairs[i].pszFeature);
    if (f == nullptr || pairs[i].pszOption == nullptr) continue;
    for (std::size_t k = 0; k < f->options.size(); ++k) {
      if (f->options[k] != pairs[i].pszOption) continue;
      f->current = k;
      ++done;
      break;
    }
  }
  if (written) *written = done;
  if (result) *result = 0;
  return done == count ? S_OK : E_INVALIDARG;
}

// The returned arrays point into the helper's own storage and stay valid only while the helper
// lives.
HRESULT HostCoreHelper::EnumFeatures(PCSTR** list, DWORD* count) {
  if (list == nullptr || count == nullptr) return E_POINTER;
  *list = m_featureList.data();
  *count = static_cast<DWORD>(m_featureList.size());
  return S_OK;
}

HRESULT HostCoreHelper::EnumOptions(PCSTR feature, PCSTR** list, DWORD* count) {
  Feature* f = Find(feature);
  if (f == nullptr || list == nullptr || count == nullptr) return E_INVALIDARG;
  *list = f->optionList.data();
  *count = static_cast<DWORD>(f->optionList.size());
  return S_OK;
}

// An unknown feature, or one without options, yields an empty string.
std::string HostCoreHelper::Current(const std::string& feature) const {
  for (const auto& f : m_features)
    if (f->keyword == feature && !f->options.empty()) return f->options[f->current];
  return std::string();
}

// Unlike SetOptions, an option missing from the data file can be appended here, which lets a
// plug-in read back a keyword it set itself.
void HostCoreHelper::Select(const std::string& feature, const std::string& option) {
  Feature* f = Find(feature.c_str());
  if (f == nullptr) return;
  for (std::size_t k = 0; k < f->options.size(); ++k)
    if (f->options[k] == option) {
      f->current = k;
      return;
    }
  // A keyword the file does not have: added once, its storage reserved.
  if (f->options.size() == f->options.capacity()) return;
  f->options.push_back(option);
  f->optionList.push_back(f->options.back().c_str());
  f->current = f->options.size() - 1;
}

// ---- UI services -----------------------------------------------------------------

HRESULT HostDriverUI::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPrintOemDriverUI) {
    *ppv = static_cast<IPrintOemDriverUI*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Settings are served from the settings map. The count includes the terminator, so "Letter" needs
// 7 bytes. A missing feature reports 0 bytes, and a buffer that is too small fails with the needed
// size still set.
BOOL HostDriverUI::DrvGetDriverSetting(POEMUIOBJ, PCSTR feature, PVOID output, DWORD size,
                                       PDWORD needed, PDWORD returned) {
  if (feature == nullptr || needed == nullptr) return FALSE;
  auto it = settings.find(feature);
  if (it == settings.end()) {
    *needed = 0;
    return FALSE;
  }
  *needed = static_cast<DWORD>(it->second.size() + 1);
  if (returned) *returned = 1;
  // A size query without a buffer succeeds or fails as sizeQuerySucceeds says, which lets either
  // behaviour of Unidrv be reproduced.
  if (output == nullptr) return sizeQuerySucceeds ? TRUE : FALSE;
  if (size < *needed) return FALSE;
  std::memcpy(output, it->second.c_str(), *needed);
  return TRUE;
}

// Each call is counted, whatever the outcome. The result also depends on updateSucceeds.
BOOL HostDriverUI::DrvUpdateUISetting(POEMUIOBJ, PVOID item, DWORD, DWORD) {
  ++updateCalls;
  return item != nullptr && updateSucceeds ? TRUE : FALSE;
}

// *ppv is cleared first, so every failing path leaves it null.
HRESULT HostDriverInterface::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // The helpers are handed out through their own QueryInterface. A helper that CreatePlugin chose
  // not to publish is null here, so asking for it gives E_NOINTERFACE.
  if (riid == IID_IPrintCoreHelper && m_core != nullptr) return m_core->QueryInterface(riid, ppv);
  if (riid == IID_IPrintOemDriverUI && m_ui != nullptr) return m_ui->QueryInterface(riid, ppv);
  if (riid == IID_IUnknown) {
    *ppv = static_cast<IUnknown*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

// ---- Unidrv's items ----------------------------------------------------------------

DriverOptItems::DriverOptItems(const kov::GpdFile* data) {
  // One entry per item of the sheet: the keyword, the OPTTYPE kind, the public DEVMODE id (0 for
  // driver features), the shown option names and the starting selection.
  struct Source {
    std::string keyword;
    BYTE type;
    BYTE pubId;
    std::vector<std::string> optionNames;
    int selection;
  };
  std::vector<Source> sources;
  // Orientation is always the first item, whether or not a data file exists.
  sources.push_back({"Orientation", TVOT_2STATES, DMPUB_ORIENTATION, {"Portrait", "Landscape"}, 0});
  for (const char* keyword : kListFeatures) {
    const kov::GpdFeature* f = data ? data->Feature(keyword) : nullptr;
    if (f == nullptr) continue;
    // A list feature appears only when the data file has it. Its selection starts at the default
    // option, or at 0 when the default is not listed.
    Source s{keyword, TVOT_LISTBOX, 0, {}, std::max(0, f->IndexOf(f->defaultOption))};
    // Options without a display name show their keyword.
    for (const kov::GpdOption& o : f->options) s.optionNames.push_back(o.name.empty() ? o.keyword : o.name);
    sources.push_back(s);
  }
  // Every vector is reserved to its final size before filling: pData, pName, pOptParam and
  // pOptType point into these vectors' elements, and a reallocation would leave them dangling.
  // Each source needs one text per option plus one for its keyword, so Orientation needs 3.
  std::size_t texts = 0;
  for (const Source& s : sources) texts += 1 + s.optionNames.size();
  m_texts.reserve(texts);
  m_params.reserve(sources.size());
  m_types.reserve(sources.size());
  m_items.reserve(sources.size());
  for (const Source& s : sources) {
    std::vector<OPTPARAM> params;
    for (const std::string& name : s.optionNames) {
      m_texts.push_back(U16(name));
      OPTPARAM p{};
      p.cbSize = sizeof p;
      p.pData = m_texts.back().data();
      params.push_back(p);
    }
    m_params.push_back(std::move(params));
    OPTTYPE t{};
    t.cbSize = sizeof t;
    t.Type = s.type;
    t.Count = static_cast<WORD>(m_params.back().size());
    t.pOptParam = m_params.back().data();
    m_types.push_back(t);
    m_texts.push_back(U16(s.keyword));
    OPTITEM item{};
    item.cbSize = sizeof item;
    item.pName = m_texts.back().data();
    item.Sel = s.selection;
    item.pOptType = &m_types.back();
    item.DMPubID = s.pubId;
    m_items.push_back(item);
    m_keywords.push_back(s.keyword);
  }
}

// Linear search; null for a keyword the sheet does not have.
OPTITEM* DriverOptItems::Item(const std::string& keyword) {
  for (std::size_t i = 0; i < m_keywords.size(); ++i)
    if (m_keywords[i] == keyword) return &m_items[i];
  return nullptr;
}

// ---- The host ------------------------------------------------------------------------

UnidrvUiHost::UnidrvUiHost(const std::u16string& printerName, const UiHostOptions& options)
    : m_options(options), m_printerName(printerName) {
  // Copied because OpenPrinterW takes a non-const name.
  std::u16string name = printerName;
  // Full access is tried first so that SetPrinterW (StoreDevMode) can work. Opening with default
  // access is the fallback, and only failure of both throws.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(name.data(), &m_printer, &defaults) &&
      !OpenPrinterW(name.data(), &m_printer, nullptr))
    throw HostError("no printer '" + U8(printerName) + "' in the machine");
  std::vector<BYTE> info;
  if (!PrinterInfo(m_printer, &info)) throw HostError("the spooler cannot read the printer");
  const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  m_driverName = pi->pDriverName ? pi->pDriverName : u"";

  // The data file: the driver's own, else the built one that serves the model.
  std::string error;
  // The registered data file wins. The runtime folder is searched only when the registry names
  // none.
  std::string dataPath = RegisteredDataFile(m_driverName);
  if (dataPath.empty() && !m_options.runtimeDir.empty()) {
    std::vector<std::string> candidates;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_options.runtimeDir, ec))
      if (entry.path().extension() == ".gpd") candidates.push_back(entry.path().string());
    // Sorted so that the same folder always yields the same choice. A folder that cannot be listed
    // gives no candidates and no exception, because the error code is captured.
    std::sort(candidates.begin(), candidates.end());
    dataPath = kov::FindModelDataFile(candidates, ResolveModelKey(m_driverName.c_str()), &error);
  }
  // When no file is found, no data file is read, and later steps use their fallbacks: the built-in
  // Orientation item, a user-defined default paper and the fallback resolution.
  if (!dataPath.empty()) {
    m_data = kov::ReadGpdFile(dataPath, &error);
    if (!m_data) throw HostError(error);
  }
  // Must follow the read above, since the helper copies the features once at construction.
  m_core = std::make_unique<HostCoreHelper>(DataFile());

  // The plug-in always comes from the driver folder, whatever data file was chosen.
  const std::string pluginPath = DriverFolder() + kUiPluginFile;
  m_module = LoadLibraryA(pluginPath.c_str());
  if (m_module == nullptr)
    throw HostError("cannot load " + pluginPath + ": " + kov::KovLoaderError());
  m_getClassObject =
      reinterpret_cast<PFN_DllGetClassObject>(GetProcAddress(m_module, "DllGetClassObject"));
  if (m_getClassObject == nullptr) throw HostError("the UI plug-in lacks DllGetClassObject");
  // The spooler's DeviceCapabilitiesW for this printer is answered here, as
  // Unidrv's UI side answers it; the plug-in's paper list asks it.
  // Another host of the same printer (a second sheet) answers meanwhile and
  // leaves this one answering when it goes.
  kov::SetDeviceCapabilitiesHandler(
      m_printerName,
      [this](WORD capability, std::vector<BYTE>* output, const DEVMODEW*, const std::vector<kov::Form>* forms) {
        return DeviceCapabilitiesAnswer(capability, output, forms);
      },
      this);
}

UnidrvUiHost::~UnidrvUiHost() {
  // The handler is removed before the module is freed, so no DeviceCapabilitiesW call reaches
  // plug-in code that has been unloaded. Passing this removes only this host's own registration.
  kov::SetDeviceCapabilitiesHandler(m_printerName, nullptr, this);
  if (m_module) FreeLibrary(m_module);
  if (m_printer) ClosePrinter(m_printer);
}

// Each call makes a new plug-in object. The caller owns the returned reference and must Release
// it, as StoredDevMode and DeviceCapabilities do.
IPrintOemUI2* UnidrvUiHost::CreatePlugin() {
  IClassFactory* factory = nullptr;
  if (m_getClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
    throw HostError("DllGetClassObject refused the UI plug-in class");
  void* object = nullptr;
  const HRESULT hr = factory->CreateInstance(nullptr, IID_IPrintOemUI2, &object);
  factory->Release();
  if (hr != S_OK || object == nullptr) throw HostError("CreateInstance of the UI plug-in failed");
  auto* plugin = static_cast<IPrintOemUI2*>(object);
  // publishCoreHelper and publishDriverUI decide which helpers the plug-in can reach through the
  // published interface.
  HostDriverInterface published(m_options.publishCoreHelper ? m_core.get() : nullptr,
                                m_options.publishDriverUI ? &m_ui : nullptr);
  plugin->PublishDriverInterface(&published);
  DWORD value = 0, needed = 0;
  // A plug-in that cannot report its signature is released before the throw, so no reference
  // leaks.
  if (plugin->GetInfo(OEMGI_GETSIGNATURE, &value, sizeof value, &needed) != S_OK) {
    plugin->Release();
    throw HostError("GetInfo (signature) of the UI plug-in failed");
  }
  return plugin;
}

// For OEMDM_SIZE only the plug-in's private size is reported. Every other mode builds a new buffer
// and replaces *dm with it, whatever HRESULT the plug-in returns.
HRESULT UnidrvUiHost::DevMode(IPrintOemUI2* plugin, DWORD mode, std::vector<BYTE>* dm,
                              DWORD* size) {
  OEMDMPARAM param{};
  param.cbSize = sizeof param;
  param.hPrinter = m_printer;
  param.hModule = m_module;
  if (mode == OEMDM_SIZE) {
    const HRESULT hr = plugin->DevMode(mode, &param);
    if (size) *size = param.cbBufSize;
    return hr;
  }
  // Fresh buffers for this call only: the input and the output.
  std::vector<BYTE> in(*dm);
  // The size query's HRESULT is ignored. If it fails, outSize stays 0 and the new buffer has no
  // private part.
  DWORD outSize = 0;
  DevMode(plugin, OEMDM_SIZE, nullptr, &outSize);
  // The public part plus the private size: a plug-in reporting 48 bytes gets a buffer of
  // sizeof(DEVMODEW) + 48 bytes, with dmDriverExtra set to 48.
  std::vector<BYTE> out(sizeof(DEVMODEW) + outSize, 0);
  // Only the public fields are carried over. A longer input's private bytes reach the plug-in as
  // pOEMDMIn, not by this copy.
  std::memcpy(out.data(), in.data(), std::min(in.size(), sizeof(DEVMODEW)));
  auto* outPublic = reinterpret_cast<DEVMODEW*>(out.data());
  outPublic->dmSize = sizeof(DEVMODEW);
  outPublic->dmDriverExtra = static_cast<WORD>(outSize);
  // Defaults take the output's own public part as input; it already holds the fields the caller
  // prepared.
  if (mode == OEMDM_DEFAULT) {
    param.pPublicDMIn = outPublic;
  } else {
    param.pPublicDMIn = reinterpret_cast<DEVMODEW*>(in.data());
    // The input's private part is read from the end of its buffer, and null is passed when it has
    // none.
    param.pOEMDMIn = PrivateSize(in) ? in.data() + in.size() - PrivateSize(in) : nullptr;
  }
  param.pPublicDMOut = outPublic;
  param.pOEMDMOut = outSize ? out.data() + sizeof(DEVMODEW) : nullptr;
  param.cbBufSize = outSize;
  const HRESULT hr = plugin->DevMode(mode, &param);
  // The public part is Unidrv's: its sizes describe the new buffer.
  outPublic->dmSize = sizeof(DEVMODEW);
  outPublic->dmDriverExtra = static_cast<WORD>(outSize);
  *dm = std::move(out);
  return hr;
}

PrinterModel UnidrvUiHost::Model() const {
  PrinterModel model;
  model.name = ResolveModelKey(m_driverName.c_str());
  const kov::GpdFile* data = DataFile();
  const int dpi = data != nullptr ? data->ModelResolution(model.name) : 0;
  // A model the data file gives no resolution for, or the absence of a data file, yields
  // kFallbackResolution.
  model.dpi = dpi != 0 ? dpi : kFallbackResolution;
  return model;
}

std::vector<BYTE> UnidrvUiHost::DefaultDevMode(IPrintOemUI2* plugin) {
  // Only the public part is built here. The private part is sized and filled by the plug-in in
  // DevMode.
  std::vector<BYTE> dm(sizeof(DEVMODEW), 0);
  auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
  kov::U16CopyTruncated(pub->dmDeviceName, 32, m_printerName);
  pub->dmSpecVersion = DM_SPECVERSION;
  pub->dmSize = sizeof(DEVMODEW);
  pub->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES |
                  DM_PRINTQUALITY | DM_YRESOLUTION | DM_FORMNAME;
  pub->dmOrientation = DMORIENT_PORTRAIT;
  pub->dmPaperSize = DMPAPER_USER;
  // With papers in the data file, the default one sets the size, the dimensions and the form name.
  // Otherwise the paper stays DMPAPER_USER with zero dimensions.
  if (const kov::GpdFile* data = DataFile(); data != nullptr && !data->Papers().empty()) {
    const kov::GpdPaper paper = data->DefaultPaper();
    pub->dmPaperSize = static_cast<SHORT>(paper.id);
    pub->dmPaperWidth = static_cast<SHORT>(paper.width);
    pub->dmPaperLength = static_cast<SHORT>(paper.length);
    kov::U16CopyTruncated(pub->dmFormName, 32, U16(paper.name));
  }
  pub->dmScale = 100;
  pub->dmCopies = 1;
  // The printer's own resolution, as its data file gives it for the model.
  pub->dmPrintQuality = pub->dmYResolution = static_cast<SHORT>(Model().dpi);
  // Any failure of the plug-in here throws, so the result always has the plug-in's private part.
  if (DevMode(plugin, OEMDM_DEFAULT, &dm) != S_OK) throw HostError("DevMode (defaults) failed");
  return dm;
}

// Reads the printer's level-9 DEVMODE through the spooler. Each call creates and releases a
// plug-in object, either to merge the stored record or to build defaults when nothing usable is
// stored.
std::vector<BYTE> UnidrvUiHost::StoredDevMode() {
  std::vector<BYTE> stored;
  DWORD needed = 0;
  GetPrinterW(m_printer, 9, nullptr, 0, &needed);
  // A size no larger than the structure means no DEVMODE follows it.
  if (needed > sizeof(PRINTER_INFO_9W)) {
    std::vector<BYTE> buffer(needed);
    if (GetPrinterW(m_printer, 9, buffer.data(), needed, &needed)) {
      const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_9W*>(buffer.data())->pDevMode;
      if (dm != nullptr) {
        const BYTE* begin = reinterpret_cast<const BYTE*>(dm);
        // The record is taken only when its header is at least a full DEVMODEW and its stated
        // sizes stay within the bytes returned. For example, dmSize sizeof(DEVMODEW) plus 48
        // private bytes copies exactly that many.
        const std::size_t size = std::size_t{dm->dmSize} + dm->dmDriverExtra;
        if (dm->dmSize >= sizeof(DEVMODEW) && begin + size <= buffer.data() + buffer.size())
          stored.assign(begin, begin + size);
      }
    }
  }
  IPrintOemUI2* plugin = CreatePlugin();
  try {
    // The merge's HRESULT is not checked: DevMode replaces the buffer with the rebuilt one either
    // way.
    if (stored.empty()) {
      stored = DefaultDevMode(plugin);
    } else {
      // A stored record of another layout or size is brought up to date.
      DevMode(plugin, OEMDM_MERGE, &stored);
    }
  } catch (...) {
    plugin->Release();
    throw;
  }
  plugin->Release();
  return stored;
}

void UnidrvUiHost::StoreDevMode(const std::vector<BYTE>& dm) {
  // Copied because PRINTER_INFO_9W needs a non-const pointer; the caller's buffer is left
  // untouched.
  std::vector<BYTE> copy(dm);
  PRINTER_INFO_9W info{reinterpret_cast<DEVMODEW*>(copy.data())};
  if (!SetPrinterW(m_printer, 9, reinterpret_cast<LPBYTE>(&info), 0))
    throw HostError("the spooler refused the printer's settings: " + kov::ErrorReason(GetLastError()));
}

// Entry point for the spooler's handler. Any exception becomes -1, the same value
// DeviceCapabilities gives for a failed query.
int UnidrvUiHost::DeviceCapabilitiesAnswer(WORD capability, std::vector<BYTE>* output,
                                           const std::vector<kov::Form>* forms) {
  try {
    return static_cast<int>(DeviceCapabilities(capability, output, forms));
  } catch (...) {
    return -1;  // nothing thrown crosses the spooler's call
  }
}

void UnidrvUiHost::AppendFormPapers(std::vector<kov::GpdPaper>* papers, const std::vector<kov::Form>* forms) {
  // These queries go through DeviceCapabilities with capabilities that do not append forms, so
  // they do not call this method again.
  const LONG minExtent = DeviceCapabilities(DC_MINEXTENT, nullptr);
  const LONG maxExtent = DeviceCapabilities(DC_MAXEXTENT, nullptr);
  // A -1 from either extent means the sizes are unknown, and the printer then lists only the data
  // file's papers.
  if (minExtent == -1 || maxExtent == -1) return;  // no limits, no forms
  // The ids of the data file's papers are passed to FormPapers together with the size limits.
  std::vector<uint16_t> taken;
  for (const kov::GpdPaper& p : *papers) taken.push_back(p.id);
  const std::size_t own = papers->size();
  // With no forms given, the spooler's current forms are listed; a caller's list is used as given.
  const std::vector<kov::Form> now = forms == nullptr ? kov::ListForms() : std::vector<kov::Form>();
  for (kov::GpdPaper& p : FormPapers(forms == nullptr ? now : *forms,
                                     LimitsFromExtents(static_cast<DWORD>(minExtent),
                                                       static_cast<DWORD>(maxExtent)),
                                     taken)) {
    // The forms the driver's own papers registered are listed once, as the papers.
    const bool listed = std::any_of(papers->begin(), papers->begin() + static_cast<std::ptrdiff_t>(own),
                                    [&](const kov::GpdPaper& q) {
                                      return kov::U16EqualNoCase(U16(q.name), U16(p.name));
                                    });
    // A form is dropped only when its name matches, ignoring case, one of the data file's own
    // papers (the first own entries). Forms appended during this loop are not compared.
    if (!listed) papers->push_back(std::move(p));
  }
}

// Answers the way Unidrv's UI side does: the data file's papers and any fitting spooler forms fill
// the list, and then the plug-in's own DeviceCapabilities may add to or adjust the answer.
LONG UnidrvUiHost::DeviceCapabilities(WORD capability, std::vector<BYTE>* output,
                                      const std::vector<kov::Form>* forms) {
  std::vector<kov::GpdPaper> papers;
  if (const kov::GpdFile* data = DataFile()) papers = data->Papers();
  // The spooler's forms that fit the model come next.
  if (capability == DC_PAPERS || capability == DC_PAPERSIZE || capability == DC_PAPERNAMES)
    AppendFormPapers(&papers, forms);
  // The host's own paper count. For list capabilities it is also the number of entries passed to
  // the plug-in as already filled.
  const DWORD count = static_cast<DWORD>(papers.size());
  std::size_t slot = 0;
  // Only the three paper lists have a per-entry slot. Every other capability gets no filled
  // entries, and its answer comes from the plug-in alone.
  switch (capability) {
    case DC_PAPERS: slot = sizeof(WORD); break;
    case DC_PAPERSIZE: slot = 2 * sizeof(LONG); break;
    case DC_PAPERNAMES: slot = kPaperNameChars * sizeof(WCHAR); break;
    default: break;
  }
  if (output != nullptr) {
    // One spare slot beyond the host's papers leaves room for the plug-in to add one entry: with 5
    // papers, DC_PAPERS gets 12 bytes, of which 10 are filled.
    output->assign(slot * (count + 1), 0);
    for (DWORD i = 0; i < count && slot != 0; ++i) {
      BYTE* at = output->data() + slot * i;
      if (capability == DC_PAPERS) {
        const WORD id = papers[i].id;
        std::memcpy(at, &id, sizeof id);
      } else if (capability == DC_PAPERSIZE) {
        const LONG size[2] = {papers[i].width, papers[i].length};
        std::memcpy(at, size, sizeof size);
      } else {
        WCHAR name[kPaperNameChars] = {};
        kov::U16CopyTruncated(name, kPaperNameChars, U16(papers[i].name));
        std::memcpy(at, name, sizeof name);
      }
    }
  }
  // The plug-in's own entry, asked on an object of its own: an open sheet's
  // object would have its DEVMODE binding changed.
  std::vector<BYTE> dm = StoredDevMode();
  // The plug-in works on a copy of the stored DEVMODE, passed with its private part taken from the
  // end of the copy.
  std::vector<BYTE> call(dm);  // this call's buffer, freed after it
  IPrintOemUI2* plugin = CreatePlugin();
  DWORD result = 0;
  // The plug-in is told how many entries are already present, which is 0 for capabilities that are
  // not lists.
  const DWORD old = slot != 0 ? count : 0;
  std::u16string device = m_printerName;
  const HRESULT hr = plugin->DeviceCapabilities(
      UIObject(), m_printer, device.data(), capability, output ? output->data() : nullptr,
      reinterpret_cast<DEVMODEW*>(call.data()),
      PrivateSize(call) ? call.data() + call.size() - PrivateSize(call) : nullptr, old, &result);
  plugin->Release();
  call.clear();
  call.shrink_to_fit();
  // When the plug-in fails, the host's own answer stands: the list is trimmed to its papers and
  // their count is returned, while other capabilities give -1.
  if (hr != S_OK) {
    if (output != nullptr) output->resize(slot * count);
    return slot != 0 ? static_cast<LONG>(count) : -1;
  }
  // The list is trimmed to the plug-in's count, but never beyond the one spare slot. A result of 9
  // with 5 papers keeps 6 entries while 9 is still returned.
  if (output != nullptr && slot != 0) output->resize(slot * std::min<DWORD>(result, count + 1));
  return static_cast<LONG>(result);
}

// ---- Document sheet --------------------------------------------------------------------

DocumentSheet::DocumentSheet(UnidrvUiHost& host, IPrintOemUI2* plugin,
                             const std::vector<BYTE>& dm)
    : m_host(host), m_plugin(plugin), m_buffer(dm), m_items(host.DataFile()) {}

// The private part sits at the end of the sheet's own copy of the DEVMODE; null when there is
// none.
void* DocumentSheet::PrivateDM() {
  const std::size_t size = PrivateSize(m_buffer);
  return size ? m_buffer.data() + m_buffer.size() - size : nullptr;
}

// The parameters are rebuilt on each call. pPublicDM and pOEMDM point into m_buffer, and the items
// point into m_items, so these pointers stay valid only while both are left unresized and alive.
HRESULT DocumentSheet::Open(DWORD mode) {
  m_param = OEMCUIPPARAM{};
  m_param.cbSize = sizeof m_param;
  m_param.poemuiobj = m_host.UIObject();
  m_param.hPrinter = m_host.Printer();
  // The name points into the host's own string. The const_cast is needed only because the field is
  // declared writable.
  m_param.pPrinterName = const_cast<LPWSTR>(m_host.PrinterName().c_str());
  m_param.pPublicDM = PublicDM();
  m_param.pOEMDM = PrivateDM();
  m_param.pDrvOptItems = m_items.Items();
  m_param.cDrvOptItems = m_items.Count();
  return m_plugin->CommonUIProp(mode, &m_param);
}

}  // namespace kovhost
