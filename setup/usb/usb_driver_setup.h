// Setting up the drivers USB printers run on: the package's own USB driver
// (its setup program, started when the package holds a newer driver than the
// system) and the system's USB printer class driver (its installer, started
// with the package's INF and the printer's hardware id from setup.ini), and
// the number of a class printer in Tranzo's list.
#pragma once

#include <string>

// Starts "USBDRV\Pontix.exe /VERYSILENT" when CompareUsbVersion says so and
// waits, within bounds, while its window "Device driver setup" is open.
void SetupUSBDeviceDriver();
// 1 when the package's driver is newer than the installed one or none is
// installed, else 0.
int CompareUsbVersion();
// The file's FileVersion text, "0.0.0.0" when it has none.
std::u16string GetFileVersionString(const std::u16string& filePath);
// Starts the class-driver installer for the printer (no wait). 1 started / 0.
int InstalledVirtualClassDriver(const std::u16string& printerName);
// 1 to 4: the number ending the printer's entry in the class printer list;
// 999 found without such a number; 0 not found.
int GetClassPrinterIndex(const std::u16string& name);
int GetClassPrinterIndexByHardwareId(const std::u16string& printerName);
// The same readings of a given class printer list ("entry@entry@..."): by a
// name, and by the model part of a hardware id.
int ClassPrinterIndexInList(std::u16string_view list, std::u16string_view name);
int ClassPrinterIndexOfHardwareId(std::u16string_view list, std::u16string_view hardwareId);
// The package's class port monitor is named in setup.ini [MONITOR].
bool IsUsbClassMonitorConfigured();

// The wait bounds of the driver setup's window (ms): how long it may take to
// appear, and how long it may stay open.
constexpr unsigned kDriverSetupAppearWait = 10000;
constexpr unsigned kDriverSetupOpenWait = 600000;
