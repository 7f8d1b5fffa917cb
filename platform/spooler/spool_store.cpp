// Shared pieces of the spooler stand-in: paths, the printer list, registry
// reads and the record packer of the Enum/Get calls.
#include "platform/spooler/spool_store.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/sysinfo.h"
#include "platform/spooler/spooler.h"

namespace kov::detail {

constexpr LONG kErrorInvalidEnvironment = 1805;

// A null or empty environment falls back to the machine's processor: AMD64 or IA64 gives the x64
// environment, and anything else gives x86. A given name is matched case-insensitively and
// returned in its canonical spelling. An unknown name returns an empty string and sets the
// invalid-environment error.
std::u16string ResolveEnvironment(LPCWSTR environment) {
  if (environment == nullptr || environment[0] == 0) {
    const WORD arch = ReadMachineSettings().processorArchitecture;
    return arch == PROCESSOR_ARCHITECTURE_AMD64 || arch == PROCESSOR_ARCHITECTURE_IA64
               ? kEnvironmentX64
               : kEnvironmentX86;
  }
  if (U16EqualNoCase(environment, kEnvironmentX64)) return kEnvironmentX64;
  if (U16EqualNoCase(environment, kEnvironmentX86)) return kEnvironmentX86;
  SetLastError(kErrorInvalidEnvironment);
  return std::u16string();
}

// Any environment other than x64 maps to "w32x86". For example, a Windows directory of
// "C:\Windows" with x64 gives "C:\Windows\system32\spool\drivers\x64".
std::string DriverDirectory(std::u16string_view environment) {
  return ReadMachineSettings().windowsDirectory + "\\system32\\spool\\drivers\\" +
         (U16EqualNoCase(environment, kEnvironmentX64) ? "x64" : "w32x86");
}

// Builds "<Environments key>\<environment>\Drivers\Version-3\<driver>". Only the version-3 subtree
// is used.
std::u16string DriverKey(std::u16string_view environment, std::u16string_view driver) {
  return std::u16string(kEnvironmentsKey) + u"\\" + std::u16string(environment) +
         u"\\Drivers\\Version-3\\" + std::u16string(driver);
}

std::string NativeSystemDirectory() { return ReadMachineSettings().windowsDirectory + "\\system32"; }

bool ReadPrinterRecord(const std::string& folder, std::string* ini) {
  const std::string record = folder + "/printer.ini";
  // A record that reads is the common case: why one does not is looked at
  // only then.
  if (ReadRegularFile(record, kMaxStoredFileBytes, 0, ini).empty()) return true;
  ini->clear();
  // Only a name the spooler gives its printers' folders (a number) stands
  // for a printer; any other file beside them is nobody's printer.
  const std::string name = folder.substr(folder.rfind('/') + 1);
  const bool printersName = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
  // A printer's folder its user may not enter is the trouble, not the
  // record inside it.
  struct stat st {};
  // For a numbered folder that cannot be entered, the cause is noted and the printer is dropped
  // without a second read.
  if (printersName && !kov::detail::StatStoreEntry(record, &st) && errno == EACCES) {
    NoteUnreadable(folder, std::strerror(EACCES));
    return false;
  }
  if (ReadWholeFile(record, ini)) return true;
  // A numbered entry that is a plain file is noted as "not a folder". Other read failures are
  // dropped without a note.
  if (errno == ENOTDIR && printersName) NoteUnreadable(folder, "not a folder");
  return false;
}

// A missing machine root or a missing printers folder gives an empty list. Names starting with '.'
// are skipped. Paths are sorted as strings, so folder "10" comes before "2". Folders whose record
// fails to read or has no Name are left out.
std::vector<PrinterEntry> ListPrinters() {
  std::vector<PrinterEntry> out;
  const std::string root = MachineRoot();
  if (root.empty()) return out;
  const std::string base = root + "/spool/printers";
  DIR* d = kov::detail::OpenStoreFolder(base);
  if (d == nullptr) return out;
  std::vector<std::string> folders;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') folders.push_back(base + "/" + e->d_name);
  closedir(d);
  std::sort(folders.begin(), folders.end());
  for (const std::string& folder : folders) {
    PrinterEntry p;
    if (ReadPrinterEntry(folder, &p)) out.push_back(std::move(p));
  }
  return out;
}

// *entry is written only on success. A repeated key keeps its last value.
bool ReadPrinterEntry(const std::string& folder, PrinterEntry* entry) {
  std::string ini;
  if (!ReadPrinterRecord(folder, &ini)) return false;
  PrinterEntry p;
  p.folder = folder;
  ForEachRecordField(ini, [&p](const std::string& key, const std::string& text) {
    const std::u16string value = Utf8ToUtf16(text);
    if (key == "Name") p.name = value;
    else if (key == "Driver") p.driver = value;
    else if (key == "Port") p.port = value;
  });
  if (p.name.empty()) return false;
  *entry = std::move(p);
  return true;
}

// Lines are split on '\n' only, so a trailing '\r' stays in the value. Each line is split at its
// first '=', so "Name=a=b" gives key "Name" and value "a=b". Lines without '=' are skipped, and
// keys are not trimmed.
void ForEachRecordField(std::string_view text,
                        const std::function<void(const std::string& key, const std::string& value)>& field) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    field(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
}

// A key that exists but cannot be opened for KEY_READ is reported as absent.
bool RegKeyExists(HKEY root, std::u16string_view key) {
  HKEY h = nullptr;
  const std::u16string k(key);
  if (RegOpenKeyExW(root, k.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

namespace {

bool ReadRaw(HKEY root, std::u16string_view key, std::u16string_view name, DWORD* type,
             std::vector<BYTE>* data) {
  const RegistryHold hold;  // the size and the value from one look at the hive
  HKEY h = nullptr;
  const std::u16string k(key), n(name);
  if (RegOpenKeyExW(root, k.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  LSTATUS rc = RegQueryValueExW(h, n.c_str(), nullptr, type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    data->assign(size, 0);
    rc = RegQueryValueExW(h, n.c_str(), nullptr, type, data->data(), &size);
  }
  RegCloseKey(h);
  return rc == ERROR_SUCCESS;
}

// Two bytes make each character, and an odd last byte is dropped: 7 bytes give 3 characters.
std::u16string FromBytes(const std::vector<BYTE>& data) {
  std::u16string s(data.size() / 2, u'\0');
  if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
  return s;
}

}  // namespace

std::optional<std::u16string> RegReadString(HKEY root, std::u16string_view key,
                                            std::u16string_view name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!ReadRaw(root, key, name, &type, &data) || (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  std::u16string s = FromBytes(data);
  // Cuts at the first NUL, which removes the stored terminator and anything after it.
  const std::size_t nul = s.find(u'\0');
  if (nul != std::u16string::npos) s.resize(nul);
  return s;
}

std::optional<DWORD> RegReadDword(HKEY root, std::u16string_view key, std::u16string_view name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  // Only a REG_DWORD of exactly 4 bytes is accepted.
  if (!ReadRaw(root, key, name, &type, &data) || type != REG_DWORD || data.size() != 4)
    return std::nullopt;
  DWORD v;
  std::memcpy(&v, data.data(), 4);
  return v;
}

std::vector<std::u16string> RegReadMultiString(HKEY root, std::u16string_view key,
                                               std::u16string_view name) {
  std::vector<std::u16string> out;
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!ReadRaw(root, key, name, &type, &data) || type != REG_MULTI_SZ) return out;
  const std::u16string s = FromBytes(data);
  std::size_t pos = 0;
  // Stops at the first empty string, so "a\0b\0\0" gives {"a", "b"}, and anything after a double
  // NUL is ignored.
  while (pos < s.size()) {
    std::size_t end = s.find(u'\0', pos);
    if (end == std::u16string::npos) end = s.size();
    if (end == pos) break;
    out.push_back(s.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

std::vector<std::u16string> RegSubKeys(HKEY root, std::u16string_view key) {
  std::vector<std::u16string> out;
  RegListNames(root, key, true, &out);
  return out;
}

std::vector<std::u16string> RegValueNames(HKEY root, std::u16string_view key) {
  std::vector<std::u16string> out;
  RegListNames(root, key, false, &out);
  return out;
}

bool RegWriteBinary(HKEY root, std::u16string_view key, std::u16string_view name, DWORD type,
                    const void* data, DWORD size) {
  return RegChange(root).Set(key, name, type, data, size).Apply() == ERROR_SUCCESS;
}

bool RegDeleteKeyTree(HKEY root, std::u16string_view key) {
  const std::u16string k(key);
  return RegDeleteTreeW(root, k.c_str()) == ERROR_SUCCESS;
}

// Without a buffer (the sizing pass), this only adds the characters plus the terminator: "LPT1:"
// adds 12 bytes. With a buffer, it writes at m_next and advances by the same amount, so both
// passes must ask for identical strings.
LPWSTR RecordPacker::String(std::u16string_view s) {
  if (m_buffer == nullptr) {
    m_extraBytes += (s.size() + 1) * sizeof(WCHAR);
    return nullptr;
  }
  auto* at = reinterpret_cast<LPWSTR>(m_buffer + m_next);
  if (!s.empty()) std::memcpy(at, s.data(), s.size() * sizeof(WCHAR));
  at[s.size()] = 0;
  m_next += (s.size() + 1) * sizeof(WCHAR);
  return at;
}

// A zero size returns null and reserves nothing. The sizing pass adds 7 spare bytes because the
// packing pass rounds m_next up to a multiple of 8 before copying.
void* RecordPacker::Bytes(const void* data, std::size_t size) {
  if (size == 0) return nullptr;
  if (m_buffer == nullptr) {
    m_extraBytes += size + 7;  // room for the alignment
    return nullptr;
  }
  m_next = (m_next + 7) & ~std::size_t{7};
  void* at = m_buffer + m_next;
  std::memcpy(at, data, size);
  m_next += size;
  return at;
}

// Must follow a full sizing pass. The record area is rounded up to 8 bytes: 3 records of 20 bytes
// take 64. The strings and blobs follow the records. The whole area is zeroed first, so any
// padding bytes are zero.
bool RecordPacker::Begin(BYTE* buffer, DWORD size, DWORD* needed) {
  const std::size_t records = (m_recordSize * m_count + 7) & ~std::size_t{7};
  const std::size_t total = records + m_extraBytes;
  if (needed) *needed = static_cast<DWORD>(total);
  if (buffer == nullptr || size < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::memset(buffer, 0, total);
  m_buffer = buffer;
  m_next = records;
  return true;
}

}  // namespace kov::detail
