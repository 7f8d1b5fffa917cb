/*
 * Exercises the emulated registry calls (create, set, query, enumerate, delete) against a
 * throwaway machine root from kov::TestMachineRoot, whose hives are text files under registry/
 * such as HKLM.reg. Most tests write through one handle, reopen through another, and check both
 * the returned type and bytes and the text the hive file holds. Further tests cover damaged,
 * oversized, FIFO and random-byte hives, changes grouped by RegChange and RegistryHold, and which
 * handles count as roots. The FileRule tests check that the machine's file writes stay inside the
 * root, leave links and unreadable files alone, and sweep stale hive temporaries. The
 * UnreadableFiles and RefusedWrites lists are searched by path rather than by position.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/host_io.h"
#include "platform/kernel/machine.h"
#include "platform/registry/registry.h"
#include "tests/support/files_cannot_grow.h"

namespace {

// A deep HKEY_LOCAL_MACHINE path whose components contain spaces, so names with spaces must
// survive the hive file.
constexpr char16_t kDriverKey[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\"
    u"TLX Driver";

// Copies n raw bytes from p; the callers pass sizeof of char16_t arrays, so whether a terminator
// is counted is decided by each caller.
std::vector<BYTE> Bytes(const void* p, std::size_t n) {
  const auto* b = static_cast<const BYTE*>(p);
  return std::vector<BYTE>(b, b + n);
}

// Opens the key, or creates it together with any missing parents, and records a nonfatal failure
// if that fails. The test then goes on with whatever handle the call left, starting from nullptr.
HKEY Create(HKEY root, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, sam, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  return key;
}

TEST(Registry, ValuesComeBackWithTheirExactTypeAndBytes) {
  kov::TestMachineRoot machine;
  const DWORD dword = 0x12345678;
  // Quotes, a backslash and a newline are all characters the hive text has to escape to keep the
  // bytes.
  const char16_t sz[] = u"a \"quoted\" C:\\path\nline";
  // 11 units, a null, 8 units, two explicit nulls and the literal's own null make 23 units (46
  // bytes). Subtracting 2 drops the implicit one, so the data is 44 bytes ending in exactly two
  // nulls.
  const char16_t multi[] = u"KOVZUNI.DLL\0TLX.lbpm\0\0";
  // Subtracting 2 drops the terminator, giving a REG_SZ with no trailing null that must come back
  // unchanged.
  const char16_t oddSz[] = u"no terminator";
  const BYTE binary[] = {0, 1, 2, 0xFF};
  // Row 5 uses the empty name, which is the key's default value; u"default" is 7 units plus a
  // terminator, which is 16 bytes. Row 6 stores zero bytes.
  const struct {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  } rows[] = {
      /*0*/ {u"Version", REG_DWORD, Bytes(&dword, 4)},
      /*1*/ {u"Text", REG_SZ, Bytes(sz, sizeof sz)},
      /*2*/ {u"Dependent Files", REG_MULTI_SZ, Bytes(multi, sizeof multi - 2)},
      /*3*/ {u"Odd", REG_SZ, Bytes(oddSz, sizeof oddSz - 2)},  // stored as given
      /*4*/ {u"Bin", REG_BINARY, Bytes(binary, sizeof binary)},
      /*5*/ {u"", REG_SZ, Bytes(u"default", 16)},
      /*6*/ {u"Empty", REG_BINARY, {}},
  };
  HKEY key = Create(HKEY_LOCAL_MACHINE, kDriverKey);
  // ASSERT stops at the first row whose write fails, and the streamed index names that row.
  for (std::size_t i = 0; i < std::size(rows); ++i)
    ASSERT_EQ(RegSetValueExW(key, rows[i].name, 0, rows[i].type, rows[i].data.data(),
                             static_cast<DWORD>(rows[i].data.size())),
              ERROR_SUCCESS)
        << "row " << i;
  // Closing first means the reads below go through a new handle and not through one that already
  // holds the values.
  RegCloseKey(key);

  // A fresh handle reads them from the hive file.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDriverKey, 0, KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  // Each value is queried twice: once with no buffer to get its type and size, then with a buffer
  // for its data.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(key, rows[i].name, nullptr, &type, nullptr, &size), ERROR_SUCCESS)
        << "row " << i;
    EXPECT_EQ(type, rows[i].type) << "row " << i;
    ASSERT_EQ(size, rows[i].data.size()) << "row " << i;
    // One spare byte and the 0xCC fill make an overrun, or a size that disagrees with the bytes
    // written, show up in the comparison after the resize.
    std::vector<BYTE> got(size + 1, 0xCC);
    ASSERT_EQ(RegQueryValueExW(key, rows[i].name, nullptr, nullptr, got.data(), &size),
              ERROR_SUCCESS)
        << "row " << i;
    got.resize(size);
    EXPECT_EQ(got, rows[i].data) << "row " << i;
  }
  RegCloseKey(key);

  // The readable forms are used where they keep the bytes.
  std::ifstream in(machine.Path() + "/registry/HKLM.reg");
  // Reads the whole HKLM hive file so its text form can be searched.
  std::stringstream text;
  text << in.rdbuf();
  // The multi_sz form lists the strings without their nulls, and the dword form is eight hex
  // digits. The unterminated "Odd" string falls back to hex(1), since a quoted form would add a
  // terminator that was never stored.
  EXPECT_NE(text.str().find("\"Dependent Files\"=multi_sz:\"KOVZUNI.DLL\",\"TLX.lbpm\""),
            std::string::npos);
  EXPECT_NE(text.str().find("\"Version\"=dword:12345678"), std::string::npos);
  EXPECT_NE(text.str().find("\"Odd\"=hex(1):"), std::string::npos);
}

TEST(Registry, QuerySizeRulesAndMissingValues) {
  kov::TestMachineRoot machine;
  ASSERT_TRUE(kov::RegWriteString(HKEY_CURRENT_USER, u"Software\\Kov", u"Name", u"abcdef"));
  HKEY key = nullptr;
  // The key was written as Software\Kov but is opened with different letter case, so key names
  // compare without regard to case.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\KOV", 0, KEY_READ, &key), ERROR_SUCCESS);

  // Six bytes is less than the 14 the value needs, so the query has to report ERROR_MORE_DATA.
  BYTE small[6];
  std::memset(small, 0xCC, sizeof small);
  DWORD size = sizeof small;
  // The value name is also given in a different case from how it was written.
  EXPECT_EQ(RegQueryValueExW(key, u"NAME", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  // "abcdef" is 6 units plus a terminator, 7 × 2 = 14 bytes; the needed size is reported even
  // though nothing is copied.
  EXPECT_EQ(size, 14u);  // six units and the terminator
  EXPECT_EQ(small[0], 0xCC);  // untouched
  DWORD type = 0;
  // With no data buffer and no size pointer, the query still succeeds and fills in only the type.
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // A data buffer given without a size pointer is rejected, because the call has no length to
  // bound the copy.
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, small, nullptr),
            ERROR_INVALID_PARAMETER);
  size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, small, &size),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);

  // A failed open must leave the out handle at nullptr.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nope", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  // The key exists only under HKEY_CURRENT_USER; each root is a separate hive.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kov", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);  // another hive
}

TEST(Registry, HandlesKeepTheirAccessRights) {
  kov::TestMachineRoot machine;
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Kov");
  RegCloseKey(key);
  // A read-only handle; the two changes below must be refused through it.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kov", 0, KEY_READ, &key), ERROR_SUCCESS);
  const DWORD one = 1;
  EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
            ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  // Creating a subkey counts as a change to the parent and is refused on a KEY_READ handle.
  EXPECT_EQ(RegCreateKeyExW(key, u"Sub", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A second close of the same handle fails, and the closed handle can no longer be used for
  // queries.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExW(key, u"x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
}

TEST(Registry, CreateDeleteAndEnumerate) {
  kov::TestMachineRoot machine;
  DWORD disposition = 0;
  HKEY key = nullptr;
  // All three levels are missing, so the call creates the intermediate keys and reports
  // REG_CREATED_NEW_KEY.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kov\\Ports", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  // Differently cased, this path names the same key, so the call opens it instead of creating a
  // second one.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\kov\\ports", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
  // ']' , a newline and '[' could break a key header line in the hive text, so such a name is
  // refused.
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\a]\n[b", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Kov\\beta"));
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Kov\\Alpha\\Deep"));
  ASSERT_TRUE(kov::RegWriteDword(HKEY_LOCAL_MACHINE, u"Software\\Kov", u"Zed", 1));
  ASSERT_TRUE(kov::RegWriteDword(HKEY_LOCAL_MACHINE, u"Software\\Kov", u"Abc", 2));

  // Create on an existing key just opens it, here with full access, for the enumeration and
  // deletions below.
  key = Create(HKEY_LOCAL_MACHINE, u"Software\\Kov");
  std::vector<std::u16string> keys;
  // Enumerates subkeys by index until ERROR_NO_MORE_ITEMS. cch is reset on every pass because each
  // call overwrites it with the returned length.
  for (DWORD i = 0;; ++i) {
    WCHAR name[32];
    DWORD cch = 32;
    const LSTATUS s = RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (s == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(s, ERROR_SUCCESS);
    // The returned count excludes the terminator.
    EXPECT_EQ(cch, std::u16string(name).size());
    keys.push_back(name);
  }
  // Ports was created first, yet it comes last: subkeys are listed in case-insensitive
  // alphabetical order, not in creation order.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"Ports"}));
  WCHAR tiny[3];
  DWORD cch = 3;
  // "Alpha" plus its terminator needs 6 units, which does not fit in 3.
  EXPECT_EQ(RegEnumKeyExW(key, 0, tiny, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  // Values in the order they were first set.
  WCHAR name[16];
  // cb is 4, the size of a DWORD, so the first value's data fits into data.
  DWORD type = 0, data = 0, cb = 4;
  cch = 16;
  // Index 0 is "Zed" because it was set before "Abc", even though "Abc" sorts first.
  ASSERT_EQ(RegEnumValueW(key, 0, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(&data), &cb),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Zed");
  EXPECT_EQ(data, 1u);
  cch = 16;
  // With only two values, index 2 is past the end.
  EXPECT_EQ(RegEnumValueW(key, 2, name, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  // Deleting a value ignores case; once it is gone, deleting it again by its exact name fails.
  EXPECT_EQ(RegDeleteValueW(key, u"ZED"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"Zed"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(key, u"alpha"), ERROR_ACCESS_DENIED);  // has a subkey
  // The delete takes a relative path with a backslash, so the leaf can be removed without opening
  // "Alpha" first.
  EXPECT_EQ(RegDeleteKeyW(key, u"Alpha\\Deep"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(key, u"Alpha"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(key, u"Alpha"), ERROR_FILE_NOT_FOUND);

  // The Ports handle stays open while the whole tree is deleted above it; afterwards it answers
  // ERROR_KEY_DELETED instead of not-found.
  HKEY ports = nullptr;
  ASSERT_EQ(RegOpenKeyExW(key, u"Ports", 0, KEY_READ, &ports), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Kov"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(ports, u"x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  RegCloseKey(ports);
  RegCloseKey(key);
  // The tree delete removes Kov and everything below it but keeps its parent, Software.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kov", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(Registry, DamagedHiveLinesAreSkipped) {
  kov::TestMachineRoot machine;
  std::filesystem::create_directories(machine.Path() + "/registry");
  // The first line is the section and the second is valid. The lines after them hold a bad dword,
  // a bad hex digit, a line with no form at all, and a string that is never closed.
  std::ofstream(machine.Path() + "/registry/HKLM.reg")
      << "[Software\\Kov]\n\"Good\"=dword:00000007\n\"Bad\"=dword:zz\n\"Hex\"=hex(3):0g\n"
         "garbage line\n\"Str\"=sz:\"unterminated\n";
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kov", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD v = 0, cb = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"Good", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb),
            ERROR_SUCCESS);
  EXPECT_EQ(v, 7u);
  // Lines that cannot be parsed produce no value; they do not produce a value with partial data.
  EXPECT_EQ(RegQueryValueExW(key, u"Bad", nullptr, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key, u"Str", nullptr, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  // The hive is named for the command, with the first line it skipped.
  const std::string file = machine.Path() + "/registry/HKLM.reg";
  bool named = false;
  for (const auto& f : kov::detail::UnreadableFiles())
    if (f.path == file) {
      named = true;
      EXPECT_EQ(f.why, "the registry hive is damaged: line 3 and 2 more cannot be read and were skipped; the file "
                       "as it was is kept as " + f.path + ".damaged");
    }
  EXPECT_TRUE(named);
  // A write replaces the hive with what could be read of it; the lines it
  // could not read survive in the kept file.
  std::ifstream in(file, std::ios::binary);
  std::stringstream original;
  original << in.rdbuf();
  in.close();
  // The first write to the damaged hive rewrites it from what could be read and keeps the old
  // bytes in the .damaged file.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kov", 0, KEY_WRITE, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, u"New", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(key);
  std::ifstream keptFile(file + ".damaged", std::ios::binary);
  std::stringstream kept;
  kept << keptFile.rdbuf();
  EXPECT_EQ(kept.str(), original.str());
  // This check makes sure the captured text really held an unreadable line, so the equality above
  // proves that the line survived.
  EXPECT_NE(original.str().find("garbage line"), std::string::npos);
}

// A hive too large to read is never replaced by the little that a write
// would make of it.
TEST(Registry, AHiveTooLargeToReadIsNotWrittenOver) {
  kov::TestMachineRoot machine;
  std::filesystem::create_directories(machine.Path() + "/registry");
  const std::string file = machine.Path() + "/registry/HKLM.reg";
  // resize_file pads the small text with zero bytes to one byte past the limit.
  std::ofstream(file) << "; registry hive\n";
  std::filesystem::resize_file(file, kov::detail::kMaxSettingsFileBytes + 1);
  HKEY key = nullptr;
  // Creating a key has to write the hive, and that is refused with ERROR_FILE_TOO_LARGE.
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kov", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_FILE_TOO_LARGE);
  // The size is unchanged, so the oversized file was not replaced.
  EXPECT_EQ(std::filesystem::file_size(file), kov::detail::kMaxSettingsFileBytes + 1);
}

// Returns the file's bytes unchanged, or an empty string when the file cannot be opened.
std::string HiveText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The two marker strings tell a missing key apart from a value that is missing or cannot be read.
std::u16string ReadText(HKEY root, const char16_t* key, const char16_t* name) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return u"(no key)";
  char16_t text[64] = {};
  // Offering one unit less than the buffer keeps the last char16_t zero, so the result is
  // terminated even for a value stored without a null.
  DWORD size = sizeof text - sizeof(char16_t);
  const LSTATUS status = RegQueryValueExW(h, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(h);
  return status == ERROR_SUCCESS ? std::u16string(text) : u"(none)";
}

// Changes made as one operation reach the hive file together or not at all:
// a change of several values and keys (RegChange), and the writes of the
// calls inside a hold for one operation, which the calls inside see at once
// and the file gets only at the hold's write. What cannot be written, or a
// change with a key no hive line can hold, leaves the file as it was.
TEST(Registry, ChangesOfOneOperationReachTheHiveTogetherOrNotAtAll) {
  kov::TestMachineRoot machine;
  const std::string hive = machine.Path() + "/registry/HKLM.reg";
  // Gives the DeleteTree in the change below a two-level tree to remove.
  ASSERT_TRUE(kov::RegWriteString(HKEY_LOCAL_MACHINE, u"Software\\Gone\\Below", u"X", u"x"));
  // Builds the same three-part change anew for each attempt, so every Apply starts from an
  // identical change.
  const auto change = [] {
    return kov::RegChange(HKEY_LOCAL_MACHINE)
        .SetString(u"Software\\Op", u"A", u"a")
        .SetDword(u"Software\\Op\\Sub", u"B", 2)
        .DeleteTree(u"Software\\Gone");
  };
  std::string before = HiveText(hive);
  // One key name with a newline makes the whole change fail, and the hive check on the next line
  // shows its valid parts were not written either.
  EXPECT_EQ(change().SetString(u"Software\\Bad\nKey", u"C", u"c").Apply(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(HiveText(hive), before);
  // The helper runs the change under its condition that the hive file cannot grow and expects it
  // to fail. The next line then checks that the file kept its old bytes.
  EXPECT_TRUE(test_support::FailsWhereFilesCannotGrow(hive, [&] { return change().Apply() == ERROR_SUCCESS; }));
  EXPECT_EQ(HiveText(hive), before);
  ASSERT_EQ(change().Apply(), ERROR_SUCCESS);
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, u"Software\\Op", u"A"), u"a");
  // The deleted tree is gone at its lower key too, not only at Software\Gone.
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, u"Software\\Gone\\Below", u"X"), u"(no key)");

  before = HiveText(hive);
  const auto twoWrites = [] {
    return kov::RegWriteString(HKEY_LOCAL_MACHINE, u"Software\\Held", u"First", u"1") &&
           kov::RegWriteString(HKEY_LOCAL_MACHINE, u"Software\\Held", u"Second", u"2");
  };
  EXPECT_TRUE(test_support::FailsWhereFilesCannotGrow(hive, [&] {
    // The writes made while the hold is alive are kept back from the hive file until hold.Write.
    kov::RegistryHold hold(kov::RegistryWrites::kOneWrite);
    return twoWrites() && hold.Write() == ERROR_SUCCESS;
  }));
  EXPECT_EQ(HiveText(hive), before);
  {
    // Inside the hold, a read sees the new value at once, while the hive file still holds the
    // earlier text.
    kov::RegistryHold hold(kov::RegistryWrites::kOneWrite);
    ASSERT_TRUE(twoWrites());
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, u"Software\\Held", u"First"), u"1");
    EXPECT_EQ(HiveText(hive), before) << "written before the hold's write";
    EXPECT_EQ(hold.Write(), ERROR_SUCCESS);
  }
  const std::string after = HiveText(hive);
  EXPECT_NE(after.find("\"First\"=sz:\"1\""), std::string::npos) << after;
  EXPECT_NE(after.find("\"Second\"=sz:\"2\""), std::string::npos) << after;
}

// Each predefined root, the first and the last included, takes a change and
// lists its keys and values; a handle past them is none.
TEST(Registry, EveryPredefinedRootAndNoOtherIsAHive) {
  kov::TestMachineRoot machine;
  for (const HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS}) {
    // The handle value is printed in hex so a failure names the root.
    const auto at = reinterpret_cast<ULONG_PTR>(root);
    ASSERT_EQ(kov::RegChange(root).SetString(u"T\\K", u"V", u"v").Apply(), ERROR_SUCCESS) << std::hex << at;
    std::vector<std::u16string> names;
    // Judging by the expected results, true lists subkey names ("K" under "T") and false lists
    // value names ("V" under "T\\K").
    EXPECT_TRUE(kov::detail::RegListNames(root, u"T", true, &names)) << std::hex << at;
    EXPECT_EQ(names, std::vector<std::u16string>{u"K"}) << std::hex << at;
    EXPECT_TRUE(kov::detail::RegListNames(root, u"T\\K", false, &names)) << std::hex << at;
    EXPECT_EQ(names, std::vector<std::u16string>{u"V"}) << std::hex << at;
    EXPECT_NE(kov::detail::RegistryMark(root), nullptr) << std::hex << at;
  }
  // One value lies just below HKEY_CLASSES_ROOT (0x80000000) and one is just past HKEY_USERS
  // (0x80000003), so the edges of the range are tested.
  for (const ULONG_PTR none : {ULONG_PTR{0x7FFFFFFFu}, ULONG_PTR{0x80000004u}}) {
    const HKEY other = reinterpret_cast<HKEY>(none);
    std::vector<std::u16string> names;
    EXPECT_EQ(kov::RegChange(other).SetString(u"T\\K", u"V", u"v").Apply(), ERROR_INVALID_HANDLE) << std::hex << none;
    EXPECT_FALSE(kov::detail::RegListNames(other, u"T", true, &names)) << std::hex << none;
    EXPECT_EQ(kov::detail::RegistryMark(other), nullptr) << std::hex << none;
  }
}

// A hive of random bytes or a FIFO reads as empty at once and is named.
TEST(Registry, HivesThatCannotBeReadAreNamed) {
  // Row 0's bytes are given with an explicit length of 9 so the embedded zero byte stays in the
  // string. An empty content string means the row makes a FIFO.
  const struct {
    const char* name;
    std::string content;  // "" for a FIFO
    const char* why;
  } rows[] = {
      /*0*/ {"bytes", std::string("\x89\x01\xfe\n\x00zz\n[", 9), "the registry hive is damaged: line 1 and 2 more"},
      /*1*/ {"fifo", "", "not a regular file"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Each row gets its own machine root, so each hive is read fresh.
    kov::TestMachineRoot machine;
    std::filesystem::create_directories(machine.Path() + "/registry");
    const std::string file = machine.Path() + "/registry/HKLM.reg";
    if (rows[i].content.empty())
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << "row " << i;
    else
      std::ofstream(file, std::ios::binary) << rows[i].content;
    HKEY key = nullptr;
    // Opening the key must return instead of waiting on a FIFO with no writer; an unreadable hive
    // reads as empty, so the key is not found.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
        << "row " << i;
    std::string why;
    for (const auto& f : kov::detail::UnreadableFiles())
      if (f.path == file) why = f.why;
    EXPECT_NE(why.find(rows[i].why), std::string::npos) << "row " << i << ": " << why;
  }
}

}  // namespace

namespace {

// The machine's file rule at the writes: a folder link planted in the root,
// the package's drive, a file that could not be read. Each write is refused
// and named, and nothing outside the root or at the planted name changes.
TEST(FileRule, WritesStayInTheRootAndNeverReplaceWhatCouldNotBeRead) {
  namespace fs = std::filesystem;
  kov::TestMachineRoot machine;
  // "outside" is a sibling of the root and stands for files the machine must never change.
  const fs::path root = machine.Path(), outside = root.string() + ".outside";
  fs::create_directories(outside);
  std::ofstream(outside / "kept.txt") << "OUTSIDE";
  fs::create_directories(root / "c/Users/Public");
  fs::create_directory_symlink(outside, root / "c/Users/Public/link");  // a folder link
  fs::create_directory_symlink(outside, root / "d");                      // the package as D:
  ::mkfifo((root / "c/fifo.ini").c_str(), 0600);
  std::string text;
  // Reading the FIFO fails; that failed read is why row 3's write is refused.
  EXPECT_FALSE(kov::detail::ReadWholeFile((root / "c/fifo.ini").string(), &text));
  const struct {
    std::string file;  // written
    const char* why;   // how the refusal names it
  } rows[] = {
      /*0*/ {(root / "c/Users/Public/link/exported").string(), "is a link"},
      /*1*/ {(root / "c/Users/Public/link/new/exported").string(), "is a link"},
      /*2*/ {(root / "d/exported").string(), "drive D: maps a folder outside the machine and is read-only"},
      /*3*/ {(root / "c/fifo.ini").string(), "it could not be read"},
      /*4*/ {(root / "d/new/exported").string(), "drive D: maps a folder outside the machine and is read-only"},
  };
  // For each target, writing, appending and removing must all be refused.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const fs::path file = rows[i].file;
    // Rows 1 and 4 may be refused at MakeDirs for the new folder, so the check below also accepts
    // the parent path.
    EXPECT_FALSE(kov::detail::MakeDirs(file.parent_path().string()) &&
                 kov::detail::WriteFileAtomic(file.string(), "written"))
        << "row " << i;
    EXPECT_FALSE(kov::detail::AppendWhole(file.string(), "appended")) << "row " << i;
    EXPECT_FALSE(kov::detail::RemoveStoreFile(file.string())) << "row " << i;
    bool named = false;
    for (const auto& f : kov::detail::RefusedWrites())
      named = named || ((fs::path(f.path) == file || fs::path(f.path) == file.parent_path()) &&
                        f.why.find(rows[i].why) != std::string::npos);
    EXPECT_TRUE(named) << "row " << i;
  }
  // The outside folder still holds just kept.txt, so no write or folder creation got through a
  // link.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  std::ifstream in(outside / "kept.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "OUTSIDE");
  EXPECT_TRUE(fs::is_fifo(root / "c/fifo.ini"));
  // The drive is read as it is.
  EXPECT_TRUE(kov::detail::ReadWholeFile((root / "d/kept.txt").string(), &text));
  EXPECT_EQ(text, "OUTSIDE");
  // The outside folder sits beyond the machine root, so the test removes it itself.
  fs::remove_all(outside);
}

// A folder removed with what it holds: regular files and folders go, a link
// in it stays (with the folders that hold it), is named, and is what the
// failure says; the link's target is not touched. Folders made on the way to
// a new file of the machine are made at every level.
TEST(FileRule, ATreeRemovalLeavesALinkInItAndSaysSo) {
  namespace fs = std::filesystem;
  kov::TestMachineRoot machine;
  const fs::path root = machine.Path(), outside = root.string() + ".outside", tree = root / "c/tree";
  fs::create_directories(outside);
  std::ofstream(outside / "kept.txt") << "OUTSIDE";
  // MakeDirs creates both missing levels in a single call.
  ASSERT_TRUE(kov::detail::MakeDirs((tree / "a/b").string()));
  std::ofstream(tree / "a/b/file.txt") << "gone";
  fs::create_symlink(outside / "kept.txt", tree / "a/link");
  // errno is cleared so the check on ELOOP shows it came from the removal.
  errno = 0;
  // Regular files and folders are removed, but the link stays, so the call reports failure and
  // names the link as a refused write.
  EXPECT_FALSE(kov::detail::RemoveStoreTree(tree.string()));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(fs::exists(tree / "a/b"));
  EXPECT_TRUE(fs::is_symlink(tree / "a/link"));
  bool named = false;
  for (const auto& f : kov::detail::RefusedWrites()) named = named || fs::path(f.path) == tree / "a/link";
  EXPECT_TRUE(named);
  std::ifstream in(outside / "kept.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "OUTSIDE");
  fs::remove_all(outside);
}

// A hive temporary left by a process killed between naming and renaming is
// swept at the next write of the hive; one of a live process is kept.
TEST(FileRule, HiveTemporariesOfKilledWritersAreSwept) {
  namespace fs = std::filesystem;
  kov::TestMachineRoot machine;
  const fs::path registry = fs::path(machine.Path()) / "registry";
  fs::create_directories(registry);
  // A temporary's name is the hive name, ".tmp", a process id, "_" and a counter; this id belongs
  // to no running process.
  const fs::path dead = registry / "HKLM.reg.tmp999999999_0";  // no process has this id
  // This temporary uses the test's own id, so it counts as belonging to a live writer.
  const fs::path live = registry / ("HKLM.reg.tmp" + std::to_string(::getpid()) + "_77");
  std::ofstream(dead) << "half";
  std::ofstream(live) << "half";
  HKEY key = nullptr;
  // Creating a key writes the hive, which sweeps only the temporary of the dead process.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Swept", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
}

}  // namespace
