// The host's own calls on the machine: a host folder as a drive, and the
// check of the stores a run will touch before its first change.
#include "platform/kernel/host_machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"

namespace kov::host {

std::u16string MountFolderAsDrive(const std::string& hostFolder) {
  namespace fs = std::filesystem;
  const fs::path root = MachineRoot();
  if (root.empty()) return std::u16string();
  const fs::path folder = fs::path(detail::AbsolutePath(hostFolder)).lexically_normal();
  for (char letter = 'd'; letter <= 'z'; ++letter) {
    const fs::path link = root / std::string(1, letter);
    std::error_code ec;
    bool mine = false;
    if (fs::is_symlink(link, ec)) {
      mine = fs::read_symlink(link, ec) == folder;
      if (!mine) continue;
    } else if (fs::exists(link, ec)) {
      continue;
    } else {
      fs::create_directory_symlink(folder, link, ec);
      mine = !ec;
    }
    if (mine) return std::u16string(1, static_cast<char16_t>(letter - 'a' + 'A')) + u":\\";
  }
  return std::u16string();
}

namespace {

// Where each store lives under the machine root: its folder of records
// (none for a store kept elsewhere, as the drivers on drive C:) and its
// lock file's name in "locks/" (none for a store that takes no lock).
struct StorePlace {
  Store store;
  const char* folder;
  const char* lock;
};
constexpr StorePlace kStorePlaces[] = {
    {kRegistry, "registry", "registry"}, {kSpooler, "spool", "spooler"}, {kDrivers, nullptr, "drivers"},
    {kProfiles, nullptr, "profiles"},    {kJobs, nullptr, "jobs"},       {kServices, "services", nullptr},
    {kInUse, "inuse", nullptr},          {kForms, nullptr, "forms"},
};
// What a port received and the data of spooled jobs are removed, never
// read, by a run: their size is the printers', not the machine's.
constexpr const char* kNeverReadBelowSpool[] = {"sinks"};

// A file is checked by its first byte, whatever its size.
constexpr uint64_t kAnySize = uint64_t{1} << 62;

class Checker {
 public:
  std::vector<StoreTrouble> troubles;

  void Trouble(const std::string& hostPath, const std::string& why) {
    detail::NoteUnreadable(hostPath, why);
    const std::u16string path = Utf8ToUtf16(WindowsPathOf(hostPath));
    if (std::none_of(troubles.begin(), troubles.end(), [&](const StoreTrouble& t) { return t.path == path; }))
      troubles.push_back({path, why});
  }

  // The folder at host: missing, or one reached without a link that this
  // process may list.
  void Folder(const std::string& host) {
    struct stat st {};
    if (!detail::StatStoreEntry(host, &st)) {
      if (errno != ENOENT) Trouble(host, errno == ELOOP ? "a link on the way" : std::strerror(errno));
      return;
    }
    if (S_ISLNK(st.st_mode)) return Trouble(host, "a link, not a folder");
    if (!S_ISDIR(st.st_mode)) return Trouble(host, "not a folder");
    DIR* d = detail::OpenStoreFolder(host);
    if (d == nullptr) return Trouble(host, std::strerror(errno));
    closedir(d);
  }

  // The file at host: missing, or a regular file this process may read.
  void File(const std::string& host) {
    std::string first;
    const std::string why = detail::ReadRegularFile(host, kAnySize, 1, &first);
    if (!why.empty() && errno != ENOENT) Trouble(host, why);
  }

  // A lock file is opened to write (as the lock takes it) only when it is
  // there: a missing one is made by the lock itself.
  void Lock(const std::string& locks, const char* store) {
    const std::string file = locks + "/" + store + ".lock";
    struct stat st {};
    if (!detail::StatStoreEntry(file, &st)) {
      if (errno != ENOENT) Trouble(file, std::strerror(errno));
      return;
    }
    std::string why;
    const int fd = S_ISREG(st.st_mode) ? detail::OpenRegularForWriting(file, O_RDWR, &why) : -1;
    if (fd >= 0) {
      ::close(fd);
      return;
    }
    Trouble(file, S_ISLNK(st.st_mode)   ? "a link, not a lock file"
                  : S_ISDIR(st.st_mode) ? "a folder, not a lock file"
                  : why.empty()         ? "not a regular file"
                                        : why);
  }

  // Every file below folder (in its subfolders too) but the entries named
  // in skip, read whole; with an ending, only the files with it.
  void ReadBelow(const std::string& folder, const std::vector<std::string>& skip, const std::string& ending) {
    DIR* d = detail::OpenStoreFolder(folder);
    if (d == nullptr) {
      if (errno != ENOENT) Trouble(folder, std::strerror(errno));
      return;
    }
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && std::find(skip.begin(), skip.end(), name) == skip.end())
        names.push_back(name);
    }
    closedir(d);
    for (const std::string& name : names) {
      const std::string path = folder + "/" + name;
      if (detail::IsDirectory(path)) {
        ReadBelow(path, {}, ending);
        continue;
      }
      if (!ending.empty() && !U8EndsWithNoCase(name, ending)) continue;
      std::string bytes;
      const std::string why = detail::ReadStoredFile(path, detail::kMaxStoredFileBytes, &bytes);
      if (!why.empty() && errno != ENOENT) Trouble(path, why);
    }
  }
};

}  // namespace

namespace {

// The machine's layout: what stands at each of its own names, a file or a
// folder ("*" is any one name), and what it holds for a user, so a run that
// fails can say what it changed (ChangesMadeIn). The root's entries listed
// here are the machine's (what kovmachine init makes and what the stores make
// as they are used); anything else in the root folder is the user's. Below
// them a name no row matches may be either.
enum class Shape { kFile, kFolder, kEither };
// What an entry holds for the one who reads a run's changes. A name no row
// gives a kind to, below no entry of a kind, is named by its path: "the
// file C:\Users\Public\b.drvs". An entry of a kind covers what is below it
// (rows under it give their own kinds).
enum class Holds : unsigned char {
  kNamedByPath,     // a file or folder of its own, said by its path
  kMachinesOwn,     // the machine's records (locks, logs, what ports got): never said
  kItemsFiles,      // files of an item said by its record (a driver's, a monitor's)
  kPrinter,         // a printer's folder: "the printer "NAME"" (its record's name)
  kPrinterRecord,   // its record: name, port, driver
  kPrinterSettings, // its DEVMODE as the printer's, and as the user's
  kUserSettings,
  kHive,            // registry keys and values: named by kHiveItems
  kForms,           // the forms users and drivers added: each by its name
  kUsbDevice,       // a plugged-in USB printer, by its id
  kUsbDeviceRecord, // its record: plugged in or not, its driver
  kService,         // a service, by its name
};
struct Place {
  const char* pattern;
  Shape shape;
  Holds holds = Holds::kNamedByPath;
};
constexpr Place kMachineLayout[] = {
    {"machine.ini", Shape::kFile, Holds::kMachinesOwn},
    {"versions.ini", Shape::kFile, Holds::kMachinesOwn},
    {"launch.log", Shape::kFile, Holds::kMachinesOwn},
    {"c", Shape::kFolder},
    {"registry", Shape::kFolder},
    {"registry/*", Shape::kFile, Holds::kHive},
    {"spool", Shape::kFolder},
    {"spool/printers", Shape::kFolder},
    {"spool/printers/#", Shape::kFolder, Holds::kPrinter},
    {"spool/printers/*", Shape::kEither, Holds::kMachinesOwn},  // a note kept beside the printers
    {"spool/printers/#/printer.ini", Shape::kFile, Holds::kPrinterRecord},
    {"spool/printers/#/devmode.bin", Shape::kFile, Holds::kPrinterSettings},
    {"spool/printers/#/devmode_user.bin", Shape::kFile, Holds::kUserSettings},
    {"spool/printers/*/*", Shape::kFile},
    {"spool/sinks", Shape::kFolder, Holds::kMachinesOwn},
    {"spool/sinks/*", Shape::kFile},
    {"spool/jobs", Shape::kFolder, Holds::kMachinesOwn},
    {"spool/jobs/*", Shape::kFile},
    {"spool/forms.txt", Shape::kFile, Holds::kForms},
    {"spool/*", Shape::kFile, Holds::kMachinesOwn},  // the spooler's own switches
    {"services", Shape::kFolder},
    {"services/*", Shape::kFile, Holds::kService},
    {"locks", Shape::kFolder, Holds::kMachinesOwn},
    {"locks/*", Shape::kFile},
    {"objects", Shape::kFolder, Holds::kMachinesOwn},
    {"objects/*", Shape::kFile},
    {"devices", Shape::kFolder},
    {"devices/*", Shape::kFolder},
    {"devices/*/*", Shape::kFolder, Holds::kUsbDevice},
    {"devices/*/*/device.ini", Shape::kFile, Holds::kUsbDeviceRecord},
    {"devices/*/*/*", Shape::kFile},
    {"inuse", Shape::kFolder, Holds::kMachinesOwn},
    {"inuse/*", Shape::kFile},
    {"processes", Shape::kFolder, Holds::kMachinesOwn},
    {"processes/*", Shape::kFile},
    {"shell", Shape::kFolder, Holds::kMachinesOwn},
    {"shell/*", Shape::kFile},
    {"c/Windows", Shape::kFolder},
    {"c/Windows/Temp", Shape::kFolder, Holds::kMachinesOwn},
    {"c/Windows/Fonts", Shape::kFolder},
    {"c/Windows/SysWOW64", Shape::kFolder},
    {"c/Windows/system32/drivers", Shape::kFolder},
    {"c/Windows/system32/DriverStore", Shape::kFolder, Holds::kItemsFiles},
    {"c/Windows/system32/DriverStore/FileRepository", Shape::kFolder},
    {"c/Windows/system32/DriverStore/FileRepository/*", Shape::kFolder},
    {"c/Windows/system32/DriverStore/FileRepository/*/Amd64", Shape::kFolder},
    {"c/Windows/system32/DriverStore/FileRepository/*/I386", Shape::kFolder},
    {"c/Windows/SysWOW64/drivers", Shape::kFolder},
    {"c/Windows/system32/*.dll", Shape::kFile, Holds::kItemsFiles},  // a port or language monitor's
    {"c/Windows/SysWOW64/*.dll", Shape::kFile, Holds::kItemsFiles},
    {"c/Users", Shape::kFolder},
    {"c/Users/Public", Shape::kFolder},
    {"c/Users/Public/Documents", Shape::kFolder},
    {"c/Users/Public/Documents/DrvLogSet", Shape::kFolder},
    {"c/Users/Public/Documents/DrvLogSet/*.ini", Shape::kFile},
    {"c/Users/Public/Documents/DrvLogSet/*", Shape::kFolder},
    {"c/Users/Public/Documents/DrvLogSet/*/*", Shape::kFile},
    {"c/kovprint", Shape::kFolder},
    {"c/kovprint/barcode-log", Shape::kFolder, Holds::kMachinesOwn},  // the host's own log
    {"c/kovprint/barcode-log/*", Shape::kFolder},
    {"c/kovprint/barcode-log/*/*", Shape::kFile},
    {"c/Program Files", Shape::kFolder},
    {"c/Program Files (x86)", Shape::kFolder},
    {"c/Program Files/*", Shape::kFolder},
    {"c/Program Files (x86)/*", Shape::kFolder},
    {"c/ProgramData", Shape::kFolder},
    {"c/Windows/INF", Shape::kFolder, Holds::kItemsFiles},
    {"c/Windows/INF/*", Shape::kFile},
    {"c/Windows/system32", Shape::kFolder},
    {"c/Windows/system32/spool", Shape::kFolder},
    {"c/Windows/system32/spool/drivers", Shape::kFolder, Holds::kItemsFiles},
    {"c/Windows/system32/spool/drivers/*", Shape::kFolder},
    {"c/Windows/system32/spool/drivers/*/3", Shape::kFolder},
    {"c/Windows/system32/spool/drivers/*/3/*", Shape::kFile},
    {"c/Windows/system32/spool/drivers/*/*", Shape::kFile},
    {"c/TAVRSetupLog", Shape::kFolder, Holds::kMachinesOwn},  // the installer's log
    {"c/TAVRSetupLog/*", Shape::kFile},
};
// On the drive C:, where the layout leaves a name open, the endings of the
// files Windows and the package keep there: such a name is a file.
constexpr const char* kFileEndings[] = {".dll", ".exe", ".sys", ".inf", ".cat", ".pnf", ".gpd",
                                        ".ini", ".hlp", ".log", ".lbpm", ".bmp", ".drvs"};

// The root's own entries are the rows of one name.
bool TopLevel(const Place& p) { return std::strchr(p.pattern, '/') == nullptr; }

// Whether name ("a/b/c") matches pattern, "*" standing for any one name,
// "#" for a number and "*.ini" for any name with that ending; in any case,
// as Windows names files. A registry key's names are separated by '\\'.
bool Matches(std::string_view pattern, std::string_view name, char separator = '/') {
  while (true) {
    const std::size_t p = pattern.find(separator), n = name.find(separator);
    const std::string_view head = pattern.substr(0, p), part = name.substr(0, n);
    const bool number = head == "#" && !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    const bool any = number || head == "*" || (head.size() > 1 && head[0] == '*' && U8EndsWithNoCase(part, head.substr(1)));
    if (!any && !U8EqualNoCase(head, part)) return false;
    if (p == std::string_view::npos || n == std::string_view::npos) return p == n;
    pattern.remove_prefix(p + 1);
    name.remove_prefix(n + 1);
  }
}

const Place* PlaceOf(const std::string& name) {
  for (const Place& p : kMachineLayout)
    if (Matches(p.pattern, name)) return &p;
  static constexpr Place kFileOnC{"c/*", Shape::kFile};
  if (name.rfind("c/", 0) == 0)
    for (const char* ending : kFileEndings)
      if (const std::size_t n = std::strlen(ending);
          name.size() > n && U8EndsWithNoCase(name, ending))
        return &kFileOnC;
  return nullptr;
}

class MachineWalk {
 public:
  MachineWalk(const std::string& root, bool toChange) : m_root(root), m_toChange(toChange) {}
  std::vector<StoreTrouble> troubles;

  void Entry(const std::string& name) {
    const std::string path = m_root + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) Trouble(path, std::strerror(errno));
      return;
    }
    if (S_ISLNK(st.st_mode)) return Trouble(path, "a link, and no link is followed in the machine");
    // A file another command is writing right now, or one a killed writer
    // left (gone at the next write beside it), is no store's record.
    if (S_ISREG(st.st_mode) && detail::IsWritersTemporaryName(name.substr(name.rfind('/') + 1))) return;
    const Place* place = PlaceOf(name);
    if (S_ISDIR(st.st_mode)) {
      if (place != nullptr && place->shape == Shape::kFile) return Trouble(path, "a folder, not a file");
      return Folder(path, name);
    }
    if (!S_ISREG(st.st_mode))
      return Trouble(path, place != nullptr && place->shape == Shape::kFolder
                               ? "not a folder"
                               : "not a regular file (a device, FIFO or socket)");
    if (place != nullptr && place->shape == Shape::kFolder) return Trouble(path, "not a folder");
    if (::access(path.c_str(), R_OK) != 0 && errno != ENOENT) Trouble(path, std::strerror(errno));
  }

 private:
  void Folder(const std::string& path, const std::string& name) {
    // What another process removes meanwhile (a job's files, a folder
    // taken away whole) is no trouble.
    if (::access(path.c_str(), m_toChange ? R_OK | W_OK | X_OK : R_OK | X_OK) != 0)
      return errno == ENOENT ? void() : Trouble(path, std::strerror(errno));
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) return errno == ENOENT ? void() : Trouble(path, std::strerror(errno));
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) Entry(name + "/" + n);
  }

  void Trouble(const std::string& path, const std::string& why) {
    detail::NoteUnreadable(path, why);
    troubles.push_back({Utf8ToUtf16(path), why});
  }

  std::string m_root;
  bool m_toChange;
};

}  // namespace

std::vector<StoreTrouble> UnusableMachine(bool toChange) {
  const std::string root = MachineRoot();
  if (root.empty()) return {};
  MachineWalk walk(root, toChange);
  // A root on a read-only disk (or one the user may not write) holds no
  // store a change could be kept in; one not made yet holds nothing to check.
  if (::access(root.c_str(), toChange ? W_OK | X_OK : R_OK | X_OK) != 0) {
    if (errno == ENOENT) return {};
    walk.troubles.push_back({Utf8ToUtf16(root), std::strerror(errno)});
    return walk.troubles;
  }
  for (const Place& p : kMachineLayout)
    if (TopLevel(p)) walk.Entry(p.pattern);
  return walk.troubles;
}

std::vector<StoreTrouble> UnusableStores(const StoreCheck& check) {
  Checker c;
  const std::string root = MachineRoot();
  if (!root.empty()) {
    // The lock files are looked at in a folder of locks only.
    const std::string locks = root + "/locks";
    if (check.locked != 0) c.Folder(locks);
    const bool locksFolder = c.troubles.empty();
    for (const StorePlace& place : kStorePlaces) {
      if ((check.locked & place.store) && place.lock != nullptr && locksFolder) c.Lock(locks, place.lock);
      if ((check.readWhole & place.store) && place.folder != nullptr) {
        const bool spool = place.store == kSpooler;
        c.ReadBelow(root + "/" + place.folder,
                    spool ? std::vector<std::string>(std::begin(kNeverReadBelowSpool), std::end(kNeverReadBelowSpool))
                          : std::vector<std::string>(),
                    "");
      }
    }
  }
  const auto host = [](const std::u16string& path) { return HostPath(Utf16ToUtf8(path)); };
  for (const std::u16string& folder : check.folders)
    if (const std::string h = host(folder); !h.empty()) c.Folder(h);
  for (const std::u16string& file : check.files)
    if (const std::string h = host(file); !h.empty()) c.File(h);
  for (const std::u16string& folder : check.filesBelow)
    if (const std::string h = host(folder); !h.empty()) c.ReadBelow(h, {}, Utf16ToUtf8(check.filesBelowEnding));
  if (check.earlier)
    for (const detail::UnreadableFile& f : detail::UnreadableFiles()) c.Trouble(f.path, f.why);
  return c.troubles;
}

bool IsMachineEntry(const std::string& name) {
  const std::string first = name.substr(0, name.find('/'));
  if (first.empty()) return false;
  for (const Place& p : kMachineLayout)
    if (TopLevel(p) && Matches(p.pattern, first)) return true;
  return false;
}

namespace {

// What the name below a machine's root holds: its own row's kind, else
// the kind of the nearest entry above it that has one (kMachinesOwn for a
// file in the machine's own records, kItemsFiles for a printer's or a USB
// printer's file), else kNamedByPath.
Holds HoldsAt(const std::string& name) {
  if (const Place* own = PlaceOf(name); own != nullptr && own->holds != Holds::kNamedByPath) return own->holds;
  for (std::size_t slash = name.rfind('/'); slash != std::string::npos && slash > 0;
       slash = name.rfind('/', slash - 1)) {
    const Place* above = PlaceOf(name.substr(0, slash));
    if (above != nullptr && above->holds != Holds::kNamedByPath)
      return above->holds == Holds::kMachinesOwn ? Holds::kMachinesOwn : Holds::kItemsFiles;
  }
  return Holds::kNamedByPath;
}

// The registry's items a run's changes are said by: a key below (or a
// value of) a key the pattern names, in the hive file. Any other key or
// value is part of one of these, or no item a user keeps.
struct HiveItem {
  const char* hive;
  const char* key;    // '\\' between names, "*" any one name
  const char* value;  // null: the key itself is the item; "*": each value of it
  const char* what;
  bool setting;       // made or changed: "stored"
};
constexpr HiveItem kHiveItems[] = {
    {"HKLM.reg", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\*", nullptr, "the printer", false},
    {"HKLM.reg", "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\*\\Drivers\\*\\*", nullptr,
     "the printer driver", false},
    {"HKLM.reg", "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\*\\Ports\\*", nullptr, "the port", false},
    {"HKLM.reg", "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\*", nullptr, "the monitor", false},
    {"HKLM.reg", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports", "*", "the port", false},
    {"HKLM.reg", "SOFTWARE\\TULMERO\\PRINTERPORT", "*", "the port", false},
    {"HKCU.reg", "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "Device", "the default printer", true},
};

// The verbs, in the order a run's changes are said.
constexpr const char* kAdded = "added and left";
constexpr const char* kRemoved = "removed";
constexpr const char* kStored = "stored";

// A verb for what stood before and stands after, or null for no change.
const char* Verb(bool before, bool after, bool changed) {
  if (!before && after) return kAdded;
  if (before && !after) return kRemoved;
  return before && changed ? kStored : nullptr;
}

std::string Quoted(const std::u16string& name) { return "\"" + Utf16ToUtf8(name) + "\""; }

// The value of a "key=value" line of a record's text (a printer's
// printer.ini, a USB device's device.ini); "" when it has none.
std::string RecordField(const std::string& record, const std::string& key) {
  std::size_t at = 0;
  while (at < record.size()) {
    std::size_t end = record.find('\n', at);
    if (end == std::string::npos) end = record.size();
    std::string line = record.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
      return line.substr(key.size() + 1);
    at = end + 1;
  }
  return {};
}

// The name a printer's record (printer.ini in its folder) gives it.
std::string PrinterNameIn(const std::string& folder) {
  std::string record;
  if (detail::ReadQuietly(folder + "/printer.ini", detail::kMaxSettingsFileBytes, &record))
    if (const std::string name = RecordField(record, "Name"); !name.empty()) return "the printer \"" + name + "\"";
  return "the printer kept in " + folder;
}

class ChangeList {
 public:
  void Add(const char* verb, const std::string& item) {
    for (const MachineChange& c : m_changes)
      if (c.verb == verb && c.item == item) return;
    m_changes.push_back({verb, item});
  }
  bool Has(const char* verb, const std::string& itemStart) const {
    return std::any_of(m_changes.begin(), m_changes.end(),
                       [&](const MachineChange& c) { return c.verb == verb && c.item.rfind(itemStart, 0) == 0; });
  }
  // By verb, then by kind (the printers first, the files and anything
  // else last: no change is left out), each kind in the order the run
  // changed it.
  std::vector<MachineChange> InOrder() const {
    static constexpr const char* kKinds[] = {"the printer \"",   "the printer kept ", "the printer driver ",
                                             "the port ",         "the monitor ",      "the form ",
                                             "the USB device ",   "the service ",      "the default printer",
                                             "the record of ",    "the settings of ",  ""};
    std::vector<MachineChange> out;
    for (const char* verb : {kAdded, kRemoved, kStored})
      for (const char* kind : kKinds)
        for (const MachineChange& c : m_changes)
          if (c.verb == verb && c.item.rfind(kind, 0) == 0 &&
              std::find_if(out.begin(), out.end(), [&](const MachineChange& o) {
                return o.verb == c.verb && o.item == c.item;
              }) == out.end())
            out.push_back(c);
    return out;
  }

 private:
  std::vector<MachineChange> m_changes;
};

// The name of path below root (both in normal form); "" when it is not below.
std::string NameBelow(const std::string& root, const std::string& path) {
  return path.size() > root.size() + 1 && path.compare(0, root.size() + 1, root + "/") == 0
             ? path.substr(root.size() + 1)
             : std::string();
}

// The items of the stores kept in one file (the registry's hives, the
// forms) that the process changed.
void AddStoreItems(const std::string& root, ChangeList* list) {
  const std::vector<detail::ChangedItem> items = detail::ChangedItems();
  for (const detail::ChangedItem& item : items) {
    const std::string name = NameBelow(root, item.store);
    if (name.empty() || HoldsAt(name) != Holds::kHive) continue;
    const std::string hive = name.substr(name.rfind('/') + 1);
    const std::string key = Utf16ToUtf8(item.key), value = Utf16ToUtf8(item.value);
    for (const HiveItem& h : kHiveItems) {
      if (!U8EqualNoCase(hive, h.hive) || (item.kind == 'v') != (h.value != nullptr) ||
          !Matches(h.key, key, '\\') || (h.value != nullptr && std::string_view(h.value) != "*" && !U8EqualNoCase(value, h.value)))
        continue;
      const char* verb = Verb(item.before, item.now, item.changed);
      if (verb != nullptr && h.setting) verb = item.now ? kStored : kRemoved;
      if (verb == nullptr) break;
      // An item's value changed in place is its settings (a serial port's).
      const std::string what = std::string(verb == kStored && !h.setting ? "the settings of " : "") + h.what;
      list->Add(verb, what + (h.setting ? "" : " " + Quoted(item.kind == 'v' ? item.value
                                                                              : item.key.substr(item.key.rfind(u'\\') + 1))));
      break;
    }
  }
  // A driver's forms come with the driver a run adds; others are each said.
  const bool driverAdded = list->Has(kAdded, "the printer driver ");
  for (const detail::ChangedItem& item : items) {
    const std::string name = NameBelow(root, item.store);
    if (name.empty() || HoldsAt(name) != Holds::kForms || (item.kind != 'u' && driverAdded)) continue;
    if (const char* verb = Verb(item.before, item.now, item.changed)) list->Add(verb, "the form " + Quoted(item.key));
  }
}

}  // namespace

std::vector<MachineChange> ChangesMadeIn(const std::string& machineRoot) {
  const std::string root = detail::NormalFolder(detail::AbsolutePath(machineRoot));
  ChangeList list;
  AddStoreItems(root, &list);
  // Each path against what stands there now; what is below a folder the run
  // made or removed goes with it.
  struct Seen {
    std::string name;
    const char* verb;
    detail::EntryState before, after;
  };
  std::vector<Seen> seen;
  std::set<std::string> wholeFolders;
  for (const detail::ChangedPath& changed : detail::ChangedPaths()) {
    const std::string name = NameBelow(root, changed.path);
    if (name.empty()) continue;
    const detail::EntryState after = detail::StateOf(changed.path);
    // A file is the same when it holds the same bytes, or, too large to be
    // read before and after, when it is the same file unchanged.
    const bool unread = !changed.before.read && !after.read;
    const bool same = changed.before.kind == after.kind &&
                      (after.kind != 'f' || (unread ? changed.before.stamp == after.stamp
                                                    : changed.before.read && after.read && changed.before == after));
    const char* verb = Verb(changed.before.kind != 0, after.kind != 0, !same);
    if (verb == nullptr) continue;
    // A folder every machine has (the spooler's, C:\Windows\Temp) made
    // again is the machine's, and holds what is said of its own.
    if (const Place* place = PlaceOf(name);
        place != nullptr && place->shape == Shape::kFolder && std::strpbrk(place->pattern, "*#") == nullptr)
      continue;
    if (verb != kStored && (after.kind == 'd' || changed.before.kind == 'd')) wholeFolders.insert(name);
    seen.push_back({name, verb, changed.before, after});
  }
  const auto inWholeFolder = [&](const std::string& name) {
    for (std::size_t slash = name.rfind('/'); slash != std::string::npos && slash > 0; slash = name.rfind('/', slash - 1))
      if (wholeFolders.count(name.substr(0, slash)) != 0) return true;
    return false;
  };
  for (const Seen& s : seen) {
    if (inWholeFolder(s.name)) continue;
    const std::string host = root + "/" + s.name;
    const std::string folder = host.substr(0, host.rfind('/'));
    switch (HoldsAt(s.name)) {
      case Holds::kItemsFiles:
        // A USB printer's own files hold what it was sent (an installer asks
        // a printer plugged in for its identity, and may set its id).
        if (const std::string folderName = s.name.substr(0, s.name.rfind('/'));
            HoldsAt(folderName) == Holds::kUsbDevice)
          list.Add(kStored, "what the USB device " + folderName.substr(folderName.rfind('/') + 1) + " was sent");
        break;
      case Holds::kMachinesOwn:
      case Holds::kHive:
      case Holds::kForms:
        break;
      case Holds::kPrinter:
        // A printer removed is named by its registry key: its record is gone.
        if (s.verb == kAdded) list.Add(kAdded, PrinterNameIn(host));
        else if (!list.Has(kRemoved, "the printer \"")) list.Add(kRemoved, "the printer kept in " + host);
        break;
      case Holds::kPrinterRecord:
        list.Add(s.verb == kRemoved ? kRemoved : kStored, "the record of " + PrinterNameIn(folder));
        break;
      case Holds::kPrinterSettings:
      case Holds::kUserSettings:
        list.Add(s.verb == kRemoved ? kRemoved : kStored,
                 "the settings of " + PrinterNameIn(folder) +
                     (HoldsAt(s.name) == Holds::kUserSettings ? " (the user's)" : " (the printer's)"));
        break;
      case Holds::kUsbDevice:
        if (s.verb != kStored) list.Add(s.verb, "the USB device " + s.name.substr(s.name.rfind('/') + 1));
        break;
      case Holds::kUsbDeviceRecord: {
        // Unplugged, the device keeps its record, marked so; plugged in
        // again, it is there again.
        const std::string folderName = s.name.substr(0, s.name.rfind('/'));
        const std::string device = "the USB device " + folderName.substr(folderName.rfind('/') + 1);
        const bool was = RecordField(s.before.bytes, "Present") != "0", is = RecordField(s.after.bytes, "Present") != "0";
        if (s.verb != kStored) list.Add(s.verb, device);
        else if (was != is) list.Add(is ? kAdded : kRemoved, device);
        else list.Add(kStored, "the settings of " + device);
        break;
      }
      case Holds::kService: {
        std::string service = s.name.substr(s.name.rfind('/') + 1);
        if (service.size() > 4 && U8EndsWithNoCase(service, ".ini")) service.resize(service.size() - 4);
        if (s.verb != kStored) list.Add(s.verb, "the service \"" + service + "\"");
        break;
      }
      case Holds::kNamedByPath:
        list.Add(s.verb, std::string(s.after.kind == 'd' || (s.verb == kRemoved && wholeFolders.count(s.name))
                                         ? "the folder "
                                         : "the file ") +
                             WindowsPathOf(host));
        break;
    }
  }
  return list.InOrder();
}

bool IsMachineFolder(const std::string& hostFolder) {
  if (hostFolder.empty()) return false;
  std::error_code ec;
  const std::filesystem::file_status status =
      std::filesystem::symlink_status(std::filesystem::path(hostFolder) / "machine.ini", ec);
  return !ec && std::filesystem::exists(status);
}

}  // namespace kov::host
