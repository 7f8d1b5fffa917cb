// Tranzo over the simulated machine's USB devices: the devices on the USB
// printer class driver ("usbprint"), listed and opened by their names, with
// one table of open handles for the process.
#include "siblings/tranzo/tranzo.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/devices/usb_devices.h"
#include "siblings/symbol_size/export.h"

// Exports get C linkage and default visibility, so callers find them under their plain names even
// when the rest of the library is built with hidden symbols.
#define TRANZO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One entry per open handle. It keeps only the device's id, so every write and read looks the
// device up in the table again by that id.
struct OpenDevice {
  std::string id;  // the device table's id
  // A handle starts in split mode 1 until SetSplitASB changes it.
  int32_t splitMode = 1;
};

// Guards g_open, g_nextHandle and both timeouts. Every export that touches them takes it.
std::mutex g_mutex;
std::map<int32_t, OpenDevice> g_open;
// Handles count up from 1 and none is given out twice, so a closed handle stays invalid; -1 is
// left for failure.
int32_t g_nextHandle = 1;
int32_t g_readTimeout = 0, g_writeTimeout = 0;

// Only present devices bound to the class driver count. Absent devices, or ones on another driver,
// are neither listed nor opened.
bool OnClassDriver(const kov::UsbDeviceRecord& d) {
  return d.present && d.kind == kov::UsbDriverKind::Class && d.service == u"usbprint";
}

// Returns a copy of the id taken under the lock, so the USB call that follows runs without the
// lock and keeps its id even if the handle is closed meanwhile.
std::optional<std::string> DeviceOf(int32_t handle) {
  std::lock_guard<std::mutex> hold(g_mutex);
  const auto it = g_open.find(handle);
  if (it == g_open.end()) return std::nullopt;
  return it->second.id;
}

}  // namespace

TRANZO_EXPORT int32_t EnumUSBPrinter(char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return -1;
  std::string list;
  int32_t count = 0;
  // Each call reads the device table afresh, so the list follows devices plugged or removed since
  // the last call.
  for (const kov::UsbDeviceRecord& d : kov::LoadUsbDevices()) {
    if (!OnClassDriver(d)) continue;
    list += d.className + "@";
    ++count;
  }
  // The list and its terminating zero must both fit. Two entries "P 1" and "P 2" make "P 1@P 2@",
  // 8 characters, so size 9 succeeds and size 8 gives -2 with an empty text.
  if (list.size() + 1 > static_cast<std::size_t>(size)) {
    buffer[0] = '\0';
    return -2;
  }
  std::memcpy(buffer, list.c_str(), list.size() + 1);
  return count;
}

TRANZO_EXPORT int32_t OpenUSBPrinter(const char* deviceName) {
  if (deviceName == nullptr) return -1;
  for (const kov::UsbDeviceRecord& d : kov::LoadUsbDevices()) {
    // The entry must match the whole name exactly. The first present class printer with that name
    // wins, and the same device may be opened under several handles.
    if (!OnClassDriver(d) || d.className != deviceName) continue;
    std::lock_guard<std::mutex> hold(g_mutex);
    const int32_t handle = g_nextHandle++;
    g_open[handle] = OpenDevice{d.id};
    return handle;
  }
  return -1;
}

TRANZO_EXPORT int32_t CloseUSBPrinter(int32_t handle) {
  std::lock_guard<std::mutex> hold(g_mutex);
  // erase returns how many entries it removed, so an unknown or already closed handle gives 0.
  return g_open.erase(handle) ? 1 : 0;
}

TRANZO_EXPORT int32_t SetTimeout(int32_t readTimeout, int32_t writeTimeout) {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_readTimeout = readTimeout;
  g_writeTimeout = writeTimeout;
  return 1;
}

TRANZO_EXPORT int32_t SetSplitASB(int32_t handle, int32_t mode) {
  std::lock_guard<std::mutex> hold(g_mutex);
  const auto it = g_open.find(handle);
  if (it == g_open.end()) return 0;
  it->second.splitMode = mode;
  return 1;
}

TRANZO_EXPORT int32_t TranzoSplitMode(int32_t handle) {
  std::lock_guard<std::mutex> hold(g_mutex);
  const auto it = g_open.find(handle);
  return it == g_open.end() ? -1 : it->second.splitMode;
}

TRANZO_EXPORT int32_t WriteUSBPrinter(int32_t handle, const void* data, int32_t count,
                                      int32_t* written) {
  if (written) *written = 0;
  const std::optional<std::string> id = DeviceOf(handle);
  // A zero count with null data passes these checks and still goes to the device.
  if (!id || count < 0 || (data == nullptr && count > 0)) return 0;
  if (!kov::UsbPrinterWrite(*id, data, static_cast<std::size_t>(count))) return 0;
  if (written) *written = count;
  return 1;
}

TRANZO_EXPORT int32_t ReadUSBPrinter(int32_t handle, void* buffer, int32_t count, int32_t* read) {
  if (read) *read = 0;
  const std::optional<std::string> id = DeviceOf(handle);
  if (!id || count < 0 || (buffer == nullptr && count > 0)) return 0;
  const long n = kov::UsbPrinterRead(*id, buffer, static_cast<std::size_t>(count));
  // Zero and negative results both return 0 with *read left at 0, so "nothing to read" and a
  // failed read look the same.
  if (n <= 0) return 0;
  if (read) *read = static_cast<int32_t>(n);
  return 1;
}

// Each export is paired with its function-pointer type from tranzo.h.
KOV_SIBLING_EXPORT_TYPE(EnumUSBPrinter, PFN_EnumUSBPrinter);
KOV_SIBLING_EXPORT_TYPE(OpenUSBPrinter, PFN_OpenUSBPrinter);
KOV_SIBLING_EXPORT_TYPE(WriteUSBPrinter, PFN_WriteUSBPrinter);
KOV_SIBLING_EXPORT_TYPE(CloseUSBPrinter, PFN_CloseUSBPrinter);
KOV_SIBLING_EXPORT_TYPE(SetTimeout, PFN_SetTimeout);
KOV_SIBLING_EXPORT_TYPE(ReadUSBPrinter, PFN_ReadUSBPrinter);
KOV_SIBLING_EXPORT_TYPE(SetSplitASB, PFN_SetSplitASB);
KOV_SIBLING_EXPORT_TYPE(TranzoSplitMode, PFN_TranzoSplitMode);
