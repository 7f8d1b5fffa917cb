// The port page's rules (see port_rules.h).
#include "setup/wizard/port_rules.h"
#include "setup/app/printer_reads.h"
#include "setup/app/setup_shared.h"

#include <algorithm>

#include "platform/base/strings.h"
#include "platform/spooler/printer_list.h"
#include "platform/spooler/spooler.h"

namespace setup {

std::u16string UsbApiPortName(const std::u16string& model, int n) { return u"USB_" + model + u"_" + Number(n); }
std::u16string UsbClassPortName(const std::u16string& model, int n) { return u"TUUSBC_" + model + u"_" + Number(n); }

// The first call only learns the size in needed; the second fills a buffer of that size plus four
// spare bytes. Null printer or port names become empty strings.
bool ListPrinters(std::vector<PrinterOnPort>* printers) {
  printers->clear();
  DWORD needed = 0, returned = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &returned);
  std::vector<BYTE> buffer(needed + 4, 0);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer.data(),
                     static_cast<DWORD>(buffer.size()), &needed, &returned))
    return false;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < returned; ++i)
    printers->push_back({info[i].pPrinterName ? info[i].pPrinterName : u"", info[i].pPortName ? info[i].pPortName : u""});
  return true;
}

// A failed listing counts as used. For model "M" the printer's name must contain "M(U)" for kind
// 3, else "M(U) " with a trailing space, and its port must match exactly.
bool IsPortUsedByPrinter(const std::u16string& port, const std::u16string& model, int kind) {
  std::vector<PrinterOnPort> printers;
  if (!ListPrinters(&printers)) return true;
  const std::u16string pattern = model + (kind == 3 ? u"(U)" : u"(U) ");
  for (const PrinterOnPort& p : printers)
    if (p.port == port && Contains(p.name, pattern)) return true;
  return false;
}

// The order is by UTF-8 byte value, so "COM10:" sorts before "COM2:" and upper case sorts before
// lower case.
int ComparePortNames(const std::u16string& a, const std::u16string& b) {
  const std::string x = kov::Utf16ToUtf8(a), y = kov::Utf16ToUtf8(b);
  return x < y ? -1 : (x == y ? 0 : 1);
}

// An exact match wins. Only names containing "USB_" get a second pass, which returns the first row
// containing the whole name. An empty list also gives 0.
int FindPortRow(const std::vector<std::u16string>& rows, const std::u16string& name) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == name) return static_cast<int>(i);
  if (Contains(name, u"USB_"))
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (Contains(rows[i], name)) return static_cast<int>(i);
  return 0;
}

std::u16string ChooseDefaultPort(const PortChoiceInput& in) {
  auto used = [&](const std::u16string& port, int kind) {
    return in.used ? in.used(port, in.model, kind) : IsPortUsedByPrinter(port, in.model, kind);
  };
  const std::u16string& model = in.model;
  // 1. Nothing connected: the model's configured port.
  if (in.apiCount == 0 && in.classCount == 0) {
    // DEFAULTPORT 0 means COM1:, 4 means the first API port, and any other value means LPT1:.
    if (in.defaultPort == 0) return u"COM1:";
    if (in.defaultPort == 4) return UsbApiPortName(model, 1);
    return u"LPT1:";
  }
  auto firstFreeApi = [&]() {
    for (int n = 1; n <= 4; ++n)
      if (!used(UsbApiPortName(model, n), 4)) return UsbApiPortName(model, n);
    return UsbApiPortName(model, 4);
  };
  // 2. Only USB printing printers: the port of the printer's internal id.
  if (in.classCount == 0 && in.apiCount > 0) {
    // With ifaceUsbDevId 10 and ids {3, 12}, the first id in 10..14 is 12, so n is 3. With no id
    // in range, n stays 1.
    int n = 1;
    for (int32_t id : in.apiIds)
      if (id >= in.ifaceUsbDevId && id <= in.ifaceUsbDevId + 4) {
        n = id - in.ifaceUsbDevId + 1;
        break;
      }
    std::u16string candidate = UsbApiPortName(model, n);
    // If that port is taken, ports 1 to 4 are tried in turn. When all four are used, the fourth is
    // kept.
    for (int tried = 1, k = 1; used(candidate, 4) && tried < 5 && k <= 4; ++tried, ++k) candidate = UsbApiPortName(model, k);
    return candidate;
  }
  // 3. Class printers: those of the model.
  const std::u16string base = model.substr(0, model.find(u'('));
  const bool kova = Contains(model, u"(KOVA)");
  std::vector<std::u16string> matching;
  for (const std::u16string& printer : in.classPrinters) {
    const std::u16string head = printer.substr(0, printer.find(u'('));
    if (head == base || (kova && (head == base + u"2" || head == base + u"3"))) matching.push_back(printer);
  }
  auto firstFreeClass = [&](std::u16string* port) {
    for (int n = 1; n <= 4; ++n)
      if (!used(UsbClassPortName(model, n), 3)) {
        *port = UsbClassPortName(model, n);
        return true;
      }
    return false;
  };
  // last keeps the last port seen, free or not, as a fallback for when no port is free.
  auto deviceFree = [&](const std::u16string& printer, std::u16string* port, std::u16string* last) {
    if (!in.devicePorts) return false;
    for (const std::u16string& p : in.devicePorts(printer)) {
      *last = p;
      if (!used(p, 3)) {
        *port = p;
        return true;
      }
    }
    return false;
  };
  std::u16string port, last;
  // With API printers beside the class ones, a free port of a matching printer is preferred;
  // otherwise the first free API port is used.
  if (in.classCount == 0 || in.apiCount > 0) {
    if (in.classMonitor && !matching.empty()) {
      if (firstFreeClass(&port)) return port;
    } else if (!matching.empty() && deviceFree(matching[0], &port, &last)) {
      return port;
    }
    return firstFreeApi();
  }
  // With several matches, the first free class port is used, else the fourth. Without the class
  // monitor, the first printer's free device port is used, else its last one.
  if (matching.size() > 1) {
    if (in.classMonitor) return firstFreeClass(&port) ? port : UsbClassPortName(model, 4);
    if (deviceFree(matching[0], &port, &last)) return port;
    return last;
  }
  std::u16string name = !matching.empty() ? matching[0] : (in.classPrinters.empty() ? u"1" : in.classPrinters[0] + u"1");
  if (in.classMonitor) {
    // The number is the name's last character, or the one before a trailing space. "P80 3 " gives
    // 3 and so TUUSBC_<model>_3; characters outside 1..4 give 1.
    char16_t c = name.empty() ? u'1' : name.back();
    if (c == u' ' && name.size() > 1) c = name[name.size() - 2];
    int n = (c >= u'1' && c <= u'4') ? c - u'0' : 1;
    std::u16string candidate = UsbClassPortName(model, n);
    if (!used(candidate, 3)) return candidate;
    return firstFreeClass(&port) ? port : UsbClassPortName(model, 4);
  }
  if (in.devicePorts) {
    std::vector<std::u16string> ports = in.devicePorts(name);
    if (!ports.empty()) return ports[0];
  }
  return {};
}

}  // namespace setup
