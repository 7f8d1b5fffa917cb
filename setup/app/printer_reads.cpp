// Readers of the spooler's records.
#include "setup/app/printer_reads.h"

#include "platform/base/strings.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/printer_list.h"
#include "platform/spooler/spooler.h"

namespace setup {

// A null pointer gives an empty text; otherwise the text runs up to its terminating NUL.
std::u16string Text(LPCWSTR s) { return s ? std::u16string(s, kov::U16Len(s)) : std::u16string(); }

// Through std::to_string, so a negative keeps its sign: -5 gives "-5".
std::u16string Number(int n) { return kov::Utf8ToUtf16(std::to_string(n)); }

std::vector<BYTE> PrinterLevel(HANDLE printer, DWORD level) {
  DWORD needed = 0;
  // Size query: with a null buffer the call only reports the bytes it needs in needed, and its
  // result is ignored.
  GetPrinterW(printer, level, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed, 0);
  // A needed of zero means the size query failed, so no second call is made.
  if (needed == 0 || !GetPrinterW(printer, level, buf.data(), needed, &needed)) buf.clear();
  return buf;
}

bool FindLocalPort(const std::u16string& port, std::u16string* monitor) {
  DWORD needed = 0, count = 0;
  // The same two-call pattern; the count reported by the second call bounds the loop below.
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed, 0);
  if (!EnumPortsW(nullptr, 2, buf.data(), needed, &needed, &count)) return false;
  const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(buf.data());
  for (DWORD i = 0; i < count; ++i)
    if (kov::U16EqualNoCase(Text(ports[i].pPortName), port)) {
      if (monitor) *monitor = Text(ports[i].pMonitorName);
      return true;
    }
  return false;
}

std::vector<BYTE> DriverLevel(HANDLE printer, DWORD level) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, level, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed, 0);
  if (needed == 0 || !GetPrinterDriverW(printer, nullptr, level, buf.data(), needed, &needed)) buf.clear();
  return buf;
}

HANDLE OpenPrinterAllAccess(const std::u16string& name) {
  std::u16string n = name;
  // OpenPrinterW takes a non-const name pointer, hence the local copy n.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  return OpenPrinterW(n.data(), &h, &all) ? h : nullptr;
}

std::vector<std::pair<std::u16string, std::u16string>> LocalPrinters() {
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed ? needed : 1);
  std::vector<std::pair<std::u16string, std::u16string>> out;
  // A needed of zero means no printers or a failed query; either gives an empty list.
  if (!needed || !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, buf.data(), needed, &needed, &count)) return out;
  const auto* p = reinterpret_cast<const PRINTER_INFO_5W*>(buf.data());
  // A null name or port becomes an empty text through Text.
  for (DWORD i = 0; i < count; ++i) out.push_back({Text(p[i].pPrinterName), Text(p[i].pPortName)});
  return out;
}

}  // namespace setup
