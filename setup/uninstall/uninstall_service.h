// The uninstaller: lists what the package put on the machine (its printers,
// by driver name as "DRVCONFIG/Uninstall.ini" describes them, its monitors,
// and the status monitor program) and removes the items the user checks,
// with each removed printer's driver, driver package, language monitor and
// unused port, the package's INF files of USB printers, and on request the
// package's USB device driver. Every step is a line of the message list; a
// run that removed a printer or monitor offers a reboot. The uninstall page
// shows this list and these lines; `kovsetup --uninstall` runs it headless.
// One source file per role: uninstall_items.cpp (the list), uninstall_run.cpp
// (the check and the run), uninstall_infs.cpp (INF files), uninstall_usb_driver.cpp,
// uninstall_status_monitor.cpp and uninstall_reboot.cpp.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "setup/app/setup_texts.h"

namespace setup {

// Printers, monitors and the status monitor are what the page offers; the
// other kinds are what an earlier run stopped part-way left of the package
// without a printer that uses it: a driver, a port, or a monitor's files
// whose monitor is gone. Each is listed by its own name.
enum class UninstallItemKind { Printer, Monitor, StatusMonitor, Driver, Port, MonitorFiles };

struct UninstallItem {
  UninstallItemKind kind = UninstallItemKind::Printer;
  std::u16string name;
  bool checked = false;
};

constexpr char16_t kStatusMonitorItem[] = u"TUStatusMonitor";
constexpr unsigned kTrayExitWaitMs = 10000;

// The two driver-removal functions the spooler library may offer (either
// may be absent on older systems).
using DeletePrinterDriverExFn = BOOL (*)(LPWSTR, LPWSTR, LPWSTR, DWORD, DWORD);
using DeletePrinterDriverPackageFn = HRESULT (*)(LPCWSTR, LPCWSTR, LPCWSTR);

// Enables the process's shutdown privilege and asks Windows to restart;
// false when either step fails.
bool RestartWindows();
// The default reboot prompt: a Yes/No box with the reboot texts; true for Yes.
bool AskToRestart();

class CUninstallService {
 public:
  CUninstallService();
  // Frees the spooler library the removal functions were looked up in.
  ~CUninstallService();
  CUninstallService(const CUninstallService&) = delete;
  CUninstallService& operator=(const CUninstallService&) = delete;

  // Rebuilds the list from the machine (as each showing of the page does)
  // and starts the message list with "IDS_SELECTPRN1".
  void FillList();
  // Why the package's list of what it may remove (DRVCONFIG\Uninstall.ini)
  // cannot be used (missing, no regular file, no counts, a count outside 0 to
  // 4095, a name it counts missing), or "" when it can.
  std::u16string ListFileProblem();
  std::vector<UninstallItem>& Items() { return m_items; }
  // Checks every item ("SelectAll").
  void CheckAll();
  // Whether the USB device driver may be removed (the page's check box).
  bool UsbDriverCheckEnabled();
  // What keeps the page from offering the USB device driver, the first that
  // holds: its file is not in the system's drivers folder; no plugged-in
  // printer runs on it; a USB port monitor of the package is listed (it
  // would lose its driver). kOffered when nothing does.
  enum class UsbDriverHold { kOffered, kNotInstalled, kNoPrinterOnIt, kUsbMonitorListed };
  UsbDriverHold UsbDriverHeldBy();
  // A USB port monitor of the package: while one is listed the USB device
  // driver is kept.
  static bool IsUsbPortMonitor(const UninstallItem& item);

  // The stores of the machine the run touches that cannot be used
  // (UnusableMachineStores: the registry, the spooler's records, the
  // services, the in-use lists and the INF files read whole now, the locks,
  // the driver folders and the setup log), so a run (Uninstall) stops
  // before its first change instead of acting as though one were empty or
  // failing half-way. Their paths; each is named again as the command ends.
  std::vector<std::u16string> UnusableStores();

  bool IsUninstallPrinter(const std::u16string& printerName);
  bool IsUninstallMonitor(const std::u16string& monitorName);
  bool IsUsbDriverInstalled();
  bool UsbDriverFilePresent();

  // The check before the run: false (with its line) when a local printer has
  // jobs or cannot be read. ReadyToRun: the stores (UnusableStores), then
  // that check, as every way to the run (the command line's and the
  // wizard's page) makes them. Then the run over the checked items.
  bool CheckBeforeRun();
  bool ReadyToRun();
  bool Uninstall(bool removeUsbDriver);
  void UninstallProc(bool removeUsbDriver);

  bool UninstallTray();
  bool TuDelMonitorFile(const std::u16string& monitorName);
  bool InfListsPrinter(const std::u16string& infPath, const std::u16string& quotedPrinterName);

  // The message list, oldest line first.
  const std::vector<std::u16string>& Messages() const { return m_messages; }
  // What a window showing the run wants to hear (each may be empty): a line
  // added, an item gone from the list, the USB device driver removed.
  std::function<void(const std::u16string& line)> onLine;
  std::function<void(const std::u16string& item)> onItemRemoved;
  std::function<void()> onUsbDriverRemoved;
  // The reboot prompt: answers true when Windows is to be restarted. By
  // default a Yes/No box with the reboot texts.
  std::function<bool()> rebootPrompt;
  bool RebootOffered() const { return m_rebootOffered; }
  // Which driver removal the run uses (the extended one when the spooler
  // library offers it).
  bool HasDeletePrinterDriverEx() const { return m_pfnDeletePrinterDriverEx != nullptr; }

 private:
  enum class Step { Next, EndRun };
  // What the printer's driver names: its language monitor and, on the
  // newer systems, its INF path (empty when unknown).
  struct DriverFacts {
    std::u16string languageMonitor;
    std::u16string infPath;
  };
  Step RemovePrinter(const std::u16string& name, bool* removed);
  // The run ends with the line of key (argument) logged; the printer, when
  // given, closed.
  Step Refuse(const char16_t* key, const std::u16string& argument, HANDLE printer);
  DriverFacts ReadDriverFacts(HANDLE printer);
  // Deletes the printer (its line either way); false when it stays, the
  // handle closed then.
  bool DeletePrinterItself(HANDLE printer, const std::u16string& name);
  // True when the driver (and its package) went.
  bool RemovePrinterDriver(const std::u16string& printer, const std::u16string& server, const std::u16string& driver,
                           const std::u16string& infPath);
  // What an earlier run left without a printer: the package's unused ports
  // and drivers, and the files of its monitors that are no longer installed.
  void AddLeftovers();
  void AddMonitorFileItems(const std::vector<std::u16string>& installedMonitors);
  // Removes one such item with its lines; true when it is gone.
  bool RemoveLeftover(const UninstallItem& item);
  bool RemoveUnusedDriver(const std::u16string& driver);
  // The monitor's files in the system folder (by its section of
  // Uninstall.ini) that exist.
  std::vector<std::u16string> MonitorFilesPresent(const std::u16string& monitorName);
  bool IsPackageDriver(const std::u16string& driver);
  bool IsPackagePort(const std::u16string& port);
  void RemoveLanguageMonitor(std::u16string monitor);
  bool RemoveMonitor(const std::u16string& name);
  // False when the run ends there (the Windows 10 INF could not be removed).
  bool RemoveUsbDriver();
  // The driver (and its package, when its INF path is known) removed;
  // false with the system error in *error.
  bool RemoveDriver(std::u16string server, std::u16string driver, const std::u16string& infPath, DWORD* error);
  void DeletePackageInfs(const std::u16string& printerName);
  // False when the port is unused and still there after its removal.
  bool DeleteUnusedPort(const std::u16string& port);
  bool IsPortInUse(const std::u16string& port);
  bool IsMonitorInUse(const std::u16string& monitor);
  void AddLine(const char16_t* key, const std::u16string& argument = std::u16string());
  void AddText(const std::u16string& line);
  void RemoveItem(std::size_t index);
  void OfferReboot();
  std::u16string UninstallIni(const char16_t* section, const char16_t* key, const char16_t* fallback, DWORD size);
  // The monitor file Uninstall.ini names under key: "" when it names none,
  // a name that is no plain file name of the system folder, or one that
  // fills its field (a longer name read cut short names another file).
  std::u16string MonitorFileOf(const std::u16string& section, const char16_t* key);

  CMyString m_texts;
  std::vector<UninstallItem> m_items;
  std::vector<std::u16string> m_messages;
  HMODULE m_spoolerLibrary = nullptr;
  DeletePrinterDriverExFn m_pfnDeletePrinterDriverEx = nullptr;
  DeletePrinterDriverPackageFn m_pfnDeletePrinterDriverPackage = nullptr;
  bool m_bUsbDriverRemovable = true;
  bool m_rebootOffered = false;
};

}  // namespace setup
