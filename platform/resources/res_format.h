// The binary forms of resources, written by the resource compiler (kovrc) and
// read by the dialog manager, the menu loader and the version calls.
//
//   dialog   DLGTEMPLATEEX: a header (version 1, signature 0xFFFF), the
//            dialog's style, rectangle in dialog units, menu, class, title
//            and (with DS_SETFONT) its font, then each control DWORD-aligned:
//            help id, styles, rectangle, 32-bit id, class (0xFFFF + atom
//            0x80 Button, 0x81 Edit, 0x82 Static, 0x83 ListBox, 0x84
//            ScrollBar, 0x85 ComboBox, or a name), title, extra bytes.
//   strings  block n holds strings 16(n-1) .. 16n-1, each a WORD length and
//            that many UTF-16 units (no terminator).
//   menu     a 4-byte header, then items: WORD flags (MF_POPUP, MF_END on
//            the last of a level), WORD id (not for popups), terminated text.
//   version  VS_VERSIONINFO: nested blocks {WORD length, WORD value length,
//            WORD type, key, padding, value, padding, children}, the root's
//            value a VS_FIXEDFILEINFO.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/win_types.h"

namespace kov {

struct DialogItemTemplate {
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  WORD classAtom = 0;            // 0x80..0x85, or 0 when className is used
  std::u16string className;
  WORD titleOrdinal = 0;         // a resource id as title (SS_BITMAP / SS_ICON)
  bool titleIsOrdinal = false;
  std::u16string title;
  std::vector<BYTE> extra;
};

struct DialogTemplate {
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  std::u16string menu;
  std::u16string className;
  std::u16string title;
  WORD pointSize = 8;
  WORD weight = 400;
  BYTE italic = 0;
  BYTE charset = 1;
  std::u16string face;
  std::vector<DialogItemTemplate> items;
};

// The class name of a predefined atom ("Button", "Edit", ...), empty for
// others; and the atom of a predefined class name (0 for others).
std::u16string ClassNameOfAtom(WORD atom);
WORD AtomOfClassName(const std::u16string& name);

std::vector<BYTE> WriteDialogTemplate(const DialogTemplate& dialog);
// False when the bytes are not a well-formed DLGTEMPLATEEX (every read is
// checked against size).
bool ParseDialogTemplate(const void* data, std::size_t size, DialogTemplate* out);

// One string block (16 strings, empty ones have length 0).
std::vector<BYTE> WriteStringBlock(const std::u16string (&strings)[16]);

struct MenuItemTemplate {
  WORD flags = 0;  // MF_* without MF_POPUP / MF_END, which the writer sets
  WORD id = 0;
  std::u16string text;
  std::vector<MenuItemTemplate> children;  // a popup when non-empty
  bool popup = false;
};
std::vector<BYTE> WriteMenuTemplate(const std::vector<MenuItemTemplate>& items);
bool ParseMenuTemplate(const void* data, std::size_t size, std::vector<MenuItemTemplate>* out);

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

struct VersionInfo {
  VS_FIXEDFILEINFO fixed{0xFEEF04BD, 0x00010000, 0, 0, 0, 0, 0x3F, 0, 0x40004, 2, 0, 0, 0};
  // String tables by their key ("040904b0"), each a list of (name, value).
  std::vector<std::pair<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>>>
      stringTables;
  // Translation pairs (language, code page).
  std::vector<std::pair<WORD, WORD>> translations;
};
std::vector<BYTE> WriteVersionResource(const VersionInfo& info);

}  // namespace kov
