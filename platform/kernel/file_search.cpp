// FindFirstFileW and its family, and the in-use file lists.
#include <cerrno>
#include "platform/kernel/file_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/base/handles.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"

namespace {

// Sorted snapshot of the matching entries, taken once by FindFirstFileW; next indexes the entry
// FindNextFileW hands out. CloseHandle refuses this object, so only FindClose releases it.
struct SearchObject : kov::detail::KernelObject {
  std::vector<WIN32_FIND_DATAW> entries;
  std::size_t next = 0;
  bool ClosedByCloseHandle() const override { return false; }
};

FILETIME ToFileTime(const timespec& t) {
  // 100 ns intervals since 1601-01-01.
  const unsigned long long v =
      (static_cast<unsigned long long>(t.tv_sec) + 11644473600ULL) * 10000000ULL + t.tv_nsec / 100;
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

std::string InUseFolder() {
  const std::string root = kov::MachineRoot();
  // An empty answer means there is no machine root; callers then treat no file as in use.
  return root.empty() ? std::string() : root + "/inuse";
}

}  // namespace

namespace kov {

bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
  // Checked first because the loop below would demand a '.' in the name; here names without one
  // match too.
  if (pattern == u"*.*") return true;
  // Greedy match with one backtrack point, as for '*' and '?'.
  std::size_t p = 0, n = 0, star = std::u16string_view::npos, mark = 0;
  // Example: "a*c" against "ABxc": 'a' matches, '*' marks p 1 and n 1, 'c' misses "B" and then "x"
  // so the star takes one more character each time, then "c" matches and the pattern is used up,
  // giving true.
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || U16ToUpper(pattern[p]) == U16ToUpper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool SetFilesInUse(const std::string& owner, const std::vector<std::string>& hostPaths) {
  const std::string folder = InUseFolder();
  if (folder.empty() || !detail::MakeDirs(folder)) return false;
  // The list as it stands is read first: one that is there but cannot be
  // read is noted and left as it is (the layer never writes over it), so the
  // command that reads the lists next names it instead of a start or stop
  // of the spooler replacing it unseen.
  const std::string list = folder + "/" + owner + ".lst";
  std::string text;
  if (!detail::ReadWholeFile(list, &text) && errno != ENOENT) return false;
  // The old contents only serve that check; the new list replaces them whole, one host path per
  // line.
  text.clear();
  for (const std::string& p : hostPaths) text += p + "\n";
  return detail::WriteFileAtomic(list, text);
}

namespace detail {

bool FileInUse(const std::string& hostPath) {
  const std::string folder = InUseFolder();
  if (folder.empty()) return false;
  DIR* d = kov::detail::OpenStoreFolder(folder);
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    // Skips ".", ".." and any other name starting with a dot.
    if (e->d_name[0] == '.') continue;
    std::string text;
    // A list that cannot be read is passed over, not reported.
    if (!ReadWholeFile(folder + "/" + e->d_name, &text)) continue;
    std::size_t pos = 0;
    while (pos < text.size() && !found) {
      std::size_t end = text.find('\n', pos);
      // A last line without a trailing newline still counts.
      if (end == std::string::npos) end = text.size();
      found = text.compare(pos, end - pos, hostPath) == 0 && end - pos == hostPath.size();
      pos = end + 1;
    }
    if (found) break;
  }
  closedir(d);
  return found;
}

}  // namespace detail
}  // namespace kov

HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (lpFileName == nullptr || lpFindFileData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::u16string path = lpFileName;
  const std::size_t cut = path.find_last_of(u"\\/");
  // With no separator the pattern is the whole name, searched in the current folder; otherwise the
  // folder keeps its trailing separator.
  const std::u16string folder = cut == std::u16string::npos ? u"." : path.substr(0, cut + 1);
  const std::u16string pattern = cut == std::u16string::npos ? path : path.substr(cut + 1);
  std::string host;
  // A name ending in a separator leaves an empty pattern, answered as a missing path.
  if (pattern.empty() || !kov::MapPath(folder, &host)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DIR* d = kov::detail::OpenStoreFolder(host);
  if (d == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<SearchObject>();
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::u16string wide = kov::Utf8ToUtf16(name);
    // Names of MAX_PATH or more UTF-16 units are left out, since cFileName must hold the name and
    // its terminator.
    if (wide.size() >= MAX_PATH || !kov::WildcardMatch(pattern, wide)) continue;
    // A link is listed as one (as GetFileAttributesW answers it), not as
    // what it leads to.
    struct stat st {};
    // An entry that vanished or cannot be examined is left out.
    if (!kov::detail::StatStoreEntry(host + "/" + name, &st)) continue;
    WIN32_FIND_DATAW f{};
    f.dwFileAttributes = S_ISDIR(st.st_mode)   ? FILE_ATTRIBUTE_DIRECTORY
                         : S_ISLNK(st.st_mode) ? FILE_ATTRIBUTE_REPARSE_POINT
                                               : FILE_ATTRIBUTE_ARCHIVE;
    // Read-only when no one has a write bit; folders never get the flag.
    if (!S_ISDIR(st.st_mode) && (st.st_mode & 0222) == 0) f.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    // The status-change time stands in for the creation time.
    f.ftCreationTime = ToFileTime(st.st_ctim);
    f.ftLastAccessTime = ToFileTime(st.st_atim);
    f.ftLastWriteTime = ToFileTime(st.st_mtim);
    const unsigned long long size = S_ISDIR(st.st_mode) ? 0 : static_cast<unsigned long long>(st.st_size);
    f.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    f.nFileSizeLow = static_cast<DWORD>(size);
    kov::U16CopyTruncated(f.cFileName, MAX_PATH, wide);
    search->entries.push_back(f);
  }
  closedir(d);
  if (search->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Sorting happens once here; the first entry is copied out now, so next starts at 1.
  std::sort(search->entries.begin(), search->entries.end(),
            [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
              return kov::U16CompareNoCase(a.cFileName, b.cFileName) < 0;
            });
  *lpFindFileData = search->entries[0];
  search->next = 1;
  return kov::detail::AddHandle(search);
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  auto s = kov::detail::FindHandleAs<SearchObject>(hFindFile);
  if (!s || lpFindFileData == nullptr) {
    // An unknown handle is reported before a null buffer.
    SetLastError(s ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (s->next >= s->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *lpFindFileData = s->entries[s->next++];
  return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
  if (!kov::detail::FindHandleAs<SearchObject>(hFindFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  kov::detail::RemoveHandle(hFindFile);
  return TRUE;
}
