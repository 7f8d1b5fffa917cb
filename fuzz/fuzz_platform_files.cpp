// Feeds arbitrary bytes to the two text parsers of the platform stand-ins: a
// profile (INI) file read and rewritten through the profile calls, and a
// registry hive file read through the registry calls.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/registry/registry.h"

namespace {

void WalkKey(HKEY key, int depth) {
  WCHAR name[300];
  BYTE data[512];
  for (DWORD i = 0; i < 64; ++i) {
    DWORD cch = 300, cb = sizeof data, type = 0;
    if (RegEnumValueW(key, i, name, &cch, nullptr, &type, data, &cb) == ERROR_NO_MORE_ITEMS) break;
  }
  if (depth > 4) return;
  for (DWORD i = 0; i < 16; ++i) {
    DWORD cch = 300;
    if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
      WalkKey(sub, depth + 1);
      RegCloseKey(sub);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kov::TestMachineRoot machine;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(machine.Host("C:\\f.ini"), std::ios::binary | std::ios::trunc) << bytes;

  WCHAR sections[2048], keys[2048], value[64];
  GetPrivateProfileStringW(nullptr, nullptr, u"", sections, 2048, u"C:\\f.ini");
  for (const WCHAR* s = sections; *s != 0; s += std::char_traits<char16_t>::length(s) + 1) {
    GetPrivateProfileStringW(s, nullptr, u"", keys, 2048, u"C:\\f.ini");
    for (const WCHAR* k = keys; *k != 0; k += std::char_traits<char16_t>::length(k) + 1) {
      GetPrivateProfileStringW(s, k, u"d", value, 64, u"C:\\f.ini");
      GetPrivateProfileIntW(s, k, 0, u"C:\\f.ini");
    }
    GetPrivateProfileSectionW(s, keys, 2048, u"C:\\f.ini");
    WritePrivateProfileStringW(s, u"added", u"1", u"C:\\f.ini");
    break;  // one section rewritten is enough per input
  }
  WritePrivateProfileStringW(u"New", u"k", u"v", u"C:\\f.ini");

  std::filesystem::create_directories(machine.Path() + "/registry");
  std::ofstream(machine.Path() + "/registry/HKLM.reg", std::ios::binary | std::ios::trunc) << bytes;
  WalkKey(HKEY_LOCAL_MACHINE, 0);
  return 0;
}
