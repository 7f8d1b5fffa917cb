// The spooler's forms: the built-in table, the store of added forms under the
// machine root, and the five form calls over them.
#include "platform/spooler/forms.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>

#include <time.h>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/ddk/gpd_file.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/spooler.h"

namespace {

struct BuiltinForm {
  const char16_t* name;
  LONG width;   // 0.001 mm
  LONG length;  // 0.001 mm
};

// The spooler's own forms, in the order it lists them. Their printable area
// is the whole sheet.
constexpr BuiltinForm kBuiltinForms[] = {
    {u"Letter", 215900, 279400},
    {u"Tabloid", 279400, 431800},
    {u"Legal", 215900, 355600},
    {u"Statement", 139700, 215900},
    {u"Executive", 184150, 266700},
    {u"A3", 297000, 420000},
    {u"A4", 210000, 297000},
    {u"A5", 148000, 210000},
    {u"A6", 105000, 148000},
    {u"B4 (JIS)", 257000, 364000},
    {u"B5 (JIS)", 182000, 257000},
    {u"Envelope #10", 104775, 241300},
    {u"Envelope DL", 110000, 220000},
    {u"Envelope C5", 162000, 229000},
    {u"Envelope C6", 114000, 162000},
    {u"Envelope Monarch", 98425, 190500},
};

constexpr std::size_t kCallKinds = static_cast<std::size_t>(kov::FormCall::kCount);

// Injected failures and call counts of the test hooks.
struct CallHooks {
  std::mutex lock;
  std::array<DWORD, kCallKinds> failure{};
  std::array<int, kCallKinds> count{};
};

CallHooks& Hooks() {
  static CallHooks hooks;
  return hooks;
}

// Counts the call; false (with the injected error set) when it is to fail.
bool EnterCall(kov::FormCall call) {
  CallHooks& h = Hooks();
  std::lock_guard<std::mutex> guard(h.lock);
  const auto i = static_cast<std::size_t>(call);
  ++h.count[i];
  if (h.failure[i] == 0) return true;
  SetLastError(h.failure[i]);
  return false;
}

// The forms store's lock, held across processes for each read-modify-write.
// It is taken alone: no other store is locked while it is held (the printer
// handle is checked before it is taken).
class FormsLock {
 public:
  FormsLock() : m_lock(kov::MachineRoot(), "forms") {}
  bool Failed() const { return m_lock.Failed(); }

 private:
  kov::detail::StoreLock m_lock;
};

std::string StorePath() {
  const std::string root = kov::MachineRoot();
  return root.empty() ? std::string() : root + "/spool/forms.txt";
}

// 0 when the name, size and printable area make a form, else the error.
DWORD CheckForm(std::u16string_view name, const SIZEL& size, const RECTL& area) {
  if (name.empty() || name.size() > kov::kMaxFormName) return ERROR_INVALID_FORM_NAME;
  for (char16_t c : name)
    if (c < 0x20 || c == 0x7F) return ERROR_INVALID_FORM_NAME;
  if (size.cx <= 0 || size.cy <= 0) return ERROR_INVALID_FORM_SIZE;
  if (area.left < 0 || area.top < 0 || area.right > size.cx || area.bottom > size.cy ||
      area.left >= area.right || area.top >= area.bottom)
    return ERROR_INVALID_FORM_SIZE;
  return 0;
}

// The largest number a form may have: its paper id is a signed 16-bit field.
constexpr DWORD kLargestFormNumber = 32767;

std::vector<kov::Form> BuiltinForms() {
  std::vector<kov::Form> out;
  for (const BuiltinForm& b : kBuiltinForms)
    out.push_back({b.name, FORM_BUILTIN, {b.width, b.length}, {0, 0, b.width, b.length},
                   static_cast<DWORD>(out.size() + 1)});
  return out;
}

// The number the next added form takes: one above every form's.
DWORD NextFormNumber(const std::vector<kov::Form>& stored) {
  DWORD highest = static_cast<DWORD>(std::size(kBuiltinForms));
  for (const kov::Form& f : stored) highest = std::max(highest, f.number);
  return highest + 1;
}

// A form's name as names compare without regard to case.
std::u16string FoldedName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = kov::U16ToUpper(c);
  return folded;
}

// File times come from a clock coarser than this; a tenth of a second is
// more than any file system's tick.
constexpr int64_t kTickNs = 100'000'000;

// How long before now the stamp's file was last changed.
int64_t AgeNs(const kov::detail::FileStamp& stamp) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<int64_t>(now.tv_sec) - stamp.seconds) * 1'000'000'000 +
         (static_cast<int64_t>(now.tv_nsec) - stamp.nanoseconds);
}

// This process's writes of the store, for MarkForms: their count and the
// stamp of the file the last one left.
struct OwnWrites {
  std::mutex lock;
  uint64_t count = 0;
  kov::detail::FileStamp last;
};

OwnWrites& Own() {
  static OwnWrites own;
  return own;
}

// The added forms as this process last read or wrote the store, with the
// stamp of the file they are of: a change reads and parses the store again
// only when another process changed it, and an add appends its own line
// instead of writing the whole store again, so n adds cost n lines, not n
// stores. Used under the forms lock; its own lock keeps threads working on
// two machines apart.
struct KeptStore {
  std::mutex lock;
  std::string path;                // the store file the rest is of; "": nothing kept
  kov::detail::FileStamp stamp;    // that file's stamp; zero: there is none
  bool trusted = false;            // at an equal stamp the forms are the file's unread
  std::string bytes;               // while not trusted: the text they were parsed from
  std::vector<kov::Form> forms;
  std::set<std::u16string> names;  // the forms' names, folded
  DWORD highest = 0;               // the largest form number, built-in ones counted
  bool endsWithLine = true;        // the file ends with a whole line, or is empty
};

KeptStore& Kept() {
  static KeptStore kept;
  return kept;
}

void Keep(KeptStore& k, std::vector<kov::Form> forms) {
  k.forms = std::move(forms);
  k.names.clear();
  for (const kov::Form& f : k.forms) k.names.insert(FoldedName(f.name));
  k.highest = NextFormNumber(k.forms) - 1;
}

// Brings the kept store to the store as it stands; the caller holds the
// forms lock and k.lock. False when the file is there and cannot be read
// (then nothing is kept and no form is listed).
bool LookAtStore(KeptStore& k) {
  const std::string path = StorePath();
  kov::detail::FileStamp now{};  // zero when there is no file
  if (!path.empty()) kov::detail::StampOf(path, &now);
  if (!k.path.empty() && k.path == path && k.trusted && now == k.stamp) return true;
  std::string text;
  kov::detail::FileStamp read{};
  if (!path.empty()) {
    const std::string failure = kov::detail::ReadStoredFile(path, kov::detail::kMaxStoredFileBytes, &text, &read);
    if (!failure.empty() && errno != ENOENT) {
      k.path.clear();
      Keep(k, {});
      return false;
    }
    if (!failure.empty()) read = {};  // none yet: the first add makes one
  }
  // A file changed within a tick of the read could change again unseen at
  // the same time: its text is kept to compare, and parsed again only when
  // it differs.
  const bool sameText = !k.path.empty() && k.path == path && !k.trusted && text == k.bytes;
  if (!sameText) Keep(k, kov::detail::ParseFormStore(text));
  k.path = path;
  k.stamp = read;
  k.trusted = read == kov::detail::FileStamp{} || AgeNs(read) > kTickNs;
  k.bytes = k.trusted ? std::string() : text;
  k.endsWithLine = text.empty() || text.back() == '\n';
  return true;
}

// Counts a write of the store for MarkForms and keeps what it left. The
// caller holds the forms lock, so the stamp taken after the write is the
// file this write made.
void WriteMade(KeptStore& k, bool written) {
  OwnWrites& own = Own();
  std::lock_guard<std::mutex> guard(own.lock);
  ++own.count;  // a failed write may have changed the file all the same
  if (!written || !kov::detail::StampOf(k.path, &own.last)) {
    own.last = {};
    k.path.clear();  // read again at the next look
    return;
  }
  k.stamp = own.last;
  k.trusted = true;
  k.bytes.clear();
  k.endsWithLine = true;
}

// Replaces the store with forms (whole, by rename).
bool WriteStore(KeptStore& k, std::vector<kov::Form> forms) {
  const std::string path = StorePath();
  if (path.empty()) return false;
  const bool written = kov::detail::MakeDirs(path.substr(0, path.rfind('/'))) &&
                       kov::detail::WriteFileAtomic(path, kov::detail::FormatFormStore(forms));
  if (written) Keep(k, std::move(forms));
  k.path = path;
  WriteMade(k, written);
  return written;
}

// Stores the forms added to the kept store: their lines appended to a file
// that ends with a whole line (whole or not at all), else the whole store
// written anew.
bool StoreAdded(KeptStore& k, const std::vector<kov::Form>& added) {
  if (k.path.empty() || k.stamp == kov::detail::FileStamp{} || !k.endsWithLine) {
    std::vector<kov::Form> all = k.forms;
    all.insert(all.end(), added.begin(), added.end());
    return WriteStore(k, std::move(all));
  }
  const bool written = kov::detail::AppendWhole(k.path, kov::detail::FormatFormStore(added));
  if (written) {
    for (const kov::Form& f : added) {
      k.forms.push_back(f);
      k.names.insert(FoldedName(f.name));
      k.highest = std::max(k.highest, f.number);
    }
  }
  WriteMade(k, written);
  return written;
}

const kov::Form* FindBuiltin(std::u16string_view name) {
  static const std::vector<kov::Form> builtin = BuiltinForms();
  for (const kov::Form& f : builtin)
    if (kov::U16EqualNoCase(f.name, name)) return &f;
  return nullptr;
}

std::vector<kov::Form>::iterator FindStored(std::vector<kov::Form>& forms,
                                            std::u16string_view name) {
  for (auto it = forms.begin(); it != forms.end(); ++it)
    if (kov::U16EqualNoCase(it->name, name)) return it;
  return forms.end();
}

// A printer handle the spooler knows: its level-2 size query is answered.
bool IsPrinterHandle(HANDLE h) {
  DWORD needed = 0;
  if (GetPrinterW(h, 2, nullptr, 0, &needed) || GetLastError() == ERROR_INSUFFICIENT_BUFFER)
    return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

// Checks shared by the calls: the handle, then the level.
bool CheckCall(HANDLE h, DWORD level) {
  if (!IsPrinterHandle(h)) return false;
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return false;
  }
  return true;
}

std::size_t RecordsSize(const std::vector<kov::Form>& forms) {
  std::size_t size = forms.size() * sizeof(FORM_INFO_1W);
  for (const kov::Form& f : forms) size += (f.name.size() + 1) * sizeof(WCHAR);
  return size;
}

// Writes the records at the buffer's start and their names after them.
void WriteRecords(const std::vector<kov::Form>& forms, BYTE* buffer) {
  auto* records = reinterpret_cast<FORM_INFO_1W*>(buffer);
  BYTE* text = buffer + forms.size() * sizeof(FORM_INFO_1W);
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const kov::Form& f = forms[i];
    const std::size_t bytes = (f.name.size() + 1) * sizeof(WCHAR);
    std::memcpy(text, f.name.c_str(), bytes);
    records[i].Flags = f.flags;
    records[i].pName = reinterpret_cast<LPWSTR>(text);
    records[i].Size = f.size;
    records[i].ImageableArea = f.imageableArea;
    text += bytes;
  }
}

// Answers a listing of forms into the caller's buffer the two-call way.
BOOL AnswerRecords(const std::vector<kov::Form>& forms, LPBYTE buffer, DWORD cbBuf,
                   LPDWORD pcbNeeded) {
  const std::size_t size = RecordsSize(forms);
  *pcbNeeded = static_cast<DWORD>(size);
  if (buffer == nullptr || cbBuf < size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  WriteRecords(forms, buffer);
  return TRUE;
}

std::u16string Text(LPCWSTR s) { return std::u16string(s ? s : u"", kov::U16Len(s)); }

// A form this process added, removed or changed, for the record of what it
// changed (the store's file alone does not tell which form): a user's form
// 'u', a printer's (its driver's) 'p'.
void NoteForm(const kov::Form& form, kov::detail::ItemChange how) {
  kov::detail::NoteItemChange(StorePath(), form.flags == FORM_USER ? 'u' : 'p', form.name, u"", how);
}

// Adds a form of the given flags; the checks of AddFormW. Sets the error.
bool AddToStore(const kov::Form& form) {
  if (const DWORD error = CheckForm(form.name, form.size, form.imageableArea)) {
    SetLastError(error);
    return false;
  }
  FormsLock guard;
  if (guard.Failed()) return false;
  KeptStore& k = Kept();
  std::lock_guard<std::mutex> kept(k.lock);
  // A store that cannot be read lists no form, and is not written.
  const bool readable = LookAtStore(k);
  if (FindBuiltin(form.name) != nullptr || k.names.count(FoldedName(form.name)) != 0) {
    SetLastError(ERROR_FILE_EXISTS);
    return false;
  }
  kov::Form added = form;
  added.number = k.highest + 1;
  if (added.number > kLargestFormNumber) {
    SetLastError(ERROR_INVALID_FORM_NAME);
    return false;
  }
  if (!readable || !StoreAdded(k, {added})) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  NoteForm(added, kov::detail::ItemChange::kAdded);
  return true;
}

// The stored forms to change, under the forms lock: a copy of the kept
// store's, empty when it cannot be read (*readable false).
std::vector<kov::Form> StoredForms(KeptStore& k, bool* readable) {
  *readable = LookAtStore(k);
  return k.forms;
}

// Finds the user form to change or delete; the caller holds the lock. Sets
// the error when there is none.
std::vector<kov::Form>::iterator FindUserForm(std::vector<kov::Form>& stored,
                                              std::u16string_view name) {
  auto it = FindStored(stored, name);
  if (FindBuiltin(name) != nullptr || (it != stored.end() && it->flags != FORM_USER)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return stored.end();
  }
  if (it == stored.end()) SetLastError(ERROR_INVALID_FORM_NAME);
  return it;
}

}  // namespace

BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                LPDWORD pcReturned) {
  if (!EnterCall(kov::FormCall::kEnum)) return FALSE;
  if (pcbNeeded == nullptr || pcReturned == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  if (!CheckCall(hPrinter, Level)) return FALSE;
  const std::vector<kov::Form> forms = kov::ListForms();
  if (!AnswerRecords(forms, pForm, cbBuf, pcbNeeded)) return FALSE;
  *pcReturned = static_cast<DWORD>(forms.size());
  return TRUE;
}

BOOL GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
              LPDWORD pcbNeeded) {
  if (!EnterCall(kov::FormCall::kGet)) return FALSE;
  if (pcbNeeded == nullptr || pFormName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!CheckCall(hPrinter, Level)) return FALSE;
  const std::u16string name = Text(pFormName);
  for (const kov::Form& f : kov::ListForms())
    if (kov::U16EqualNoCase(f.name, name)) return AnswerRecords({f}, pForm, cbBuf, pcbNeeded);
  SetLastError(ERROR_INVALID_FORM_NAME);
  return FALSE;
}

BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
  if (!EnterCall(kov::FormCall::kAdd)) return FALSE;
  if (!CheckCall(hPrinter, Level)) return FALSE;
  const auto* info = reinterpret_cast<const FORM_INFO_1W*>(pForm);
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return AddToStore({Text(info->pName), FORM_USER, info->Size, info->ImageableArea}) ? TRUE
                                                                                     : FALSE;
}

BOOL SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm) {
  if (!EnterCall(kov::FormCall::kSet)) return FALSE;
  if (!CheckCall(hPrinter, Level)) return FALSE;
  const auto* info = reinterpret_cast<const FORM_INFO_1W*>(pForm);
  if (info == nullptr || pFormName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FormsLock guard;
  if (guard.Failed()) return FALSE;
  KeptStore& k = Kept();
  std::lock_guard<std::mutex> kept(k.lock);
  bool readable = false;
  std::vector<kov::Form> stored = StoredForms(k, &readable);
  auto it = FindUserForm(stored, Text(pFormName));
  if (it == stored.end()) return FALSE;
  if (const DWORD error = CheckForm(it->name, info->Size, info->ImageableArea)) {
    SetLastError(error);
    return FALSE;
  }
  const bool same = it->size.cx == info->Size.cx && it->size.cy == info->Size.cy &&
                    std::memcmp(&it->imageableArea, &info->ImageableArea, sizeof(RECTL)) == 0;
  it->size = info->Size;
  it->imageableArea = info->ImageableArea;
  const kov::Form changed = *it;
  if (!readable || !WriteStore(k, std::move(stored))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!same) NoteForm(changed, kov::detail::ItemChange::kChanged);
  return TRUE;
}

BOOL DeleteFormW(HANDLE hPrinter, LPWSTR pFormName) {
  if (!EnterCall(kov::FormCall::kDelete)) return FALSE;
  if (!IsPrinterHandle(hPrinter)) return FALSE;
  if (pFormName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FormsLock guard;
  if (guard.Failed()) return FALSE;
  KeptStore& k = Kept();
  std::lock_guard<std::mutex> kept(k.lock);
  bool readable = false;
  std::vector<kov::Form> stored = StoredForms(k, &readable);
  auto it = FindUserForm(stored, Text(pFormName));
  if (it == stored.end()) return FALSE;
  const kov::Form removed = *it;
  stored.erase(it);
  if (!readable || !WriteStore(k, std::move(stored))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  NoteForm(removed, kov::detail::ItemChange::kRemoved);
  return TRUE;
}

namespace kov {

std::vector<Form> ListForms() {
  std::vector<Form> forms = BuiltinForms();
  std::vector<Form> stored;
  {
    FormsLock guard;
    if (!guard.Failed()) {
      KeptStore& k = Kept();
      std::lock_guard<std::mutex> kept(k.lock);
      bool readable = false;  // a store that cannot be read lists no form
      stored = StoredForms(k, &readable);
    }
  }
  // A stored form may not shadow a built-in one.
  for (Form& f : stored)
    if (FindBuiltin(f.name) == nullptr) forms.push_back(std::move(f));
  return forms;
}

FormsMark MarkForms() {
  FormsMark mark;
  const std::string path = StorePath();
  OwnWrites& own = Own();
  std::lock_guard<std::mutex> guard(own.lock);
  mark.ownWrites = own.count;
  if (path.empty()) return mark;
  errno = 0;
  if (!detail::StampOf(path, &mark.stamp)) {
    mark.stamp = {};
    mark.sure = errno == ENOENT;  // none yet: the first write makes one
    return mark;
  }
  mark.sure = AgeNs(mark.stamp) > kTickNs || (own.count != 0 && mark.stamp == own.last);
  return mark;
}

int FindNamedForm(const std::vector<std::u16string>& names, std::u16string_view field) {
  constexpr std::size_t kFieldUnits = 32;
  field = field.substr(0, kFieldUnits);
  if (field.empty()) return -1;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (U16EqualNoCase(names[i], field)) return static_cast<int>(i);
  if (field.size() + 1 < kFieldUnits) return -1;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].size() > field.size() &&
        U16EqualNoCase(std::u16string_view(names[i]).substr(0, field.size()), field))
      return static_cast<int>(i);
  return -1;
}

bool AddPrinterForm(const Form& form) {
  Form f = form;
  f.flags = FORM_PRINTER;
  return AddToStore(f);
}

bool AddDriverForms(const std::string& dataFileHostPath) {
  std::string error;
  const std::optional<GpdFile> data = ReadGpdFile(dataFileHostPath, &error);
  if (!data) return false;
  constexpr LONG kThousandthsPerTenth = 100;
  std::vector<Form> added;
  for (const GpdPaper& paper : data->Papers()) {
    if (paper.width > INT32_MAX / kThousandthsPerTenth || paper.length > INT32_MAX / kThousandthsPerTenth)
      continue;
    const LONG cx = paper.width * kThousandthsPerTenth, cy = paper.length * kThousandthsPerTenth;
    Form f{Utf8ToUtf16(paper.name), FORM_PRINTER, {cx, cy}, {0, 0, cx, cy}};
    if (CheckForm(f.name, f.size, f.imageableArea) == 0) added.push_back(std::move(f));
  }
  if (added.empty()) return true;
  FormsLock guard;
  if (guard.Failed()) return false;
  KeptStore& k = Kept();
  std::lock_guard<std::mutex> kept(k.lock);
  const bool readable = LookAtStore(k);
  std::vector<Form> fresh;
  std::set<std::u16string> names = k.names;
  DWORD highest = k.highest;
  for (Form& f : added) {
    if (FindBuiltin(f.name) != nullptr || !names.insert(FoldedName(f.name)).second) continue;
    f.number = highest + 1;
    if (f.number > kLargestFormNumber) break;
    highest = f.number;
    fresh.push_back(std::move(f));
  }
  if (fresh.empty()) return true;
  if (!readable || !StoreAdded(k, fresh)) return false;
  for (const Form& f : fresh) NoteForm(f, detail::ItemChange::kAdded);
  return true;
}

void SetFormCallFailure(FormCall call, DWORD error) {
  if (call == FormCall::kCount) return;
  std::lock_guard<std::mutex> guard(Hooks().lock);
  Hooks().failure[static_cast<std::size_t>(call)] = error;
}

int FormCallCount(FormCall call) {
  if (call == FormCall::kCount) return 0;
  std::lock_guard<std::mutex> guard(Hooks().lock);
  return Hooks().count[static_cast<std::size_t>(call)];
}

void ResetFormCallsForTesting() {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  Hooks().failure.fill(0);
  Hooks().count.fill(0);
}

namespace detail {

// One form a line: flags, width, length, left, top, right, bottom, the
// form's number and its name (UTF-8, last so that it may hold spaces; no tab,
// a control character, is in a name), separated by tabs.
std::vector<Form> ParseFormStore(std::string_view text) {
  std::vector<Form> forms;
  // The names (in the case-blind form FindStored compares) and numbers met
  // so far, so a store of n forms is read in n log n, not n squared.
  std::set<std::u16string> names;
  std::set<DWORD> numbers;
  DWORD highest = static_cast<DWORD>(std::size(kBuiltinForms));
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string line(text.substr(pos, end - pos));
    pos = end + 1;
    long long v[7];
    const char* p = line.c_str();
    bool ok = true;
    for (long long& n : v) {
      char* after = nullptr;
      errno = 0;
      n = std::strtoll(p, &after, 10);
      if (after == p || *after != '\t' || errno != 0 || n < INT32_MIN || n > INT32_MAX) {
        ok = false;
        break;
      }
      p = after + 1;
    }
    if (!ok || (v[0] != FORM_USER && v[0] != FORM_PRINTER)) continue;
    Form f;
    f.flags = static_cast<DWORD>(v[0]);
    f.size = {static_cast<LONG>(v[1]), static_cast<LONG>(v[2])};
    f.imageableArea = {static_cast<LONG>(v[3]), static_cast<LONG>(v[4]), static_cast<LONG>(v[5]),
                       static_cast<LONG>(v[6])};
    // The number, where the line has one: before the name's tab-free text.
    if (const char* tab = std::strchr(p, '\t'); tab != nullptr) {
      char* after = nullptr;
      errno = 0;
      const long long n = std::strtoll(p, &after, 10);
      if (after == tab && errno == 0 && n > static_cast<long long>(std::size(kBuiltinForms)) &&
          n <= kLargestFormNumber)
        f.number = static_cast<DWORD>(n);
      p = tab + 1;
    }
    f.name = Utf8ToUtf16(p);
    if (CheckForm(f.name, f.size, f.imageableArea) != 0) continue;
    std::u16string folded = FoldedName(f.name);
    if (names.count(folded) != 0) continue;
    if (numbers.count(f.number) != 0) f.number = 0;
    if (f.number == 0) f.number = highest + 1;  // as NextFormNumber
    if (f.number > kLargestFormNumber) continue;
    names.insert(std::move(folded));
    numbers.insert(f.number);
    highest = std::max(highest, f.number);
    forms.push_back(std::move(f));
  }
  return forms;
}

std::string FormatFormStore(const std::vector<Form>& forms) {
  std::string out;
  for (const Form& f : forms) {
    const LONG numbers[] = {static_cast<LONG>(f.flags), f.size.cx, f.size.cy,
                            f.imageableArea.left, f.imageableArea.top, f.imageableArea.right,
                            f.imageableArea.bottom, static_cast<LONG>(f.number)};
    for (LONG n : numbers) out += std::to_string(n) + "\t";
    out += Utf16ToUtf8(f.name) + "\n";
  }
  return out;
}

}  // namespace detail
}  // namespace kov
