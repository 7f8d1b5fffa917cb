// The install engine: puts one printer of the package on the machine. It
// installs the monitors the port needs, copies the driver files, registers
// the printer driver, writes the per-port registry values, creates the
// printer, makes it the default printer when asked, and reports a result
// text. Install runs on the caller's thread; the installation itself runs on
// a worker behind the progress wait.
#pragma once

#include <atomic>
#include <string>

#include "platform/spooler/drivers.h"
#include "platform/spooler/spooler.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_texts.h"
#include "setup/engine/model_setup_info.h"
#include "setup/engine/printer_file_manager.h"

namespace setup {

// The serial settings the port page hands over.
struct SerialPortSettings {
  std::u16string portName;  // "COM1:"
  int baudRate = 9600;
  int dataBits = 8;
  double stopBits = 1;
  char16_t parity = u'N';
  char16_t flowControl = u'p';
};

// Reads, before an installation changes anything, each file of the package
// it needs: the language file, DRVCONFIG/setup.ini, the licence when the
// wizard shows one, and with a model the model's driver files for a port of
// the type. Answers those that are there but cannot be read (a FIFO, a
// device, a file too large), each noted as unreadable for the command to name;
// a missing file is left to the step that needs it.
std::vector<std::u16string> UnreadableInstallInputs(const std::u16string& model, int portType);

// The port type a port name stands for, the first rule that matches:
// "USB_" 4, "USB0" or "TUUSBC_" 3, "COM" 0, "LPT" 1, "TUIP" or "DRAX" 2, else 5.
int PortTypeOfName(const std::u16string& portName);

// The number a USB API port's name ends in ("USB_<model>_6" is 6); names
// without one give 1, 2 or 3 for "_1", "_2" or "_3", else 4.
int UsbApiPortNumber(const std::u16string& portName);
// The printer id (0 to 7) a USB API port reaches: (firstId + number - 1) mod 8.
int UsbApiPortPrinterId(DWORD firstId, int portNumber);

// The driver version a rendering DLL's name carries between "UNI" and ".":
// "KOVZUNI30012.DLL" gives 3.0.1.0 (major << 48 | minor << 32 | build << 16).
ULONGLONG DriverVersionOf(const std::u16string& dllName);

// Monitor results.
constexpr int kMonitorAddFailed = -15;
constexpr int kMonitorCurrent = 0;
constexpr int kPortMonitorOlder = 1;
constexpr int kLangMonitorOlder = 2;

class CInstallService {
 public:
  CInstallService();

  // 0 installed, -1 failed or declined.
  int Install(const std::u16string& printerName, const std::u16string& portName, int portType, BYTE setDefault,
              HWND owner, int usbInternalId);
  // The worker's body; its result goes through the channel and resultText.
  void InstallProc(ProgressChannel* channel);

  int InstallPrinterDriver(DRIVER_INFO_3W* driverInfo, std::u16string* text);
  int QtuAddprinter(PRINTER_INFO_2W* printerInfo, bool noRenumber, std::u16string* text);
  int SetDefaultPrinter(const std::u16string& name);
  void SetSpoolDirectory(const std::u16string& printerName);
  void SetPortPrinterId(const std::u16string& model, const std::u16string& portName);
  void SetPrinterPortValue(const std::u16string& portName);
  void WriteComPortSettings(SerialPortSettings* settings);

  // Monitors and ports.
  int InstallPortMonitor(std::u16string* text, int portType);
  int InstallLangMonitor(std::u16string* text);
  int RestartSpoolerAndUpdateMonitor(std::u16string* text, bool languageMonitor, int portType);
  int CopyMonitorFiles(std::u16string* text, bool languageMonitor, int portType);
  int QtuAddmonitor(const MonitorRecord& monitor, std::u16string* text);
  int QtuAddUSBClassPort(const std::u16string& portName, std::u16string* text);
  int CheckPorts(std::u16string* text);

  // What the last Install left: the final printer name and the result text.
  const std::u16string& PrinterName() const { return m_printerName; }
  const std::u16string& ResultText() const { return m_resultText; }
  // Prepares the records as Install does, without running the worker (the
  // step tests call the worker's parts on them).
  void Prepare(const std::u16string& printerName, const std::u16string& portName, int portType, BYTE setDefault);
  DRIVER_INFO_3W& DriverInfo() { return m_driverInfo; }
  PRINTER_INFO_2W& PrinterInfo() { return m_printerInfo; }
  CPrinterFileManager& FileManager() { return m_fileManager; }

 private:
  // The driver's language monitor: the model's, when the port type's bit of
  // "SupportLMonitorPort" is set.
  void ChooseLanguageMonitor();
  // One copy of a monitor file (type 66002) with the "n" fallback for a DLL
  // that is in use; answers the name the DLL was written under, empty when
  // the copy failed.
  std::u16string CopyMonitorDll(const std::u16string& dll, std::u16string* text, int* result);
  bool SpoolerReachesState(DWORD wanted);
  // USB ports before the worker: the printer's id against the port's number,
  // changed when the user agrees. False ends Install.
  bool CheckUsbApiPrinterId(HWND owner, int usbInternalId);
  bool CheckUsbClassPrinterId(HWND owner);

  BYTE m_setDefault = 0;
  std::u16string m_printerName;
  int m_portType = 5;
  std::u16string m_portName;
  PRINTER_INFO_2W m_printerInfo{};
  DRIVER_INFO_3W m_driverInfo{};
  MonitorRecord m_langMonitor;
  std::u16string m_monitorName;  // the driver's pMonitorName
  CMyString m_texts;
  std::u16string m_resultText;
  ModelSetupInfo m_modelSetup;
  CPrinterFileManager m_fileManager;
  bool m_dependentListFits = true;
  std::u16string m_suffixedName;  // pPrinterName with the port type's suffix
  std::u16string m_classPrinterIdentity;  // the class printer's entry with its id corrected
};

}  // namespace setup
