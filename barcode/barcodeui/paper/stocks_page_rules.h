// The paper-stock page's rules that need no window: the typed size as it is
// stored, the orientation list against the DEVMODE's two settings, which
// paper an id selects, when the size fields may be edited, and the preview's
// paper type of a type-list entry.
#pragma once

#include <string_view>

#include "barcode/barcodeui/paper/paper_record.h"
#include "barcode/barcodeui/paper/stocks_preview_geometry.h"

// A typed width or length as stored, in 0.1 mm: the text's number clamped to
// the limits in the unit (when the maximum lies below the minimum the
// minimum wins), times the unit's factor, truncated ("2.55" cm stores 254;
// typing 50 in cm with limits 190-1040 stores 1040). The field keeps the
// text as typed until it loses the focus.
int StoredTypedSize(std::u16string_view text, int unit, int minimum, int maximum);
// Whether the typed text is a change: it differs from the stored value shown
// with two decimals in the unit ("5.00" typed over 500 in cm is none).
bool TypedSizeChanges(std::u16string_view text, int storedTenthsMm, int unit);

// The orientation list's entries: 0°, 90°, 180° and 270°, from the DEVMODE's
// landscape state and the 180-degree turn (2003), and back.
struct OrientationSetting {
  bool landscape = false;
  bool rotate180 = false;
};
int OrientationPosition(const OrientationSetting& setting);
OrientationSetting OrientationOfPosition(int position);

// The list position of the first paper with this id, else of the first
// user-defined paper, else -1.
int SelectPaperById(const PaperList& papers, WORD paperId);
// The stored paper's position: with DM_FORMNAME in fields, the paper the
// form name names (ids move when another form is deleted, names do not);
// else, or when the name names none, as SelectPaperById.
int SelectStoredPaper(const PaperList& papers, WORD paperId, DWORD fields,
                      std::u16string_view formName);

// The width and length fields are editable only for the user-defined paper
// in the last position of the list.
bool SizeFieldsEditable(const PaperList& papers, int selected);

// The preview's paper type of a type-list entry's item data: 0 continuous,
// 1 mark sensing, 2 web sensing; "Default" (255) draws as web sensing.
PreviewPaperType PreviewTypeOfItem(int itemData);
