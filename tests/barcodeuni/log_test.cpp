// The diagnostic log: when it starts (settings file, driver name, date, log
// folder), what reaches the log library, the bitmap dump names and files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "barcode/barcodeuni/drv_log.h"
#include "platform/base/host_io.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/spooler/spooler.h"
#include "platform/base/strings.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr char kSettings[] = "C:\\Users\\Public\\Documents\\DrvLogSet\\DrvLogSet.ini";

// A machine with printer "P" on driver "D" and the log library in place.
class LogMachine {
 public:
  LogMachine() {
    kov::EnsureWindowsDirectory("C:\\Users\\Public\\Documents\\DrvLogSet\\x64");
    std::filesystem::copy_file(
        std::string(KOV_RUNTIME_DIR) + "/Quillet.dll",
        root.Host("C:\\Users\\Public\\Documents\\DrvLogSet\\x64\\Quillet.dll"));
    kov::InstallTestDriver(kov::kEnvironmentX64, u"D", {{u"dummy.txt", "x"}});
    kov::AddTestPrinter(u"P", u"D", u"USB001:", {});
    std::u16string name = u"P";
    OpenPrinterW(name.data(), &devobj.hPrinter, nullptr);
  }
  ~LogMachine() { ClosePrinter(devobj.hPrinter); }

  // Rewrites the settings file with the given "DrvLog" keys (null: none).
  void Settings(const char* drvName, const char* logDate, const std::string& logPath) {
    std::ofstream(root.Host(kSettings), std::ios::trunc) << "[DrvLog]\r\n";
    if (drvName) WritePrivateProfileStringA("DrvLog", "drvName", drvName, kSettings);
    if (logDate) WritePrivateProfileStringA("DrvLog", "logDate", logDate, kSettings);
    WritePrivateProfileStringA("DrvLog", "logpath", logPath.c_str(), kSettings);
  }
  std::string LogDate() {
    char date[32] = {};
    GetPrivateProfileStringA("DrvLog", "logDate", "", date, sizeof(date), kSettings);
    return date;
  }

  kov::TestMachineRoot root;
  DEVOBJ devobj{};
};

TEST(DrvLog, StartsOnlyWhenTheSettingsSayOn) {
  LogMachine m;
  WCHAR folder[MAX_PATH] = {};
  EXPECT_EQ(InitDrvLog(&m.devobj, folder), 0) << "no settings file";
  // Before any log started, a line with the enable flag set is dropped.
  EXPECT_EQ(DrvLogWrite(1, u"dropped"), 0);

  std::string today = kov::Utf16ToUtf8(TodayText());
  const struct {
    const char* drvName;
    const char* logDate;
    std::string logPath;
    int on;
    const char* folder;
  } rows[] = {
      {"Other", nullptr, "C:\\logs", 0, ""},          // another driver's settings
      {"d", nullptr, "C:\\logs", 0, ""},              // driver names compare exactly
      {nullptr, "19990101", "C:\\logs", 0, ""},       // another day's date
      {nullptr, nullptr, "", 0, ""},                  // no log folder
      {nullptr, nullptr, std::string(200, 'L'), 0, ""},
      {"D", nullptr, "C:\\" + std::string(190, 'L') + std::string(70, 'x'), 0, ""},
      {nullptr, nullptr, "C:\\logs", 1, "C:\\logs\\D"},
      {"D", today.c_str(), "C:\\logs2", 1, "C:\\logs2\\D"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    m.Settings(rows[i].drvName, rows[i].logDate, rows[i].logPath);
    std::string before = m.LogDate();
    WCHAR logFolder[MAX_PATH] = {};
    EXPECT_EQ(InitDrvLog(&m.devobj, logFolder), rows[i].on) << "row " << i;
    if (rows[i].on) {
      EXPECT_EQ(kov::Utf16ToUtf8(logFolder), rows[i].folder) << "row " << i;
      EXPECT_EQ(m.LogDate(), today) << "row " << i << ": the start writes today's date";
    } else {
      EXPECT_EQ(m.LogDate(), before) << "row " << i << ": an unused setting is not rewritten";
    }
  }
  DrvLogWrite(1, u"[Test] [Line] written");
  DrvLogWrite(0, u"[Test] [Line] not written");
  std::string log = ReadAll(m.root.Host("C:\\logs2\\D\\DrvLog.log"));
  EXPECT_NE(log.find("[PrnDrv] [Test] [Line] written"), std::string::npos) << log;
  EXPECT_EQ(log.find("not written"), std::string::npos);
  EXPECT_EQ(log.find("dropped"), std::string::npos);
}

// Limits the settings leave out take their defaults, and a log that exists
// is added to, never emptied, when the log starts again.
TEST(DrvLog, DefaultLimitsAndAnExistingLogIsKept) {
  LogMachine m;
  m.Settings(nullptr, nullptr, "C:\\logs");
  kov::EnsureWindowsDirectory("C:\\logs\\D");
  const std::string logFile = m.root.Host("C:\\logs\\D\\DrvLog.log");
  std::ofstream(logFile, std::ios::binary) << "[PrnDrv] an earlier line\r\n";
  WCHAR folder[MAX_PATH] = {};
  ASSERT_EQ(InitDrvLog(&m.devobj, folder), 1);
  CGlobalDll_UniQuillet* quillet = CGlobalDll_UniQuillet::GetInstance();
  ASSERT_NE(quillet, nullptr);
  EXPECT_EQ(quillet->m_nMaxBackupIndex, 20);
  EXPECT_EQ(quillet->m_nMaxFileSize, 20971520);
  EXPECT_EQ(quillet->m_nBmpMaxCount, 1000);
  DrvLogWrite(1, u"[Test] [Line] later");
  const std::string log = ReadAll(logFile);
  EXPECT_EQ(log.rfind("[PrnDrv] an earlier line\r\n", 0), 0u) << log;
  EXPECT_NE(log.find("[Test] [Line] later"), std::string::npos) << log;

  WritePrivateProfileStringA("DrvLog", "max_backup_index", "3", kSettings);
  WritePrivateProfileStringA("DrvLog", "max_file_size", "4096", kSettings);
  ASSERT_EQ(InitDrvLog(&m.devobj, folder), 1);
  EXPECT_EQ(quillet->m_nMaxBackupIndex, 3);
  EXPECT_EQ(quillet->m_nMaxFileSize, 4096);
}

TEST(DrvLog, BitmapCounterWrapsAtHalfTheLimit) {
  LogMachine m;
  CGlobalDll_UniQuillet::GetInstance()->m_nBmpMaxCount = 1000;
  kov::EnsureWindowsDirectory("C:\\logs\\D");
  const std::u16string folder = u"C:\\logs\\D";
  const char* ini = "C:\\logs\\D\\BmpSet.ini";
  const struct {
    const char* number;
    const char* source;
    const char* print;
    const char* next;
  } rows[] = {
      {"500", "C:\\logs\\D\\Source_500.bmp", "C:\\logs\\D\\Print_500.bmp", "501"},
      {"501", "C:\\logs\\D\\Source_1.bmp", "C:\\logs\\D\\Print_1.bmp", "2"},
      {"7", "C:\\logs\\D\\Source_7.bmp", "C:\\logs\\D\\Print_7.bmp", "8"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    WritePrivateProfileStringA("BmpSet", "BmpNum", rows[i].number, ini);
    WCHAR name[MAX_PATH] = {};
    GetBmpName(folder.c_str(), name, 0);
    EXPECT_EQ(kov::Utf16ToUtf8(name), rows[i].source) << "row " << i;
    GetBmpName(folder.c_str(), name, 1);
    EXPECT_EQ(kov::Utf16ToUtf8(name), rows[i].print) << "row " << i;
    char next[16] = {};
    GetPrivateProfileStringA("BmpSet", "BmpNum", "", next, sizeof(next), ini);
    EXPECT_STREQ(next, rows[i].next) << "row " << i;
  }
}

TEST(DrvLog, BmpSetFileAndGrayDumps) {
  kov::TestMachineRoot root;
  kov::EnsureWindowsDirectory("C:\\logs");
  EXPECT_EQ(CreateBmpSetIni(u"C:\\logs\\BmpSet.ini"), 1);
  EXPECT_EQ(ReadAll(root.Host("C:\\logs\\BmpSet.ini")), "[BmpSet]\r\nBmpNum=1");
  EXPECT_EQ(CreateBmpSetIni(u"C:\\missing\\folder\\BmpSet.ini"), 0) << "failure is reported";

  // 10 x 3 gray: rows of 12 bytes, 36 bytes of pixels, 1114 bytes in all.
  std::vector<uint8_t> pixels(36, 0x40);
  ASSERT_TRUE(SaveGrayBmp(pixels.data(), pixels.size(), 10, 3, u"C:\\logs\\g.bmp"));
  std::string bmp = ReadAll(root.Host("C:\\logs\\g.bmp"));
  ASSERT_EQ(bmp.size(), 1114u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<uint8_t>(bmp[2]) | static_cast<uint8_t>(bmp[3]) << 8, 1114);
  EXPECT_EQ(static_cast<uint8_t>(bmp[10]) | static_cast<uint8_t>(bmp[11]) << 8, 1078);
  EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 8);
  EXPECT_EQ(static_cast<uint8_t>(bmp[54 + 4 * 200]), 200) << "gray palette";
  EXPECT_EQ(static_cast<uint8_t>(bmp[1078]), 0x40);

  // Fewer bytes than the picture needs: only those are read, the rest is white.
  std::vector<uint8_t> few(5, 0x10);
  ASSERT_TRUE(SaveGrayBmp(few.data(), few.size(), 10, 3, u"C:\\logs\\short.bmp"));
  std::string shortBmp = ReadAll(root.Host("C:\\logs\\short.bmp"));
  ASSERT_EQ(shortBmp.size(), 1114u);
  EXPECT_EQ(static_cast<uint8_t>(shortBmp[1078 + 4]), 0x10);
  EXPECT_EQ(static_cast<uint8_t>(shortBmp[1078 + 5]), 0xFF);
  EXPECT_FALSE(SaveGrayBmp(few.data(), few.size(), 0, 3, u"C:\\logs\\none.bmp"));

  const uint8_t raw[] = {1, 2, 3};
  ASSERT_TRUE(SaveRawData(raw, 3, 99, 99, u"C:\\logs\\raw.bin"));
  EXPECT_EQ(ReadAll(root.Host("C:\\logs\\raw.bin")), std::string("\x01\x02\x03", 3));
}

// The log library as the plug-in binds it.
struct QuilletLib {
  QuilletLib() {
    module = LoadLibraryA((std::string(KOV_RUNTIME_DIR) + "/Quillet.dll").c_str());
    init = reinterpret_cast<PFN_LOG_MODULE_INIT_New_Ex>(
        GetProcAddress(module, "LOG_MODULE_INIT_New_Ex"));
    debug = reinterpret_cast<PFN_LOG_DEBUG>(GetProcAddress(module, "LOG_DEBUG"));
    destroy = reinterpret_cast<PFN_LOG_MODULE_DESTORY>(GetProcAddress(module, "LOG_MODULE_DESTORY"));
  }
  ~QuilletLib() {
    if (module) FreeLibrary(module);
  }
  bool Bound() const { return module && init && debug && destroy; }
  HMODULE module = nullptr;
  PFN_LOG_MODULE_INIT_New_Ex init = nullptr;
  PFN_LOG_DEBUG debug = nullptr;
  PFN_LOG_MODULE_DESTORY destroy = nullptr;
};

// A renderer log's start record: "C:\q\DrvLog.log", tagged "[T]".
QuilletInitRec LogRecord(uint32_t maxFileSize, uint32_t maxBackupIndex) {
  QuilletInitRec rec{};
  rec.cbSize = sizeof(rec);
  std::snprintf(rec.szLogFile, sizeof(rec.szLogFile), "C:\\q\\DrvLog.log");
  rec.dwMaxFileSize = maxFileSize;
  rec.dwMaxBackupIndex = maxBackupIndex;
  rec.dwAppend = 1;
  std::snprintf(rec.szDebugPattern, sizeof(rec.szDebugPattern), "%%E%%N");
  std::snprintf(rec.szTag, sizeof(rec.szTag), "[T]");
  return rec;
}

// The log keeps its file open between lines; a file another process
// rotated away or removed meanwhile is not written behind its back: the next
// line goes to the file of the log's name.
TEST(Quillet, LinesFollowTheNameWhenTheFileIsMovedOrRemoved) {
  kov::TestMachineRoot root;
  QuilletLib lib;
  ASSERT_TRUE(lib.Bound());
  const QuilletInitRec rec = LogRecord(0, 0);
  uint64_t handle = 0;
  ASSERT_EQ(lib.init(&rec, &handle), 0);
  const std::string base = root.Host("C:\\q\\DrvLog.log");
  lib.debug(handle, "one");
  lib.debug(handle, "two");
  EXPECT_EQ(ReadAll(base), "[T] one\r\n[T] two\r\n");
  // Another process rotated the file and began a new one.
  std::filesystem::rename(base, base + ".1");
  std::ofstream(base, std::ios::binary) << "other\r\n";
  lib.debug(handle, "three");
  EXPECT_EQ(ReadAll(base), "other\r\n[T] three\r\n");
  EXPECT_EQ(ReadAll(base + ".1"), "[T] one\r\n[T] two\r\n");
  std::filesystem::remove(base);
  lib.debug(handle, "four");
  EXPECT_EQ(ReadAll(base), "[T] four\r\n");
  EXPECT_EQ(lib.destroy(&handle), 0);
  EXPECT_NE(lib.debug(handle, "five"), 0) << "a closed log takes no lines";
  EXPECT_EQ(ReadAll(base), "[T] four\r\n");
}

// What stands at the log's name, or the name itself: a FIFO or a device is
// refused at once (no wait for a reader, no endless writes), and a name
// beginning with "/" is a file of the machine, not of the host.
TEST(Quillet, TheLogIsARegularFileOfTheMachine) {
  const struct {
    const char* logFile;     // as the driver names it
    const char* planted;     // at C:\q\DrvLog.log first: "fifo", "zero" or ""
    int32_t code;            // of the log's start
    const char* written;     // the Windows path the line lands in, or ""
  } rows[] = {
      /*0*/ {"C:\\q\\DrvLog.log", "fifo", 2, ""},
      /*1*/ {"C:\\q\\DrvLog.log", "zero", 2, ""},
      /*2*/ {"/q/Host.log", "", 0, "C:\\q\\Host.log"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    kov::TestMachineRoot root;
    QuilletLib lib;
    ASSERT_TRUE(lib.Bound());
    ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\q"));
    const std::string planted = root.Host("C:\\q\\DrvLog.log");
    if (std::string(rows[i].planted) == "fifo") {
      ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
    } else if (std::string(rows[i].planted) == "zero") {
      std::filesystem::create_symlink("/dev/zero", planted);
    }
    QuilletInitRec rec = LogRecord(0, 0);
    std::snprintf(rec.szLogFile, sizeof(rec.szLogFile), "%s", rows[i].logFile);
    uint64_t handle = 0;
    EXPECT_EQ(lib.init(&rec, &handle), rows[i].code) << "row " << i;
    if (rows[i].code != 0) continue;
    lib.debug(handle, "line");
    lib.destroy(&handle);
    EXPECT_EQ(ReadAll(root.Host(rows[i].written)), "[T] line\r\n") << "row " << i;
    EXPECT_FALSE(std::filesystem::exists("/q/Host.log")) << "row " << i;
  }
}

TEST(Quillet, RotatesBySizeAndKeepsTheConfiguredBackups) {
  kov::TestMachineRoot root;
  QuilletLib lib;
  ASSERT_TRUE(lib.Bound());
  auto init = lib.init;
  auto debug = lib.debug;
  QuilletInitRec rec = LogRecord(100, 2);
  uint64_t handle = 0;
  ASSERT_EQ(init(&rec, &handle), 0);
  EXPECT_NE(handle, 0u);
  for (int i = 0; i < 12; ++i) debug(handle, "twenty-six bytes of text.");
  const std::string base = root.Host("C:\\q\\DrvLog.log");
  for (const std::string& file : {base, base + ".1", base + ".2"}) {
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_LE(std::filesystem::file_size(file), 100u) << file;
  }
  EXPECT_FALSE(std::filesystem::exists(base + ".3"));
  EXPECT_EQ(ReadAll(base).substr(0, 30), "[T] twenty-six bytes of text.\r");
  EXPECT_NE(debug(handle + 1000, "x"), 0) << "an unknown handle is refused";
  QuilletInitRec shortRec = rec;
  shortRec.cbSize = 12;
  EXPECT_NE(init(&shortRec, &handle), 0);
}

// What is no regular file at an older log's name (a link out of the machine,
// a dangling link, a FIFO): the turnover moves and removes regular files
// only, so each stays as it was (a link's target untouched, a dangling one's
// never made), a link is named, and every line still reaches the log.
TEST(Quillet, ATurnoverLeavesWhatIsNoRegularFileAtAnOlderLogsName) {
  namespace fs = std::filesystem;
  enum Planted { kLinkOut, kDanglingLink, kFifo };
  const struct {
    Planted first, second;  // at DrvLog.log.1 and DrvLog.log.2
    int lines;
  } rows[] = {
      /* 0*/ {kLinkOut, kDanglingLink, 6},
      /* 1*/ {kFifo, kLinkOut, 12},
  };
  for (size_t row = 0; row < std::size(rows); ++row) {
    kov::TestMachineRoot root;
    QuilletLib lib;
    ASSERT_TRUE(lib.Bound());
    ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\q"));
    const std::string base = root.Host("C:\\q\\DrvLog.log"), outside = root.Path() + ".outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/kept.txt") << "OUTSIDE";
    const std::string names[] = {base + ".1", base + ".2"};
    const Planted planted[] = {rows[row].first, rows[row].second};
    for (int i = 0; i < 2; ++i) {
      if (planted[i] == kLinkOut) fs::create_symlink(outside + "/kept.txt", names[i]);
      if (planted[i] == kDanglingLink) fs::create_symlink(outside + "/missing", names[i]);
      if (planted[i] == kFifo) {
        ASSERT_EQ(::mkfifo(names[i].c_str(), 0600), 0) << "row " << row;
      }
    }
    const QuilletInitRec rec = LogRecord(100, 2);
    uint64_t handle = 0;
    ASSERT_EQ(lib.init(&rec, &handle), 0) << "row " << row;
    for (int i = 0; i < rows[row].lines; ++i)
      EXPECT_EQ(lib.debug(handle, "twenty-six bytes of text."), 0) << "row " << row << " line " << i;
    lib.destroy(&handle);
    std::error_code ec;
    for (int i = 0; i < 2; ++i) {
      if (planted[i] == kFifo) {
        EXPECT_TRUE(fs::is_fifo(names[i])) << "row " << row;
        continue;
      }
      EXPECT_EQ(fs::read_symlink(names[i], ec),
                fs::path(outside + (planted[i] == kLinkOut ? "/kept.txt" : "/missing")))
          << "row " << row << " " << names[i];
      bool named = false;
      for (const auto& f : kov::detail::RefusedWrites())
        named = named || (f.path == names[i] && f.why.find("a link") != std::string::npos);
      EXPECT_TRUE(named) << "row " << row << " " << names[i];
    }
    EXPECT_EQ(ReadAll(outside + "/kept.txt"), "OUTSIDE") << "row " << row;
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside + "/missing"))) << "row " << row;
    EXPECT_FALSE(fs::exists(fs::symlink_status(base + ".3"))) << "row " << row;
    EXPECT_EQ(ReadAll(base).size(), rows[row].lines * std::string("[T] twenty-six bytes of text.\r\n").size())
        << "row " << row;
    fs::remove_all(outside);
  }
}

}  // namespace
