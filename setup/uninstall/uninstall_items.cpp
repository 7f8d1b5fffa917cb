// The uninstaller's list: what of the machine belongs to the package, by the
// package's "DRVCONFIG\Uninstall.ini".
#include "setup/uninstall/uninstall_service.h"

#include <cstring>

#include "platform/base/strings.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/shell/shell_files.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/spooler.h"
#include "setup/app/machine_check.h"
#include "setup/app/printer_reads.h"
#include "setup/app/setup_shared.h"

namespace setup {

namespace {
// A printer whose private record carries this mark is another maker's.
constexpr char kPrivateMark[] = "MDTN";
}  // namespace

// Reads one key of the package's DRVCONFIG\Uninstall.ini, giving the fallback when the key is
// absent. The buffer has size+1 zeroed units but the profile call is told size, so a value keeps
// at most size-1 units and any longer value comes back cut.
std::u16string CUninstallService::UninstallIni(const char16_t* section, const char16_t* key, const char16_t* fallback,
                                               DWORD size) {
  std::vector<WCHAR> buf(size + 1, 0);
  const std::u16string file = ExePath(u"DRVCONFIG\\Uninstall.ini");
  GetPrivateProfileStringW(section, key, fallback, buf.data(), size, file.c_str());
  return Text(buf.data());
}

// Returns an empty string when the list file is readable and both lists are whole. Otherwise it
// returns a line naming the first problem found: unreadable file, missing file, a bad count, then
// a missing numbered name.
std::u16string CUninstallService::ListFileProblem() {
  const std::u16string file = ExePath(u"DRVCONFIG\\Uninstall.ini");
  if (const auto unreadable = UnreadablePackageFiles({file}); !unreadable.empty())
    return kov::Utf8ToUtf16(unreadable.front().why);
  if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return u"No such file";
  const struct {
    const char16_t* section;
    const char16_t* count;
    const char16_t* name;
  } lists[] = {{u"TUPRINTER", u"PRINTERNUM", u"PRINTERNAME"}, {u"TUMONITOR", u"MonitorNUM", u"MONITORNAME"}};
  for (const auto& list : lists) {
    // Read with 16 units and an empty fallback, so an absent count shows as empty rather than as
    // zero.
    const std::u16string text = UninstallIni(list.section, list.count, u"", 16);
    const std::u16string where = u"[" + std::u16string(list.section) + u"] " + list.count;
    if (text.empty()) return where + u" is missing";
    // Short-circuiting keeps stoi to at most four digits, so it cannot throw. For example, "12345"
    // fails on length, "-1" or "3a" fail on the digit test, and "5000" passes both but fails the
    // 4095 limit. A count of "0" is valid and checks no names.
    if (text.size() > 4 || text.find_first_not_of(u"0123456789") != std::u16string::npos ||
        std::stoi(kov::Utf16ToUtf8(text)) > 4095)
      return where + u"=" + text + u": not a count from 0 to 4095";
    const int count = std::stoi(kov::Utf16ToUtf8(text));
    // Names are numbered from 1, so a count of 2 needs NAME1 and NAME2.
    for (int n = 1; n <= count; ++n) {
      const std::u16string key = list.name + Number(n);
      if (UninstallIni(list.section, key.c_str(), u"", 256).empty())
        return u"[" + std::u16string(list.section) + u"] " + key + u" is missing (" + list.count + u"=" + text + u")";
    }
  }
  return std::u16string();
}

// True only when the printer opens, its level-2 record and DEVMODE are present, no private mark is
// found, and its driver name contains one of the listed names. Any failure reads as "not the
// package's".
bool CUninstallService::IsUninstallPrinter(const std::u16string& printerName) {
  HANDLE h = OpenPrinterAllAccess(printerName);
  if (h == nullptr) return false;
  const std::vector<BYTE> buf = PrinterLevel(h, 2);
  ClosePrinter(h);
  if (buf.empty()) return false;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  const DEVMODEW* dm = info->pDevMode;
  if (dm == nullptr) return false;
  // Bytes 4 to 7 of the private part, read only when the private part holds
  // them.
  char mark[5] = {};
  // The private part starts at dmSize past the DEVMODE. Its bytes 4 to 7 exist only when
  // dmDriverExtra is at least 8. The fifth zero byte of mark keeps strcmp within the array.
  if (dm->dmDriverExtra >= 8) std::memcpy(mark, reinterpret_cast<const BYTE*>(dm) + dm->dmSize + 4, 4);
  const bool marked = std::strcmp(mark, kPrivateMark) == 0;
  const std::u16string driver = Text(info->pDriverName);
  const int count = static_cast<int>(GetPrivateProfileIntW(u"TUPRINTER", u"PRINTERNUM", 0,
                                                           ExePath(u"DRVCONFIG\\Uninstall.ini").c_str()));
  // A missing count reads 0 and skips the loop. The n < 4096 cap matches the range that
  // ListFileProblem accepts.
  for (int n = 1; n <= count && n < 4096; ++n) {
    // A missing entry reads "0", which every driver name with a 0 contains.
    const std::u16string entry = UninstallIni(u"TUPRINTER", (u"PRINTERNAME" + Number(n)).c_str(), u"0", 256);
    if (Contains(driver, entry) && !marked) return true;
  }
  return false;
}

// Same test as for printers, by name containment, with no mark check.
bool CUninstallService::IsUninstallMonitor(const std::u16string& monitorName) {
  const int count = static_cast<int>(GetPrivateProfileIntW(u"TUMONITOR", u"MonitorNUM", 0,
                                                           ExePath(u"DRVCONFIG\\Uninstall.ini").c_str()));
  for (int n = 1; n <= count && n < 4096; ++n)
    if (Contains(monitorName, UninstallIni(u"TUMONITOR", (u"MONITORNAME" + Number(n)).c_str(), u"0", 256)))
      return true;
  return false;
}

// Printers go first because AddLeftovers skips names already in m_items. The first EnumMonitorsW
// call only sizes the buffer, and a zero size counts as a failed enumeration.
void CUninstallService::FillList() {
  m_items.clear();
  for (const auto& [name, port] : LocalPrinters())
    if (IsUninstallPrinter(name)) m_items.push_back({UninstallItemKind::Printer, name, false});
  AddLeftovers();
  DWORD needed = 0, count = 0;
  EnumMonitorsW(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed ? needed : 1);
  std::vector<std::u16string> monitors;
  const bool enumerated = needed && EnumMonitorsW(nullptr, 1, buf.data(), needed, &needed, &count);
  if (enumerated) {
    const auto* m = reinterpret_cast<const MONITOR_INFO_1W*>(buf.data());
    for (DWORD i = 0; i < count; ++i) {
      monitors.push_back(Text(m[i].pName));
      if (IsUninstallMonitor(monitors.back())) m_items.push_back({UninstallItemKind::Monitor, monitors.back(), false});
    }
  }
  // Only a known list of monitors tells which are gone.
  if (enumerated) AddMonitorFileItems(monitors);
  const std::u16string programFiles = GetProgramFilesDir();
  if (!programFiles.empty() &&
      GetFileAttributesW((programFiles + kStatusMonitorFolder + kStatusMonitorProgram).c_str()) != INVALID_FILE_ATTRIBUTES)
    m_items.push_back({UninstallItemKind::StatusMonitor, kStatusMonitorItem, false});
  // Each fill restarts the message lines.
  m_messages.clear();
  AddLine(u"IDS_SELECTPRN1");
  // Any USB port monitor in the list clears m_bUsbDriverRemovable. Nothing here sets it back to
  // true.
  for (const UninstallItem& i : m_items)
    if (IsUsbPortMonitor(i)) m_bUsbDriverRemovable = false;
}

// Only Monitor items count; MonitorFiles items with USB in their names do not.
bool CUninstallService::IsUsbPortMonitor(const UninstallItem& item) {
  return item.kind == UninstallItemKind::Monitor && Contains(item.name, u"USB");
}

void CUninstallService::CheckAll() {
  for (UninstallItem& i : m_items) i.checked = true;
}

}  // namespace setup
