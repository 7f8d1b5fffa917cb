#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Files, CreationDispositionsAndTheirLastErrors) {
  kov::TestMachineRoot machine;
  const std::string host = machine.Host("C:\\f.bin");
  const struct {
    bool existsBefore;
    DWORD disposition;
    bool opens;
    LONG lastError;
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
    fs::remove(host);
    if (rows[i].existsBefore) std::ofstream(host) << "old";
    SetLastError(12345);
    HANDLE h = CreateFileW(u"C:\\f.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           rows[i].disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, rows[i].opens) << "row " << i;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(rows[i].lastError)) << "row " << i;
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h)) << "row " << i;
    }
    if (rows[i].contentAfter == nullptr)
      EXPECT_FALSE(fs::exists(host)) << "row " << i;
    else
      EXPECT_EQ(Slurp(host), rows[i].contentAfter) << "row " << i;
  }
}

TEST(Files, WriteReadSizeAndSeek) {
  kov::TestMachineRoot machine;
  HANDLE h = CreateFileA("C:\\Windows\\Temp\\data.bin", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  char byte;
  EXPECT_FALSE(ReadFile(h, &byte, 1, &n, nullptr));  // opened for writing only
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);

  h = CreateFileW(u"C:\\Windows\\Temp\\DATA.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                  nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(h, &high), 10u);
  EXPECT_EQ(high, 0u);
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 10);
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
  char buf[8] = {};
  EXPECT_TRUE(ReadFile(h, buf, 8, &n, nullptr));
  EXPECT_EQ(n, 3u);
  EXPECT_STREQ(buf, "789");
  EXPECT_TRUE(ReadFile(h, buf, 8, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));  // closed twice
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
}

TEST(Files, FoldersAttributesDeleteAndCopy) {
  kov::TestMachineRoot machine;
  EXPECT_FALSE(CreateDirectoryW(u"C:\\a\\b", nullptr));  // parent missing
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(CreateDirectoryW(u"C:\\a", nullptr));
  EXPECT_FALSE(CreateDirectoryA("c:\\A", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(GetFileAttributesW(u"C:\\a"), FILE_ATTRIBUTE_DIRECTORY);

  HANDLE h = CreateFileW(u"C:\\a\\f.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  WriteFile(h, "hello", 5, nullptr, nullptr);
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(u"C:\\A\\F.TXT") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(GetFileAttributesW(u"C:\\a\\missing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u"C:\\nofolder\\missing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  EXPECT_TRUE(CopyFileW(u"C:\\a\\f.txt", u"C:\\a\\g.txt", TRUE));
  EXPECT_FALSE(CopyFileW(u"C:\\a\\f.txt", u"C:\\a\\g.txt", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Slurp(machine.Host("C:\\a\\g.txt")), "hello");

  EXPECT_FALSE(DeleteFileW(u"C:\\a"));  // a folder
  EXPECT_TRUE(DeleteFileW(u"C:\\a\\F.txt"));
  EXPECT_FALSE(DeleteFileW(u"C:\\a\\f.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\a"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(DeleteFileA("C:\\a\\g.txt"));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\a"));
}

TEST(Files, MoveReplacesOnlyWhenAskedAndNamesWhatStopsIt) {
  kov::TestMachineRoot machine;
  ASSERT_TRUE(CreateDirectoryW(u"C:\\a", nullptr));
  auto write = [&](const char16_t* path, const char* text) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    WriteFile(h, text, static_cast<DWORD>(std::string(text).size()), nullptr, nullptr);
    CloseHandle(h);
  };
  write(u"C:\\a\\old.txt", "old");
  write(u"C:\\a\\new.tmp", "new");
  EXPECT_FALSE(MoveFileExW(u"C:\\a\\new.tmp", u"C:\\a\\old.txt", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Slurp(machine.Host("C:\\a\\old.txt")), "old");
  EXPECT_FALSE(MoveFileExW(u"C:\\a\\new.tmp", u"C:\\a", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(MoveFileExW(u"C:\\a\\new.tmp", u"C:\\a\\old.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Slurp(machine.Host("C:\\a\\old.txt")), "new");
  EXPECT_EQ(GetFileAttributesW(u"C:\\a\\new.tmp"), INVALID_FILE_ATTRIBUTES);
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
  std::string big(300 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + (i >> 9));
  std::ofstream(machine.Host("C:\\a\\big.bin"), std::ios::binary) << big;
  std::ofstream(machine.Host("C:\\a\\old.txt")) << "old";
  ASSERT_EQ(mkfifo(machine.Host("C:\\a\\pipe").c_str(), 0600), 0);
  const struct {
    const char16_t* from;
    const char16_t* to;
    BOOL failIfExists;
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
    SetLastError(12345);
    const BOOL copied = CopyFileW(rows[i].from, rows[i].to, rows[i].failIfExists);
    EXPECT_EQ(copied, rows[i].lastError == 0 ? TRUE : FALSE) << "row " << i;
    if (rows[i].lastError != 0) {
      EXPECT_EQ(GetLastError(), rows[i].lastError) << "row " << i;
    }
  }
  EXPECT_EQ(Slurp(machine.Host("C:\\a\\copy.bin")), big);
  EXPECT_EQ(Slurp(machine.Host("C:\\a\\old.txt")), big);
  EXPECT_FALSE(fs::exists(machine.Host("C:\\a\\x.bin")));
  EXPECT_FALSE(fs::exists(machine.Host("C:\\none")));
}

TEST(Files, OpeningAFolderOrAMissingFolderFails) {
  kov::TestMachineRoot machine;
  EXPECT_EQ(CreateFileW(u"C:\\Windows", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(CreateFileW(u"C:\\none\\x", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
