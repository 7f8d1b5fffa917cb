#include "platform/base/host_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/base/strings.h"

namespace kov::detail {

bool ReadWholeFile(const std::string& hostPath, std::string* out) {
  std::FILE* f = std::fopen(hostPath.c_str(), "rb");
  if (f == nullptr) return false;
  std::string data;
  char chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  if (ok) *out = std::move(data);
  return ok;
}

bool WriteFileAtomic(const std::string& hostPath, std::string_view data) {
  // Pid and a counter keep concurrent writers' temporaries apart.
  static std::atomic<unsigned> counter{0};
  const std::string tmp = hostPath + ".tmp" + std::to_string(getpid()) + "_" +
                          std::to_string(counter.fetch_add(1));
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(tmp.c_str(), hostPath.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

bool MakeDirs(const std::string& hostPath) {
  std::error_code ec;
  std::filesystem::create_directories(hostPath, ec);
  return IsDirectory(hostPath);
}

bool IsDirectory(const std::string& hostPath) {
  struct stat st {};
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& hostPath) {
  struct stat st {};
  return stat(hostPath.c_str(), &st) == 0;
}

std::string Narrow(LPCWSTR text) {
  return text == nullptr ? std::string() : Utf16ToUtf8(std::u16string_view(text, U16Len(text)));
}

UINT CopyOutW(std::u16string_view text, LPWSTR buffer, UINT size) {
  if (buffer == nullptr || text.size() + 1 > size) return static_cast<UINT>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<UINT>(text.size());
}

UINT CopyOutA(std::string_view text, LPSTR buffer, UINT size) {
  if (buffer == nullptr || text.size() + 1 > size) return static_cast<UINT>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
  return static_cast<UINT>(text.size());
}

}  // namespace kov::detail
