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
// folder ("*" is any one name). The root's entries listed here are the
// machine's (what kovmachine init makes and what the stores make as they
// are used); anything else in the root folder is the user's. Below them a
// name no row matches may be either.
enum class Shape { kFile, kFolder, kEither };
struct Place {
  const char* pattern;
  Shape shape;
};
constexpr Place kMachineLayout[] = {
    {"machine.ini", Shape::kFile},
    {"versions.ini", Shape::kFile},
    {"launch.log", Shape::kFile},
    {"c", Shape::kFolder},
    {"registry", Shape::kFolder},
    {"registry/*", Shape::kFile},
    {"spool", Shape::kFolder},
    {"spool/printers", Shape::kFolder},
    {"spool/printers/#", Shape::kFolder},
    {"spool/printers/*", Shape::kEither},  // a note kept beside the printers
    {"spool/printers/*/*", Shape::kFile},
    {"spool/sinks", Shape::kFolder},
    {"spool/sinks/*", Shape::kFile},
    {"spool/jobs", Shape::kFolder},
    {"spool/jobs/*", Shape::kFile},
    {"spool/*", Shape::kFile},
    {"services", Shape::kFolder},
    {"services/*", Shape::kFile},
    {"locks", Shape::kFolder},
    {"locks/*", Shape::kFile},
    {"objects", Shape::kFolder},
    {"objects/*", Shape::kFile},
    {"devices", Shape::kFolder},
    {"devices/*", Shape::kFolder},
    {"devices/*/*", Shape::kFolder},
    {"devices/*/*/*", Shape::kFile},
    {"inuse", Shape::kFolder},
    {"inuse/*", Shape::kFile},
    {"processes", Shape::kFolder},
    {"processes/*", Shape::kFile},
    {"shell", Shape::kFolder},
    {"shell/*", Shape::kFile},
    {"c/Windows", Shape::kFolder},
    {"c/Windows/Temp", Shape::kFolder},
    {"c/Windows/Fonts", Shape::kFolder},
    {"c/Windows/SysWOW64", Shape::kFolder},
    {"c/Windows/system32/drivers", Shape::kFolder},
    {"c/Windows/system32/DriverStore", Shape::kFolder},
    {"c/Windows/system32/DriverStore/FileRepository", Shape::kFolder},
    {"c/Windows/system32/DriverStore/FileRepository/*", Shape::kFolder},
    {"c/Windows/system32/DriverStore/FileRepository/*/Amd64", Shape::kFolder},
    {"c/Windows/system32/DriverStore/FileRepository/*/I386", Shape::kFolder},
    {"c/Windows/SysWOW64/drivers", Shape::kFolder},
    {"c/Users", Shape::kFolder},
    {"c/Users/Public", Shape::kFolder},
    {"c/Users/Public/Documents", Shape::kFolder},
    {"c/Users/Public/Documents/DrvLogSet", Shape::kFolder},
    {"c/Users/Public/Documents/DrvLogSet/*.ini", Shape::kFile},
    {"c/Users/Public/Documents/DrvLogSet/*", Shape::kFolder},
    {"c/Users/Public/Documents/DrvLogSet/*/*", Shape::kFile},
    {"c/kovprint", Shape::kFolder},
    {"c/kovprint/barcode-log", Shape::kFolder},
    {"c/kovprint/barcode-log/*", Shape::kFolder},
    {"c/kovprint/barcode-log/*/*", Shape::kFile},
    {"c/Program Files", Shape::kFolder},
    {"c/Program Files (x86)", Shape::kFolder},
    {"c/Program Files/*", Shape::kFolder},
    {"c/Program Files (x86)/*", Shape::kFolder},
    {"c/ProgramData", Shape::kFolder},
    {"c/Windows/INF", Shape::kFolder},
    {"c/Windows/INF/*", Shape::kFile},
    {"c/Windows/system32", Shape::kFolder},
    {"c/Windows/system32/spool", Shape::kFolder},
    {"c/Windows/system32/spool/drivers", Shape::kFolder},
    {"c/Windows/system32/spool/drivers/*", Shape::kFolder},
    {"c/Windows/system32/spool/drivers/*/3", Shape::kFolder},
    {"c/Windows/system32/spool/drivers/*/3/*", Shape::kFile},
    {"c/Windows/system32/spool/drivers/*/*", Shape::kFile},
    {"c/TAVRSetupLog", Shape::kFolder},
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
// as Windows names files.
bool Matches(std::string_view pattern, std::string_view name) {
  while (true) {
    const std::size_t p = pattern.find('/'), n = name.find('/');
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

bool IsMachineFolder(const std::string& hostFolder) {
  if (hostFolder.empty()) return false;
  std::error_code ec;
  const std::filesystem::file_status status =
      std::filesystem::symlink_status(std::filesystem::path(hostFolder) / "machine.ini", ec);
  return !ec && std::filesystem::exists(status);
}

}  // namespace kov::host
