// Command texts typed by users (custom commands, command-font prefixes and
// postfixes) are stored as ANSI bytes in which any byte may be written as
// "<\x" + two hexadecimal digits + ">". The UI writes that form for the
// control bytes 0x00-0x1F from its insert menu and for the carriage return
// on the Enter key, and never decodes it; the rendering plug-in turns the
// escapes back into bytes before sending.
#pragma once

#include <string>

#include "barcode/barcodeui/window/window_kit.h"

// The insert menu (resource 154): one pop-up of 32 commands, byte k on the
// command kFirstControlCharCommand + k.
constexpr UINT kInsertMenuResource = 154;
constexpr UINT kFirstControlCharCommand = 40001;
constexpr UINT kLastControlCharCommand = 40032;
constexpr UINT kCarriageReturnCommand = 40014;  // "<\x0D>"
// Results of InsertControlCharEscape besides the caret position.
constexpr int kEscapeBadCommand = -2;
constexpr int kEscapeDoesNotFit = -3;
// What CEdit_WithOutReturn sends its parent for the Enter key.
constexpr UINT kEnterInEditMessage = WM_USER + 1;

// An edit's selection as the edit reports it, remembered before a menu or
// a key takes over.
struct EditSelection {
  DWORD start = 0;
  DWORD end = 0;
};
EditSelection RememberSelection(HWND edit);

// Inserts the escape of the byte of command id into the edit at the
// remembered selection (replacing it) and answers the caret position after
// it; kEscapeBadCommand for an id outside the menu (a dismissed menu gives
// 0), kEscapeDoesNotFit when the text would pass the edit's limit. Nothing
// changes on failure.
int InsertControlCharEscape(UINT commandId, HWND edit, const EditSelection& selection);
// Success: an empty selection at the caret and the focus in the edit.
void PlaceCaretAfterEscape(HWND edit, int caret);

// Shows the insert menu at the bottom-right corner of the button, the button
// drawn pushed while the menu is open, and answers the chosen command (0 when
// dismissed).
UINT TrackInsertMenu(HWND button, HWND owner);

// The side button's caption for a command mode (0 Empty "...", 1 File, 2 Text).
std::u16string SideButtonCaption(int mode, const std::u16string& selectFile, const std::u16string& insert);

// An edit's text in the machine's ANSI code page, at most maxBytes bytes,
// cut between characters.
std::string EditTextAnsi(HWND edit, int maxBytes);
void SetEditTextAnsi(HWND edit, const std::string& text);

// A path chosen with the open-file dialog of the command pages; false when
// cancelled. initial is the buffer's starting text.
bool ChooseCommandFile(HWND owner, const std::u16string& initial, std::u16string* path);

// A multi-line edit whose Enter key does not break the line: WM_CHAR 13 goes
// to the parent as kEnterInEditMessage (wParam: the edit) instead.
class CEdit_WithOutReturn : public CEdit {
 public:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};
