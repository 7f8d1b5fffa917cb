// The plug-in's message maps: one static table per window class, searched
// by the kit's window and dialog procedures before their default handling.
//
// A row names the message, its notification code and a control-id range,
// and the handler with its call form (the handler kind). Tables are in
// declaration order and end with an all-zero row; each own class's map has
// the kit's root map as its base (no own class chains to another's).
#pragma once

#include "platform/user/user_types.h"

class CWnd;

// Call forms of a handler (the argument list and what its return means).
// result: a non-zero return ends the walk with it; none: the walk goes on
// to the base map after the call; handled: the walk ends with 1.
enum HandlerKind : UINT {
  kHandlerEnd = 0,
  kHandlerCommand = 57,        // void ()                 handled (every WM_COMMAND row)
  kHandlerWParamLParam = 14,   // LRESULT (WPARAM, LPARAM) result
};

// A handler in each call form; a row's kind says which member it holds.
union MsgHandler {
  void (CWnd::*v0)();
  void (CWnd::*vw)(WPARAM);
  void (CWnd::*vl)(LPARAM);
  void (CWnd::*vwl)(WPARAM, LPARAM);
  void (CWnd::*vww)(WORD, WORD);
  void (CWnd::*vss)(short, short);
  void (CWnd::*vwww)(WPARAM, WORD, WORD);
  LRESULT (CWnd::*r0)();
  LRESULT (CWnd::*rw)(WPARAM);
  LRESULT (CWnd::*rl)(LPARAM);
  LRESULT (CWnd::*rwl)(WPARAM, LPARAM);
  LRESULT (CWnd::*rww)(WORD, WORD);
};

struct MessageMapEntry {
  UINT message;      // 0 in the end row
  UINT notifyCode;   // WM_COMMAND: HIWORD(wParam); other messages 0
  UINT firstId;      // inclusive id range (0, 0 for other messages)
  UINT lastId;
  UINT handlerKind;  // 0 ends the table
  MsgHandler handler;
};

struct MessageMap {
  const MessageMap* (*base)();     // null for the root map
  const MessageMapEntry* entries;
};

// The first row whose message and code match and whose range holds id (as
// unsigned numbers), or null when the end row comes first.
const MessageMapEntry* FindMessageEntry(const MessageMapEntry* table, UINT message, UINT notifyCode,
                                        UINT id);

// The kit's root map: no base, an empty table.
const MessageMap* RootMessageMap();

// Row builders for the two kinds the plug-in uses.
template <class T>
MessageMapEntry CommandRow(UINT notifyCode, UINT id, void (T::*handler)()) {
  MessageMapEntry e{WM_COMMAND, notifyCode, id, id, kHandlerCommand, {}};
  e.handler.v0 = static_cast<void (CWnd::*)()>(handler);
  return e;
}
template <class T>
MessageMapEntry MessageRow(UINT message, LRESULT (T::*handler)(WPARAM, LPARAM)) {
  MessageMapEntry e{message, 0, 0, 0, kHandlerWParamLParam, {}};
  e.handler.rwl = static_cast<LRESULT (CWnd::*)(WPARAM, LPARAM)>(handler);
  return e;
}
inline MessageMapEntry EndRow() { return {0, 0, 0, 0, kHandlerEnd, {}}; }
