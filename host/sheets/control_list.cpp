// The controls a scripted step can name (see control_list.h).
#include "host/sheets/control_list.h"

#include "platform/base/strings.h"

namespace kovhost {
namespace {

// Depth-first: each child is added before its own children, so every parent comes before the
// controls it holds.
void Collect(HWND window, std::vector<HWND>* out) {
  for (HWND child : kov::ui::Children(window)) {
    out->push_back(child);
    Collect(child, out);
  }
}

}  // namespace

std::vector<HWND> AllControls(HWND window) {
  std::vector<HWND> controls;
  Collect(window, &controls);
  return controls;
}

std::string ControlClass(HWND control) {
  WCHAR cls[64] = {};
  // A class name longer than 63 characters is cut short; the zeroed buffer gives "" if the call
  // fails.
  GetClassNameW(control, cls, 64);
  return kov::Utf16ToUtf8(cls);
}

// Searches level by level, so a shallower match wins. A visible match returns at once; the first
// hidden one is kept only as a fallback. Example: a hidden id 5 at depth 1 and a visible id 5 at
// depth 2 give the depth-2 control.
HWND FindControlById(HWND window, int id) {
  HWND hidden = nullptr;
  std::vector<HWND> level{window};
  while (!level.empty()) {
    std::vector<HWND> next;
    for (HWND parent : level)
      for (HWND child : kov::ui::Children(parent)) {
        if (GetDlgCtrlID(child) == id) {
          if (IsWindowVisible(child)) return child;
          if (!hidden) hidden = child;
        }
        next.push_back(child);
      }
    level = std::move(next);
  }
  return hidden;
}

// Unlike the id search, this follows the depth-first order of AllControls, not nearness.
HWND FindControlByName(HWND window, const std::string& name, const ControlNamer& nameOf) {
  HWND hidden = nullptr;
  for (HWND c : AllControls(window)) {
    if (nameOf(c) != name) continue;
    if (IsWindowVisible(c)) return c;
    if (!hidden) hidden = c;
  }
  return hidden;
}

std::string ControlLine(HWND control, const std::string& name) {
  // The whole text, however long, on one line.
  std::u16string text(static_cast<std::size_t>(std::max(GetWindowTextLengthW(control), 0)) + 1, u'\0');
  // Shrinks to the characters actually copied, dropping the NUL.
  text.resize(static_cast<std::size_t>(std::max(GetWindowTextW(control, text.data(), static_cast<int>(text.size())), 0)));
  std::string shown;
  // CR and LF are written as \r and \n so a multi-line text stays on one listing line.
  for (char c : kov::Utf16ToUtf8(text)) shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return "\n  " + std::to_string(GetDlgCtrlID(control)) + "  " + (name.empty() ? "-" : name) + "  " +
         ControlClass(control) + "  \"" + shown + "\"" + (IsWindowVisible(control) ? "" : " (hidden)") +
         (IsWindowEnabled(control) ? "" : " (disabled)");
}

std::string ControlListing(HWND window, const ControlNamer& nameOf) {
  std::string list;
  for (HWND c : AllControls(window)) list += ControlLine(c, nameOf(c));
  return list;
}

std::string NoControlMessage(const std::string& named, const std::string& where, const std::string& listing) {
  return "no control " + named + " on " + where + "; its controls (id, name, kind, text):" + listing;
}

}  // namespace kovhost
