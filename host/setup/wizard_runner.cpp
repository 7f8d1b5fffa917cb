// The runner of kovsetup's wizard scripts (see wizard_runner.h; the
// actions a script holds are listed in wizard_script.cpp).
#include "host/setup/wizard_runner.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/machine/picture_name.h"
#include "host/print/output_file.h"
#include "host/setup/kovsetup_wizard.h"
#include "host/setup/wizard_controls.h"
#include "host/sheets/control_list.h"
#include "host/sheets/script_syntax.h"
#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/clock.h"
#include "platform/mfc/property_grid.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_ui.h"
#include "setup/wizard/install_wizard.h"
#include "setup/wizard/search_printer.h"
#include "setup/wizard/uninstall_page.h"
#include "setup/wizard/wizard_ids.h"

namespace fs = std::filesystem;

namespace kovhost {
namespace {

// A window's whole text, however long.
std::string Text(HWND h) {
  // The buffer holds the text's length plus one so the terminating null fits, and is then cut to
  // the count actually copied: a button reading "Cancel" gets a 7-unit buffer and keeps 6. A
  // negative length is taken as 0.
  std::u16string t(static_cast<std::size_t>(std::max(GetWindowTextLengthW(h), 0)) + 1, u'\0');
  const int n = GetWindowTextW(h, t.data(), static_cast<int>(t.size()));
  t.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return kov::Utf16ToUtf8(t);
}

// A dialog counts as the progress dialog only when its IDC_PROGRESSBAR control exists and has the
// progress bar's class, so another dialog using the same id with a different control is played as
// an ordinary one.
bool IsProgressDialog(HWND dialog) {
  HWND bar = GetDlgItem(dialog, IDC_PROGRESSBAR);
  std::u16string cls(64, u'\0');
  if (bar) cls.resize(static_cast<std::size_t>(GetClassNameW(bar, cls.data(), 64)));
  return bar != nullptr && cls == u"msctls_progress32";
}

void StartPoller() {
  // The package's InstallPackageType decides whether the poller runs: 0 or 1 (also 0 when the
  // setting is absent) start it with that type, and any other value leaves it stopped.
  const UINT type = setup::ReadSetupInt(u"DEVICENAME", u"InstallPackageType", 0);
  if (type == 0 || type == 1) setup::UsbPoller::Instance().Start(static_cast<int>(type));
}

}  // namespace

void Pump() {
  MSG m;
  // Dispatches every queued message of this thread, bounded at 10000 so windows that post new
  // messages while handling others cannot keep the loop going forever.
  for (int i = 0; i < 10000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

void Settle() {
  setup::UsbPoller& poller = setup::UsbPoller::Instance();
  // Static, so it carries over between calls and between runs made in the same process.
  static int shownSearches = 0;  // searches whose end a timer tick has shown
  // Settled: the poller waits again having seen the clock as it is now (so
  // a pass the last clock step started has run), and no search or uninstall
  // run is working. Their ends are waited for however long a loaded host
  // takes; the bound only keeps a thread that never ends from hanging the
  // run (what it saw is then in the transcript).
  const DWORD now = GetTickCount();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  for (;;) {
    Pump();
    const setup::PollState& state = poller.State();
    const bool pollerSettled =
        !poller.Running() || (state.idle.load() && static_cast<LONG>(state.seenTick.load() - now) >= 0);
    if (pollerSettled && !setup::SearchRunning() && !setup::UninstallRunning()) break;
    if (std::chrono::steady_clock::now() > giveUp) break;
    // A short sleep leaves time to the poller, search and uninstall threads this loop waits for.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A search that has ended since the last look (even one that ended before
  // this one began) shows its result on its dialog's next timer tick.
  if (const int ended = setup::SearchesEnded(); ended != shownSearches) {
    // Counts are compared rather than a flag, so several searches ending between two looks still
    // cost a single clock step.
    shownSearches = ended;
    kov::ui::AdvanceClock(200);
  }
  Pump();
}

// Called by the modal script for each dialog the installer opens. Steps are taken through the
// shared m_next, so a dialog opened by one step plays the steps after it until it closes, and the
// outer dialog resumes from there. A progress dialog plays no steps at all.
void Runner::Run(HWND dialog) {
  if (IsProgressDialog(dialog)) {
    // A wait's picture is the wait as it comes up, its bar empty: how far
    // the bar has run at any later moment depends on how fast the worker
    // goes.
    if (!m_progressShot.empty() && !m_shots.empty()) {
      // A picture made by the runner itself carries step 0.
      const Action picture{"shot", m_progressShot, 0};
      // Cleared before drawing, so only the first progress dialog after it was requested is drawn.
      m_progressShot.clear();
      // A picture that fails here costs only a transcript line; no step fails.
      if (!Shot(dialog, picture)) Line("picture not taken: " + m_error);
    }
    // Then time passes until the worker is done and the bar has run.
    for (int i = 0; i < 100000 && !kov::ui::DialogEnded(dialog); ++i) {
      kov::ui::AdvanceClock(50);
      Pump();
    }
    return;
  }
  // Only dialogs other than the wizard get a line of their own; the wizard's pages are reported by
  // Observe.
  if (m_wizard && dialog != m_wizard->GetSafeHwnd()) Line("dialog: " + Text(dialog));
  Settle();
  Observe();
  // Each step is followed by pumping, settling and observing, so what the step brought up is
  // reported before the next step is played.
  while (m_next < m_actions.size() && !kov::ui::DialogEnded(dialog)) {
    const Action a = m_actions[m_next++];
    if (!Do(dialog, a)) {
      // Example: step 4 "click=IDC_ADDPORT" failing writes "[Step4] click=IDC_ADDPORT: reason" to
      // m_failure; an action with no value leaves out the "=".
      if (m_failureInTranscript) Line("step " + std::to_string(a.step) + ": " + a.key + "=" + a.value + ": " + m_error);
      m_failure = "[Step" + std::to_string(a.step) + "] " + a.key + (a.value.empty() ? "" : "=" + a.value) + ": " + m_error;
      m_failed = true;
      // Moving m_next to the end stops the loops of outer dialogs as well, and the wizard and this
      // dialog are both ended with Cancel so every modal loop unwinds.
      m_next = m_actions.size();
      if (m_wizard) kov::ui::EndPropertySheet(m_wizard->GetSafeHwnd(), IDCANCEL);
      EndDialog(dialog, IDCANCEL);
      break;
    }
    Pump();
    Settle();
    Observe();
  }
  // A dialog still open here is reported as closed by Cancel (see Closing).
  if (m_wizard && dialog != m_wizard->GetSafeHwnd()) Line(Closing(dialog));
}

std::string Runner::Closing(HWND dialog) const {
  // A dialog the script leaves open is closed as Cancel closes it.
  const bool ended = kov::ui::DialogEnded(dialog);
  // A dialog that has not ended is reported as if Cancel had closed it.
  const INT_PTR result = ended ? kov::ui::DialogResult(dialog) : IDCANCEL;
  std::string line = std::string(ended ? "dialog closed: " : "dialog left open at the script's end, closed: ") + Text(dialog);
  // The answer, by the button that gives it.
  HWND button = result > 0 ? GetDlgItem(dialog, static_cast<int>(result)) : nullptr;
  if (button != nullptr && ControlClass(button) == "Button") {
    std::string answer;
    for (char ch : Text(button))
      if (ch != '&') answer += ch;
    line += " -> " + answer;
  }
  return line;
}

std::string BoxLine(const setup::MessageRecord& box) {
  // Any answer that is neither yes nor no is written as "ok".
  return kov::Utf16ToUtf8(box.caption) + ": " + kov::Utf16ToUtf8(box.text) + " -> " +
         (box.answer == setup::IDYES ? "yes" : box.answer == setup::IDNO ? "no" : "ok");
}

void Runner::Observe() {
  // m_boxes holds the number of boxes already written and is counted down to skip them. With 2
  // written and 3 recorded, the first two are skipped, the third is written, and m_boxes becomes 3
  // again.
  for (const setup::MessageRecord& m : setup::MessageTranscript()) {
    if (m_boxes-- > 0) continue;
    Line("box: " + BoxLine(m));
  }
  m_boxes = static_cast<int>(setup::MessageTranscript().size());
  if (m_wizard == nullptr || m_wizard->GetSafeHwnd() == nullptr) return;
  const int page = m_wizard->GetActiveIndex();
  // A page line is written only when the active index changes and is valid. m_pageTitle keeps the
  // last page seen for WizardClosing.
  if (page != m_page && page >= 0) {
    m_page = page;
    m_pageTitle = PageTitle(page);
    Line("page " + std::to_string(page) + ": " + m_pageTitle);
  }
}

HWND Runner::Target(HWND dialog) const {
  if (m_wizard && dialog == m_wizard->GetSafeHwnd()) {
    // On the wizard, controls are looked up on the current page rather than on the sheet; the
    // sheet itself is used when no page is current.
    HWND page = reinterpret_cast<HWND>(SendMessageW(dialog, PSM_GETCURRENTPAGEHWND, 0, 0));
    return page ? page : dialog;
  }
  return dialog;
}

HWND Runner::Control(HWND dialog, const std::string& idText) {
  HWND surface = Target(dialog);
  HWND c = nullptr;
  // Up to five digits is a control id ("1014"); any other text is looked up as a template name
  // through WizardControlName. Empty text finds nothing and yields the no-control message.
  if (!idText.empty() && idText.size() <= 5 && idText.find_first_not_of("0123456789") == std::string::npos) {
    const int id = std::atoi(idText.c_str());
    c = GetDlgItem(surface, id);
    // Controls of a child dialog (the port dialog's serial and network parts).
    for (HWND child : kov::ui::Children(surface))
      if (HWND inner = GetDlgItem(child, id); !c && inner && IsWindowVisible(child)) c = inner;
  } else if (!idText.empty()) {
    c = FindControlByName(surface, idText, &WizardControlName);
  }
  if (c == nullptr) m_error = NoControlMessage(idText, Where(dialog), Listing(dialog));
  return c;
}

std::string Runner::Where(HWND dialog) const {
  if (!IsWizard(dialog)) return "the dialog \"" + Text(dialog) + "\"";
  // Used in error messages so they name the page or dialog the step was played on.
  return "the page \"" + PageTitle(m_wizard->GetActiveIndex()) + "\"";
}

std::string Runner::Listing(HWND dialog) const {
  std::string list = ControlListing(Target(dialog), &WizardControlName);
  if (!IsWizard(dialog)) return list;
  // The wizard's own buttons are pressed by the actions of their names.
  list += "\n  the wizard's buttons (the actions next, back, finish and cancel press them):";
  const std::pair<int, const char*> buttons[] = {
      {setup::kIdBack, "back"}, {setup::kIdNext, "next"}, {setup::kIdFinish, "finish"}, {IDCANCEL, "cancel"}};
  for (const auto& [id, action] : buttons)
    if (HWND b = GetDlgItem(dialog, id)) list += ControlLine(b, action);
  return list;
}

std::string Runner::PageTitle(int page) const { return kov::Utf16ToUtf8(m_wizard->PageTitle(page)); }

std::string Runner::WizardClosing() const {
  using Way = setup::CInstallWizard::CloseWay;
  const setup::CInstallWizard::Closing& closing = m_wizard->ClosedBy();
  switch (closing.way) {
    case Way::kFinish:
    // Finish and Cancel both report the label of the button that closed the sheet.
    case Way::kCancel: return "wizard closed: " + m_pageTitle + " -> " + kov::Utf16ToUtf8(closing.label);
    case Way::kEscape: return "wizard closed: " + m_pageTitle + " -> Esc";
    case Way::kCloseCommand: return "wizard closed: " + m_pageTitle + " -> the window's Close command";
    case Way::kOpen: break;
  }
  // kOpen: the sheet was ended by the runner, either after a failed step or because the script ran
  // out of steps.
  return m_failed ? "wizard closed after the failed step: " + m_pageTitle
                  : "wizard left open at the script's end, closed: " + m_pageTitle;
}

bool Runner::Button(HWND dialog, int id) {
  HWND b = GetDlgItem(dialog, id);
  // Click reporting false is treated the same as a missing button.
  if (b == nullptr || !kov::ui::Click(b)) {
    m_error = "the button is not there or not enabled";
    return false;
  }
  return true;
}

// The row's index, or -1 with m_error set when the control is not a list or no entry matches.
int Runner::FindRow(HWND c, const std::string& what) {
  const std::string cls = ControlClass(c);
  std::vector<std::string> rows;
  if (cls == "SysListView32") {
    mfc::CListCtrl list;
    list.Attach(c);
    // A row by its first column, or its second where the first is empty.
    for (int i = 0; i < list.GetItemCount(); ++i) {
      const std::u16string first = list.GetItemText(i, 0);
      rows.push_back(kov::Utf16ToUtf8(first.empty() ? list.GetItemText(i, 1) : first));
    }
    // The list object is attached only for the lookup and detached again before it goes away.
    list.Detach();
  } else if (cls == "ComboBox" || cls == "ListBox") {
    rows = ListEntries(c);
  } else {
    m_error = "the control is not a list";
    return -1;
  }
  return FindEntry(rows, what, &m_error);
}

void Runner::Show(const std::string& id, HWND c) {
  std::u16string cls(64, u'\0');
  cls.resize(static_cast<std::size_t>(GetClassNameW(c, cls.data(), 64)));
  const std::string state = IsWindowEnabled(c) ? "" : " (disabled)";
  // A property grid is recognised by its object, whatever its class name; for each group its rows
  // are written as name = value, with the choices in braces.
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
        // A row with no choices that cannot be edited is read-only; a row with choices but no free
        // edit is "list only".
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
    // In a list view "*" marks the selected row and "[x]" a checked one; a row with an empty first
    // column shows its second.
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
      std::u16string text(static_cast<std::size_t>(SendMessageW(c, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, u'\0');
      text.resize(static_cast<std::size_t>(
          SendMessageW(c, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()))));
      Line("    " + kov::Utf16ToUtf8(text));
    }
    return;
  }
  if (cls == u"ComboBox") {
    const LRESULT sel = SendMessageW(c, CB_GETCURSEL, 0, 0);
    // The item's length first: a package's texts may be of any length.
    const LRESULT length = sel >= 0 ? SendMessageW(c, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) : -1;
    std::u16string text;
    // With nothing selected CB_GETCURSEL is negative, so only the state is shown. The clamp keeps
    // a negative or oversized reply from resizing past the buffer.
    if (length >= 0) {
      text.assign(static_cast<std::size_t>(length) + 1, u'\0');
      const LRESULT n = SendMessageW(c, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text.data()));
      text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(n, 0, length)));
    }
    Line("show " + id + ": " + kov::Utf16ToUtf8(text) + state);
    return;
  }
  Line("show " + id + ": " + Text(c) + state);
}

bool Runner::IsWizard(HWND dialog) const { return m_wizard && dialog == m_wizard->GetSafeHwnd(); }

bool Runner::WizardButton(HWND dialog, const Action& a) {
  // Cancel may be pressed in any dialog (IDCANCEL); next, back and finish exist only on the
  // wizard.
  if (a.key != "cancel" && !IsWizard(dialog)) {
    m_error = "no wizard button in a dialog";
    return false;
  }
  const int id = a.key == "next" ? setup::kIdNext : a.key == "back" ? setup::kIdBack
               : a.key == "finish" ? setup::kIdFinish : IDCANCEL;
  return Button(dialog, id);
}

bool Runner::Uncheck(HWND dialog, const Action& a) {
  HWND c = Control(dialog, a.value);
  if (!c) return false;
  // An already unchecked box counts as done with no click, so unchecking twice leaves it
  // unchecked.
  if (SendMessageW(c, BM_GETCHECK, 0, 0) != BST_CHECKED) return true;
  if (!kov::ui::Click(c)) {
    m_error = "the control is disabled or hidden";
    return false;
  }
  return true;
}

bool Runner::CheckRow(HWND dialog, const Action& a) {
  std::string id, what;
  SplitControlText(a.value, &id, &what);
  HWND c = Control(dialog, id);
  if (!c) return false;
  const int row = FindRow(c, what);
  if (row < 0) return false;
  if (!kov::ui::ClickListViewItem(c, row)) {
    m_error = "the list is disabled or hidden";
    return false;
  }
  // The click selects the row first; its check box is then set directly.
  mfc::CListCtrl list;
  list.Attach(c);
  list.SetCheck(row, TRUE);
  list.Detach();
  return true;
}

bool Runner::Click(HWND dialog, const Action& a) {
  std::string id, row;
  // "check=ID:TEXT" checks a row of a list; plain "check=ID" checks a box.
  if (a.key == "check" && SplitControlText(a.value, &id, &row)) return CheckRow(dialog, a);
  // In a plain dialog, ids 1 and 2 are pressed directly as buttons.
  if (!IsWizard(dialog) && (a.value == "1" || a.value == "2")) return Button(dialog, std::atoi(a.value.c_str()));
  // The wizard's Help button is the sheet's, not the page's.
  if (IsWizard(dialog) && a.value == std::to_string(setup::kIdHelp)) return Button(dialog, setup::kIdHelp);
  HWND c = Control(dialog, a.value);
  if (!c) return false;
  // A box already checked is left alone, since another click would clear it.
  if (a.key == "check" && SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED) return true;
  if (!kov::ui::Click(c)) {
    m_error = "the control is disabled or hidden";
    return false;
  }
  return true;
}

bool Runner::PickRow(HWND dialog, const Action& a) {
  std::string id, what;
  if (!SplitControlText(a.value, &id, &what)) {
    m_error = "ID:TEXT or ID,TEXT expected";
    return false;
  }
  HWND c = Control(dialog, id);
  if (!c) return false;
  // "type" replaces the control's text at once, without looking for a row.
  if (a.key == "type") {
    SetFocus(c);
    SetWindowTextW(c, kov::Utf8ToUtf16(what).c_str());
    return true;
  }
  const int row = FindRow(c, what);
  if (row < 0) return false;
  const bool list = ControlClass(c) == "SysListView32";
  // Only list views tell a double click from a click; combo boxes and list boxes are picked the
  // same way for both.
  const bool picked = list ? (a.key == "dblclick" ? kov::ui::DoubleClickListViewItem(c, row)
                                                  : kov::ui::ClickListViewItem(c, row))
                           : kov::ui::PickItem(c, row);
  if (!picked) m_error = "row '" + what + "' cannot be picked: the list is disabled or hidden";
  return picked;
}

bool Runner::Key(HWND dialog, const Action& a) {
  // F1 is sent as WM_HELP to the dialog itself; every other key goes through FindScriptKey and is
  // pressed as a keystroke.
  if (a.value == "F1" || a.value == "f1") {
    // Help: the window with the keyboard asks for it, and it goes up to the
    // dialog it is in.
    HELPINFO help{};
    help.cbSize = sizeof help;
    SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
    return true;
  }
  const ScriptKey* key = FindScriptKey(a.value);
  if (key == nullptr) {
    m_error = "unknown key (" + ScriptKeyNames() + ", F1, in any case)";
    return false;
  }
  kov::ui::PressKey(key->vk, key->shift);
  return true;
}

bool Runner::Answer(HWND, const Action& a) {
  // Sets the answer for question boxes: only "no" answers No, and any other value answers Yes.
  setup::SetQuestionAnswer(a.value == "no" ? setup::IDNO : setup::IDYES);
  return true;
}

bool Runner::Shot(HWND dialog, const Action& a) {
  // The name is checked even when no shots folder was given, so a script is judged the same either
  // way; without a folder the step succeeds and nothing is drawn.
  if (!IsPictureName(a.value)) {
    m_error = "a picture's name is a plain file name";
    return false;
  }
  if (m_shots.empty()) return true;
  const std::string path = (fs::path(m_shots) / (a.value + ".png")).string();
  kov::ui::PumpPaint();
  HWND shown = dialog;
  if (m_pagesOnly && IsWizard(dialog) && m_wizard->GetActivePage()) shown = m_wizard->GetActivePage()->GetSafeHwnd();
  if (const std::string why = WriteWindowPicture(shown, path); !why.empty()) {
    m_error = "cannot write " + path + ": " + why;
    // Only the first lost picture is kept; RunWizardScript reports it.
    if (m_lostPicture.empty()) m_lostPicture = m_error;
    return false;
  }
  Line("picture: " + a.value + ".png");
  return true;
}

bool Runner::SetGridRow(HWND dialog, const Action& a) {
  std::string id, name;
  // Split at the first '=', so the value itself may contain '=': "GRID,Baud rate=9600" gives
  // "GRID,Baud rate" and "9600".
  const std::size_t eq = a.value.find('=');
  if (eq == std::string::npos || !SplitControlText(a.value.substr(0, eq), &id, &name)) {
    m_error = "ID:ROW=VALUE or ID,ROW=VALUE expected";
    return false;
  }
  const std::string value = a.value.substr(eq + 1);
  HWND c = Control(dialog, id);
  if (!c) return false;
  mfc::CMFCPropertyGridCtrl* grid = mfc::CMFCPropertyGridCtrl::FromHandle(c);
  if (grid == nullptr) {
    m_error = "the control is not a property grid";
    return false;
  }
  mfc::CMFCPropertyGridProperty* row = grid->FindItemByName(kov::Utf8ToUtf16(name));
  if (row == nullptr) {
    std::vector<std::string> rows;
    for (int g = 0; g < grid->GetPropertyCount(); ++g)
      for (int r = 0; r < grid->GetProperty(g)->GetSubItemsCount(); ++r)
        rows.push_back(kov::Utf16ToUtf8(grid->GetProperty(g)->GetSubItem(r)->GetName()));
    m_error = "the grid has no row \"" + name + "\" (rows: " + (rows.empty() ? "none" : QuotedList(rows)) + ")";
    return false;
  }
  // The value goes through the grid's user edit, so it is accepted or refused as a user's would
  // be; the choices are listed only for rows that take nothing else.
  if (!grid->EditByUser(row, kov::Utf8ToUtf16(value))) {
    std::vector<std::string> choices;
    for (const std::u16string& o : row->Options()) choices.push_back(kov::Utf16ToUtf8(o));
    m_error = "the row \"" + name + "\" does not take \"" + value + "\"" +
              (row->IsAllowEdit() || choices.empty() ? "" : " (its choices: " + QuotedList(choices) + ")");
    return false;
  }
  return true;
}

bool Runner::ShowControl(HWND dialog, const Action& a) {
  HWND c = Control(dialog, a.value);
  if (!c) return false;
  Show(a.value, c);
  return true;
}

bool Runner::Wait(HWND, const Action& a) {
  // Seconds are turned into milliseconds and the clock moves on in 100 ms steps, settling after
  // each: "0.25" gives 250 ms, so three steps, 300 ms in all.
  const int ms = static_cast<int>(std::strtod(a.value.c_str(), nullptr) * 1000);  // checked when read
  for (int t = 0; t < ms; t += 100) {
    kov::AdvanceClock(100);
    Settle();
    Observe();
  }
  return true;
}

// What plays each of a script's actions (wizard_script.cpp names them).
const Runner::ActionRow Runner::kActions[] = {
    {"next", &Runner::WizardButton},  {"back", &Runner::WizardButton}, {"finish", &Runner::WizardButton},
    {"cancel", &Runner::WizardButton}, {"click", &Runner::Click},      {"check", &Runner::Click},
    {"uncheck", &Runner::Uncheck},     {"pick", &Runner::PickRow},     {"dblclick", &Runner::PickRow},
    {"type", &Runner::PickRow},        {"key", &Runner::Key},          {"answer", &Runner::Answer},
    {"shot", &Runner::Shot},           {"wait", &Runner::Wait},        {"set", &Runner::SetGridRow},
    {"show", &Runner::ShowControl},
};

bool Runner::Do(HWND dialog, const Action& a) {
  // The first row whose name equals the action is played; unknown actions fail with the list of
  // action names.
  for (const ActionRow& row : kActions)
    if (a.key == row.name) return (this->*row.play)(dialog, a);
  m_error = "unknown action (the actions are " + ScriptActionNames() + ")";
  return false;
}

// Order matters: the modal script is set before the wizard opens so each dialog reaches
// Runner::Run, and the poller runs only while the wizard is open. After the sheet closes, one more
// Observe catches late boxes, and the results are read from the wizard's pages while the wizard
// object still exists.
WizardRun RunWizard(Runner& runner) {
  WizardRun run;
  setup::CInstallWizard wizard;
  runner.SetWizard(&wizard);
  kov::ui::SetModalScript([&](HWND dialog) { runner.Run(dialog); });
  StartPoller();
  run.result = wizard.DoModalWithFont(u"MS Shell Dlg", 10);
  setup::UsbPoller::Instance().Stop();
  kov::ui::SetModalScript(nullptr);
  runner.Observe();
  run.installedPrinter = wizard.ParamPage().PrinterName();
  run.closing = runner.WizardClosing();
  run.installFailed = wizard.PortPage().InstallFailed();
  return run;
}

int RunWizardScript(const std::string& scriptPath, const std::vector<Action>& actions,
                    const std::string& transcriptPath, const std::string& shotsDir, bool* installFailed) {
  if (!shotsDir.empty()) {
    std::error_code ec;
    fs::create_directories(shotsDir, ec);
  }
  Runner runner(actions, shotsDir);
  // On a terminal a failed step is said once, on standard error.
  if (OutputOnTerminal(transcriptPath)) runner.LeaveFailureOutOfTranscript();
  // Cleared so the counting in Observe starts at this run's first box.
  setup::ClearMessageTranscript();
  const WizardRun run = RunWizard(runner);
  if (!run.installedPrinter.empty()) runner.Line("installed printer: " + kov::Utf16ToUtf8(run.installedPrinter));
  runner.Line(run.closing);
  // An empty transcript path is written as "-".
  if (const std::string failure = WriteOutputFile(transcriptPath.empty() ? "-" : transcriptPath, runner.Transcript());
      !failure.empty()) {
    std::fprintf(stderr, "kovsetup: cannot write %s: %s\n", OutputName(transcriptPath).c_str(), failure.c_str());
    return 3;
  }
  // A picture that could not be written stops the run as its output's
  // failure: what the run changed before stays (said as the command ends).
  if (runner.Failed() && !runner.LostPicture().empty()) {
    std::fprintf(stderr, "kovsetup: %s %s\n", scriptPath.c_str(), runner.Failure().c_str());
    return 3;
  }
  // A step that could not be played after an install that failed (the
  // wizard stays on the port page) follows from that failure: the
  // machine's, not the script's. A script that goes on past the failure
  // (Cancel) ran as written.
  if (runner.Failed() && run.installFailed && run.installedPrinter.empty()) {
    if (installFailed) *installFailed = true;
    const std::vector<setup::MessageRecord>& boxes = setup::MessageTranscript();
    std::fprintf(stderr, "kovsetup: %s: the installation failed%s; the script stopped at %s\n", scriptPath.c_str(),
                 boxes.empty() ? "" : ("; the installer said: " + OneLine(boxes.back().text)).c_str(),
                 runner.Failure().c_str());
    return 3;
  }
  if (runner.Failed()) {
    std::fprintf(stderr, "kovsetup: %s %s\n", scriptPath.c_str(), runner.Failure().c_str());
    return 2;
  }
  // 0 only when the runner reports the script finished; otherwise the wizard closed before the
  // script's end, which gives 3.
  return runner.Finished() ? 0 : 3;
}

}  // namespace kovhost
