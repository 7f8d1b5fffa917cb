// The UI plug-in's option bridge: the printer core mirrors four driver
// settings into Unidrv's features ("ColorMode", "Halftone", "SpotOption",
// "Orientation") by calling this callback, which asks Unidrv's core helper,
// else Unidrv's UI services, else the OPTITEMs Unidrv handed to CommonUIProp.
#pragma once

#include "core/devmode/devmode_base.h"
#include "platform/ddk/unidrv_ui.h"

class COemUI;

// Answers of the callback.
enum GPDIndexResult : int {
  kGPDDone = 0,
  kGPDMissingArgument = 1,   // no context or request, no text buffer, no UI object
  kGPDNotAnOption = 2,       // the option keyword lacks "Option" (number asked)
  kGPDUnsupported = 3,       // format or selector this path cannot serve
  kGPDBufferTooSmall = 4,    // the text does not fit cbBuffer
  kGPDNoItemOrRefused = 5,   // read: no matching OPTITEM; select: Unidrv refused the item
  kGPDOptionOutOfRange = 6,  // the option index is not below the number of options
  kGPDNoItemToSelect = 7,    // select: no matching OPTITEM
};

// How a request names its feature.
enum GPDSelector : BYTE {
  kSelectByKeyword = 0,      // the GPD feature keyword, in the item's name
  kSelectByOptionText = 1,   // the keyword, in the text of the item's first option
  kSelectByDMPubID = 2,      // feature[0] is the item's DMPubID
  kSelectByUserItemID = 3,   // feature[0] is the item's UserItemID
};
constexpr BYTE kAnyOptType = 0xFF;
enum GPDFormat : BYTE { kOptionAsNumber = 0, kOptionAsText = 1 };

// The callback the plug-in registers with its printer object; context is the
// COemUI.
int OemUIGPDIndexCallback(void* context, GPDIndexRequest* request);
// Turns an option keyword into the request's answer: format 0 the number
// after "Option" (2 when the keyword lacks it), format 1 the text itself.
int ParseOption(GPDIndexRequest* request, const char* text);
// The first of the kept driver OPTITEMs the request names, or null.
POPTITEM FindOptItem(const COemUI* context, const GPDIndexRequest* request);
