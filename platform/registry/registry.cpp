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
constexpr std::size_t kHives = std::size(kHiveFiles);

// What this thread holds of the registry (RegistryHold): how deep its holds
// go and, for each hive file looked at during them, the hive as found. Only
// the holding thread touches it (the lock keeps the process's other threads
// out), and no other process writes a hive while the lock is held, so a
// hive looked at once stays as found, or as this thread's writes left it.
// While holds for one operation stand (oneWrite), a change is made on the
// hive as seen and the hive marked changed, to be written when they end;
// the record of what it changed waits for that write (notes).
struct PendingNote {
  int hive;
  char kind;
  std::u16string key, value;
  kov::detail::ItemChange how;
};
struct Holding {
  int depth = 0;
  int oneWrite = 0;
  std::string root;  // the machine whose registry the outermost hold took
  bool ok = true;    // and what came of taking it
  DWORD error = 0;
  std::string files[kHives];
  std::shared_ptr<const Hive> seen[kHives];
  bool changed[kHives] = {};
  std::vector<PendingNote> notes;
  void Forget() {
    for (std::size_t i = 0; i < kHives; ++i) {
      files[i].clear();
      seen[i].reset();
      changed[i] = false;
    }
    notes.clear();
  }
};
thread_local Holding t_holding;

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
// Noted once the change is in the hive file: at once, or where a hold for
// one operation keeps the change, when the hold writes the hive.
void NoteItem(int hive, char kind, const std::u16string& key, const std::u16string& value,
              kov::detail::ItemChange how) {
  Holding& held = t_holding;
  if (held.oneWrite > 0 && held.changed[hive]) {
    held.notes.push_back({hive, kind, key, value, how});
    return;
  }
  kov::detail::NoteItemChange(HiveFile(hive), kind, key, value, how);
}
void NoteKey(int hive, const std::u16string& path, kov::detail::ItemChange how) {
  NoteItem(hive, kKeyItem, path, u"", how);
}
void NoteValue(int hive, const std::u16string& key, const std::u16string& name, kov::detail::ItemChange how) {
  NoteItem(hive, kValueItem, key, name, how);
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

// Keeps the hive as this thread found or wrote it while it holds the registry.
void Seen(int hive, const std::string& file, std::shared_ptr<const Hive> data) {
  Holding& held = t_holding;
  if (held.depth == 0) return;
  held.files[hive] = file;
  held.seen[hive] = std::move(data);
}

// The hive as stored, parsed once per process while the file stays the same.
// A missing hive is empty. One that cannot be read or has damaged lines is
// named for the command (NoteUnreadable); its readable lines still load, and
// the damaged file is kept beside it (KeepDamagedHive).
std::shared_ptr<const Hive> LoadHive(int hive) {
  static const auto empty = std::make_shared<const Hive>(ParseHive("", nullptr, nullptr));
  const std::string file = HiveFile(hive);
  if (file.empty()) return empty;
  const Holding& held = t_holding;
  if (held.depth > 0 && held.seen[hive] && held.files[hive] == file) return held.seen[hive];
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
  std::shared_ptr<const Hive> found = parsed ? std::static_pointer_cast<const Hive>(parsed) : empty;
  Seen(hive, file, found);
  return found;
}

// Writes the hive file (whole, by rename) and keeps what it holds.
bool WriteHive(int hive, const std::string& file, std::shared_ptr<const Hive> data) {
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
      !kov::detail::WriteFileAtomic(file, FormatHive(*data)))
    return false;
  KeptHives().Put(file, data);
  Seen(hive, file, std::move(data));
  return true;
}

// A change of the hive: written now, or within a hold for one operation
// kept on the hive as held until the hold writes it.
bool SaveHive(int hive, Hive data) {
  const std::string file = HiveFile(hive);
  if (file.empty()) return false;
  auto changed = std::make_shared<const Hive>(std::move(data));
  Holding& held = t_holding;
  if (held.oneWrite > 0) {
    Seen(hive, file, std::move(changed));
    held.changed[hive] = true;
    return true;
  }
  return WriteHive(hive, file, std::move(changed));
}

// Writes the hives changed within a hold for one operation.
LSTATUS WriteChangedHives() {
  Holding& held = t_holding;
  LSTATUS status = ERROR_SUCCESS;
  for (std::size_t i = 0; i < kHives; ++i) {
    if (!held.changed[i]) continue;
    held.changed[i] = false;
    const int hive = static_cast<int>(i);
    // What the failed write held is forgotten: the file is as it was.
    const bool written = WriteHive(hive, held.files[i], held.seen[i]);
    if (!written) {
      if (status == ERROR_SUCCESS) status = static_cast<LSTATUS>(kov::detail::ErrorFromErrno(errno));
      held.seen[i].reset();
      held.files[i].clear();
    }
    for (const PendingNote& n : held.notes)
      if (written && n.hive == hive) kov::detail::NoteItemChange(held.files[i], n.kind, n.key, n.value, n.how);
    std::erase_if(held.notes, [hive](const PendingNote& n) { return n.hive == hive; });
  }
  return status;
}

// ---- handles ----

// The hive a predefined root (HKEY_CLASSES_ROOT to HKEY_USERS) names; -1 for
// any other handle.
int PredefinedHive(HKEY root) {
  const auto v = reinterpret_cast<ULONG_PTR>(root);
  return v >= 0x80000000u && v <= 0x80000003u ? static_cast<int>(v - 0x80000000u) : -1;
}

// The hive and key path of a handle; predefined roots open with full access.
bool ResolveHandle(HKEY hKey, int* hive, std::u16string* path, REGSAM* access) {
  if (const int predefined = PredefinedHive(hKey); predefined >= 0) {
    *hive = predefined;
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
  kov::RegistryHold guard;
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
  kov::RegistryHold guard;
  if (!guard.ok()) return static_cast<LSTATUS>(guard.error());
  OpenKey k = Open(hKey, KEY_QUERY_VALUE, false);
  if (k.status != ERROR_SUCCESS) return k.status;
  const RegValue* v = FindValue(*k.key, lpValueName);
  if (v == nullptr) return ERROR_FILE_NOT_FOUND;
  return CopyData(*v, lpType, lpData, lpcbData);
}

LSTATUS RegCloseKey(HKEY hKey) {
  if (PredefinedHive(hKey) >= 0) return ERROR_SUCCESS;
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
  kov::RegistryHold guard;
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
  kov::RegistryHold guard;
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
  kov::RegistryHold guard;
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

// The keys below the key at upperPath (not the key itself).
std::vector<std::u16string> KeysBelow(const Hive& data, const std::u16string& upperPath) {
  const std::u16string prefix = upperPath.empty() ? u"" : upperPath + u'\\';
  std::vector<std::u16string> below;
  for (auto c = data.lower_bound(prefix); c != data.end(); ++c) {
    if (c->first.compare(0, prefix.size(), prefix) != 0) break;
    if (c->first.size() > prefix.size()) below.push_back(c->first);
  }
  return below;
}

// The keys (and, with keepKey, the key's values) RemoveTree takes away, as
// named.
void NamesGoing(Hive& data, const std::u16string& upperPath, const std::vector<std::u16string>& below,
                bool keepKey, std::vector<std::u16string>* keys,
                std::vector<std::pair<std::u16string, std::u16string>>* values) {
  for (const auto& p : below) keys->push_back(data[p].path);
  RegKeyData& key = data[upperPath];
  if (keepKey)
    for (const RegValue& v : key.values) values->emplace_back(key.path, v.name);
  else
    keys->push_back(key.path);
}

// Removes the keys below upperPath and the key itself, or with keepKey only
// its values.
void RemoveTree(Hive& data, const std::u16string& upperPath, const std::vector<std::u16string>& below,
                bool keepKey) {
  for (const auto& p : below) data.erase(p);
  if (keepKey)
    data[upperPath].values.clear();
  else
    data.erase(upperPath);
}

// Removes path and (when tree) everything below it. ERROR_ACCESS_DENIED for
// a key with subkeys when not tree, as the system answers.
LSTATUS DeleteKey(HKEY hKey, LPCWSTR lpSubKey, bool tree) {
  kov::RegistryHold guard;
  if (!guard.ok()) return static_cast<LSTATUS>(guard.error());
  OpenKey k = Open(hKey, 0, true);
  if (k.status != ERROR_SUCCESS) return k.status;
  const std::u16string path = Upper(JoinPath(k.key->path, lpSubKey));
  if (k.data.find(path) == k.data.end()) return ERROR_FILE_NOT_FOUND;
  const std::vector<std::u16string> below = KeysBelow(k.data, path);
  if (!tree && (!below.empty() || path.empty())) return ERROR_ACCESS_DENIED;
  const bool keepKey = tree && (lpSubKey == nullptr || path.empty());
  // What goes, as named, for the record of the process's changes.
  std::vector<std::u16string> keys;
  std::vector<std::pair<std::u16string, std::u16string>> values;
  NamesGoing(k.data, path, below, keepKey, &keys, &values);
  RemoveTree(k.data, path, below, keepKey);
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
  kov::RegistryHold guard;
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
  kov::RegistryHold guard;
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

RegistryHold::RegistryHold(RegistryWrites writes) : m_oneWrite(writes == RegistryWrites::kOneWrite) {
  Holding& held = t_holding;
  std::string root = MachineRoot();
  if (held.depth > 0 && held.root == root) {
    m_ok = held.ok;
    m_error = held.error;
  } else {
    m_lock.emplace(root, "registry");
    m_ok = m_lock->ok();
    m_error = m_ok ? 0 : m_lock->error();
  }
  if (held.depth++ == 0) {  // what an earlier hold saw went as it ended
    held.root = std::move(root);
    held.ok = m_ok;
    held.error = m_error;
  }
  if (m_oneWrite) ++held.oneWrite;
}

RegistryHold::~RegistryHold() {
  // The operation's changes are written, and what was seen forgotten,
  // before the lock goes (m_lock ends after this).
  if (m_oneWrite && --t_holding.oneWrite == 0) WriteChangedHives();
  if (--t_holding.depth == 0) t_holding.Forget();
}

LSTATUS RegistryHold::Write() {
  if (!m_ok) return static_cast<LSTATUS>(m_error);
  // An outer hold for one operation writes them as it ends.
  return t_holding.oneWrite == 1 && m_oneWrite ? WriteChangedHives() : ERROR_SUCCESS;
}

RegChange& RegChange::Set(std::u16string_view key, std::u16string_view name, DWORD type, const void* data,
                          DWORD size) {
  const auto* bytes = static_cast<const BYTE*>(data);
  m_steps.push_back({false, std::u16string(key), std::u16string(name), type,
                     bytes == nullptr ? std::vector<BYTE>() : std::vector<BYTE>(bytes, bytes + size)});
  return *this;
}

RegChange& RegChange::SetString(std::u16string_view key, std::u16string_view name, std::u16string_view value) {
  std::vector<BYTE> data;
  AppendUnits(data, value);
  return Set(key, name, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
}

RegChange& RegChange::SetDword(std::u16string_view key, std::u16string_view name, DWORD value) {
  return Set(key, name, REG_DWORD, &value, sizeof value);
}

RegChange& RegChange::SetMultiString(std::u16string_view key, std::u16string_view name,
                                     const std::vector<std::u16string>& values) {
  std::vector<BYTE> data;
  for (const auto& v : values) AppendUnits(data, v);
  data.push_back(0);
  data.push_back(0);
  return Set(key, name, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size()));
}

RegChange& RegChange::DeleteTree(std::u16string_view key) {
  m_steps.push_back({true, std::u16string(key), {}, REG_NONE, {}});
  return *this;
}

LSTATUS RegChange::Apply() const {
  const int hive = PredefinedHive(m_root);
  if (hive < 0) return ERROR_INVALID_HANDLE;
  // Key paths are lines of the hive file; a control character would break one.
  for (const Step& step : m_steps)
    for (char16_t c : step.key)
      if (c < 0x20) return ERROR_INVALID_PARAMETER;
  RegistryHold guard;
  if (!guard.ok()) return static_cast<LSTATUS>(guard.error());
  Hive data = *LoadHive(hive);
  // What the steps change, as named and in order, for the record of the
  // process's changes.
  using detail::ItemChange;
  std::vector<PendingNote> notes;
  for (const Step& step : m_steps) {
    const std::u16string shown = JoinPath(u"", step.key.c_str());
    const std::u16string path = Upper(shown);
    if (step.remove) {
      if (data.find(path) == data.end()) continue;
      const std::vector<std::u16string> below = KeysBelow(data, path);
      std::vector<std::u16string> keys;
      std::vector<std::pair<std::u16string, std::u16string>> values;
      NamesGoing(data, path, below, path.empty(), &keys, &values);
      for (std::u16string& k : keys) notes.push_back({hive, kKeyItem, std::move(k), u"", ItemChange::kRemoved});
      for (auto& [k, name] : values) notes.push_back({hive, kValueItem, k, name, ItemChange::kRemoved});
      RemoveTree(data, path, below, path.empty());
      continue;
    }
    auto at = data.find(path);
    if (at == data.end()) {
      for (std::u16string& k : AddKeyWithParents(data, shown))
        notes.push_back({hive, kKeyItem, std::move(k), u"", ItemChange::kAdded});
      at = data.find(path);
    }
    RegKeyData& key = at->second;
    RegValue* v = FindValue(key, step.name.c_str());
    const bool added = v == nullptr;
    if (added) {
      key.values.push_back(RegValue{step.name, REG_NONE, {}});
      v = &key.values.back();
    }
    if (added || v->type != step.type || v->data != step.data)
      notes.push_back({hive, kValueItem, key.path, v->name, added ? ItemChange::kAdded : ItemChange::kChanged});
    v->type = step.type;
    v->data = step.data;
  }
  if (!SaveHive(hive, std::move(data))) return static_cast<LSTATUS>(detail::ErrorFromErrno(errno));
  for (const PendingNote& n : notes) NoteItem(n.hive, n.kind, n.key, n.value, n.how);
  return ERROR_SUCCESS;
}

bool detail::RegListNames(HKEY root, std::u16string_view path, bool subkeys, std::vector<std::u16string>* names) {
  names->clear();
  const int predefined = PredefinedHive(root);
  if (predefined < 0) return false;
  RegistryHold guard;
  if (!guard.ok()) return false;
  const std::shared_ptr<const Hive> hive = LoadHive(predefined);
  const std::u16string upper = Upper(JoinPath(u"", std::u16string(path).c_str()));
  const auto key = hive->find(upper);
  if (key == hive->end()) return false;
  if (subkeys) {
    *names = SubkeyNames(*hive, upper);
  } else {
    for (const RegValue& value : key->second.values) names->push_back(value.name);
  }
  return true;
}

std::shared_ptr<const void> detail::RegistryMark(HKEY root) {
  const int predefined = PredefinedHive(root);
  if (predefined < 0) return nullptr;
  RegistryHold guard;
  if (!guard.ok()) return nullptr;
  return LoadHive(predefined);
}

bool RegWriteString(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                    std::u16string_view value) {
  return RegChange(root).SetString(keyPath, name, value).Apply() == ERROR_SUCCESS;
}

bool RegWriteDword(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                   DWORD value) {
  return RegChange(root).SetDword(keyPath, name, value).Apply() == ERROR_SUCCESS;
}

bool RegWriteMultiString(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                         const std::vector<std::u16string>& values) {
  return RegChange(root).SetMultiString(keyPath, name, values).Apply() == ERROR_SUCCESS;
}

}  // namespace kov
