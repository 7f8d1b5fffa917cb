// The port page's rules that need no window: the installer's port names,
// the byte-wise port sort, the used-port test and the choice of the port to
// preselect.
#pragma once

#include <string>
#include <vector>

#include "platform/base/win_types.h"

namespace setup {

std::u16string UsbApiPortName(const std::u16string& model, int n);    // "USB_%s_%d"
std::u16string UsbClassPortName(const std::u16string& model, int n);  // "TUUSBC_%s_%d"
// The type column of those ports on the port page, the same words in every
// language (they are the names of the ports' monitors, which Windows shows
// untranslated too).
constexpr const char16_t* kUsbApiPortType = u"USB Printer Port";
constexpr const char16_t* kUsbClassPortType = u"USB Class Printer Port";

// One printer of the machine: its name and port.
struct PrinterOnPort {
  std::u16string name;
  std::u16string port;
};
// The machine's local and connected printers; false when they cannot be
// listed.
bool ListPrinters(std::vector<PrinterOnPort>* printers);

// A printer of the model uses the port: a printer on that port whose name
// contains the model followed by "(U)" (kind 3) or "(U) " (other kinds).
// True as well when the printers cannot be listed.
bool IsPortUsedByPrinter(const std::u16string& port, const std::u16string& model, int kind);

// A plain ascending, byte-wise, case-sensitive order of port names (the
// list's sort): negative, zero or positive.
int ComparePortNames(const std::u16string& a, const std::u16string& b);

// What the choice of the preselected port looks at.
struct PortChoiceInput {
  std::u16string model;
  int apiCount = 0;
  int classCount = 0;
  bool classMonitor = false;
  int defaultPort = 4;        // "DEFAULTPORT"
  int ifaceUsbDevId = 0;      // "IFaceUSBDevID"
  std::vector<int32_t> apiIds;                 // internal ids of the USB printing printers
  std::vector<std::u16string> classPrinters;   // class printer names ("...@" split)
  // The Windows ports of a class printer (by its name), for the branches
  // without a class monitor.
  std::vector<std::u16string> (*devicePorts)(const std::u16string& printer) = nullptr;
  // Used-port test (defaults to IsPortUsedByPrinter).
  bool (*used)(const std::u16string& port, const std::u16string& model, int kind) = nullptr;
};
// The name of the port to preselect (the row is then found by FindPortRow).
std::u16string ChooseDefaultPort(const PortChoiceInput& in);

// The first row whose name equals name, or (for a name with "USB_") contains
// it; row 0 when there is none.
int FindPortRow(const std::vector<std::u16string>& rows, const std::u16string& name);

}  // namespace setup
