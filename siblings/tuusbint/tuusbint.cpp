// TuUsbInt over the simulated machine's USB devices: the devices on the
// package's own driver ("TUPUSB"), opened by index or internal id, with one
// table of open handles for the process.
#include "siblings/tuusbint/tuusbint.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/devices/usb_devices.h"
#include "siblings/symbol_size/export.h"

// C linkage and default visibility keep these exports reachable under their plain names.
#define TUUSBINT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Timeouts live here per handle. Each open resets them to 0, and SetTimeouts changes them.
struct OpenDevice {
  std::string id;  // the device table's id
  int32_t readTimeout = 0, writeTimeout = 0;
};

// Guards g_open and g_nextHandle only. Reads of the device table run outside it.
std::mutex g_mutex;
std::map<int32_t, OpenDevice> g_open;
int32_t g_nextHandle = 1;

// Matches present devices of kind Api whose service is TUPUSB.
bool OnPackageDriver(const kov::UsbDeviceRecord& d) {
  return d.present && d.kind == kov::UsbDriverKind::Api && d.service == u"TUPUSB";
}

// Opens the first matching device in table order under a fresh handle. Nothing stops one device
// from holding several handles. The table is loaded before the lock is taken.
template <class Match>
int32_t OpenFirst(Match match) {
  for (const kov::UsbDeviceRecord& d : kov::LoadUsbDevices()) {
    if (!OnPackageDriver(d) || !match(d)) continue;
    std::lock_guard<std::mutex> hold(g_mutex);
    const int32_t handle = g_nextHandle++;
    g_open[handle] = OpenDevice{d.id};
    return handle;
  }
  return -1;
}

std::optional<std::string> DeviceOf(int32_t handle) {
  std::lock_guard<std::mutex> hold(g_mutex);
  const auto it = g_open.find(handle);
  if (it == g_open.end()) return std::nullopt;
  return it->second.id;
}

}  // namespace

TUUSBINT_EXPORT int32_t OpenDeviceX(int32_t index) {
  // An index outside 0 to 7 fails without reading the device table.
  if (index < 0 || index > 7) return -1;
  return OpenFirst([index](const kov::UsbDeviceRecord& d) { return d.apiIndex == index; });
}

TUUSBINT_EXPORT int32_t OpenDeviceByInternalID(int32_t internalId) {
  // There is no range check here: any id is compared with each record's internalId.
  return OpenFirst([internalId](const kov::UsbDeviceRecord& d) { return d.internalId == internalId; });
}

TUUSBINT_EXPORT int32_t CloseDevice(int32_t handle) {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_open.erase(handle) ? 1 : 0;
}

// Only an open handle takes timeouts. Otherwise it returns 0 and stores nothing.
TUUSBINT_EXPORT int32_t SetTimeouts(int32_t handle, int32_t readTimeout, int32_t writeTimeout) {
  std::lock_guard<std::mutex> hold(g_mutex);
  const auto it = g_open.find(handle);
  if (it == g_open.end()) return 0;
  it->second.readTimeout = readTimeout;
  it->second.writeTimeout = writeTimeout;
  return 1;
}

TUUSBINT_EXPORT int32_t uWrite(int32_t handle, int32_t pipe, const void* data, int32_t count) {
  const std::optional<std::string> id = DeviceOf(handle);
  // Writes go only on pipe 0. Any other pipe, a closed handle or a negative count gives -1, and
  // success reports the full count.
  if (!id || pipe != 0 || count < 0 || (data == nullptr && count > 0)) return -1;
  return kov::UsbPrinterWrite(*id, data, static_cast<std::size_t>(count)) ? count : -1;
}

TUUSBINT_EXPORT int32_t uRead(int32_t handle, int32_t pipe, void* buffer, int32_t count) {
  const std::optional<std::string> id = DeviceOf(handle);
  // Reads go only on pipe 1. The device call's result is passed back unchanged, so 0 means nothing
  // was waiting.
  if (!id || pipe != 1 || count < 0 || (buffer == nullptr && count > 0)) return -1;
  return static_cast<int32_t>(kov::UsbPrinterRead(*id, buffer, static_cast<std::size_t>(count)));
}

TUUSBINT_EXPORT int32_t GetPrinterInternalID(int32_t handle) {
  const std::optional<std::string> id = DeviceOf(handle);
  if (!id) return -1;
  // Looks the record up again, so a printer removed since it was opened gives -1 even though the
  // handle is still open.
  const std::optional<kov::UsbDeviceRecord> d = kov::LoadUsbDevice(*id);
  return d && d->present ? d->internalId : -1;
}

TUUSBINT_EXPORT int32_t GetDescriptor(int32_t handle, void* buffer, int32_t size) {
  const std::optional<std::string> id = DeviceOf(handle);
  // A closed handle skips the lookup. A missing record fails even when the buffer and size are
  // fine.
  const std::optional<kov::UsbDeviceRecord> d = id ? kov::LoadUsbDevice(*id) : std::nullopt;
  if (!d || buffer == nullptr || size < 0) return -1;
  // bLength, bDescriptorType 1, bcdUSB 2.00, class 0, subclass 0, protocol 0,
  // packet size 64, vendor, product, bcdDevice 1.00, strings 1 2 3, 1 configuration.
  const unsigned char descriptor[18] = {
      18, 1, 0x00, 0x02, 0, 0, 0, 64,
      static_cast<unsigned char>(d->vendorId & 0xFF), static_cast<unsigned char>(d->vendorId >> 8),
      static_cast<unsigned char>(d->productId & 0xFF), static_cast<unsigned char>(d->productId >> 8),
      0x00, 0x01, 1, 2, 3, 1};
  // Copies at most 18 bytes: size 8 gives the first eight bytes (through packet size 64), and size
  // 0 copies nothing and returns 0. Vendor and product go in low byte first, so a vendorId of
  // 0x1234 is stored as 0x34 then 0x12.
  const int32_t n = std::min<int32_t>(size, sizeof descriptor);
  std::copy(descriptor, descriptor + n, static_cast<unsigned char*>(buffer));
  return n;
}

// Each export is paired with its function-pointer type from tuusbint.h.
KOV_SIBLING_EXPORT_TYPE(OpenDeviceX, PFN_OpenDeviceX);
KOV_SIBLING_EXPORT_TYPE(CloseDevice, PFN_CloseDevice);
KOV_SIBLING_EXPORT_TYPE(uWrite, PFN_uWrite);
KOV_SIBLING_EXPORT_TYPE(SetTimeouts, PFN_SetTimeouts);
KOV_SIBLING_EXPORT_TYPE(GetPrinterInternalID, PFN_GetPrinterInternalID);
KOV_SIBLING_EXPORT_TYPE(GetDescriptor, PFN_GetDescriptor);
KOV_SIBLING_EXPORT_TYPE(uRead, PFN_uRead);
KOV_SIBLING_EXPORT_TYPE(OpenDeviceByInternalID, PFN_OpenDeviceByInternalID);
