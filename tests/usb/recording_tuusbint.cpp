// A TuUsbInt that notes every call it gets and opens one device only (index
// 2, handle 102): a test binds the installer to it and reads the calls back
// through "RecordedCalls", to see what reaches the library and what not.
#include <cstdint>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr int32_t kOnlyIndex = 2;
constexpr int32_t kOnlyHandle = 102;
std::string g_calls;
void Note(const char* call, int32_t argument) { g_calls += std::string(call) + "(" + std::to_string(argument) + ")\n"; }
}  // namespace

EXPORT int32_t OpenDeviceX(int32_t index) {
  Note("OpenDeviceX", index);
  return index == kOnlyIndex ? kOnlyHandle : -1;
}
EXPORT int32_t OpenDeviceByInternalID(int32_t internalId) {
  Note("OpenDeviceByInternalID", internalId);
  return -1;
}
EXPORT int32_t CloseDevice(int32_t handle) {
  Note("CloseDevice", handle);
  return handle == kOnlyHandle ? 1 : 0;
}
EXPORT int32_t SetTimeouts(int32_t handle, int32_t, int32_t) {
  Note("SetTimeouts", handle);
  return 1;
}
EXPORT int32_t uWrite(int32_t handle, int32_t, const void*, int32_t count) {
  Note("uWrite", handle);
  return count;
}
EXPORT int32_t uRead(int32_t handle, int32_t, void*, int32_t) {
  Note("uRead", handle);
  return 0;
}
EXPORT int32_t GetPrinterInternalID(int32_t handle) {
  Note("GetPrinterInternalID", handle);
  return 7;
}
EXPORT int32_t GetDescriptor(int32_t handle, void*, int32_t) {
  Note("GetDescriptor", handle);
  return -1;
}
EXPORT const char* RecordedCalls() { return g_calls.c_str(); }
EXPORT void ForgetCalls() { g_calls.clear(); }
