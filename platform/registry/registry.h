// The registry, kept in one text file per hive under the machine root
// ($KOV_ROOT/registry/HKLM.reg, HKCU.reg, HKCR.reg, HKU.reg).
//
// Key and value names compare without regard to case and keep the case they
// were created with. There is one view: KEY_WOW64_64KEY and KEY_WOW64_32KEY
// are accepted and select nothing. A key handle checks its access rights:
// reading needs KEY_QUERY_VALUE, writing KEY_SET_VALUE, and so on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/errors.h"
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

// Test helpers over the same store (path below HKEY_LOCAL_MACHINE etc. with
// '\' separators). True on success.
bool RegWriteString(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                    std::u16string_view value);
bool RegWriteDword(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                   DWORD value);
bool RegWriteMultiString(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                         const std::vector<std::u16string>& values);

}  // namespace kov
