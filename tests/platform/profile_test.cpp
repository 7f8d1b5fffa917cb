/*
 * Tests for the private profile (INI) calls and kov's profile helpers against files placed under a
 * test machine root. Reads must match names without case, trim blanks and quotes, fall back to
 * defaults and follow the system's return values when cutting. Writes must keep each file's line
 * ends and UTF-16 encoding, refuse text that would add lines, and never replace a file that is not
 * a regular file. Parsed files are kept between calls; the tests change them behind the API by
 * rename, in-place writes and time changes, and check when a change must show, including inside
 * ProfileReadScope series that may hold content in memory. Slurp and Put work on raw host bytes so
 * results compare byte for byte.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"

namespace {

// Reading in binary keeps CR bytes and UTF-16 bytes exactly as they are on disk.
std::string Slurp(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Opening in binary with truncation makes the file hold exactly these bytes, with no newline
// translation.
void Put(const std::string& host, const std::string& bytes) {
  std::ofstream(host, std::ios::binary) << bytes;
}

// The content has a comment line, blanks around a key and its value, an empty value, double and
// single quotes, an unmatched quote, a repeated key, and a second section reusing a key name.
constexpr char kIni[] =
    "; settings\r\n"
    "[DrvLog]\r\n"
    "  logpath = C:\\Logs  \r\n"
    "drvName=\r\n"
    "quoted=\" padded \"\r\n"
    "single='x'\r\n"
    "half=\"x\r\n"
    "dup=first\r\n"
    "dup=second\r\n"
    "[Other]\r\n"
    "logpath=other\r\n";

// The rows trace each rule: row 0 trims blanks around key and value, row 3 strips matching double
// quotes but keeps the blanks inside, row 5 keeps an unmatched quote, and row 6 answers the first
// of two equal keys. Row 8 trims the default's trailing blanks, "def  " to "def". Row 9 gives an
// empty string for a null default. The file is named as C:\CFG.INI to show that file names match
// without case.
TEST(Profile, ReadsWithCaseInsensitiveNamesTrimmingAndDefaults) {
  kov::TestMachineRoot machine;
  Put(machine.Host("C:\\cfg.ini"), kIni);
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char16_t* def;
    std::u16string expected;
  } rows[] = {
      /*0*/ {u"DrvLog", u"logpath", u"d", u"C:\\Logs"},
      /*1*/ {u"DRVLOG", u"LOGPATH", u"d", u"C:\\Logs"},
      /*2*/ {u"drvlog", u"drvName", u"d", u""},  // present and empty: not the default
      /*3*/ {u"DrvLog", u"quoted", u"d", u" padded "},
      /*4*/ {u"DrvLog", u"single", u"d", u"x"},
      /*5*/ {u"DrvLog", u"half", u"d", u"\"x"},
      /*6*/ {u"DrvLog", u"dup", u"d", u"first"},
      /*7*/ {u"Other", u"logpath", u"d", u"other"},
      /*8*/ {u"DrvLog", u"missing", u"def  ", u"def"},  // the default loses trailing blanks
      /*9*/ {u"Nope", u"logpath", nullptr, u""},
      /*10*/ {u"DrvLog", u"; settings", u"d", u"d"},  // comments are no keys
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    WCHAR buf[64];
    const DWORD n =
        GetPrivateProfileStringW(rows[i].section, rows[i].key, rows[i].def, buf, 64, u"C:\\CFG.INI");
    EXPECT_EQ(std::u16string(buf), rows[i].expected) << "row " << i;
    // The return value must equal the length of the text actually copied in every row.
    EXPECT_EQ(n, rows[i].expected.size()) << "row " << i;
  }
}

TEST(Profile, TruncationFollowsTheSystemsReturnValues) {
  kov::TestMachineRoot machine;
  Put(machine.Host("C:\\cfg.ini"), "[A]\r\nkey=abcdef\r\nk2=x\r\n[B]\r\n");
  WCHAR buf[16];

  // A single value is cut to nSize - 1 units and returns that count: a buffer of 4 gives "abc" and
  // 3, and a buffer of 1 gives an empty string and 0. A default is cut the same way.
  EXPECT_EQ(GetPrivateProfileStringW(u"A", u"key", u"", buf, 4, u"C:\\cfg.ini"), 3u);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(GetPrivateProfileStringW(u"A", u"key", u"", buf, 1, u"C:\\cfg.ini"), 0u);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(GetPrivateProfileStringW(u"A", u"none", u"default", buf, 4, u"C:\\cfg.ini"), 3u);
  EXPECT_EQ(std::u16string(buf), u"def");

  // Lists: NUL-separated, double-NUL ended, cut lists answer nSize - 2.
  EXPECT_EQ(GetPrivateProfileStringW(u"A", nullptr, u"", buf, 16, u"C:\\cfg.ini"), 7u);
  EXPECT_EQ(std::u16string(buf, 8), std::u16string(u"key\0k2\0\0", 8));
  EXPECT_EQ(GetPrivateProfileStringW(u"A", nullptr, u"", buf, 5, u"C:\\cfg.ini"), 3u);
  EXPECT_EQ(std::u16string(buf, 5), std::u16string(u"key\0\0", 5));
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", buf, 16, u"C:\\cfg.ini"), 4u);
  EXPECT_EQ(std::u16string(buf, 5), std::u16string(u"A\0B\0\0", 5));
  WCHAR big[32];
  // Section text "key=abcdef\0k2=x\0" is 16 units. The lower-case name "a" finds section A.
  EXPECT_EQ(GetPrivateProfileSectionW(u"a", big, 32, u"C:\\cfg.ini"), 16u);
  EXPECT_EQ(std::u16string(big, 17), std::u16string(u"key=abcdef\0k2=x\0\0", 17));

  char narrow[8];
  // The ANSI call follows the same rule: a buffer of 5 gives "abcd" and 4.
  EXPECT_EQ(GetPrivateProfileStringA("a", "KEY", "", narrow, 5, "C:\\cfg.ini"), 4u);
  EXPECT_STREQ(narrow, "abcd");
}

TEST(Profile, MissingFileGivesTheDefaultAndFileNotFound) {
  kov::TestMachineRoot machine;
  WCHAR buf[16];
  // The error is cleared first so ERROR_FILE_NOT_FOUND is shown to come from the read of the
  // missing file.
  SetLastError(0);
  EXPECT_EQ(GetPrivateProfileStringW(u"A", u"k", u"dflt", buf, 16, u"C:\\none.ini"), 4u);
  EXPECT_EQ(std::u16string(buf), u"dflt");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetPrivateProfileIntW(u"A", u"k", 42, u"C:\\none.ini"), 42u);
}

// "-1" wraps to 0xFFFFFFFF as a UINT, and the 0x prefix is parsed as hex. Only leading digits
// count, so "12abc" gives 12, while "abc" gives 0 even though it is present. An empty value falls
// back to the default 5, as a missing key does.
TEST(Profile, IntegersParseTheLeadingNumber) {
  kov::TestMachineRoot machine;
  Put(machine.Host("C:\\n.ini"),
      "[N]\nplain=1000\nneg=-1\nhex=0x1F\ntail=12abc\nword=abc\nempty=\nspace= 7 \n");
  const struct {
    const char16_t* key;
    UINT expected;
  } rows[] = {
      /*0*/ {u"plain", 1000},     /*1*/ {u"neg", 0xFFFFFFFFu}, /*2*/ {u"hex", 31},
      /*3*/ {u"tail", 12},        /*4*/ {u"word", 0},          /*5*/ {u"empty", 5},
      /*6*/ {u"space", 7},        /*7*/ {u"missing", 5},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(GetPrivateProfileIntW(u"n", rows[i].key, 5, u"C:\\n.ini"), rows[i].expected)
        << "row " << i;
}

TEST(Profile, WritesKeepTheFileAndItsLineEnds) {
  kov::TestMachineRoot machine;
  const std::string host = machine.Host("C:\\Logs\\BmpSet.ini");
  std::filesystem::create_directories(machine.Path() + "/c/Logs");
  // When a value is replaced, the file's missing final line break stays missing. Adding a key to
  // the section first ends the last line with CRLF. A new section goes at the end of the file. A
  // null value deletes one key, and a null key deletes the whole section. Section and file names
  // all match without case.
  Put(host, "[BmpSet]\r\nBmpNum=1");  // as the renderer creates it: no final line break
  ASSERT_TRUE(WritePrivateProfileStringW(u"BmpSet", u"BmpNum", u"2", u"C:\\logs\\bmpset.ini"));
  EXPECT_EQ(Slurp(host), "[BmpSet]\r\nBmpNum=2");

  ASSERT_TRUE(WritePrivateProfileStringW(u"bmpset", u"Other", u"x y", u"C:\\Logs\\BmpSet.ini"));
  EXPECT_EQ(Slurp(host), "[BmpSet]\r\nBmpNum=2\r\nOther=x y\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("New", "k", "v", "C:\\Logs\\BmpSet.ini"));
  EXPECT_EQ(Slurp(host), "[BmpSet]\r\nBmpNum=2\r\nOther=x y\r\n[New]\r\nk=v\r\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"BMPSET", u"bmpnum", nullptr, u"C:\\Logs\\BmpSet.ini"));
  EXPECT_EQ(Slurp(host), "[BmpSet]\r\nOther=x y\r\n[New]\r\nk=v\r\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"bmpset", nullptr, nullptr, u"C:\\Logs\\BmpSet.ini"));
  EXPECT_EQ(Slurp(host), "[New]\r\nk=v\r\n");

  // A new file is created in an existing folder only.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"1", u"C:\\Logs\\fresh.ini"));
  EXPECT_EQ(Slurp(machine.Host("C:\\Logs\\fresh.ini")), "[S]\r\nk=1\r\n");
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"1", u"C:\\NoFolder\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// Each case writes k=9 into section S. Every other line keeps its own ending, whether LF, CRLF, a
// lone CR at the end, no final break, or blank lines. An empty file gets the new section with
// CRLF. In case 6 the CR inside "k=1\ra" belongs to the value, so the whole value is replaced and
// the line keeps its LF.
TEST(Profile, EveryLineEndSurvivesAWriteOfAnotherLine) {
  kov::TestMachineRoot machine;
  const std::string host = machine.Host("C:\\ends.ini");
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      /*0*/ {"[S]\nk=1\nx=2\n", "[S]\nk=9\nx=2\n"},
      /*1*/ {"[S]\r\nk=1\r\n;c\n[T]\r\nt=1\r", "[S]\r\nk=9\r\n;c\n[T]\r\nt=1\r"},
      /*2*/ {"[S]\r\nk=1", "[S]\r\nk=9"},
      /*3*/ {"[S]\nk=1\r", "[S]\nk=9\r"},
      /*4*/ {"\r\n[S]\r\nk=1\r\n\r\n", "\r\n[S]\r\nk=9\r\n\r\n"},
      /*5*/ {"", "[S]\r\nk=9\r\n"},
      /*6*/ {"[S]\nk=1\ra\n", "[S]\nk=9\n"},  // a CR inside a line is part of the value
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Put(host, cases[i].before);
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"9", u"C:\\ends.ini")) << i;
    EXPECT_EQ(Slurp(host), cases[i].after) << i;
    // Reading the value back after each write checks that the parser agrees with the layout the
    // write produced.
    WCHAR value[8] = {};
    GetPrivateProfileStringW(u"S", u"k", u"", value, 8, u"C:\\ends.ini");
    EXPECT_EQ(std::u16string(value), u"9") << i;
  }
}

// A line break in the value, key or section, a ']' in the section, or an '=' in the key would
// change the file's structure. Each write is refused with ERROR_INVALID_PARAMETER, and the file
// must stay byte-for-byte as it was.
TEST(Profile, WritesThatWouldAddLinesAreRefused) {
  kov::TestMachineRoot machine;
  const std::string host = machine.Host("C:\\w.ini");
  Put(host, "[S]\r\nk=1\r\n");
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  } rows[] = {
      /*0*/ {u"S", u"k", u"2\r\n[Injected]\r\nx=1"},
      /*1*/ {u"S", u"k\nx", u"2"},
      /*2*/ {u"S\r\n", u"k", u"2"},
      /*3*/ {u"S]x", u"k", u"2"},
      /*4*/ {u"S", u"k=x", u"2"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_FALSE(WritePrivateProfileStringW(rows[i].section, rows[i].key, rows[i].value,
                                            u"C:\\w.ini"))
        << "row " << i;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "row " << i;
  }
  EXPECT_EQ(Slurp(host), "[S]\r\nk=1\r\n");
}

TEST(Profile, Utf16FilesAreReadAndStayUtf16) {
  kov::TestMachineRoot machine;
  const std::u16string text = u"[Lang]\r\nname=\u4e2d\u6587\r\n";
  // The file starts with the bytes FF FE, followed by the raw char16_t units of the text.
  std::string bytes = "\xFF\xFE";
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  Put(machine.Host("C:\\Windows\\ui.ini"), bytes);

  WCHAR buf[16];
  // A bare file name is looked for in the Windows directory.
  EXPECT_EQ(GetPrivateProfileStringW(u"lang", u"NAME", u"", buf, 16, u"ui.ini"), 2u);
  EXPECT_EQ(std::u16string(buf), u"\u4e2d\u6587");
  // A write to a UTF-16 file keeps the FF FE start and adds the new line in UTF-16 too.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Lang", u"more", u"\u00e9", u"ui.ini"));
  const std::string after = Slurp(machine.Host("C:\\Windows\\ui.ini"));
  const std::u16string expected = u"[Lang]\r\nname=\u4e2d\u6587\r\nmore=\u00e9\r\n";
  EXPECT_EQ(after.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(after.substr(2), std::string(reinterpret_cast<const char*>(expected.data()),
                                         expected.size() * 2));
}

}  // namespace

namespace {

// A section written whole: its lines replaced, a new one added at the end,
// and lines that would break the file refused.
TEST(Profile, SectionsAreWrittenWhole) {
  kov::TestMachineRoot machine;
  const std::string host = machine.Host("C:\\s.ini");
  Put(host, "[A]\r\nold=1\r\nx=2\r\n[B]\r\nk=v\r\n");
  // The whole list replaces every line of section A, found as "a", while the header keeps its
  // spelling [A]. A section that does not exist is appended at the end.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"a", u"n=1\0m=two\0", u"C:\\s.ini"));
  EXPECT_EQ(Slurp(host), "[A]\r\nn=1\r\nm=two\r\n[B]\r\nk=v\r\n");
  ASSERT_TRUE(WritePrivateProfileSectionW(u"C", u"z=9\0", u"C:\\s.ini"));
  EXPECT_EQ(Slurp(host), "[A]\r\nn=1\r\nm=two\r\n[B]\r\nk=v\r\n[C]\r\nz=9\r\n");
  WCHAR value[16] = {};
  GetPrivateProfileStringW(u"C", u"z", u"", value, 16, u"C:\\s.ini");
  EXPECT_EQ(std::u16string(value), u"9");
  // A line break inside an entry, or a ']' in the section name, is refused, and the file stays
  // unchanged.
  EXPECT_FALSE(WritePrivateProfileSectionW(u"B", u"k=1\r\n[X]\0", u"C:\\s.ini"));
  EXPECT_FALSE(WritePrivateProfileSectionW(u"B]", u"k=1\0", u"C:\\s.ini"));
  EXPECT_EQ(Slurp(host), "[A]\r\nn=1\r\nm=two\r\n[B]\r\nk=v\r\n[C]\r\nz=9\r\n");
  // A null list empties the section but keeps its header line.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"B", nullptr, u"C:\\s.ini"));
  EXPECT_EQ(Slurp(host), "[A]\r\nn=1\r\nm=two\r\n[B]\r\n[C]\r\nz=9\r\n");
}

}  // namespace

namespace {

// None of these four is a regular file of acceptable size: a FIFO, a symlink to /dev/zero, a
// folder, and a file larger than the size limit. Reads of each give the default. Writes fail with
// ERROR_ACCESS_DENIED for the first three and ERROR_FILE_INVALID for the large file. The lstat
// checks show that the same inode and mode remain afterwards, so nothing was written over or
// renamed into its place.
TEST(Profile, FilesThatAreNoRegularFileReadAsMissingAndAreNeverReplaced) {
  kov::TestMachineRoot machine;
  const std::string fifo = machine.Host("C:\\fifo.ini"), zero = machine.Host("C:\\zero.ini"),
                    folder = machine.Host("C:\\folder.ini"), big = machine.Host("C:\\big.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  std::filesystem::create_directory(folder);
  {
    std::ofstream out(big, std::ios::binary);
    out << "[A]\r\nk=v\r\n";
    // Seeking to 16 MiB plus one and writing one byte makes a file of 16 MiB plus two bytes
    // without writing the gap in between.
    out.seekp((16 << 20) + 1);
    out << ';';
  }
  const struct {
    const char16_t* name;
    std::string host;
    DWORD writeError;
  } rows[] = {
      /*0*/ {u"C:\\fifo.ini", fifo, ERROR_ACCESS_DENIED},
      /*1*/ {u"C:\\zero.ini", zero, ERROR_ACCESS_DENIED},
      /*2*/ {u"C:\\folder.ini", folder, ERROR_ACCESS_DENIED},
      /*3*/ {u"C:\\big.ini", big, ERROR_FILE_INVALID},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    struct stat before {};
    ASSERT_EQ(::lstat(rows[i].host.c_str(), &before), 0) << "row " << i;
    WCHAR buf[16];
    EXPECT_EQ(GetPrivateProfileStringW(u"A", u"k", u"dflt", buf, 16, rows[i].name), 4u) << "row " << i;
    EXPECT_EQ(std::u16string(buf), u"dflt") << "row " << i;
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"k", u"new", rows[i].name)) << "row " << i;
    EXPECT_EQ(GetLastError(), rows[i].writeError) << "row " << i;
    EXPECT_FALSE(WritePrivateProfileSectionW(u"A", u"k=new\0", rows[i].name)) << "row " << i;
    struct stat after {};
    ASSERT_EQ(::lstat(rows[i].host.c_str(), &after), 0) << "row " << i;
    EXPECT_EQ(after.st_ino, before.st_ino) << "row " << i;
    EXPECT_EQ(after.st_mode, before.st_mode) << "row " << i;
  }
}

// A file read once is kept parsed; every way another writer changes it shows.
TEST(Profile, AKeptFileIsReadAgainWhenAnotherWriterChangesIt) {
  kov::TestMachineRoot machine;
  const std::string host = machine.Host("C:\\kept.ini");
  // Both reads pass an empty default, so the final read after removal giving "" shows the file is
  // no longer answered from what was kept.
  auto value = [] {
    WCHAR buf[16];
    GetPrivateProfileStringW(u"A", u"k", u"", buf, 16, u"C:\\kept.ini");
    return std::u16string(buf);
  };
  // Access and modification times are set to whole seconds in the past. After the rename,
  // setTime(60) gives the new file the same size and time as the old one, so only its inode
  // differs.
  auto setTime = [&](int secondsAgo) {
    const timespec times[2] = {{time(nullptr) - secondsAgo, 0}, {time(nullptr) - secondsAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
  };
  Put(host, "[A]\r\nk=1\r\n");
  setTime(60);
  EXPECT_EQ(value(), u"1");
  EXPECT_EQ(value(), u"1");
  // Replaced by rename with the same size and time: another inode.
  Put(host + ".new", "[A]\r\nk=2\r\n");
  std::filesystem::rename(host + ".new", host);
  setTime(60);
  EXPECT_EQ(value(), u"2");
  // Written in place with another size.
  Put(host, "[A]\r\nk=33\r\n");
  setTime(60);
  EXPECT_EQ(value(), u"33");
  // Written in place with the same size: another time.
  Put(host, "[A]\r\nk=44\r\n");
  // Same size as "k=33", so only the time set 30 seconds back, rather than 60, differs.
  setTime(30);
  EXPECT_EQ(value(), u"44");
  // Written in place with the same size within the clock tick of the read.
  Put(host, "[A]\r\nk=55\r\n");
  EXPECT_EQ(value(), u"55");
  Put(host, "[A]\r\nk=66\r\n");
  EXPECT_EQ(value(), u"66");
  // Through the API: the next read sees the write.
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"k", u"77", u"C:\\kept.ini"));
  EXPECT_EQ(value(), u"77");
  std::filesystem::remove(host);
  EXPECT_EQ(value(), u"");
}

// In a read series a file is looked at once: another program's change shows
// only after the series, a write of this process at once.
TEST(Profile, AReadSeriesLooksAtAFileOnceAndSeesItsOwnWrites) {
  kov::TestMachineRoot machine;
  const std::string host = machine.Host("C:\\series.ini");
  auto value = [](const char16_t* file) {
    WCHAR buf[16];
    GetPrivateProfileStringW(u"A", u"k", u"none", buf, 16, file);
    return std::u16string(buf);
  };
  auto replace = [](const std::string& path, const std::string& bytes) {
    Put(path + ".new", bytes);
    std::filesystem::rename(path + ".new", path);
  };
  // Within a series, a file is looked at once: the replacement with k=2 stays unseen, and
  // later.ini, missing at its first read, stays missing after it is created. A write through the
  // API makes the series look again, so series.ini answers 3 and later.ini answers "made". The
  // replacement with k=4 made after that write is not seen until the series ends.
  Put(host, "[A]\r\nk=1\r\n");
  {
    const kov::ProfileReadScope series;
    EXPECT_EQ(value(u"C:\\series.ini"), u"1");
    EXPECT_EQ(value(u"C:\\later.ini"), u"none");
    replace(host, "[A]\r\nk=2\r\n");
    Put(machine.Host("C:\\later.ini"), "[A]\r\nk=made\r\n");
    EXPECT_EQ(value(u"C:\\series.ini"), u"1");
    EXPECT_EQ(value(u"C:\\later.ini"), u"none");
    {
      const kov::ProfileReadScope inner;
      EXPECT_EQ(value(u"C:\\series.ini"), u"1");
    }
    EXPECT_EQ(value(u"C:\\series.ini"), u"1");  // the inner end keeps the outer's trust
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"k", u"3", u"C:\\series.ini"));
    EXPECT_EQ(value(u"C:\\series.ini"), u"3");
    EXPECT_EQ(value(u"C:\\later.ini"), u"made");  // any write ends the trust
    replace(host, "[A]\r\nk=4\r\n");
    WCHAR section[32];
    // The section read answers from the same look as the value reads, "k=3" of 4 units, not from
    // the replaced file.
    EXPECT_EQ(GetPrivateProfileSectionW(u"A", section, 32, u"C:\\series.ini"), 4u);
    EXPECT_EQ(std::u16string(section), u"k=3");
  }
  EXPECT_EQ(value(u"C:\\series.ini"), u"4");
  // Once the earlier series has ended, a new series looks at the file again and answers the
  // current 4.
  const kov::ProfileReadScope next;  // a new series looks again
  EXPECT_EQ(value(u"C:\\series.ini"), u"4");
}

// A series may hold a file's content in memory: every reader and every
// spelling of the name answers from it, the file on disk is not read, an
// inner series' content goes at its end, and after the series the disk
// answers again.
TEST(Profile, ASeriesHoldingContentAnswersFromItForEveryNameOfTheFile) {
  kov::TestMachineRoot machine;
  Put(machine.Host("C:\\held.ini"), "[A]\r\nk=disk\r\n");
  auto value = [](const char16_t* file) { return kov::GetProfileString(u"A", u"k", u"none", 64, file); };
  {
    // While this scope lives, its content answers for the file: names spelled with another case or
    // with forward slashes reach it, the integer read parses 0x10 as 16, and section and name
    // lists come from it. A file it does not name, other.ini, is unaffected.
    const kov::ProfileReadScope held(u"C:\\held.ini", "[A]\r\nk=memory\r\nn=0x10\r\n[B]\r\n");
    EXPECT_EQ(value(u"c:\\HELD.INI"), u"memory");
    EXPECT_EQ(value(u"C:/held.ini"), u"memory");
    EXPECT_EQ(GetPrivateProfileIntW(u"a", u"N", 0, u"C:\\held.ini"), 16u);
    EXPECT_EQ(kov::GetProfileSection(u"A", u"C:\\held.ini"), std::u16string(u"k=memory\0n=0x10\0", 16));
    WCHAR names[16];
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", names, 16, u"C:\\held.ini"), 4u);
    EXPECT_EQ(std::u16string(names, 4), std::u16string(u"A\0B\0", 4));
    EXPECT_EQ(value(u"C:\\other.ini"), u"none");
    {
      // An inner scope may hold UTF-16 content with a BOM and LF line ends for the same file. It
      // answers until the inner scope ends, and then the outer content comes back.
      const kov::ProfileReadScope inner(u"C:\\held.ini", std::string("\xFF\xFE[\0A\0]\0\n\0k\0=\0w\0", 16));
      EXPECT_EQ(value(u"C:\\held.ini"), u"w");
    }
    EXPECT_EQ(value(u"C:\\held.ini"), u"memory");
  }
  EXPECT_EQ(value(u"C:\\held.ini"), u"disk");
  // Content for a name outside the root holds nothing.
  const kov::ProfileReadScope outside(u"\\\\server\\share\\x.ini", "[A]\r\nk=memory\r\n");
  EXPECT_EQ(value(u"\\\\server\\share\\x.ini"), u"none");
}

// GetProfileString cuts as a buffer of maxUnits would, without one.
TEST(Profile, AValueSizedReadCutsAsTheBufferReadDoes) {
  // GetProfileString cuts as a buffer of the given size would. A size of 7 fits all six letters, 6
  // gives "abcde", and 1 and 0 give an empty string. Defaults are trimmed and then cut: "dflt"
  // with 3 gives "df". Only the missing file in row 7 leaves ERROR_FILE_NOT_FOUND; every other row
  // leaves the cleared error at 0.
  kov::TestMachineRoot machine;
  Put(machine.Host("C:\\cfg.ini"), "[A]\r\nkey=abcdef\r\n");
  const struct {
    const char16_t* key;
    const char16_t* def;
    DWORD units;
    const char16_t* file;
    std::u16string expected;
  } rows[] = {
      /*0*/ {u"key", u"", 2048, u"C:\\cfg.ini", u"abcdef"},
      /*1*/ {u"key", u"", 7, u"C:\\cfg.ini", u"abcdef"},
      /*2*/ {u"key", u"", 6, u"C:\\cfg.ini", u"abcde"},
      /*3*/ {u"key", u"", 1, u"C:\\cfg.ini", u""},
      /*4*/ {u"key", u"", 0, u"C:\\cfg.ini", u""},
      /*5*/ {u"none", u"dflt  ", 64, u"C:\\cfg.ini", u"dflt"},
      /*6*/ {u"none", u"dflt", 3, u"C:\\cfg.ini", u"df"},
      /*7*/ {u"key", u"dflt", 64, u"C:\\missing.ini", u"dflt"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SetLastError(0);
    EXPECT_EQ(kov::GetProfileString(u"a", rows[i].key, rows[i].def, rows[i].units, rows[i].file),
              rows[i].expected) << "row " << i;
    EXPECT_EQ(GetLastError(), i == 7 ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : 0u) << "row " << i;
    WCHAR buf[64] = {u'?'};
    // The buffer call is compared only for sizes from 1 to 64, because buf holds 64 units and size
    // 0 has no buffer to read back.
    if (rows[i].units > 0 && rows[i].units <= 64) {
      GetPrivateProfileStringW(u"a", rows[i].key, rows[i].def, buf, rows[i].units, rows[i].file);
      EXPECT_EQ(std::u16string(buf), rows[i].expected) << "row " << i;
    }
  }
}

// The kept index answers as the scan did: the first section of a name and
// only its keys, the first of a key, names without case.
TEST(Profile, RepeatedSectionsAndKeysAnswerTheFirst) {
  kov::TestMachineRoot machine;
  const std::string host = machine.Host("C:\\dup.ini");
  // The file holds section A with k and K, a [b] section, a second [a] section with k=3 and
  // "only", and an empty [A] at the end. Answers must come from the first A section alone: K gives
  // 1, "only" is missing, the key list "k\0K\0" returns 4, and the section text is "k=1\0K=2\0".
  Put(host, "[A]\r\nk=1\r\nK=2\r\n[b]\r\nj=b\r\n[a]\r\nk=3\r\nonly=later\r\n[A]\r\n");
  // The file's time is moved a minute back so it is clearly older than the reads. The first pass
  // builds the kept index and the second answers from it, and both passes must agree.
  const timespec times[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
  for (int pass = 0; pass < 2; ++pass) {
    WCHAR buf[64];
    GetPrivateProfileStringW(u"a", u"K", u"", buf, 64, u"C:\\dup.ini");
    EXPECT_EQ(std::u16string(buf), u"1") << "pass " << pass;
    GetPrivateProfileStringW(u"A", u"only", u"none", buf, 64, u"C:\\dup.ini");
    EXPECT_EQ(std::u16string(buf), u"none") << "pass " << pass;
    GetPrivateProfileStringW(u"B", u"J", u"", buf, 64, u"C:\\dup.ini");
    EXPECT_EQ(std::u16string(buf), u"b") << "pass " << pass;
    const DWORD n = GetPrivateProfileStringW(u"A", nullptr, u"", buf, 64, u"C:\\dup.ini");
    EXPECT_EQ(std::u16string(buf, n), std::u16string(u"k\0K", 4)) << "pass " << pass;
    const DWORD s = GetPrivateProfileSectionW(u"a", buf, 64, u"C:\\dup.ini");
    EXPECT_EQ(std::u16string(buf, s), std::u16string(u"k=1\0K=2\0", 8)) << "pass " << pass;
  }
}

}  // namespace
