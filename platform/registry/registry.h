// The registry, kept in one text file per hive under the machine root
// ($KOV_ROOT/registry/HKLM.reg, HKCU.reg, HKCR.reg, HKU.reg).
//
// Key and value names compare without regard to case and keep the case they
// were created with. There is one view: KEY_WOW64_64KEY and KEY_WOW64_32KEY
// are accepted and select nothing. A key handle checks its access rights:
// reading needs KEY_QUERY_VALUE, writing KEY_SET_VALUE, and so on.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/host_io.h"
#include "platform/base/win_types.h"

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// lpSubKey null or empty opens a new handle to hKey itself. Missing key:
// ERROR_FILE_NOT_FOUND. Results are Win32 error codes (these calls do not set
// the last error).
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                      PHKEY phkResult);
LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                      PHKEY phkResult);
// lpValueName null or empty names the key's default value. lpData null with
// lpcbData set: the size. Data too large for *lpcbData: ERROR_MORE_DATA with
// the needed size in *lpcbData and the buffer untouched. Missing value:
// ERROR_FILE_NOT_FOUND. Data come back exactly as they were stored.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                         LPBYTE lpData, LPDWORD lpcbData);
LSTATUS RegCloseKey(HKEY hKey);
// Creates every missing key on the way; lpdwDisposition tells which happened.
// Key names with control characters (below U+0020) are refused with
// ERROR_INVALID_PARAMETER.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                        DWORD dwOptions, REGSAM samDesired,
                        const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);
// Stores cbData bytes as given (a REG_SZ should include its terminator).
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                       const BYTE* lpData, DWORD cbData);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes a key without subkeys (one with subkeys: ERROR_ACCESS_DENIED).
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Deletes a key with everything below it (lpSubKey null: the subkeys and
// values of hKey, hKey itself stays).
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
// Subkeys come in the order their names sort without case, values in the
// order they were first set. *lpcchName is in
// characters: in, the buffer size including the terminator; out, the length
// without it. Past the end: ERROR_NO_MORE_ITEMS; too small: ERROR_MORE_DATA.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                      LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                      PFILETIME lpftLastWriteTime);
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

namespace kov {

// Holds the registry for a run of calls on this thread: its lock (across
// processes) is taken once, and each hive file is looked at once however
// many calls read it, so a reading of many keys and values costs one lock
// and one look, and sees one state of the registry. Holds nest. A thread
// that holds the settings', drivers' or spooler's lock takes this one after
// them, as every store lock is taken (host_io.h). ok() false: the lock
// could not be taken, and every call inside fails as it would alone.
//
// A hold for one operation (kOneWrite) also keeps the changes the calls
// inside make: they are made on the hive as held, and each changed hive
// file is written once, by Write() or, when the operation did not call it,
// as the hold ends. A process killed before that write has changed nothing.
enum class RegistryWrites { kEach, kOneWrite };
class RegistryHold {
 public:
  explicit RegistryHold(RegistryWrites writes = RegistryWrites::kEach);
  ~RegistryHold();
  RegistryHold(const RegistryHold&) = delete;
  RegistryHold& operator=(const RegistryHold&) = delete;
  bool ok() const { return m_ok; }
  // The error of a call that needed the lock (StoreLock::error).
  DWORD error() const { return m_error; }
  // Writes the hives changed so far (kOneWrite): ERROR_SUCCESS, or the
  // error of a hive that could not be written (what it held stays on disk
  // as it was). Nothing to write is success.
  LSTATUS Write();

 private:
  // Taken by the outermost hold of a machine's registry on the thread; one
  // inside it has the lock already.
  std::optional<detail::StoreLock> m_lock;
  bool m_oneWrite;
  bool m_ok = true;
  DWORD m_error = 0;
};

// Changes of one hive made as one operation: kept in order, then made
// together under the registry's lock, the hive file written once (whole,
// by rename) holding all of them, or not at all when one cannot be made.
// Paths are below a predefined root (HKEY_LOCAL_MACHINE, ...), '\'
// separated; a value's key and the keys on its way are made when missing.
class RegChange {
 public:
  explicit RegChange(HKEY root) : m_root(root) {}
  // Stores size bytes as given (a REG_SZ should include its terminator).
  RegChange& Set(std::u16string_view key, std::u16string_view name, DWORD type, const void* data, DWORD size);
  RegChange& SetString(std::u16string_view key, std::u16string_view name, std::u16string_view value);
  RegChange& SetDword(std::u16string_view key, std::u16string_view name, DWORD value);
  RegChange& SetMultiString(std::u16string_view key, std::u16string_view name,
                            const std::vector<std::u16string>& values);
  // The key with everything below it goes; a key that is not there is no error.
  RegChange& DeleteTree(std::u16string_view key);
  bool Empty() const { return m_steps.empty(); }
  // Makes the changes: ERROR_SUCCESS, or the error of the first that could
  // not be made (a root that is no predefined one: ERROR_INVALID_HANDLE; a
  // key name with a control character: ERROR_INVALID_PARAMETER; a hive that
  // cannot be written: its error), and then nothing is changed.
  LSTATUS Apply() const;

 private:
  struct Step {
    bool remove = false;
    std::u16string key, name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
  };
  HKEY m_root;
  std::vector<Step> m_steps;
};

namespace detail {
// The hive below a predefined root as this thread sees it now (loaded once
// a process while its file is unchanged, RegistryHold): the same object for
// as long as the hive holds the same, another after any change, this
// process's or another's. A reader keeps what it made of the hive with it
// and makes it again when the mark differs. Null for a root that is none.
std::shared_ptr<const void> RegistryMark(HKEY root);
// The names of the subkeys (sorted without case, as RegEnumKeyExW gives
// them) or of the values (in the order they were first set) of the key at
// path below a predefined root, all from one look at the hive. False when
// there is no such key or the registry cannot be used.
bool RegListNames(HKEY root, std::u16string_view path, bool subkeys, std::vector<std::u16string>* names);
}  // namespace detail

// One value written as its own change (RegChange), below a predefined root.
// True on success.
bool RegWriteString(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                    std::u16string_view value);
bool RegWriteDword(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                   DWORD value);
bool RegWriteMultiString(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                         const std::vector<std::u16string>& values);

}  // namespace kov
