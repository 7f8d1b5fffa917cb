// One kept machine root shared by many jobs and processes: a printer kept
// from an earlier job prints with the new job's driver, and eight processes
// printing and changing the root's stores at once give the same streams as
// each job alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/machine/machine_init.h"
#include "host/print/job.h"
#include "host/unidrv/job/driver_install.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/win.h"
#include "tests/host/run_together.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Folder {
  Folder() {
    dir = test_support::NewTempFolder("kovroot_test");
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  fs::path dir;
};

// Points this process's platform at a kept root for a while.
struct RootScope {
  explicit RootScope(const std::string& root) { ::setenv("KOV_ROOT", root.c_str(), 1); }
  ~RootScope() { ::unsetenv("KOV_ROOT"); }
};

// The exit code of a shell line (128 + N for a process ended by signal N).
int Shell(const std::string& line) {
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A machine in root as kovmachine init makes it: kovprint takes no other
// --root.
void InitRoot(const std::string& root) {
  fs::create_directories(root);
  RootScope scope(root);
  kovhost::InitMachine({});
}

// A job of one model; printer and driver names as given (empty: defaults).
std::string Job(const std::string& model, const std::string& printer,
                const std::string& driverName, const std::string& settings) {
  std::string text = "[Printer]\nDriver=" + model + "\n";
  if (!printer.empty()) text += "Name=" + printer + "\n";
  if (!driverName.empty()) text += "DriverName=" + driverName + "\n";
  text += "[Document]\nPaperWidthMm=50\nPaperLengthMm=30\n";
  if (!settings.empty()) text += "[Settings]\n" + settings + "\n";
  text += "[Page1]\nText1=10,10,30,@1,Label " + model + "\n";
  return text;
}

std::vector<uint8_t> RunIn(const std::string& jobText, const fs::path& dir, const std::string& root) {
  std::ofstream(dir / "job.ini", std::ios::binary) << jobText;
  kovhost::JobContents job = kovhost::ParseJobFile((dir / "job.ini").string());
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  options.machineRoot = root;
  return kovhost::RunJob(job, options).bytes;
}

// A machine made for one job gets the libraries a print loads; a kept root
// gets the whole driver, as an installer leaves it.
TEST(MachineRoot, FreshMachineGetsOnlyTheLibrariesPrintingLoads) {
  Folder runtime;
  for (const char* name : {"KOVZUNI.dll", "Rastrum.dll", "Zipwell.dll", "KOVZUI.dll", "Kelvo.dll",
                           "Quillet.dll", "Tranzo.dll", "TuUsbInt.dll", "kovz_label.gpd"})
    runtime.Write(name, "x");
  const struct {
    bool printOnly;
    std::string names;
  } rows[] = {
      /* 0*/ {true, "KOVZUNI.dll;Rastrum.dll;Zipwell.dll;"},
      /* 1*/ {false, "KOVZUI.dll;KOVZUNI.dll;Kelvo.dll;Quillet.dll;Rastrum.dll;Tranzo.dll;TuUsbInt.dll;"
                    "Zipwell.dll;"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    std::string names;
    for (const fs::path& p : kovhost::DriverLibraries(runtime.dir, rows[i].printOnly))
      names += p.filename().string() + ";";
    EXPECT_EQ(names, rows[i].names) << "row " << i;
  }
}

TEST(MachineRoot, KeptPrinterPrintsWithTheJobsDriver) {
  Folder f;
  const std::string root = (f.dir / "root").string();
  const std::string kovz = Job("TLX-R102(KOVZ)", "", "", "PIDX_bDarkness=12");
  const std::string kova = Job("TLX-R102(KOVA)", "", "", "");
  const std::vector<uint8_t> soloKovz = RunIn(kovz, f.dir, "");
  const std::vector<uint8_t> soloKova = RunIn(kova, f.dir, "");
  ASSERT_NE(soloKovz, soloKova);
  EXPECT_EQ(RunIn(kovz, f.dir, root), soloKovz);
  EXPECT_EQ(RunIn(kova, f.dir, root), soloKova) << "the kept printer is pointed at the KOVA driver";
  EXPECT_EQ(RunIn(kovz, f.dir, root), soloKovz) << "and back";
  // A registered driver name mapped to another model is mapped again.
  const std::string renamed = Job("TLX-R102(KOVA)", "Other", "Label Driver", "");
  const std::string renamedKovz = Job("TLX-R102(KOVZ)", "Other", "Label Driver", "PIDX_bDarkness=12");
  EXPECT_EQ(RunIn(renamed, f.dir, root), soloKova);
  EXPECT_EQ(RunIn(renamedKovz, f.dir, root), soloKovz);
  // The old driver's stored DEVMODE went with it: one printer folder, the
  // KOVZ driver's record.
  RootScope scope(root);
  HANDLE printer = nullptr;
  std::u16string name = u"KOV Label Printer";
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  std::vector<BYTE> buffer(8192);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed));
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pDriverName),
            u"TLX-R102(KOVZ)");
  ClosePrinter(printer);
}

// How many of a key's values the registry of this process's root holds; -1
// when the key is not there.
int ValuesThere(const std::u16string& key, std::initializer_list<const char16_t*> names) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return -1;
  int there = 0;
  for (const char16_t* name : names) {
    DWORD size = 0;
    if (RegQueryValueExW(h, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) ++there;
  }
  RegCloseKey(h);
  return there;
}

// A job that keeps a new printer records it and its driver in the registry
// whole: killed after any change of the machine, the run leaves each key
// with all its values or none, and the next run prints.
TEST(MachineRoot, ARunKilledAtAnyChangeLeavesTheRegistryKeysWhole) {
  Folder f;
  const std::string base = (f.dir / "base").string();
  InitRoot(base);
  const std::string job = f.Write("job.ini", Job("TLX-R102(KOVZ)", "Lab7", "", "")).string();
  const std::u16string printerKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\Lab7";
  const std::u16string driverKey =
      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\TLX-R102(KOVZ)";
  const auto run = [&](const std::string& root, const std::string& before) {
    return Shell(before + KOVPRINT_PATH + " --root " + root + " " + job + " -o " + root + "/out.kovz >/dev/null 2>&1");
  };
  int n = 1;
  for (; n < 200; ++n) {
    SCOPED_TRACE("killed after change " + std::to_string(n));
    const std::string root = (f.dir / ("killed" + std::to_string(n))).string();
    fs::copy(base, root, fs::copy_options::recursive);
    const int code = run(root, "KOV_KILL_AFTER_CHANGES=" + std::to_string(n) + " ");
    if (code == 0) break;  // the run made fewer changes: it finished
    ASSERT_EQ(code, 128 + SIGKILL);
    {
      RootScope scope(root);
      const int printer = ValuesThere(printerKey, {u"Name", u"Port", u"Printer Driver"});
      EXPECT_TRUE(printer == -1 || printer == 3) << printer << " of the printer's 3 values";
      const int driver = ValuesThere(driverKey, {u"Dependent Files", u"Data File"});
      EXPECT_TRUE(driver == -1 || driver == 2) << driver << " of the driver's 2 values";
    }
    EXPECT_EQ(run(root, ""), 0);
    fs::remove_all(root);
    if (HasFailure()) return;
  }
  EXPECT_GT(n, 10) << "the run made fewer changes than a driver and a printer take";
  EXPECT_LT(n, 200);
}

// What another program (the UI plug-in's host, the installer) does to the
// same root meanwhile: install a driver, add printers, store DEVMODEs, write
// profile entries and registry values.
bool ChangeTheStores(int worker) {
  for (int k = 0; k < 20; ++k) {
    std::u16string driver = u"Installed " + std::u16string(1, static_cast<char16_t>(u'A' + worker));
    if (!kov::InstallTestDriver(kov::kEnvironmentX64, driver, {{u"EXTRA.dll", "data"}})) return false;
    std::u16string printer = driver + u" " + std::u16string(1, static_cast<char16_t>(u'a' + k));
    if (!kov::AddTestPrinter(printer, driver, u"USB002:", {})) return false;
    HANDLE h = nullptr;
    if (!OpenPrinterW(printer.data(), &h, nullptr)) return false;
    DEVMODEW dm{};
    dm.dmSize = sizeof(dm);
    dm.dmCopies = static_cast<SHORT>(k + 1);
    PRINTER_INFO_9W info{&dm};
    const bool stored = SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&info), 0);
    ClosePrinter(h);
    if (!stored) return false;
    if (!kov::RegWriteDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KOV\\Tools", driver, static_cast<DWORD>(k)))
      return false;
    WritePrivateProfileStringA("Tools", "last", std::to_string(k).c_str(), "C:\\Windows\\kovtools.ini");
  }
  return true;
}

TEST(MachineRoot, EightProcessesMixingInstallsAndJobsGiveTheSoloStreams) {
  Folder f;
  const std::string root = (f.dir / "root").string();
  InitRoot(root);
  // Jobs on the default printer in both languages, a second printer, a
  // driver name mapped to a model, and settings of their own.
  const std::vector<std::string> jobs = {
      Job("TLX-R102(KOVZ)", "", "", "PIDX_bDarkness=12"),
      Job("TLX-R102(KOVA)", "", "", ""),
      Job("TLX-R102(KOVZ)", "Second", "", "PIDX_iCopies=3"),
      Job("TLX-R102(KOVA)", "Second", "KOVA Label", "PIDX_iCopies=2"),
      Job("TLX-R102(KOVZ)", "", "", "PIDX_bDarkness=20"),
      Job("TLX-R102(KOVA)", "Third", "", ""),
  };
  std::vector<std::string> solo;
  for (size_t j = 0; j < jobs.size(); ++j) {
    std::vector<uint8_t> bytes = RunIn(jobs[j], f.dir, "");
    solo.emplace_back(bytes.begin(), bytes.end());
    f.Write("job" + std::to_string(j) + ".ini", jobs[j]);
  }
  constexpr int kWorkers = 8;
  constexpr int kJobsEach = 6;
  std::vector<pid_t> children;
  for (int w = 0; w < kWorkers; ++w) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (w % 4 == 3) {  // two of eight change the stores as other programs would
        RootScope scope(root);
        _exit(ChangeTheStores(w) ? 0 : 10);
      }
      for (int k = 0; k < kJobsEach; ++k) {
        const size_t j = static_cast<size_t>(w + k) % jobs.size();
        const std::string out = (f.dir / ("out" + std::to_string(w) + "_" + std::to_string(k) +
                                          "_" + std::to_string(j)))
                                    .string();
        const std::string command = std::string(KOVPRINT_PATH) + " " +
                                    (f.dir / ("job" + std::to_string(j) + ".ini")).string() +
                                    " -o " + out + " --root " + root + " 2>>" +
                                    (f.dir / "errors.txt").string();
        int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(20 + k);
      }
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (size_t w = 0; w < children.size(); ++w) {
    int status = 0;
    ::waitpid(children[w], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "worker " << w << " status " << status << ": " << ReadAll(f.dir / "errors.txt");
  }
  int compared = 0;
  for (int w = 0; w < kWorkers; ++w)
    for (int k = 0; k < kJobsEach; ++k) {
      if (w % 4 == 3) continue;
      const size_t j = static_cast<size_t>(w + k) % jobs.size();
      const fs::path out = f.dir / ("out" + std::to_string(w) + "_" + std::to_string(k) + "_" +
                                    std::to_string(j));
      EXPECT_EQ(ReadAll(out), solo[j]) << "worker " << w << " job " << k << " (job " << j << ")";
      ++compared;
    }
  EXPECT_EQ(compared, 6 * kJobsEach);
  // Every change of the two store-changing workers is there.
  RootScope scope(root);
  for (int w : {3, 7})
    for (int k = 0; k < 20; ++k) {
      std::u16string printer = u"Installed " + std::u16string(1, static_cast<char16_t>(u'A' + w)) +
                               u" " + std::u16string(1, static_cast<char16_t>(u'a' + k));
      HANDLE h = nullptr;
      EXPECT_TRUE(OpenPrinterW(printer.data(), &h, nullptr)) << "worker " << w << " printer " << k;
      if (h) ClosePrinter(h);
    }
}

// Jobs with barcode fields are logged, so that a field whose data the encoder
// refuses is named in a warning; the log settings and the log library are the
// machine's. Eight processes printing such jobs, jobs with refused data and
// plain jobs on one root give each job's solo stream and warnings, and a
// user's own log settings are there afterwards as they were.
TEST(MachineRoot, EightProcessesPrintingLoggedJobsKeepTheirStreamsAndWarnings) {
  Folder f;
  const std::string root = (f.dir / "root").string();
  InitRoot(root);
  const std::string refused = std::string(300, 'A');
  auto job = [&](const std::string& printer, const std::string& model, const std::string& body) {
    return "[Printer]\nDriver=" + model + "\nName=" + printer +
           "\n[Document]\nPaperWidthMm=50\nPaperLengthMm=30\n[Page1]\n" + body;
  };
  const std::vector<std::string> jobs = {
      job("P0", "TLX-R102(KOVZ)", "Text1=10,10,40,#CODE128," + refused + "\nText2=10,100,40,#CODE128,OK0\n"),
      job("P1", "TLX-R102(KOVZ)", "Text1=10,100,40,#CODE128,OK1\n"),
      job("P2", "TLX-R102(KOVA)", "Text1=10,10,40,#CODE128,abc\x01\nText2=10,100,40,#EAN13,abc\n"),
      job("P3", "TLX-R102(KOVZ)", "Text1=10,10,30,@1,Plain\n"),
  };
  auto run = [&](size_t j, const std::string& out, const std::string& rootArg) {
    const std::string command = std::string(KOVPRINT_PATH) + " " +
                                (f.dir / ("job" + std::to_string(j) + ".ini")).string() + " -o " +
                                out + rootArg + " 2>" + out + ".err";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  };
  std::vector<std::string> solo, soloErrors;
  for (size_t j = 0; j < jobs.size(); ++j) {
    f.Write("job" + std::to_string(j) + ".ini", jobs[j]);
    const std::string out = (f.dir / ("solo" + std::to_string(j))).string();
    ASSERT_EQ(run(j, out, ""), 0) << "job " << j;
    solo.push_back(ReadAll(out));
    soloErrors.push_back(ReadAll(out + ".err"));
  }
  ASSERT_NE(soloErrors[0].find("refused its data"), std::string::npos) << soloErrors[0];
  ASSERT_NE(soloErrors[2].find("refused its data"), std::string::npos) << soloErrors[2];
  ASSERT_EQ(soloErrors[1] + soloErrors[3], "");
  // A first job on the root, and a user's log settings in it (logging
  // switched off for another driver name).
  ASSERT_EQ(run(3, (f.dir / "first").string(), " --root " + root), 0);
  std::string settings;
  {
    RootScope scope(root);
    const char kFolder[] = "C:\\Users\\Public\\Documents\\DrvLogSet";
    ASSERT_TRUE(kov::EnsureWindowsDirectory(kFolder));
    settings = kov::HostPath(std::string(kFolder) + "\\DrvLogSet.ini");
  }
  const std::string settingsBefore = "[DrvLog]\r\nlogpath=C:\\mylogs\r\ndrvName=Other\r\n";
  f.Write("settings", settingsBefore);
  fs::copy_file(f.dir / "settings", settings);
  constexpr int kWorkers = 8;
  constexpr int kJobsEach = 4;
  std::vector<pid_t> children;
  for (int w = 0; w < kWorkers; ++w) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (int k = 0; k < kJobsEach; ++k) {
        const size_t j = static_cast<size_t>(w + k) % jobs.size();
        const std::string out = (f.dir / ("out" + std::to_string(w) + "_" + std::to_string(k))).string();
        const int rc = run(j, out, " --root " + root);
        if (rc != 0) _exit(rc > 100 ? 100 : 20 + k);
      }
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (size_t w = 0; w < children.size(); ++w) {
    int status = 0;
    ::waitpid(children[w], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << w << " status " << status;
  }
  for (int w = 0; w < kWorkers; ++w)
    for (int k = 0; k < kJobsEach; ++k) {
      const size_t j = static_cast<size_t>(w + k) % jobs.size();
      const fs::path out = f.dir / ("out" + std::to_string(w) + "_" + std::to_string(k));
      EXPECT_EQ(ReadAll(out), solo[j]) << "worker " << w << " job " << j;
      // A job that waited for another's printer says so; its warnings are the solo run's.
      std::string err = ReadAll(out.string() + ".err");
      while (err.rfind("kovprint: waiting for the lock ", 0) == 0) err.erase(0, err.find('\n') + 1);
      EXPECT_EQ(err, soloErrors[j]) << "worker " << w << " job " << j;
    }
  EXPECT_EQ(ReadAll(settings), settingsBefore);
}

}  // namespace

namespace {

// The files named name anywhere under folder.
std::vector<std::string> FilesNamed(const fs::path& folder, const std::string& name) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename() == name) found.push_back(it->path().lexically_relative(folder).string());
  return found;
}

// A job with barcode fonts has the plug-in log into a folder of kovprint's
// own meanwhile, replacing the machine's log settings. Killed at any of its
// changes, it leaves nothing that outlives it: the next job (a plain one)
// finds the user's settings as they were (or none, as there were none) and
// logs nowhere.
TEST(MachineRoot, AJobKilledWhileItLoggedForItselfLeavesTheNextJobTheUsersLogSettings) {
  Folder f;
  const std::string base = (f.dir / "base").string();
  InitRoot(base);
  const fs::path barcode = f.Write("barcode.ini", "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nPaperWidthMm=50\n"
                                                  "PaperLengthMm=30\n[Page1]\nText1=10,10,40,#CODE128,OK123\n");
  const fs::path plain = f.Write("plain.ini", Job("TLX-R102(KOVZ)", "", "", ""));
  const std::string kovprint = std::string(KOVPRINT_PATH) + " --root ";
  // The driver installed first, so the kills fall on the job's own changes.
  ASSERT_EQ(Shell(kovprint + base + " " + plain.string() + " -o " + (f.dir / "first").string()), 0);
  const std::string settingsFile = "c/Users/Public/Documents/DrvLogSet/DrvLogSet.ini";
  const struct {
    bool had;
    std::string settings;
  } rows[] = {
      /*0*/ {false, ""},
      /*1*/ {true, "[DrvLog]\r\nlogpath=C:\\mylogs\r\ndrvName=Other\r\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    bool ended = false;
    for (int kill = 1; kill < 100 && !ended; ++kill) {
      const std::string root = (f.dir / "root").string();
      fs::remove_all(root);
      ASSERT_EQ(Shell("cp -a " + base + " " + root), 0);
      if (rows[i].had) {
        fs::create_directories(fs::path(root + "/" + settingsFile).parent_path());
        std::ofstream(root + "/" + settingsFile, std::ios::binary) << rows[i].settings;
      }
      const int code = Shell("KOV_KILL_AFTER_CHANGES=" + std::to_string(kill) + " " + kovprint + root + " " +
                             barcode.string() + " -o " + (f.dir / "out").string() + " 2>/dev/null");
      ended = code == 0;
      ASSERT_TRUE(ended || code == 128 + SIGKILL) << "row " << i << ", killed at change " << kill << ": " << code;
      ASSERT_EQ(Shell(kovprint + root + " " + plain.string() + " -o " + (f.dir / "next").string()), 0)
          << "row " << i << ", killed at change " << kill;
      const std::string where = "row " + std::to_string(i) + ", killed at change " + std::to_string(kill);
      EXPECT_EQ(fs::exists(root + "/" + settingsFile), rows[i].had) << where;
      EXPECT_EQ(ReadAll(root + "/" + settingsFile), rows[i].settings) << where;
      EXPECT_EQ(FilesNamed(root, "DrvLog.log"), std::vector<std::string>{}) << where;
      EXPECT_EQ(FilesNamed(root, "KeptDrvLogSet.ini"), std::vector<std::string>{}) << where;
    }
    EXPECT_TRUE(ended) << "row " << i << ": the job never ran to its end";
  }
}

}  // namespace

namespace {

// A job without --root runs on a machine of its own under /dev/shm. One
// killed mid-run leaves its machine there; the next run removes it and the
// machines of other dead runs, never through a link, and leaves a live
// run's machine (held by its owner, a run stopped mid-way among them), a
// link named like a machine and the folders of other programs. Run where /dev/shm is a fresh file system of
// the test's own (a mount namespace), so no other test's runs meet it.
TEST(MachineRoot, TheNextRunRemovesTheMachineAKilledRunLeftAndNoLiveOne) {
  Folder f;
  const fs::path job = f.Write("job.ini", Job("TLX-R102(KOVZ)", "", "", ""));
  const fs::path outside = f.Write("outside.txt", "kept");
  const fs::path report = f.dir / "report.txt";
  const std::string kovprint = std::string(KOVPRINT_PATH) + " " + job.string() + " -o " + (f.dir / "out").string();
  const int code = small_disk::RunOnSmallDisk("/dev/shm", 512u << 20, [&] {
    const fs::path shm = "/dev/shm";
    // A dead run's machine, with a link out of it, a FIFO and a folder.
    fs::create_directories(shm / "kovprint.dead01/c/Windows");
    std::ofstream(shm / "kovprint.dead01/machine.ini") << "x";
    fs::create_symlink(outside, shm / "kovprint.dead01/c/out.txt");
    fs::create_directory_symlink(f.dir, shm / "kovprint.dead01/c/folder");
    ::mkfifo((shm / "kovprint.dead01/fifo").c_str(), 0600);
    // A live run's machine: held, as its owner holds it.
    fs::create_directories(shm / "kovprint.live01/c");
    std::ofstream(shm / "kovprint.live01/machine.ini") << "live";
    const int held = ::open((shm / "kovprint.live01").c_str(), O_RDONLY | O_DIRECTORY);
    if (held < 0 || ::flock(held, LOCK_EX | LOCK_NB) != 0) return 125;
    fs::create_directory_symlink(f.dir, shm / "kovprint.link01");
    fs::create_directories(shm / "other.abcdef");
    // The planted names, and how many machines of runs beside them.
    const auto machines = [&] {
      std::vector<std::string> names;
      int runs = 0;
      for (const auto& e : fs::directory_iterator(shm)) {
        const std::string n = e.path().filename().string();
        const bool planted = n == "kovprint.dead01" || n == "kovprint.live01" || n == "kovprint.link01";
        if (n.rfind("kovprint.", 0) == 0 && !planted) ++runs;
        else names.push_back(n);
      }
      std::sort(names.begin(), names.end());
      std::string text = std::to_string(runs) + " of runs;";
      for (const std::string& n : names) text += " " + n;
      return text;
    };
    std::ofstream out(report);
    const int killed = Shell("KOV_KILL_AFTER_CHANGES=10 " + kovprint + " 2>/dev/null");  // mid-run
    out << "killed: " << killed << ", left: " << machines() << "\n";
    const int next = Shell(kovprint);
    out << "next: " << next << ", left: " << machines() << "\n";
    out << "live: " << ReadAll(shm / "kovprint.live01/machine.ini") << ", outside: " << ReadAll(outside)
        << ", the job's folder: " << fs::exists(job) << "\n";
    // A run stopped mid-way while another starts: the other leaves the
    // stopped run's machine, which then ends as it would alone.
    bool paused = false;
    const std::vector<int> codes = host_test::RunWithFirstPaused(
        kovprint + "a", kovprint + "b", "after spool/forms.txt", nullptr, &paused);
    out << "paused: " << paused << ", exits " << codes[0] << " " << codes[1] << ", same stream: "
        << (ReadAll(f.dir / "outa") == ReadAll(f.dir / "out") && ReadAll(f.dir / "outb") == ReadAll(f.dir / "out"))
        << ", left: " << machines() << "\n";
    return 0;
  });
  if (code < 0) GTEST_SKIP() << "no mount namespace can be had here";
  ASSERT_EQ(code, 0);
  EXPECT_EQ(ReadAll(report),
            "killed: 137, left: 1 of runs; kovprint.link01 kovprint.live01 other.abcdef\n"
            "next: 0, left: 0 of runs; kovprint.link01 kovprint.live01 other.abcdef\n"
            "live: live, outside: kept, the job's folder: 1\n"
            "paused: 1, exits 0 0, same stream: 1, left: 0 of runs; kovprint.link01 kovprint.live01 other.abcdef\n");
}

}  // namespace
