// The controls a scripted step can name, as kovui's and kovsetup's scripts
// list them when a step names one the window does not have.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/user/user.h"

namespace kovhost {

// Every control on the window and in the dialogs and sub-pages it holds, in
// the order a reader meets them (each parent before its children).
std::vector<HWND> AllControls(HWND window);

// A control's window class ("Button", "ComboBox" ...).
std::string ControlClass(HWND control);

// The control of that id on the window or inside the dialogs and sub-pages
// it holds, nearest first; a shown one before a hidden one. Null when none.
HWND FindControlById(HWND window, int id);

// A control's name as a script may write it, "" for none.
using ControlNamer = std::function<std::string(HWND control)>;

// The control named so on the window or in what it holds; a shown one
// before a hidden one. Null when none.
HWND FindControlByName(HWND window, const std::string& name, const ControlNamer& nameOf);

// One line a control, each starting with a line break: id, name ("-" for
// none), kind and current text, "(hidden)" after a hidden one and
// "(disabled)" after a disabled one.
std::string ControlListing(HWND window, const ControlNamer& nameOf);
// The same line for one control under a name given for it.
std::string ControlLine(HWND control, const std::string& name);

// "no control X on WHERE; its controls (id, name, kind, text):" and the
// listing: what a step that names a missing control is answered with.
std::string NoControlMessage(const std::string& named, const std::string& where, const std::string& listing);

}  // namespace kovhost
