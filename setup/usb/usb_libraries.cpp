// The TuUsbInt and Tranzo bindings: loading, the current device, chunked
// writes, enumeration and the two printer commands.
#include "setup/usb/usb_libraries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/kernel/loader.h"
#include "setup/usb/usb_services.h"

namespace {

constexpr std::size_t kWritePiece = 1024;  // the driver's largest bulk transfer
constexpr int kDeviceIndices = 8;          // TuUsbInt indices 0 to 7
constexpr int32_t kCommandTimeout = 1000;  // ms
// Six characters long, which is why OpenByName reads the device index at name[6].
constexpr char kDevicePrefix[] = "TUUSB-";

// Resolves each export in order into its pointer; all or nothing.
template <class... Pointers>
bool ResolveAll(HMODULE module, std::pair<const char*, Pointers*>... exports) {
  // ok turns false at the first export that does not resolve; that slot is still written with
  // null, and every later slot is skipped and keeps its nullptr initializer. The comma fold calls
  // one in argument order.
  bool ok = true;
  auto one = [&](const char* name, auto* slot) {
    if (!ok) return;
    FARPROC p = GetProcAddress(module, name);
    if (p == nullptr) ok = false;
    *slot = reinterpret_cast<std::remove_pointer_t<decltype(slot)>>(p);
  };
  (one(exports.first, exports.second), ...);
  return ok;
}

}  // namespace

// The printer takes the id as n - 1, so ids 1 to 8 go out as 0 to 7. For n = 3 the text form fills
// %d with 2, and any other commandForm gives the binary form: 4 prefix bytes, 4 code bytes, a
// space and the byte 2, 10 bytes in all.
std::string SetPrinterIdCommand(int n, int commandForm) {
  if (n < 1 || n > 8) return std::string();
  if (commandForm == kSetIdTextForm) {
    char text[64];
    std::snprintf(text, sizeof text, kSetIdTextFormat, n - 1);
    return text;
  }
  std::string bytes(reinterpret_cast<const char*>(kSetIdBinaryPrefix), sizeof kSetIdBinaryPrefix);
  bytes.append(reinterpret_cast<const char*>(kSetIdCode), sizeof kSetIdCode);
  bytes += ' ';
  bytes += static_cast<char>(n - 1);
  return bytes;
}

// ---- TuUsbInt ----

CTuUsbIntDll& CTuUsbIntDll::Instance() {
  // A function-local static, loaded on the first call and freed by the destructor at exit; a
  // failed load is not retried.
  static CTuUsbIntDll binding(UsbProgramPath(u"Resource\\TuUsbInt.dll"));
  return binding;
}

CTuUsbIntDll::CTuUsbIntDll(const std::u16string& libraryPath) {
  m_module = LoadLibraryW(libraryPath.c_str());
  // When the library did not load, m_bound stays false and every operation fails at its guard.
  if (m_module == nullptr) return;
  m_bound = ResolveAll(m_module, std::pair{"OpenDeviceX", &m_OpenDeviceX},
                       std::pair{"CloseDevice", &m_CloseDevice}, std::pair{"uWrite", &m_uWrite},
                       std::pair{"SetTimeouts", &m_SetTimeouts},
                       std::pair{"GetPrinterInternalID", &m_GetPrinterInternalID},
                       std::pair{"GetDescriptor", &m_GetDescriptor}, std::pair{"uRead", &m_uRead},
                       std::pair{"OpenDeviceByInternalID", &m_OpenDeviceByInternalID});
  // A partial binding frees the library and clears m_module, so the destructor does not free it a
  // second time.
  if (!m_bound) {
    FreeLibrary(m_module);
    m_module = nullptr;
  }
}

CTuUsbIntDll::~CTuUsbIntDll() {
  if (m_module) FreeLibrary(m_module);
}

int32_t CTuUsbIntDll::OpenByName(const char* name) {
  if (!m_bound || name == nullptr) return 0;
  const char* found = std::strstr(name, kDevicePrefix);
  // The index is the one character right after a leading "TUUSB-".
  if (found == nullptr || std::strlen(name) <= 6 || name[6] < '0' ||
      name[6] >= '0' + kDeviceIndices)
    return 0;
  // m_handle takes the library's result even when it is -1, so a failed open also replaces the
  // current handle. "TUUSB-3" opens index 3, and "TUUSB-8" is rejected above.
  m_handle = m_OpenDeviceX(name[6] - '0');
  if (m_handle == -1) return 0;
  return m_handle;
}

bool CTuUsbIntDll::Close() {
  if (!m_bound || m_handle == -1) return false;
  return m_CloseDevice(m_handle) != 0;
}

bool CTuUsbIntDll::SetTimeouts(int32_t milliseconds) {
  if (!m_bound || m_handle == -1) return false;
  // Both timeout arguments get the same value, and the library's result is not checked.
  m_SetTimeouts(m_handle, milliseconds, milliseconds);
  return true;
}

bool CTuUsbIntDll::Write(const void* data, std::size_t length) {
  if (!m_bound || m_handle == -1) return false;
  const auto* p = static_cast<const BYTE*>(data);
  // 2500 bytes go out as 1024, 1024 and 452. A negative result answers false after the earlier
  // pieces were already sent; a length of 0 sends nothing and answers true.
  for (std::size_t done = 0; done < length;) {
    const std::size_t piece = std::min(kWritePiece, length - done);
    if (m_uWrite(m_handle, 0, p + done, static_cast<int32_t>(piece)) < 0) return false;
    done += piece;
  }
  return true;
}

bool CTuUsbIntDll::Read(void* buffer, int32_t maximum, int32_t* count) {
  if (!m_bound || m_handle == -1) return false;
  // Only -1 is failure; any other value, 0 included, is stored as the count.
  const int32_t n = m_uRead(m_handle, 1, buffer, maximum);
  if (n == -1) return false;
  if (count) *count = n;
  return true;
}

int32_t CTuUsbIntDll::GetInternalId() {
  if (!m_bound || m_handle == -1) return 0;
  const int32_t id = m_GetPrinterInternalID(m_handle);
  // The library's -1 becomes 0, so callers test one value for unknown.
  return id == -1 ? 0 : id;
}

int CTuUsbIntDll::Enumerate(std::string* names, int32_t* ids, std::size_t idCapacity) {
  // Cleared even when the binding is incomplete, so a failed call leaves an empty list.
  if (names) names->clear();
  if (!m_bound) return 0;
  int count = 0;
  for (int index = 0; index < kDeviceIndices; ++index) {
    // Each index is probed on a temporary handle closed below; m_handle is not touched.
    const int32_t handle = m_OpenDeviceX(index);
    if (handle == -1) continue;
    // Ids past idCapacity are not stored, but count still rises, so the answer can exceed
    // idCapacity.
    if (ids && static_cast<std::size_t>(count) < idCapacity)
      ids[count] = m_GetPrinterInternalID(handle);
    // Devices at indices 0 and 5 give "TUUSB-0@TUUSB-5@" and an answer of 2.
    if (names) *names += kDevicePrefix + std::to_string(index) + "@";
    m_CloseDevice(handle);
    ++count;
  }
  return count;
}

bool CTuUsbIntDll::SendCommand(int32_t internalId, const std::string& command) {
  // An empty command, such as SetPrinterIdCommand's answer for an id outside 1 to 8, fails before
  // any device is opened.
  if (!m_bound || command.empty()) return false;
  const int32_t handle = m_OpenDeviceByInternalID(internalId);
  if (handle == -1) return false;
  // The command has a handle of its own, a 1000 ms timeout and one unchunked write, so the current
  // device and its timeouts stay as they were.
  m_SetTimeouts(handle, kCommandTimeout, kCommandTimeout);
  const int32_t written =
      m_uWrite(handle, 0, command.data(), static_cast<int32_t>(command.size()));
  m_CloseDevice(handle);
  return written > 0;
}

bool CTuUsbIntDll::SwitchLanguage(int32_t internalId) {
  return SendCommand(internalId, std::string(reinterpret_cast<const char*>(kSwitchToKovaCommand),
                                             sizeof kSwitchToKovaCommand));
}

bool CTuUsbIntDll::SetPrinterId(int n, int commandForm, int32_t internalId) {
  return SendCommand(internalId, SetPrinterIdCommand(n, commandForm));
}

// ---- Tranzo ----

CTranzoDll& CTranzoDll::Instance() {
  static CTranzoDll binding(UsbProgramPath(u"Resource\\Tranzo.dll"));
  return binding;
}

CTranzoDll::CTranzoDll(const std::u16string& libraryPath) {
  m_module = LoadLibraryW(libraryPath.c_str());
  if (m_module == nullptr) return;
  m_bound = ResolveAll(m_module, std::pair{"EnumUSBPrinter", &m_EnumUSBPrinter},
                       std::pair{"OpenUSBPrinter", &m_OpenUSBPrinter},
                       std::pair{"WriteUSBPrinter", &m_WriteUSBPrinter},
                       std::pair{"CloseUSBPrinter", &m_CloseUSBPrinter},
                       std::pair{"SetTimeout", &m_SetTimeout},
                       std::pair{"ReadUSBPrinter", &m_ReadUSBPrinter},
                       std::pair{"SetSplitASB", &m_SetSplitASB});
  if (!m_bound) {
    FreeLibrary(m_module);
    m_module = nullptr;
  }
}

CTranzoDll::~CTranzoDll() {
  if (m_module) FreeLibrary(m_module);
}

int32_t CTranzoDll::EnumUSBPrinter(char* buffer, int32_t size) {
  if (!m_bound || buffer == nullptr || size <= 0) return -1;
  return m_EnumUSBPrinter(buffer, size);
}

bool CTranzoDll::PrinterList(std::string* list) {
  list->assign(kPrinterListBytes, '\0');
  // The library gets one byte less than the buffer, so the last byte stays '\0' and the text is
  // always terminated.
  if (EnumUSBPrinter(list->data(), kPrinterListBytes - 1) < 0) {
    list->clear();
    return false;
  }
  // Trims the zero padding: a list of 14 characters leaves the string at size 14.
  list->resize(std::strlen(list->c_str()));
  return true;
}

int32_t CTranzoDll::Open(const char* deviceName) {
  if (!m_bound || deviceName == nullptr) return -1;
  // m_handle is stored even when it is -1; split mode is set only for a handle other than -1 and
  // 0.
  m_handle = m_OpenUSBPrinter(deviceName);
  if (m_handle != -1 && m_handle != 0) m_SetSplitASB(m_handle, 0);
  return m_handle;
}

bool CTranzoDll::Close() {
  if (!m_bound || m_handle == -1) return false;
  return m_CloseUSBPrinter(m_handle) != 0;
}

bool CTranzoDll::SetTimeouts(int32_t milliseconds) {
  if (!m_bound) return false;
  // SetTimeout takes no handle, so this checks only the binding and works with no device open.
  m_SetTimeout(milliseconds, milliseconds);
  return true;
}

bool CTranzoDll::Write(const void* data, std::size_t length, int32_t* written) {
  // The library takes an int32_t length, so longer data is refused rather than cut.
  if (!m_bound || m_handle == -1 || length > INT32_MAX) return false;
  int32_t n = 0;
  const bool ok = m_WriteUSBPrinter(m_handle, data, static_cast<int32_t>(length), &n) != 0;
  if (written) *written = n;
  return ok;
}

bool CTranzoDll::Read(void* buffer, int32_t length, int32_t* count) {
  if (!m_bound || m_handle == -1) return false;
  int32_t n = 0;
  // The second read runs only when the first answers 0; its n is the one reported.
  if (m_ReadUSBPrinter(m_handle, buffer, length, &n) == 0 &&
      m_ReadUSBPrinter(m_handle, buffer, length, &n) == 0)
    return false;
  if (count) *count = n;
  return true;
}

bool CTranzoDll::SendCommand(const char* deviceName, const std::string& command) {
  if (!m_bound || deviceName == nullptr || command.empty()) return false;
  const int32_t handle = m_OpenUSBPrinter(deviceName);
  if (handle == -1) return false;
  m_SetTimeout(kCommandTimeout, kCommandTimeout);
  int32_t written = 0;
  // The write's own result is ignored; success is judged only by a positive written count.
  m_WriteUSBPrinter(handle, command.data(), static_cast<int32_t>(command.size()), &written);
  m_CloseUSBPrinter(handle);
  return written > 0;
}

bool CTranzoDll::SwitchLanguage(const char* deviceName) {
  return SendCommand(deviceName, std::string(reinterpret_cast<const char*>(kSwitchToKovaCommand),
                                             sizeof kSwitchToKovaCommand));
}

bool CTranzoDll::SetPrinterId(const char* deviceName, int n, int commandForm) {
  return SendCommand(deviceName, SetPrinterIdCommand(n, commandForm));
}
