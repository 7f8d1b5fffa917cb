#include "platform/registry/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <memory>

#include "platform/base/handles.h"
#include "platform/base/host_io.h"
#include "platform/kernel/machine.h"
#include "platform/base/strings.h"

// Hive file format, one text file per hive, UTF-8, written whole and renamed
// into place:
//
//   [SYSTEM\CurrentControlSet\Control]       a key (its full path)
//   "Name"=sz:"text"                          REG_SZ with one terminator
//   "List"=multi_sz:"a.dll","b.lbpm"          REG_MULTI_SZ, well formed
//   @=dword:0000000a                          the default value, REG_DWORD
//   "Raw"=hex(3):01,02,ff                     anything else, type in decimal
//
// In quoted texts \\, \", \n, \r, \t and \xHH stand for themselves. The
// readable forms are used only when they give back the exact stored bytes.

namespace {

using kov::U16ToUpper;

struct RegValue {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct RegKeyData {
  std::u16string path;  // as created
  std::vector<RegValue> values;
};

// Keys by upper-cased full path; "" is the hive's root and always exists.
using Hive = std::map<std::u16string, RegKeyData>;

struct KeyObject : kov::detail::KernelObject {
  int hive = 0;
  std::u16string path;  // upper-cased
  REGSAM access = 0;
  bool ClosedByCloseHandle() const override { return false; }
};

constexpr const char* kHiveFiles[] = {"HKCR.reg", "HKCU.reg", "HKLM.reg", "HKU.reg"};

std::u16string Upper(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = U16ToUpper(c);
  return out;
}

std::string HiveFile(int hive) {
  const std::string root = kov::MachineRoot();
  return root.empty() ? std::string() : root + "/registry/" + kHiveFiles[hive];
}

// ---- text form ----

void AppendQuoted(std::string& out, std::u16string_view text) {
  out += '"';
  for (char c : kov::Utf16ToUtf8(text)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Reads a quoted text at line[pos]; advances pos past the closing quote.
bool ParseQuoted(std::string_view line, std::size_t& pos, std::u16string* out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  std::string raw;
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      ++pos;
      *out = kov::Utf8ToUtf16(raw);
      return true;
    }
    if (c == '\\' && pos + 1 < line.size()) {
      c = line[++pos];
      if (c == 'n') c = '\n';
      else if (c == 'r') c = '\r';
      else if (c == 't') c = '\t';
      else if (c == 'x' && pos + 2 < line.size()) {
        c = static_cast<char>(std::stoi(std::string(line.substr(pos + 1, 2)), nullptr, 16));
        pos += 2;
      }
    }
    raw += c;
  }
  return false;
}

std::u16string Units(const std::vector<BYTE>& data) {
  std::u16string units(data.size() / 2, u'\0');
  std::memcpy(units.data(), data.data(), units.size() * 2);
  return units;
}

bool RoundTrips(std::u16string_view text) {
  return kov::Utf8ToUtf16(kov::Utf16ToUtf8(text)) == text;
}

// The readable payload of a value, or empty when only hex keeps its bytes.
std::string ReadablePayload(const RegValue& v) {
  if (v.type == REG_DWORD && v.data.size() == 4) {
    DWORD d;
    std::memcpy(&d, v.data.data(), 4);
    char buf[24];
    std::snprintf(buf, sizeof buf, "dword:%08x", d);
    return buf;
  }
  if ((v.type == REG_SZ || v.type == REG_MULTI_SZ) && v.data.size() % 2 == 0 && !v.data.empty()) {
    const std::u16string units = Units(v.data);
    if (units.back() != 0) return std::string();
    if (v.type == REG_SZ) {
      const std::u16string_view text(units.data(), units.size() - 1);
      if (text.find(u'\0') != std::u16string_view::npos || !RoundTrips(text)) return std::string();
      std::string out = "sz:";
      AppendQuoted(out, text);
      return out;
    }
    // multi: entries each ended by NUL, then one more NUL; no empty entries.
    if (units.size() < 2 || units[units.size() - 2] != 0) return std::string();
    std::string out = "multi_sz:";
    std::size_t start = 0;
    bool first = true;
    while (start < units.size() - 1) {
      const std::size_t end = units.find(u'\0', start);
      const std::u16string_view entry(units.data() + start, end - start);
      if (entry.empty() || !RoundTrips(entry)) return std::string();
      if (!first) out += ',';
      AppendQuoted(out, entry);
      first = false;
      start = end + 1;
    }
    return out;
  }
  return std::string();
}

std::string FormatHive(const Hive& hive) {
  std::string out = "; registry hive\n";
  for (const auto& [upper, key] : hive) {
    if (upper.empty() && key.values.empty()) continue;
    out += '[';
    out += kov::Utf16ToUtf8(key.path);
    out += "]\n";
    for (const RegValue& v : key.values) {
      if (v.name.empty())
        out += '@';
      else
        AppendQuoted(out, v.name);
      out += '=';
      std::string payload = ReadablePayload(v);
      if (payload.empty()) {
        payload = "hex(" + std::to_string(v.type) + "):";
        char buf[4];
        for (std::size_t i = 0; i < v.data.size(); ++i) {
          std::snprintf(buf, sizeof buf, i == 0 ? "%02x" : ",%02x", v.data[i]);
          payload += buf;
        }
      }
      out += payload;
      out += '\n';
    }
  }
  return out;
}

// The keys it added, as named.
std::vector<std::u16string> AddKeyWithParents(Hive& hive, std::u16string_view path) {
  std::vector<std::u16string> added;
  std::size_t pos = 0;
  while (true) {
    const std::size_t sep = path.find(u'\\', pos);
    const std::u16string_view prefix = path.substr(0, sep);
    auto& entry = hive[Upper(prefix)];
    if (entry.path.empty()) added.push_back(entry.path = std::u16string(prefix));
    if (sep == std::u16string_view::npos) break;
    pos = sep + 1;
  }
  return added;
}

// What a change of the hive added, removed or changed, for the record of
// what the process changed (the hive file alone does not tell which key).
constexpr char kKeyItem = 'k';
constexpr char kValueItem = 'v';
void NoteKey(int hive, const std::u16string& path, kov::detail::ItemChange how) {
  kov::detail::NoteItemChange(HiveFile(hive), kKeyItem, path, u"", how);
}
void NoteValue(int hive, const std::u16string& key, const std::u16string& name, kov::detail::ItemChange how) {
  kov::detail::NoteItemChange(HiveFile(hive), kValueItem, key, name, how);
}

void AppendUnits(std::vector<BYTE>& data, std::u16string_view text) {
  const std::size_t at = data.size();
  data.resize(at + (text.size() + 1) * 2);
  std::memcpy(data.data() + at, text.data(), text.size() * 2);
  // the terminator bytes are already zero from resize
}

bool ParsePayload(std::string_view payload, RegValue* v) {
  std::size_t pos;
  if (payload.substr(0, 6) == "dword:") {
    const DWORD d = static_cast<DWORD>(std::stoul(std::string(payload.substr(6)), nullptr, 16));
    v->type = REG_DWORD;
    v->data.resize(4);
    std::memcpy(v->data.data(), &d, 4);
    return true;
  }
  if (payload.substr(0, 3) == "sz:") {
    std::u16string text;
    pos = 3;
    if (!ParseQuoted(payload, pos, &text)) return false;
    v->type = REG_SZ;
    AppendUnits(v->data, text);
    return true;
  }
  if (payload.substr(0, 9) == "multi_sz:") {
    v->type = REG_MULTI_SZ;
    pos = 9;
    while (pos < payload.size()) {
      std::u16string entry;
      if (!ParseQuoted(payload, pos, &entry)) return false;
      AppendUnits(v->data, entry);
      if (pos < payload.size() && payload[pos] == ',') ++pos;
    }
    v->data.push_back(0);
    v->data.push_back(0);
    return true;
  }
  if (payload.substr(0, 4) == "hex(") {
    const std::size_t close = payload.find("):");
    if (close == std::string_view::npos) return false;
    v->type = static_cast<DWORD>(std::stoul(std::string(payload.substr(4, close - 4))));
    for (pos = close + 2; pos + 2 <= payload.size();) {
      v->data.push_back(static_cast<BYTE>(std::stoul(std::string(payload.substr(pos, 2)), nullptr, 16)));
      pos += 3;
    }
    return true;
  }
  return false;
}

// The hive of the text; *damaged gets the number of lines that are none of
// a comment, a key or a value and *firstDamaged the first one's number.
Hive ParseHive(const std::string& text, std::size_t* damaged, std::size_t* firstDamaged) {
  std::size_t count = 0, number = 0;
  auto bad = [&] {
    if (count++ == 0 && firstDamaged != nullptr) *firstDamaged = number;
    if (damaged != nullptr) *damaged = count;
  };
  if (damaged != nullptr) *damaged = 0;
  Hive hive;
  hive[u""].path = u"";
  RegKeyData* current = &hive[u""];
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    // A damaged line is skipped; the rest of the hive still loads.
    try {
      if (line[0] == '[') {
        const std::size_t close = line.rfind(']');
        if (close == std::string_view::npos) {
          bad();
          continue;
        }
        const std::u16string path = kov::Utf8ToUtf16(line.substr(1, close - 1));
        AddKeyWithParents(hive, path);
        current = &hive[Upper(path)];
        continue;
      }
      RegValue v;
      std::size_t p = 0;
      if (line[0] == '@') {
        p = 1;
      } else if (!ParseQuoted(line, p, &v.name)) {
        bad();
        continue;
      }
      if (p < line.size() && line[p] == '=' && ParsePayload(line.substr(p + 1), &v))
        current->values.push_back(std::move(v));
      else
        bad();
    } catch (const std::exception&) {
      bad();
    }
  }
  return hive;
}

kov::detail::KeptFiles& KeptHives() {
  static kov::detail::KeptFiles kept;
  return kept;
}

// Keeps the damaged hive file as it is under the name "<file>.damaged" (or
// "<file>.damaged<n>" when that name holds another file), a second name of
// the same file, so the lines that cannot be read survive the next write,
// which replaces only the hive's own name. The name kept, or "" when none
// could be made (a read-only root).
std::string KeepDamagedHive(const std::string& file) {
  struct stat hive {};
  if (!kov::detail::StatStoreEntry(file, &hive) || !S_ISREG(hive.st_mode)) return std::string();
  for (int n = 0; n < 100; ++n) {
    const std::string kept = file + ".damaged" + (n == 0 ? std::string() : std::to_string(n));
    if (kov::detail::LinkStoreFile(file, kept)) return kept;
    struct stat other {};
    if (errno != EEXIST) return std::string();
    if (kov::detail::StatStoreEntry(kept, &other) && other.st_dev == hive.st_dev && other.st_ino == hive.st_ino)
      return kept;  // kept already by an earlier run
  }
  return std::string();
}

// The hive as stored, parsed once per process while the file stays the same.
// A missing hive is empty. One that cannot be read or has damaged lines is
// named for the command (NoteUnreadable); its readable lines still load, and
// the damaged file is kept beside it (KeepDamagedHive).
std::shared_ptr<const Hive> LoadHive(int hive) {
  static const auto empty = std::make_shared<const Hive>(ParseHive("", nullptr, nullptr));
  const std::string file = HiveFile(hive);
  if (file.empty()) return empty;
  std::string failure;
  auto parsed = KeptHives().Get(file, kov::detail::kMaxSettingsFileBytes, [&](const std::string& text) {
    std::size_t damaged = 0, first = 0;
    auto h = std::make_shared<const Hive>(ParseHive(text, &damaged, &first));
    if (damaged > 0) {
      const std::string kept = KeepDamagedHive(file);
      kov::detail::NoteUnreadable(
          file, "the registry hive is damaged: line " + std::to_string(first) +
                    (damaged > 1 ? " and " + std::to_string(damaged - 1) + " more" : std::string()) +
                    " cannot be read and " + (damaged > 1 ? "were" : "was") + " skipped" +
                    (kept.empty() ? std::string() : "; the file as it was is kept as " + kept));
    }
    return kov::detail::KeptFiles::Parsed(std::move(h));
  }, &failure);
  return parsed ? std::static_pointer_cast<const Hive>(parsed) : empty;
}

bool SaveHive(int hive, Hive data) {
  const std::string file = HiveFile(hive);
  if (file.empty()) return false;
  // A hive too large to read is not replaced by what could be made of it.
  struct stat st {};
  if (kov::detail::StatStoreEntry(file, &st) && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) > kov::detail::kMaxSettingsFileBytes) {
    errno = EFBIG;
    return false;
  }
  // Temporaries of hive writes killed between naming and renaming go at the
  // first write into the folder (the file layer's rule for every store).
  const std::string root = kov::MachineRoot();
  if (!kov::detail::MakeDirs(root + "/registry") ||
      !kov::detail::WriteFileAtomic(file, FormatHive(data)))
    return false;
  KeptHives().Put(file, std::make_shared<const Hive>(std::move(data)));
  return true;
}

// ---- handles ----

// The hive and key path of a handle; predefined roots open with full access.
bool ResolveHandle(HKEY hKey, int* hive, std::u16string* path, REGSAM* access) {
  const auto v = reinterpret_cast<ULONG_PTR>(hKey);
  if (v >= 0x80000000u && v <= 0x80000003u) {
    *hive = static_cast<int>(v - 0x80000000u);
    path->clear();
    *access = KEY_ALL_ACCESS;
    return true;
  }
  auto key = kov::detail::FindHandleAs<KeyObject>(hKey);
  if (!key) return false;
  *hive = key->hive;
  *path = key->path;
  *access = key->access;
  return true;
}

// Appends the components of subKey to base ('\' separated, empty ones skipped).
std::u16string JoinPath(std::u16string_view base, LPCWSTR subKey) {
  std::u16string out(base);
  if (subKey == nullptr) return out;
  std::u16string_view rest(subKey, kov::U16Len(subKey));
  while (!rest.empty()) {
    const std::size_t sep = rest.find(u'\\');
    const std::u16string_view comp = rest.substr(0, sep);
    if (!comp.empty()) {
      if (!out.empty()) out += u'\\';
      out += comp;
    }
    if (sep == std::u16string_view::npos) break;
    rest.remove_prefix(sep + 1);
  }
  return out;
}

HKEY NewKeyHandle(int hive, const std::u16string& upperPath, REGSAM access) {
  auto key = std::make_shared<KeyObject>();
  key->hive = hive;
  key->path = upperPath;
  key->access = access;
  return static_cast<HKEY>(kov::detail::AddHandle(key));
}

RegValue* FindValue(RegKeyData& key, LPCWSTR name) {
  const std::u16string_view wanted(name ? name : u"", kov::U16Len(name));
  for (RegValue& v : key.values)
    if (kov::U16EqualNoCase(v.name, wanted)) return &v;
  return nullptr;
}

// The open key of a handle with the access it needs, loaded under the lock.
// Reads look at the hive as kept; a change works on a copy (change).
struct OpenKey {
  LSTATUS status = ERROR_SUCCESS;
  int hive = 0;
  std::u16string path;
  REGSAM access = 0;
  std::shared_ptr<const Hive> kept;
  Hive data;
  RegKeyData* key = nullptr;
  const Hive& View() const { return kept ? *kept : data; }
};

OpenKey Open(HKEY hKey, REGSAM needed, bool change) {
  OpenKey k;
  if (!ResolveHandle(hKey, &k.hive, &k.path, &k.access)) {
    k.status = ERROR_INVALID_HANDLE;
    return k;
  }
  if ((k.access & needed) != needed) {
    k.status = ERROR_ACCESS_DENIED;
    return k;
  }
  k.kept = LoadHive(k.hive);
  if (k.kept->find(k.path) == k.kept->end()) {
    k.status = ERROR_KEY_DELETED;
    return k;
  }
  if (change) {
    k.data = *k.kept;
    k.kept.reset();
  }
  // Reads never change the key; only a change's copy is written through it.
  k.key = const_cast<RegKeyData*>(&k.View().find(k.path)->second);
  return k;
}

// Copies data out with the query rules: size probe, ERROR_MORE_DATA.
LSTATUS CopyData(const RegValue& v, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  if (lpType != nullptr) *lpType = v.type;
  const auto size = static_cast<DWORD>(v.data.size());
  if (lpData != nullptr && *lpcbData < size) {
    *lpcbData = size;
    return ERROR_MORE_DATA;
  }
  if (lpData != nullptr && size > 0) std::memcpy(lpData, v.data.data(), size);
  if (lpcbData != nullptr) *lpcbData = size;
  return ERROR_SUCCESS;
}

// Names of the direct subkeys of path, sorted without case.
std::vector<std::u16string> SubkeyNames(const Hive& hive, const std::u16string& upperPath) {
  std::vector<std::u16string> names;
  const std::u16string prefix = upperPath.empty() ? u"" : upperPath + u'\\';
  for (auto it = hive.lower_bound(prefix); it != hive.end(); ++it) {
    const std::u16string& p = it->first;
    if (p.compare(0, prefix.size(), prefix) != 0) break;
    if (p.size() == prefix.size() || p.find(u'\\', prefix.size()) != std::u16string::npos) continue;
    const std::u16string& shown = it->second.path;
    names.push_back(shown.substr(shown.size() - (p.size() - prefix.size())));
  }
  std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
    return kov::U16CompareNoCase(a, b) < 0;
  });
  return names;
}

LSTATUS CopyName(std::u16string_view name, LPWSTR out, LPDWORD cch) {
  if (out == nullptr || cch == nullptr) return ERROR_INVALID_PARAMETER;
  if (*cch < name.size() + 1) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), out);
  out[name.size()] = 0;
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired,
                      PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  kov::detail::StoreLock guard(kov::MachineRoot(), "registry");
  if (!guard.ok()) return static_cast<LSTATUS>(guard.error());
  int hive;
  std::u16string base;
  REGSAM access;
  if (!ResolveHandle(hKey, &hive, &base, &access)) return ERROR_INVALID_HANDLE;
  const std::u16string path = Upper(JoinPath(base, lpSubKey));
  const std::shared_ptr<const Hive> data = LoadHive(hive);
  if (data->find(path) == data->end()) return ERROR_FILE_NOT_FOUND;
  *phkResult = NewKeyHandle(hive, path, samDesired & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY));
  return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                      PHKEY phkResult) {
  const std::u16string sub = kov::Utf8ToUtf16(lpSubKey ? lpSubKey : "");
  return RegOpenKeyExW(hKey, lpSubKey ? sub.c_str() : nullptr, ulOptions, samDesired, phkResult);
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD /*lpReserved*/, LPDWORD lpType,
                         LPBYTE lpData, LPDWORD lpcbData) {
  kov::detail::StoreLock guard(kov::MachineRoot(), "registry");
  if (!guard.ok()) return static_cast<LSTATUS>(guard.error());
  OpenKey k = Open(hKey, KEY_QUERY_VALUE, false);
  if (k.status != ERROR_SUCCESS) return k.status;
  const RegValue* v = FindValue(*k.key, lpValueName);
  if (v == nullptr) return ERROR_FILE_NOT_FOUND;
  return CopyData(*v, lpType, lpData, lpcbData);
}

LSTATUS RegCloseKey(HKEY hKey) {
  const auto v = reinterpret_cast<ULONG_PTR>(hKey);
  if (v >= 0x80000000u && v <= 0x80000003u) return ERROR_SUCCESS;
  if (!kov::detail::FindHandleAs<KeyObject>(hKey)) return ERROR_INVALID_HANDLE;
  kov::detail::RemoveHandle(hKey);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/, LPWSTR /*lpClass*/,
                        DWORD /*dwOptions*/, REGSAM samDesired,
                        const SECURITY_ATTRIBUTES* /*lpSecurityAttributes*/, PHKEY phkResult,
                        LPDWORD lpdwDisposition) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  kov::detail::StoreLock guard(kov::MachineRoot(), "registry");
  if (!guard.ok()) return static_cast<LSTATUS>(guard.error());
  OpenKey k = Open(hKey, 0, false);
  if (k.status != ERROR_SUCCESS) return k.status;
  const std::u16string shown = JoinPath(k.key->path, lpSubKey);
  // Key paths are lines of the hive file; a control character would break one.
  for (char16_t c : shown)
    if (c < 0x20) return ERROR_INVALID_PARAMETER;
  const std::u16string path = Upper(shown);
  const bool existed = k.View().find(path) != k.View().end();
  if (!existed) {
    if ((k.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    Hive data = k.View();
    const std::vector<std::u16string> added = AddKeyWithParents(data, shown);
    if (!SaveHive(k.hive, std::move(data))) return kov::detail::ErrorFromErrno(errno);
    for (const std::u16string& key : added) NoteKey(k.hive, key, kov::detail::ItemChange::kAdded);
  }
  if (lpdwDisposition != nullptr)
    *lpdwDisposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *phkResult = NewKeyHandle(k.hive, path, samDesired & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY));
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType,
                       const BYTE* lpData, DWORD cbData) {
  if (lpData == nullptr && cbData > 0) return ERROR_INVALID_PARAMETER;
  kov::detail::StoreLock guard(kov::MachineRoot(), "registry");
  if (!guard.ok()) return static_cast<LSTATUS>(guard.error());
  OpenKey k = Open(hKey, KEY_SET_VALUE, true);
  if (k.status != ERROR_SUCCESS) return k.status;
  RegValue* v = FindValue(*k.key, lpValueName);
  const bool added = v == nullptr;
  if (added) {
    k.key->values.push_back(RegValue{});
    v = &k.key->values.back();
    v->name.assign(lpValueName ? lpValueName : u"", kov::U16Len(lpValueName));
  }
  const bool same = !added && v->type == dwType && v->data.size() == cbData &&
                    (cbData == 0 || std::memcmp(v->data.data(), lpData, cbData) == 0);
  v->type = dwType;
  v->data.assign(lpData, lpData + cbData);
  const std::u16string key = k.key->path, name = v->name;
  if (!SaveHive(k.hive, std::move(k.data))) return static_cast<LSTATUS>(kov::detail::ErrorFromErrno(errno));
  if (!same) NoteValue(k.hive, key, name, added ? kov::detail::ItemChange::kAdded : kov::detail::ItemChange::kChanged);
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  kov::detail::StoreLock guard(kov::MachineRoot(), "registry");
  if (!guard.ok()) return static_cast<LSTATUS>(guard.error());
  OpenKey k = Open(hKey, KEY_SET_VALUE, true);
  if (k.status != ERROR_SUCCESS) return k.status;
  RegValue* v = FindValue(*k.key, lpValueName);
  if (v == nullptr) return ERROR_FILE_NOT_FOUND;
  const std::u16string key = k.key->path, name = v->name;
  k.key->values.erase(k.key->values.begin() + (v - k.key->values.data()));
  if (!SaveHive(k.hive, std::move(k.data))) return static_cast<LSTATUS>(kov::detail::ErrorFromErrno(errno));
  NoteValue(k.hive, key, name, kov::detail::ItemChange::kRemoved);
  return ERROR_SUCCESS;
}

namespace {

// Removes path and (when tree) everything below it. ERROR_ACCESS_DENIED for
// a key with subkeys when not tree, as the system answers.
LSTATUS DeleteKey(HKEY hKey, LPCWSTR lpSubKey, bool tree) {
  kov::detail::StoreLock guard(kov::MachineRoot(), "registry");
  if (!guard.ok()) return static_cast<LSTATUS>(guard.error());
  OpenKey k = Open(hKey, 0, true);
  if (k.status != ERROR_SUCCESS) return k.status;
  const std::u16string path = Upper(JoinPath(k.key->path, lpSubKey));
  auto it = k.data.find(path);
  if (it == k.data.end()) return ERROR_FILE_NOT_FOUND;
  const std::u16string prefix = path.empty() ? u"" : path + u'\\';
  std::vector<std::u16string> below;
  for (auto c = k.data.lower_bound(prefix); c != k.data.end(); ++c) {
    if (c->first.compare(0, prefix.size(), prefix) != 0) break;
    if (c->first.size() > prefix.size()) below.push_back(c->first);
  }
  const bool keepKey = tree && (lpSubKey == nullptr || path.empty());
  if (!tree && (!below.empty() || path.empty())) return ERROR_ACCESS_DENIED;
  // What goes, as named, for the record of the process's changes.
  std::vector<std::u16string> keys;
  std::vector<std::pair<std::u16string, std::u16string>> values;
  for (const auto& p : below) keys.push_back(k.data[p].path);
  if (keepKey)
    for (const RegValue& v : k.data[path].values) values.emplace_back(k.data[path].path, v.name);
  else
    keys.push_back(it->second.path);
  for (const auto& p : below) k.data.erase(p);
  if (keepKey)
    k.data[path].values.clear();
  else
    k.data.erase(path);
  if (!SaveHive(k.hive, std::move(k.data))) return static_cast<LSTATUS>(kov::detail::ErrorFromErrno(errno));
  for (const std::u16string& key : keys) NoteKey(k.hive, key, kov::detail::ItemChange::kRemoved);
  for (const auto& [key, name] : values) NoteValue(k.hive, key, name, kov::detail::ItemChange::kRemoved);
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
  return DeleteKey(hKey, lpSubKey, false);
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) { return DeleteKey(hKey, lpSubKey, true); }

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                      LPDWORD /*lpReserved*/, LPWSTR lpClass, LPDWORD lpcchClass,
                      PFILETIME lpftLastWriteTime) {
  kov::detail::StoreLock guard(kov::MachineRoot(), "registry");
  if (!guard.ok()) return static_cast<LSTATUS>(guard.error());
  OpenKey k = Open(hKey, KEY_ENUMERATE_SUB_KEYS, false);
  if (k.status != ERROR_SUCCESS) return k.status;
  const std::vector<std::u16string> names = SubkeyNames(k.View(), k.path);
  if (dwIndex >= names.size()) return ERROR_NO_MORE_ITEMS;
  const LSTATUS status = CopyName(names[dwIndex], lpName, lpcchName);
  if (status != ERROR_SUCCESS) return status;
  if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) lpClass[0] = 0;
  if (lpcchClass != nullptr) *lpcchClass = 0;
  if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD /*lpReserved*/, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  kov::detail::StoreLock guard(kov::MachineRoot(), "registry");
  if (!guard.ok()) return static_cast<LSTATUS>(guard.error());
  OpenKey k = Open(hKey, KEY_QUERY_VALUE, false);
  if (k.status != ERROR_SUCCESS) return k.status;
  if (dwIndex >= k.key->values.size()) return ERROR_NO_MORE_ITEMS;
  const RegValue& v = k.key->values[dwIndex];
  const LSTATUS status = CopyName(v.name, lpValueName, lpcchValueName);
  if (status != ERROR_SUCCESS) return status;
  return CopyData(v, lpType, lpData, lpcbData);
}

namespace kov {

namespace {

bool WriteValue(HKEY root, std::u16string_view keyPath, std::u16string_view name, DWORD type,
                const std::vector<BYTE>& data) {
  const std::u16string path(keyPath);
  const std::u16string valueName(name);
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const LSTATUS status = RegSetValueExW(key, valueName.c_str(), 0, type, data.data(),
                                        static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

}  // namespace

bool RegWriteString(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                    std::u16string_view value) {
  std::vector<BYTE> data;
  AppendUnits(data, value);
  return WriteValue(root, keyPath, name, REG_SZ, data);
}

bool RegWriteDword(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                   DWORD value) {
  std::vector<BYTE> data(4);
  std::memcpy(data.data(), &value, 4);
  return WriteValue(root, keyPath, name, REG_DWORD, data);
}

bool RegWriteMultiString(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                         const std::vector<std::u16string>& values) {
  std::vector<BYTE> data;
  for (const auto& v : values) AppendUnits(data, v);
  data.push_back(0);
  data.push_back(0);
  return WriteValue(root, keyPath, name, REG_MULTI_SZ, data);
}

}  // namespace kov
