// The package's USB device driver: whether it is there, and its removal.
#include "setup/uninstall/uninstall_service.h"

#include "platform/devices/setupapi.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/files.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sysinfo.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "setup/app/printer_reads.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/usb/usb_detect.h"

namespace setup {

namespace {
// The registry key whose Owners value names the INF that owns the package's driver file;
// RemoveUsbDriver reads it, on Windows 10 only, to find the INF to uninstall.
constexpr char16_t kLockdownKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\PnpLockdownFiles\\%SystemRoot%/System32/Drivers/TUPUSB.sys";

// Whether a plugged-in USB printer runs on the package's USB device driver.
bool UsbPrinterOnDriver() {
  // Only the first count decides: a plugged-in printer counted there runs on the device driver,
  // while the second count is filled and ignored.
  int32_t api = 0, cls = 0;
  ClassifyUsbPrinters(&api, &cls);
  return api != 0;
}

}  // namespace

bool CUninstallService::UsbDriverFilePresent() {
  const std::u16string drivers = GetSystemDir() + u"\\drivers\\";
  bool present = false;
  // When the guard cannot turn redirection off, the driver file counts as absent rather than being
  // looked for in the wrong folder.
  CRedirectionOff off;
  if (!off.Ready()) return false;
  // Either of the two file names is enough to count the driver as present.
  for (const char16_t* f : {u"TUPUSB.sys", u"BULKUSB.sys"})
    if (GetFileAttributesW((drivers + f).c_str()) != INVALID_FILE_ATTRIBUTES) present = true;
  // The guard must also turn redirection back on; when it cannot, the answer is false even though
  // a file was found.
  return off.Revert() && present;
}

bool CUninstallService::IsUsbDriverInstalled() { return UsbDriverFilePresent() && UsbPrinterOnDriver(); }

bool CUninstallService::UsbDriverCheckEnabled() { return UsbDriverHeldBy() == UsbDriverHold::kOffered; }

// The checks run in this order, so the first one that fails is the reason reported; after a
// removal, the cleared m_bUsbDriverRemovable makes the answer kUsbMonitorListed.
CUninstallService::UsbDriverHold CUninstallService::UsbDriverHeldBy() {
  if (!UsbDriverFilePresent()) return UsbDriverHold::kNotInstalled;
  if (!UsbPrinterOnDriver()) return UsbDriverHold::kNoPrinterOnIt;
  return m_bUsbDriverRemovable ? UsbDriverHold::kOffered : UsbDriverHold::kUsbMonitorListed;
}

bool CUninstallService::RemoveUsbDriver() {
  AddLine(u"IDS_DELETING3");
  // The package's own class-driver installer, from the program's folder.
  const std::u16string installer = ExePath(IsWow64() ? u"W64\\Install.exe" : u"W32\\Install.exe");
  // ShellExecuteW returns once the installer is launched; the run does not wait for it, and the
  // Sleep below is the only pause.
  ShellExecuteW(nullptr, nullptr, installer.c_str(), u"22", nullptr, SW_SHOWNORMAL);
  DWORD major = 0, minor = 0;
  RtlGetNtVersionNumbers(&major, &minor, nullptr);
  // Windows 10 and 11 both report 10.0, and only there is the driver's OEM INF also uninstalled.
  if (major == 10 && minor == 0) {
    CSetupLogger& log = GetSetupLogger();
    std::u16string inf;
    HKEY h = nullptr;
    // The write rights are masked out, so the key is opened for reading only.
    LSTATUS r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLockdownKey, 0, CSetupRegKey::AccessMask() & ~KEY_WRITE, &h);
    if (r != ERROR_SUCCESS) {
      log.Error(u"-----------------err = %d;", static_cast<int>(r));
    } else {
      WCHAR owners[512] = {};
      // The size leaves two characters unread, so the zeroed buffer stays null-terminated even
      // when the value fills it: 1024 bytes less 4 lets 510 characters in.
      DWORD size = sizeof owners - 2 * sizeof(WCHAR), type = 0;
      r = RegQueryValueExW(h, u"Owners", nullptr, &type, reinterpret_cast<LPBYTE>(owners), &size);
      RegCloseKey(h);
      if (r != ERROR_SUCCESS) log.Error(u"++++++++++++++++++++err = %d;", static_cast<int>(r));
      else inf = Text(owners);
    }
    // A missing key or value leaves inf empty, which ends the run with the same failure line as a
    // failed uninstall.
    if (inf.empty() || !SetupUninstallOEMInfW(inf.c_str(), SUOI_FORCEDELETE, nullptr)) {
      log.Error(u"UninstallWin10DeviceDrv failed. SetupUninstallOEMInf err = %d;cInfName %s",
                static_cast<int>(GetLastError()), inf.c_str());
      AddLine(u"IDS_DRV_FAILED1");
      return false;
    }
  }
  Sleep(1000);
  // From here on, UsbDriverCheckEnabled answers false, so the driver is not offered for removal
  // again.
  m_bUsbDriverRemovable = false;
  AddLine(u"IDS_DRV_SUCCESS1");
  AddLine(u"IDS_DRV_SUCCESS2");
  // The USB poller has nothing left to talk to.
  if (onUsbDriverRemoved) onUsbDriverRemoved();
  return true;
}

}  // namespace setup
