#include "platform/kernel/machine.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/wow64.h"

namespace kov {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Characters a Windows file name may not hold.
bool HasInvalidNameChar(std::string_view component) {
  for (char c : component) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' ||
        c == '*')
      return true;
  }
  return false;
}

// The entry of folder dir whose name equals name without regard to case: the
// exact name first, else the first match in the folder, else name unchanged.
// exactMissing: the exact name is known not to be there (only the listing).
std::string ResolveComponent(const std::string& dir, const std::string& name, bool exactMissing = false) {
  if (!exactMissing && detail::Exists(dir + "/" + name)) return name;
  DIR* d = kov::detail::OpenStoreFolder(dir);
  if (d == nullptr) return name;
  const std::u16string wanted = Utf8ToUtf16(name);
  std::string found = name;
  while (dirent* e = readdir(d)) {
    if (U16EqualNoCase(Utf8ToUtf16(e->d_name), wanted)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

std::string SettingsFile() {
  const std::string root = MachineRoot();
  return root.empty() ? std::string() : root + "/machine.ini";
}

}  // namespace

std::string MachineRoot() {
  const char* env = std::getenv("KOV_ROOT");
  if (env == nullptr) return std::string();
  std::string root(env);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

namespace {

struct HostPathRule {
  std::mutex lock;
  bool restricted = false;
  std::vector<std::string> folders;  // normal form, no trailing "/"
};

HostPathRule& HostPaths() {
  static HostPathRule rule;
  return rule;
}

bool Inside(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

// Whether the "/..." path p may be taken as a host path.
bool HostPathsRestricted() {
  HostPathRule& rule = HostPaths();
  std::lock_guard<std::mutex> guard(rule.lock);
  return rule.restricted;
}

bool HostPathAllowed(std::string_view p) {
  HostPathRule& rule = HostPaths();
  std::lock_guard<std::mutex> guard(rule.lock);
  if (!rule.restricted) return true;
  const std::string path = detail::NormalFolder(std::string(p));
  const std::string root = MachineRoot();
  if (!root.empty() && Inside(path, detail::NormalFolder(root))) return true;
  for (const std::string& folder : rule.folders)
    if (Inside(path, folder)) return true;
  return false;
}

}  // namespace

void RestrictHostPaths(std::vector<std::string> hostFolders) {
  HostPathRule& rule = HostPaths();
  std::lock_guard<std::mutex> guard(rule.lock);
  rule.restricted = true;
  rule.folders.clear();
  for (const std::string& f : hostFolders)
    if (!f.empty()) rule.folders.push_back(detail::NormalFolder(detail::AbsolutePath(f)));
}

bool MapPath(std::string_view windowsPath, std::string* hostPath) {
  std::string_view p = windowsPath;
  // "\\?\C:\..." is the long-path form of "C:\...".
  if (p.size() >= 6 && p.substr(0, 4) == "\\\\?\\" && p[5] == ':') p.remove_prefix(4);
  if (p.empty() || (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1]))) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (p[0] == '/' && HostPathAllowed(p)) {  // host path
    *hostPath = std::string(p);
    return true;
  }

  std::string base;  // folder the components are resolved in
  char driveLetter = 0;  // of a drive path, for the WOW64 redirection
  const bool hasDrive = p.size() >= 2 && p[1] == ':' &&
                        ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
  // Once host paths are restricted, the host's current folder is no folder
  // of the machine either: a relative name is taken from the root of C:.
  if (hasDrive || p[0] == '\\' || p[0] == '/' || HostPathsRestricted()) {
    const std::string root = MachineRoot();
    if (root.empty()) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    char drive = 'c';
    if (hasDrive) {
      drive = static_cast<char>(p[0] | 0x20);
      p.remove_prefix(2);
    }
    driveLetter = drive;
    base = root + "/" + drive;
  } else {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    base = cwd;
  }

  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && IsSeparator(p[i])) ++i;
    std::size_t j = i;
    while (j < p.size() && !IsSeparator(p[j])) ++j;
    std::string comp(p.substr(i, j - i));
    i = j;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();  // never above the drive
      continue;
    }
    // The system drops trailing dots and blanks of a name.
    while (!comp.empty() && (comp.back() == '.' || comp.back() == ' ')) comp.pop_back();
    if (comp.empty() || HasInvalidNameChar(comp)) {
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
    parts.push_back(std::move(comp));
  }
  if (driveLetter != 0) kov::detail::RedirectComponents(driveLetter, &parts);

  std::string out = base;
  // Most paths name what is there in its own case, or a new name in a
  // folder that is: one look at the whole path (or at its folder) then
  // gives what the walk below would, a component at a time.
  if (!parts.empty()) {
    std::string folder = base;
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) folder += "/" + parts[k];
    const std::string whole = folder + "/" + parts.back();
    if (detail::Exists(whole)) {
      *hostPath = whole;
      return true;
    }
    if (detail::IsDirectory(folder)) {
      *hostPath = folder + "/" + ResolveComponent(folder, parts.back(), true);
      return true;
    }
  }
  bool resolving = detail::IsDirectory(base);
  for (const std::string& comp : parts) {
    const std::string name = resolving ? ResolveComponent(out, comp) : comp;
    out += "/";
    out += name;
    if (resolving) resolving = detail::IsDirectory(out);
  }
  *hostPath = std::move(out);
  return true;
}

bool MapPath(std::u16string_view windowsPath, std::string* hostPath) {
  return MapPath(std::string_view(Utf16ToUtf8(windowsPath)), hostPath);
}

std::string HostPath(std::string_view windowsPath) {
  std::string host;
  return MapPath(windowsPath, &host) ? host : std::string();
}

std::string WindowsPathOf(const std::string& hostPath) {
  const std::string root = MachineRoot();
  if (root.empty() || hostPath.size() < root.size() + 2 ||
      hostPath.compare(0, root.size(), root) != 0 || hostPath[root.size()] != '/')
    return hostPath;
  const char drive = hostPath[root.size() + 1];
  const std::size_t rest = root.size() + 2;
  if (drive < 'a' || drive > 'z' || (rest < hostPath.size() && hostPath[rest] != '/'))
    return hostPath;
  std::string out;
  out += static_cast<char>(drive - 0x20);
  out += ':';
  for (std::size_t i = rest; i < hostPath.size(); ++i)
    out += hostPath[i] == '/' ? '\\' : hostPath[i];
  if (out.size() == 2) out += '\\';
  return out;
}

bool EnsureWindowsDirectory(std::string_view windowsPath) {
  std::string host;
  return MapPath(windowsPath, &host) && detail::MakeDirs(host);
}

namespace {

// machine.ini: one "[Machine]" section of Key=Value lines.
MachineSettings ParseMachineSettings(const std::string& text) {
  MachineSettings s;
  std::map<std::string, std::string> kv;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    const std::size_t eq = line.find('=');
    if (line.empty() || line[0] == ';' || line[0] == '[' || eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq));
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    kv[key] = Trim(line.substr(eq + 1));
  }
  auto num = [&](const char* key, auto& field) {
    auto it = kv.find(key);
    if (it == kv.end() || it->second.empty()) return;
    char* endp = nullptr;
    const unsigned long v = std::strtoul(it->second.c_str(), &endp, 0);
    if (*endp == 0) field = static_cast<std::remove_reference_t<decltype(field)>>(v);
  };
  auto str = [&](const char* key, std::string& field) {
    auto it = kv.find(key);
    if (it != kv.end() && !it->second.empty()) field = it->second;
  };
  num("processorarchitecture", s.processorArchitecture);
  num("wow64", s.wow64);
  num("numberofprocessors", s.numberOfProcessors);
  num("majorversion", s.majorVersion);
  num("minorversion", s.minorVersion);
  num("buildnumber", s.buildNumber);
  num("platformid", s.platformId);
  num("producttype", s.productType);
  num("servicepackmajor", s.servicePackMajor);
  num("defaultlangid", s.defaultLangId);
  num("ansicodepage", s.ansiCodePage);
  str("windowsdirectory", s.windowsDirectory);
  str("commondocuments", s.commonDocuments);
  str("tempdirectory", s.tempDirectory);
  str("programfiles", s.programFiles);
  str("programfilesx86", s.programFilesX86);
  num("hasiswow64process", s.hasIsWow64Process);
  num("hasgetnativesysteminfo", s.hasGetNativeSystemInfo);
  num("iswow64processfails", s.isWow64ProcessFails);
  while (s.windowsDirectory.size() > 3 && IsSeparator(s.windowsDirectory.back()))
    s.windowsDirectory.pop_back();
  return s;
}

// Which machine.ini content was read: a file replaced by rename has another
// inode, one written in place another size or modification time.
struct SettingsStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const SettingsStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

}  // namespace

// Every platform call that needs a folder or a version asks for these: the
// file is read once per root and content, then each call costs a stat.
namespace {

struct SettingsCache {
  std::mutex lock;
  std::string file;
  SettingsStamp stamp;
  MachineSettings settings;
  uint64_t generation = 0;
};

// The settings into *out (when set) and their generation: 0 for the
// defaults (no root, no file, or one that cannot be read), else a number
// that changes whenever the file is read again.
uint64_t LoadMachineSettings(MachineSettings* out) {
  static SettingsCache cache;
  const std::string file = SettingsFile();
  struct stat st {};
  if (file.empty() || ::lstat(file.c_str(), &st) != 0) {
    if (out != nullptr) *out = MachineSettings();
    return 0;
  }
  const SettingsStamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  if (S_ISREG(st.st_mode)) {
    std::lock_guard<std::mutex> guard(cache.lock);
    if (file == cache.file && stamp == cache.stamp) {
      if (out != nullptr) *out = cache.settings;
      return cache.generation;
    }
  }
  // One that is there but no regular file, or too large, is refused by the
  // read and named by the command; the machine runs on the defaults.
  std::string text;
  if (!detail::ReadWholeFile(file, &text, nullptr, detail::kMaxSettingsFileBytes)) {
    if (out != nullptr) *out = MachineSettings();
    return 0;
  }
  MachineSettings settings = ParseMachineSettings(text);
  std::lock_guard<std::mutex> guard(cache.lock);
  cache.file = file;
  cache.stamp = stamp;
  cache.settings = settings;
  if (out != nullptr) *out = std::move(settings);
  return ++cache.generation;
}

}  // namespace

MachineSettings ReadMachineSettings() {
  MachineSettings settings;
  LoadMachineSettings(&settings);
  return settings;
}

uint64_t MachineSettingsGeneration() { return LoadMachineSettings(nullptr); }

bool WriteMachineSettings(const MachineSettings& s) {
  const std::string file = SettingsFile();
  if (file.empty()) return false;
  std::string t = "[Machine]\n";
  auto add = [&t](const char* key, const std::string& value) {
    t += key;
    t += '=';
    t += value;
    t += '\n';
  };
  add("ProcessorArchitecture", std::to_string(s.processorArchitecture));
  add("Wow64", s.wow64 ? "1" : "0");
  add("NumberOfProcessors", std::to_string(s.numberOfProcessors));
  add("MajorVersion", std::to_string(s.majorVersion));
  add("MinorVersion", std::to_string(s.minorVersion));
  add("BuildNumber", std::to_string(s.buildNumber));
  add("PlatformId", std::to_string(s.platformId));
  add("ProductType", std::to_string(s.productType));
  add("ServicePackMajor", std::to_string(s.servicePackMajor));
  add("DefaultLangId", std::to_string(s.defaultLangId));
  add("AnsiCodePage", std::to_string(s.ansiCodePage));
  add("WindowsDirectory", s.windowsDirectory);
  add("CommonDocuments", s.commonDocuments);
  add("TempDirectory", s.tempDirectory);
  add("ProgramFiles", s.programFiles);
  add("ProgramFilesX86", s.programFilesX86);
  add("HasIsWow64Process", s.hasIsWow64Process ? "1" : "0");
  add("HasGetNativeSystemInfo", s.hasGetNativeSystemInfo ? "1" : "0");
  add("IsWow64ProcessFails", s.isWow64ProcessFails ? "1" : "0");
  return detail::MakeDirs(MachineRoot()) && detail::WriteFileAtomic(file, t);
}

}  // namespace kov

namespace {

// The code page is asked for at every conversion: it is read again only when
// the root or its machine.ini changed.
struct CodePageCache {
  std::mutex lock;
  std::string root;
  long long stamp = -1;
  UINT codePage = 65001;
};

UINT CachedAnsiCodePage() {
  static CodePageCache cache;
  const std::string root = kov::MachineRoot();
  const long long stamp = static_cast<long long>(kov::MachineSettingsGeneration());
  std::lock_guard<std::mutex> guard(cache.lock);
  if (cache.root != root || cache.stamp != stamp) {
    cache.root = root;
    cache.stamp = stamp;
    cache.codePage = kov::ReadMachineSettings().ansiCodePage;
    if (cache.codePage == CP_ACP || cache.codePage == CP_OEMCP || cache.codePage == CP_THREAD_ACP)
      cache.codePage = CP_UTF8;
  }
  return cache.codePage;
}

}  // namespace

UINT GetACP() { return CachedAnsiCodePage(); }

// The OEM code page of a Western machine is 437; elsewhere it is the ANSI one.
UINT GetOEMCP() {
  const UINT ansi = GetACP();
  return ansi == 1252 ? 437 : ansi;
}

namespace kov {

namespace {

// Where temporary folders are made: /dev/shm for inMemory where it can be
// written, else the system's temporary folder.
std::filesystem::path TemporaryBase(bool inMemory) {
  std::error_code ec;
  std::filesystem::path base =
      inMemory && std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK | X_OK) == 0
          ? std::filesystem::path("/dev/shm")
          : std::filesystem::temp_directory_path(ec);
  return base.empty() ? std::filesystem::path("/tmp") : base;
}

std::string MakeIn(const std::filesystem::path& base, const std::string& prefix) {
  std::string pattern = (base / (prefix + ".XXXXXX")).string();
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace

std::string MakeTemporaryFolder(const std::string& prefix, bool inMemory) {
  return MakeIn(TemporaryBase(inMemory), prefix);
}

std::string MakeHeldTemporaryFolder(const std::string& prefix, bool inMemory, int* held) {
  *held = -1;
  const std::filesystem::path base = TemporaryBase(inMemory);
  detail::RemoveUnheldFolders(base.string(), prefix);
  // Another run's sweep may remove a new folder before it is held: another
  // one is made then.
  for (int tries = 0; tries < 8; ++tries) {
    const std::string folder = MakeIn(base, prefix);
    if (folder.empty()) return folder;
    *held = detail::HoldFolder(folder);
    if (*held >= 0 || (errno != ENOENT && errno != EWOULDBLOCK)) return folder;
  }
  return {};
}

TemporaryFolderRemoval::~TemporaryFolderRemoval() {
  std::error_code ec;
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

TestMachineRoot::TestMachineRoot(const MachineSettings& settings) {
  if (const char* env = std::getenv("KOV_ROOT")) {
    m_hadSavedRoot = true;
    m_savedRoot = env;
  }
  m_root = MakeTemporaryFolder("kovroot");
  if (!m_root.empty()) {
    setenv("KOV_ROOT", m_root.c_str(), 1);
    SetSettings(settings);
  }
}

void TestMachineRoot::SetSettings(const MachineSettings& settings) {
  WriteMachineSettings(settings);
  const std::string& win = settings.windowsDirectory;
  for (const std::string& dir :
       {win + "\\system32\\spool\\drivers\\x64\\3", win + "\\system32\\spool\\drivers\\w32x86\\3",
        settings.commonDocuments, settings.tempDirectory})
    EnsureWindowsDirectory(dir);
}

TestMachineRoot::~TestMachineRoot() {
  if (m_hadSavedRoot)
    setenv("KOV_ROOT", m_savedRoot.c_str(), 1);
  else
    unsetenv("KOV_ROOT");
  if (!m_root.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
}

}  // namespace kov
