// The rules of the custom paper dialog that need no window: what the fields
// show for a paper, how a margin is kept in range, how width and length are
// corrected to their limits, and what Save builds and refuses. The dialog
// keeps its fields' texts in the controls and hands them here; it writes back
// what these functions answer. (The number fields' character filter is the
// window layer's CDecimalEdit.)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "barcode/barcodeui/paper/paper_record.h"

// The dialog's two modes.
enum class CustomPaperMode : int { kAdd = 1, kModify = 2 };

// Longest form name the dialog takes, in UTF-16 units: what the DEVMODE's
// form name (32 units with its terminator) carries back unchanged. The name
// field is limited to it and Save refuses a longer name.
inline constexpr std::size_t kMaxCustomPaperName = 31;

// Text keys of the dialog's messages (section "IDD_PRN_EDIT_STOCKS").
inline constexpr char kMsgAddFormFailed[] = "MSG_STOCKS_ADDFORMFAILED";
inline constexpr char kMsgSetFormFailed[] = "MSG_STOCKS_SETFORMFAILED";
inline constexpr char kMsgAddFormNameExists[] = "MSG_STOCKS_ADDFORMNAMEEXIST";
// A name longer than kMaxCustomPaperName.
inline constexpr char kMsgNameTooLong[] = "MSG_STOCKS_NAMETOOLONG";

// The name shown in mode add when no paper of the caller's name exists.
inline constexpr char16_t kNewPaperName[] = u"New Name";

// The four limits in the dialog's unit (the stored 0.1 mm values divided by
// the unit's factor, so the unit must be known first).
struct PaperLimits {
  double minWidth = 0, maxWidth = 0, minLength = 0, maxLength = 0;
};
PaperLimits LimitsInUnit(int minWidth, int maxWidth, int minLength, int maxLength, int unit);

// The texts of the dialog's name and six number fields.
struct PaperFieldTexts {
  std::u16string name, width, height, left, top, right, bottom;
};

// What the fields show for a paper: its own values in the unit, each as it is
// (no margin is clamped against a value of the paper shown before). Without a
// paper: "New Name", the minimum width and length and "0.00" margins.
PaperFieldTexts TextsForRecord(const PaperRecord* record, int unit, const PaperLimits& limits);

enum class Margin { kLeft, kTop, kRight, kBottom };

// The margin rule, run when a margin field's text changes (the dialog's own
// writes included): a negative margin becomes "0.00"; a margin that, with the
// opposite one, leaves less than one unit (1 cm, 1 mm or 1 inch) of the size
// becomes the size minus one unit minus the opposite margin, but never below 0. The check uses the
// value read, even after the first correction. Answers the new text, or
// nothing when the field keeps its text; since a rewritten text is never
// rewritten again, the change notification that the write raises ends there.
std::optional<std::u16string> CorrectMargin(const PaperFieldTexts& texts, Margin margin);

// The correction of a width or length field when it loses the focus: below
// the minimum it becomes the minimum, then above the maximum the maximum
// ("%0.2f"). Nothing when the text stays.
std::optional<std::u16string> CorrectSize(std::u16string_view text, double minimum, double maximum);

// A width or length field after a click on its up-down: the number moves by
// 0.1 in the unit shown, up for the up arrow (a negative delta), and is
// written with two decimals.
std::u16string StepSize(std::u16string_view text, int delta);

// What Save does before it touches the spooler. The corrections a click on
// Save would have made by taking the focus (width and length to their limits)
// and the margin rule are applied to a copy of the texts, so Enter saves the
// same values as the button; the dialog shows the corrected texts. Refused
// with a message key: a name of more than kMaxCustomPaperName units, or values
// that leave no printable area.
struct SavePlan {
  bool ok = false;
  const char* messageKey = nullptr;  // the refusal's message
  PaperFieldTexts texts;             // the fields after the corrections
  PaperRecord record{};              // the form to save, in 0.1 mm
};
SavePlan PlanSave(const PaperFieldTexts& texts, int unit, const PaperLimits& limits,
                  CustomPaperMode mode);
