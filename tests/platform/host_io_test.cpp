#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "tests/support/small_disk.h"

namespace {

// A fresh folder for one test, removed afterwards.
struct Folder {
  std::string path;
  Folder() {
    char name[] = "/tmp/host_io_XXXXXX";
    path = ::mkdtemp(name);
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

TEST(ReadWholeFile, TakesRegularFilesOnlyAndBounded) {
  Folder dir;
  const std::string file = dir.path + "/a.ini", fifo = dir.path + "/fifo",
                    zero = dir.path + "/zero", sub = dir.path + "/sub", big = dir.path + "/big";
  std::ofstream(file, std::ios::binary) << "[A]\r\nk=v\r\n";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  std::filesystem::create_directory(sub);
  {
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_EQ(::ftruncate(fd, 1025), 0);  // sparse: no bytes written
    ::close(fd);
  }
  const struct {
    std::string path;
    bool ok;
    const char* why;  // part of the reason
    int error;
  } rows[] = {
      /*0*/ {file, true, "", 0},
      /*1*/ {fifo, false, "not a regular file", EINVAL},
      /*2*/ {zero, false, "not a regular file", EINVAL},
      /*3*/ {sub, false, "a folder", EISDIR},
      /*4*/ {big, false, "larger than 1024 bytes", EFBIG},
      /*5*/ {dir.path + "/none", false, "No such file", ENOENT},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::string out = "old", why;
    const bool ok = kov::detail::ReadWholeFile(rows[i].path, &out, &why, 1024);
    const int error = errno;
    EXPECT_EQ(ok, rows[i].ok) << "row " << i;
    if (rows[i].ok) {
      EXPECT_EQ(out, "[A]\r\nk=v\r\n") << "row " << i;
    } else {
      EXPECT_EQ(out, "old") << "row " << i;  // nothing read on failure
      EXPECT_NE(why.find(rows[i].why), std::string::npos) << "row " << i << ": " << why;
      EXPECT_EQ(error, rows[i].error) << "row " << i;
    }
  }
}

TEST(ReadWholeFile, PrefixAndStampOfTheContentRead) {
  Folder dir;
  const std::string file = dir.path + "/a";
  std::ofstream(file, std::ios::binary) << "0123456789";
  std::string head;
  uint64_t size = 0;
  kov::detail::FileStamp read, now;
  EXPECT_EQ(kov::detail::ReadRegularFile(file, 100, 4, &head, &size, &read), "");
  EXPECT_EQ(head, "0123");
  EXPECT_EQ(size, 10u);
  // The byte buffer that grows without zero-filling holds the same bytes,
  // whole or the prefix, and shrinks to what was read.
  for (size_t prefix : {size_t{0}, size_t{4}}) {
    kov::detail::FileBytes bytes(64, 0xEE);
    EXPECT_EQ(kov::detail::ReadRegularFile(file, 100, prefix, &bytes), "") << prefix;
    const std::string want = prefix ? "0123" : "0123456789";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), want) << prefix;
  }
  ASSERT_TRUE(kov::detail::StampOf(file, &now));
  EXPECT_EQ(now, read);
  // Replaced by rename, as the stores write: another inode, another stamp.
  std::ofstream(file + ".new", std::ios::binary) << "0123456789";
  std::filesystem::rename(file + ".new", file);
  ASSERT_TRUE(kov::detail::StampOf(file, &now));
  EXPECT_NE(now.inode, read.inode);
  EXPECT_FALSE(now == read);
}

// An append that does not fit leaves the file's bytes as they were: refused
// before a byte is written where the room is known (a full disk: not even
// the change time moves), cut back where a write fails part way (a file size
// limit).
TEST(AppendWhole, AnAppendThatDoesNotFitLeavesTheFileAsItWas) {
  Folder dir;
  const std::string report = dir.path + "/report", small = dir.path + "/small";
  std::filesystem::create_directory(small);
  // In the child: the file holds 6000 bytes, the append of 8000 has room for
  // about half. The report: the answer, errno, and whether the file changed.
  auto appendOnce = [&report](const std::string& file) {
    std::string kept(6000, 'k');
    if (!kov::detail::WriteFileAtomic(file, kept)) return 1;
    struct stat before {};
    if (::stat(file.c_str(), &before) != 0) return 1;
    ::usleep(20000);  // a later clock tick for any change
    errno = 0;
    const bool ok = kov::detail::AppendWhole(file, std::string(8000, 'n'));
    const int error = errno;
    struct stat after {};
    std::string now;
    if (::stat(file.c_str(), &after) != 0 || !kov::detail::ReadWholeFile(file, &now)) return 1;
    const bool sameTime = after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
                          after.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
    const std::string text = std::to_string(ok) + " " + std::strerror(error) + " " +
                             (now == kept ? "same bytes" : std::to_string(now.size()) + " bytes") +
                             (sameTime ? "" : ", changed");
    return kov::detail::WriteFileAtomic(report, text) ? 0 : 1;
  };
  const struct {
    const char* what;
    std::function<int()> work;
    const char* report;
  } rows[] = {
      /*0*/ {"a full disk", [&] { return small_disk::RunOnSmallDisk(small, 12 * 1024, [&] {
                                    return appendOnce(small + "/sink");
                                  }); },
             "0 No space left on device same bytes"},
      /*1*/ {"a size limit", [&] {
               const std::string file = dir.path + "/limited";
               std::fflush(nullptr);
               const pid_t child = ::fork();
               if (child == 0) {
                 std::signal(SIGXFSZ, SIG_IGN);
                 const rlimit limit{10000, 10000};
                 ::setrlimit(RLIMIT_FSIZE, &limit);
                 ::_exit(appendOnce(file));
               }
               int status = 0;
               ::waitpid(child, &status, 0);
               return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
             },
             "0 File too large same bytes, changed"},  // the part written is cut back off
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::filesystem::remove(report);
    const int code = rows[i].work();
    if (code < 0) {
      std::printf("row %zu (%s): no small file system can be made here\n", i, rows[i].what);
      continue;
    }
    ASSERT_EQ(code, 0) << "row " << i;
    std::string text;
    ASSERT_TRUE(kov::detail::ReadWholeFile(report, &text)) << "row " << i;
    EXPECT_EQ(text, rows[i].report) << "row " << i << " (" << rows[i].what << ")";
  }
}

// Appends go whole to the file the path names, never through a link or into
// a FIFO or device.
TEST(AppendWhole, AppendsToRegularFilesOnlyWithoutFollowingLinks) {
  Folder dir, outside;
  const std::string target = outside.path + "/target";
  std::ofstream(target, std::ios::binary) << "kept";
  const std::string file = dir.path + "/received.bin", link = dir.path + "/link.bin",
                    fifo = dir.path + "/fifo", zero = dir.path + "/zero";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  const struct {
    std::string path;
    bool ok;
  } rows[] = {
      /*0*/ {file, true}, /*1*/ {file, true}, /*2*/ {link, false}, /*3*/ {fifo, false}, /*4*/ {zero, false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(kov::detail::AppendWhole(rows[i].path, "abc"), rows[i].ok) << "row " << i;
  std::string text;
  ASSERT_TRUE(kov::detail::ReadWholeFile(file, &text));
  EXPECT_EQ(text, "abcabc");
  ASSERT_TRUE(kov::detail::ReadWholeFile(target, &text));
  EXPECT_EQ(text, "kept");
}

// KOV_ROOT set for one test, put back afterwards.
struct RootScope {
  std::string saved;
  bool had = false;
  explicit RootScope(const std::string& root) {
    if (const char* env = std::getenv("KOV_ROOT")) {
      had = true;
      saved = env;
    }
    ::setenv("KOV_ROOT", root.c_str(), 1);
  }
  ~RootScope() {
    if (had)
      ::setenv("KOV_ROOT", saved.c_str(), 1);
    else
      ::unsetenv("KOV_ROOT");
  }
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A machine root named through a link (the link is the root's own, not one
// planted in it): its files are read and written as any root's, and a link
// below it is still refused at every step, drive D: still only read. Each
// row runs twice, since the first call learns which way the root is reached.
// Every path of up to five parts made of names, ".", ".." and nothing, as
// given, from "/" and ending in "/": the form the library gives, but that a
// path of slashes alone is "/" (the library keeps them all).
TEST(NormalPath, IsTheLibrarysLexicalNormalForm) {
  const char* const parts[] = {"a", "bc", "..", ".", ""};
  int differ = 0;
  for (int count = 1; count <= 5; ++count) {
    int total = 1;
    for (int i = 0; i < count; ++i) total *= std::size(parts);
    for (int code = 0; code < total; ++code) {
      std::string path;
      for (int i = 0, c = code; i < count; ++i, c /= std::size(parts)) path += (i ? "/" : "") + std::string(parts[c % 5]);
      for (const std::string& given : {path, "/" + path, path + "/"}) {
        const bool slashes = given.find_first_not_of('/') == std::string::npos;
        const std::string want = slashes && !given.empty() ? "/" : std::filesystem::path(given).lexically_normal().string();
        if (kov::detail::NormalPath(given) != want && ++differ <= 10)
          ADD_FAILURE() << "'" << given << "' is '" << kov::detail::NormalPath(given) << "', not '" << want << "'";
      }
    }
  }
  EXPECT_EQ(kov::detail::NormalPath(""), "");
}

TEST(MachineRootRule, ARootNamedThroughALinkKeepsTheRuleBelowIt) {
  namespace fs = std::filesystem;
  Folder real, outside;
  const std::string named = real.path + ".via";
  ASSERT_EQ(::symlink(real.path.c_str(), named.c_str()), 0);
  fs::create_directories(real.path + "/c/a");
  std::ofstream(real.path + "/c/a/f.txt") << "inside";
  std::ofstream(outside.path + "/kept.txt") << "OUTSIDE";
  fs::create_symlink(outside.path + "/kept.txt", real.path + "/c/a/out");
  fs::create_directory_symlink(outside.path, real.path + "/c/link");
  fs::create_directory_symlink(outside.path, real.path + "/d");
  RootScope scope(named);
  const struct {
    const char* what;
    std::function<bool()> call;
    bool ok;
  } rows[] = {
      /*0*/ {"read a file", [&] { std::string t; return kov::detail::ReadWholeFile(named + "/c/a/f.txt", &t) && t == "inside"; }, true},
      /*1*/ {"write a file", [&] { return kov::detail::WriteFileAtomic(named + "/c/a/new.txt", "new"); }, true},
      /*2*/ {"make folders", [&] { return kov::detail::MakeDirs(named + "/c/b/c"); }, true},
      /*3*/ {"append", [&] { return kov::detail::AppendWhole(named + "/c/b/c/log", "x"); }, true},
      /*4*/ {"read through a link at the name", [&] { std::string t; return kov::detail::ReadWholeFile(named + "/c/a/out", &t); }, false},
      /*5*/ {"write through a folder link", [&] { return kov::detail::WriteFileAtomic(named + "/c/link/kept.txt", "x"); }, false},
      /*6*/ {"append through a folder link", [&] { return kov::detail::AppendWhole(named + "/c/link/kept.txt", "x"); }, false},
      /*7*/ {"write on D:", [&] { return kov::detail::WriteFileAtomic(named + "/d/new.txt", "x"); }, false},
      /*8*/ {"read on D:", [&] { std::string t; return kov::detail::ReadWholeFile(named + "/d/kept.txt", &t) && t == "OUTSIDE"; }, true},
  };
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < std::size(rows); ++i)
      EXPECT_EQ(rows[i].call(), rows[i].ok) << "row " << i << " (" << rows[i].what << "), pass " << pass;
  EXPECT_EQ(Slurp(real.path + "/c/a/new.txt"), "new");
  EXPECT_EQ(Slurp(real.path + "/c/b/c/log"), "xx");
  EXPECT_EQ(Slurp(outside.path + "/kept.txt"), "OUTSIDE");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path), fs::directory_iterator()), 1);
  fs::remove(named);
}

// A process started with standard input closed (as cron or a service
// manager may start it) gets descriptor 0 for the first folder it opens: a
// root named through a link, opened to resolve a path beneath it, is used
// and let go at 0 as at any other descriptor, on the first call (the root
// not yet known to be named through a link) and on later ones.
TEST(MachineRootRule, WithStandardInputClosedARootNamedThroughALinkIsUsedAndLetGo) {
  namespace fs = std::filesystem;
  Folder real;
  const std::string named = real.path + ".via";
  ASSERT_EQ(::symlink(real.path.c_str(), named.c_str()), 0);
  fs::create_directories(real.path + "/c/a");
  std::ofstream(real.path + "/c/a/f.txt") << "inside";
  RootScope scope(named);
  // (Standard input as the test got it, put back at the end.)
  const int input = ::fcntl(0, F_GETFD) == -1 ? -1 : ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  ::close(0);
  for (int pass = 0; pass < 2; ++pass) {
    std::string text;
    errno = ENOENT;  // what an earlier call may have left
    EXPECT_TRUE(kov::detail::ReadWholeFile(named + "/c/a/f.txt", &text)) << "pass " << pass;
    EXPECT_EQ(text, "inside") << "pass " << pass;
    EXPECT_TRUE(kov::detail::WriteFileAtomic(named + "/c/a/new.txt", "new")) << "pass " << pass;
    EXPECT_EQ(::fcntl(0, F_GETFD), -1) << "pass " << pass << ": descriptor 0 left open";
  }
  if (input >= 0) {
    ::dup2(input, 0);
    ::close(input);
  }
  EXPECT_EQ(Slurp(real.path + "/c/a/new.txt"), "new");
  fs::remove(named);
}

// A root, or a drive folder in it, replaced by rename while a process runs:
// what the process writes afterwards goes into the new one, and what it
// reads is the new one's, never the old folder's.
TEST(MachineRootRule, AFolderReplacedByRenameIsNeverWrittenThroughItsOldName) {
  namespace fs = std::filesystem;
  Folder base;
  const std::string root = base.path + "/root";
  fs::create_directories(root + "/c");
  RootScope scope(root);
  const struct {
    const char* replaced;  // below the base folder
  } rows[] = {{"root"}, {"root/c"}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string folder = base.path + "/" + rows[i].replaced;
    ASSERT_TRUE(kov::detail::WriteFileAtomic(root + "/c/before.txt", "before")) << "row " << i;
    ASSERT_TRUE(kov::detail::AppendWhole(root + "/c/log", "a")) << "row " << i;
    fs::rename(folder, folder + ".old");
    fs::create_directories(root + "/c");
    std::string text;
    errno = 0;
    EXPECT_FALSE(kov::detail::ReadWholeFile(root + "/c/before.txt", &text)) << "row " << i;
    EXPECT_EQ(errno, ENOENT) << "row " << i;
    EXPECT_TRUE(kov::detail::WriteFileAtomic(root + "/c/after.txt", "after")) << "row " << i;
    EXPECT_TRUE(kov::detail::AppendWhole(root + "/c/log", "b")) << "row " << i;
    EXPECT_EQ(Slurp(root + "/c/after.txt"), "after") << "row " << i;
    EXPECT_EQ(Slurp(root + "/c/log"), "b") << "row " << i;
    const std::string old = folder + ".old" + (i == 0 ? "/c" : "");
    EXPECT_FALSE(fs::exists(old + "/after.txt")) << "row " << i;
    EXPECT_EQ(Slurp(old + "/log"), "a") << "row " << i;
    fs::remove_all(folder + ".old");
    fs::remove_all(root + "/c");
    fs::create_directories(root + "/c");
  }
}

// Text copied out as the directory queries answer: without a buffer, or
// with one too small, the size needed (terminator included) and nothing
// written; else the units copied.
// What stands where a folder of the machine should be, on the way to a file
// a call found "not there": anything but a folder is named with why, the
// first on the way; a missing folder, or a real one, is not.
TEST(MachineRootRule, AnythingButAFolderOnTheWayIsNamedAndAMissingFolderIsNot) {
  namespace fs = std::filesystem;
  Folder root, outside;
  RootScope scope(root.path);
  fs::create_directories(root.path + "/c");
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
    const char* why;  // nullptr: nothing named
  } rows[] = {
      /*0*/ {"FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, "Not a directory"},
      /*1*/ {"regular file", [](const std::string& p) { std::ofstream(p) << "x"; }, "Not a directory"},
      /*2*/ {"folder link out", [&](const std::string& p) { fs::create_directory_symlink(outside.path, p); }, "a link"},
      /*3*/ {"dangling link", [&](const std::string& p) { fs::create_symlink(outside.path + "/none", p); }, "a link"},
      /*4*/ {"nothing", [](const std::string&) {}, nullptr},
      /*5*/ {"folder", [](const std::string& p) { fs::create_directories(p + "/sub"); }, nullptr},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string at = root.path + "/c/x" + std::to_string(i);
    rows[i].plant(at);
    kov::detail::NoteNonFolderOnTheWay(at + "/sub/f.bin");
    std::string named;
    for (const kov::detail::UnreadableFile& f : kov::detail::UnreadableFiles())
      if (f.path.rfind(at, 0) == 0) named += f.path + ": " + f.why + "\n";
    if (rows[i].why == nullptr)
      EXPECT_EQ(named, "") << "row " << i << " (" << rows[i].what << ")";
    else
      EXPECT_EQ(named.substr(0, named.find(rows[i].why)), at + ": ") << "row " << i << " (" << rows[i].what << ")";
  }
  EXPECT_TRUE(fs::is_empty(outside.path));
}

// A root of "/" (every path is the machine's): each name is reached
// whole, one call or walked.
TEST(MachineRootRule, ARootOfTheWholeFileSystemReachesEveryName) {
  namespace fs = std::filesystem;
  Folder f;
  for (fs::path on = f.path; on != on.root_path(); on = on.parent_path())
    if (fs::is_symlink(on)) GTEST_SKIP() << on << " is a link, and no link is followed below a root";
  RootScope scope("/");
  EXPECT_TRUE(kov::detail::MakeDirs(f.path + "/c/a"));
  EXPECT_TRUE(kov::detail::WriteFileAtomic(f.path + "/c/a/f.txt", "whole"));
  std::string text;
  EXPECT_TRUE(kov::detail::ReadWholeFile(f.path + "/c/a/f.txt", &text));
  EXPECT_EQ(text, "whole");
  EXPECT_EQ(Slurp(f.path + "/c/a/f.txt"), "whole");
}

// KOV_FILE_WALK=1 makes every path walked (the tests' second way), else
// the kernel resolves a path in one call where it can.
TEST(MachineRootRule, TheWalkSwitchDecidesTheWayPathsAreReached) {
  Folder root;
  RootScope scope(root.path);
  const char* env = std::getenv("KOV_FILE_WALK");
  const bool walk = env != nullptr && *env != 0 && std::string(env) != "0";
  const std::size_t before = kov::detail::OneCallResolves();
  ASSERT_TRUE(kov::detail::WriteFileAtomic(root.path + "/f.txt", "x"));
  std::string text;
  ASSERT_TRUE(kov::detail::ReadWholeFile(root.path + "/f.txt", &text));
  if (walk)
    EXPECT_EQ(kov::detail::OneCallResolves(), before);
  else
    EXPECT_GT(kov::detail::OneCallResolves(), before);
}

// A rename that may not replace, in one step and as on a file system
// without that step (a second name, then the first removed): a file moves
// whole; a name taken (a file, a link) stops it with EEXIST, both as they
// were; a FIFO at the first name is not moved.
TEST(RenameStoreEntry, WithoutReplaceAFileMovesWholeOrStopsAtANameTakenEitherWay) {
  namespace fs = std::filesystem;
  Folder root;
  RootScope scope(root.path);
  const std::string from = root.path + "/c/from", to = root.path + "/c/to";
  const struct {
    const char* at;  // at from: "file" or "fifo"
    const char* there;  // at to: "", "file" or "link"
    bool moved;
    int error;
  } rows[] = {
      /*0*/ {"file", "", true, 0},
      /*1*/ {"file", "file", false, EEXIST},
      /*2*/ {"file", "link", false, EEXIST},
      /*3*/ {"fifo", "", false, EINVAL},
  };
  for (const bool bySecondName : {false, true}) {
    kov::detail::RenameBySecondName(bySecondName);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      fs::remove_all(root.path + "/c");
      fs::create_directories(root.path + "/c");
      if (rows[i].at == std::string("file"))
        std::ofstream(from) << "moved";
      else
        ::mkfifo(from.c_str(), 0600);
      if (rows[i].there == std::string("file")) std::ofstream(to) << "kept";
      if (rows[i].there == std::string("link")) fs::create_symlink(root.path + "/none", to);
      const std::string wayRow = (bySecondName ? "by a second name, row " : "in one step, row ") + std::to_string(i);
      errno = 0;
      EXPECT_EQ(kov::detail::RenameStoreEntry(from, to, false), rows[i].moved) << wayRow;
      EXPECT_EQ(rows[i].moved ? 0 : errno, rows[i].error) << wayRow;
      const fs::file_status at = fs::symlink_status(from), there = fs::symlink_status(to);
      // What stands at each name afterwards.
      const auto what = [](const fs::file_status& st, const std::string& path) {
        return fs::is_symlink(st) ? std::string("link") : fs::is_fifo(st) ? std::string("fifo")
               : fs::exists(st)   ? "file " + Slurp(path)
                                  : std::string("");
      };
      const std::string planted = rows[i].at == std::string("file") ? "file moved" : "fifo";
      const std::string kept = rows[i].there == std::string("file") ? "file kept" : rows[i].there;
      EXPECT_EQ(what(at, from), rows[i].moved ? "" : planted) << wayRow;
      EXPECT_EQ(what(there, to), rows[i].moved ? planted : kept) << wayRow;
    }
  }
  kov::detail::RenameBySecondName(false);
}

TEST(CopyOut, NoBufferOrTooSmallAnswersTheSizeNeeded) {
  char16_t wide[4] = {u'x', u'x', u'x', u'x'};
  char narrow[4] = {'x', 'x', 'x', 'x'};
  const struct {
    bool buffer;
    UINT size, answer;
    const char* left;  // the narrow buffer afterwards
  } rows[] = {
      /*0*/ {false, 64, 4, "xxxx"},
      /*1*/ {true, 3, 4, "xxxx"},
      /*2*/ {true, 4, 3, "abc"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(kov::detail::CopyOutW(u"abc", rows[i].buffer ? wide : nullptr, rows[i].size), rows[i].answer)
        << "row " << i;
    EXPECT_EQ(kov::detail::CopyOutA("abc", rows[i].buffer ? narrow : nullptr, rows[i].size), rows[i].answer)
        << "row " << i;
    EXPECT_EQ(std::string(narrow, rows[i].size == 4 ? 3 : 4), rows[i].left) << "row " << i;
    EXPECT_EQ(std::u16string(wide, rows[i].size == 4 ? 3 : 4), kov::Utf8ToUtf16(rows[i].left)) << "row " << i;
  }
}

}  // namespace
