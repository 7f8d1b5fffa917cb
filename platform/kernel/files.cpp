#include "platform/kernel/files.h"
#include "platform/kernel/file_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base/file_copy.h"
#include "platform/base/handles.h"
#include "platform/base/host_io.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/base/strings.h"

namespace {

constexpr DWORD ERROR_SHARING_VIOLATION_CODE = 32;

using kov::detail::ErrorFromErrno;

struct FileObject : kov::detail::KernelObject {
  int fd = -1;
  std::string hostPath;  // for a failed write's message
  bool canRead = false;
  bool canWrite = false;
  ~FileObject() override {
    if (fd >= 0) close(fd);
  }
};

std::shared_ptr<FileObject> FindFile(HANDLE h) {
  auto file = kov::detail::FindHandleAs<FileObject>(h);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// Maps the path, or sets the last error and answers false.
bool Map(const std::string& windowsPath, std::string* host) {
  return kov::MapPath(std::string_view(windowsPath), host);
}

std::string ParentOf(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : host.substr(0, slash);
}

// Whether the folder at host is missing (nothing, or no folder, there). A
// link there or on the way is not missing: a write through it is refused
// as one, and named.
bool FolderMissing(const std::string& host) {
  struct stat st {};
  if (!kov::detail::StatStoreEntry(host, &st)) return errno != ELOOP;
  return !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

// Error for a path that could not be opened: a missing folder on the way is
// ERROR_PATH_NOT_FOUND, as the system tells the two apart.
DWORD MissingError(const std::string& host, int err) {
  if (err == ENOENT && FolderMissing(ParentOf(host))) return ERROR_PATH_NOT_FOUND;
  return ErrorFromErrno(err);
}

// Error for a write the machine's file rule refused (a link, a device or
// FIFO, the read-only drive): ERROR_ACCESS_DENIED; others as MissingError.
DWORD WriteError(const std::string& host, int err) {
  return err == EINVAL ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : MissingError(host, err);
}

HANDLE OpenFile(const std::string& windowsPath, DWORD access, DWORD disposition) {
  std::string host;
  if (!Map(windowsPath, &host)) return INVALID_HANDLE_VALUE;
  const bool read = (access & GENERIC_READ) != 0;
  const bool write = (access & GENERIC_WRITE) != 0;
  int flags = O_CLOEXEC | (read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY));
  switch (disposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      if (!write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  // A folder is no file to open (access denied, as Windows answers); a
  // write meant for the name goes on to the file rule, which names the
  // folder standing where the file should be.
  if (!write && kov::detail::IsDirectory(host)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const bool existed = kov::detail::Exists(host);
  // Through the machine's file rule: a regular file, never a link, never
  // waiting for the other end of a FIFO; the package's drive only read.
  const int fd = kov::detail::OpenMachineFile(host, flags);
  if (fd < 0) {
    const int err = errno;
    if (write) kov::detail::NoteFailedWrite(host, err);
    SetLastError(err == EEXIST ? static_cast<DWORD>(ERROR_FILE_EXISTS) : MissingError(host, err));
    return INVALID_HANDLE_VALUE;
  }
  auto file = std::make_shared<FileObject>();
  file->fd = fd;
  file->hostPath = host;
  file->canRead = read;
  file->canWrite = write;
  HANDLE h = kov::detail::AddHandle(file);
  const bool reportsExisting = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

std::string Folder(int csidl, const kov::MachineSettings& s) {
  switch (csidl & 0xFF) {
    case CSIDL_COMMON_DOCUMENTS:
      return s.commonDocuments;
    case CSIDL_WINDOWS:
      return s.windowsDirectory;
    case CSIDL_SYSTEM:
      return s.windowsDirectory + "\\system32";
    case CSIDL_COMMON_PROGRAMS:  // the start menu's programs of all users
      return s.windowsDirectory.substr(0, 2) + "\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
    case CSIDL_PROGRAM_FILES:  // a 32-bit process on 64-bit Windows gets the x86 folder
      return kov::CurrentProcess(s).wow64 ? s.programFilesX86 : s.programFiles;
    default:
      return std::string();
  }
}

}  // namespace

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD /*dwShareMode*/,
                   LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, DWORD dwCreationDisposition,
                   DWORD /*dwFlagsAndAttributes*/, HANDLE /*hTemplateFile*/) {
  if (lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return OpenFile(kov::detail::Narrow(lpFileName), dwDesiredAccess, dwCreationDisposition);
}

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD /*dwShareMode*/,
                   LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, DWORD dwCreationDisposition,
                   DWORD /*dwFlagsAndAttributes*/, HANDLE /*hTemplateFile*/) {
  if (lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return OpenFile(kov::detail::AnsiPathIn(lpFileName), dwDesiredAccess, dwCreationDisposition);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
  auto file = FindFile(hFile);
  if (!file) return FALSE;
  if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!file->canRead) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DWORD done = 0;
  auto* out = static_cast<char*>(lpBuffer);
  while (done < nNumberOfBytesToRead) {
    const ssize_t n = read(file->fd, out + done, nNumberOfBytesToRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(ErrorFromErrno(errno));
      return FALSE;
    }
    if (n == 0) break;  // end of file
    done += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = done;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
  auto file = FindFile(hFile);
  if (!file) return FALSE;
  if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!file->canWrite) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DWORD done = 0;
  const auto* in = static_cast<const char*>(lpBuffer);
  while (done < nNumberOfBytesToWrite) {
    const ssize_t n = write(file->fd, in + done, nNumberOfBytesToWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) kov::detail::NoteFailedWrite(file->hostPath, errno);
      SetLastError(n < 0 ? ErrorFromErrno(errno) : static_cast<DWORD>(ERROR_WRITE_FAULT));
      if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = done;
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = done;
  return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(size.QuadPart >> 32);
  SetLastError(ERROR_SUCCESS);  // tells a real 0xFFFFFFFF size from a failure
  return static_cast<DWORD>(size.QuadPart & 0xFFFFFFFF);
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  auto file = FindFile(hFile);
  if (!file) return FALSE;
  struct stat st {};
  if (lpFileSize == nullptr || fstat(file->fd, &st) != 0) {
    SetLastError(lpFileSize == nullptr ? static_cast<DWORD>(ERROR_INVALID_PARAMETER)
                                       : ErrorFromErrno(errno));
    return FALSE;
  }
  lpFileSize->QuadPart = st.st_size;
  return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                     DWORD dwMoveMethod) {
  auto file = FindFile(hFile);
  if (!file) return INVALID_SET_FILE_POINTER;
  // Without the high part the distance is a signed 32-bit value.
  long long distance = lDistanceToMove;
  if (lpDistanceToMoveHigh != nullptr)
    distance = static_cast<long long>((static_cast<unsigned long long>(
                                           static_cast<ULONG>(*lpDistanceToMoveHigh))
                                       << 32) |
                                      static_cast<ULONG>(lDistanceToMove));
  const int whence = dwMoveMethod == FILE_BEGIN     ? SEEK_SET
                     : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
                     : dwMoveMethod == FILE_END     ? SEEK_END
                                                    : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  const off_t current = lseek(file->fd, 0, SEEK_CUR);
  off_t start = 0;
  if (whence == SEEK_CUR) start = current;
  if (whence == SEEK_END) {
    struct stat st {};
    fstat(file->fd, &st);
    start = st.st_size;
  }
  if (start + distance < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  const off_t pos = lseek(file->fd, start + distance, SEEK_SET);
  if (pos < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (lpDistanceToMoveHigh != nullptr) *lpDistanceToMoveHigh = static_cast<LONG>(pos >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(pos & 0xFFFFFFFF);
}

BOOL FlushFileBuffers(HANDLE hFile) {
  auto file = FindFile(hFile);
  if (!file) return FALSE;
  fsync(file->fd);
  return TRUE;
}

BOOL CloseHandle(HANDLE hObject) {
  auto object = kov::detail::FindHandle(hObject);
  if (!object || !object->ClosedByCloseHandle()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  kov::detail::RemoveHandle(hObject);
  return TRUE;
}

namespace {

BOOL DeleteFileHost(const std::string& windowsPath) {
  std::string host;
  if (!Map(windowsPath, &host)) return FALSE;
  if (kov::detail::FileInUse(host)) {
    SetLastError(ERROR_SHARING_VIOLATION_CODE);
    return FALSE;
  }
  // A folder at the name is refused by the layer and named as a link or a
  // FIFO is: a command that meant to remove a file there does not end as
  // though it had.
  if (!kov::detail::RemoveStoreFile(host)) {
    const int err = errno;
    SetLastError(err == EISDIR ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : MissingError(host, err));
    return FALSE;
  }
  return TRUE;
}

BOOL CreateDirectoryHost(const std::string& windowsPath) {
  std::string host;
  if (!Map(windowsPath, &host)) return FALSE;
  if (!kov::detail::MakeStoreFolder(host)) {
    const int err = errno;
    SetLastError(err == ENOENT ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND) : WriteError(host, err));
    return FALSE;
  }
  return TRUE;
}

DWORD AttributesHost(const std::string& windowsPath) {
  std::string host;
  if (!Map(windowsPath, &host)) return INVALID_FILE_ATTRIBUTES;
  struct stat st {};
  if (!kov::detail::StatStoreEntry(host, &st)) {
    SetLastError(MissingError(host, errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  // A link is answered as one, not as what it leads to.
  DWORD attributes = S_ISDIR(st.st_mode)   ? FILE_ATTRIBUTE_DIRECTORY
                     : S_ISREG(st.st_mode) ? FILE_ATTRIBUTE_ARCHIVE
                     : S_ISLNK(st.st_mode) ? FILE_ATTRIBUTE_REPARSE_POINT
                                           : FILE_ATTRIBUTE_DEVICE;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

// The temp folder with its trailing separator, created when missing.
std::string TempPath() {
  const kov::MachineSettings s = kov::ReadMachineSettings();
  kov::EnsureWindowsDirectory(s.tempDirectory);
  std::string path = s.tempDirectory;
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

}  // namespace

BOOL DeleteFileW(LPCWSTR lpFileName) {
  if (lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return DeleteFileHost(kov::detail::Narrow(lpFileName));
}

BOOL DeleteFileA(LPCSTR lpFileName) {
  if (lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return DeleteFileHost(kov::detail::AnsiPathIn(lpFileName));
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/) {
  if (lpPathName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return CreateDirectoryHost(kov::detail::Narrow(lpPathName));
}

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/) {
  if (lpPathName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return CreateDirectoryHost(kov::detail::AnsiPathIn(lpPathName));
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
  std::string host;
  if (lpPathName == nullptr || !Map(kov::detail::Narrow(lpPathName), &host)) {
    if (lpPathName == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!kov::detail::RemoveStoreFolder(host)) {
    SetLastError(MissingError(host, errno));
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  if (lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesHost(kov::detail::Narrow(lpFileName));
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
  if (lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesHost(kov::detail::AnsiPathIn(lpFileName));
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  std::string host;
  if (lpFileName == nullptr || !Map(kov::detail::Narrow(lpFileName), &host)) return FALSE;
  // A link on the way is left to the change, which refuses it and names it.
  struct stat st {};
  if (!kov::detail::StatStoreEntry(host, &st) && errno != ELOOP) {
    SetLastError(MissingError(host, errno));
    return FALSE;
  }
  if (!kov::detail::SetStoreWritable(host, (dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  if (lpExistingFileName == nullptr || lpNewFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string from, to;
  if (!Map(kov::detail::Narrow(lpExistingFileName), &from) || !Map(kov::detail::Narrow(lpNewFileName), &to))
    return FALSE;
  struct stat st {};
  if (!kov::detail::StatStoreEntry(from, &st) && errno != ELOOP) {
    SetLastError(MissingError(from, errno));
    return FALSE;
  }
  const bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
  // A folder at the name is never replaced: the layer names it when asked
  // to replace.
  if (!replace && kov::detail::IsDirectory(to)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (replace && kov::detail::FileInUse(to)) {
    SetLastError(ERROR_SHARING_VIOLATION_CODE);
    return FALSE;
  }
  // Without replacing, a name taken meanwhile stops the move: no file made
  // there is lost.
  if (!kov::detail::RenameStoreEntry(from, to, replace)) {
    // Replacing, EEXIST is a folder that stands in the way.
    SetLastError(errno == EEXIST ? static_cast<DWORD>(replace ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS)
                                 : WriteError(to, errno));
    return FALSE;
  }
  return TRUE;
}

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  std::string from, to;
  if (lpExistingFileName == nullptr || lpNewFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!Map(kov::detail::Narrow(lpExistingFileName), &from) ||
      !Map(kov::detail::Narrow(lpNewFileName), &to))
    return FALSE;
  // Regular files only, opened as the copy opens them (walked from the
  // machine root without following a link, checked on the descriptor): a
  // folder, a device, a pipe or a link is refused, not read, and named as
  // any store that is there and cannot be read: the caller's error code
  // alone would say neither which file nor why.
  {
    std::string why;
    const int source = kov::detail::OpenRegularForReading(from, &why);
    if (source < 0) {
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) {
        if (error == ENOTDIR) kov::detail::NoteNonFolderOnTheWay(from);
        SetLastError(MissingError(from, error));
        return FALSE;
      }
      kov::detail::NoteUnreadable(from, why);
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    close(source);
  }
  if (kov::detail::FileInUse(to)) {  // a process holds the target open
    SetLastError(ERROR_SHARING_VIOLATION_CODE);
    return FALSE;
  }
  // A link at the name counts as something there, even one that leads nowhere.
  struct stat target {};
  if (bFailIfExists && lstat(to.c_str(), &target) == 0) {
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  if (FolderMissing(ParentOf(to))) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // The bytes move inside the kernel, straight into the new file. A folder
  // at the name (ERROR_ACCESS_DENIED) stays, named as the file layer names
  // what it does not write over.
  if (!kov::detail::CopyFileAtomic(from, to)) {
    SetLastError(ErrorFromErrno(errno));  // a full disk says so
    return FALSE;
  }
  return TRUE;
}

DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  return kov::detail::CopyOutW(kov::Utf8ToUtf16(TempPath()), lpBuffer, nBufferLength);
}

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
  return kov::detail::CopyOutA(kov::detail::AnsiPathOut(TempPath()), lpBuffer, nBufferLength);
}

HRESULT SHGetFolderPathW(HWND /*hwnd*/, int csidl, HANDLE /*hToken*/, DWORD /*dwFlags*/,
                         LPWSTR pszPath) {
  if (pszPath == nullptr) return E_INVALIDARG;
  pszPath[0] = 0;
  const std::string folder = Folder(csidl, kov::ReadMachineSettings());
  if (folder.empty()) return E_INVALIDARG;
  const std::u16string wide = kov::Utf8ToUtf16(folder);
  if (wide.size() >= MAX_PATH) return E_FAIL;
  std::string host;
  if (!kov::MapPath(std::string_view(folder), &host)) return E_FAIL;
  if (!kov::detail::IsDirectory(host)) {
    if ((csidl & CSIDL_FLAG_CREATE) == 0 || !kov::detail::MakeDirs(host)) {
      // A link or a file at the folder's name is no folder that is missing.
      kov::detail::NoteNonFolderOnTheWay(host);
      return static_cast<HRESULT>(0x80070002u);  // the folder does not exist
    }
  }
  kov::U16CopyTruncated(pszPath, MAX_PATH, wide);
  return S_OK;
}

BOOL SHGetSpecialFolderPathW(HWND hwndOwner, LPWSTR lpszPath, int csidl, BOOL fCreate) {
  const int id = (csidl & 0xFF) | (fCreate ? CSIDL_FLAG_CREATE : 0);
  return SUCCEEDED(SHGetFolderPathW(hwndOwner, id, nullptr, SHGFP_TYPE_CURRENT, lpszPath)) ? TRUE
                                                                                          : FALSE;
}
