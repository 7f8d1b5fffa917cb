#include <gtest/gtest.h>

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
