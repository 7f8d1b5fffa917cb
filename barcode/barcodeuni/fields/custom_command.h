// The user's own printer commands: the eight custom commands at fixed places
// of a job, and the text drawn in command fonts, framed by the font's prefix
// and postfix. Each command, prefix and postfix is either a file sent as it
// is or text typed on the settings pages in the escaped form "<\x%02X>"
// (decoded by DecodeCommandEscapes, core/command/escaped_text.h).
//
// Both languages send them the same way; KOVA printers read a command up to
// its CR, so the KOVA hook class passes CommandFraming::kCarriageReturn.
#pragma once

#include <cstdint>

#include "barcode/barcodeuni/fields/device_font_store.h"
#include "core/property/pidx.h"

// How the language frames command text the user supplies.
enum class CommandFraming {
  kPlain,           // KOVZ: nothing added
  kCarriageReturn,  // KOVA: a CR after each custom command and each prefix
                    // sent, and one at the end of each command-font output
};

// A custom-command or prefix file larger than this is not sent (the file
// path comes from the document's settings; a whole file goes out in one
// spool write).
constexpr uint64_t kMaxCommandFileBytes = 1024 * 1024;

// Room of the stored command texts in the private record.
constexpr int kCustomCommandBytes = 512;
constexpr int kCommandFontTextBytes = 524;

// Sends the file at `path` (ANSI) unchanged when it is a regular file of at
// most kMaxCommandFileBytes; anything else (missing, a folder or device, too
// large, unreadable) is logged and left out. True when the bytes were written.
bool SendCommandFile(const OEMPDEV* pdev, const char* path);

// The eight places a custom command is stored for: its mode, text and length
// property ids. Both languages' hooks send them at the same job events.
struct CustomCommandPlace {
  int mode, text, length;
};
constexpr CustomCommandPlace kDocStart{PIDX_bDocStart, PIDX_cDocStartCommand,
                                       PIDX_wDocStartCommandLength};
constexpr CustomCommandPlace kDocStart2{PIDX_bDocStart_Data, PIDX_cDocStartCommand_Data,
                                        PIDX_wDocStartCommandLength_Data};
constexpr CustomCommandPlace kPageStart{PIDX_bPageStart, PIDX_cPageStartCommand,
                                        PIDX_wPageStartCommandLength};
constexpr CustomCommandPlace kPageStart2{PIDX_bPageStart_Data, PIDX_cPageStartCommand_Data,
                                         PIDX_wPageStartCommandLength_Data};
constexpr CustomCommandPlace kPageEnd{PIDX_bPageEnd, PIDX_cPageEndCommand,
                                      PIDX_wPageEndCommandLength};
constexpr CustomCommandPlace kPageEnd2{PIDX_bPageEnd_Data, PIDX_cPageEndCommand_Data,
                                       PIDX_wPageEndCommandLength_Data};
constexpr CustomCommandPlace kDocEnd{PIDX_bDocEnd, PIDX_cDocEndCommand,
                                     PIDX_wDocEndCommandLength};
constexpr CustomCommandPlace kDocEnd2{PIDX_bDocEnd_Data, PIDX_cDocEndCommand_Data,
                                      PIDX_wDocEndCommandLength_Data};

// Sends one custom command: modeId (0 none, 1 file, 2 escaped text), textId
// (its 512-byte buffer) and lengthId (the text's length, cut to the buffer).
void SendCustomCommandPlace(const OEMPDEV* pdev, int modeId, int textId, int lengthId,
                            CommandFraming framing);

// Sends a command-font record in its phase of the page end (0 before the
// fields, 1 after the fields, 2 after the label): prefix, the raw text,
// postfix. 1 when the record belongs to `phase` and was sent, else 0 (the
// record is then kept for its own phase).
int SendCommandFontText(const OEMPDEV* pdev, const CDeviceFontStore& store,
                        const DeviceFontRecord& record, int phase, CommandFraming framing);
