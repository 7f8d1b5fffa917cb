// The host's stand-in for Unidrv's user-interface side: loads the UI plug-in
// (KOVZUI.dll) from the printer's driver folder through its class factory,
// publishes Unidrv's helper interfaces to it (IPrintCoreHelper over the
// printer's data file, IPrintOemDriverUI with settable answers), and drives
// DevMode, CommonUIProp and DeviceCapabilities as Unidrv does. Every DEVMODE
// buffer handed to a call is a fresh copy freed after it, so a plug-in that
// keeps reading one is caught under AddressSanitizer. The printer's stored
// DEVMODE is read and written through GetPrinterW/SetPrinterW level 9.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/unidrv/store/property_text.h"
#include "platform/ddk/gpd_file.h"
#include "platform/ddk/unidrv_ui.h"
#include "platform/spooler/forms.h"

namespace kovhost {

// The UI plug-in's file, in a driver folder and in the build's runtime.
inline constexpr char kUiPluginFile[] = "KOVZUI.dll";

// Unidrv's core helper over the printer's data file: the features and
// options in file order, each feature's current option (the default at
// first). GetOption answers the very pointer EnumOptions lists.
class HostCoreHelper final : public IPrintCoreHelper {
 public:
  explicit HostCoreHelper(const kov::GpdFile* data);
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override { return --m_refs; }
  HRESULT GetOption(const DEVMODEW*, DWORD, PCSTR feature, PCSTR* option) override;
  HRESULT SetOptions(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION* pairs, DWORD count,
                     PDWORD written, PDWORD result) override;
  HRESULT EnumFeatures(PCSTR** list, DWORD* count) override;
  HRESULT EnumOptions(PCSTR feature, PCSTR** list, DWORD* count) override;

  // The current option keyword of a feature ("" when unknown).
  std::string Current(const std::string& feature) const;
  // Makes option (a keyword the feature has, or any text: a keyword without
  // "Option" in it) the feature's current one.
  void Select(const std::string& feature, const std::string& option);
  ULONG m_refs = 1;

 private:
  struct Feature {
    std::string keyword;
    std::vector<std::string> options;  // storage the pointers below point into
    std::vector<PCSTR> optionList;
    std::size_t current = 0;
  };
  Feature* Find(PCSTR keyword);
  std::vector<std::unique_ptr<Feature>> m_features;
  std::vector<PCSTR> m_featureList;
};

// Unidrv's UI services with answers a caller sets.
class HostDriverUI final : public IPrintOemDriverUI {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override { return --m_refs; }
  BOOL DrvGetDriverSetting(POEMUIOBJ, PCSTR feature, PVOID output, DWORD size, PDWORD needed,
                           PDWORD returned) override;
  BOOL DrvUpgradeRegistrySetting(HANDLE, PCSTR, PCSTR) override { return TRUE; }
  BOOL DrvUpdateUISetting(POEMUIOBJ, PVOID item, DWORD, DWORD) override;

  // Feature keyword -> option keyword DrvGetDriverSetting answers.
  std::map<std::string, std::string> settings;
  // Whether a size query (no buffer) answers TRUE; Unidrv's usual answer is
  // FALSE (the buffer is too small).
  bool sizeQuerySucceeds = false;
  bool updateSucceeds = true;
  int updateCalls = 0;
  ULONG m_refs = 1;
};

// What Unidrv publishes to the plug-in: either helper, or both.
class HostDriverInterface final : public IUnknown {
 public:
  HostDriverInterface(HostCoreHelper* core, HostDriverUI* ui) : m_core(core), m_ui(ui) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

 private:
  HostCoreHelper* m_core;
  HostDriverUI* m_ui;
};

// Unidrv's own items of the document sheet: the orientation item (DMPubID 1)
// and a list item per mirrored feature ("ColorMode", "Halftone",
// "SpotOption"), named by the feature keyword, options by their names.
class DriverOptItems {
 public:
  explicit DriverOptItems(const kov::GpdFile* data);
  OPTITEM* Items() { return m_items.data(); }
  DWORD Count() const { return static_cast<DWORD>(m_items.size()); }
  // The item of a feature keyword, or of "Orientation" for the orientation item.
  OPTITEM* Item(const std::string& keyword);

 private:
  std::vector<std::u16string> m_texts;  // reserved up front: pointers stay put
  std::vector<std::vector<OPTPARAM>> m_params;
  std::vector<OPTTYPE> m_types;
  std::vector<OPTITEM> m_items;
  std::vector<std::string> m_keywords;
};

struct UiHostOptions {
  std::string runtimeDir;  // where the data files were built (fallback for the data file)
  bool publishCoreHelper = true;
  bool publishDriverUI = true;
};

class UnidrvUiHost {
 public:
  // Opens the printer (which must exist in the machine KOV_ROOT names), finds
  // its data file and loads KOVZUI.dll from the driver folder. Throws
  // HostError naming what is missing.
  UnidrvUiHost(const std::u16string& printerName, const UiHostOptions& options);
  ~UnidrvUiHost();
  UnidrvUiHost(const UnidrvUiHost&) = delete;
  UnidrvUiHost& operator=(const UnidrvUiHost&) = delete;

  // A new plug-in object from the class factory, helpers published and
  // GetInfo asked as Unidrv does. The caller releases it.
  IPrintOemUI2* CreatePlugin();
  // One DevMode call on a fresh copy of dm (a whole DEVMODE image), freed
  // after the call; the output is copied back into dm. SIZE answers the size
  // in *size.
  HRESULT DevMode(IPrintOemUI2* plugin, DWORD mode, std::vector<BYTE>* dm, DWORD* size = nullptr);
  // A fresh DEVMODE of the printer: Unidrv's public defaults (the data
  // file's default paper) and the plug-in's defaulted private record.
  std::vector<BYTE> DefaultDevMode(IPrintOemUI2* plugin);
  // The printer's DEVMODE as a user gets it (level 9: the user's own, else a
  // copy of the printer's default, else a fresh one), merged by the plug-in
  // into its current layout.
  std::vector<BYTE> StoredDevMode();
  // Stores dm as the user's DEVMODE of the printer (SetPrinterW level 9).
  void StoreDevMode(const std::vector<BYTE>& dm);

  // DeviceCapabilitiesW for the printer: the data file's papers, then the
  // spooler's forms that fit the model (of forms, or as listed now), then
  // the plug-in on a fresh object with the stored DEVMODE. Output as the
  // system lays it out (null: the count only). -1 when the plug-in does not
  // answer.
  LONG DeviceCapabilities(WORD capability, std::vector<BYTE>* output,
                          const std::vector<kov::Form>* forms = nullptr);
  // Appends the spooler's forms (of forms, or as listed now) within the
  // model's extents (asked of the plug-in) to the data file's papers, with
  // ids that collide with none.
  void AppendFormPapers(std::vector<kov::GpdPaper>* papers, const std::vector<kov::Form>* forms = nullptr);
  // DeviceCapabilitiesW's answer for this printer (DeviceCapabilities, of
  // forms for a paper list, or as listed now); -1 for what fails.
  int DeviceCapabilitiesAnswer(WORD capability, std::vector<BYTE>* output,
                               const std::vector<kov::Form>* forms = nullptr);

  HANDLE Printer() const { return m_printer; }
  // The loaded UI plug-in (its resources name the controls and templates).
  HMODULE Module() const { return m_module; }
  const std::u16string& PrinterName() const { return m_printerName; }
  const std::u16string& DriverName() const { return m_driverName; }
  const kov::GpdFile* DataFile() const { return m_data ? &*m_data : nullptr; }
  // The printer's model and the resolution it prints at: the data file's
  // for the model, as a fresh DEVMODE gets it.
  PrinterModel Model() const;
  HostCoreHelper& CoreHelper() { return *m_core; }
  HostDriverUI& DriverUI() { return m_ui; }
  // The UI object Unidrv hands the plug-in with each call.
  POEMUIOBJ UIObject() { return &m_uiObject; }

 private:
  UiHostOptions m_options;
  std::u16string m_printerName;
  std::u16string m_driverName;
  HANDLE m_printer = nullptr;
  HMODULE m_module = nullptr;
  PFN_DllGetClassObject m_getClassObject = nullptr;
  std::optional<kov::GpdFile> m_data;
  std::unique_ptr<HostCoreHelper> m_core;
  HostDriverUI m_ui;
  int m_uiObject = 0;
};

// A document sheet of Unidrv's: its own DEVMODE buffers (live until the
// sheet closes), its items, and CommonUIProp on a plug-in object.
class DocumentSheet {
 public:
  DocumentSheet(UnidrvUiHost& host, IPrintOemUI2* plugin, const std::vector<BYTE>& dm);
  HRESULT Open(DWORD mode = OEMCUIP_DOCPROP);
  DEVMODEW* PublicDM() { return reinterpret_cast<DEVMODEW*>(m_buffer.data()); }
  void* PrivateDM();
  std::vector<BYTE> Image() const { return m_buffer; }
  DriverOptItems& Items() { return m_items; }
  OEMCUIPPARAM& Param() { return m_param; }

 private:
  UnidrvUiHost& m_host;
  IPrintOemUI2* m_plugin;
  std::vector<BYTE> m_buffer;
  DriverOptItems m_items;
  OEMCUIPPARAM m_param{};
};

// The private record's size in a DEVMODE image (its driver-extra bytes).
std::size_t PrivateSize(const std::vector<BYTE>& dm);

}  // namespace kovhost
