// Profile (INI) files with the system's rules.
//
// File names are Windows paths mapped into the machine root; a bare file name
// (no separator) means a file in the Windows directory. A file is read as
// UTF-16LE when it starts with the UTF-16LE byte-order mark, as UTF-8 when it
// starts with the UTF-8 mark, else as ANSI text of the machine's code page
// (strings.h). Writing keeps the file's form; a new file is ANSI, its lines
// ending in CR LF. The narrow (A) calls take names and values as ANSI text
// and file names as UTF-8 paths.
//
// Sections and keys compare without regard to case. A value is trimmed of
// blanks and, when it is enclosed in a pair of quotes (" or '), of those.
// Lines starting with ';' are comments.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

// Copies the value (or lpDefault, "" when null, trailing blanks cut) into the
// buffer and answers the number of characters copied without the terminator.
// A value that does not fit is cut to nSize - 1 characters (answer nSize - 1).
// lpAppName null: the list of section names; lpKeyName null: the list of the
// section's keys; each list is NUL-separated with a double NUL at its end, and
// a list that does not fit is cut and answers nSize - 2. A missing file gives
// the default and sets ERROR_FILE_NOT_FOUND.
DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                               LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
// The value's leading decimal number ("0x" for hexadecimal; a leading '-'
// negates, so "-1" answers 0xFFFFFFFF); nDefault when the key is missing or
// empty; 0 when the value does not start with a number.
UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault,
                           LPCWSTR lpFileName);
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
// "key=value" lines of a section, NUL-separated, double-NUL ended; cut lists
// answer nSize - 2.
DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                LPCWSTR lpFileName);
// lpKeyName null deletes the section; lpString null deletes the key. The file
// (not its folder) is created when missing. The file is replaced atomically.
// A CR or LF in any of the three texts, a ']' in the section name or an '='
// in the key name is refused (FALSE, ERROR_INVALID_PARAMETER): written as is
// it would add lines or split names that nobody wrote.
BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                LPCWSTR lpFileName);
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName);
// Replaces the lines of a section with lpString, a NUL-separated,
// double-NUL-ended list of "key=value" lines (null or empty: none); a
// missing section is added at the end of the file. Refused like the string
// writer when a line or the name would break a line, or the name holds ']'.
BOOL WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName);

namespace kov {
// A series of profile reads of files that nothing changes meanwhile (an
// installer reading its package's setup.ini key by key). While one is open on
// a thread, each file name read is mapped to its host file, and the file's
// stamp checked, once, at its first read; later reads of the same name take
// that parse without asking the file system again. A profile write of this
// process ends the trust in every open series (the next read looks again);
// a change another program makes is seen by the first read after the series.
// Series nest: the outermost one's end forgets what was read.
class ProfileReadScope {
 public:
  ProfileReadScope();
  // A series in which every read of the file named fileName answers from
  // bytes (the file's content, already in memory) with the same rules, and
  // the file system is not asked for it; a name that maps outside the
  // machine root holds nothing. Writes of the file still go to the file,
  // and the reads of this series do not see them.
  ProfileReadScope(std::u16string_view fileName, std::string_view bytes);
  ~ProfileReadScope();
  ProfileReadScope(const ProfileReadScope&) = delete;
  ProfileReadScope& operator=(const ProfileReadScope&) = delete;

 private:
  std::string m_heldHost;                 // the host file held, or ""
  std::shared_ptr<const void> m_outer;    // what an outer series held for it
};

// GetPrivateProfileStringW (a key's value or the default) as a string sized to
// the value: cut to maxUnits - 1 characters as a buffer of maxUnits units
// would cut it, without such a buffer to fill. A missing file gives the
// default and sets ERROR_FILE_NOT_FOUND.
std::u16string GetProfileString(std::u16string_view app, std::u16string_view key,
                                std::u16string_view def, DWORD maxUnits,
                                std::u16string_view fileName);
// GetPrivateProfileSectionW as a string sized to the section: its "key=value"
// lines, each ended by a NUL (the string's own terminator closes the list).
std::u16string GetProfileSection(std::u16string_view app, std::u16string_view fileName);

// The number GetPrivateProfileIntW reads from a value's text: a leading
// decimal (or "0x" hexadecimal) number, a leading '-' negating it, 32-bit
// wrap-around; nDefault for an empty text.
UINT ProfileTextToInt(std::u16string_view text, INT nDefault);
}  // namespace kov
