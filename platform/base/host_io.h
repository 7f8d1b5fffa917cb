// Host-side helpers shared by the stand-ins (not part of the Win32 surface).
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/win_types.h"

namespace kov::detail {

// The absolute form of a host path; the path as given when the current
// folder cannot be read.
std::string AbsolutePath(const std::string& path);

// A host path in lexical normal form, as std::filesystem's lexically_normal
// gives it (a path of slashes alone is "/"), without a path object: no empty
// or "." components, "name/.." taken out, ".." right below "/" dropped, a
// relative path that comes to nothing ".", and a path that ended in a folder
// ("/", "." or a ".." taken out) ending in "/". Every path the file layer
// takes is put in this form, so it is made from the string at once.
std::string NormalPath(std::string_view path);
// A folder's path in that form without the "/" it may end in ("/" stays):
// the form a folder is compared in, whichever way it was given.
std::string NormalFolder(std::string_view path);

// The running program's own file, links resolved (as the system started it,
// however it was named: through PATH, a link, a relative path); "" when the
// system does not tell.
std::string OwnProgramFile();

// The largest stored file a reader takes unless it names its own bound.
constexpr uint64_t kMaxStoredFileBytes = 256u << 20;  // 256 MiB
// The largest settings (.ini) or hive file read.
constexpr uint64_t kMaxSettingsFileBytes = 16u << 20;  // 16 MiB

// Which content a read saw: a file replaced by rename has another inode, one
// written in place another size or modification time.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  uint64_t size = 0;
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// An allocator whose value-less construct leaves the bytes as they are: a
// buffer of it grows without first writing zeros, so a file read into it is
// written once (by the read), not twice. Page images are tens of megabytes.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() noexcept = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
// Bytes whose resize does not zero-fill (assign and the count-and-value
// forms still fill).
using FileBytes = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

// The rule every file of the machine goes through. A path under the machine
// root (KOV_ROOT) is walked from the root one folder at a time, and a link is
// followed at no step: the only links taken are the root's drive letters that
// map a host folder into the machine (the installer package as D:), and those
// only to read. So nothing outside the root is read through a link planted in
// it, and nothing is ever written outside it. Paths outside the root (files a
// command line names) are opened as they are.
//
// Opens the regular file at path to read it: without blocking, checked on
// the open descriptor (a FIFO, device, folder or link is refused at once).
// Returns the descriptor, or -1 with errno set and *why saying what stands
// there; *st gets what the descriptor is.
int OpenRegularForReading(const std::string& path, std::string* why, struct stat* st = nullptr);
// Opens (made when missing) the regular file at path for a lock or an
// append: flags O_RDWR or O_WRONLY|O_APPEND. Links are not followed, a FIFO
// is refused without waiting for its reader. -1 with errno set when refused.
int OpenRegularForWriting(const std::string& path, int flags, std::string* why = nullptr);
// Opens the file at path with open(2)'s flags, for the Win32 file calls:
// to read as OpenRegularForReading; to write (O_WRONLY, O_RDWR, O_CREAT,
// O_TRUNC) a regular file only, never through a link, never one this process
// could not read, and never on a read-only drive. The descriptor blocks as an
// ordinary one; -1 with errno set and *why saying why otherwise.
int OpenMachineFile(const std::string& path, int flags, std::string* why = nullptr);
// Removes the regular file at path (walked as a write is). A link, FIFO,
// device or folder at the name is left where it stands and named (false,
// errno set); false with ENOENT when there is nothing.
bool RemoveStoreFile(const std::string& path);
// Renames the regular file or folder at from to the name to, both walked as
// a write is. A link, FIFO or device at from is not moved, and only a
// regular file (for a file) or nothing may stand at to: what else stands
// there is left as it was and named (false, errno set). Without replace,
// anything at to (a link too) stops the rename with EEXIST, checked and
// renamed in one step, so a file made there meanwhile is never lost.
bool RenameStoreEntry(const std::string& from, const std::string& to, bool replace = true);
// Whether a rename without replace takes the way of a file system that has
// no one-step form of it (a second name, never made over another, then the
// first one removed; regular files only) even where it has one: the tests
// take both ways.
void RenameBySecondName(bool bySecondName);
// Gives the regular file at from a second name to (a hard link), both walked
// as a write is; what stands at to is never replaced (EEXIST).
bool LinkStoreFile(const std::string& from, const std::string& to);
// Makes the one folder at path, walked as a write is: its folder must be
// there (ENOENT otherwise), and anything standing at the name, a link too,
// is EEXIST. A refusal is noted as a write's.
bool MakeStoreFolder(const std::string& path);
// Removes the empty folder at path, walked as a write is; a link at the
// name is no folder (ENOTDIR) and stays.
bool RemoveStoreFolder(const std::string& path);
// Sets or clears the write permission of the regular file or folder at
// path, walked as a write is: a link, FIFO or device there is left as it
// is and named (false, errno set).
bool SetStoreWritable(const std::string& path, bool writable);
// Sets the modification (and access) time of the regular file at path,
// walked as a write is; what else stands there is left as it is and named.
bool SetStoreFileTime(const std::string& path, const timespec& modified);
// Removes the folder at path with what it holds, walked as a write is and
// never through a link: regular files and folders go; a link, FIFO or device
// in it is left where it stands (with the folders that hold it) and named.
// A regular file at path is removed as RemoveStoreFile does. False with
// errno set when anything was left.
bool RemoveStoreTree(const std::string& path);
// A record of what this process touches, for the tests that plant trouble
// at each such path: with KOV_TOUCHED_LOG=FILE in the environment every
// call of this layer appends "HOW PATH" to FILE (HOW: r read, w written, a
// appended, d removed, m made, l listed, p probed, k a lock file, o an
// output a command writes). Without it nothing is recorded.
void NoteTouched(char how, const std::string& path);
// A test's stop before an output is written: with
// KOV_PAUSE_BEFORE_OUTPUT_TO=TEXT in the environment the process stops
// itself (SIGSTOP) right before its first write of an output whose path
// holds TEXT, once: its check passed (a FIFO's reader found), its bytes
// settled, nothing of them written. A test then changes what stands there
// (the FIFO's reader gone) and lets it go on (SIGCONT). The commands' one
// writer of outputs (kovhost::WriteOutputFile) calls it.
void OutputComing(const std::string& path);
// Why the last write of the layer on this thread failed (a link on the way,
// a drive that is read-only, a file that could not be read), or "".
std::string LastWriteRefusal();

// Reads a regular file of at most maxBytes: the whole of it, or only its
// first prefixBytes when prefixBytes is not 0. Opened without blocking and
// checked on the open descriptor, so a FIFO, device or folder is refused at
// once and never read. Returns "" or why the file cannot be read (errno is
// then ENOENT when it does not exist); *fileSize gets the file's size and
// *stamp what identifies the content read.
std::string ReadRegularFile(const std::string& path, uint64_t maxBytes, size_t prefixBytes,
                            std::string* out, uint64_t* fileSize = nullptr,
                            FileStamp* stamp = nullptr);
std::string ReadRegularFile(const std::string& path, uint64_t maxBytes, size_t prefixBytes,
                            FileBytes* out, uint64_t* fileSize = nullptr,
                            FileStamp* stamp = nullptr);
// ReadRegularFile of a whole stored file; one that is there but cannot be
// read is noted (NoteUnreadable below).
std::string ReadStoredFile(const std::string& hostPath, uint64_t maxBytes, std::string* out,
                           FileStamp* stamp = nullptr);
// Whole regular file of at most maxBytes into *out (ReadStoredFile). False when it cannot be
// opened or read, is no regular file or is larger; *why then says which
// (errno is ENOENT when the file does not exist).
bool ReadWholeFile(const std::string& hostPath, std::string* out, std::string* why = nullptr,
                   uint64_t maxBytes = kMaxStoredFileBytes);
// Stored files that were there but could not be read (no regular file, larger
// than their bound, unreadable) in this process, first noted first: a
// command names them instead of acting as though they were empty.
// ReadWholeFile notes its own; readers with their own reads note theirs.
struct UnreadableFile {
  std::string path;
  std::string why;
};
void NoteUnreadable(const std::string& hostPath, const std::string& why);
std::vector<UnreadableFile> UnreadableFiles();
// Why the file at hostPath could not be read, as noted; "" if it was not.
std::string WhyUnreadable(const std::string& hostPath);
// Whether the file at hostPath is one this process found there and could
// not read (and it is still the same file): such a file is never replaced
// or appended to, since what it held would be lost without anyone knowing.
bool WasUnreadable(const std::string& hostPath);
// Stored files of the machine this process would have written and the layer
// refused (a link on the way, a FIFO, device or folder at the name, a
// read-only drive, a file it could not read, one whose permissions refuse
// the writer), first refused first, each with why: a
// command names them as it names the files it could not read.
std::vector<UnreadableFile> RefusedWrites();
// Files of the machine whose writing failed on the disk (no space left,
// over a quota or the largest file, an error of the disk), noted by the
// layer's writers and by those that write through a descriptor of their own
// (the Win32 file calls, the log library), each file once, first failed
// first, each with why; a writer's temporary ("<name>.tmp<pid>_<n>") is
// named as the file it was written for. Many writers go on without what
// failed (a driver's log and picture dumps by design, a dialog that says so
// in a message box), and the command that ran them names the file and fails
// (ExitNamingUnreadable). Other errors are not noted here (a refusal of the
// rule is RefusedWrites'). errno is kept.
void NoteFailedWrite(const std::string& hostPath, int error);
std::vector<UnreadableFile> FailedWrites();
// The stamp of the regular file at hostPath; false when there is none.
bool StampOf(const std::string& hostPath, FileStamp* stamp);

// What this process changed in the machine, kept as it goes (whatever
// KOV_TOUCHED_LOG says), so a command that fails can say every change it made
// and left: kov::host::ChangesMadeIn names them from this record and the
// machine's layout. Once RecordChangesIn names the machine (a command's
// --root), every path of it the layer writes, appends to, makes, renames or
// removes is kept once, with what stood there before this process first
// changed it (a writer's temporary is no path of its own); nothing is kept
// of another machine (a temporary one) or before.
void RecordChangesIn(const std::string& machineRoot);
//
// What stands at a path: kind 0 nothing, 'f' a regular file, 'd' a folder,
// 'o' anything else (or what could not be looked at); a regular file of at
// most kStateBytes with what it holds (read true), so a file written again
// with the same bytes is no change, and a record's fields can be compared.
constexpr uint64_t kStateBytes = 64u << 10;
struct EntryState {
  char kind = 0;
  bool read = false;
  std::string bytes;
  // A regular file's stamp, read or not: one too large to read is the same
  // file while its stamp is. Not compared by ==, which compares content.
  FileStamp stamp;
  bool operator==(const EntryState& o) const { return kind == o.kind && read == o.read && bytes == o.bytes; }
};
// What stands at hostPath now, looked at as the layer reaches it (no link
// followed, nothing noted, a FIFO never opened).
EntryState StateOf(const std::string& hostPath);
// The bytes of the regular file at hostPath when it holds at most maxBytes,
// read as StateOf looks (nothing noted); false otherwise.
bool ReadQuietly(const std::string& hostPath, uint64_t maxBytes, std::string* out);
struct ChangedPath {
  std::string path;  // the host path, in normal form
  EntryState before;
};
// The paths this process changed, first changed first.
std::vector<ChangedPath> ChangedPaths();
// An item of a store kept in one file (a registry key or value, a form) that
// the store's own calls added, removed or changed: what records stand in the
// file, which its path alone does not tell. kind is the store's own letter
// for the item's kind; key and value name it.
enum class ItemChange { kAdded, kRemoved, kChanged };
void NoteItemChange(const std::string& storePath, char kind, const std::u16string& key, const std::u16string& value,
                    ItemChange how);
struct ChangedItem {
  std::string store;
  char kind = 0;
  std::u16string key, value;
  bool before = false;   // it stood in the store before this process first changed it
  bool now = false;      // it stands there after this process's last change
  bool changed = false;  // changed in place meanwhile
};
std::vector<ChangedItem> ChangedItems();
// Replaces the file at hostPath with data, so readers see the old or the new
// content, never a part. The data is written to an unnamed file in the same
// folder (O_TMPFILE) that gets its name only when complete: a process killed
// while writing leaves nothing behind. Where the file system has no unnamed
// files, a named temporary is written and renamed instead.
bool WriteFileAtomic(const std::string& hostPath, std::string_view data);
// The same, with the content written by fill into the new file's descriptor
// (false from fill: nothing is replaced).
bool WriteFileAtomicWith(const std::string& hostPath, const std::function<bool(int fd)>& fill);

// Appends data to the file at hostPath (made when missing) whole or not at
// all: the room is reserved first where the file system can, and a write that
// still fails is cut back off, so a reader never finds part of it. Appends of
// several processes go one after another (flock). Links are not followed, so
// the append stays where the path names. False with errno set when nothing
// was appended (ENOSPC when the disk is full, ELOOP for a link).
bool AppendWhole(const std::string& hostPath, std::string_view data);

// The machine's own stores need no such call: the first write into a
// machine in a process removes the temporaries of dead writers from all of
// it, and its first write into each folder from that folder again
// ("<name>.tmp<pid>_<n>", the names WriteFileAtomic and the settings
// writers use). A test may have a process killed outright (SIGKILL) right
// after its Nth change of files (written, appended to, renamed or removed)
// with KOV_KILL_AFTER_CHANGES=N in its environment.
//
// Whether that sweep reads folders as on a file system whose listing gives
// no entry's type (DT_UNKNOWN), as some do, even where it gives them: the
// tests take both ways.
void ListWithoutEntryTypes(bool withoutTypes);
//
// Removes the named temporaries in folder that a writer killed between
// naming and renaming left behind: names "<prefix>...<marker><pid>", with
// "_<n>" after the pid when counted (WriteFileAtomic's are "<name>.tmp<pid>_<n>":
// prefix "", marker ".tmp", counted), whose process no longer runs. Names of
// live processes are kept, so a write in progress is never disturbed.
void RemoveStaleTemporaries(const std::string& folder, std::string_view prefix,
                            std::string_view marker, bool counted);
// Whether name is one a file of the machine has while it is written
// ("<name>.tmp<pid>_<n>", WriteFileAtomic's and the settings writers'),
// its writer alive or not: such a file is no record of any store.
bool IsWritersTemporaryName(std::string_view name);

// Folders a process makes for itself outside any machine (the machine of a
// run given no root, in the system's temporary folder), which a kill would
// leave: the owner holds a lock (flock) on the folder itself while it
// lives, so a later run tells a dead owner's from a live one's by the lock,
// never by a process id that may be another process's by then.
//
// Takes that lock on the folder at path for this process: the descriptor
// holding it (closed when the folder goes), or -1 with errno set:
// EWOULDBLOCK when another holds it, ENOENT when the folder is gone or is no
// longer the one found there (a sweep removed it first: make another).
int HoldFolder(const std::string& path);
// Removes from folder the folders "<prefix>.XXXXXX" (MakeTemporaryFolder's
// names) of this user that no process holds, with all they hold, never
// through a link: a link in them goes, never what it leads to. What a live
// process holds, and anything else, stays.
void RemoveUnheldFolders(const std::string& folder, std::string_view prefix);

// The lock file (a file in folder): opened as OpenRegularForWriting opens
// it, folder made first when missing; where the disk or the file may be
// read and not written, one that is there is opened to read (a flock needs
// no write). -1 with errno set (*why saying what stands there) when it
// cannot be opened.
int OpenLockFile(const std::string& folder, const std::string& file, std::string* why = nullptr);
// flock(fd, op), taken again when a signal interrupts the wait: false with
// errno set when the lock cannot be taken. With the lock file's name, a
// wait of more than a second for another process says once on standard
// error which lock it waits for and, where the system tells, who holds it.
bool FlockWaiting(int fd, int op, const std::string& file = {});

// An exclusive lock on one store of the machine root (the registry, the
// spooler's printers, the profile files, the driver folder, ...), held across
// processes for a read-modify-write of it: the lock file
// "<root>/locks/<store>.lock" of the machine root, locked with flock. Within one process it is a
// recursive lock, so a store's function may call another of the same store.
// Several stores are always taken in the order settings, drivers, spooler,
// registry, profiles ("settings" is taken only by a command's own
// read-modify-write of a printer's settings, around the others).
//
// A lock that cannot be taken (a link, FIFO or folder at the lock file's
// name, a file the process may not open, no room to make it) is not held:
// ok() is false, the lock file is named among the refused writes
// (RefusedWrites) with why, and the caller neither reads nor changes the
// store: its call fails with error(). A lock taken inside one that failed
// fails too.
class StoreLock {
 public:
  StoreLock(const std::string& machineRoot, std::string_view store);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  bool ok() const { return m_ok; }
  // The system's error for the call that needed the lock: ERROR_DISK_FULL
  // when there was no room to make the lock file, else ERROR_ACCESS_DENIED.
  DWORD error() const;
  // For the calls that answer FALSE with the last error: true, with the last
  // error set to error(), when the lock is not held.
  bool Failed() const;

 private:
  struct Entry;
  Entry* m_entry;
  bool m_ok = true;
};
// What a reader made of stored files, kept between reads while each file
// stays the same one, so a file is read and parsed once per process: a store
// that replaces it by rename makes a new inode, a write in place another size
// or time. A file changed within a clock tick of the read could keep its
// time, so a parse is trusted without reading again only when it was read
// well after the file's last change, or when this process wrote the file
// itself (Put); until then the file is read again and parsed again only when
// its bytes differ.
class KeptFiles {
 public:
  using Parsed = std::shared_ptr<const void>;
  using Parse = std::function<Parsed(const std::string& bytes)>;
  // The parse of the file at hostPath: kept, or of the file read now. Null
  // when the file cannot be read: *failure then says why, errno is ENOENT
  // when it does not exist (ReadStoredFile).
  Parsed Get(const std::string& hostPath, uint64_t maxBytes, const Parse& parse,
             std::string* failure);
  // Keeps what this process has just written to hostPath (under the store's
  // lock, so no other writer came in between).
  void Put(const std::string& hostPath, Parsed parsed);

 private:
  struct Entry {
    FileStamp stamp;
    bool settled = false;
    Parsed parsed;
    std::string bytes;  // while not settled: what the parse was made of
  };
  std::mutex m_lock;
  std::map<std::string, Entry> m_files;
};

// mkdir -p, under the machine root without following a link. True when the
// folder exists afterwards and this process may list it; one that stands
// there and cannot be read is noted as a file that cannot be read
// (UnreadableFiles) and is false with errno set (EACCES).
bool MakeDirs(const std::string& hostPath);
// What stands at path as the layer reaches it (lstat): under the machine
// root the path is walked without following a link, and a link at the name
// is answered as a link, not as what it leads to (which may be outside the
// machine, or nothing); a drive letter of the root is the host folder it
// maps. False with errno set when nothing can be reached there (ELOOP for
// a link on the way). Paths outside the root are stat(2)ed as they are.
bool StatStoreEntry(const std::string& hostPath, struct stat* st);
// Opens the folder at path to list what it holds (closedir it), walked as
// StatStoreEntry walks: no link is followed on the way or at the name.
// Null with errno set (ELOOP or ENOTDIR for a link) otherwise; a folder that
// is there and cannot be listed (a link, no folder, one this process may not
// read) is noted as a file that cannot be read (UnreadableFiles), so its
// listing never passes for an empty one. A missing folder is not.
DIR* OpenStoreFolder(const std::string& hostPath);
// Notes, as OpenStoreFolder notes a folder it cannot list, the first entry
// on the walk to hostPath (hostPath itself too) that is there and no folder:
// a link, a file or a FIFO where a folder of the machine should be. A call
// that then answers "not found" for a path below it (ENOTDIR, ELOOP) does
// not pass for one that found nothing. Nothing is noted when every entry on
// the way is a folder or missing, or for a path outside the root.
void NoteNonFolderOnTheWay(const std::string& hostPath);
// StatStoreEntry's answers: a folder reached without a link; anything,
// even a link that leads nowhere, standing at the name.
bool IsDirectory(const std::string& hostPath);
bool Exists(const std::string& hostPath);

// How many paths this process has had the kernel resolve in one call
// (openat2) rather than walk a folder at a time: none with KOV_FILE_WALK=1.
std::size_t OneCallResolves();

// UTF-16 text of a nullable wide pointer as UTF-8.
std::string Narrow(LPCWSTR text);
// A path a narrow (A) call was given, in the machine's ANSI code page, as the
// UTF-8 every path of this machine is kept in: bytes that are no character
// of the code page cannot name the file they would in UTF-8.
std::string AnsiPathIn(LPCSTR path);
// A path a narrow call answers with, in the machine's ANSI code page (a
// character it cannot hold becomes "?", as the system answers).
std::string AnsiPathOut(std::string_view utf8Path);

// Copies text and its terminator into a buffer of size units, the way the
// directory queries answer: units copied without the terminator, or when it
// does not fit, the size needed including the terminator and nothing copied.
UINT CopyOutW(std::u16string_view text, LPWSTR buffer, UINT size);
UINT CopyOutA(std::string_view text, LPSTR buffer, UINT size);

}  // namespace kov::detail
