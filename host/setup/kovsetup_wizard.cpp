// kovsetup's wizard runs (see kovsetup_wizard.h).
//
// A script is an INI file of sections [Step1], [Step2], ... run in number
// order; each line of a section is one action, in the order written:
//   next / back / finish / cancel   the wizard's buttons (as a click)
//   click=ID          a control of the current page or dialog
//   check=ID          the same, for a check box or radio button
//   check=ID:TEXT     a list row's check box ticked (the row clicked first)
//   uncheck=ID        a check box cleared (a click when it is checked)
//   pick=ID:TEXT      a list or combo row by its text (ID:#N by its index)
//   dblclick=ID:TEXT  a double click on a list row
//   type=ID:TEXT      a control's text (edits, the IP address control)
//   key=ESC|ENTER|TAB a key press
//   answer=yes|no     the answer the following questions get
//   shot=NAME         the current window as NAME.png in the shots folder
//   wait=SECONDS      the virtual clock moves on (the USB poller runs)
//   set=ID:ROW=VALUE  a property grid's row (by its label) takes the value
//                     as if the user picked or typed it
//   show=ID           writes a control's state to the transcript: a list's
//                     rows (the second column after " | ", the selected row marked
//                     "*"), a combo's selection, or the text, with
//                     "(disabled)" for a disabled control
// Steps act on the innermost open dialog: the wizard (its current page) or
// a dialog a step opened; a dialog's steps end when it closes.
#include "host/setup/kovsetup_wizard.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/clock.h"
#include "platform/user/user.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_ui.h"
#include "platform/mfc/property_grid.h"
#include "setup/uninstall/uninstall_service.h"
#include "setup/wizard/install_wizard.h"
#include "setup/wizard/port_config_dialog.h"
#include "setup/wizard/search_printer.h"
#include "setup/wizard/wizard_ids.h"

namespace fs = std::filesystem;

namespace kovhost {
namespace {

// One script line: key is the action's name, value the text after the first '=' (empty when there
// is none), and step the number of the [StepN] section it was read under.
struct Action {
  std::string key;
  std::string value;
  int step = 0;
};

// Strips spaces, tabs and carriage returns from both ends, so scripts saved with CRLF endings
// parse the same; a line of only those characters becomes empty.
std::string Trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Reads the script into actions, grouped by section and then sorted by step number; on any error
// it sets *error (with the line number where one applies), returns false and leaves actions
// untouched. Example: [Step3] next, then [Step1] click=5, yields click=5 before next.
bool ReadScript(const std::string& path, std::vector<Action>* actions, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::vector<std::pair<int, std::vector<Action>>> steps;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    line = Trim(line);
    // Blank lines and lines starting with ';' or '#' are comments.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // The name is the text between '[' and the first ']'; without a ']' it is the rest of the
      // line.
      const std::string name = line.substr(1, line.find(']') - 1);
      // A name must start with "Step" and have something after it; atoi reads the number from what
      // follows, e.g. [Step12] gives 12.
      if (name.rfind("Step", 0) != 0 || name.size() < 5) {
        *error = "line " + std::to_string(lineNo) + ": sections are [StepN]";
        return false;
      }
      steps.push_back({std::atoi(name.c_str() + 4), {}});
      continue;
    }
    if (steps.empty()) {
      *error = "line " + std::to_string(lineNo) + ": an action before the first [StepN]";
      return false;
    }
    // A line without '=' is a bare key such as next, with an empty value.
    const std::size_t eq = line.find('=');
    Action a;
    a.key = Trim(line.substr(0, eq));
    a.value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
    a.step = steps.back().first;
    // Only the key is checked while reading; a value's form (ID:TEXT and the like) is checked when
    // the action runs.
    static const char* kKnown[] = {"next", "back", "finish", "cancel", "click", "check", "pick", "dblclick",
                                   "type", "key", "answer", "shot", "wait", "show", "set", "uncheck"};
    bool known = false;
    for (const char* k : kKnown) known = known || a.key == k;
    if (!known) {
      *error = "line " + std::to_string(lineNo) + ": unknown action '" + a.key + "'";
      return false;
    }
    steps.back().second.push_back(a);
  }
  // stable_sort keeps sections with the same number in file order, and each section's actions stay
  // in the order written.
  std::stable_sort(steps.begin(), steps.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& s : steps)
    for (auto& a : s.second) actions->push_back(a);
  return true;
}

// Dispatches this thread's queued messages, at most 10000 per call, so a message that keeps
// reposting itself cannot hold the runner forever.
void Pump() {
  MSG m;
  for (int i = 0; i < 10000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// Lets the poller finish what it is doing, serving its messages meanwhile.
void Settle() {
  // searched remembers whether a search ran at any point while waiting, even if it ended before
  // the loop saw it stop.
  setup::UsbPoller& poller = setup::UsbPoller::Instance();
  bool searched = false;
  // Settled: the poller waits again having seen the clock as it is now (so
  // a pass the last clock step started has run), and no search is running.
  const DWORD now = GetTickCount();
  // At most 5000 one-millisecond sleeps, so Settle gives up after roughly five seconds of real
  // time.
  for (int i = 0; i < 5000; ++i) {
    Pump();
    searched = searched || setup::SearchRunning();
    const setup::PollState& state = poller.State();
    // The signed difference survives tick wraparound: now 0xFFFFFFF0 and seenTick 0x10 give 0x20,
    // which counts as seen.
    const bool pollerSettled =
        !poller.Running() || (state.idle.load() && static_cast<LONG>(state.seenTick.load() - now) >= 0);
    if (pollerSettled && !setup::SearchRunning() && !setup::UninstallRunning()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A search that ran shows its result on its dialog's next timer tick.
  if (searched) kov::ui::AdvanceClock(200);
  Pump();
}

// Plays a script against the wizard and every modal dialog it opens: each modal dialog's start
// calls Run, and all of them share one cursor (m_next), so a dialog opened by an action consumes
// the following actions until it closes, and the enclosing Run then continues with what is left.
// Everything observed goes into one transcript.
class Runner {
 public:
  Runner(std::vector<Action> actions, std::string shots) : m_actions(std::move(actions)), m_shots(std::move(shots)) {}

  void Run(HWND dialog) {
    // Progress dialogs take no actions: the virtual clock moves 50 ms per round until the dialog
    // ends, capped at 100000 rounds.
    if (IsProgressDialog(dialog)) {
      // A wait: time passes until the worker is done and the bar has run.
      for (int i = 0; i < 100000 && !kov::ui::DialogEnded(dialog); ++i) {
        kov::ui::AdvanceClock(50);
        Pump();
      }
      return;
    }
    // Only dialogs other than the wizard are announced, by their title.
    if (m_wizard && dialog != m_wizard->GetSafeHwnd()) Line("dialog: " + Text(dialog));
    Settle();
    Observe();
    // Stops when the script runs out or this dialog has closed, whichever comes first.
    while (m_next < m_actions.size() && !kov::ui::DialogEnded(dialog)) {
      const Action a = m_actions[m_next++];
      // A failed action is logged with its step, marks the run failed, drops the remaining actions
      // and ends both the wizard and this dialog with IDCANCEL, so every open modal loop returns.
      if (!Do(dialog, a)) {
        Line("step " + std::to_string(a.step) + ": " + a.key + "=" + a.value + ": " + m_error);
        m_failed = true;
        m_next = m_actions.size();
        if (m_wizard) kov::ui::EndPropertySheet(m_wizard->GetSafeHwnd(), IDCANCEL);
        EndDialog(dialog, IDCANCEL);
        break;
      }
      // After each action the queue is drained and the poller left to settle before observing, so
      // the boxes and page changes that action caused are logged right after it.
      Pump();
      Settle();
      Observe();
    }
    if (m_wizard && dialog != m_wizard->GetSafeHwnd()) Line("dialog closed: " + Text(dialog));
  }

  void SetWizard(setup::CInstallWizard* wizard) { m_wizard = wizard; }
  // Logs message boxes not yet logged and the wizard's page when it changes; it is also called
  // once after the wizard closes.
  void Observe() {
    for (const setup::MessageRecord& m : setup::MessageTranscript()) {
      // m_boxes counts records already logged: with 2 logged and 3 now present, the first two are
      // skipped (2 to 1 to 0) and the third logged, after which m_boxes becomes 3.
      if (m_boxes-- > 0) continue;
      Line("box: " + kov::Utf16ToUtf8(m.caption) + ": " + kov::Utf16ToUtf8(m.text) + " -> " +
           (m.answer == setup::IDYES ? "yes" : m.answer == setup::IDNO ? "no" : "ok"));
    }
    m_boxes = static_cast<int>(setup::MessageTranscript().size());
    // Pages can only be read while the wizard's window exists.
    if (m_wizard == nullptr || m_wizard->GetSafeHwnd() == nullptr) return;
    const int page = m_wizard->GetActiveIndex();
    // m_page starts at -1, so the first page shown is always logged.
    if (page != m_page && page >= 0) {
      m_page = page;
      HWND tab = reinterpret_cast<HWND>(m_wizard->SendMessage(PSM_GETTABCONTROL));
      // The title is read into a 256-character buffer and cut at its first NUL.
      std::u16string title(256, u'\0');
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = title.data();
      item.cchTextMax = 256;
      SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(page), reinterpret_cast<LPARAM>(&item));
      Line("page " + std::to_string(page) + ": " + kov::Utf16ToUtf8(std::u16string(title.c_str())));
    }
  }
  const std::string& Transcript() const { return m_text; }
  bool Failed() const { return m_failed; }
  // Also true after a failure, since a failure moves the cursor to the end; callers check Failed
  // first.
  bool Finished() const { return m_next >= m_actions.size(); }
  void Line(const std::string& s) { m_text += s + "\n"; }

 private:
  // A window's title, up to 511 characters; an empty or failed read gives an empty string.
  static std::string Text(HWND h) {
    std::u16string t(512, u'\0');
    int n = GetWindowTextW(h, t.data(), 512);
    t.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return kov::Utf16ToUtf8(t);
  }

  // A progress dialog is one whose IDC_PROGRESSBAR child is of the common progress bar class.
  static bool IsProgressDialog(HWND dialog) {
    HWND bar = GetDlgItem(dialog, IDC_PROGRESSBAR);
    std::u16string cls(64, u'\0');
    if (bar) cls.resize(static_cast<std::size_t>(GetClassNameW(bar, cls.data(), 64)));
    return bar != nullptr && cls == u"msctls_progress32";
  }

  // The window a control id refers to: the wizard's current page or the dialog.
  HWND Target(HWND dialog) const {
    // In the wizard, control ids belong to the current page's window; the sheet itself is the
    // fallback when there is no page.
    if (m_wizard && dialog == m_wizard->GetSafeHwnd()) {
      HWND page = reinterpret_cast<HWND>(SendMessageW(dialog, PSM_GETCURRENTPAGEHWND, 0, 0));
      return page ? page : dialog;
    }
    return dialog;
  }

  // Ids are numbers read with atoi; a control not directly on the target is looked for in its
  // visible child dialogs. Sets m_error only when neither has it.
  HWND Control(HWND dialog, const std::string& idText) {
    const int id = std::atoi(idText.c_str());
    HWND c = GetDlgItem(Target(dialog), id);
    if (c == nullptr) {
      // Controls of a child dialog (the port dialog's serial and network parts).
      for (HWND child : kov::ui::Children(Target(dialog)))
        if (HWND inner = GetDlgItem(child, id); inner && IsWindowVisible(child)) return inner;
    }
    if (c == nullptr) m_error = "no control " + idText;
    return c;
  }

  // Looks the button up on the dialog itself, not its page, since the wizard's buttons belong to
  // the sheet; Click failing counts as a disabled button.
  bool Button(HWND dialog, int id) {
    HWND b = GetDlgItem(dialog, id);
    if (b == nullptr || !kov::ui::Click(b)) {
      m_error = "the button is not there or not enabled";
      return false;
    }
    return true;
  }

  // "#N" gives index N as written, unchecked. In a list view the first column is matched, or the
  // second where the first is empty; other controls are searched as combo boxes for an exact
  // string, from the start. -1 when nothing matches.
  int FindRow(HWND c, const std::string& what) {
    if (!what.empty() && what[0] == '#') return std::atoi(what.c_str() + 1);
    const std::u16string text = kov::Utf8ToUtf16(what);
    std::u16string cls(64, u'\0');
    cls.resize(static_cast<std::size_t>(GetClassNameW(c, cls.data(), 64)));
    if (cls == u"SysListView32") {
      mfc::CListCtrl list;
      list.Attach(c);
      int found = -1;
      // By its first column, or its second where the first is empty.
      for (int i = 0; i < list.GetItemCount() && found < 0; ++i)
        if (list.GetItemText(i, 0) == text || (list.GetItemText(i, 0).empty() && list.GetItemText(i, 1) == text))
          found = i;
      list.Detach();
      return found;
    }
    const LRESULT i = SendMessageW(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    return static_cast<int>(i);
  }

  // The checks run in order: property grid, list view, list box, combo box, then any other
  // control's window text.
  void Show(const std::string& id, HWND c) {
    std::u16string cls(64, u'\0');
    cls.resize(static_cast<std::size_t>(GetClassNameW(c, cls.data(), 64)));
    const std::string state = IsWindowEnabled(c) ? "" : " (disabled)";
    if (mfc::CMFCPropertyGridCtrl* grid = mfc::CMFCPropertyGridCtrl::FromHandle(c)) {
      Line("show " + id + ": " + std::to_string(grid->GetPropertyCount()) + " groups" + state);
      for (int g = 0; g < grid->GetPropertyCount(); ++g) {
        const mfc::CMFCPropertyGridProperty* group = grid->GetProperty(g);
        Line("  [" + kov::Utf16ToUtf8(group->GetName()) + "]");
        for (int r = 0; r < group->GetSubItemsCount(); ++r) {
          const mfc::CMFCPropertyGridProperty* row = group->GetSubItem(r);
          std::string line = "  " + kov::Utf16ToUtf8(row->GetName()) + " = " + kov::Utf16ToUtf8(row->GetValue().ToText());
          if (!row->Options().empty()) {
            line += " {";
            for (std::size_t o = 0; o < row->Options().size(); ++o) {
              if (o) line += '|';
              line += kov::Utf16ToUtf8(row->Options()[o]);
            }
            line += "}";
          }
          // "(read-only)" marks a row that is not editable and has no options; "(list only)" one
          // with options that cannot be typed into.
          if (!row->IsAllowEdit()) line += row->Options().empty() ? " (read-only)" : " (list only)";
          if (!row->IsEnabled()) line += " (disabled)";
          Line(line);
        }
      }
      return;
    }
    if (cls == u"SysListView32") {
      mfc::CListCtrl list;
      list.Attach(c);
      Line("show " + id + ": " + std::to_string(list.GetItemCount()) + " rows" + state);
      const int selected = list.GetNextSelected();
      for (int i = 0; i < list.GetItemCount(); ++i) {
        std::string row = i == selected ? "  * " : "    ";
        const std::u16string first = list.GetItemText(i, 0), second = list.GetItemText(i, 1);
        if (list.GetCheck(i)) row += "[x] ";
        row += kov::Utf16ToUtf8(first.empty() ? second : first);
        if (!first.empty() && !second.empty()) row += " | " + kov::Utf16ToUtf8(second);
        Line(row);
      }
      list.Detach();
      return;
    }
    if (cls == u"ListBox") {
      const LRESULT count = SendMessageW(c, LB_GETCOUNT, 0, 0);
      Line("show " + id + ": " + std::to_string(count) + " lines" + state);
      for (LRESULT i = 0; i < count; ++i) {
        // The buffer holds the line's length plus its terminating NUL; the resize then drops the
        // NUL.
        std::u16string text(static_cast<std::size_t>(SendMessageW(c, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, u'\0');
        text.resize(static_cast<std::size_t>(
            SendMessageW(c, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()))));
        Line("    " + kov::Utf16ToUtf8(text));
      }
      return;
    }
    if (cls == u"ComboBox") {
      const LRESULT sel = SendMessageW(c, CB_GETCURSEL, 0, 0);
      std::u16string text(512, u'\0');
      // Only a combo with a selection shows text; CB_GETLBTEXT's returned length trims the
      // 512-character buffer.
      if (sel >= 0) text.resize(static_cast<std::size_t>(SendMessageW(c, CB_GETLBTEXT, static_cast<WPARAM>(sel),
                                                                       reinterpret_cast<LPARAM>(text.data()))));
      else text.clear();
      Line("show " + id + ": " + kov::Utf16ToUtf8(text) + state);
      return;
    }
    Line("show " + id + ": " + Text(c) + state);
  }

  // Runs one action against dialog; false means it failed, with the reason in m_error.
  bool Do(HWND dialog, const Action& a) {
    const bool wizard = m_wizard && dialog == m_wizard->GetSafeHwnd();
    if (a.key == "next" || a.key == "back" || a.key == "finish" || a.key == "cancel") {
      // Outside the wizard only cancel is allowed; it presses the dialog's IDCANCEL.
      if (a.key != "cancel" && !wizard) {
        m_error = "no wizard button in a dialog";
        return false;
      }
      const int id = a.key == "next" ? setup::kIdNext : a.key == "back" ? setup::kIdBack
                   : a.key == "finish" ? setup::kIdFinish : IDCANCEL;
      return Button(dialog, id);
    }
    if (a.key == "uncheck") {
      HWND c = Control(dialog, a.value);
      if (!c) return false;
      // Unchecking clicks only when the box is checked, so an already clear box is left alone.
      if (SendMessageW(c, BM_GETCHECK, 0, 0) != BST_CHECKED) return true;
      if (!kov::ui::Click(c)) {
        m_error = "the control is disabled or hidden";
        return false;
      }
      return true;
    }
    // The ID:TEXT form of check: the row is clicked first, then its check box is set directly.
    if (a.key == "check" && a.value.find(':') != std::string::npos) {
      HWND c = Control(dialog, a.value.substr(0, a.value.find(':')));
      if (!c) return false;
      const int row = FindRow(c, a.value.substr(a.value.find(':') + 1));
      if (row < 0 || !kov::ui::ClickListViewItem(c, row)) {
        m_error = row < 0 ? "no row '" + a.value.substr(a.value.find(':') + 1) + "'" : "the list is disabled or hidden";
        return false;
      }
      mfc::CListCtrl list;
      list.Attach(c);
      list.SetCheck(row, TRUE);
      list.Detach();
      return true;
    }
    if (a.key == "click" || a.key == "check") {
      // In a dialog, click=1 and click=2 press the dialog's IDOK and IDCANCEL buttons.
      if (!wizard && (a.value == "1" || a.value == "2")) return Button(dialog, std::atoi(a.value.c_str()));
      HWND c = Control(dialog, a.value);
      if (!c) return false;
      // check does nothing on a control already checked, so a check box is never toggled back off.
      if (a.key == "check" && SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED) return true;
      if (!kov::ui::Click(c)) {
        m_error = "the control is disabled or hidden";
        return false;
      }
      return true;
    }
    if (a.key == "pick" || a.key == "dblclick" || a.key == "type") {
      const std::size_t colon = a.value.find(':');
      if (colon == std::string::npos) {
        m_error = "ID:TEXT expected";
        return false;
      }
      HWND c = Control(dialog, a.value.substr(0, colon));
      if (!c) return false;
      const std::string what = a.value.substr(colon + 1);
      // type focuses the control and replaces its text; there is no row lookup.
      if (a.key == "type") {
        SetFocus(c);
        SetWindowTextW(c, kov::Utf8ToUtf16(what).c_str());
        return true;
      }
      const int row = FindRow(c, what);
      if (row < 0) {
        m_error = "no row '" + what + "'";
        return false;
      }
      std::u16string cls(64, u'\0');
      cls.resize(static_cast<std::size_t>(GetClassNameW(c, cls.data(), 64)));
      // List views get a click or a double click on the row; any other control is picked, so
      // dblclick on a combo box acts as pick.
      if (cls == u"SysListView32")
        return a.key == "dblclick" ? kov::ui::DoubleClickListViewItem(c, row) : kov::ui::ClickListViewItem(c, row);
      return kov::ui::PickItem(c, row);
    }
    if (a.key == "key") {
      // Any other key name fails the action.
      const UINT vk = a.value == "ESC" ? VK_ESCAPE : a.value == "ENTER" ? VK_RETURN : a.value == "TAB" ? VK_TAB : 0;
      if (vk == 0) {
        m_error = "keys are ESC, ENTER and TAB";
        return false;
      }
      kov::ui::PressKey(vk);
      return true;
    }
    if (a.key == "answer") {
      // Any value other than "no" answers yes.
      setup::SetQuestionAnswer(a.value == "no" ? setup::IDNO : setup::IDYES);
      return true;
    }
    if (a.key == "shot") {
      // Without a shots folder a shot is skipped and still succeeds.
      if (m_shots.empty()) return true;
      const std::string path = (fs::path(m_shots) / (a.value + ".png")).string();
      // Pending paints are drawn first so the picture shows the window's current state.
      kov::ui::PumpPaint();
      if (!kov::gdi::RenderWindow(dialog, path)) {
        m_error = "cannot write " + path;
        return false;
      }
      Line("picture: " + a.value + ".png");
      return true;
    }
    if (a.key == "set") {
      // The colon must come before the first '='. Example: "5:Speed=fast" gives colon 1 and eq 7,
      // so the row is "Speed" and the value "fast".
      const std::size_t colon = a.value.find(':'), eq = a.value.find('=');
      if (colon == std::string::npos || eq == std::string::npos || eq < colon) {
        m_error = "ID:ROW=VALUE expected";
        return false;
      }
      HWND c = Control(dialog, a.value.substr(0, colon));
      if (!c) return false;
      mfc::CMFCPropertyGridCtrl* grid = mfc::CMFCPropertyGridCtrl::FromHandle(c);
      mfc::CMFCPropertyGridProperty* row =
          grid ? grid->FindItemByName(kov::Utf8ToUtf16(a.value.substr(colon + 1, eq - colon - 1))) : nullptr;
      if (row == nullptr) {
        m_error = "no grid row '" + a.value.substr(colon + 1, eq - colon - 1) + "'";
        return false;
      }
      // The grid decides whether the value is accepted, as it would for the user.
      if (!grid->EditByUser(row, kov::Utf8ToUtf16(a.value.substr(eq + 1)))) {
        m_error = "the row does not take that value";
        return false;
      }
      return true;
    }
    if (a.key == "show") {
      HWND c = Control(dialog, a.value);
      if (!c) return false;
      Show(a.value, c);
      return true;
    }
    if (a.key == "wait") {
      // Fractional seconds are allowed; the clock moves in 100 ms steps, so wait=0.25 gives 250 ms
      // and steps at 0, 100 and 200, three steps or 300 ms.
      const int ms = static_cast<int>(std::atof(a.value.c_str()) * 1000);
      for (int t = 0; t < ms; t += 100) {
        kov::AdvanceClock(100);
        Settle();
        Observe();
      }
      return true;
    }
    m_error = "unknown action";
    return false;
  }

  std::vector<Action> m_actions;
  std::string m_shots;
  std::size_t m_next = 0;
  setup::CInstallWizard* m_wizard = nullptr;
  int m_page = -1;
  int m_boxes = 0;
  bool m_failed = false;
  std::string m_error;
  std::string m_text;
};

// The package type comes from the setup data's DEVICENAME section (0 when absent); only types 0
// and 1 start the USB poller, which is given that type.
void StartPoller() {
  const UINT type = setup::ReadSetupInt(u"DEVICENAME", u"InstallPackageType", 0);
  if (type == 0 || type == 1) setup::UsbPoller::Instance().Start(static_cast<int>(type));
}

}  // namespace

namespace {

// result is the wizard's modal result; installedPrinter is read from its parameter page after it
// closes.
struct WizardRun {
  INT_PTR result = 0;
  std::u16string installedPrinter;
};

// The runner must know the wizard before the hook is installed, so that Run can tell the wizard
// from its dialogs; the poller runs only for the modal loop's lifetime.
WizardRun RunWizard(Runner& runner) {
  WizardRun run;
  setup::CInstallWizard wizard;
  runner.SetWizard(&wizard);
  kov::ui::SetModalScript([&](HWND dialog) { runner.Run(dialog); });
  StartPoller();
  run.result = wizard.DoModalWithFont(u"MS Shell Dlg", 10);
  setup::UsbPoller::Instance().Stop();
  kov::ui::SetModalScript(nullptr);
  // A last Observe logs the boxes shown as the wizard closed.
  runner.Observe();
  run.installedPrinter = wizard.ParamPage().PrinterName();
  return run;
}

}  // namespace

// Returns 1 for a script that cannot be read, 3 when an action failed or actions were left unused,
// and 0 otherwise; the transcript goes to stdout when its path is empty or "-".
int RunWizardScript(const std::string& scriptPath, const std::string& transcriptPath, const std::string& shotsDir) {
  std::vector<Action> actions;
  std::string error;
  if (!ReadScript(scriptPath, &actions, &error)) {
    std::fprintf(stderr, "kovsetup: %s: %s\n", scriptPath.c_str(), error.c_str());
    return 1;
  }
  // This form of create_directories throws std::filesystem::filesystem_error when the folder
  // cannot be made.
  if (!shotsDir.empty()) fs::create_directories(shotsDir);
  Runner runner(actions, shotsDir);
  // Cleared first so that Observe's count of logged boxes starts at zero.
  setup::ClearMessageTranscript();
  const WizardRun run = RunWizard(runner);
  if (!run.installedPrinter.empty()) runner.Line("installed printer: " + kov::Utf16ToUtf8(run.installedPrinter));
  // A result of 1 (IDOK) is reported as finished.
  runner.Line(std::string("wizard closed: ") + (run.result == 1 ? "finished" : "closed"));
  if (transcriptPath.empty() || transcriptPath == "-") {
    std::fwrite(runner.Transcript().data(), 1, runner.Transcript().size(), stdout);
  } else {
    std::ofstream out(transcriptPath, std::ios::binary | std::ios::trunc);
    out << runner.Transcript();
  }
  if (runner.Failed()) return 3;
  return runner.Finished() ? 0 : 3;
}

// Builds a fixed script with numeric control ids; the step numbers are only labels, since this
// list is not sorted and runs in the order added. Returns 0 when a printer name came back and 3
// otherwise, writing the transcript to stderr when an action failed.
int InstallThroughWizard(const std::u16string& model, const std::u16string& port, bool makeDefault,
                         std::u16string* printerName) {
  std::vector<Action> actions;
  auto add = [&](int step, const char* key, const std::string& value = "") { actions.push_back({key, value, step}); };
  add(1, "check", "1038");  // manual installation
  add(1, "next");
  // The licence step is added only when that page will be shown.
  if (setup::LicensePageWanted()) {
    add(2, "check", "1010");  // the agreement accepted
    add(2, "next");
  }
  add(3, "pick", "1062:" + kov::Utf16ToUtf8(model));
  add(3, makeDefault ? "check" : "uncheck", "1015");
  add(3, "next");
  add(4, "pick", "1005:" + kov::Utf16ToUtf8(port));
  add(4, "next");
  // The printer's page: closed as it is (its settings stay the driver's).
  add(5, "key", "ESC");
  Runner runner(actions, "");
  const WizardRun run = RunWizard(runner);
  if (runner.Failed()) std::fprintf(stderr, "kovsetup: the wizard stopped: %s", runner.Transcript().c_str());
  if (printerName) *printerName = run.installedPrinter;
  return run.installedPrinter.empty() ? 3 : 0;
}

// Draws one named page or dialog into a PNG: returns 1 for an unknown name, 3 when nothing was
// drawn and 0 on success.
int RenderWizardPage(const std::string& page, const std::string& pngPath) {
  static const char* kPages[] = {"intro", "license", "printer", "port", "param", "uninstall"};
  int index = -1;
  // The bound of 6 is kPages' length; a page's index is its position there.
  for (int i = 0; i < 6; ++i)
    if (page == kPages[i]) index = i;
  const bool portDialog = page == "portconfig-serial" || page == "portconfig-net";
  const bool search = page == "search";
  const bool reboot = page == "reboot";
  if (index < 0 && !portDialog && !search && !reboot) {
    std::fprintf(stderr, "kovsetup: --render %s: pages are intro, license, printer, port, param, uninstall, "
                         "portconfig-serial, portconfig-net, search, reboot\n", page.c_str());
    return 1;
  }
  bool ok = false;
  setup::CInstallWizard wizard;
  kov::ui::SetModalScript([&](HWND dialog) {
    // The hook first runs for the wizard: it either opens the requested dialog from inside, which
    // runs the hook again for that dialog (the lower branch), or moves to the requested page and
    // draws it.
    if (dialog == wizard.GetSafeHwnd()) {
      Pump();
      if (portDialog) {
        // The port dialog is given the printer page's current model.
        setup::CPortConfig config(0, wizard.PrinterPage().CurrentModel());
        config.DoModal(dialog);
      } else if (reboot) {
        setup::CRebootDlg rebootDialog;
        rebootDialog.DoModal(dialog);
      } else if (search) {
        // The search with no printer connected: its end after 30 seconds.
        setup::CSearchPrinter searchDialog;
        searchDialog.DoModal(dialog);
        // The search result is waited for once its dialog has closed.
        searchDialog.WaitForSearch();
      } else {
        // Pages after the first get the model chosen on the printer page.
        if (index >= setup::kPagePort) {
          wizard.SetActivePage(setup::kPagePrinter);
          Pump();
          std::u16string model = wizard.PrinterPage().CurrentModel();
          wizard.PrinterPage().QuerySiblings(setup::kSiblingModelName, reinterpret_cast<LPARAM>(&model));
        }
        wizard.SetActivePage(index);
        Pump();
        kov::ui::PumpPaint();
        ok = kov::gdi::RenderWindow(dialog, pngPath);
      }
      // Every wizard branch ends the sheet with IDCANCEL, so DoModalWithFont returns.
      kov::ui::EndPropertySheet(dialog, IDCANCEL);
      return;
    }
    // For the search dialog the search is let run before drawing.
    if (search) Settle();
    // The port dialog.
    if (page == "portconfig-net") kov::ui::Click(GetDlgItem(dialog, 1038));
    Pump();
    kov::ui::PumpPaint();
    ok = kov::gdi::RenderWindow(dialog, pngPath);
    // Each inner dialog is closed right after its drawing, letting the wizard's branch continue.
    EndDialog(dialog, IDCANCEL);
  });
  wizard.DoModalWithFont(u"MS Shell Dlg", 10);
  kov::ui::SetModalScript(nullptr);
  if (!ok) {
    std::fprintf(stderr, "kovsetup: cannot draw %s into %s\n", page.c_str(), pngPath.c_str());
    return 3;
  }
  return 0;
}

}  // namespace kovhost
