/*
 * Switches on a debug log of the driver through an external logging library, and writes page
 * bitmaps beside it. The library is loaded from "DrvLogSet" under the common documents, the x64 or
 * x86 build by processor. InitDrvLog enables the log only when DrvLogSet.ini exists there and its
 * driver-name and date keys match. It then starts the library's log with the size limits read from
 * that file and stamps today's date. DrvLogWrite and DrvLogPrintf reach the library only after
 * that start has set m_bEnable on the shared instance. GetBmpName numbers dump files through a
 * counter in BmpSet.ini in the log folder, and SaveGrayBmp and SaveRawData write the dumps.
 */
#include "barcode/barcodeuni/drv_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/spooler/spooler.h"
#include "platform/base/strings.h"
#include "platform/kernel/sysinfo.h"

namespace {

constexpr char16_t kDrvLogSection[] = u"DrvLog";
// "logpath" must be shorter than this many characters.
constexpr size_t kMaxLogPathChars = 200;

// A missing key or file gives the fallback; values longer than MAX_PATH-1 characters are cut.
std::u16string ProfileString(const char16_t* key, const char16_t* fallback, const std::u16string& file) {
  WCHAR buffer[MAX_PATH] = {};
  GetPrivateProfileStringW(kDrvLogSection, key, fallback, buffer, MAX_PATH, file.c_str());
  return buffer;
}

// The driver name of the PDEV's printer; false when the spooler refuses.
bool ReadDriverName(HANDLE printer, std::u16string* driverName) {
  // The first call only asks for the size; zero means the spooler refused outright and there is
  // nothing to read.
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return false;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  *driverName = info->pDriverName ? info->pDriverName : u"";
  return true;
}

// Copies at most size-1 bytes and always terminates, e.g. size 4 with "abcdef" gives "abc";
// strncpy fills the rest with zeros.
void CopyText(char* field, size_t size, const char* text) {
  std::strncpy(field, text, size - 1);
  field[size - 1] = '\0';
}

std::u16string Decimal(int32_t value) { return kov::Utf8ToUtf16(std::to_string(value)); }

}  // namespace

CGlobalDll_UniQuillet::CGlobalDll_UniQuillet() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  // AMD64 and IA64 load the x64 build, every other architecture the x86 one.
  bool wide = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
              info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
  std::u16string path = DrvLogSetFolder() + (wide ? u"\\x64\\Quillet.dll" : u"\\x86\\Quillet.dll");
  // LoadLibraryA takes the machine's ANSI code page: a folder it cannot hold
  // (a "?" in its place) is no folder, and the log stays off.
  m_strPath = kov::Utf16ToAnsi(path);
  Load();
}

void CGlobalDll_UniQuillet::GetProcs() {
  ResolveProc(m_pfnLOG_DEBUG, "LOG_DEBUG");
  ResolveProc(m_pfnLOG_MODULE_INIT_New_Ex, "LOG_MODULE_INIT_New_Ex");
}

void CGlobalDll_UniQuillet::ClearProcs() {
  m_pfnLOG_DEBUG = nullptr;
  m_pfnLOG_MODULE_INIT_New_Ex = nullptr;
}

bool CGlobalDll_UniQuillet::IsValid() {
  if (m_pfnLOG_DEBUG && m_pfnLOG_MODULE_INIT_New_Ex) return true;
  // Both pointers are dropped when either is missing, so code that tests either one alone sees the
  // library as absent.
  ClearProcs();
  return false;
}

std::u16string DrvLogSetFolder() {
  WCHAR documents[MAX_PATH] = {};
  // Folder id 46: the common documents, created when missing.
  if (!SHGetSpecialFolderPathW(nullptr, documents, CSIDL_COMMON_DOCUMENTS, TRUE)) documents[0] = 0;
  // If the folder cannot be had, documents stays empty and the result is just "\DrvLogSet".
  return std::u16string(documents) + u"\\DrvLogSet";
}

int32_t LeadingDecimal(const WCHAR* text) {
  int64_t value = 0;
  // Only leading digits count: "20abc" gives 20, and "-5", "" or null give 0. A value past
  // INT32_MAX, e.g. "99999999999", gives INT32_MAX; the 64-bit sum is checked after each digit, so
  // it cannot overflow first.
  for (; text && *text >= u'0' && *text <= u'9'; ++text) {
    value = value * 10 + (*text - u'0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

std::u16string TodayText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[16];
  // Eight digits: the year, then the zero-padded month and day, the form stored in logDate and
  // compared there.
  std::snprintf(text, sizeof(text), "%u%02u%02u", static_cast<unsigned>(tm.tm_year + 1900),
                static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday));
  return kov::Utf8ToUtf16(text);
}

int32_t StartQuilletLog(CGlobalDll_UniQuillet* quillet, const char* logFilePath,
                        uint32_t maxFileSize, uint32_t maxBackupIndex) {
  if (quillet == nullptr || !quillet->m_pfnLOG_DEBUG || !quillet->m_pfnLOG_MODULE_INIT_New_Ex)
    return -1;
  // The handle is cleared first so a failed init leaves 0 in it, and m_bEnable, which gates
  // DrvLogWrite, is set only on success. The answer is -1 when either entry point is missing and
  // -5 when the library's init answers non-zero.
  quillet->m_hLog = 0;
  QuilletInitRec init{};
  init.cbSize = sizeof(QuilletInitRec);
  CopyText(init.szLogFile, sizeof(init.szLogFile), logFilePath);
  init.dwAppender = 2;
  init.dwLevel = 2;
  init.dwMaxFileSize = maxFileSize;
  init.dwMaxBackupIndex = maxBackupIndex;
  init.dwFlushMode = 0;
  init.dwAppend = 1;
  // Through snprintf each "%%" becomes "%", so the debug pattern stored is "%D%T%E%N"; the other
  // patterns are copied as they stand.
  std::snprintf(init.szDebugPattern, sizeof(init.szDebugPattern), "%%D%%T%%E%%N");
  CopyText(init.szInfoPattern, sizeof(init.szInfoPattern), "%N");
  CopyText(init.szErrorPattern, sizeof(init.szErrorPattern), "%N");
  CopyText(init.szTag, sizeof(init.szTag), "[PrnDrv]");
  if (quillet->m_pfnLOG_MODULE_INIT_New_Ex(&init, &quillet->m_hLog) != 0) return -5;
  quillet->m_bEnable = 1;
  return 0;
}

int32_t InitDrvLog(PDEVOBJ pdevobj, WCHAR* logFolder) {
  // Every refusal answers 0 and leaves the log off; only a started log answers 1.
  if (pdevobj == nullptr || logFolder == nullptr) return 0;
  std::u16string settings = DrvLogSetFolder() + u"\\DrvLogSet.ini";
  if (GetFileAttributesW(settings.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;

  std::u16string driverName;
  if (!ReadDriverName(pdevobj->hPrinter, &driverName)) return 0;

  std::u16string drvName = ProfileString(u"drvName", u"", settings);
  // An empty drvName lets any driver log; otherwise only the named driver does.
  if (!drvName.empty() && drvName != driverName) return 0;

  std::u16string today = TodayText();
  std::u16string logDate = ProfileString(u"logDate", u"", settings);
  // An empty logDate allows today; a stored date must be today's.
  if (!logDate.empty() && logDate != today) return 0;

  std::u16string logPath = ProfileString(u"logpath", u"", settings);
  if (logPath.empty() || logPath.size() >= kMaxLogPathChars) return 0;

  // The folder must fit the PDEV's MAX_PATH buffer with its terminator, and
  // the log file's ANSI path the start record's 260 bytes.
  std::u16string folder = logPath + u"\\" + (drvName.empty() ? driverName : drvName);
  if (folder.size() >= MAX_PATH) return 0;
  // The start record holds the path in the machine's ANSI code page, as the
  // lines that follow.
  std::string logFile = kov::Utf16ToAnsi(folder) + "\\DrvLog.log";
  if (logFile.size() >= sizeof(QuilletInitRec::szLogFile)) return 0;
  // logFolder is filled only after both length checks have passed.
  kov::U16CopyTruncated(logFolder, MAX_PATH, folder);

  CGlobalDll_UniQuillet* quillet = CGlobalDll_UniQuillet::GetInstance();
  if (quillet == nullptr || !quillet->m_pfnLOG_MODULE_INIT_New_Ex) return 0;
  // The limits are stored on the instance before the start and stay there even if the start fails;
  // bmpMaxCount feeds GetBmpName's wrap.
  quillet->m_nBmpMaxCount = LeadingDecimal(ProfileString(u"bmpMaxCount", u"1000", settings).c_str());
  quillet->m_nMaxFileSize =
      LeadingDecimal(ProfileString(u"max_file_size", u"20971520", settings).c_str());
  quillet->m_nMaxBackupIndex =
      LeadingDecimal(ProfileString(u"max_backup_index", u"20", settings).c_str());

  if (StartQuilletLog(quillet, logFile.c_str(), static_cast<uint32_t>(quillet->m_nMaxFileSize),
                      static_cast<uint32_t>(quillet->m_nMaxBackupIndex)) != 0)
    return 0;
  // Once today's date is stamped, the date check refuses every start on a later day until logDate
  // is cleared or changed.
  WritePrivateProfileStringW(kDrvLogSection, u"logDate", today.c_str(), settings.c_str());
  return 1;
}

int32_t DrvLogWrite(uint32_t enable, const WCHAR* text) {
  if (enable == 0 || text == nullptr) return 0;
  CGlobalDll_UniQuillet* quillet = CGlobalDll_UniQuillet::GetInstance();
  // Nothing is logged until InitDrvLog has started the log; the answer is 0 either way.
  if (quillet == nullptr || quillet->m_bEnable == 0 || !quillet->m_pfnLOG_DEBUG) return 0;
  // The log library takes narrow text in the machine's ANSI code page (GBK on
  // a Chinese system), as the installer's lines to it are.
  std::string line = kov::Utf16ToAnsi(text);
  quillet->m_pfnLOG_DEBUG(quillet->m_hLog, line.c_str());
  return 0;
}

void DrvLogPrintf(uint32_t enable, const char* format, ...) {
  if (enable == 0) return;
  // vsnprintf cuts lines longer than 1023 bytes; the formatted text is then read as UTF-8.
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  DrvLogWrite(enable, kov::Utf8ToUtf16(line).c_str());
}

void GetBmpName(const WCHAR* logFolder, WCHAR* name, uint32_t isPrint) {
  if (name == nullptr) return;
  name[0] = 0;
  if (logFolder == nullptr) return;
  std::u16string folder = logFolder;
  std::u16string settings = folder + u"\\BmpSet.ini";
  WCHAR numberText[32] = {};
  // A missing file or key starts the count at 1.
  GetPrivateProfileStringW(u"BmpSet", u"BmpNum", u"1", numberText, 32, settings.c_str());
  int64_t n = LeadingDecimal(numberText);
  CGlobalDll_UniQuillet* quillet = CGlobalDll_UniQuillet::GetInstance();
  // With no instance the limit is 0, so every number from 1 up wraps and each dump is named with
  // "1".
  int32_t maxCount = quillet ? quillet->m_nBmpMaxCount : 0;
  // Two dumps a page share one number, so the counter wraps at half the limit.
  std::u16string text = numberText;
  // With the default limit 1000, number 500 gives 998 and stays, while number 501 gives 1000 and
  // is reset to 1. The arithmetic is 64-bit, so a clamped number cannot overflow.
  if (2 * n - 2 >= maxCount) {
    DrvLogWrite(1, u"[globals] [GetBmpName] BMP number is the bigest , reset!");
    n = 1;
    text = u"1";
  }
  // The name uses the stored text as it stands, not n: a BmpNum of "7x" names "Print_7x.bmp" while
  // 8 is written back.
  std::u16string path = folder + (isPrint ? u"\\Print_" : u"\\Source_") + text + u".bmp";
  // A path that is too long leaves name empty.
  if (path.size() < MAX_PATH) kov::U16CopyTruncated(name, MAX_PATH, path);
  // Only the print dump advances the counter, so a source dump named before it shares its number.
  if (isPrint)
    WritePrivateProfileStringW(u"BmpSet", u"BmpNum", Decimal(static_cast<int32_t>(n + 1)).c_str(),
                               settings.c_str());
}

int32_t CreateBmpSetIni(const WCHAR* path) {
  static const char kContent[] = "[BmpSet]\r\nBmpNum=1";
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  // The text goes out without its terminator, and CREATE_ALWAYS replaces any existing file.
  BOOL ok = WriteFile(file, kContent, sizeof(kContent) - 1, &written, nullptr);
  CloseHandle(file);
  return ok && written == sizeof(kContent) - 1 ? 1 : 0;
}

bool CloseDump(HANDLE file, bool whole, const WCHAR* path) {
  CloseHandle(file);
  // A short or failed write deletes the file, so no partial dump stays behind.
  if (!whole) DeleteFileW(path);
  return whole;
}

namespace {
bool WriteWholeFile(const WCHAR* path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  return CloseDump(file, ok && written == bytes.size(), path);
}

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  // Bytes are written low first: PutU32 with 0x12345678 appends 78 56 34 12.
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}
}  // namespace

bool SaveGrayBmp(const uint8_t* pixels, uint64_t byteCount, int32_t width, int32_t height,
                 const WCHAR* path) {
  if (path == nullptr || width <= 0 || height <= 0) return false;
  // Each row is padded to a multiple of 4 bytes, e.g. width 5 gives (40+31)/32*4 = 8.
  uint64_t stride = (static_cast<uint64_t>(width) * 8 + 31) / 32 * 4;
  uint64_t imageSize = stride * static_cast<uint64_t>(height);
  // A 14-byte file header, a 40-byte info header, then a palette of 256 four-byte entries.
  constexpr uint32_t kPixelOffset = 14 + 40 + 1024;
  // The file size field is 32 bits wide, so a larger image is refused.
  if (imageSize + kPixelOffset > UINT32_MAX) return false;
  std::vector<uint8_t> file;
  file.reserve(kPixelOffset + imageSize);
  file.push_back('B');
  file.push_back('M');
  PutU32(file, static_cast<uint32_t>(kPixelOffset + imageSize));
  PutU32(file, 0);  // two reserved words
  PutU32(file, kPixelOffset);
  PutU32(file, 40);
  PutU32(file, static_cast<uint32_t>(width));
  PutU32(file, static_cast<uint32_t>(height));  // positive: bottom row first
  PutU16(file, 1);
  PutU16(file, 8);
  // Compression 0: the pixels are stored uncompressed.
  PutU32(file, 0);
  PutU32(file, static_cast<uint32_t>(imageSize));
  // The resolutions and palette counts are left 0, which BMP readers take to mean all 256 palette
  // entries are used.
  for (int i = 0; i < 4; ++i) PutU32(file, 0);
  // Entry i has blue, green and red all equal to i, a gray ramp from black at 0 to white at 255.
  for (uint32_t i = 0; i < 256; ++i) PutU32(file, i | (i << 8) | (i << 16));
  // Pixels are copied as they stand, so rows must already be stride-padded with the bottom row
  // first. At most imageSize bytes are taken, and a short or null buffer is filled out with 0xFF,
  // white under this palette.
  uint64_t available = pixels ? (byteCount < imageSize ? byteCount : imageSize) : 0;
  file.insert(file.end(), pixels, pixels + available);
  file.resize(kPixelOffset + imageSize, 0xFF);
  return WriteWholeFile(path, file);
}

bool SaveRawData(const uint8_t* data, uint32_t byteCount, int32_t, int32_t, const WCHAR* path) {
  // Width and height are not used; a null buffer is refused unless its count is 0, which writes an
  // empty file.
  if (path == nullptr || (data == nullptr && byteCount > 0)) return false;
  return WriteWholeFile(path, std::vector<uint8_t>(data, data + byteCount));
}
