// GetFileVersionInfo* and VerQueryValueW over built modules and the machine's
// version table.
#include "platform/resources/version.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/resources/resources.h"

namespace {

bool ParseFourParts(const std::u16string& text, DWORD* ms, DWORD* ls) {
  DWORD parts[4] = {0, 0, 0, 0};
  int part = 0;
  bool digit = false;
  for (char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      parts[part] = parts[part] * 10 + (c - u'0');
      // The check runs after each digit, so a part is rejected as soon as it passes 65535, before
      // the DWORD could grow further.
      if (parts[part] > 0xFFFF) return false;
      digit = true;
    } else if ((c == u'.' || c == u',') && part < 3 && digit) {
      ++part;
      digit = false;
    } else if (c != u' ') {
      return false;
    }
  }
  *ms = (parts[0] << 16) | parts[1];
  *ls = (parts[2] << 16) | parts[3];
  // The outputs are written whenever the loop finishes, but the result is true only if the text
  // ended on a digit: "" and "1.2." both return false after writing.
  return digit;
}

// The block from the machine's table, or empty.
std::vector<BYTE> FromTable(const std::u16string& path) {
  // Without a machine root there is no table, so the result is empty.
  std::string root = kov::MachineRoot();
  if (root.empty()) return {};
  std::u16string table = kov::Utf8ToUtf16(root + "/versions.ini");
  std::u16string name = path;
  std::size_t slash = name.find_last_of(u"\\/");
  if (slash != std::u16string::npos) name = name.substr(slash + 1);
  // The section named by the full path is tried before the one named by the bare file name, and
  // the first that has any content wins.
  for (const std::u16string& section : {path, name}) {
    // The section comes back as NUL-terminated "key=value" lines, with an extra NUL after the last
    // one, which ends the walk below.
    std::vector<WCHAR> buf(32768);
    DWORD n = GetPrivateProfileSectionW(section.c_str(), buf.data(), static_cast<DWORD>(buf.size()),
                                        table.c_str());
    if (n == 0) continue;
    kov::VersionInfo info;
    std::vector<std::pair<std::u16string, std::u16string>> strings;
    for (const WCHAR* p = buf.data(); *p; p += kov::U16Len(p) + 1) {
      std::u16string line = p;
      std::size_t eq = line.find(u'=');
      if (eq == std::u16string::npos) continue;
      std::u16string key = line.substr(0, eq), value = line.substr(eq + 1);
      // FileVersion and ProductVersion also fill the fixed part. Every line, these two included,
      // becomes an entry in the string table.
      if (kov::U16EqualNoCase(key, u"FileVersion"))
        ParseFourParts(value, &info.fixed.dwFileVersionMS, &info.fixed.dwFileVersionLS);
      else if (kov::U16EqualNoCase(key, u"ProductVersion"))
        ParseFourParts(value, &info.fixed.dwProductVersionMS, &info.fixed.dwProductVersionLS);
      strings.emplace_back(key, value);
    }
    // All entries go into one US English / Unicode string table, and the translation added next
    // names that same pair.
    info.stringTables.emplace_back(u"040904b0", std::move(strings));
    info.translations.emplace_back(0x0409, 0x04B0);
    return kov::WriteVersionResource(info);
  }
  return {};
}

// The version block of a file: its module's resource, else the table.
bool VersionBlock(LPCWSTR file, std::vector<BYTE>* out) {
  // Finds the version block of a file. It first checks whether the file is the running program,
  // then loads the file as a module, and last uses the machine table. Each failure sets the last
  // error.
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string host;
  struct stat st;
  if (!kov::MapPath(std::u16string_view(file), &host) || !kov::detail::StatStoreEntry(host, &st)) {
    // A file that is missing has no version; one behind a link or a file
    // where its folder should be is named, not taken for missing.
    if (errno != ENOENT) kov::detail::NoteNonFolderOnTheWay(host);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // The running program's own file: its resources are the program's.
  WCHAR self[MAX_PATH] = {};
  std::string selfHost;
  struct stat selfSt;
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) != 0 && kov::MapPath(std::u16string_view(self), &selfHost) &&
      kov::detail::StatStoreEntry(selfHost, &selfSt) && selfSt.st_dev == st.st_dev && selfSt.st_ino == st.st_ino) {
    const unsigned char* data = nullptr;
    DWORD size = 0;
    if (kov::FindResourceBytes(nullptr, MAKEINTRESOURCEW(1), RT_VERSION, &data, &size)) {
      out->assign(data, data + size);
      return true;
    }
  }
  HMODULE module = LoadLibraryW(file);
  if (module != nullptr) {
    const unsigned char* data = nullptr;
    DWORD size = 0;
    // The bytes are copied before FreeLibrary, since data points into the loaded module.
    bool found = kov::FindResourceBytes(module, MAKEINTRESOURCEW(1), RT_VERSION, &data, &size);
    if (found) out->assign(data, data + size);
    FreeLibrary(module);
    if (found) return true;
  }
  *out = FromTable(file);
  if (out->empty()) {
    // Neither a resource nor a table section was found.
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  return true;
}

// Offsets into the whole buffer for one node: where it starts, its total length, where its value
// is and how many bytes it has, and where its first child is.
struct Block {
  std::size_t start, length, valueStart, valueBytes, childrenStart;
  WORD type;
  std::u16string key;
};

// Decodes the little-endian header (length, value length, type) and the NUL-terminated UTF-16 key.
// It fails if the block is shorter than 6 bytes or if the block, key or value runs past size.
bool ReadBlock(const BYTE* p, std::size_t size, std::size_t at, Block* b) {
  if (at + 6 > size) return false;
  WORD length = static_cast<WORD>(p[at] | (p[at + 1] << 8));
  WORD valueLength = static_cast<WORD>(p[at + 2] | (p[at + 3] << 8));
  b->type = static_cast<WORD>(p[at + 4] | (p[at + 5] << 8));
  if (length < 6 || at + length > size) return false;
  std::size_t end = at + length;
  std::size_t pos = at + 6;
  b->key.clear();
  for (;;) {
    if (pos + 2 > end) return false;
    char16_t c = static_cast<char16_t>(p[pos] | (p[pos + 1] << 8));
    pos += 2;
    if (c == 0) break;
    b->key.push_back(c);
  }
  // The value starts at the next 4-byte boundary of the buffer, so a key ending at 13 puts the
  // value at 16.
  pos = (pos + 3) & ~static_cast<std::size_t>(3);
  // Type 1 is text, whose length counts UTF-16 units: a value length of 6 means 12 bytes.
  std::size_t valueBytes = b->type == 1 ? valueLength * 2u : valueLength;
  if (pos + valueBytes > end) return false;
  b->start = at;
  b->length = length;
  b->valueStart = pos;
  b->valueBytes = valueBytes;
  b->childrenStart = (pos + valueBytes + 3) & ~static_cast<std::size_t>(3);
  return true;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
  // The handle is always reported as 0.
  if (lpdwHandle) *lpdwHandle = 0;
  std::vector<BYTE> block;
  if (!VersionBlock(lptstrFilename, &block)) return 0;
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  std::vector<BYTE> block;
  if (lpData == nullptr || !VersionBlock(lptstrFilename, &block)) return FALSE;
  // A buffer smaller than the block gets only its first dwLen bytes, and the call still returns
  // TRUE.
  std::memcpy(lpData, block.data(), block.size() < dwLen ? block.size() : dwLen);
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
  if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr) return FALSE;
  const BYTE* p = static_cast<const BYTE*>(pBlock);
  // The query size is taken from the root's own length field, so the buffer must start with a
  // whole block.
  std::size_t size = static_cast<std::size_t>(p[0] | (p[1] << 8));
  Block b;
  if (!ReadBlock(p, size, 0, &b)) return FALSE;
  std::u16string path = lpSubBlock;
  std::size_t pos = 0;
  while (pos < path.size()) {
    while (pos < path.size() && path[pos] == u'\\') ++pos;
    if (pos >= path.size()) break;
    std::size_t next = path.find(u'\\', pos);
    std::u16string name = path.substr(pos, next == std::u16string::npos ? std::u16string::npos : next - pos);
    pos = next == std::u16string::npos ? path.size() : next;
    std::size_t child = b.childrenStart;
    std::size_t end = b.start + b.length;
    bool found = false;
    while (child + 6 <= end) {
      Block c;
      // Children are read within the parent's end, and one malformed child fails the whole query.
      if (!ReadBlock(p, end, child, &c)) return FALSE;
      if (kov::U16EqualNoCase(c.key, name)) {
        b = c;
        found = true;
        break;
      }
      // Siblings are 4-byte aligned: a child at 40 with length 22 puts the next one at 64.
      child = (child + c.length + 3) & ~static_cast<std::size_t>(3);
    }
    if (!found) return FALSE;
  }
  *lplpBuffer = const_cast<BYTE*>(p + b.valueStart);
  // For text the length is in characters, not bytes.
  if (puLen) *puLen = static_cast<UINT>(b.type == 1 ? b.valueBytes / 2 : b.valueBytes);
  // A node that is found but has no value still sets the pointer, yet returns FALSE.
  return b.valueBytes != 0 ? TRUE : FALSE;
}
