// The installer's process-wide functions and CSetupRegKey.
#include "setup/app/setup_shared.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/base/strings.h"
#include "setup/app/setup_texts.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file_search.h"
#include "platform/kernel/files.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/sysinfo.h"
#include "platform/registry/registry.h"
#include "platform/resources/version.h"
#include "platform/user/user.h"
#include "platform/services/services.h"
#include "platform/spooler/drivers.h"
#include "setup/app/setup_logger.h"

namespace setup {

namespace {

// The spooler restart's limit and poll step: at 500 ms per poll, the 90 s wait makes about 180
// state queries before it gives up.
constexpr DWORD kSpoolerWaitMs = 90000;
constexpr DWORD kSpoolerPollMs = 500;

// Guards the cached program folder, which GetExeDir fills lazily and SetExeDir replaces, from any
// thread.
std::mutex& FolderLock() {
  static std::mutex lock;
  return lock;
}
// The cached program folder; empty means not yet known, so the next GetExeDir looks it up from the
// module path.
std::u16string& ExeDirSlot() {
  static std::u16string dir;
  return dir;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

std::u16string GetExeDir() {
  std::lock_guard<std::mutex> guard(FolderLock());
  std::u16string& dir = ExeDirSlot();
  if (dir.empty()) {
    WCHAR path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of 0 (failure) or of MAX_PATH (a path cut short) yields an empty string, and so an
    // empty folder rather than a truncated one.
    std::u16string full(path, n < MAX_PATH ? n : 0);
    const std::size_t cut = full.find_last_of(u"\\/");
    // Keeps everything up to and including the last separator: "C:\kit\setup.exe" gives "C:\kit\";
    // a name without any separator gives an empty folder.
    dir = cut == std::u16string::npos ? std::u16string() : full.substr(0, cut + 1);
  }
  return dir;
}

void SetExeDir(std::u16string_view folder) {
  std::u16string dir(folder);
  // Adds a separator in the folder's own style: "/pkg" becomes "/pkg/", "C:\pkg" becomes
  // "C:\pkg\". An empty folder stays empty, so GetExeDir falls back to the module's folder on its
  // next call.
  if (!dir.empty() && !IsSeparator(dir.back())) dir += dir[0] == u'/' ? u'/' : u'\\';
  std::lock_guard<std::mutex> guard(FolderLock());
  ExeDirSlot() = dir;
}

std::u16string LicenseFile() {
  return ExePath(ChineseSystem() ? u"License/License_CN.txt" : u"License/License_EN.txt");
}

std::u16string ExePath(std::u16string_view relative) {
  std::u16string dir = GetExeDir();
  // A folder starting with '/' is a host path, whose separators must all be forward slashes.
  const bool host = !dir.empty() && dir[0] == u'/';
  while (!relative.empty() && IsSeparator(relative.front())) relative.remove_prefix(1);
  // Leading separators were dropped so that "\x.dll" does not double the folder's trailing one; on
  // a host folder "W64\x.dll" becomes "W64/x.dll".
  std::u16string out = dir;
  for (char16_t c : relative) out += host && c == u'\\' ? u'/' : c;
  return out;
}

std::u16string GetWindowsDir() {
  WCHAR buf[MAX_PATH] = {};
  // A result of MAX_PATH or more is the size a longer path would need, so it is treated like
  // failure (0) and gives an empty string.
  const UINT n = GetWindowsDirectoryW(buf, MAX_PATH);
  return std::u16string(buf, n < MAX_PATH ? n : 0);
}

std::u16string GetSystemDir() {
  WCHAR buf[MAX_PATH] = {};
  // As in GetWindowsDir, a failed or too long result gives an empty string.
  const UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  return std::u16string(buf, n < MAX_PATH ? n : 0);
}

std::u16string GetDriverDir() {
  WCHAR buf[MAX_PATH] = {};
  DWORD needed = 0;
  // The buffer size is passed in bytes (sizeof a MAX_PATH WCHAR array). On failure nothing is
  // appended, so the caller gets an empty string rather than a lone backslash.
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(buf), sizeof buf, &needed))
    return std::u16string();
  return std::u16string(buf) + u"\\";
}

std::u16string GetProgramFilesDir() {
  WCHAR buf[MAX_PATH] = {};
  // FALSE asks only for an existing folder and never creates it; on failure the result is empty.
  if (!SHGetSpecialFolderPathW(nullptr, buf, CSIDL_PROGRAM_FILES, FALSE)) return std::u16string();
  return buf;
}

UINT ReadSetupInt(const char16_t* section, const char16_t* key, INT fallback) {
  const std::u16string file = ExePath(u"DRVCONFIG/setup.ini");
  // The setup.ini path is built from the current program folder on each call, so a later SetExeDir
  // takes effect here.
  return GetPrivateProfileIntW(section, key, fallback, file.c_str());
}

int ReadSetupCount(const char16_t* section, const char16_t* key) {
  const std::u16string text = ReadSetupString(section, key, u"", 32);
  // A missing key and an empty value both count 0, the same as a value of "0".
  if (text.empty()) return 0;
  // Allowing at most four digits keeps std::stoi from overflowing, and any sign or space is
  // rejected: "-5" and "12a" give -1, while "9999" passes here but is over kMaxSetupCount below.
  if (text.size() > 4 || text.find_first_not_of(u"0123456789") != std::u16string::npos) return -1;
  const int count = std::stoi(kov::Utf16ToUtf8(text));
  return count <= kMaxSetupCount ? count : -1;
}

std::u16string ReadSetupString(const char16_t* section, const char16_t* key,
                               const char16_t* fallback, DWORD size) {
  std::u16string value(size ? size : 1, u'\0');
  const DWORD length = GetPrivateProfileStringW(section, key, fallback ? fallback : u"", value.data(), size,
                                                ExePath(u"DRVCONFIG/setup.ini").c_str());
  // The reported length never exceeds the buffer, so the resize only trims the unused zero tail.
  value.resize(std::min<std::size_t>(length, value.size()));
  return value;
}

bool IsWow64() {
  const std::u16string path = GetSystemDir() + u"\\kernel32.dll";
  // The full system path is preferred so that kernel32 comes from the system folder; a path too
  // long for MAX_PATH falls back to the bare name.
  HMODULE k = path.size() < 261 ? LoadLibraryW(path.c_str()) : nullptr;
  if (k == nullptr) k = LoadLibraryW(u"kernel32.dll");
  if (k == nullptr) return false;
  using Fn = BOOL (*)(HANDLE, PBOOL);
  auto fn = reinterpret_cast<Fn>(GetProcAddress(k, "IsWow64Process"));
  BOOL wow64 = FALSE;
  // A kernel without IsWow64Process, or a failed query, answers false, the same as a native
  // process.
  const bool ok = fn != nullptr && fn(GetCurrentProcess(), &wow64);
  FreeLibrary(k);
  return ok && wow64;
}

CRedirectionOff::CRedirectionOff(bool active) {
  // When inactive, m_ready keeps its default true and m_off stays false, so Revert only returns
  // true.
  if (!active) return;
  using DisableProc = BOOL (*)(PVOID*);
  m_kernel = LoadLibraryW(u"Kernel32.dll");
  const auto disable =
      m_kernel ? reinterpret_cast<DisableProc>(GetProcAddress(m_kernel, "Wow64DisableWow64FsRedirection")) : nullptr;
  m_revert = m_kernel ? reinterpret_cast<BOOL (*)(PVOID)>(GetProcAddress(m_kernel, "Wow64RevertWow64FsRedirection"))
                      : nullptr;
  // Both functions must be present before switching off, so redirection is never turned off
  // without a way to turn it back on; m_old keeps the value Revert hands back.
  m_off = disable != nullptr && m_revert != nullptr && disable(&m_old);
  m_ready = m_off;
}

bool CRedirectionOff::Revert() {
  bool reverted = true;
  if (m_off) reverted = m_revert(m_old) != FALSE;
  // Clearing m_off and m_kernel makes a second call, such as the destructor's after an explicit
  // Revert, return true without touching anything.
  m_off = false;
  if (m_kernel != nullptr) FreeLibrary(m_kernel);
  m_kernel = nullptr;
  return reverted;
}

int GetOsClass() {
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof v;
  // A failed version query counts as class 2, the same as any version other than 5.x.
  if (!GetVersionExW(&v)) return 2;
  SYSTEM_INFO si{};
  GetNativeSystemInfo(&si);
  if (v.dwMajorVersion != 5) return 2;
  // 5.1 is XP. 5.2 covers both Server 2003 and the 64-bit XP workstation, which are told apart by
  // product type and native processor.
  if (v.dwMinorVersion == 1) return 0;
  if (v.dwMinorVersion == 2)
    return v.wProductType == VER_NT_WORKSTATION && si.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? 0 : 1;
  return 2;
}

DWORD GetSpoolerState() {
  SC_HANDLE m = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  // Every failure (manager, service or query) answers 0, which matches no SERVICE_* state.
  if (m == nullptr) return 0;
  SC_HANDLE s = OpenServiceW(m, kov::kSpoolerService, SERVICE_QUERY_STATUS);
  DWORD state = 0;
  if (s != nullptr) {
    SERVICE_STATUS st{};
    if (QueryServiceStatus(s, &st)) state = st.dwCurrentState;
    CloseServiceHandle(s);
  }
  CloseServiceHandle(m);
  return state;
}

int IsProcessRunning(const char16_t* exeName) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  int found = 0;
  // The loop stops at the first name that matches without regard to case; a failed snapshot
  // answers 0, the same as no match.
  for (BOOL more = Process32FirstW(snap, &e); more && !found; more = Process32NextW(snap, &e))
    if (kov::U16EqualNoCase(e.szExeFile, exeName)) found = 1;
  CloseHandle(snap);
  return found;
}

FILETIME GetExeWriteTime() {
  WCHAR path[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) throw std::runtime_error("Failed to get module file name");
  WIN32_FIND_DATAW found{};
  // A search for the exact path (no wildcard) returns that one file's data, and its last-write
  // time is taken from there.
  const HANDLE search = FindFirstFileW(path, &found);
  if (search == INVALID_HANDLE_VALUE) throw std::runtime_error("Failed to get file attributes");
  FindClose(search);
  return found.ftLastWriteTime;
}

HWND FindTabStop(HWND parent, BOOL wantFirst) {
  if (parent == nullptr) return nullptr;
  HWND found = nullptr;
  // Children come in z-order. Without wantFirst, each qualifying child overwrites found, which
  // leaves the last one.
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowEnabled(child) || !IsWindowVisible(child) || !(GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP))
      continue;
    found = child;
    if (wantFirst) break;
  }
  return found;
}

std::u16string GetExeVersionText() {
  const std::u16string failed = u"Failed to get version information";
  WCHAR path[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) return failed;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return failed;
  std::vector<BYTE> block(size);
  kov::VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The fixed block must be found and be at least as large as VS_FIXEDFILEINFO before any of its
  // fields are read.
  if (!GetFileVersionInfoW(path, handle, size, block.data()) ||
      !VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &length) || fixed == nullptr ||
      length < sizeof *fixed)
    return failed;
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(fixed->dwFileVersionMS >> 16),
                static_cast<int>(fixed->dwFileVersionMS & 0xFFFF), static_cast<int>(fixed->dwFileVersionLS >> 16),
                static_cast<int>(fixed->dwFileVersionLS & 0xFFFF));
  return kov::Utf8ToUtf16(text);
}

bool ControlSpooler(DWORD right) {
  SC_HANDLE m = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (m == nullptr) return false;
  // The service is opened with exactly the requested right. Any right other than SERVICE_STOP is
  // treated as a start request.
  SC_HANDLE s = OpenServiceW(m, kov::kSpoolerService, right);
  bool ok = false;
  if (s != nullptr) {
    SERVICE_STATUS st{};
    ok = right == SERVICE_STOP ? ControlService(s, SERVICE_CONTROL_STOP, &st) : StartServiceW(s, 0, nullptr);
    CloseServiceHandle(s);
  }
  CloseServiceHandle(m);
  return ok;
}

namespace {

// Starts the spooler and polls it every 500 ms for up to 90 s, starting it
// again whenever it is found stopped (a start refused while it was still
// stopping, or one that fell back). Answers the last state seen; *start and
// *end the clock's readings around the wait.
DWORD StartSpoolerAndWait(DWORD* start, DWORD* end) {
  ControlSpooler(SERVICE_START);
  *start = GetTickCount();
  DWORD now = *start, state = 0;
  // Unsigned subtraction keeps the elapsed time right even when GetTickCount wraps past zero.
  while (now - *start <= kSpoolerWaitMs) {
    state = GetSpoolerState();
    if (state == SERVICE_RUNNING) break;
    // A pending state only waits for the next poll; only a stopped spooler gets a new start
    // request.
    if (state == SERVICE_STOPPED) ControlSpooler(SERVICE_START);
    Sleep(kSpoolerPollMs);
    now = GetTickCount();
  }
  *end = now;
  return state;
}

}  // namespace

DWORD ResetSpool() {
  // Other programs' calls wait for the spooler to be back instead of failing.
  kov::SpoolerRestart restart;
  CSetupLogger& log = GetSetupLogger();
  log.Error(u"ResetSpool===in");
  const bool stopped = ControlSpooler(SERVICE_STOP);
  // GetLastError is evaluated as an argument before the log call runs, so it still holds the
  // failed stop's code.
  if (!stopped) log.Error(u"ResetSpool===stop failed:%d", static_cast<int>(GetLastError()));
  // The pause lets the stop get under way before the start request; a failed stop is only logged,
  // and the start still goes ahead.
  Sleep(300);
  DWORD start = 0, now = 0;
  const DWORD state = StartSpoolerAndWait(&start, &now);
  log.Error(u"ResetSpool===end:%d, cur:%d", static_cast<int>(start), static_cast<int>(now));
  // A spooler left down is reported, not passed over.
  if (state != SERVICE_RUNNING) log.Error(u"ResetSpool===spooler not running, state:%d", static_cast<int>(state));
  return state;
}

DWORD StartSpoolerProc(ProgressChannel* channel) {
  DWORD start = 0, end = 0;
  // The thread's return value is always 1; success or failure reaches the progress dialog only
  // through the channel's state.
  channel->state = StartSpoolerAndWait(&start, &end) == SERVICE_RUNNING ? kProgressDone : kProgressFailed;
  return 1;
}

// ---- CSetupRegKey ----------------------------------------------------------

REGSAM CSetupRegKey::AccessMask() { return IsWow64() ? (KEY_READ | KEY_WRITE | KEY_WOW64_64KEY) : KEY_ALL_ACCESS; }

CSetupRegKey::~CSetupRegKey() { Close(); }

void CSetupRegKey::Close() {
  if (m_hKey != nullptr) RegCloseKey(m_hKey);
  m_hKey = nullptr;
}

int CSetupRegKey::Open(HKEY root, const char16_t* subKey) {
  // A second Open releases the earlier key first, so one object holds at most one handle.
  Close();
  const LSTATUS rc = RegOpenKeyExW(root, subKey, 0, AccessMask(), &m_hKey);
  m_dwLastError = static_cast<DWORD>(rc);
  if (rc != ERROR_SUCCESS) {
    // On failure the handle is cleared and m_strPath keeps the previous path; the status code
    // stays in m_dwLastError.
    m_hKey = nullptr;
    return 0;
  }
  m_strPath = subKey ? subKey : u"";
  return 1;
}

int CSetupRegKey::SetDword(const char16_t* name, DWORD value) {
  // Without an open key nothing is written, and m_dwLastError keeps its earlier value.
  if (m_hKey == nullptr) return 0;
  const LSTATUS rc = RegSetValueExW(m_hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  m_dwLastError = static_cast<DWORD>(rc);
  m_dwLastKind = 4;
  return rc == ERROR_SUCCESS ? 1 : 0;
}

int CSetupRegKey::SetString(const char16_t* name, const char16_t* text) {
  if (m_hKey == nullptr) return 0;
  const std::u16string t = text ? text : u"";
  const LSTATUS rc = RegSetValueExW(m_hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()),
                                    static_cast<DWORD>((t.size() + 1) * sizeof(WCHAR)));
  m_dwLastError = static_cast<DWORD>(rc);
  m_dwLastKind = 2000;
  return rc == ERROR_SUCCESS ? 1 : 0;
}

int CSetupRegKey::CreateKey(const char16_t* subKey) {
  HKEY h = nullptr;
  // Always under HKEY_LOCAL_MACHINE and independent of the open key; only m_dwLastError changes.
  const LSTATUS rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, AccessMask(), nullptr, &h, nullptr);
  m_dwLastError = static_cast<DWORD>(rc);
  if (rc != ERROR_SUCCESS) return 0;
  RegCloseKey(h);
  return 1;
}

namespace {

// The names Windows keeps for its devices, in any folder and with any
// ending ("NUL.dll" is the device NUL too).
constexpr std::u16string_view kDeviceNames[] = {
    u"CON",  u"PRN",  u"AUX",  u"NUL",  u"CONIN$", u"CONOUT$", u"COM1", u"COM2", u"COM3", u"COM4", u"COM5",
    u"COM6", u"COM7", u"COM8", u"COM9", u"LPT1",   u"LPT2",    u"LPT3", u"LPT4", u"LPT5", u"LPT6", u"LPT7",
    u"LPT8", u"LPT9"};

}  // namespace

bool IsPlainFileName(std::u16string_view name) {
  // Any "..", even inside a name such as "a..b", is rejected, as are empty names and names over
  // 255 units.
  if (name.empty() || name.size() > 255 || name.find(u"..") != std::u16string_view::npos) return false;
  // Windows drops a trailing dot or space: "x.dll." opens "x.dll".
  if (name.back() == u'.' || name.back() == u' ') return false;
  for (char16_t c : name)
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
        c == u'>' || c == u'|')
      return false;
  // The device test looks at the part before the first dot, with trailing spaces dropped: "nul
  // .txt" and "Com1.dll" both match.
  std::u16string_view stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  return std::none_of(std::begin(kDeviceNames), std::end(kDeviceNames),
                      [&](std::u16string_view device) { return kov::U16EqualNoCase(stem, device); });
}

}  // namespace setup
