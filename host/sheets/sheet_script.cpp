// kovui's scripted sessions (see sheet_script.h).
#include "host/sheets/sheet_script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/property/pidx.h"
#include "host/unidrv/store/installed_driver.h"
#include "host/machine/machine_lists.h"
#include "host/print/model_names.h"
#include "host/print/output_file.h"
#include "host/sheets/printer_sheet.h"
#include "host/machine/picture_name.h"
#include "host/sheets/control_list.h"
#include "host/sheets/property_snapshot.h"
#include "host/sheets/script_syntax.h"
#include "host/sheets/ui_printer.h"
#include "host/unidrv/store/property_text.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/host_io.h"
#include "platform/base/property_writes.h"
#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/process.h"
#include "platform/resources/resources.h"
#include "platform/spooler/forms.h"
#include "platform/user/commdlg.h"
#include "platform/user/user.h"

namespace kovhost {
namespace {

std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }
std::u16string U16(const std::string& s) { return kov::Utf8ToUtf16(s); }

// ---- The script file ----------------------------------------------------------

struct Entry {
  std::string key;    // as written
  std::string value;  // empty for a bare action ("apply")
};
struct Section {
  std::string name;
  std::vector<Entry> entries;
};

constexpr std::uintmax_t kMaxScriptBytes = 1u << 20;

// The sections of a script's text; path names it in errors.
std::vector<Section> ParseScript(std::string text, const std::string& path) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::vector<Section> sections;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    line = kov::TrimBlanks(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']') throw ScriptError(path + ":" + std::to_string(number) + ": a section line ends with ']'");
      sections.push_back({kov::TrimBlanks(line.substr(1, line.size() - 2)), {}});
      continue;
    }
    if (sections.empty()) throw ScriptError(path + ":" + std::to_string(number) + ": a key before the first section");
    const std::size_t eq = line.find('=');
    sections.back().entries.push_back(eq == std::string::npos ? Entry{line, ""}
                                                               : Entry{kov::TrimBlanks(line.substr(0, eq)),
                                                                       kov::TrimBlanks(line.substr(eq + 1))});
  }
  return sections;
}

std::vector<Section> ReadScript(const std::string& path) {
  std::string text;
  const std::string failure = kov::detail::ReadRegularFile(path, kMaxScriptBytes, 0, &text);
  if (!failure.empty()) {
    if (errno == ENOENT) throw ScriptError(path + ": no such script file");
    if (errno == EFBIG) throw ScriptError(path + ": larger than 1 MiB");
    throw ScriptError(path + ": " + failure);
  }
  return ParseScript(std::move(text), path);
}

const Section* FindSection(const std::vector<Section>& sections, const std::string& name) {
  for (const Section& s : sections)
    if (kov::U8EqualNoCase(s.name, name)) return &s;
  return nullptr;
}

std::string Value(const Section* section, const std::string& key, const std::string& fallback = "") {
  if (section)
    for (const Entry& e : section->entries)
      if (kov::U8EqualNoCase(e.key, key)) return e.value;
  return fallback;
}

constexpr WPARAM kLeftButtonDown = 0x0001;  // MK_LBUTTON

struct AnswerName {
  const char* name;
  int answer;
};
constexpr AnswerName kAnswers[] = {{"IDOK", IDOK},       {"IDCANCEL", IDCANCEL}, {"IDYES", IDYES},
                                   {"IDNO", IDNO},       {"IDABORT", IDABORT},   {"IDRETRY", IDRETRY}};

// A message box nobody answered in the script: its first button.
constexpr UINT kButtonsMask = 0xF;  // MB_TYPEMASK
int DefaultAnswer(UINT flags) {
  switch (flags & kButtonsMask) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
  }
}

// The actions a step may take, as the errors list them.
constexpr const char* kStepActions[] = {"tab", "click", "pick", "type", "key", "focus",
                                        "answer", "file", "shot", "apply", "ok", "cancel"};

// A file= value: the machine path and the file type's number after the
// last ',' when one is given. False when no path is given.
bool ParseFileAnswer(const std::string& v, kov::ui::FileDialogAnswer* answer) {
  answer->accept = true;
  const std::size_t comma = v.rfind(',');
  std::string path = v;
  if (comma != std::string::npos && v.find_first_not_of("0123456789", comma + 1) == std::string::npos &&
      comma + 1 < v.size()) {
    answer->filterIndex = static_cast<DWORD>(std::stoul(v.substr(comma + 1, 6)));
    path = v.substr(0, comma);
  }
  answer->path = U16(path);
  return !path.empty();
}

// What is wrong with a step as written, whatever the sheet shows when it
// comes ("" when nothing): its action, the names and values it gives. The
// script is read whole before the sheet opens, so a wrong step stops the
// run before the steps ahead of it change anything.
std::string StepProblem(const std::string& action, const std::string& v) {
  if (std::find_if(std::begin(kStepActions), std::end(kStepActions),
                   [&](const char* known) { return action == known; }) == std::end(kStepActions)) {
    std::string names;
    for (const char* known : kStepActions) names += (names.empty() ? "" : ", ") + std::string(known);
    return "unknown action (" + names + ")";
  }
  std::string first, rest;
  if ((action == "pick" || action == "type") && !SplitControlText(v, &first, &rest))
    return "write it as " + action + "=ID,TEXT or " + action + "=ID:TEXT";
  if ((action == "click" || action == "focus") && v.empty()) return "no control named";
  if (action == "tab" && v.empty()) return "no tab named (a title or a number from 1)";
  if (action == "key" && !FindScriptKey(v)) return "unknown key (" + ScriptKeyNames() + ", in any case)";
  if (action == "answer" && std::none_of(std::begin(kAnswers), std::end(kAnswers),
                                         [&](const AnswerName& n) { return kov::U8EqualNoCase(v, n.name); }))
    return "IDOK, IDCANCEL, IDYES, IDNO, IDABORT or IDRETRY";
  if (action == "file") {
    kov::ui::FileDialogAnswer answer;
    if (!ParseFileAnswer(v, &answer)) return "write it as file=PATH[,FILTER]";
    // A file dialog answers a file of the machine only: the plug-in opens
    // what the dialog answers on the machine, and a path of the host would
    // leave the page with no file and no word of why.
    if (!kov::ui::IsMachineFilePath(answer.path))
      return "not a path of the machine: file dialogs take machine paths (a drive path such as "
             "C:\\Users\\Public\\settings.drvs)";
  }
  if (action == "shot" && !IsPictureName(v)) return "a picture's name is a plain file name";
  return {};
}

std::string AnswerText(int answer) {
  for (const AnswerName& a : kAnswers)
    if (a.answer == answer) return a.name;
  return std::to_string(answer);
}

// ---- The session ----------------------------------------------------------------

class Session {
 public:
  Session(const ScriptOptions& options, std::ostream& out) : m_options(options), m_out(out) {}

  void Run();
  void ReadSetup(const std::vector<Section>& sections);
  // Whether the run got past its checks to its work (its transcript then
  // tells what it did).
  bool Begun() const { return m_begun; }

 private:
  struct Step {
    std::string where;  // "script.ini [Step3] click=1310"
    std::string action;
    std::string value;
  };

  void CheckStepNames(const std::string& pluginPath) const;
  void RunSteps(HWND modal);
  void RunStep(const Step& step, HWND modal);
  [[noreturn]] void Fail(const Step& step, const std::string& what) const {
    throw ScriptError(step.where + ": " + what);
  }
  HWND Surface(HWND modal) const;
  HWND Control(const Step& step, HWND modal, const std::string& text);
  const std::map<std::string, UINT>& ControlNames();
  std::map<HWND, std::string> LabelledNames(HWND surface);
  std::string ControlList(HWND surface);
  void ClickControl(const Step& step, HWND control);
  void PickEntry(const Step& step, HWND control, const std::string& choice);
  void SelectTab(const Step& step, const std::string& which);
  std::vector<std::string> TitlesAside(int language);
  void Shot(const Step& step, HWND modal, const std::string& name);
  void CatchUp();
  static std::string BoxLine(const kov::ui::MessageBoxCall& box);
  static std::string FileLine(const kov::ui::FileDialogCall& file);
  void Flush();
  void Line(const std::string& line) { m_out << line << "\n"; }
  std::vector<std::string> Tabs() const;
  void StoredReport();

  ScriptOptions m_options;
  std::ostream& m_out;
  std::string m_printer, m_driver, m_port;
  SheetSetup m_setup;
  std::vector<Step> m_steps;
  std::size_t m_next = 0;
  std::unique_ptr<PrinterSheet> m_sheet;
  std::map<std::string, UINT> m_controlIds;
  std::deque<int> m_answers;
  std::deque<kov::ui::FileDialogAnswer> m_files;
  // What has been reported so far.
  std::size_t m_sheetLogSeen = 0, m_boxesSeen = 0, m_filesSeen = 0, m_debugSeen = 0;
  PropertySnapshot m_properties;
  // Properties a printer core reported written since the last look: the
  // DEVMODE's differences leave them out (their lines are out already).
  std::set<std::pair<int, int>> m_written;
  std::map<std::string, std::vector<std::string>> m_lists;
  kov::FormsMark m_formsMark;  // the forms store when m_lists["forms"] was last read by CatchUp
  std::vector<std::string> m_pending;  // the step's lines not yet written, in order
  bool m_started = false;              // the sheet is open and its first look taken
  // The tab titles of the sheet in each language (PIDX_bLanguage), as
  // looked up aside; the writes made meanwhile are not the session's.
  std::map<int, std::vector<std::string>> m_titlesIn;
  bool m_aside = false;
  bool m_begun = false;
};

// The keys of the script's settings sections.
struct SectionKeys {
  const char* section;
  std::vector<std::string> keys;
};
const SectionKeys kSectionKeys[] = {
    {"Printer", {"Name", "Driver", "Port"}},
    {"Sheet", {"Kind", "Host", "Helper", "Language"}},
};

// A key its section does not have is refused with the closest keys, as a
// job file refuses one: a misspelt key would be a setting silently left out.
void CheckSectionKeys(const std::vector<Section>& sections, const std::string& file) {
  for (const SectionKeys& known : kSectionKeys) {
    const Section* section = FindSection(sections, known.section);
    if (section == nullptr) continue;
    for (const Entry& e : section->entries)
      if (std::none_of(known.keys.begin(), known.keys.end(),
                       [&](const std::string& k) { return kov::U8EqualNoCase(k, e.key); })) {
        std::string keys;
        for (const std::string& k : known.keys) keys += (keys.empty() ? "" : ", ") + k;
        const std::string near = DidYouMean(ClosestNames(e.key, known.keys));
        throw ScriptError(file + " [" + known.section + "] " + e.key + ": unknown key" +
                          (near.empty() ? " (the keys are " + keys + ")" : "; " + near));
      }
  }
}

void Session::ReadSetup(const std::vector<Section>& sections) {
  const std::string file = m_options.script;
  CheckSectionKeys(sections, file);
  const Section* printer = FindSection(sections, "Printer");
  m_printer = Value(printer, "Name");
  m_driver = Value(printer, "Driver");
  m_port = Value(printer, "Port");
  if (m_printer.empty()) throw ScriptError(file + " [Printer] Name: the printer's name is missing");
  const Section* sheet = FindSection(sections, "Sheet");
  const std::string kind = kov::AsciiLower(Value(sheet, "Kind", "document"));
  if (kind != "document" && kind != "device")
    throw ScriptError(file + " [Sheet] Kind=" + kind + ": document or device");
  m_setup.kind = kind == "document" ? SheetKind::kDocument : SheetKind::kDevice;
  m_setup.hostExe = Value(sheet, "Host", "explorer.exe");
  if (m_setup.hostExe.empty() || m_setup.hostExe.find_first_of("\\/") != std::string::npos)
    throw ScriptError(file + " [Sheet] Host=" + m_setup.hostExe + ": an executable's file name, such as explorer.exe");
  const std::string helper = kov::AsciiLower(Value(sheet, "Helper", "core"));
  if (helper == "core") m_setup.helper = PublishedHelper::kCore;
  else if (helper == "driverui") m_setup.helper = PublishedHelper::kDriverUI;
  else if (helper == "none") m_setup.helper = PublishedHelper::kNone;
  else throw ScriptError(file + " [Sheet] Helper=" + helper + ": core, driverui or none");
  const std::string language = kov::AsciiLower(Value(sheet, "Language"));
  if (language == "en") m_setup.language = 1;
  else if (language == "zh") m_setup.language = 0;
  else if (!language.empty()) throw ScriptError(file + " [Sheet] Language=" + language + ": en or zh");
  m_setup.runtimeDir = m_options.runtimeDir;

  for (int n = 1;; ++n) {
    const std::string name = "Step" + std::to_string(n);
    const Section* step = FindSection(sections, name);
    if (!step) break;
    if (step->entries.size() != 1)
      throw ScriptError(file + " [" + name + "]: one action a step (" + std::to_string(step->entries.size()) + " given)");
    const Entry& e = step->entries.front();
    std::string where = file + " [" + name + "] " + e.key + (e.value.empty() ? "" : "=" + e.value);
    m_steps.push_back({where, kov::AsciiLower(e.key), e.value});
    if (const std::string why = StepProblem(m_steps.back().action, e.value); !why.empty())
      throw ScriptError(where + ": " + why);
  }
  for (const Section& s : sections) {
    if (kov::U8EqualNoCase(s.name, "Printer") || kov::U8EqualNoCase(s.name, "Sheet")) continue;
    if (kov::U8EqualNoCase(s.name.substr(0, 4), "Step")) {
      const std::string number = s.name.substr(4);
      if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
          std::stoul(number.substr(0, 6)) <= m_steps.size())
        continue;
      throw ScriptError(file + " [" + s.name + "]: steps are numbered from Step1 without gaps");
    }
    throw ScriptError(file + " [" + s.name + "]: unknown section (Printer, Sheet, Step1, Step2 ...)");
  }
}

// The window the steps act on: the innermost open dialog, else the sheet's
// current page.
HWND Session::Surface(HWND modal) const {
  if (modal) return modal;
  if (!m_sheet || !m_sheet->IsOpen()) return nullptr;
  return reinterpret_cast<HWND>(SendMessageW(m_sheet->Window(), PSM_GETCURRENTPAGEHWND, 0, 0));
}

namespace {

BOOL CollectBlock(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR blocks) {
  if (IS_INTRESOURCE(name))
    reinterpret_cast<std::vector<UINT>*>(blocks)->push_back(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name)));
  return TRUE;
}

// The control names of a module's string table (the UI texts' keys), by
// name: the strings of the blocks it has (block B holds the ids 16 (B - 1)
// to 16 B - 1), not a look-up of every id.
std::map<std::string, UINT> ControlNamesOf(HMODULE module) {
  std::map<std::string, UINT> names;
  std::vector<UINT> blocks;
  if (module == nullptr) return names;
  EnumResourceNamesW(module, RT_STRING, CollectBlock, reinterpret_cast<LONG_PTR>(&blocks));
  WCHAR buf[256];
  for (const UINT block : blocks)
    for (UINT id = (block - 1) * 16; id < block * 16; ++id) {
      const int n = id == 0 ? 0 : LoadStringW(module, id, buf, 256);
      if (n > 0) names.emplace(U8(std::u16string(buf, static_cast<std::size_t>(n))), id);
    }
  return names;
}

}  // namespace

// The string table's control names by id (the UI texts' keys), read once.
const std::map<std::string, UINT>& Session::ControlNames() {
  if (m_controlIds.empty()) m_controlIds = ControlNamesOf(m_sheet ? m_sheet->Host().Module() : nullptr);
  return m_controlIds;
}

namespace {

// The words a control's name gives its kind, as KindWord answers them: the
// control beside a label IDC_X_STATIC_Y is named IDC_X_<word>_Y.
constexpr const char* kKindWords[] = {"COMBO", "EDIT", "LIST", "CHECK", "BUTTON"};

// The word a control name uses for the control's kind ("IDC_ADVANCED_COMBO_
// DARKNESS"), or "" for a kind no name is made for (one of kKindWords).
std::string KindWord(HWND control) {
  const std::string cls = ControlClass(control);
  if (cls == "ComboBox") return "COMBO";
  if (cls == "Edit") return "EDIT";
  if (cls == "ListBox" || cls == "SysListView32") return "LIST";
  if (cls == "Button") {
    const LONG type = GetWindowLongW(control, GWL_STYLE) & 0xF;  // BS_TYPEMASK
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX ? "CHECK" : "BUTTON";
  }
  return {};
}

// Whether a string-table name can be this control's: ids repeat across
// pages (1380 is the Advanced page's copies field and a Dithering label), so
// a name whose kind word says another kind is another page's. The kind word
// is the name's last word that is one: "IDC_EDIT_STOCKS_BUTTON_SAVE" is a
// button of the custom paper dialog, "IDC_STOCKS_BUTTON_EDITFORM" a button.
bool NameFits(const std::string& name, HWND control) {
  static const std::pair<const char*, const char*> kWords[] = {
      {"STATIC", "Static"}, {"COMBO", "ComboBox"}, {"EDIT", "Edit"},   {"CHECK", "Button"}, {"BUTTON", "Button"},
      {"GROUP", "Button"},  {"RADIO", "Button"},   {"LIST", "ListBox"}};
  const std::pair<const char*, const char*>* kind = nullptr;
  std::istringstream words(name);
  for (std::string word; std::getline(words, word, '_');)
    for (const auto& w : kWords)
      if (word == w.first) kind = &w;
  if (!kind) return true;
  const std::string cls = ControlClass(control);
  const std::string word = kind->first;
  if (word == "GROUP" && cls == "Static") return true;
  if (word == "LIST" && cls == "SysListView32") return true;
  return cls == kind->second;
}

}  // namespace

// Names for the controls the string table leaves without one, from their
// labels: the nearest control of a kind to the right of a label
// IDC_X_STATIC_Y, on the label's row, is IDC_X_<KIND>_Y. So the darkness
// list 1386 beside IDC_ADVANCED_STATIC_DARKNESS is IDC_ADVANCED_COMBO_DARKNESS
// (as the texts call it), the paper list beside IDC_STOCKS_STATIC_STOCKNAME
// IDC_STOCKS_COMBO_STOCKNAME and the top offset's field
// IDC_ADVANCED_EDIT_TOP.
std::map<HWND, std::string> Session::LabelledNames(HWND surface) {
  const std::map<std::string, UINT>& names = ControlNames();
  std::map<UINT, std::string> byId;
  for (const auto& [name, id] : names) byId.emplace(id, name);
  const std::vector<HWND> controls = AllControls(surface);
  std::map<HWND, std::string> labelled;
  for (HWND label : controls) {
    const auto named = byId.find(static_cast<UINT>(GetDlgCtrlID(label)));
    const std::size_t at = named == byId.end() ? std::string::npos : named->second.find("_STATIC_");
    if (at == std::string::npos || ControlClass(label) != "Static") continue;
    RECT l;
    GetWindowRect(label, &l);
    HWND best = nullptr;
    LONG bestGap = 0;
    for (HWND c : controls) {
      RECT r;
      GetWindowRect(c, &r);
      if (GetParent(c) != GetParent(label) || KindWord(c).empty() || r.left < l.right - 2 || r.top >= l.bottom ||
          r.bottom <= l.top)
        continue;
      if (!best || r.left - l.right < bestGap) best = c, bestGap = r.left - l.right;
    }
    if (!best) continue;
    const std::string name = named->second.substr(0, at) + "_" + KindWord(best) + "_" + named->second.substr(at + 8);
    // Never over the control's own name, nor a name the texts give another
    // control of this window.
    const auto own = byId.find(static_cast<UINT>(GetDlgCtrlID(best)));
    const auto given = names.find(name);
    if ((own == byId.end() || !NameFits(own->second, best)) &&
        (given == names.end() || FindControlById(surface, static_cast<int>(given->second)) == nullptr))
      labelled.emplace(best, name);
  }
  return labelled;
}

// One line a control: id, name, kind and current text, for a message that
// lists what a step could name.
std::string Session::ControlList(HWND surface) {
  std::map<UINT, std::string> byId;
  for (const auto& [name, id] : ControlNames()) byId.emplace(id, name);
  const std::map<HWND, std::string> labelled = LabelledNames(surface);
  return ControlListing(surface, [&](HWND c) -> std::string {
    if (const auto l = labelled.find(c); l != labelled.end()) return l->second;
    const auto n = byId.find(static_cast<UINT>(GetDlgCtrlID(c)));
    return n != byId.end() && NameFits(n->second, c) ? n->second : std::string();
  });
}

HWND Session::Control(const Step& step, HWND modal, const std::string& text) {
  HWND surface = Surface(modal);
  if (!surface) Fail(step, "no sheet or dialog is open");
  if (text.empty()) Fail(step, "no control named");
  HWND control = nullptr;
  const bool number = text.find_first_not_of("0123456789") == std::string::npos && text.size() <= 5;
  if (number) {
    control = FindControlById(surface, std::stoi(text));
  } else {
    const auto named = ControlNames().find(text);
    if (named != ControlNames().end()) control = FindControlById(surface, static_cast<int>(named->second));
    if (!control)
      for (const auto& [hwnd, name] : LabelledNames(surface))
        if (name == text) control = hwnd;
  }
  if (!control) {
    WCHAR title[256] = {};
    GetWindowTextW(modal ? modal : m_sheet->Window(), title, 256);
    std::string page = modal ? "the dialog \"" + U8(title) + "\"" : "the current page";
    if (!modal) {
      const int index = static_cast<int>(SendMessageW(m_sheet->Window(), PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(surface), 0));
      const std::vector<std::string> tabs = Tabs();
      if (index >= 0 && index < static_cast<int>(tabs.size())) page = "the page \"" + tabs[index] + "\"";
    }
    Fail(step, NoControlMessage(text, page, ControlList(surface)));
  }
  return control;
}

void Session::ClickControl(const Step& step, HWND control) {
  if (!IsWindowVisible(control)) Fail(step, "the control is hidden");
  if (!IsWindowEnabled(control)) Fail(step, "the control is disabled");
  WCHAR cls[32] = {};
  GetClassNameW(control, cls, 32);
  const bool passive = std::u16string(cls) == u"Static" && !(GetWindowLongW(control, GWL_STYLE) & SS_NOTIFY);
  if (!passive) {
    if (!kov::ui::Click(control)) Fail(step, "the control does not take clicks");
    return;
  }
  // A plain static lets the mouse through to its dialog: move onto the start
  // of its text, press and release there.
  RECT r;
  GetWindowRect(control, &r);
  POINT p{r.left + std::min<LONG>(10, (r.right - r.left) / 2), r.top + std::min<LONG>(7, (r.bottom - r.top) / 2)};
  HWND parent = GetParent(control);
  ScreenToClient(parent, &p);
  const LPARAM at = MAKELPARAM(p.x, p.y);
  SendMessageW(parent, WM_MOUSEMOVE, 0, at);
  SendMessageW(parent, WM_LBUTTONDOWN, kLeftButtonDown, at);
  SendMessageW(parent, WM_LBUTTONUP, 0, at);
}

void Session::PickEntry(const Step& step, HWND control, const std::string& choice) {
  const std::string cls = ControlClass(control);
  if (cls != "ComboBox" && cls != "ListBox") Fail(step, "the control is not a list");
  if (!IsWindowEnabled(control)) Fail(step, "the list is disabled");
  std::string why;
  const int index = FindEntry(ListEntries(control), choice, &why);
  if (index < 0) Fail(step, why);
  kov::ui::PickItem(control, index);
}

std::vector<std::string> Session::Tabs() const {
  std::vector<std::string> tabs;
  if (!m_sheet || !m_sheet->IsOpen()) return tabs;
  for (const std::u16string& text : TabTitles(m_sheet->Window())) tabs.push_back(U8(text));
  return tabs;
}

void Session::SelectTab(const Step& step, const std::string& which) {
  if (!m_sheet || !m_sheet->IsOpen()) Fail(step, "the sheet is closed");
  const std::vector<std::string> tabs = Tabs();
  int index = FindTitle(tabs, which);
  const bool number = !which.empty() && which.find_first_not_of("0123456789") == std::string::npos;
  if (index < 0 && number && which.size() < 4) {
    const int n = std::stoi(which);
    if (n >= 1 && n <= static_cast<int>(tabs.size())) index = n - 1;
  }
  if (index < 0 && !number) {
    index = TabInEitherLanguage(which, [this](int language) { return TitlesAside(language); });
    if (index >= static_cast<int>(tabs.size())) index = -1;
  }
  if (index < 0) Fail(step, "the sheet has no tab \"" + which + "\" (tabs: " + QuotedList(tabs) + ")");
  HWND tab = reinterpret_cast<HWND>(SendMessageW(m_sheet->Window(), PSM_GETTABCONTROL, 0, 0));
  kov::ui::PickTab(tab, index);
  Line("  tab " + std::to_string(index + 1) + " \"" + tabs[static_cast<std::size_t>(index)] + "\"");
}

// A language's tab titles, for a tab named in either language as --render
// takes it, so a script runs on a machine of the other language too: the
// sheet is opened aside in each language once a session. What it writes,
// says or adds meanwhile is no part of the session's transcript.
std::vector<std::string> Session::TitlesAside(int language) {
  auto titles = m_titlesIn.find(language);
  if (titles != m_titlesIn.end()) return titles->second;
  CatchUp();
  std::vector<std::string> looked;
  m_aside = true;
  try {
    for (const std::u16string& t : TabTitlesIn(U16(m_printer), m_setup, language)) looked.push_back(U8(t));
  } catch (...) {
    m_aside = false;
    m_sheet->MakeCurrent();
    throw;
  }
  m_aside = false;
  m_sheet->MakeCurrent();
  m_boxesSeen = kov::ui::MessageBoxLog().size();
  m_filesSeen = kov::ui::FileDialogLog().size();
  m_debugSeen = kov::DebugOutput().size();
  for (const char* list : {"jobs", "forms", "launches"}) MachineList(list, &m_lists[list]);
  return m_titlesIn.emplace(language, std::move(looked)).first->second;
}

void Session::Shot(const Step& step, HWND modal, const std::string& name) {
  if (!IsPictureName(name)) Fail(step, "a picture's name is a plain file name");
  if (m_options.shotsDir.empty()) {
    Line("  shot " + name + " (no --shots folder: not written)");
    return;
  }
  HWND window = modal ? modal : (m_sheet && m_sheet->IsOpen() ? m_sheet->Window() : nullptr);
  if (!window) Fail(step, "nothing is open to take a picture of");
  std::error_code ec;
  std::filesystem::create_directories(m_options.shotsDir, ec);
  const std::string path = (std::filesystem::path(m_options.shotsDir) / (name + ".png")).string();
  kov::ui::PumpPaint();
  if (const std::string why = WriteWindowPicture(window, path); !why.empty())
    throw HostError("cannot write " + path + ": " + why);
  Line("  shot " + path);
}

// Moves what the polled records (the sheet's messages, the message box and
// file dialog records, the DEVMODE's properties, the machine's jobs, forms
// and launches) gained since the last look into the step's lines. Every
// event that reports itself (the sheet owner's lines, a message box, a file
// dialog) calls it first, so the lines stay in the order things happened.
void Session::CatchUp() {
  if (!m_started) return;
  if (m_sheet && m_sheet->Window()) {
    const std::vector<std::string> log = kov::ui::SheetLog(m_sheet->Window());
    for (std::size_t i = m_sheetLogSeen; i < log.size(); ++i)
      if (log[i].compare(0, 4, "PSM_") == 0)
        m_pending.push_back(log[i].substr(0, log[i].find(' ')) + " (page " +
                            std::to_string(std::atoi(log[i].c_str() + log[i].find(' ')) + 1) + ")");
    m_sheetLogSeen = log.size();
  }
  const auto& boxes = kov::ui::MessageBoxLog();
  for (std::size_t i = m_boxesSeen; i < boxes.size(); ++i) m_pending.push_back(BoxLine(boxes[i]));
  m_boxesSeen = boxes.size();
  const auto& files = kov::ui::FileDialogLog();
  for (std::size_t i = m_filesSeen; i < files.size(); ++i) m_pending.push_back(FileLine(files[i]));
  m_filesSeen = files.size();
  const std::vector<std::u16string> debug = kov::DebugOutput();
  for (std::size_t i = m_debugSeen; i < debug.size(); ++i) {
    std::string text = U8(debug[i]);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    Line("  debug output: " + text);
  }
  m_debugSeen = debug.size();
  if (m_sheet && !m_sheet->DevModeImage().empty()) {
    PropertySnapshot now = SnapshotProperties(U16(m_printer), m_sheet->Host().DriverName(), m_sheet->DevModeImage());
    for (const PropertyChange& c : CompareSnapshots(m_properties, now))
      if (!m_written.count({c.id, c.index}))
        m_pending.push_back("property " + c.name + " (" + std::to_string(c.id) + "): " + c.before + " -> " + c.after);
    m_properties = std::move(now);
    m_written.clear();
  }
  for (const char* list : {"jobs", "forms", "launches"}) {
    const bool forms = std::string_view(list) == "forms";
    // The forms are read again only when their store may have changed: an
    // import adds thousands and writes hundreds of settings after them.
    if (forms) {
      const kov::FormsMark now = kov::MarkForms();
      if (!kov::FormsChanged(m_formsMark, now)) continue;
      m_formsMark = now;
    }
    std::vector<std::string> lines;
    MachineList(list, &lines);
    std::vector<std::string>& before = m_lists[list];
    const std::string kind = std::string(list) == "jobs" ? "raw job" : forms ? "form" : "launch";
    const std::unordered_set<std::string_view> had(before.begin(), before.end());
    for (const std::string& l : lines)
      if (!had.contains(l)) m_pending.push_back(kind + " " + l);
    if (forms) {
      const std::unordered_set<std::string_view> has(lines.begin(), lines.end());
      for (const std::string& l : before)
        if (!has.contains(l)) m_pending.push_back("form removed " + l);
    }
    before = std::move(lines);
  }
}

std::string Session::BoxLine(const kov::ui::MessageBoxCall& box) {
  return "message box \"" + U8(box.caption) + "\": \"" + U8(box.text) + "\" -> " + AnswerText(box.answer);
}

std::string Session::FileLine(const kov::ui::FileDialogCall& file) {
  return std::string("file dialog (") + (file.save ? "save" : "open") + ", filter \"" + U8(file.filter) + "\") -> " +
         (file.accepted ? U8(file.path) : "cancelled");
}

// What happened since the last report, in the order it happened.
void Session::Flush() {
  CatchUp();
  for (const std::string& line : m_pending) Line("  " + line);
  m_pending.clear();
}

void Session::RunSteps(HWND modal) {
  while (m_next < m_steps.size()) {
    if (modal && kov::ui::DialogEnded(modal)) return;
    const Step& step = m_steps[m_next++];
    Line(step.where.substr(step.where.find('[')));
    RunStep(step, modal);
    if (!modal && m_sheet && !m_sheet->IsOpen()) m_sheet->Close();  // a key or a button closed it
    Flush();
  }
}

void Session::RunStep(const Step& step, HWND modal) {
  const std::string& a = step.action;
  const std::string& v = step.value;
  auto split = [&](std::string* first, std::string* rest) {
    if (!SplitControlText(v, first, rest)) Fail(step, "write it as " + a + "=ID,TEXT or " + a + "=ID:TEXT");
  };
  const bool sheetOpen = m_sheet && m_sheet->IsOpen();
  if (m_sheet) m_sheet->MakeCurrent();
  if (a == "tab") {
    if (modal) Fail(step, "a dialog is open over the sheet");
    SelectTab(step, v);
  } else if (a == "click") {
    ClickControl(step, Control(step, modal, v));
  } else if (a == "pick") {
    std::string id, choice;
    split(&id, &choice);
    PickEntry(step, Control(step, modal, id), choice);
  } else if (a == "type") {
    std::string id, text;
    split(&id, &text);
    HWND control = Control(step, modal, id);
    if (!IsWindowEnabled(control)) Fail(step, "the control is disabled");
    SetFocus(control);
    SendMessageW(control, EM_SETSEL, 0, -1);  // what is typed replaces the text
    kov::ui::TypeText(control, U16(text));
  } else if (a == "focus") {
    HWND control = Control(step, modal, v);
    if (!IsWindowEnabled(control) || !IsWindowVisible(control)) Fail(step, "the control cannot take the focus");
    SetFocus(control);
  } else if (a == "key") {
    const ScriptKey* key = FindScriptKey(v);
    if (!key) Fail(step, "unknown key (" + ScriptKeyNames() + ", in any case)");
    if (!modal && sheetOpen && !GetFocus()) SetFocus(Surface(nullptr));
    kov::ui::PressKey(key->vk, key->shift);
  } else if (a == "answer") {
    const AnswerName* answer = nullptr;
    for (const AnswerName& n : kAnswers)
      if (kov::U8EqualNoCase(v, n.name)) answer = &n;
    if (!answer) Fail(step, "IDOK, IDCANCEL, IDYES, IDNO, IDABORT or IDRETRY");
    m_answers.push_back(answer->answer);
  } else if (a == "file") {
    kov::ui::FileDialogAnswer answer;
    ParseFileAnswer(v, &answer);  // checked when the script was read
    m_files.push_back(answer);
  } else if (a == "shot") {
    Shot(step, modal, v);
  } else if (a == "apply" || a == "ok" || a == "cancel") {
    if (modal && a == "apply") Fail(step, "a dialog is open over the sheet (ok or cancel closes it)");
    if (modal) {
      SendMessageW(modal, WM_COMMAND, a == "cancel" ? IDCANCEL : IDOK, 0);
      return;
    }
    if (!sheetOpen) Fail(step, "the sheet is closed");
    if (a == "apply") {
      if (!IsWindowEnabled(GetDlgItem(m_sheet->Window(), kSheetApplyId))) {
        Line("  Apply is disabled: nothing changed");
        return;
      }
      if (!m_sheet->Apply()) Line("  a page refused the changes: nothing stored");
    } else if (a == "ok") {
      if (!m_sheet->Ok()) Line("  nothing stored");
    } else {
      m_sheet->Cancel();
      Line("  cancelled: nothing stored");
    }
  } else {
    Fail(step, "unknown action (tab, click, pick, type, key, focus, answer, file, shot, apply, ok, cancel)");
  }
}

void Session::StoredReport() {
  UiHostOptions options;
  options.runtimeDir = m_options.runtimeDir;
  UnidrvUiHost host(U16(m_printer), options);
  const bool document = m_setup.kind == SheetKind::kDocument;
  const std::vector<BYTE> stored = document ? host.StoredDevMode() : PrinterDevMode(host);
  IPrintOemUI2* plugin = host.CreatePlugin();
  const std::vector<BYTE> defaults = host.DefaultDevMode(plugin);
  plugin->Release();
  const auto* dm = reinterpret_cast<const DEVMODEW*>(stored.data());
  Line(std::string("stored DEVMODE (") + (document ? "the user's, level 9" : "the printer's, level 2") + "): " +
       std::to_string(stored.size()) + " bytes, orientation " + std::to_string(dm->dmOrientation) + ", paper " +
       std::to_string(dm->dmPaperSize) + ", copies " + std::to_string(dm->dmCopies));
  const std::vector<PropertyChange> differ =
      CompareSnapshots(SnapshotProperties(U16(m_printer), host.DriverName(), defaults),
                       SnapshotProperties(U16(m_printer), host.DriverName(), stored));
  if (differ.empty()) Line("  every driver setting is the printer's default");
  for (const PropertyChange& c : differ)
    Line("  " + c.name + " (" + std::to_string(c.id) + "): " + c.after + " (default " + c.before + ")");
}

namespace {

// What the sheets of a printer on the UI plug-in at path can show, known
// from the plug-in alone: the titles of its pages and dialogs in both
// languages (its texts' WINDOW_TITLE) with Unidrv's own pages, and every
// name a step may give a control (its string table's names, and those its
// labels give the controls beside them). loaded false when the plug-in
// cannot be loaded (the printer's making then says why).
struct PluginNames {
  bool loaded = false;
  std::vector<std::string> titles, controls;
};

PluginNames NamesOfPlugin(const std::string& path, SheetKind kind) {
  PluginNames names;
  HMODULE module = LoadLibraryW(U16(kov::detail::AbsolutePath(path)).c_str());
  if (module == nullptr) return names;
  names.loaded = true;
  for (const std::u16string& title : StandardTabTitles(kind)) names.titles.push_back(U8(title));
  // The texts are UTF-16LE INI files, 152 English and 150 Chinese.
  for (const int texts : {152, 150}) {
    const unsigned char* data = nullptr;
    DWORD size = 0;
    if (!kov::FindResourceBytes(module, MAKEINTRESOURCEW(texts), u"RES", &data, &size)) continue;
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);
    std::istringstream lines(U8(text));
    for (std::string line; std::getline(lines, line);) {
      line = kov::TrimBlanks(line);
      if (line.rfind("WINDOW_TITLE=", 0) == 0) names.titles.push_back(line.substr(13));
    }
  }
  for (const auto& [name, id] : ControlNamesOf(module)) {
    names.controls.push_back(name);
    if (const std::size_t at = name.find("_STATIC_"); at != std::string::npos)
      for (const char* word : kKindWords)
        names.controls.push_back(name.substr(0, at) + "_" + word + "_" + name.substr(at + 8));
  }
  FreeLibrary(module);
  for (std::vector<std::string>* list : {&names.titles, &names.controls}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  return names;
}

}  // namespace

// A step naming a tab or a control that no sheet of the plug-in at path
// has stops the run with a ScriptError, closest names said.
void Session::CheckStepNames(const std::string& pluginPath) const {
  const PluginNames names = NamesOfPlugin(pluginPath, m_setup.kind);
  if (!names.loaded) return;
  for (const Step& step : m_steps) {
    std::string name = step.value, text;
    if (step.action == "pick" || step.action == "type") SplitControlText(step.value, &name, &text);
    // A number names a control by its id; "?" asks for the page's controls
    // (the step fails listing them, once the sheet is open).
    const bool number = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
    if (number || name == "?") continue;
    if (step.action == "tab" && FindTitle(names.titles, name) < 0) {
      const std::string near = DidYouMean(ClosestNames(name, names.titles));
      Fail(step, "no sheet of the printer has a tab \"" + name + "\"" + (near.empty() ? "" : "; " + near) +
                     " (nothing was made)");
    }
    if ((step.action == "click" || step.action == "focus" || step.action == "pick" || step.action == "type") &&
        std::find(names.controls.begin(), names.controls.end(), name) == names.controls.end()) {
      const std::string near = DidYouMean(ClosestNames(name, names.controls));
      Fail(step, "no page or dialog of the printer's sheets has a control \"" + name + "\"" +
                     (near.empty() ? "" : "; " + near) + " (nothing was made)");
    }
  }
}

void Session::Run() {
  const std::vector<Section> sections = ReadScript(m_options.script);
  ReadSetup(sections);
  // A printer the run makes is made only once the steps' names are known to
  // its sheets: a misspelt tab or control stops the run before the first
  // change. A step that needs the sheet itself (a list's entries, what a
  // page shows) is checked as it runs; what the run made by then is said as
  // the command ends.
  if (!m_driver.empty() && PrinterDriver(U16(m_printer)).empty())
    CheckStepNames((std::filesystem::path(m_options.runtimeDir) / kUiPluginFile).string());
  m_begun = true;
  EnsureUiPrinter(m_printer, m_driver, m_options.runtimeDir, m_options.machineRoot, m_port,
                  m_options.script + " [Printer] Driver");
  Line("script " + m_options.script);
  Line("printer \"" + m_printer + "\" (" + U8(PrinterDriver(U16(m_printer))) + ")");

  // A message box or file dialog is reported as it comes; the record the
  // window engine keeps of it follows the answer, and is then seen already.
  kov::ui::SetMessageBoxScript([this](const kov::ui::MessageBoxCall& box) {
    CatchUp();
    int answer = DefaultAnswer(box.flags);
    if (!m_answers.empty()) {
      answer = m_answers.front();
      m_answers.pop_front();
    }
    kov::ui::MessageBoxCall shown = box;
    shown.answer = answer;
    m_pending.push_back(BoxLine(shown));
    m_boxesSeen = kov::ui::MessageBoxLog().size() + 1;
    return answer;
  });
  kov::ui::SetFileDialogScript([this](const kov::ui::FileDialogCall& call) {
    CatchUp();
    kov::ui::FileDialogAnswer answer;
    if (!m_files.empty()) {
      answer = m_files.front();
      m_files.pop_front();
    }
    kov::ui::FileDialogCall shown = call;
    shown.accepted = answer.accept;
    shown.path = answer.path;
    m_pending.push_back(FileLine(shown));
    m_filesSeen = kov::ui::FileDialogLog().size() + 1;
    return answer;
  });
  kov::ui::SetModalScript([this](HWND dialog) {
    WCHAR title[256] = {};
    GetWindowTextW(dialog, title, 256);
    Flush();
    Line("  dialog \"" + U8(title) + "\" opens");
    RunSteps(dialog);
    if (!kov::ui::DialogEnded(dialog)) Line("  the script ends with the dialog open: it is cancelled");
  });

  m_sheet = std::make_unique<PrinterSheet>(U16(m_printer), m_setup, [this](const std::string& line) {
    CatchUp();
    m_pending.push_back(line);
  });
  for (const char* list : {"jobs", "forms", "launches"}) MachineList(list, &m_lists[list]);
  m_sheet->Open();
  m_properties = SnapshotProperties(U16(m_printer), m_sheet->Host().DriverName(), m_sheet->DevModeImage());
  for (const std::string& line : m_pending) Line(line);
  m_pending.clear();
  std::string tabs;
  for (const std::string& t : Tabs()) tabs += (tabs.empty() ? "" : " | ") + t;
  Line("sheet \"" + U8(m_sheet->Title()) + "\" (" + m_setup.hostExe + ", helper " +
       (m_setup.helper == PublishedHelper::kCore ? "core" : m_setup.helper == PublishedHelper::kDriverUI ? "driverui" : "none") +
       "): " + tabs);
  m_sheetLogSeen = kov::ui::SheetLog(m_sheet->Window()).size();
  m_boxesSeen = kov::ui::MessageBoxLog().size();
  m_filesSeen = kov::ui::FileDialogLog().size();
  m_started = true;
  // Each write of a setting is a line as it is made, by the plug-in's core
  // or the host's, even one that changes nothing or is undone before the
  // next look at the DEVMODE.
  kov::SetPropertyWriteHook([this](const kov::PropertyWrite& write) {
    if (m_aside) return;
    m_written.insert(SnapshotKey(write.id, write.index));
    CatchUp();
    m_pending.push_back("property written " + PropertyLabel(write.id, write.index) + " (" +
                        std::to_string(write.id) + "): " + ValueText(write.id, write.before) + " -> " +
                        ValueText(write.id, write.after));
  });
  struct Unhook {
    ~Unhook() { kov::SetPropertyWriteHook(nullptr); }
  } unhook;
  try {
    RunSteps(nullptr);
  } catch (...) {
    Flush();
    m_sheet.reset();
    throw;
  }
  if (m_sheet->IsOpen()) {
    Line("end of script: the sheet is closed without storing (Cancel)");
    m_sheet->Close();
  }
  Flush();
  m_sheet.reset();
  for (const std::string& line : m_pending) Line(line);
  StoredReport();
}

}  // namespace

void CheckSheetScript(const std::string& text, const std::string& name) { ParseScript(text, name); }

void CheckScriptFile(const std::string& path) {
  std::ostringstream none;
  ScriptOptions options;
  options.script = path;
  Session(options, none).ReadSetup(ReadScript(path));
}

std::vector<std::string> ScriptPictures(const std::string& path) {
  std::vector<std::string> names;
  try {
    for (const Section& s : ReadScript(path))
      for (const Entry& e : s.entries)
        if (kov::U8EqualNoCase(s.name.substr(0, 4), "step") && kov::U8EqualNoCase(e.key, "shot")) names.push_back(e.value);
  } catch (const ScriptError&) {
    // A script that cannot be read is named when it runs.
  }
  return names;
}

void RunSheetScript(const ScriptOptions& options) {
  std::ostringstream transcript;
  Session session(options, transcript);
  auto write = [&] {
    const std::string failure = WriteOutputFile(options.transcript, transcript.str());
    if (!failure.empty()) throw HostError("cannot write " + OutputName(options.transcript) + ": " + failure);
  };
  try {
    session.Run();
  } catch (const std::exception& e) {
    // A script stopped by its checks did nothing to tell: no transcript,
    // the error is said on standard error alone.
    if (!session.Begun()) throw;
    // On a terminal the error is said once, on standard error.
    if (!OutputOnTerminal(options.transcript)) transcript << "error: " << e.what() << "\n";
    write();
    throw;
  }
  write();
}

}  // namespace kovhost
