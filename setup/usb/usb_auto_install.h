// The automatic installation of one connected USB printer, without questions
// about model or port: the printer is asked who it is, matched to one of the
// package's models, and installed on its USB port as the default printer.
// The search dialog runs it on its thread; `kovsetup --install-usb` runs it
// headlessly.
#pragma once

#include <functional>
#include <string>

#include "platform/base/win_types.h"

namespace setup {

// What the automatic installation found and did.
struct UsbAutoInstallResult {
  int outcome = -1;             // 0 installed; -1 failed; -2 not possible here (install manually)
  std::u16string text;          // the result text to show
  std::u16string model;         // the model matched
  std::u16string printerName;   // the printer installed
  std::u16string portName;      // the port it was installed on
  std::u16string gpdName;       // the install engine's GPD file name, as the parameter page takes it
  std::u16string engineText;    // a failed installation: what the install engine's box said
};

// Counts the connected USB printers and installs the one there is: the USB
// API path for a printer on the package's USB driver, the class path for one
// on the system's class driver. None or several: outcome -2 with
// "IDS_ERR_EMPTYDEVICE" or "IDS_ERR_MOREDEVICE". With a model given, the
// printer must match that model.
UsbAutoInstallResult AutoInstallUsbPrinter(HWND owner, const std::u16string& wantedModel = u"");

// The printer of a kind already counted (1 on the package's USB driver, 2 on
// the class driver): the first the kind's library lists is installed. None
// listed: "IDS_ERR_NOTFOUNDPRINTER"; cancelled (asked after the listing):
// "IDS_ERR_INSTALLFAILED".
UsbAutoInstallResult AutoInstallUsbPrinterOfKind(HWND owner, int kind, const std::u16string& wantedModel = u"",
                                                 const std::function<bool()>& cancelled = nullptr);

// The two paths for a printer already counted: the device name is the
// library's ("TUUSB-0" or the class printer's entry).
UsbAutoInstallResult AutoInstallUsbApiPrinter(HWND owner, const std::string& deviceName,
                                              const std::u16string& wantedModel = u"");
UsbAutoInstallResult AutoInstallUsbClassPrinter(HWND owner, const std::string& deviceName,
                                                const std::u16string& wantedModel = u"");

}  // namespace setup
