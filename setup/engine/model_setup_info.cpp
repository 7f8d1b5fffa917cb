// ModelSetupInfo: setup.ini's description of a model turned into spooler
// records.
#include "setup/engine/model_setup_info.h"

#include "platform/base/strings.h"
#include "platform/kernel/profile.h"
#include "setup/app/setup_shared.h"

namespace setup {

namespace {

// Reads a key of the model's section with "0" as the default, so an absent key reads as "0",
// setup.ini's form of not set.
std::u16string Value(const std::u16string& section, const char16_t* key) {
  return ReadSetupString(section.c_str(), key, u"0");
}

// The dependent files in the order the driver lists them: the data file,
// the Unidrv files, the model's own DLLs and INI, the RC lists, and last the
// model map file that the printer core looks for.
constexpr const char16_t* kUnidrvDependents[] = {u"TTFSUB.GPD", u"UNIRES.DLL", u"STDNAMES.GPD"};
// These are keys of the COMMON section, not file names; each value that is set is appended in this
// order.
constexpr const char16_t* kCommonDependents[] = {u"DataOemuiDLL", u"DataOemuniDLL", u"DataOemuniini"};
// These are keys of the model's section whose values are comma-separated file lists; each list is
// split and its files appended in this key order.
constexpr const char16_t* kRcLists[] = {u"CompressRCFile", u"BarCodeRCFile", u"BitMapRCFile", u"LanguageRCFile"};

}  // namespace

// Only the first unit is checked, so "0", "05" and "0.DLL" all count as not set, as does an empty
// text.
bool IsSet(const std::u16string& value) { return !value.empty() && value[0] != u'0'; }

std::vector<std::u16string> SplitList(const std::u16string& list) {
  std::vector<std::u16string> out;
  std::size_t pos = 0;
  // The loop also runs when pos sits exactly at the end, so the text after the last comma is
  // taken. For example, " a, ,b," gives {"a", "b"}: the blank item and the empty tail are dropped.
  // An empty list gives no items, and only spaces are trimmed.
  while (pos <= list.size()) {
    std::size_t comma = list.find(u',', pos);
    if (comma == std::u16string::npos) comma = list.size();
    std::u16string item = list.substr(pos, comma - pos);
    while (!item.empty() && item.front() == u' ') item.erase(item.begin());
    while (!item.empty() && item.back() == u' ') item.pop_back();
    if (!item.empty()) out.push_back(item);
    pos = comma + 1;
  }
  return out;
}

// Parallel ports and any unknown type fall to the plain "DriverName" key.
const char16_t* ModelSetupInfo::DriverNameKey(int portType) {
  switch (portType) {
    case kPortSerial: return u"DriverNameS";
    case kPortTcp: return u"DriverNameE";
    case kPortUsbClass: return u"DriverNameU";
    case kPortUsbApi: return u"DriverNameA";
    default: return u"DriverName";
  }
}

// The record's texts point into this object's members, so they stay valid until a later call
// refills those members or the object ends; pPrintProcessor is the fixed member text.
void ModelSetupInfo::BuildPrinterInfo(const std::u16string& model, PRINTER_INFO_2W* info, int portType) {
  m_printerName = model;
  m_printerDriverName = Value(model, DriverNameKey(portType));
  info->pPrinterName = m_printerName.data();
  info->pDriverName = m_printerDriverName.data();
  info->pPrintProcessor = m_printProcessor.data();
  info->Attributes = ReadSetupInt(model.c_str(), u"ATTRIBUTES", 0);
}

bool ModelSetupInfo::DriverFileSet(const std::u16string& model, DRIVER_INFO_3W* info, int portType) {
  const kov::ProfileReadScope series;  // setup.ini looked at once for all its keys
  info->cVersion = 3;
  m_driverName = Value(model, DriverNameKey(portType));
  m_driverPath = ReadSetupString(u"COMMON", u"DriverPath", u"0");
  // Serial ports take the STD data file; every other port type takes the GDI one.
  m_dataFile = Value(model, portType == kPortSerial ? u"STDDataFile" : u"GDIDataFile");
  m_configFile = ReadSetupString(u"COMMON", u"ConfigFile", u"0");
  m_helpFile = ReadSetupString(u"COMMON", u"HelpFile", u"0");
  m_dataOemuniDll = ReadSetupString(u"COMMON", u"DataOemuniDLL", u"0", 512);
  info->pName = m_driverName.data();
  info->pEnvironment = nullptr;
  info->pDriverPath = m_driverPath.data();
  info->pDataFile = m_dataFile.data();
  info->pConfigFile = m_configFile.data();
  info->pHelpFile = m_helpFile.data();

  m_dependentFiles.clear();
  bool fits = true;
  // Only models with a nonzero GDI2KDDKDEV get files listed; for the others the list is just the
  // closing NUL and the call answers true.
  if (ReadSetupInt(model.c_str(), u"GDI2KDDKDEV", 0) != 0) {
    std::vector<std::u16string> files = {m_dataFile};
    files.insert(files.end(), std::begin(kUnidrvDependents), std::end(kUnidrvDependents));
    const std::u16string dataDll =
        Value(model, portType == kPortSerial ? u"STDDataFileDLLName" : u"GDIDataFileDLLName");
    if (IsSet(dataDll)) files.push_back(dataDll);
    for (const char16_t* key : kCommonDependents) {
      const std::u16string v = ReadSetupString(u"COMMON", key, u"0");
      if (IsSet(v)) files.push_back(v);
    }
    for (const char16_t* key : kRcLists) {
      const std::u16string list = Value(model, key);
      if (!IsSet(list)) continue;
      for (const std::u16string& f : SplitList(list)) files.push_back(f);
    }
    files.push_back(ReadSetupString(u"COMMON", u"PrinterMapName", u"0"));
    // The list is bounded: a longer one would lose its last entries, and
    // with them the model map the core needs, so it is refused whole.
    std::size_t units = 1;
    for (const std::u16string& f : files) units += f.size() + 1;
    fits = units <= kDependentFilesUnits;
    // A list over the bound is not appended at all, so the driver record then carries an empty
    // list and the call answers false.
    if (fits)
      for (const std::u16string& f : files) m_dependentFiles.append(f).push_back(u'\0');
  }
  // This NUL, together with the string's own terminator, ends the list with two NULs, even when no
  // file was added.
  m_dependentFiles.push_back(u'\0');
  info->pDependentFiles = m_dependentFiles.data();
  return fits;
}

// The record is cleared first, so every early return leaves it empty with version 0. This happens
// for any port type but USB API and USB class, for an absent name, or for a zero version. USB API
// reads the LMonitor keys and USB class the CLASS-prefixed ones.
void ModelSetupInfo::GetLangMonitorInfo(const std::u16string& model, MonitorRecord* monitor, int portType) {
  *monitor = MonitorRecord{};
  const char16_t* nameKey = portType == kPortUsbApi ? u"LMonitorName" : u"CLASSLMonitorName";
  const char16_t* dllKey = portType == kPortUsbApi ? u"LMonitorDLLName" : u"CLASSLMonitorDLLName";
  const char16_t* versionKey = portType == kPortUsbApi ? u"LMonitorVersion" : u"CLASSLMonitorVersion";
  if (portType != kPortUsbApi && portType != kPortUsbClass) return;
  const std::u16string name = Value(model, nameKey);
  const DWORD version = ReadSetupInt(model.c_str(), versionKey, 0);
  if (name == u"0" || version == 0) return;
  monitor->name = name;
  monitor->dllName = Value(model, dllKey);
  monitor->version = version;
}

// Only serial, USB API and USB class ports have keys. For another port type only the version is
// set to 0, and the texts keep what the record held.
void ModelSetupInfo::GetPortMonitorInfo(MonitorRecord* monitor, int portType) {
  struct Keys {
    int portType;
    const char16_t *name, *dll, *uiDll, *version;
  };
  static constexpr Keys kKeys[] = {
      {kPortSerial, u"COMMonitorPName", u"COMMonitorPDLLName", u"COMMonitorPUIDLLName", u"COMMONitorVersion"},
      {kPortUsbApi, u"USBMONitorPName", u"USBMONitorPDLLName", u"USBMONitorPUIDLLName", u"USBMONitorVersion"},
      {kPortUsbClass, u"USBCLASSMonitorPName", u"USBCLASSMonitorPDLLName", u"USBCLASSMonitorPUIDLLName",
       u"USBCLASSMONitorVersion"},
  };
  monitor->version = 0;
  // The port types in the table all differ, so at most one entry fills the record.
  for (const Keys& k : kKeys) {
    if (k.portType != portType) continue;
    monitor->name = ReadSetupString(u"MONITOR", k.name, u"0");
    monitor->dllName = ReadSetupString(u"MONITOR", k.dll, u"0");
    monitor->uiDllName = ReadSetupString(u"MONITOR", k.uiDll, u"0", 256);
    monitor->version = ReadSetupInt(u"MONITOR", k.version, 0);
  }
}

}  // namespace setup
