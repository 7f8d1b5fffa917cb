// The check a command makes before its first change: which stores of the
// machine (and which of the machine's own entries) it could not use, each
// with why, and a host folder reached as a drive.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/host_machine.h"
#include "platform/kernel/machine.h"
#include "tests/support/as_user.h"

namespace {

namespace fs = std::filesystem;
using kov::host::StoreCheck;
using kov::host::StoreTrouble;

// What a row plants at a path under the root (its folders made first).
enum class Plant { kFile, kFolder, kFifo, kLinkToFolder, kLinkToFile };

struct Planted {
  const char* path;  // under the root, '/' between names
  Plant plant;
};

void PlantAt(const std::string& root, const Planted& p) {
  const fs::path at = fs::path(root) / p.path;
  std::error_code ec;
  fs::create_directories(at.parent_path(), ec);
  fs::remove_all(at, ec);
  switch (p.plant) {
    case Plant::kFile:
      std::ofstream(at, std::ios::binary) << "kept\n";
      break;
    case Plant::kFolder:
      fs::create_directories(at, ec);
      break;
    case Plant::kFifo:
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << at;
      break;
    case Plant::kLinkToFolder:
      fs::create_directories(root + "/elsewhere", ec);
      fs::create_directory_symlink(root + "/elsewhere", at, ec);
      break;
    case Plant::kLinkToFile:
      std::ofstream(root + "/elsewhere.txt", std::ios::binary) << "kept\n";
      fs::create_symlink(root + "/elsewhere.txt", at, ec);
      break;
  }
  ASSERT_FALSE(ec) << at << ": " << ec.message();
}

// A trouble as a row expects it: "c/x/y" is the machine's "C:\x\y", any
// other path one under the root as the host names it.
struct Expected {
  const char* path;
  const char* why;
};

std::string Shown(const std::vector<StoreTrouble>& troubles) {
  std::string all;
  for (const StoreTrouble& t : troubles) all += kov::Utf16ToUtf8(t.path) + ": " + t.why + "\n";
  return all;
}

std::string ShownWindows(const std::string& root, const std::vector<Expected>& expected) {
  std::string all;
  for (const Expected& e : expected) {
    std::string path = e.path;
    if (path.rfind("c/", 0) == 0) {
      path = "C:\\" + path.substr(2);
      std::replace(path.begin(), path.end(), '/', '\\');
    } else {
      path = root + "/" + path;
    }
    all += path + ": " + e.why + "\n";
  }
  return all;
}

bool Noted(const std::string& hostPath) {
  const std::vector<kov::detail::UnreadableFile> noted = kov::detail::UnreadableFiles();
  return std::any_of(noted.begin(), noted.end(), [&](const auto& f) { return f.path == hostPath; });
}

// Each row plants what a store or a path of the check cannot be used as (or
// can), on a fresh machine, and gets exactly the troubles it names, first
// found first, each noted among the files that cannot be read.
TEST(HostMachine, UnusableStoresNamesEachStoreAndPathThatCannotBeUsed) {
  const struct {
    std::vector<Planted> plants;
    unsigned readWhole;
    unsigned locked;
    std::vector<const char16_t*> files, folders, filesBelow;
    const char16_t* ending;
    std::vector<Expected> troubles;
  } rows[] = {
      // Folders the run lists or writes into.
      /*0*/ {{{"c/Windows/Temp/in", Plant::kLinkToFolder}}, 0, 0, {}, {u"C:\\Windows\\Temp\\in"}, {}, u"",
             {{"c/Windows/Temp/in", "a link, not a folder"}}},
      /*1*/ {{}, 0, 0, {}, {u"C:\\Windows\\Temp\\in"}, {}, u"", {}},
      /*2*/ {{{"c/Windows/Temp/in", Plant::kFolder}}, 0, 0, {}, {u"C:\\Windows\\Temp\\in"}, {}, u"", {}},
      /*3*/ {{{"c/Windows/Temp/in", Plant::kFile}}, 0, 0, {}, {u"C:\\Windows\\Temp\\in"}, {}, u"",
             {{"c/Windows/Temp/in", "not a folder"}}},
      /*4*/ {{{"c/Windows/Temp/in", Plant::kFifo}}, 0, 0, {}, {u"C:\\Windows\\Temp\\in"}, {}, u"",
             {{"c/Windows/Temp/in", "not a folder"}}},
      /*5*/ {{{"c/Windows/Temp/in", Plant::kLinkToFolder}}, 0, 0, {}, {u"C:\\Windows\\Temp\\in\\deeper"}, {}, u"",
             {{"c/Windows/Temp/in/deeper", "a link on the way"}}},
      // Files the run reads or appends to.
      /*6*/ {{}, 0, 0, {u"C:\\Windows\\Temp\\f.ini"}, {}, {}, u"", {}},
      /*7*/ {{{"c/Windows/Temp/f.ini", Plant::kFile}}, 0, 0, {u"C:\\Windows\\Temp\\f.ini"}, {}, {}, u"", {}},
      /*8*/ {{{"c/Windows/Temp/f.ini", Plant::kFifo}}, 0, 0, {u"C:\\Windows\\Temp\\f.ini"}, {}, {}, u"",
             {{"c/Windows/Temp/f.ini", "not a regular file (a device, FIFO or socket)"}}},
      /*9*/ {{{"c/Windows/Temp/f.ini", Plant::kFolder}}, 0, 0, {u"C:\\Windows\\Temp\\f.ini"}, {}, {}, u"",
             {{"c/Windows/Temp/f.ini", "a folder, not a file"}}},
      // The same file twice is named once; folders before files.
      /*10*/ {{{"c/Windows/Temp/f.ini", Plant::kFifo}, {"c/Windows/Temp/in", Plant::kFile}}, 0, 0,
              {u"C:\\Windows\\Temp\\f.ini", u"C:\\Windows\\Temp\\F.INI"}, {u"C:\\Windows\\Temp\\in"}, {}, u"",
              {{"c/Windows/Temp/in", "not a folder"}, {"c/Windows/Temp/f.ini", "not a regular file (a device, FIFO or socket)"}}},
      // The lock files of the stores the run locks, each kind that is no
      // lock file; a missing one (the lock makes it) or a file is one.
      /*11*/ {{{"locks/spooler.lock", Plant::kFifo}}, 0, kov::host::kSpooler, {}, {}, {}, u"",
              {{"locks/spooler.lock", "not a regular file"}}},
      /*12*/ {{{"locks/spooler.lock", Plant::kLinkToFile}}, 0, kov::host::kSpooler, {}, {}, {}, u"",
              {{"locks/spooler.lock", "a link, not a lock file"}}},
      /*13*/ {{{"locks/spooler.lock", Plant::kFolder}}, 0, kov::host::kSpooler, {}, {}, {}, u"",
              {{"locks/spooler.lock", "a folder, not a lock file"}}},
      /*14*/ {{{"locks/spooler.lock", Plant::kFile}}, 0, kov::host::kSpooler, {}, {}, {}, u"", {}},
      /*15*/ {{{"locks/registry.lock", Plant::kFifo}}, 0, kov::host::kSpooler, {}, {}, {}, u"", {}},
      /*16*/ {{{"locks/forms.lock", Plant::kFifo}, {"locks/registry.lock", Plant::kFolder}}, 0, kov::host::kAllStores,
              {}, {}, {}, u"",
              {{"locks/registry.lock", "a folder, not a lock file"}, {"locks/forms.lock", "not a regular file"}}},
      // The stores without a lock take none.
      /*17*/ {{{"locks/services.lock", Plant::kFifo}, {"locks/inuse.lock", Plant::kFifo}}, 0,
              kov::host::kServices | kov::host::kInUse, {}, {}, {}, u"", {}},
      // A folder of locks reached by a link: no lock file is looked at
      // through it; nor is it looked at by a run that takes no lock.
      /*18*/ {{{"locks", Plant::kLinkToFolder}, {"elsewhere/spooler.lock", Plant::kFifo}}, 0, kov::host::kSpooler,
              {}, {}, {}, u"", {{"locks", "a link, not a folder"}}},
      /*19*/ {{{"locks", Plant::kLinkToFolder}}, kov::host::kRegistry, 0, {}, {}, {}, u"", {}},
      /*20*/ {{{"locks", Plant::kFile}}, 0, kov::host::kRegistry, {}, {}, {}, u"", {{"locks", "not a folder"}}},
      // The stores read whole: every file below their folder, in
      // subfolders too, but what a port received.
      /*21*/ {{{"registry/HKLM", Plant::kFifo}}, kov::host::kRegistry, 0, {}, {}, {}, u"",
              {{"registry/HKLM", "not a regular file (a device, FIFO or socket)"}}},
      /*22*/ {{{"registry/HKLM", Plant::kFifo}}, kov::host::kServices, 0, {}, {}, {}, u"", {}},
      /*23*/ {{{"spool/printers/P/settings", Plant::kFifo}, {"spool/sinks/port", Plant::kFifo}}, kov::host::kSpooler,
              0, {}, {}, {}, u"", {{"spool/printers/P/settings", "not a regular file (a device, FIFO or socket)"}}},
      /*24*/ {{{"spool/printers/P/sinks", Plant::kFifo}}, kov::host::kSpooler, 0, {}, {}, {}, u"",
              {{"spool/printers/P/sinks", "not a regular file (a device, FIFO or socket)"}}},
      /*25*/ {{{"services/S", Plant::kFifo}, {"inuse/a", Plant::kFifo}}, kov::host::kServices | kov::host::kInUse, 0,
              {}, {}, {}, u"", {{"services/S", "not a regular file (a device, FIFO or socket)"}, {"inuse/a", "not a regular file (a device, FIFO or socket)"}}},
      /*26*/ {{{"registry", Plant::kLinkToFolder}, {"elsewhere/HKLM", Plant::kFifo}}, kov::host::kRegistry, 0, {},
              {}, {}, u"", {{"registry", "Not a directory"}}},
      // Stores kept elsewhere have no folder of records to read here.
      /*27*/ {{{"c/Windows/Temp/x", Plant::kFifo}}, kov::host::kDrivers | kov::host::kProfiles | kov::host::kJobs |
                                                          kov::host::kForms,
              0, {}, {}, {}, u"", {}},
      // Files with an ending below folders, in any case, in subfolders.
      /*28*/ {{{"c/Windows/INF/a.INF", Plant::kFifo},
               {"c/Windows/INF/a.txt", Plant::kFifo},
               {"c/Windows/INF/nf", Plant::kFifo},
               {"c/Windows/INF/.inf", Plant::kFifo},
               {"c/Windows/INF/sub/b.inf", Plant::kFifo}},
              0, 0, {}, {}, {u"C:\\Windows\\INF"}, u".inf",
              {{"c/Windows/INF/.inf", "not a regular file (a device, FIFO or socket)"},
               {"c/Windows/INF/a.INF", "not a regular file (a device, FIFO or socket)"},
               {"c/Windows/INF/sub/b.inf", "not a regular file (a device, FIFO or socket)"}}},
      /*29*/ {{{"c/Windows/INF/a.txt", Plant::kFifo}}, 0, 0, {}, {}, {u"C:\\Windows\\INF"}, u"",
              {{"c/Windows/INF/a.txt", "not a regular file (a device, FIFO or socket)"}}},
      /*30*/ {{}, 0, 0, {}, {}, {u"C:\\Windows\\INF\\none"}, u".inf", {}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    kov::TestMachineRoot machine;
    for (const Planted& p : rows[i].plants) ASSERT_NO_FATAL_FAILURE(PlantAt(machine.Path(), p)) << "row " << i;
    StoreCheck check;
    check.readWhole = rows[i].readWhole;
    check.locked = rows[i].locked;
    for (const char16_t* f : rows[i].files) check.files.push_back(f);
    for (const char16_t* f : rows[i].folders) check.folders.push_back(f);
    for (const char16_t* f : rows[i].filesBelow) check.filesBelow.push_back(f);
    check.filesBelowEnding = rows[i].ending;
    const std::vector<StoreTrouble> troubles = kov::host::UnusableStores(check);
    std::string shown = Shown(troubles);
    // The walk of a folder lists names in no set order: what the walks
    // below folders find is compared in order of path.
    if (!rows[i].filesBelow.empty()) {
      std::vector<StoreTrouble> sorted = troubles;
      std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
      shown = Shown(sorted);
    }
    EXPECT_EQ(shown, ShownWindows(machine.Path(), rows[i].troubles)) << "row " << i;
    for (const StoreTrouble& t : troubles)
      EXPECT_TRUE(Noted(kov::HostPath(kov::Utf16ToUtf8(t.path)))) << "row " << i << " " << kov::Utf16ToUtf8(t.path);
  }
}

// The files this process found unusable before are answered again only when
// the check asks for them.
TEST(HostMachine, UnusableStoresAnswersEarlierTroublesWhenAsked) {
  kov::TestMachineRoot machine;
  const std::string earlier = machine.Path() + "/c/Windows/Temp/earlier.ini";
  kov::detail::NoteUnreadable(earlier, "found unreadable before");
  StoreCheck check;
  EXPECT_EQ(Shown(kov::host::UnusableStores(check)), "");
  check.earlier = true;
  const std::vector<StoreTrouble> troubles = kov::host::UnusableStores(check);
  EXPECT_NE(Shown(troubles).find("C:\\Windows\\Temp\\earlier.ini: found unreadable before\n"), std::string::npos)
      << Shown(troubles);
  // A trouble this check finds and one found before at the same path: named once.
  ASSERT_NO_FATAL_FAILURE(PlantAt(machine.Path(), {"c/Windows/Temp/earlier.ini", Plant::kFifo}));
  check.files = {u"C:\\Windows\\Temp\\earlier.ini"};
  const std::string shown = Shown(kov::host::UnusableStores(check));
  EXPECT_EQ(shown.find("earlier.ini"), shown.rfind("earlier.ini")) << shown;
  EXPECT_NE(shown.find("C:\\Windows\\Temp\\earlier.ini: not a regular file"), std::string::npos) << shown;
}

// A machine's own entries with something planted at one of them (a link, a
// FIFO, a folder where the machine keeps a file, a file where it keeps a
// folder): each is named, first found first; what a user keeps beside the
// machine in its root, and a name the layout leaves open, are not.
TEST(HostMachine, UnusableMachineNamesEachEntryOfTheWrongKind) {
  // A small machine with an entry of each kind where the layout keeps one.
  const std::vector<Planted> machineEntries = {
      {"versions.ini", Plant::kFile},
      {"registry/HKLM", Plant::kFile},
      {"spool/printers/P/settings", Plant::kFile},
      {"spool/sinks/port", Plant::kFile},
      {"spool/jobs/1", Plant::kFile},
      {"spool/forms", Plant::kFile},
      {"services/S", Plant::kFile},
      {"locks/spooler.lock", Plant::kFile},
      {"objects/o", Plant::kFile},
      {"devices/usb/1/id", Plant::kFile},
      {"inuse/a", Plant::kFile},
      {"processes/1", Plant::kFile},
      {"shell/s", Plant::kFile},
      {"c/Windows/system32/a.dll", Plant::kFile},
      {"c/Windows/system32/sub", Plant::kFolder},
      {"c/Windows/system32/plain", Plant::kFile},
      {"c/Windows/INF/a.inf", Plant::kFile},
      {"c/Windows/system32/DriverStore/FileRepository/d.inf_1/d.inf", Plant::kFile},
      {"c/Windows/system32/spool/drivers/x64/3/KOVZUI.DLL", Plant::kFile},
      {"c/Windows/system32/spool/drivers/x64/kovz.gpd", Plant::kFile},
      {"c/Users/Public/Documents/DrvLogSet/a.ini", Plant::kFile},
      {"c/Users/Public/Documents/DrvLogSet/P/log", Plant::kFile},
      {"c/kovprint/barcode-log/P/x.log", Plant::kFile},
      {"c/Program Files/Kov/app.exe", Plant::kFile},
      {"c/TAVRSetupLog/setup.log", Plant::kFile},
      // The user's own, beside the machine.
      {"notes", Plant::kFifo},
      {"d", Plant::kLinkToFolder},
      {"mine/x", Plant::kFifo},
  };
  const struct {
    std::vector<Planted> plants;
    std::vector<Expected> troubles;  // paths under the root
  } rows[] = {
      /*0*/ {{}, {}},
      /*1*/ {{{"registry", Plant::kLinkToFolder}}, {{"registry", "a link, and no link is followed in the machine"}}},
      /*2*/ {{{"c/Windows/Fonts/f.ttf", Plant::kLinkToFile}},
             {{"c/Windows/Fonts/f.ttf", "a link, and no link is followed in the machine"}}},
      /*3*/ {{{"locks/spooler.lock", Plant::kFifo}},
             {{"locks/spooler.lock", "not a regular file (a device, FIFO or socket)"}}},
      /*4*/ {{{"registry/HKLM", Plant::kFolder}}, {{"registry/HKLM", "a folder, not a file"}}},
      /*5*/ {{{"spool/printers", Plant::kFile}}, {{"spool/printers", "not a folder"}}},
      /*6*/ {{{"c/Windows/system32/x.DLL", Plant::kFolder}},
             {{"c/Windows/system32/x.DLL", "a folder, not a file"}}},
      /*7*/ {{{"c/Users/Public/Documents/DrvLogSet/.ini", Plant::kFolder}},
             {{"c/Users/Public/Documents/DrvLogSet/.ini", "a folder, not a file"}}},
      /*8*/ {{{"c/Users/Public/Documents/DrvLogSet/sub", Plant::kFile}},
             {{"c/Users/Public/Documents/DrvLogSet/sub", "not a folder"}}},
      /*9*/ {{{"launch.log", Plant::kFolder}}, {{"launch.log", "a folder, not a file"}}},
      /*10*/ {{{"devices/usb/1", Plant::kFile}}, {{"devices/usb/1", "not a folder"}}},
      /*11*/ {{{"spool/jobs/1", Plant::kFolder}, {"spool/x", Plant::kFolder}},
              {{"spool/jobs/1", "a folder, not a file"},
               {"spool/x", "a folder, not a file"}}},
      /*12*/ {{{"c/Windows/inf/x", Plant::kFolder}}, {{"c/Windows/inf/x", "a folder, not a file"}}},
      /*13*/ {{{"services/b", Plant::kFifo}, {"services/a", Plant::kLinkToFile}, {"c/x.sys", Plant::kFolder}},
              {{"c/x.sys", "a folder, not a file"},
               {"services/a", "a link, and no link is followed in the machine"},
               {"services/b", "not a regular file (a device, FIFO or socket)"}}},
      /*14*/ {{{"c/Windows/system32/spool/drivers/x64/3", Plant::kFile}},
              {{"c/Windows/system32/spool/drivers/x64/3", "not a folder"}}},
      /*15*/ {{{"c", Plant::kFile}}, {{"c", "not a folder"}}},
      /*16*/ {{{"c/Program Files (x86)/Kov", Plant::kFifo}},
              {{"c/Program Files (x86)/Kov", "not a folder"}}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    kov::TestMachineRoot machine;
    for (const Planted& p : machineEntries) ASSERT_NO_FATAL_FAILURE(PlantAt(machine.Path(), p)) << "row " << i;
    for (const Planted& p : rows[i].plants) ASSERT_NO_FATAL_FAILURE(PlantAt(machine.Path(), p)) << "row " << i;
    const std::vector<StoreTrouble> troubles = kov::host::UnusableMachine();
    std::string expected;
    for (const Expected& e : rows[i].troubles) expected += machine.Path() + "/" + e.path + ": " + e.why + "\n";
    EXPECT_EQ(Shown(troubles), expected) << "row " << i;
    for (const StoreTrouble& t : troubles)
      EXPECT_TRUE(Noted(kov::Utf16ToUtf8(t.path))) << "row " << i << " " << kov::Utf16ToUtf8(t.path);
  }
}

int OpenDescriptors() {
  int count = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    ++count;
  return count;
}

// A check many times over leaves no folder or file of it open.
TEST(HostMachine, ChecksLeaveNothingOpen) {
  kov::TestMachineRoot machine;
  for (const Planted& p : std::vector<Planted>{{"locks/spooler.lock", Plant::kFile},
                                               {"registry/HKLM", Plant::kFile},
                                               {"c/Windows/INF/a.inf", Plant::kFile},
                                               {"c/Windows/Temp/f.ini", Plant::kFile}})
    ASSERT_NO_FATAL_FAILURE(PlantAt(machine.Path(), p));
  StoreCheck check;
  check.readWhole = kov::host::kAllStores;
  check.locked = kov::host::kAllStores;
  check.folders = {u"C:\\Windows\\Temp"};
  check.files = {u"C:\\Windows\\Temp\\f.ini"};
  check.filesBelow = {u"C:\\Windows\\INF"};
  check.filesBelowEnding = u".inf";
  const int before = OpenDescriptors();
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(Shown(kov::host::UnusableStores(check)), "");
    EXPECT_EQ(Shown(kov::host::UnusableMachine()), "");
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// What check answers run as the user (in a child process, which becomes
// the user when that is not the test's own), as Shown lists it.
template <typename Check>
std::string AsUser(const as_user::User& user, Check check) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    if (user.drop && (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0))
      ::_exit(125);
    const std::string shown = Shown(check());
    const bool written = ::write(out[1], shown.data(), shown.size()) == static_cast<ssize_t>(shown.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(out[1]);
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the check did not run as the user";
  return shown;
}

// What the permissions keep the user from: a machine entry it may not read,
// a folder it may not write into or list, a root it may not write; a lock
// file it may not open to write, a folder of the check it may not list, a
// file or a store's record it may not read.
TEST(HostMachine, WhatTheUserMayNotReadOrWriteIsNamed) {
  const as_user::User user = as_user::Unprivileged({});
  if (!user.none.empty()) GTEST_SKIP() << user.none;
  const struct {
    const char* path;  // under the root; "" for the root itself
    Plant plant;
    fs::perms mode;
    bool machine;  // UnusableMachine, else UnusableStores of check
    unsigned readWhole, locked;
    std::vector<const char16_t*> files, folders;
    std::vector<Expected> troubles;
  } rows[] = {
      /*0*/ {"registry/HKLM", Plant::kFile, fs::perms::none, true, 0, 0, {}, {},
             {{"registry/HKLM", "Permission denied"}}},
      /*1*/ {"c/Windows/INF/a.inf", Plant::kFile, fs::perms::owner_write, true, 0, 0, {}, {},
             {{"c/Windows/INF/a.inf", "Permission denied"}}},
      /*2*/ {"spool/printers", Plant::kFolder, fs::perms::owner_read | fs::perms::owner_exec, true, 0, 0, {}, {},
             {{"spool/printers", "Permission denied"}}},
      /*3*/ {"spool/printers", Plant::kFolder, fs::perms::owner_write | fs::perms::owner_exec, true, 0, 0, {}, {},
             {{"spool/printers", "Permission denied"}}},
      /*4*/ {"", Plant::kFolder, fs::perms::owner_read | fs::perms::owner_exec, true, 0, 0, {}, {},
             {{"", "Permission denied"}}},
      /*5*/ {"locks/spooler.lock", Plant::kFile, fs::perms::owner_read, false, 0, kov::host::kSpooler, {}, {},
             {{"locks/spooler.lock", "Permission denied"}}},
      /*6*/ {"c/Windows/Temp/in", Plant::kFolder, fs::perms::none, false, 0, 0, {}, {u"C:\\Windows\\Temp\\in"},
             {{"c/Windows/Temp/in", "Permission denied"}}},
      /*7*/ {"c/Windows/Temp/f.ini", Plant::kFile, fs::perms::none, false, 0, 0, {u"C:\\Windows\\Temp\\f.ini"}, {},
             {{"c/Windows/Temp/f.ini", "Permission denied"}}},
      /*8*/ {"registry/HKLM", Plant::kFile, fs::perms::none, false, kov::host::kRegistry, 0, {}, {},
             {{"registry/HKLM", "Permission denied"}}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    kov::TestMachineRoot machine;
    const std::string at = rows[i].path[0] == '\0' ? machine.Path() : machine.Path() + "/" + rows[i].path;
    if (rows[i].path[0] != '\0') {
      ASSERT_NO_FATAL_FAILURE(PlantAt(machine.Path(), {rows[i].path, rows[i].plant})) << "row " << i;
    }
    ASSERT_TRUE(as_user::GiveTree(machine.Path(), user)) << "row " << i;
    std::error_code ec;
    fs::permissions(at, rows[i].mode, ec);
    ASSERT_FALSE(ec) << "row " << i;
    StoreCheck check;
    check.readWhole = rows[i].readWhole;
    check.locked = rows[i].locked;
    for (const char16_t* f : rows[i].files) check.files.push_back(f);
    for (const char16_t* f : rows[i].folders) check.folders.push_back(f);
    const std::string shown = rows[i].machine ? AsUser(user, [] { return kov::host::UnusableMachine(); })
                                              : AsUser(user, [&] { return kov::host::UnusableStores(check); });
    std::string expected;
    for (const Expected& e : rows[i].troubles) {
      const std::string path = e.path[0] == '\0' ? std::string() : std::string("/") + e.path;
      expected += (rows[i].machine ? machine.Path() + path : ShownWindows(machine.Path(), {{e.path, e.why}}));
      if (rows[i].machine) expected += std::string(": ") + e.why + "\n";
    }
    EXPECT_EQ(shown, expected) << "row " << i;
    fs::permissions(at, fs::perms::owner_all, ec);
  }
}

TEST(HostMachine, UnusableMachineWithoutARootIsEmpty) {
  const char* saved = std::getenv("KOV_ROOT");
  const std::string keep = saved ? saved : "";
  unsetenv("KOV_ROOT");
  EXPECT_TRUE(kov::host::UnusableMachine().empty());
  EXPECT_EQ(kov::host::MountFolderAsDrive("/tmp"), u"");
  if (saved) setenv("KOV_ROOT", keep.c_str(), 1);
}

// A host folder as a drive: the first free letter from D:, the same letter
// for the same folder, none taken by something else at its name.
TEST(HostMachine, MountFolderAsDriveTakesTheFirstFreeLetter) {
  kov::TestMachineRoot machine;
  const std::string one = machine.Path() + "/../" + fs::path(machine.Path()).filename().string() + "-one";
  const std::string two = machine.Path() + "-two";
  std::error_code ec;
  fs::create_directories(one, ec);
  fs::create_directories(two, ec);
  std::ofstream(machine.Path() + "/e", std::ios::binary) << "a file at e\n";
  EXPECT_EQ(kov::host::MountFolderAsDrive(one), u"D:\\");
  EXPECT_EQ(fs::read_symlink(machine.Path() + "/d", ec), fs::path(one).lexically_normal());
  EXPECT_EQ(kov::host::MountFolderAsDrive(two), u"F:\\");
  EXPECT_EQ(kov::host::MountFolderAsDrive(one), u"D:\\");
  EXPECT_EQ(kov::host::MountFolderAsDrive(two), u"F:\\");
  // Every letter to Z: taken: none left.
  for (char letter = 'g'; letter <= 'z'; ++letter) fs::create_directory(machine.Path() + "/" + letter, ec);
  EXPECT_EQ(kov::host::MountFolderAsDrive(machine.Path() + "-three"), u"");
  fs::remove(machine.Path() + "/z", ec);
  EXPECT_EQ(kov::host::MountFolderAsDrive(machine.Path() + "-three"), u"Z:\\");
  fs::remove_all(one, ec);
  fs::remove_all(two, ec);
}

}  // namespace
