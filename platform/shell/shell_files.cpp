// SHFileOperationW over the file stand-ins, and the shell-link object.
#include "platform/shell/shell_files.h"

#include <sys/stat.h>

#include <cerrno>

#include <atomic>
#include <string_view>
#include <string>
#include <vector>

#include "platform/base/file_copy.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/file_search.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"

namespace {

// Splits a double-NUL list into its strings, stopping at the first empty one: "a\0b\0\0" gives
// {"a", "b"}. A null list, or one that starts with its terminator, gives none.
std::vector<std::u16string> SplitList(LPCWSTR list) {
  std::vector<std::u16string> out;
  for (const WCHAR* p = list; p && *p; p += kov::U16Len(p) + 1) out.emplace_back(p);
  return out;
}

// Keeps the trailing separator so a name can be appended directly: "C:\x\y.txt" gives "C:\x\", and
// a path with no separator gives an empty string.
std::u16string FolderOf(const std::u16string& path) {
  const std::size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

// The Windows paths an entry names: itself, or what its wildcard matches.
std::vector<std::u16string> Expand(const std::u16string& entry) {
  std::vector<std::u16string> out;
  // A wildcard counts only after the last separator. For "C:\a*\b" the last '*' (4) lies before
  // the name's start (6), so the entry is taken literally. With no separator at all, npos + 1
  // wraps to 0, so any '*' or '?' counts.
  if (entry.find_last_of(u"*?") == std::u16string::npos || entry.find_last_of(u"*?") < entry.find_last_of(u"\\/") + 1) {
    // A literal entry that does not exist yields no paths, which the caller reports as
    // ERROR_FILE_NOT_FOUND.
    if (GetFileAttributesW(entry.c_str()) != INVALID_FILE_ATTRIBUTES) out.push_back(entry);
    return out;
  }
  WIN32_FIND_DATAW f{};
  HANDLE h = FindFirstFileW(entry.c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return out;
  // cFileName holds only the name, so the pattern's folder part is put in front of each match.
  do out.push_back(FolderOf(entry) + f.cFileName);
  while (FindNextFileW(h, &f));
  FindClose(h);
  return out;
}

// Copies the folder at hostFrom into hostTo through the file layer: each
// regular file whole (a temporary renamed over the name), folders made from
// the machine root without following a link. A link, FIFO or device in the
// source is not copied, and the copy says so.
int CopyFolder(const std::string& hostFrom, const std::string& hostTo) {
  // The destination and any missing parents are made before the source is read, so an empty source
  // folder still leaves an empty copy.
  if (!kov::detail::MakeDirs(hostTo)) return ERROR_ACCESS_DENIED;
  DIR* d = kov::detail::OpenStoreFolder(hostFrom);
  if (d == nullptr) return ERROR_ACCESS_DENIED;
  // The names are read in full and the listing is closed before any copy, so no listing stays open
  // across the recursion into subfolders.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d))
    if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") names.push_back(e->d_name);
  ::closedir(d);
  // Holds the first error seen; later entries are still copied, so one refused entry does not stop
  // its siblings.
  int result = 0;
  for (const std::string& name : names) {
    const std::string from = hostFrom + "/" + name;
    struct stat st {};
    int e = 0;
    if (!kov::detail::StatStoreEntry(from, &st)) e = ERROR_ACCESS_DENIED;
    else if (S_ISDIR(st.st_mode)) e = CopyFolder(from, hostTo + "/" + name);
    else if (S_ISREG(st.st_mode)) e = kov::detail::CopyFileAtomic(from, hostTo + "/" + name) ? 0 : ERROR_ACCESS_DENIED;
    else e = ERROR_ACCESS_DENIED;  // a link, FIFO or device stays where it is
    if (result == 0) result = e;
  }
  return result;
}

// Puts one existing item into toFolder under its own name: "C:\a\b.txt" into "D:\out" becomes
// "D:\out\b.txt". A backslash is added unless toFolder is empty or already ends in one.
int CopyItem(const std::u16string& from, const std::u16string& toFolder, bool move) {
  std::string hostFrom, hostTo;
  const std::u16string name = from.substr(FolderOf(from).size());
  const std::u16string to = toFolder + (toFolder.empty() || toFolder.back() == u'\\' ? u"" : u"\\") + name;
  if (!kov::MapPath(std::u16string_view(from), &hostFrom) || !kov::MapPath(std::u16string_view(to), &hostTo))
    return ERROR_PATH_NOT_FOUND;
  struct stat st {};
  // An ELOOP failure is reported as access denied; any other failure is reported as a missing
  // file.
  if (!kov::detail::StatStoreEntry(hostFrom, &st)) return errno == ELOOP ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  if (S_ISDIR(st.st_mode)) {
    if (const int e = CopyFolder(hostFrom, hostTo); e != 0) return e;
    // A folder is removed only after its whole copy succeeded, so a failed move leaves the source
    // in place.
    if (move && !kov::detail::RemoveStoreTree(hostFrom)) return ERROR_ACCESS_DENIED;
    return 0;
  }
  // FALSE lets the copy replace a file of the same name already in the target folder.
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return static_cast<int>(GetLastError());
  // A file move is a copy followed by a delete. When the delete fails, the copy also stays in the
  // target folder.
  if (move && !DeleteFileW(from.c_str())) return static_cast<int>(GetLastError());
  return 0;
}

// Removes a file, or a folder with what it holds, through the file layer:
// only regular files and folders go, and no link is followed.
int DeleteItem(const std::u16string& path, bool filesOnly) {
  std::string host;
  if (!kov::MapPath(std::u16string_view(path), &host)) return ERROR_PATH_NOT_FOUND;
  struct stat st {};
  if (!kov::detail::StatStoreEntry(host, &st)) return errno == ELOOP ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  if (S_ISDIR(st.st_mode)) {
    // With FOF_FILESONLY a folder is passed over and counts as success, so a wildcard that matches
    // both files and folders removes only the files.
    if (filesOnly) return 0;
    return kov::detail::RemoveStoreTree(host) ? 0 : ERROR_ACCESS_DENIED;
  }
  return DeleteFileW(path.c_str()) ? 0 : static_cast<int>(GetLastError());
}

// ---- The shell link ----------------------------------------------------------

class ShellLink final : public IShellLinkW, public IPersistFile {
 public:
  // IUnknown and IShellLinkW answer with the same pointer, and IPersistFile answers with the other
  // base. Each successful answer adds one reference for the caller.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IShellLinkW) *ppv = static_cast<IShellLinkW*>(this);
    else if (riid == IID_IPersistFile) *ppv = static_cast<IPersistFile*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  // The count comes from the decrement itself, so when two threads release together only one sees
  // zero and deletes.
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT SetPath(LPCWSTR v) override { return Set(&m_path, v); }
  HRESULT GetPath(LPWSTR out, int cch, void*, DWORD) override {
    if (out == nullptr || cch <= 0) return E_INVALIDARG;
    kov::U16CopyTruncated(out, static_cast<std::size_t>(cch), m_path);
    // The buffer gets as much of the path as cch allows; S_FALSE tells the caller that no path was
    // set.
    return m_path.empty() ? S_FALSE : S_OK;
  }
  HRESULT SetArguments(LPCWSTR v) override { return Set(&m_arguments, v); }
  HRESULT GetArguments(LPWSTR out, int cch) override {
    if (out == nullptr || cch <= 0) return E_INVALIDARG;
    kov::U16CopyTruncated(out, static_cast<std::size_t>(cch), m_arguments);
    return S_OK;
  }
  HRESULT SetDescription(LPCWSTR v) override { return Set(&m_description, v); }
  HRESULT SetWorkingDirectory(LPCWSTR v) override { return Set(&m_folder, v); }
  HRESULT SetIconLocation(LPCWSTR v, int index) override {
    m_iconIndex = index;
    return Set(&m_icon, v);
  }
  HRESULT SetShowCmd(int show) override {
    m_show = show;
    return S_OK;
  }
  // The link is written as text, one key per line, in a single write. fRemember has no effect, and
  // a name that does not map to a machine path gives E_INVALIDARG.
  HRESULT Save(LPCWSTR file, BOOL) override {
    std::string host;
    if (file == nullptr || !kov::MapPath(std::u16string_view(file), &host)) return E_INVALIDARG;
    auto line = [](const char* key, const std::u16string& v) { return std::string(key) + "=" + kov::Utf16ToUtf8(v) + "\r\n"; };
    const std::string text = "[ShellLink]\r\n" + line("Path", m_path) + line("Arguments", m_arguments) +
                             line("WorkingDirectory", m_folder) + line("Description", m_description) +
                             line("IconLocation", m_icon) + "IconIndex=" + std::to_string(m_iconIndex) + "\r\n" +
                             "ShowCmd=" + std::to_string(m_show) + "\r\n";
    return kov::detail::WriteFileAtomic(host, text) ? S_OK : E_FAIL;
  }

 private:
  // Private, so the object ends only through Release.
  ~ShellLink() = default;
  // Line breaks would add lines of their own to the saved file.
  static HRESULT Set(std::u16string* field, LPCWSTR v) {
    if (v == nullptr) return E_INVALIDARG;
    const std::u16string s = v;
    // Values of MAX_PATH * 4 units or more are refused too. On any refusal the field keeps its old
    // value.
    if (s.find_first_of(u"\r\n") != std::u16string::npos || s.size() >= MAX_PATH * 4) return E_INVALIDARG;
    *field = s;
    return S_OK;
  }

  // Starts at one, which is the reference of whoever created the object.
  std::atomic<ULONG> m_refs{1};
  std::u16string m_path, m_arguments, m_description, m_folder, m_icon;
  int m_iconIndex = 0;
  int m_show = 1;
};

// Counts CoInitialize calls per thread; CoUninitialize lowers it but never below zero.
thread_local int t_comInits = 0;

}  // namespace

// Splits both lists and handles FO_RENAME on its own. Copy, move and delete expand each pFrom
// entry and act on every match in order. fAnyOperationsAborted is left FALSE whatever happens.
int SHFileOperationW(LPSHFILEOPSTRUCTW op) {
  if (op == nullptr || op->pFrom == nullptr) return ERROR_INVALID_PARAMETER;
  op->fAnyOperationsAborted = FALSE;
  const std::vector<std::u16string> from = SplitList(op->pFrom);
  const std::vector<std::u16string> to = SplitList(op->pTo);
  if (from.empty()) return ERROR_INVALID_PARAMETER;
  if (op->wFunc == FO_RENAME) {
    // A rename takes exactly one source and one target, and it expands no wildcard.
    if (from.size() != 1 || to.size() != 1) return ERROR_INVALID_PARAMETER;
    std::string a, b;
    if (!kov::MapPath(std::u16string_view(from[0]), &a) || !kov::MapPath(std::u16string_view(to[0]), &b))
      return ERROR_PATH_NOT_FOUND;
    if (kov::detail::RenameStoreEntry(a, b)) return 0;
    return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  }
  // Copy and move need exactly one target folder; any other wFunc value is refused on the next
  // line.
  if ((op->wFunc == FO_COPY || op->wFunc == FO_MOVE) && to.size() != 1) return ERROR_INVALID_PARAMETER;
  if (op->wFunc != FO_DELETE && op->wFunc != FO_COPY && op->wFunc != FO_MOVE) return ERROR_INVALID_PARAMETER;
  // The target folder and its parents are made before any item is copied.
  if (op->wFunc != FO_DELETE && !kov::EnsureWindowsDirectory(kov::Utf16ToUtf8(to[0]))) return ERROR_PATH_NOT_FOUND;
  for (const std::u16string& entry : from) {
    const std::vector<std::u16string> items = Expand(entry);
    // An entry that matches nothing ends the call. Items of earlier entries already copied or
    // deleted stay that way, just as they do after a failing item.
    if (items.empty()) return ERROR_FILE_NOT_FOUND;
    for (const std::u16string& item : items) {
      const int e = op->wFunc == FO_DELETE ? DeleteItem(item, (op->fFlags & FOF_FILESONLY) != 0)
                                           : CopyItem(item, to[0], op->wFunc == FO_MOVE);
      if (e != 0) return e;
    }
  }
  return 0;
}

HRESULT CoInitialize(LPVOID) { return t_comInits++ == 0 ? S_OK : S_FALSE; }
void CoUninitialize() {
  if (t_comInits > 0) --t_comInits;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  if (!(rclsid == CLSID_ShellLink)) return REGDB_E_CLASSNOTREG;
  // The new object holds one reference. QueryInterface adds the caller's on success, and Release
  // drops the creator's. So a success leaves only the caller's reference, and a failure deletes
  // the object.
  auto* link = new ShellLink();
  const HRESULT hr = link->QueryInterface(riid, ppv);
  link->Release();
  return hr;
}
