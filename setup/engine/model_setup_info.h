// What setup.ini says about one model on one port type, and the spooler
// records built from it: the printer's PRINTER_INFO_2W, the driver's
// DRIVER_INFO_3W with its dependent-file list, and the monitor records.
//
// Every value defaults to "0", which means "not set". The records point into
// this object's texts and stay valid while it lives.
#pragma once

#include <string>
#include <vector>

#include "platform/spooler/drivers.h"
#include "platform/spooler/spooler.h"
#include "setup/app/setup_shared.h"  // IsPlainFileName

namespace setup {

// Port types (shared with the port page).
enum PortType : int { kPortSerial = 0, kPortParallel = 1, kPortTcp = 2, kPortUsbClass = 3, kPortUsbApi = 4 };

// A monitor as the spooler is asked to add it: {name, environment (null),
// DLL}, the UI DLL of a port monitor, and the package's version of it.
struct MonitorRecord {
  std::u16string name;
  std::u16string dllName;
  std::u16string uiDllName;
  DWORD version = 0;
};

// The dependent-file list holds at most this many UTF-16 units, its final
// empty entry included.
constexpr std::size_t kDependentFilesUnits = 2048;

// A setup.ini value that is set: not empty and not beginning with "0".
bool IsSet(const std::u16string& value);
// A comma-separated list of file names (empty entries dropped).
std::vector<std::u16string> SplitList(const std::u16string& list);

class ModelSetupInfo {
 public:
  // The driver-name key of a port type ("DriverNameS" for serial ports...).
  static const char16_t* DriverNameKey(int portType);

  // pPrinterName = model, pDriverName, pPrintProcessor "WinPrint",
  // Attributes; other fields untouched.
  void BuildPrinterInfo(const std::u16string& model, PRINTER_INFO_2W* info, int portType);
  // The driver record. False (and the "IDS_ERR_LOSTDRIVERFILE"-style failure
  // left to the caller) when the dependent-file list would pass its bound.
  bool DriverFileSet(const std::u16string& model, DRIVER_INFO_3W* info, int portType);
  void GetLangMonitorInfo(const std::u16string& model, MonitorRecord* monitor, int portType);
  void GetPortMonitorInfo(MonitorRecord* monitor, int portType);

  const std::u16string& DependentFiles() const { return m_dependentFiles; }
  const std::u16string& DataOemuniDLL() const { return m_dataOemuniDll; }

 private:
  std::u16string m_printerName;
  std::u16string m_printerDriverName;  // the printer record's
  std::u16string m_driverName;         // the driver record's
  std::u16string m_printProcessor = u"WinPrint";
  std::u16string m_dataFile, m_driverPath, m_configFile, m_helpFile, m_dataOemuniDll;
  std::u16string m_dependentFiles;  // NUL-separated, double-NUL ended
};

}  // namespace setup
