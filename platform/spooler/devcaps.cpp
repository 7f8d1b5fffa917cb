// DeviceCapabilitiesW, answered by the handler registered for the printer.
#include "platform/spooler/devcaps.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/strings.h"

namespace {

struct Registration {
  std::u16string printer;
  kov::DeviceCapabilitiesHandler handler;
  const void* owner;
};

std::mutex& HandlersLock() {
  static std::mutex lock;
  return lock;
}

std::atomic<kov::DeviceCapabilitiesProvider> g_provider{nullptr};

std::vector<Registration>& Handlers() {
  static std::vector<Registration> handlers;
  return handlers;
}

}  // namespace

int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR, WORD fwCapability, LPWSTR pOutput,
                        const DEVMODEW* pDevMode) {
  kov::DeviceCapabilitiesHandler handler;
  {
    std::lock_guard<std::mutex> guard(HandlersLock());
    const std::u16string_view name(pDevice ? pDevice : u"", kov::U16Len(pDevice));
    for (const Registration& r : Handlers())
      if (kov::U16EqualNoCase(r.printer, name)) handler = r.handler;
  }
  if (!handler) {
    if (const kov::DeviceCapabilitiesProvider provider = g_provider.load())
      return provider(std::u16string_view(pDevice ? pDevice : u"", kov::U16Len(pDevice)), fwCapability, pOutput,
                      pDevMode);
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return -1;
  }
  // Called outside the lock: the handler may ask again for another capability.
  return handler(fwCapability, pOutput, pDevMode);
}

namespace kov {

void SetDeviceCapabilitiesProvider(DeviceCapabilitiesProvider provider) { g_provider = provider; }

void SetDeviceCapabilitiesHandler(std::u16string_view printerName, DeviceCapabilitiesHandler handler,
                                  const void* owner) {
  std::lock_guard<std::mutex> guard(HandlersLock());
  std::vector<Registration>& all = Handlers();
  std::erase_if(all,
                [&](const Registration& r) { return r.owner == owner && U16EqualNoCase(r.printer, printerName); });
  if (handler) all.push_back({std::u16string(printerName), std::move(handler), owner});
}

}  // namespace kov
