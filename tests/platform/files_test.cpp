/*
 * Tests the Win32 file layer that each kov::TestMachineRoot maps onto its own host folder.
 * machine.Host turns a Windows path into the host path, and root.Path() plus "/c/a" is the host
 * side of C:\a. Each test calls the Win32 function, then checks its return value and GetLastError
 * and reads the host folder back with std::filesystem. The link and drive D: tests also plant a
 * sibling folder, root plus ".outside", and compare its listing before and after each call.
 * Refused calls must show up in kov::detail::UnreadableFiles or RefusedWrites.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"

namespace {

namespace fs = std::filesystem;

// Reads a host file's bytes whole and in binary mode, so no newline is translated, for comparison
// with what a Win32 call wrote.
std::string Slurp(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each creation disposition is tried once on a missing file and once on a file holding "old".
TEST(Files, CreationDispositionsAndTheirLastErrors) {
  kov::TestMachineRoot machine;
  const std::string host = machine.Host("C:\\f.bin");
  const struct {
    bool existsBefore;
    DWORD disposition;
    bool opens;
    LONG lastError;
    // An empty string means a file exists and is empty, which is not the same as no file.
    const char* contentAfter;  // null: no file
  } rows[] = {
      /*0*/ {false, CREATE_NEW, true, ERROR_SUCCESS, ""},
      /*1*/ {true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      /*2*/ {false, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
      /*3*/ {true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      /*4*/ {false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      /*5*/ {true, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
      /*6*/ {false, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      /*7*/ {true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      /*8*/ {true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
      /*9*/ {false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Every row starts from a known state. The file is removed, written again only when the row
    // wants it, and the last error is set to 12345, so a call that succeeds without setting the
    // last error fails rows such as 0, which expect ERROR_SUCCESS.
    fs::remove(host);
    if (rows[i].existsBefore) std::ofstream(host) << "old";
    SetLastError(12345);
    HANDLE h = CreateFileW(u"C:\\f.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           rows[i].disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Row 3 shows the mixed case: CREATE_ALWAYS on an existing file opens it, truncates "old" to
    // "", and still reports ERROR_ALREADY_EXISTS.
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, rows[i].opens) << "row " << i;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(rows[i].lastError)) << "row " << i;
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h)) << "row " << i;
    }
    // Only rows 4 and 9, the failed opens of a missing file, expect nothing on the host; no row
    // creates a file by failing.
    if (rows[i].contentAfter == nullptr)
      EXPECT_FALSE(fs::exists(host)) << "row " << i;
    else
      EXPECT_EQ(Slurp(host), rows[i].contentAfter) << "row " << i;
  }
}

TEST(Files, WriteReadSizeAndSeek) {
  kov::TestMachineRoot machine;
  // The narrow-character entry point reaches the same layer as the wide one, and this handle is
  // opened for writing only.
  HANDLE h = CreateFileA("C:\\Windows\\Temp\\data.bin", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  char byte;
  // A read through a write-only handle is refused with ERROR_ACCESS_DENIED rather than reading
  // nothing.
  EXPECT_FALSE(ReadFile(h, &byte, 1, &n, nullptr));  // opened for writing only
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);

  // "DATA.bin" finds the file written as "data.bin", so names are matched regardless of case.
  h = CreateFileW(u"C:\\Windows\\Temp\\DATA.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                  nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // high starts at 99 so that the layer's write of 0 into it can be seen.
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(h, &high), 10u);
  EXPECT_EQ(high, 0u);
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 10);
  // Seeking -3 from FILE_END of 10 bytes gives position 7. A read of 8 then returns only the 3
  // bytes left, "789", and buf's zeroed tail ends the string.
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
  char buf[8] = {};
  EXPECT_TRUE(ReadFile(h, buf, 8, &n, nullptr));
  EXPECT_EQ(n, 3u);
  EXPECT_STREQ(buf, "789");
  EXPECT_TRUE(ReadFile(h, buf, 8, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);
  // A position before the start is refused: INVALID_SET_FILE_POINTER with ERROR_NEGATIVE_SEEK.
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));  // closed twice
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The handle closed above no longer reads.
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
}

TEST(Files, FoldersAttributesDeleteAndCopy) {
  kov::TestMachineRoot machine;
  // CreateDirectoryW makes one level only; a missing parent gives ERROR_PATH_NOT_FOUND and nothing
  // is made.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\a\\b", nullptr));  // parent missing
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(CreateDirectoryW(u"C:\\a", nullptr));
  // The lower-case drive and upper-case name refer to the folder just made, so the call fails with
  // ERROR_ALREADY_EXISTS.
  EXPECT_FALSE(CreateDirectoryA("c:\\A", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(GetFileAttributesW(u"C:\\a"), FILE_ATTRIBUTE_DIRECTORY);

  HANDLE h = CreateFileW(u"C:\\a\\f.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  WriteFile(h, "hello", 5, nullptr, nullptr);
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(u"C:\\A\\F.TXT") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // A missing name in an existing folder gives ERROR_FILE_NOT_FOUND. A missing folder on the way,
  // as in the next check, gives ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(GetFileAttributesW(u"C:\\a\\missing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u"C:\\nofolder\\missing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // With failIfExists TRUE, the first copy makes g.txt and the second is refused because g.txt now
  // exists.
  EXPECT_TRUE(CopyFileW(u"C:\\a\\f.txt", u"C:\\a\\g.txt", TRUE));
  EXPECT_FALSE(CopyFileW(u"C:\\a\\f.txt", u"C:\\a\\g.txt", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Slurp(machine.Host("C:\\a\\g.txt")), "hello");

  // DeleteFileW does not remove folders, and it finds "F.txt" as f.txt.
  EXPECT_FALSE(DeleteFileW(u"C:\\a"));  // a folder
  EXPECT_TRUE(DeleteFileW(u"C:\\a\\F.txt"));
  EXPECT_FALSE(DeleteFileW(u"C:\\a\\f.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // C:\a still holds g.txt, so it can only be removed after g.txt is deleted.
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\a"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(DeleteFileA("C:\\a\\g.txt"));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\a"));
}

TEST(Files, MoveReplacesOnlyWhenAskedAndNamesWhatStopsIt) {
  kov::TestMachineRoot machine;
  ASSERT_TRUE(CreateDirectoryW(u"C:\\a", nullptr));
  // Writes text to a fresh or truncated file. An ASSERT inside the lambda ends only the lambda,
  // not the test.
  auto write = [&](const char16_t* path, const char* text) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    WriteFile(h, text, static_cast<DWORD>(std::string(text).size()), nullptr, nullptr);
    CloseHandle(h);
  };
  write(u"C:\\a\\old.txt", "old");
  write(u"C:\\a\\new.tmp", "new");
  // Without MOVEFILE_REPLACE_EXISTING an existing destination stops the move, and "old" stays.
  EXPECT_FALSE(MoveFileExW(u"C:\\a\\new.tmp", u"C:\\a\\old.txt", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Slurp(machine.Host("C:\\a\\old.txt")), "old");
  // Even when asked to replace, a file is not moved over a folder.
  EXPECT_FALSE(MoveFileExW(u"C:\\a\\new.tmp", u"C:\\a", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // After the replacing move, old.txt holds "new" and new.tmp no longer exists, which the next
  // checks confirm.
  EXPECT_TRUE(MoveFileExW(u"C:\\a\\new.tmp", u"C:\\a\\old.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Slurp(machine.Host("C:\\a\\old.txt")), "new");
  EXPECT_EQ(GetFileAttributesW(u"C:\\a\\new.tmp"), INVALID_FILE_ATTRIBUTES);
  // The source is gone after the previous move, so the same move now reports ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(MoveFileExW(u"C:\\a\\new.tmp", u"C:\\a\\x.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(MoveFileExW(u"C:\\a\\old.txt", u"C:\\a\\moved.txt", 0));
  EXPECT_EQ(Slurp(machine.Host("C:\\a\\moved.txt")), "new");
  EXPECT_EQ(GetFileAttributesW(u"C:\\a\\old.txt"), INVALID_FILE_ATTRIBUTES);
}

// A copy is the source's bytes whole (past any single transfer's buffer) or
// no file; what stops it is named, and nothing that is no regular file is read.
TEST(Files, CopyTakesWholeRegularFilesAndNamesWhatStopsIt) {
  kov::TestMachineRoot machine;
  ASSERT_TRUE(CreateDirectoryW(u"C:\\a", nullptr));
  // 300 KiB plus 7 bytes, so the copy needs more than one transfer. Each byte is i*131 + (i>>9)
  // cut to a char, so a misplaced chunk shows: i = 512 gives 67073, byte 1.
  std::string big(300 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + (i >> 9));
  std::ofstream(machine.Host("C:\\a\\big.bin"), std::ios::binary) << big;
  std::ofstream(machine.Host("C:\\a\\old.txt")) << "old";
  // A FIFO in C:\a gives a source that is no regular file.
  ASSERT_EQ(mkfifo(machine.Host("C:\\a\\pipe").c_str(), 0600), 0);
  const struct {
    const char16_t* from;
    const char16_t* to;
    BOOL failIfExists;
    // Rows depend on one another. Row 2 fails only because row 0 made copy.bin, and row 1
    // overwrites old.txt because failIfExists is FALSE.
    DWORD lastError;  // 0: copied
  } rows[] = {
      /*0*/ {u"C:\\a\\big.bin", u"C:\\a\\copy.bin", TRUE, 0},
      /*1*/ {u"C:\\a\\big.bin", u"C:\\a\\old.txt", FALSE, 0},
      /*2*/ {u"C:\\a\\big.bin", u"C:\\a\\copy.bin", TRUE, ERROR_FILE_EXISTS},
      /*3*/ {u"C:\\a\\none.bin", u"C:\\a\\x.bin", FALSE, ERROR_FILE_NOT_FOUND},
      /*4*/ {u"C:\\none\\f.bin", u"C:\\a\\x.bin", FALSE, ERROR_PATH_NOT_FOUND},
      /*5*/ {u"C:\\a", u"C:\\a\\x.bin", FALSE, ERROR_ACCESS_DENIED},
      /*6*/ {u"C:\\a\\pipe", u"C:\\a\\x.bin", FALSE, ERROR_ACCESS_DENIED},
      /*7*/ {u"C:\\a\\big.bin", u"C:\\none\\x.bin", FALSE, ERROR_PATH_NOT_FOUND},
      /*8*/ {u"C:\\a\\big.bin", u"C:\\a", FALSE, ERROR_ACCESS_DENIED},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // The sentinel makes a successful call's last error irrelevant, while failed rows must replace
    // it with their own code.
    SetLastError(12345);
    const BOOL copied = CopyFileW(rows[i].from, rows[i].to, rows[i].failIfExists);
    EXPECT_EQ(copied, rows[i].lastError == 0 ? TRUE : FALSE) << "row " << i;
    if (rows[i].lastError != 0) {
      EXPECT_EQ(GetLastError(), rows[i].lastError) << "row " << i;
    }
  }
  // Both successful copies hold all of big. No failed row left x.bin, and row 7 did not create the
  // missing folder C:\none.
  EXPECT_EQ(Slurp(machine.Host("C:\\a\\copy.bin")), big);
  EXPECT_EQ(Slurp(machine.Host("C:\\a\\old.txt")), big);
  EXPECT_FALSE(fs::exists(machine.Host("C:\\a\\x.bin")));
  EXPECT_FALSE(fs::exists(machine.Host("C:\\none")));
}

// A copy whose source lies behind a file, a FIFO or a link where a folder
// should be: refused as before, and the entry in the way is named (a
// missing folder is only missing).
TEST(Files, ACopyFromBehindAFileOrALinkNamesWhatStandsInTheWay) {
  kov::TestMachineRoot machine;
  // A folder next to the machine root, not inside it, stands for the host outside the machine.
  const std::string outside = machine.Path() + ".outside";
  fs::create_directories(outside + "/sub");
  std::ofstream(outside + "/sub/f.bin") << "OUTSIDE";
  ASSERT_TRUE(CreateDirectoryW(u"C:\\a", nullptr));
  std::ofstream(machine.Host("C:\\a\\file")) << "x";
  // The host side of C:\a is root plus "/c/a", so the FIFO and the link below stand inside C:\a.
  ASSERT_EQ(mkfifo((machine.Path() + "/c/a/pipe").c_str(), 0600), 0);
  // A folder link inside the machine that leads to the outside folder.
  fs::create_directory_symlink(outside, machine.Path() + "/c/a/link");
  const struct {
    const char16_t* from;
    // The host path expected among the new UnreadableFiles entries.
    std::string named;  // "" for nothing
    DWORD lastError;
  } rows[] = {
      /*0*/ {u"C:\\a\\file\\f.bin", machine.Path() + "/c/a/file", ERROR_PATH_NOT_FOUND},
      /*1*/ {u"C:\\a\\pipe\\sub\\f.bin", machine.Path() + "/c/a/pipe", ERROR_PATH_NOT_FOUND},
      /*2*/ {u"C:\\a\\link\\sub\\f.bin", machine.Path() + "/c/a/link", ERROR_ACCESS_DENIED},
      /*3*/ {u"C:\\a\\none\\f.bin", "", ERROR_PATH_NOT_FOUND},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Only entries added by this row's call are looked at, because the list keeps what earlier
    // rows added.
    const std::size_t before = kov::detail::UnreadableFiles().size();
    SetLastError(12345);
    EXPECT_FALSE(CopyFileW(rows[i].from, u"C:\\a\\x.bin", FALSE)) << "row " << i;
    EXPECT_EQ(GetLastError(), rows[i].lastError) << "row " << i;
    const std::vector<kov::detail::UnreadableFile> after = kov::detail::UnreadableFiles();
    std::string named;
    for (std::size_t k = before; k < after.size(); ++k) named += after[k].path + "\n";
    // For row 3, named is "", and find("") matches anything. So the check below has to demand that
    // nothing new was named.
    EXPECT_NE(named.find(rows[i].named), std::string::npos) << "row " << i << ": " << named;
    if (rows[i].named.empty()) {
      EXPECT_EQ(named, "") << "row " << i;
    }
  }
  EXPECT_FALSE(fs::exists(machine.Host("C:\\a\\x.bin")));
  // The copy through the link read nothing outside, and the file there is unchanged.
  EXPECT_EQ(Slurp(outside + "/sub/f.bin"), "OUTSIDE");
  fs::remove_all(outside);
}

// A special folder asked for: made only when the caller asks for that; a
// FIFO or a link at its name is no missing folder: the call fails, names
// it and leaves it, and nothing outside the machine is made.
TEST(Files, ASpecialFolderIsMadeOnlyWhenAskedAndAnythingElseAtItsNameIsNamed) {
  kov::TestMachineRoot machine;
  // The host paths of the folders the two CSIDL values lead to. The rows hold these by reference,
  // so they must outlive the rows.
  const std::string documents = machine.Host("C:\\Users\\Public\\Documents");
  const std::string programs = machine.Host("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");
  const std::string outside = machine.Path() + ".outside";
  fs::create_directories(outside);
  // A folder is named once in a process: the two rows that name one ask
  // for two folders.
  const struct {
    const char* what;
    int csidl;
    const std::string& folder;
    // Puts whatever should stand at the folder's name before the call; for the "nothing" rows it
    // does nothing.
    std::function<void(const std::string&)> plant;
    bool ok;
    const char* why;       // how it is named, nullptr: not named
    const char* standing;  // what stands there afterwards
  } rows[] = {
      /*0*/ {"nothing", CSIDL_COMMON_DOCUMENTS, documents, [](const std::string&) {}, false, nullptr, "nothing"},
      /*1*/ {"nothing, made", CSIDL_COMMON_DOCUMENTS | CSIDL_FLAG_CREATE, documents, [](const std::string&) {}, true,
             nullptr, "folder"},
      /*2*/ {"FIFO", CSIDL_COMMON_DOCUMENTS | CSIDL_FLAG_CREATE, documents,
             [](const std::string& f) { ::mkfifo(f.c_str(), 0600); }, false, "Not a directory", "other"},
      /*3*/ {"link out", CSIDL_COMMON_PROGRAMS, programs,
             [&](const std::string& f) { fs::create_directory_symlink(outside, f); }, false, "a link", "link"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string& folder = rows[i].folder;
    std::error_code ec;
    // The error_code overload keeps a missing folder from throwing. The cleanup removes what an
    // earlier row left, such as row 1's folder or row 2's FIFO.
    fs::remove_all(folder, ec);
    // The parent is made so that only the folder's own name is in question.
    fs::create_directories(fs::path(folder).parent_path());
    rows[i].plant(folder);
    const std::size_t before = kov::detail::UnreadableFiles().size();
    WCHAR path[MAX_PATH] = {};
    // Row 0 has no CSIDL_FLAG_CREATE, so it fails and nothing is made. Row 1 adds the flag and
    // gets a folder. Row 2 finds a FIFO, so even with the flag it fails and the FIFO stays.
    const HRESULT hr = SHGetFolderPathW(nullptr, rows[i].csidl, nullptr, 0, path);
    EXPECT_EQ(SUCCEEDED(hr), rows[i].ok) << "row " << i << " (" << rows[i].what << ")";
    // symlink_status reports a link as a link, not as the folder it leads to, so row 3 reads
    // "link".
    const fs::file_status st = fs::symlink_status(folder, ec);
    const std::string standing = !fs::exists(st) ? "nothing" : fs::is_symlink(st) ? "link"
                                 : fs::is_directory(st) ? "folder" : "other";
    EXPECT_EQ(standing, rows[i].standing) << "row " << i;
    const std::vector<kov::detail::UnreadableFile> after = kov::detail::UnreadableFiles();
    std::string named;
    for (std::size_t k = before; k < after.size(); ++k) named += after[k].path + ": " + after[k].why + "\n";
    if (rows[i].why == nullptr) {
      EXPECT_EQ(named, "") << "row " << i;
    } else {
      // The first new entry must start with the folder's host path followed by ": ".
      EXPECT_EQ(named.rfind(folder + ": ", 0), 0u) << "row " << i << ": " << named;
      EXPECT_NE(named.find(rows[i].why), std::string::npos) << "row " << i << ": " << named;
    }
  }
  // Row 3's link was not followed: nothing was made in the outside folder.
  EXPECT_TRUE(fs::is_empty(outside));
  fs::remove_all(outside);
}

TEST(Files, OpeningAFolderOrAMissingFolderFails) {
  kov::TestMachineRoot machine;
  // A folder is not opened as a file, and creating in a missing folder is refused with
  // ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(CreateFileW(u"C:\\Windows", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(CreateFileW(u"C:\\none\\x", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace

namespace {

// What stands in a folder and below it (name, kind, size, permissions,
// content of small files): to see that nothing outside the machine changed.
std::string Listing(const fs::path& folder) {
  std::string out;
  std::error_code ec;
  // Using increment(ec) and checking ec stops the walk on an error instead of throwing, so a
  // missing folder lists as "".
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Links are listed as links and not followed, so a link can't drag content from elsewhere into
    // the listing.
    const fs::file_status st = it->symlink_status(ec);
    out += it->path().lexically_relative(folder).string() + " " + std::to_string(static_cast<int>(st.type())) + " " +
           std::to_string(static_cast<int>(st.permissions()));
    // Only regular files add their content, read whole.
    if (fs::is_regular_file(st)) out += " " + Slurp(it->path().string());
    out += "\n";
  }
  return out;
}

// The Win32 calls that change a folder or a file's name or attributes, at a
// folder link planted under the root (C:\link leads out of the machine), a
// link out of the root at the name itself (C:\a\out), drive D: (the
// installer's package, read-only to the programs) and a plain path. What is
// refused fails with the code Windows gives, is named among the refused
// writes, and leaves everything outside the machine as it was; the plain
// path does what it always did.
TEST(Files, FolderCallsNeverReachOutOfTheMachineThroughALink) {
  struct Row {
    const char* what;
    std::function<BOOL()> call;
    BOOL ok;
    DWORD lastError;     // when it fails
    // The Windows path expected in RefusedWrites, together with a part of its reason text (why).
    const char* named;   // Windows path named among the refused writes, or null
    const char* why;     // how it is named
  };
  // Rows 3 and 11 find a link already at the name. Creating there, or moving there without
  // replacing, fails with ERROR_ALREADY_EXISTS and names nothing. Row 12, which asks to replace,
  // is refused and named.
  const Row rows[] = {
      /*0*/ {"make a folder", [] { return CreateDirectoryW(u"C:\\a\\new", nullptr); }, TRUE, 0, nullptr, ""},
      /*1*/ {"make a folder through a folder link", [] { return CreateDirectoryW(u"C:\\link\\new", nullptr); }, FALSE,
             ERROR_ACCESS_DENIED, "C:\\link\\new", "is a link"},
      /*2*/ {"make a folder on D:", [] { return CreateDirectoryW(u"D:\\new", nullptr); }, FALSE, ERROR_ACCESS_DENIED,
             "D:\\new", "drive D: maps a folder outside the machine and is read-only"},
      /*3*/ {"make a folder where a link stands", [] { return CreateDirectoryW(u"C:\\a\\out", nullptr); }, FALSE,
             ERROR_ALREADY_EXISTS, nullptr, ""},
      /*4*/ {"make read-only", [] { return SetFileAttributesW(u"C:\\a\\f.txt", FILE_ATTRIBUTE_READONLY); }, TRUE, 0,
             nullptr, ""},
      /*5*/ {"make read-only through a folder link",
             [] { return SetFileAttributesW(u"C:\\link\\kept.txt", FILE_ATTRIBUTE_READONLY); }, FALSE,
             ERROR_ACCESS_DENIED, "C:\\link\\kept.txt", "is a link"},
      /*6*/ {"make a link out of the root read-only",
             [] { return SetFileAttributesW(u"C:\\a\\out", FILE_ATTRIBUTE_READONLY); }, FALSE, ERROR_ACCESS_DENIED,
             "C:\\a\\out", "a link"},
      /*7*/ {"make read-only on D:", [] { return SetFileAttributesW(u"D:\\kept.txt", FILE_ATTRIBUTE_READONLY); },
             FALSE, ERROR_ACCESS_DENIED, "D:\\kept.txt", "drive D:"},
      /*8*/ {"move", [] { return MoveFileExW(u"C:\\a\\f.txt", u"C:\\a\\g.txt", 0); }, TRUE, 0, nullptr, ""},
      /*9*/ {"move into a folder link", [] { return MoveFileExW(u"C:\\a\\f.txt", u"C:\\link\\moved.txt", 0); },
             FALSE, ERROR_ACCESS_DENIED, "C:\\link\\moved.txt", "is a link"},
      /*10*/ {"move replacing into a folder link",
              [] { return MoveFileExW(u"C:\\a\\f.txt", u"C:\\link\\kept.txt", MOVEFILE_REPLACE_EXISTING); }, FALSE,
              ERROR_ACCESS_DENIED, "C:\\link\\kept.txt", "is a link"},
      /*11*/ {"move onto a link out of the root",
              [] { return MoveFileExW(u"C:\\a\\f.txt", u"C:\\a\\out", 0); }, FALSE, ERROR_ALREADY_EXISTS, nullptr, ""},
      /*12*/ {"move replacing a link out of the root",
              [] { return MoveFileExW(u"C:\\a\\f.txt", u"C:\\a\\out", MOVEFILE_REPLACE_EXISTING); }, FALSE,
              ERROR_ACCESS_DENIED, "C:\\a\\out", "a link"},
      /*13*/ {"move out of a folder link",
              [] { return MoveFileExW(u"C:\\link\\kept.txt", u"C:\\a\\in.txt", MOVEFILE_REPLACE_EXISTING); }, FALSE,
              ERROR_ACCESS_DENIED, "C:\\link\\kept.txt", "is a link"},
      /*14*/ {"move onto D:", [] { return MoveFileExW(u"C:\\a\\f.txt", u"D:\\moved.txt", 0); }, FALSE,
              ERROR_ACCESS_DENIED, "D:\\moved.txt", "drive D:"},
      /*15*/ {"move off D:", [] { return MoveFileExW(u"D:\\kept.txt", u"C:\\a\\in.txt", 0); }, FALSE,
              ERROR_ACCESS_DENIED, "D:\\kept.txt", "drive D:"},
      /*16*/ {"remove a folder", [] { return RemoveDirectoryW(u"C:\\a\\sub"); }, TRUE, 0, nullptr, ""},
      /*17*/ {"remove a folder through a folder link", [] { return RemoveDirectoryW(u"C:\\link\\sub"); }, FALSE,
              ERROR_ACCESS_DENIED, "C:\\link\\sub", "is a link"},
      /*18*/ {"remove a folder on D:", [] { return RemoveDirectoryW(u"D:\\sub"); }, FALSE, ERROR_ACCESS_DENIED,
              "D:\\sub", "drive D:"},
  };
  // Every row builds a fresh machine and outside folder, so a row's success, such as row 8 moving
  // f.txt, does not change what the next row finds.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    kov::TestMachineRoot machine;
    const fs::path root = machine.Path(), outside = root.string() + ".outside";
    fs::create_directories(outside / "sub");
    std::ofstream(outside / "kept.txt") << "OUTSIDE";
    fs::create_directories(root / "c/a/sub");
    std::ofstream(machine.Host("C:\\a\\f.txt")) << "inside";
    // c/a/out is a file link to outside/kept.txt. c/link and d are folder links to the outside
    // folder, the latter standing for D:.
    fs::create_symlink(outside / "kept.txt", root / "c/a/out");
    fs::create_directory_symlink(outside, root / "c/link");
    fs::create_directory_symlink(outside, root / "d");  // the package as D:
    const std::string before = Listing(outside);
    SetLastError(12345);
    EXPECT_EQ(row.call(), row.ok) << "row " << i << " (" << row.what << ")";
    if (!row.ok) {
      EXPECT_EQ(GetLastError(), row.lastError) << "row " << i << " (" << row.what << ")";
    }
    // Whether the call succeeded or failed, nothing in the outside folder changed: names, kinds,
    // permissions or contents.
    EXPECT_EQ(Listing(outside), before) << "row " << i << " (" << row.what << ")";
    // No row replaced or removed the link at C:\a\out.
    EXPECT_TRUE(fs::is_symlink(root / "c/a/out")) << "row " << i;
    if (row.named != nullptr) {
      // RefusedWrites holds host paths, so the Windows name is mapped first. An entry counts only
      // if both its path and its reason match.
      const fs::path named = machine.Host(row.named);
      bool found = false;
      for (const auto& f : kov::detail::RefusedWrites())
        found = found || (fs::path(f.path) == named && f.why.find(row.why) != std::string::npos);
      EXPECT_TRUE(found) << "row " << i << " (" << row.what << "): " << named << " is not named";
    }
    // The outside folder lies beside the root, so each row removes it itself.
    fs::remove_all(outside);
  }
}

// The plain path's results, unchanged: what each call leaves in the machine.
TEST(Files, FolderCallsOnPlainPathsChangeTheMachineAsBefore) {
  kov::TestMachineRoot machine;
  ASSERT_TRUE(CreateDirectoryW(u"C:\\a", nullptr));
  std::ofstream(machine.Host("C:\\a\\f.txt")) << "inside";
  ASSERT_TRUE(SetFileAttributesW(u"C:\\a\\f.txt", FILE_ATTRIBUTE_READONLY));
  // The file reads back with FILE_ATTRIBUTE_ARCHIVE beside READONLY. Setting FILE_ATTRIBUTE_NORMAL
  // then leaves only ARCHIVE.
  EXPECT_EQ(GetFileAttributesW(u"C:\\a\\f.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\a\\f.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"C:\\a\\f.txt"), FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(MoveFileExW(u"C:\\a\\f.txt", u"C:\\a\\g.txt", 0));
  EXPECT_EQ(Slurp(machine.Host("C:\\a\\g.txt")), "inside");
  EXPECT_FALSE(fs::exists(machine.Host("C:\\a\\f.txt")));
  // A folder moves too, and not onto a name that is taken.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\b", nullptr));
  // Moving the folder C:\b onto the taken name g.txt fails with ERROR_ALREADY_EXISTS and leaves
  // both in place.
  EXPECT_FALSE(MoveFileExW(u"C:\\b", u"C:\\a\\g.txt", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(MoveFileExW(u"C:\\b", u"C:\\a\\b", 0));
  EXPECT_EQ(GetFileAttributesW(u"C:\\a\\b"), FILE_ATTRIBUTE_DIRECTORY);
  // A missing name whose folder exists gives ERROR_FILE_NOT_FOUND for both calls.
  EXPECT_FALSE(SetFileAttributesW(u"C:\\a\\none", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\a\\none"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\a\\b"));
}

// What the layer answers a question about a path with: a link is a link,
// not what it leads to; a link on the way reaches nothing; drive D: is the
// package's folder, read as it is.
TEST(Files, ALinkIsAnsweredAsALinkAndDriveDAsThePackage) {
  kov::TestMachineRoot machine;
  const fs::path root = machine.Path(), outside = root.string() + ".outside";
  fs::create_directories(outside / "sub");
  std::ofstream(outside / "kept.txt") << "OUTSIDE";
  fs::create_directories(root / "c/a");
  fs::create_directory_symlink(outside, root / "c/link");
  // A link to a name that doesn't exist outside.
  fs::create_symlink(outside / "missing", root / "c/a/dangling");
  fs::create_directory_symlink(outside, root / "d");
  const struct {
    const char* path;
    bool exists, folder;
    // What GetFileAttributesW returns for the path; Exists and IsDirectory are checked on its host
    // path.
    DWORD attributes;  // GetFileAttributesW
  } rows[] = {
      /*0*/ {"C:\\a", true, true, FILE_ATTRIBUTE_DIRECTORY},
      /*1*/ {"C:\\link", true, false, FILE_ATTRIBUTE_REPARSE_POINT},
      /*2*/ {"C:\\link\\sub", false, false, INVALID_FILE_ATTRIBUTES},
      /*3*/ {"C:\\link\\kept.txt", false, false, INVALID_FILE_ATTRIBUTES},
      /*4*/ {"C:\\a\\dangling", true, false, FILE_ATTRIBUTE_REPARSE_POINT},
      /*5*/ {"D:\\", true, true, FILE_ATTRIBUTE_DIRECTORY},
      /*6*/ {"D:\\sub", true, true, FILE_ATTRIBUTE_DIRECTORY},
      /*7*/ {"D:\\kept.txt", true, false, FILE_ATTRIBUTE_ARCHIVE},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string host = machine.Host(rows[i].path);
    // Rows 1 and 4 show that a link exists as itself and is no folder, even when dangling. Rows 2
    // and 3 reach nothing through it. Rows 5 to 7 read D: through its link as ordinary folders and
    // files.
    EXPECT_EQ(kov::detail::Exists(host), rows[i].exists) << "row " << i;
    EXPECT_EQ(kov::detail::IsDirectory(host), rows[i].folder) << "row " << i;
    EXPECT_EQ(GetFileAttributesW(kov::Utf8ToUtf16(rows[i].path).c_str()), rows[i].attributes) << "row " << i;
  }
  fs::remove_all(outside);
}

}  // namespace

namespace {

// The layer's second name and time change at a folder link on the way, a
// link out of the root at the name and drive D:: refused and named, nothing
// outside changed; on a plain path they are done.
TEST(Files, TheLayersLinkAndTimeChangeReachNothingThroughALink) {
  kov::TestMachineRoot machine;
  const fs::path root = machine.Path(), outside = root.string() + ".outside";
  fs::create_directories(outside);
  std::ofstream(outside / "kept.txt") << "OUTSIDE";
  fs::create_directories(root / "c/a");
  std::ofstream(root / "c/a/f.txt") << "inside";
  fs::create_symlink(outside / "kept.txt", root / "c/a/out");
  fs::create_directory_symlink(outside, root / "c/link");
  fs::create_directory_symlink(outside, root / "d");
  // A modification time with tv_sec 1000000000, set by row 0 and read back at the end.
  const timespec past{1000000000, 0};
  const struct {
    const char* from;  // LinkStoreFile's second name from -> to
    const char* to;
    const char* timed;    // SetStoreFileTime's
    const char* refused;  // the second name's refusal is named against it, or null: made
  } rows[] = {
      /*0*/ {"c/a/f.txt", "c/a/g.txt", "c/a/g.txt", nullptr},
      /*1*/ {"c/a/f.txt", "c/link/g.txt", "c/link/kept.txt", "c/link/g.txt"},
      /*2*/ {"c/a/out", "c/a/h.txt", "c/a/out", "c/a/out"},
      /*3*/ {"c/a/f.txt", "d/g.txt", "d/kept.txt", "d/g.txt"},
  };
  // One snapshot is enough because no row may change the outside folder.
  const std::string before = Listing(outside);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // A row with no refused name is the plain path, where both calls must succeed.
    const bool done = rows[i].refused == nullptr;
    EXPECT_EQ(kov::detail::LinkStoreFile((root / rows[i].from).string(), (root / rows[i].to).string()), done)
        << "row " << i;
    EXPECT_EQ(kov::detail::SetStoreFileTime((root / rows[i].timed).string(), past), done) << "row " << i;
    // Both refusals are named, the second name's and the time's.
    for (const char* name : {done ? rows[i].to : rows[i].refused, rows[i].timed}) {
      bool found = false;
      for (const auto& f : kov::detail::RefusedWrites()) found = found || fs::path(f.path) == root / name;
      EXPECT_EQ(found, !done) << "row " << i << ": " << name;
    }
    EXPECT_EQ(Listing(outside), before) << "row " << i;
  }
  struct stat st {};
  ASSERT_EQ(::stat((root / "c/a/f.txt").c_str(), &st), 0);
  // After row 0, f.txt and g.txt are one file: two links, and the time set through g.txt shows on
  // f.txt.
  EXPECT_EQ(st.st_nlink, 2u);  // g.txt is its second name
  EXPECT_EQ(st.st_mtim.tv_sec, past.tv_sec);
  fs::remove_all(outside);
}

}  // namespace
