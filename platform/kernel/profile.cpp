#include "platform/kernel/profile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/host_io.h"
#include "platform/kernel/machine.h"
#include "platform/base/strings.h"

namespace {

using kov::U16EqualNoCase;

enum class Encoding { kAnsi, kUtf8Bom, kUtf16 };

// A line's text and break are views into the file's text or the texts added
// since it was read (or string literals), so reading makes no copy per line.
struct Line {
  std::u16string_view text;
  std::u16string_view eol;  // "\r\n", "\n" or "" for a last line without one
};

struct ProfileFile {
  ProfileFile() = default;
  // Moved only: a copy's lines would still view the original's text.
  ProfileFile(ProfileFile&&) = default;
  ProfileFile& operator=(ProfileFile&&) = default;
  ProfileFile(const ProfileFile&) = delete;
  ProfileFile& operator=(const ProfileFile&) = delete;

  bool exists = false;
  Encoding encoding = Encoding::kAnsi;
  std::vector<Line> lines;
  // The text as read; a vector keeps its block when the file is moved.
  std::vector<char16_t> source;
  // Texts of lines written since; deque elements never move.
  std::deque<std::u16string> added;

  std::u16string_view Keep(std::u16string text) {
    added.push_back(std::move(text));
    return added.back();
  }

  // Files kept between reads are indexed: each section name (upper case) ->
  // its first "[name]" line, the end of that section and its keys' first lines.
  struct Section {
    std::size_t line = 0;
    std::size_t end = 0;
    std::unordered_map<std::u16string, std::size_t> keys;
  };
  bool indexed = false;
  std::unordered_map<std::u16string, Section> sections;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == u'\r')) s.remove_suffix(1);
  return s;
}

// Section name of a "[name]" line, or nullopt.
std::optional<std::u16string_view> SectionOf(std::u16string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != u'[') return std::nullopt;
  const std::size_t close = line.find(u']');
  return Trim(line.substr(1, close == std::u16string_view::npos ? close : close - 1));
}

// Key and raw value of a "key=value" line, or false (comments, blank lines,
// lines without '=').
bool KeyOf(std::u16string_view line, std::u16string_view* key, std::u16string_view* value) {
  line = Trim(line);
  if (line.empty() || line.front() == u';' || line.front() == u'[') return false;
  const std::size_t eq = line.find(u'=');
  if (eq == std::u16string_view::npos) return false;
  *key = Trim(line.substr(0, eq));
  *value = Trim(line.substr(eq + 1));
  return true;
}

std::u16string Unquote(std::u16string_view v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::u16string(v);
}

std::u16string Upper(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = kov::U16ToUpper(c);
  return out;
}

std::string ProfileHostPath(const std::u16string& fileName, bool* ok) {
  std::u16string name = fileName;
  if (name.find(u'\\') == std::u16string::npos && name.find(u'/') == std::u16string::npos)
    name = kov::Utf8ToUtf16(kov::ReadMachineSettings().windowsDirectory) + u"\\" + name;
  std::string host;
  *ok = kov::MapPath(std::u16string_view(name), &host);
  return host;
}

// The file's lines from its bytes.
ProfileFile Parse(const std::string& bytes) {
  ProfileFile f;
  f.exists = true;
  std::u16string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    f.encoding = Encoding::kUtf16;
    text.resize((bytes.size() - 2) / 2);
    std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    f.encoding = Encoding::kUtf8Bom;
    text = kov::Utf8ToUtf16(std::string_view(bytes).substr(3));
  } else {
    text = kov::AnsiToUtf16(bytes);  // the machine's ANSI code page
  }
  // Lines split at LF; a CR before it (or ending the text) goes with the
  // line break.
  f.source.assign(text.begin(), text.end());
  const std::u16string_view all(f.source.data(), f.source.size());
  f.lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n')) + 1);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(u'\n', pos);
    const bool lf = end != std::u16string::npos;
    if (!lf) end = text.size();
    const bool cr = end > pos && text[end - 1] == u'\r';
    Line& line = f.lines.emplace_back();
    line.text = all.substr(pos, end - pos - (cr ? 1 : 0));
    line.eol = lf ? (cr ? u"\r\n" : u"\n") : (cr ? u"\r" : u"");
    pos = lf ? end + 1 : end;
  }
  return f;
}

// The file at host as it is now, to be changed: a missing file reads as none;
// one that is there but cannot be read (a folder, no regular file, too large)
// makes *error the error to fail with, so a write never replaces it.
ProfileFile Load(const std::string& host, DWORD* error) {
  std::string bytes;
  *error = ERROR_SUCCESS;
  if (kov::detail::ReadWholeFile(host, &bytes, nullptr, kov::detail::kMaxSettingsFileBytes))
    return Parse(bytes);
  if (errno == EFBIG) *error = ERROR_FILE_INVALID;
  else if (errno != ENOENT) *error = ERROR_ACCESS_DENIED;
  return ProfileFile{};
}

void BuildIndex(ProfileFile* f) {
  ProfileFile::Section* current = nullptr;
  for (std::size_t i = 0; i < f->lines.size(); ++i) {
    if (auto name = SectionOf(f->lines[i].text)) {
      if (current != nullptr) current->end = i;
      auto [it, added] = f->sections.try_emplace(Upper(*name));
      current = added ? &it->second : nullptr;
      if (added) it->second.line = i;
      continue;
    }
    std::u16string_view k, v;
    if (current != nullptr && KeyOf(f->lines[i].text, &k, &v)) current->keys.try_emplace(Upper(k), i);
  }
  if (current != nullptr) current->end = f->lines.size();
  f->indexed = true;
}

kov::detail::KeptFiles& Kept() {
  static kov::detail::KeptFiles kept;
  return kept;
}

// The file at host for reading, parsed once per process while it stays the
// same file; a file that cannot be read reads as none.
std::shared_ptr<const ProfileFile> LoadKept(const std::string& host) {
  static const auto none = std::make_shared<const ProfileFile>();
  if (host.empty()) return none;
  std::string failure;
  auto parsed = Kept().Get(host, kov::detail::kMaxSettingsFileBytes, [](const std::string& bytes) {
    auto f = std::make_shared<ProfileFile>(Parse(bytes));
    BuildIndex(f.get());
    return kov::detail::KeptFiles::Parsed(std::move(f));
  }, &failure);
  return parsed ? std::static_pointer_cast<const ProfileFile>(parsed) : none;
}

// Profile writes of this process so far: an open read series trusts what it
// read only while this count stays as it was.
std::atomic<unsigned long> g_writes{0};

// The open read series of this thread (kov::ProfileReadScope): each file
// name read in it, with what was read.
struct ReadSeries {
  int depth = 0;
  unsigned long writes = 0;
  std::unordered_map<std::u16string, std::shared_ptr<const ProfileFile>> files;
  // Host files whose content a series holds in memory, with its parse.
  std::unordered_map<std::string, std::shared_ptr<const ProfileFile>> held;
};
thread_local ReadSeries t_series;

// The file a profile read names, mapped and looked at once per read series.
std::shared_ptr<const ProfileFile> FileNamed(const std::u16string& fileName) {
  ReadSeries& series = t_series;
  if (series.depth > 0) {
    const unsigned long writes = g_writes.load();
    if (writes != series.writes) {
      series.files.clear();
      series.writes = writes;
    }
    const auto it = series.files.find(fileName);
    if (it != series.files.end()) return it->second;
  }
  bool mapped = false;
  const std::string host = ProfileHostPath(fileName, &mapped);
  std::shared_ptr<const ProfileFile> f;
  if (mapped && !series.held.empty()) {
    const auto held = series.held.find(host);
    if (held != series.held.end()) f = held->second;
  }
  if (!f) f = LoadKept(mapped ? host : std::string());
  if (series.depth > 0) series.files.emplace(fileName, f);
  return f;
}

bool Save(const std::string& host, const ProfileFile& f) {
  std::u16string text;
  for (const Line& l : f.lines) {
    text += l.text;
    text += l.eol;
  }
  std::string bytes;
  if (f.encoding == Encoding::kUtf16) {
    bytes = "\xFF\xFE";
    const std::size_t at = bytes.size();
    bytes.resize(at + text.size() * 2);
    std::memcpy(bytes.data() + at, text.data(), text.size() * 2);
  } else {
    if (f.encoding == Encoding::kUtf8Bom)
      bytes = "\xEF\xBB\xBF" + kov::Utf16ToUtf8(text);
    else
      bytes = kov::Utf16ToAnsi(text);
  }
  const bool written = kov::detail::WriteFileAtomic(host, bytes);
  if (written) {
    // The next read takes what was written without reading it back.
    auto kept = std::make_shared<ProfileFile>(Parse(bytes));
    BuildIndex(kept.get());
    Kept().Put(host, std::move(kept));
  }
  g_writes.fetch_add(1);
  return written;
}

// Index of the first "[section]" line, or npos.
std::size_t FindSection(const ProfileFile& f, std::u16string_view section) {
  if (f.indexed) {
    const auto it = f.sections.find(Upper(section));
    return it == f.sections.end() ? std::u16string::npos : it->second.line;
  }
  for (std::size_t i = 0; i < f.lines.size(); ++i) {
    auto name = SectionOf(f.lines[i].text);
    if (name && U16EqualNoCase(*name, section)) return i;
  }
  return std::u16string::npos;
}

// One past the last line of the section that starts at index start.
std::size_t SectionEnd(const ProfileFile& f, std::size_t start) {
  if (f.indexed) {
    const auto it = f.sections.find(Upper(*SectionOf(f.lines[start].text)));
    if (it != f.sections.end() && it->second.line == start) return it->second.end;
  }
  std::size_t i = start + 1;
  while (i < f.lines.size() && !SectionOf(f.lines[i].text)) ++i;
  return i;
}

std::size_t FindKey(const ProfileFile& f, std::size_t section, std::u16string_view key) {
  if (f.indexed) {
    auto name = SectionOf(f.lines[section].text);
    const auto it = f.sections.find(Upper(*name));
    const auto k = it->second.keys.find(Upper(key));
    return k == it->second.keys.end() ? std::u16string::npos : k->second;
  }
  const std::size_t end = SectionEnd(f, section);
  for (std::size_t i = section + 1; i < end; ++i) {
    std::u16string_view k, v;
    if (KeyOf(f.lines[i].text, &k, &v) && U16EqualNoCase(k, key)) return i;
  }
  return std::u16string::npos;
}

// What a read answers before it is copied out: a single value or a list whose
// entries each end in NUL.
struct Answer {
  std::u16string text;
  bool list = false;
  bool fileMissing = false;
};

Answer Read(const std::u16string* app, const std::u16string* key, const std::u16string& def,
            const std::u16string& fileName) {
  Answer a;
  const std::shared_ptr<const ProfileFile> kept = FileNamed(fileName);
  const ProfileFile& f = *kept;
  a.fileMissing = !f.exists;
  if (app == nullptr) {
    a.list = true;
    for (const Line& l : f.lines)
      if (auto name = SectionOf(l.text)) a.text += std::u16string(*name) + u'\0';
    return a;
  }
  const std::size_t sec = FindSection(f, *app);
  if (key == nullptr) {
    a.list = true;
    if (sec == std::u16string::npos) return a;
    const std::size_t end = SectionEnd(f, sec);
    for (std::size_t i = sec + 1; i < end; ++i) {
      std::u16string_view k, v;
      if (KeyOf(f.lines[i].text, &k, &v)) a.text += std::u16string(k) + u'\0';
    }
    return a;
  }
  const std::size_t at = sec == std::u16string::npos ? sec : FindKey(f, sec, *key);
  if (at != std::u16string::npos) {
    std::u16string_view k, v;
    KeyOf(f.lines[at].text, &k, &v);
    a.text = Unquote(v);
  } else {
    // The default's trailing blanks are cut.
    std::u16string_view d = def;
    while (!d.empty() && IsBlank(d.back())) d.remove_suffix(1);
    a.text = std::u16string(d);
  }
  return a;
}

// Copies an answer into a buffer of size units of CharT with the system's
// truncation rules; text is already in the buffer's encoding.
template <class CharT>
DWORD CopyAnswer(const std::basic_string<CharT>& text, bool list, CharT* buf, DWORD size) {
  if (buf == nullptr || size == 0) return 0;
  if (!list) {
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buf, text.data(), n * sizeof(CharT));
    buf[n] = 0;
    return static_cast<DWORD>(n);
  }
  // list: entries each end in NUL, one more NUL closes the list.
  if (text.size() + 1 <= size) {
    std::memcpy(buf, text.data(), text.size() * sizeof(CharT));
    buf[text.size()] = 0;
    if (text.empty() && size >= 2) buf[1] = 0;
    return static_cast<DWORD>(text.empty() ? 0 : text.size());
  }
  if (size < 2) {
    buf[0] = 0;
    return 0;
  }
  std::memcpy(buf, text.data(), (size - 2) * sizeof(CharT));
  buf[size - 2] = 0;
  buf[size - 1] = 0;
  return size - 2;
}

// The longest ANSI form of a leading part of text within max bytes: a cut
// value never ends inside a character, double-byte ones included.
std::string AnsiPrefix(const std::u16string& text, std::size_t max) {
  std::string whole = kov::Utf16ToAnsi(text);
  if (whole.size() <= max) return whole;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t units = 1;
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) units = 2;
    const std::string piece = kov::Utf16ToAnsi(std::u16string_view(text).substr(i, units));
    if (out.size() + piece.size() > max) break;
    out += piece;
    i += units - 1;
  }
  return out;
}

// Narrow names, values and file names are ANSI text.
std::u16string Wide(LPCSTR s) { return kov::AnsiToUtf16(s ? s : ""); }
std::u16string WidePath(LPCSTR s) { return kov::Utf8ToUtf16(kov::detail::AnsiPathIn(s)); }
std::u16string Wide(LPCWSTR s) { return std::u16string(s ? s : u"", kov::U16Len(s)); }
std::u16string WidePath(LPCWSTR s) { return Wide(s); }


BOOL Write(const std::u16string* app, const std::u16string* key, const std::u16string* value,
           const std::u16string& fileName) {
  if (app == nullptr) {
    if (key == nullptr && value == nullptr) return TRUE;  // a cache flush: nothing is cached
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A line break would start a new line in the file (a new key or section
  // nobody wrote), an '=' in a key name would split it when read back, and a
  // ']' in a section name would end it early.
  auto breaksLine = [](const std::u16string* s) {
    return s != nullptr && s->find_first_of(u"\r\n") != std::u16string::npos;
  };
  if (breaksLine(app) || breaksLine(key) || breaksLine(value) ||
      app->find(u']') != std::u16string::npos ||
      (key != nullptr && key->find(u'=') != std::u16string::npos)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool mapped = false;
  const std::string host = ProfileHostPath(fileName, &mapped);
  if (!mapped) return FALSE;
  kov::detail::StoreLock guard(kov::MachineRoot(), "profiles");
  if (guard.Failed()) return FALSE;
  DWORD error = ERROR_SUCCESS;
  ProfileFile f = Load(host, &error);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  const std::size_t sec = FindSection(f, *app);
  if (key == nullptr) {
    if (sec == std::u16string::npos) return TRUE;
    f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(sec),
                  f.lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(f, sec)));
  } else if (value == nullptr) {
    if (sec == std::u16string::npos) return TRUE;
    const std::size_t at = FindKey(f, sec, *key);
    if (at == std::u16string::npos) return TRUE;
    f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(at));
  } else {
    const std::u16string newLine = *key + u"=" + *value;
    const std::size_t at = sec == std::u16string::npos ? sec : FindKey(f, sec, *key);
    if (at != std::u16string::npos) {
      f.lines[at].text = f.Keep(newLine);
    } else {
      // A line that ends the file without a line break gets one first.
      if (!f.lines.empty() && f.lines.back().eol.empty()) f.lines.back().eol = u"\r\n";
      if (sec == std::u16string::npos) {
        f.lines.push_back(Line{f.Keep(u"[" + *app + u"]"), u"\r\n"});
        f.lines.push_back(Line{f.Keep(newLine), u"\r\n"});
      } else {
        // After the section's last non-blank line.
        std::size_t pos = SectionEnd(f, sec);
        while (pos > sec + 1 && Trim(f.lines[pos - 1].text).empty()) --pos;
        f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(pos), Line{f.Keep(newLine), u"\r\n"});
      }
    }
  }
  if (!kov::detail::IsDirectory(host.substr(0, host.rfind('/')))) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (!Save(host, f)) {
    SetLastError(kov::detail::ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                               LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
  const std::u16string app = Wide(lpAppName), key = Wide(lpKeyName);
  const Answer a = Read(lpAppName ? &app : nullptr, lpKeyName ? &key : nullptr, Wide(lpDefault),
                        WidePath(lpFileName));
  if (a.fileMissing) SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyAnswer(a.text, a.list, lpReturnedString, nSize);
}

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  const std::u16string app = Wide(lpAppName), key = Wide(lpKeyName);
  const Answer a = Read(lpAppName ? &app : nullptr, lpKeyName ? &key : nullptr, Wide(lpDefault),
                        WidePath(lpFileName));
  if (a.fileMissing) SetLastError(ERROR_FILE_NOT_FOUND);
  // A cut value must not end inside a character.
  std::string text = !a.list && nSize > 0 ? AnsiPrefix(a.text, nSize - 1) : kov::Utf16ToAnsi(a.text);
  return CopyAnswer(text, a.list, lpReturnedString, nSize);
}

UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault,
                           LPCWSTR lpFileName) {
  if (lpAppName == nullptr || lpKeyName == nullptr) return static_cast<UINT>(nDefault);
  const std::u16string app = Wide(lpAppName), key = Wide(lpKeyName);
  return kov::ProfileTextToInt(Read(&app, &key, u"", WidePath(lpFileName)).text, nDefault);
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  if (lpAppName == nullptr || lpKeyName == nullptr) return static_cast<UINT>(nDefault);
  const std::u16string app = Wide(lpAppName), key = Wide(lpKeyName);
  return kov::ProfileTextToInt(Read(&app, &key, u"", WidePath(lpFileName)).text, nDefault);
}

DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                LPCWSTR lpFileName) {
  if (lpAppName == nullptr) return 0;
  return CopyAnswer(kov::GetProfileSection(Wide(lpAppName), WidePath(lpFileName)), true,
                    lpReturnedString, nSize);
}

BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                LPCWSTR lpFileName) {
  if (lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string app = Wide(lpAppName), key = Wide(lpKeyName), value = Wide(lpString);
  return Write(lpAppName ? &app : nullptr, lpKeyName ? &key : nullptr,
               lpString ? &value : nullptr, WidePath(lpFileName));
}

BOOL WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName) {
  if (lpAppName == nullptr || lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string app = Wide(lpAppName);
  // The lines of the list: "key=value" entries, NUL-separated, double-NUL ended.
  std::vector<std::u16string> lines;
  if (lpString != nullptr)
    for (const WCHAR* p = lpString; *p != 0; p += kov::U16Len(p) + 1) lines.emplace_back(p);
  auto breaksLine = [](const std::u16string& s) { return s.find_first_of(u"\r\n") != std::u16string::npos; };
  if (breaksLine(app) || app.find(u']') != std::u16string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const std::u16string& line : lines)
    if (breaksLine(line)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  bool mapped = false;
  const std::string host = ProfileHostPath(WidePath(lpFileName), &mapped);
  if (!mapped) return FALSE;
  kov::detail::StoreLock guard(kov::MachineRoot(), "profiles");
  if (guard.Failed()) return FALSE;
  DWORD error = ERROR_SUCCESS;
  ProfileFile f = Load(host, &error);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  std::vector<Line> body;
  for (const std::u16string& line : lines) body.push_back(Line{f.Keep(line), u"\r\n"});
  const std::size_t sec = FindSection(f, app);
  if (sec == std::u16string::npos) {
    if (!f.lines.empty() && f.lines.back().eol.empty()) f.lines.back().eol = u"\r\n";
    f.lines.push_back(Line{f.Keep(u"[" + app + u"]"), u"\r\n"});
    f.lines.insert(f.lines.end(), body.begin(), body.end());
  } else {
    // The section's lines are replaced whole.
    const std::size_t end = SectionEnd(f, sec);
    f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(sec + 1),
                  f.lines.begin() + static_cast<std::ptrdiff_t>(end));
    f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(sec + 1), body.begin(), body.end());
  }
  if (!kov::detail::IsDirectory(host.substr(0, host.rfind('/')))) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (!Save(host, f)) {
    SetLastError(kov::detail::ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName) {
  if (lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string app = Wide(lpAppName), key = Wide(lpKeyName), value = Wide(lpString);
  return Write(lpAppName ? &app : nullptr, lpKeyName ? &key : nullptr,
               lpString ? &value : nullptr, WidePath(lpFileName));
}

namespace kov {

ProfileReadScope::ProfileReadScope() {
  if (t_series.depth++ == 0) t_series.writes = g_writes.load();
}

ProfileReadScope::ProfileReadScope(std::u16string_view fileName, std::string_view bytes)
    : ProfileReadScope() {
  bool mapped = false;
  std::string host = ProfileHostPath(std::u16string(fileName), &mapped);
  if (!mapped) return;
  auto parsed = std::make_shared<ProfileFile>(Parse(std::string(bytes)));
  BuildIndex(parsed.get());
  std::shared_ptr<const ProfileFile>& slot = t_series.held[host];
  m_outer = std::move(slot);
  slot = std::move(parsed);
  m_heldHost = std::move(host);
  // Names read before in an outer series may have been looked up already.
  t_series.files.clear();
}

ProfileReadScope::~ProfileReadScope() {
  if (!m_heldHost.empty()) {
    if (m_outer) t_series.held[m_heldHost] = std::static_pointer_cast<const ProfileFile>(m_outer);
    else t_series.held.erase(m_heldHost);
    t_series.files.clear();
  }
  if (--t_series.depth == 0) t_series.files.clear();
}

std::u16string GetProfileString(std::u16string_view app, std::u16string_view key,
                                std::u16string_view def, DWORD maxUnits,
                                std::u16string_view fileName) {
  const std::u16string section(app), name(key);
  Answer a = Read(&section, &name, std::u16string(def), std::u16string(fileName));
  if (a.fileMissing) SetLastError(ERROR_FILE_NOT_FOUND);
  a.text.resize(std::min<std::size_t>(a.text.size(), maxUnits == 0 ? 0 : maxUnits - 1));
  return std::move(a.text);
}

std::u16string GetProfileSection(std::u16string_view app, std::u16string_view fileName) {
  std::u16string text;
  const std::shared_ptr<const ProfileFile> kept = FileNamed(std::u16string(fileName));
  const ProfileFile& f = *kept;
  const std::size_t sec = FindSection(f, app);
  if (sec == std::u16string::npos) return text;
  const std::size_t end = SectionEnd(f, sec);
  for (std::size_t i = sec + 1; i < end; ++i) {
    std::u16string_view k, v;
    if (KeyOf(f.lines[i].text, &k, &v)) {
      text.append(k).push_back(u'=');
      text.append(v).push_back(u'\0');
    }
  }
  return text;
}

UINT ProfileTextToInt(std::u16string_view text, INT nDefault) {
  if (text.empty()) return static_cast<UINT>(nDefault);
  std::size_t i = 0;
  bool negative = false;
  if (text[i] == u'-' || text[i] == u'+') negative = text[i++] == u'-';
  unsigned long long v = 0;
  if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    for (i += 2; i < text.size(); ++i) {
      const char16_t c = text[i];
      const int d = c >= u'0' && c <= u'9'   ? c - u'0'
                    : c >= u'a' && c <= u'f' ? c - u'a' + 10
                    : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                             : -1;
      if (d < 0) break;
      v = (v * 16 + static_cast<unsigned>(d)) & 0xFFFFFFFFull;
    }
  } else {
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
      v = (v * 10 + static_cast<unsigned>(text[i] - u'0')) & 0xFFFFFFFFull;
  }
  const UINT u = static_cast<UINT>(v);
  return negative ? 0u - u : u;
}

}  // namespace kov
