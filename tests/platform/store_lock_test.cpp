// The stores of one machine root shared by several processes: every
// read-modify-write of the registry, the spooler's printers and the profile
// files keeps the other processes' changes, and replaced files leave no
// temporary behind.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/host_io.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/spooler.h"
#include "platform/win.h"

namespace {

constexpr int kProcesses = 8;
constexpr int kChangesEach = 25;

// Runs work(i) in kProcesses child processes at once; true when every child
// reported success.
bool InChildren(const std::function<bool(int)>& work) {
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    pid_t pid = fork();
    if (pid == 0) _exit(work(i) ? 0 : 1);
    if (pid < 0) return false;
    children.push_back(pid);
  }
  bool ok = true;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return ok;
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Names in the folder tree that are neither the store's files nor lock files.
std::vector<std::string> Temporaries(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.path().filename().string().find(".tmp") != std::string::npos)
      found.push_back(e.path().string());
  return found;
}

TEST(StoreLockTest, ConcurrentRegistryWritesAreAllKept) {
  kov::TestMachineRoot root;
  ASSERT_TRUE(InChildren([](int i) {
    for (int k = 0; k < kChangesEach; ++k) {
      std::u16string key = u"SOFTWARE\\KOV\\P" + U16(std::to_string(i));
      if (!kov::RegWriteDword(HKEY_LOCAL_MACHINE, key, U16("V" + std::to_string(k)),
                              static_cast<DWORD>(i * 1000 + k)))
        return false;
    }
    return true;
  }));
  for (int i = 0; i < kProcesses; ++i) {
    std::u16string key = u"SOFTWARE\\KOV\\P" + U16(std::to_string(i));
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS) << i;
    for (int k = 0; k < kChangesEach; ++k) {
      DWORD value = 0, size = sizeof(value), type = 0;
      std::u16string name = U16("V" + std::to_string(k));
      ASSERT_EQ(RegQueryValueExW(h, name.c_str(), nullptr, &type,
                                 reinterpret_cast<LPBYTE>(&value), &size),
                ERROR_SUCCESS)
          << "process " << i << " value " << k;
      EXPECT_EQ(value, static_cast<DWORD>(i * 1000 + k));
    }
    RegCloseKey(h);
  }
  EXPECT_TRUE(Temporaries(root.Path()).empty());
}

TEST(StoreLockTest, ConcurrentProfileWritesAreAllKept) {
  kov::TestMachineRoot root;
  ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\conf"));
  ASSERT_TRUE(InChildren([](int i) {
    for (int k = 0; k < kChangesEach; ++k) {
      std::string app = "S" + std::to_string(i), key = "K" + std::to_string(k);
      if (!WritePrivateProfileStringA(app.c_str(), key.c_str(), std::to_string(k).c_str(),
                                      "C:\\conf\\shared.ini"))
        return false;
    }
    return true;
  }));
  for (int i = 0; i < kProcesses; ++i)
    for (int k = 0; k < kChangesEach; ++k) {
      std::string app = "S" + std::to_string(i), key = "K" + std::to_string(k);
      char value[16] = {};
      GetPrivateProfileStringA(app.c_str(), key.c_str(), "", value, sizeof(value),
                               "C:\\conf\\shared.ini");
      EXPECT_EQ(std::string(value), std::to_string(k)) << "process " << i << " key " << k;
    }
  EXPECT_TRUE(Temporaries(root.Path()).empty());
}

TEST(StoreLockTest, ConcurrentPrinterAddsAndSettingsAreAllKept) {
  kov::TestMachineRoot root;
  ASSERT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX64, u"Drv", {{u"a.dll", "x"}}));
  ASSERT_TRUE(InChildren([](int i) {
    std::u16string name = u"Printer " + U16(std::to_string(i));
    if (!kov::AddTestPrinter(name, u"Drv", u"USB001:", {})) return false;
    // Adding the same printer again from every process: exactly one wins.
    kov::AddTestPrinter(u"Shared", u"Drv", u"USB001:", {});
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return false;
    DEVMODEW dm{};
    dm.dmSize = sizeof(dm);
    dm.dmCopies = static_cast<SHORT>(i + 1);
    for (int k = 0; k < kChangesEach; ++k) {
      PRINTER_INFO_9W info{&dm};
      if (!SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&info), 0)) return false;
    }
    ClosePrinter(h);
    return true;
  }));
  int shared = 0;
  for (const auto& e : std::filesystem::directory_iterator(root.Path() + "/spool/printers")) {
    std::string ini;
    ASSERT_TRUE(kov::detail::ReadWholeFile(e.path().string() + "/printer.ini", &ini));
    if (ini.find("Name=Shared\n") != std::string::npos) ++shared;
  }
  EXPECT_EQ(shared, 1);
  for (int i = 0; i < kProcesses; ++i) {
    std::u16string name = u"Printer " + U16(std::to_string(i));
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr)) << i;
    std::vector<BYTE> buffer(4096);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterW(h, 9, buffer.data(), static_cast<DWORD>(buffer.size()), &needed));
    const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_9W*>(buffer.data())->pDevMode;
    ASSERT_NE(dm, nullptr);
    EXPECT_EQ(dm->dmCopies, i + 1);
    ClosePrinter(h);
  }
  EXPECT_TRUE(Temporaries(root.Path()).empty());
}

TEST(StoreLockTest, ReplacedFileHasTheNewBytesAndNoTemporary) {
  kov::TestMachineRoot root;
  const std::string path = root.Path() + "/file.bin";
  ASSERT_TRUE(kov::detail::WriteFileAtomic(path, "old"));
  ASSERT_TRUE(kov::detail::WriteFileAtomic(path, std::string(100000, 'n')));
  std::string read;
  ASSERT_TRUE(kov::detail::ReadWholeFile(path, &read));
  EXPECT_EQ(read, std::string(100000, 'n'));
  EXPECT_FALSE(kov::detail::WriteFileAtomic(root.Path() + "/missing/file.bin", "x"));
  EXPECT_TRUE(Temporaries(root.Path()).empty());
}

// A process killed while it writes a store file leaves no part of the file.
// Killed in the moment between naming its temporary and the rename, it
// leaves the temporary, which the next process writing into the machine
// removes (the rule below, StaleTemporariesOfEndedProcessesAreRemoved).
TEST(StoreLockTest, KillDuringWriteLeavesNoStrayFile) {
  kov::TestMachineRoot root;
  const std::string path = root.Path() + "/big.bin";
  const std::string big(32u << 20, 'b');
  for (int delayMs : {1, 5, 20, 60}) {
    pid_t pid = fork();
    if (pid == 0) {
      for (;;) kov::detail::WriteFileAtomic(path, big);
    }
    ASSERT_GT(pid, 0);
    usleep(static_cast<useconds_t>(delayMs) * 1000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
      EXPECT_EQ(std::filesystem::file_size(path, ec), big.size()) << delayMs << " ms";
    }
    kov::detail::RemoveStaleTemporaries(root.Path(), "", ".tmp", true);
    EXPECT_TRUE(Temporaries(root.Path()).empty()) << delayMs << " ms";
  }
}

// A lock file that cannot be taken (a FIFO, a link, a folder at its name):
// the call that needed it fails with the system's error, the store is left
// as it was, the lock file is named among the refused writes; with the lock
// file back, the same call goes through.
TEST(StoreLockTest, ALockThatCannotBeTakenFailsTheCallAndChangesNothing) {
  kov::TestMachineRoot root;
  ASSERT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX64, u"Drv", {{u"a.dll", "x"}}));
  ASSERT_TRUE(kov::AddTestPrinter(u"P", u"Drv", u"USB001:", {}));
  ASSERT_TRUE(kov::RegWriteDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KOV", u"V", 1));
  // Each call changes its store; its result is the system's error code.
  const struct {
    const char* store;
    std::function<DWORD()> call;
    std::string changed;  // the store's file the call would change
  } rows[] = {
      /*0*/ {"registry",
             [] {
               DWORD v = 2;
               HKEY h = nullptr;
               LSTATUS rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KOV", 0, KEY_ALL_ACCESS, &h);
               if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
               rc = RegSetValueExW(h, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
               RegCloseKey(h);
               return static_cast<DWORD>(rc);
             },
             "registry/HKLM.reg"},
      /*1*/ {"spooler",
             [] {
               HANDLE h = nullptr;
               std::u16string name = u"P";
               if (!OpenPrinterW(name.data(), &h, nullptr)) return GetLastError();
               DEVMODEW dm{};
               dm.dmSize = sizeof dm;
               dm.dmCopies = 5;
               PRINTER_INFO_9W info{&dm};
               const BOOL ok = SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&info), 0);
               const DWORD error = ok ? 0 : GetLastError();
               ClosePrinter(h);
               return error;
             },
             "spool/printers/1/devmode_user.bin"},
      /*2*/ {"forms",
             [] {
               HANDLE h = nullptr;
               std::u16string name = u"P", form = u"Label 50x30";
               if (!OpenPrinterW(name.data(), &h, nullptr)) return GetLastError();
               FORM_INFO_1W info{};
               info.pName = form.data();
               info.Size = {50000, 30000};
               info.ImageableArea = {0, 0, 50000, 30000};
               const BOOL ok = AddFormW(h, 1, reinterpret_cast<LPBYTE>(&info));
               const DWORD error = ok ? 0 : GetLastError();
               ClosePrinter(h);
               return error;
             },
             "spool/forms.txt"},
  };
  const std::filesystem::path locks = root.Path() + "/locks";
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::filesystem::path lock = locks / (std::string(rows[i].store) + ".lock");
    for (int kind = 0; kind < 3; ++kind) {
      std::filesystem::create_directories(locks);
      std::filesystem::remove(lock);
      if (kind == 0) {
        ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
      } else if (kind == 1) {
        std::filesystem::create_symlink("/dev/zero", lock);
      } else {
        std::filesystem::create_directory(lock);
      }
      std::string before;
      kov::detail::ReadWholeFile(root.Path() + "/" + rows[i].changed, &before);
      EXPECT_EQ(rows[i].call(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "row " << i << " kind " << kind;
      std::string after;
      kov::detail::ReadWholeFile(root.Path() + "/" + rows[i].changed, &after);
      EXPECT_EQ(after, before) << "row " << i << " kind " << kind;
      bool named = false;
      for (const auto& f : kov::detail::RefusedWrites()) named = named || std::filesystem::path(f.path) == lock;
      EXPECT_TRUE(named) << "row " << i << " kind " << kind;
      std::filesystem::remove(lock);
    }
    EXPECT_EQ(rows[i].call(), 0u) << "row " << i << " with its lock file back";
  }
}

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Names a writer killed between naming and renaming left go; those of
// running processes and names of another form stay.
TEST(StoreLockTest, StaleTemporariesOfEndedProcessesAreRemoved) {
  kov::TestMachineRoot root;
  const std::string dead = std::to_string(EndedProcess());
  const std::string live = std::to_string(getppid());
  const struct {
    std::string name;
    bool removed;
  } rows[] = {
      /* 0*/ {"KOVZUNI.dll.tmp" + dead + "_0", true},
      /* 1*/ {"KOVZUNI.dll.tmp" + dead + "_17", true},
      /* 2*/ {"KOVZUNI.dll.tmp" + live + "_0", false},  // a write in progress
      /* 3*/ {"notes.tmp" + dead, false},                // no counter: not ours
      /* 4*/ {"KOVZUNI.dll.tmp" + dead + "_", false},
      /* 5*/ {"KOVZUNI.dll.tmp" + dead + "_1x", false},
      /* 6*/ {"KOVZUNI.dll.tmp_0", false},
      /* 7*/ {"KOVZUNI.dll", false},
  };
  for (const auto& r : rows) ASSERT_TRUE(kov::detail::WriteFileAtomic(root.Path() + "/" + r.name, "x"));
  kov::detail::RemoveStaleTemporaries(root.Path(), "", ".tmp", true);
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(std::filesystem::exists(root.Path() + "/" + rows[i].name), !rows[i].removed) << "row " << i;
}

// The first write into a machine removes the temporaries dead writers left
// anywhere in it, and nothing else named like one: a FIFO, a link, a live
// writer's file stay. Both where the file system's listing gives each
// entry's type and where (as on some) it gives none.
TEST(StoreLockTest, TheFirstWriteSweepsOnlyDeadWritersFilesWhetherTheListingGivesTypesOrNot) {
  const std::string dead = std::to_string(EndedProcess());
  const std::string live = std::to_string(getppid());
  const struct {
    std::string name;  // under c/a
    char what;         // f a file, p a FIFO, l a link to a file outside
    bool removed;
  } rows[] = {
      /*0*/ {"KOVZ.INI.tmp" + dead + "_0", 'f', true},
      /*1*/ {"sub/deeper/x.ini.tmp" + dead + "_3", 'f', true},
      /*2*/ {"fifo.tmp" + dead + "_0", 'p', false},
      /*3*/ {"link.tmp" + dead + "_0", 'l', false},
      /*4*/ {"KOVZ.INI.tmp" + live + "_0", 'f', false},
  };
  const char* const saved = std::getenv("KOV_ROOT");
  const std::string savedRoot = saved != nullptr ? saved : "";
  for (const bool withoutTypes : {false, true}) {
    kov::detail::ListWithoutEntryTypes(withoutTypes);
    // A new machine root, planted before this process writes into it.
    const std::string root = kov::MakeTemporaryFolder("sweep");
    ASSERT_FALSE(root.empty());
    const std::string folder = root + "/c/a/", outside = root + ".kept";
    std::ofstream(outside) << "kept";
    for (const auto& r : rows) {
      std::filesystem::create_directories(std::filesystem::path(folder + r.name).parent_path());
      if (r.what == 'f') std::ofstream(folder + r.name) << "x";
      if (r.what == 'l') std::filesystem::create_symlink(outside, folder + r.name);
      if (r.what == 'p') {
        ASSERT_EQ(::mkfifo((folder + r.name).c_str(), 0600), 0);
      }
    }
    ::setenv("KOV_ROOT", root.c_str(), 1);
    EXPECT_TRUE(kov::detail::WriteFileAtomic(root + "/c/written.txt", "x"));
    for (size_t i = 0; i < std::size(rows); ++i)
      EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(folder + rows[i].name)), !rows[i].removed)
          << (withoutTypes ? "without types, " : "with types, ") << "row " << i;
    EXPECT_TRUE(std::filesystem::exists(outside));
    std::filesystem::remove_all(root);
    std::filesystem::remove(outside);
  }
  kov::detail::ListWithoutEntryTypes(false);
  if (saved != nullptr)
    ::setenv("KOV_ROOT", savedRoot.c_str(), 1);
  else
    ::unsetenv("KOV_ROOT");
}

}  // namespace
