// kovprint's output path: every kind of node it may name. Files are replaced
// all or nothing; devices, FIFOs, sockets and the nodes behind links are
// written into and never replaced; every failure names its reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/print/output_file.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using kovhost::WriteOutputFile;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Folder {
  Folder() {
    dir = test_support::NewTempFolder("kovprint_out");
  }
  ~Folder() {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  // Every name in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir;
};

mode_t KindOf(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
};

// Both ways a file is written: through an unnamed file, and through a named
// temporary as on a file system without unnamed files.
TEST_F(OutputFile, NewAndExistingFilesAreWrittenWholeAndKeepTheirMode) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "through a named temporary" : "through an unnamed file");
    kovhost::detail::WriteThroughNamedFiles(named);
    Folder f;
    EXPECT_EQ(WriteOutputFile((f.dir / "new.kovz").string(), "^XA^XZ"), "");
    EXPECT_EQ(ReadAll(f.dir / "new.kovz"), "^XA^XZ");
    std::ofstream(f.dir / "old.kovz") << "a much longer old content";
    fs::permissions(f.dir / "old.kovz", fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read);
    EXPECT_EQ(WriteOutputFile((f.dir / "old.kovz").string(), "new"), "");
    EXPECT_EQ(ReadAll(f.dir / "old.kovz"), "new");
    EXPECT_EQ(fs::status(f.dir / "old.kovz").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"new.kovz", "old.kovz"}));
  }
  kovhost::detail::WriteThroughNamedFiles(false);
}

// A file that does not fit on its disk: the reason said, the old file as it
// was and no temporary left, both ways.
TEST_F(OutputFile, AFileThatDoesNotFitLeavesTheOldOneAndNoTemporary) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "through a named temporary" : "through an unnamed file");
    Folder f;
    const std::string disk = (f.dir / "disk").string();
    fs::create_directory(disk);
    const int code = small_disk::RunOnSmallDisk(disk, 1 << 20, [&] {
      kovhost::detail::WriteThroughNamedFiles(named);
      std::ofstream(disk + "/old.kovz") << "old";
      if (WriteOutputFile(disk + "/old.kovz", std::string(2 << 20, 's')) != std::strerror(ENOSPC)) return 1;
      if (ReadAll(disk + "/old.kovz") != "old") return 2;
      if (std::distance(fs::directory_iterator(disk), fs::directory_iterator()) != 1) return 3;
      return 0;
    });
    if (code < 0) GTEST_SKIP() << "no small file system can be made here";
    EXPECT_EQ(code, 0) << "1: not the disk's reason, 2: the old file changed, 3: a temporary left";
  }
}

TEST_F(OutputFile, FailuresNameTheReasonAndChangeNothing) {
  Folder f;
  fs::create_directory(f.dir / "sub");
  std::ofstream(f.dir / "sub" / "keep") << "kept";
  EXPECT_EQ(WriteOutputFile((f.dir / "sub").string(), "x"), "a folder, not a file");
  EXPECT_EQ(ReadAll(f.dir / "sub" / "keep"), "kept");
  EXPECT_EQ(WriteOutputFile((f.dir / "missing" / "y.kovz").string(), "x"),
            "the folder " + (f.dir / "missing").string() + " does not exist");
  fs::create_symlink(f.dir / "sub", f.dir / "link-to-dir");
  EXPECT_EQ(WriteOutputFile((f.dir / "link-to-dir").string(), "x"), "a folder, not a file");
  fs::create_symlink("loop", f.dir / "loop");
  EXPECT_EQ(WriteOutputFile((f.dir / "loop").string(), "x"), std::strerror(ELOOP));
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"link-to-dir", "loop", "sub"}));
  EXPECT_EQ(KindOf(f.dir / "link-to-dir"), S_IFLNK);
}

// Root writes into any folder: the check then runs in a child process that
// has given up root for the "nobody" user.
TEST_F(OutputFile, ReadOnlyFolderIsPermissionDenied) {
  Folder f;
  std::ofstream(f.dir / "old.kovz") << "old";
  fs::permissions(f.dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                             fs::perms::others_exec | fs::perms::group_read |
                             fs::perms::group_exec);
  auto check = [&] {
    return WriteOutputFile((f.dir / "old.kovz").string(), "new") == "Permission denied" &&
           WriteOutputFile((f.dir / "new.kovz").string(), "new") == "Permission denied";
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(check());
  } else {
    pid_t pid = ::fork();
    if (pid == 0) {
      constexpr uid_t kNobody = 65534;
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(2);
      _exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(ReadAll(f.dir / "old.kovz"), "old");
  EXPECT_EQ(f.Names(), std::vector<std::string>{"old.kovz"});
}

TEST_F(OutputFile, LinkToAFileReplacesTheFileAndKeepsTheLink) {
  Folder f;
  std::ofstream(f.dir / "target.kovz") << "old";
  fs::create_symlink("target.kovz", f.dir / "link.kovz");
  EXPECT_EQ(WriteOutputFile((f.dir / "link.kovz").string(), "new stream"), "");
  EXPECT_EQ(KindOf(f.dir / "link.kovz"), S_IFLNK);
  EXPECT_EQ(ReadAll(f.dir / "target.kovz"), "new stream");
  // A link to a file not made yet makes the file.
  fs::create_symlink("later.kovz", f.dir / "dangling.kovz");
  EXPECT_EQ(WriteOutputFile((f.dir / "dangling.kovz").string(), "later"), "");
  EXPECT_EQ(KindOf(f.dir / "dangling.kovz"), S_IFLNK);
  EXPECT_EQ(ReadAll(f.dir / "later.kovz"), "later");
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"dangling.kovz", "later.kovz", "link.kovz",
                                                  "target.kovz"}));
}

TEST_F(OutputFile, DevicesAreWrittenIntoAndNeverReplaced) {
  ASSERT_EQ(KindOf("/dev/null"), S_IFCHR);
  EXPECT_EQ(WriteOutputFile("/dev/null", "^XA^XZ"), "");
  EXPECT_EQ(KindOf("/dev/null"), S_IFCHR);
  if (KindOf("/dev/full") == S_IFCHR) {
    EXPECT_EQ(WriteOutputFile("/dev/full", "^XA^XZ"), "No space left on device");
    EXPECT_EQ(KindOf("/dev/full"), S_IFCHR);
  }
  Folder f;
  fs::create_symlink("/dev/null", f.dir / "printer");
  EXPECT_EQ(WriteOutputFile((f.dir / "printer").string(), "^XA^XZ"), "");
  EXPECT_EQ(KindOf(f.dir / "printer"), S_IFLNK);
  EXPECT_EQ(KindOf("/dev/null"), S_IFCHR);
}

// A character device node of the test's own (the null device's numbers), so
// a mistake replaces nothing of the machine's.
TEST_F(OutputFile, PrivateCharacterDeviceNodeIsKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  Folder f;
  const fs::path node = f.dir / "lp0";
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  EXPECT_EQ(WriteOutputFile(node.string(), "^XA^XZ"), "");
  EXPECT_EQ(KindOf(node), S_IFCHR);
  EXPECT_EQ(f.Names(), std::vector<std::string>{"lp0"});
}

TEST_F(OutputFile, FifoWithAReaderGetsTheStream) {
  Folder f;
  const fs::path fifo = f.dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string stream(300000, 'z');  // more than a pipe holds at once
  std::string received;
  // The reader's end is open before the writer comes (the writer waits for
  // nobody), then read to the end on its own thread. A second writer end,
  // held until the writer is done, keeps the reader from seeing the end of
  // the stream before the writer has opened the FIFO.
  int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const int held = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK), 0);
  std::thread reader([&] {
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof(buffer))) > 0) received.append(buffer, n);
    ::close(fd);
  });
  const std::string failure = WriteOutputFile(fifo.string(), stream);
  ::close(held);
  reader.join();
  EXPECT_EQ(failure, "");
  EXPECT_EQ(received.size(), stream.size());
  EXPECT_EQ(KindOf(fifo), S_IFIFO);
}

TEST_F(OutputFile, FifoWithoutAReaderOrWithAClosedOneFails) {
  Folder f;
  const fs::path fifo = f.dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(WriteOutputFile(fifo.string(), "x"), "no process reads the FIFO");
  // The reader takes the first byte and leaves while the writer still has
  // most of a megabyte to write (a pipe holds far less): the writer gets
  // EPIPE. The reader waits for that byte (a second writer end, held, keeps
  // its read from ending early), so the writer has surely opened the FIFO
  // before the reader goes, however slow the machine.
  int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(readEnd, 0);
  const int held = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) & ~O_NONBLOCK), 0);
  std::thread closer([&] {
    char first;
    (void)::read(readEnd, &first, 1);
    ::close(readEnd);
  });
  EXPECT_EQ(WriteOutputFile(fifo.string(), std::string(1 << 20, 'x')), "Broken pipe");
  closer.join();
  ::close(held);
  EXPECT_EQ(KindOf(fifo), S_IFIFO);
}

TEST_F(OutputFile, SocketGetsTheStream) {
  Folder f;
  const fs::path path = f.dir / "sock";
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  std::string received;
  std::thread server([&] {
    int fd = ::accept(listener, nullptr, nullptr);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof(buffer))) > 0) received.append(buffer, n);
    ::close(fd);
  });
  EXPECT_EQ(WriteOutputFile(path.string(), "^XA^FDsocket^FS^XZ"), "");
  server.join();
  ::close(listener);
  EXPECT_EQ(received, "^XA^FDsocket^FS^XZ");
  EXPECT_EQ(KindOf(path), S_IFSOCK);
}

// A process killed at any moment of writing leaves the old file or the
// complete new one, and no temporary name.
TEST_F(OutputFile, KillDuringTheWriteLeavesNoStrayFile) {
  Folder f;
  const std::string out = (f.dir / "out.kovz").string();
  const std::string stream(48u << 20, 's');
  for (int delayMs : {0, 2, 10, 30, 80}) {
    pid_t pid = ::fork();
    if (pid == 0) {
      for (;;) WriteOutputFile(out, stream);
    }
    ASSERT_GT(pid, 0);
    ::usleep(static_cast<useconds_t>(delayMs) * 1000);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::vector<std::string> names = f.Names();
    EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"out.kovz"})
        << delayMs << " ms: " << names.size() << " names, first " << names[0];
    std::error_code ec;
    if (fs::exists(out, ec)) {
      EXPECT_EQ(fs::file_size(out, ec), stream.size()) << delayMs << " ms";
    }
  }
}

// A run killed between naming its new file and renaming it leaves a hidden
// name; the next write of the same file removes it, unless its process still
// runs.
TEST_F(OutputFile, NextWriteRemovesANameAKilledRunLeft) {
  Folder f;
  const pid_t ended = ::fork();
  if (ended == 0) _exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string out = (f.dir / "out.kovz").string();
  std::ofstream(out) << "old";
  const std::string stale = ".out.kovz.kovprint-" + std::to_string(ended);
  const std::string running = ".out.kovz.kovprint-" + std::to_string(::getppid());
  const std::string other = ".other.kovz.kovprint-" + std::to_string(ended);
  for (const std::string& name : {stale, running, other}) std::ofstream(f.dir / name) << "part";
  ASSERT_EQ(WriteOutputFile(out, "new"), "");
  EXPECT_EQ(ReadAll(out), "new");
  std::vector<std::string> want = {other, running, "out.kovz"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(f.Names(), want);
}

}  // namespace

namespace {

// The check before the work answers what the write after it would, for
// every kind of output, and makes nothing.
TEST_F(OutputFile, CheckBeforeTheWorkNamesWhatTheWriteWouldAndMakesNothing) {
  Folder f;
  fs::create_directory(f.dir / "sub");
  ASSERT_EQ(::mkfifo((f.dir / "fifo").c_str(), 0600), 0);
  std::ofstream(f.dir / "old.kovz") << "old";
  fs::create_symlink("none/x", f.dir / "dangling-into-nothing");
  const struct {
    std::string path;
    std::string reason;
  } rows[] = {
      /*0*/ {"-", ""},
      /*1*/ {(f.dir / "new.kovz").string(), ""},
      /*2*/ {(f.dir / "old.kovz").string(), ""},
      /*3*/ {"/dev/null", ""},
      /*4*/ {(f.dir / "missing" / "y.kovz").string(), "the folder " + (f.dir / "missing").string() + " does not exist"},
      /*5*/ {(f.dir / "old.kovz" / "y.kovz").string(), "Not a directory"},
      /*6*/ {(f.dir / "sub").string(), "a folder, not a file"},
      /*7*/ {(f.dir / "fifo").string(), "no process reads the FIFO"},
      /*8*/ {(f.dir / "dangling-into-nothing").string(), "the folder " + (f.dir / "none").string() + " does not exist"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(kovhost::CheckOutputFile(rows[i].path), rows[i].reason) << "row " << i;
    if (rows[i].path != "-") {
      EXPECT_EQ(WriteOutputFile(rows[i].path, "new"), rows[i].reason) << "row " << i;
    }
  }
  EXPECT_EQ(ReadAll(f.dir / "old.kovz"), "new");
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"dangling-into-nothing", "fifo", "new.kovz", "old.kovz", "sub"}));
  // A folder for pictures: there, or missing in a folder that is there.
  EXPECT_EQ(kovhost::CheckOutputFolder((f.dir / "sub").string()), "");
  EXPECT_EQ(kovhost::CheckOutputFolder((f.dir / "pictures").string()), "");
  EXPECT_EQ(kovhost::CheckOutputFolder((f.dir / "old.kovz").string()), "not a folder");
  EXPECT_EQ(kovhost::CheckOutputFolder((f.dir / "missing" / "pictures").string()),
            "the folder " + (f.dir / "missing").string() + " does not exist");
}

// The FIFO's reader found by the check is the one that gets the bytes,
// though the check and the write are apart (the work runs between them).
TEST_F(OutputFile, FifoCheckedWithAReaderKeepsItForTheWrite) {
  Folder f;
  const fs::path fifo = f.dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(readEnd, 0);
  ASSERT_EQ(kovhost::CheckOutputFile(fifo.string()), "");
  ASSERT_EQ(::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) & ~O_NONBLOCK), 0);
  EXPECT_EQ(WriteOutputFile(fifo.string(), "^XA^XZ"), "");
  // The write closed its end: the reader gets the bytes, then the end.
  std::string received;
  char buffer[64];
  for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
  ::close(readEnd);
  EXPECT_EQ(received, "^XA^XZ");
}

}  // namespace
