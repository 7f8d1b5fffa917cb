// The UI plug-in's default DEVMODE for a new printer.
#include "host/unidrv/store/new_printer_devmode.h"

#include "host/unidrv/ui/unidrv_ui_host.h"
#include "platform/kernel/process.h"
#include "platform/spooler/spooler.h"
#include "platform/kernel/wow64.h"

namespace kovhost {

// The spooler asks in its own process: a native one, whatever the caller is.
class SpoolerProcessScope {
 public:
  // Records the caller's identity before switching, so the destructor can restore its exe name and
  // WOW64 flag; the process id stays the caller's throughout.
  SpoolerProcessScope() : m_caller(kov::CurrentProcess()) {
    kov::SetCurrentProcess("spoolsv.exe", m_caller.processId, true, false);
  }
  // Restores the caller when the scope ends, including when the plug-in call throws, since the
  // caught exception leaves the function only after this scope is destroyed.
  ~SpoolerProcessScope() { kov::SetCurrentProcess(m_caller.exeName, m_caller.processId, true, m_caller.wow64); }

 private:
  kov::ProcessIdentity m_caller;
  // Constructed after m_caller and destroyed before it, so its lifetime covers the whole time the
  // spooler identity is set.
  kov::detail::NativePathScope m_native;
};

std::vector<BYTE> UiPluginDefaultDevMode(const std::u16string& printerName) {
  // Every exception from building the host or the plug-in gives an empty vector, the same answer
  // as a driver without a UI plug-in, so callers see one empty result for any failure.
  SpoolerProcessScope spooler;
  try {
    UnidrvUiHost host(printerName, UiHostOptions{});
    IPrintOemUI2* plugin = host.CreatePlugin();
    if (plugin == nullptr) return {};
    std::vector<BYTE> dm = host.DefaultDevMode(plugin);
    // The DEVMODE is already in a vector returned by value, so the plug-in can be released before
    // returning.
    plugin->Release();
    return dm;
  } catch (const std::exception&) {
    return {};
  }
}

int UiPluginDeviceCapabilities(std::u16string_view printerName, WORD capability, std::vector<BYTE>* output,
                               const DEVMODEW* /*devMode*/, const std::vector<kov::Form>* forms) {
  SpoolerProcessScope spooler;
  try {
    UnidrvUiHost host(std::u16string(printerName), UiHostOptions{});
    return host.DeviceCapabilitiesAnswer(capability, output, forms);
  } catch (const std::exception&) {
    // Failure is reported the DeviceCapabilitiesW way, -1 with the last error set, and the error
    // is an invalid printer name whatever the exception was.
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return -1;
  }
}

}  // namespace kovhost
