// Module resources: the compiled script's dialog, strings, menu, bitmap, custom
// type and version, read back through the Win32 calls and the binary readers.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/base/strings.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/machine.h"
#include "platform/resources/res_format.h"
#include "platform/resources/resources.h"
#include "platform/resources/version.h"
#include "platform/user/user_types.h"

namespace {

// Converts a UTF-8 literal to UTF-16, so expectations that hold non-ASCII text can be compared
// with the WCHAR buffers the string calls fill.
std::u16string U(const char* s) { return kov::Utf8ToUtf16(s); }

// Finds dialog 101 in the program's own module (null module handle) and parses its bytes with
// ParseDialogTemplate. It then checks the header fields, and each item against the table below in
// template order.
TEST(Resources, DialogTemplateCarriesStylesIdsClassesAndRectangles) {
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(101), RT_DIALOG);
  ASSERT_NE(res, nullptr);
  const void* bytes = LockResource(LoadResource(nullptr, res));
  kov::DialogTemplate d;
  ASSERT_TRUE(kov::ParseDialogTemplate(bytes, SizeofResource(nullptr, res), &d));
  EXPECT_EQ(d.title, u"Sample");
  EXPECT_EQ(d.face, u"MS Shell Dlg");
  EXPECT_EQ(d.pointSize, 8);
  // Masking with the three bits and comparing to the same bits checks that all of them are set,
  // while any other style bits in the template are ignored.
  EXPECT_EQ(d.style & (WS_CHILD | DS_SETFONT | WS_CAPTION), WS_CHILD | DS_SETFONT | WS_CAPTION);
  EXPECT_EQ(d.cx, 200);
  EXPECT_EQ(d.cy, 100);
  // One expected item: every styleSet bit must be present and every styleClear bit absent, and x,
  // y, cx and cy are compared in template units as stored, not pixels.
  struct Row {
    DWORD id;
    const char16_t* cls;
    DWORD styleSet;
    DWORD styleClear;
    SHORT x, y, cx, cy;
  };
  const Row rows[] = {
      {1001, u"Static", WS_CHILD | WS_VISIBLE | WS_GROUP, WS_TABSTOP, 7, 9, 40, 8},
      {1002, u"Edit", ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 50, 7, 100, 14},
      {1003, u"ComboBox", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, 0, 50, 25, 100, 60},
      {1004, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 7, 45, 60, 10},
      {1005, u"msctls_updown32", UDS_SETBUDDYINT | UDS_AUTOBUDDY | WS_CHILD, 0, 150, 7, 10, 14},
      {1, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 90, 80, 50, 14},
      {2, u"Button", WS_VISIBLE, WS_TABSTOP, 143, 80, 50, 14},
  };
  // The count is checked first, so the loop below never indexes past the parsed items.
  ASSERT_EQ(d.items.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const kov::DialogItemTemplate& it = d.items[i];
    // An item's class is stored either as a predefined atom or as a string. Atoms are turned into
    // their class name, so both forms compare against the table's text.
    std::u16string cls = it.classAtom ? kov::ClassNameOfAtom(it.classAtom) : it.className;
    EXPECT_EQ(it.id, rows[i].id) << "row " << i;
    EXPECT_EQ(cls, rows[i].cls) << "row " << i;
    EXPECT_EQ(it.style & rows[i].styleSet, rows[i].styleSet) << "row " << i;
    // The Static item (1001) and the last Button (id 2) must have WS_TABSTOP clear; for the other
    // rows styleClear is 0, so this check always passes.
    EXPECT_EQ(it.style & rows[i].styleClear, 0u) << "row " << i;
    EXPECT_EQ(it.x, rows[i].x) << "row " << i;
    EXPECT_EQ(it.y, rows[i].y) << "row " << i;
    EXPECT_EQ(it.cx, rows[i].cx) << "row " << i;
    EXPECT_EQ(it.cy, rows[i].cy) << "row " << i;
  }
  // The combo box's style keeps only the given kind (drop-down list), not
  // the shorthand's default simple kind on top of it.
  EXPECT_EQ(d.items[2].style & 3u, CBS_DROPDOWNLIST);
}

// String names match whatever their case, and "#101" is read as the integer id 101. The two failed
// lookups set different last-error codes: one for a missing name, one for a missing type.
TEST(Resources, NamesAndMissingResources) {
  EXPECT_NE(FindResourceW(nullptr, u"named_dialog", RT_DIALOG), nullptr);
  EXPECT_NE(FindResourceW(nullptr, u"NAMED_DIALOG", RT_DIALOG), nullptr);
  EXPECT_NE(FindResourceW(nullptr, u"#101", RT_DIALOG), nullptr);
  // Cleared first, so the GetLastError checks below see the value set by the failed lookup and not
  // a leftover.
  SetLastError(0);
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(999), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(1), u"NOSUCHTYPE"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // A handle that FindResourceW never returned yields a size of 0.
  EXPECT_EQ(SizeofResource(nullptr, reinterpret_cast<HRSRC>(0x1234)), 0u);
}

// LoadStringW returns the number of characters copied, not counting the terminator.
TEST(Resources, LoadStringCopiesCutsAndAnswersPointers) {
  WCHAR buf[64];
  // 23 is the length of "IDC_SAMPLE_STATIC_LABEL".
  EXPECT_EQ(LoadStringW(nullptr, 1001, buf, 64), 23);
  EXPECT_EQ(std::u16string(buf), u"IDC_SAMPLE_STATIC_LABEL");
  EXPECT_EQ(LoadStringW(nullptr, 1002, buf, 64), 20);
  EXPECT_EQ(LoadStringW(nullptr, 5, buf, 64), 18);
  EXPECT_EQ(std::u16string(buf), U("Chinese 中 \"quoted\""));
  // A buffer of 4 holds 3 characters plus the terminator, so the result is the cut length 3, not
  // 23.
  EXPECT_EQ(LoadStringW(nullptr, 1001, buf, 4), 3);  // cut and terminated
  EXPECT_EQ(std::u16string(buf), u"IDC");
  // Ids 1001 to 1003 fall in the same block of sixteen (992 to 1007), so this block exists and
  // only the slot is empty; a missing block (4000) also gives 0.
  EXPECT_EQ(LoadStringW(nullptr, 1003, buf, 64), 0);  // empty slot of a present block
  EXPECT_EQ(LoadStringW(nullptr, 4000, buf, 64), 0);  // no such block
  const WCHAR* direct = nullptr;
  // With a buffer size of 0, the buffer argument receives a read-only pointer into the resource
  // instead of a copy. The text is read by length because that string is not terminated.
  EXPECT_EQ(LoadStringW(nullptr, 1001, reinterpret_cast<LPWSTR>(&direct), 0), 23);
  EXPECT_EQ(std::u16string(direct, 3), u"IDC");
}

TEST(Resources, MenuBitmapAndCustomBytes) {
  const unsigned char* data = nullptr;
  DWORD size = 0;
  // FindResourceBytes yields the raw pointer and size in one call; it is used here for the menu,
  // the bitmap and, below, the cut-byte test.
  ASSERT_TRUE(kov::FindResourceBytes(nullptr, MAKEINTRESOURCEW(154), RT_MENU, &data, &size));
  std::vector<kov::MenuItemTemplate> menu;
  ASSERT_TRUE(kov::ParseMenuTemplate(data, size, &menu));
  // One top-level popup with three children: command 40001, a separator whose text is empty, and a
  // greyed item.
  ASSERT_EQ(menu.size(), 1u);
  ASSERT_EQ(menu[0].children.size(), 3u);
  EXPECT_EQ(menu[0].children[0].id, 40001);
  EXPECT_EQ(menu[0].children[1].text, u"");
  EXPECT_EQ(menu[0].children[2].flags & MF_GRAYED, MF_GRAYED);

  ASSERT_TRUE(kov::FindResourceBytes(nullptr, MAKEINTRESOURCEW(200), RT_BITMAP, &data, &size));
  // The stored bitmap is a 40-byte info header followed by 16 bytes of pixels.
  ASSERT_EQ(size, 40u + 16u);  // the file without its 14-byte header
  // The first byte is the info header's own size field, 40.
  EXPECT_EQ(data[0], 40);
  // Rows are stored bottom-up and each pixel in blue, green, red order, so offset 40 + 2 is the
  // red byte of the first stored pixel.
  EXPECT_EQ(data[40 + 2], 255);  // first stored (bottom) row, first pixel red

  // The type is given as the string name "RES". The test compares the 6 stored bytes exactly.
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(150), u"RES");
  ASSERT_NE(res, nullptr);
  ASSERT_EQ(SizeofResource(nullptr, res), 6u);
  EXPECT_EQ(std::memcmp(LockResource(LoadResource(nullptr, res)), "ABC\xe4\xb8\xad", 6), 0);
}

// Every prefix shorter than the whole resource, including length 0, must be refused. Dialog cuts
// step by 7 to keep the loop short; menu cuts try every length.
TEST(Resources, TemplateReaderRefusesCutBytes) {
  const unsigned char* data = nullptr;
  DWORD size = 0;
  ASSERT_TRUE(kov::FindResourceBytes(nullptr, MAKEINTRESOURCEW(101), RT_DIALOG, &data, &size));
  kov::DialogTemplate d;
  for (DWORD cut = 0; cut < size; cut += 7) EXPECT_FALSE(kov::ParseDialogTemplate(data, cut, &d)) << cut;
  std::vector<kov::MenuItemTemplate> menu;
  ASSERT_TRUE(kov::FindResourceBytes(nullptr, MAKEINTRESOURCEW(154), RT_MENU, &data, &size));
  for (DWORD cut = 0; cut < size; ++cut) EXPECT_FALSE(kov::ParseMenuTemplate(data, cut, &menu)) << cut;
}

// The first half reads the program's own version resource (id 1). The second half loads the probe
// module by path, reads a string through its handle, and then reads its version through the
// file-version calls.
TEST(Resources, VersionOfTheRunningProgramAndOfALoadedModule) {
  const unsigned char* data = nullptr;
  DWORD size = 0;
  ASSERT_TRUE(kov::FindResourceBytes(nullptr, MAKEINTRESOURCEW(1), RT_VERSION, &data, &size));
  void* value = nullptr;
  UINT len = 0;
  // The query "\\" returns the fixed block, and its length must equal the struct size.
  ASSERT_TRUE(VerQueryValueW(data, u"\\", &value, &len));
  ASSERT_EQ(len, sizeof(kov::VS_FIXEDFILEINFO));
  auto* fixed = static_cast<kov::VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each DWORD packs two 16-bit parts, high word first, so 0x00010002 with 0x00030004 reads as
  // file version 1.2.3.4.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00050006u);
  EXPECT_EQ(fixed->dwFileType, 2u);
  ASSERT_TRUE(VerQueryValueW(data, u"\\StringFileInfo\\040904b0\\CompanyName", &value, &len));
  EXPECT_EQ(std::u16string(static_cast<WCHAR*>(value)), u"Test maker");
  // For a string value, len counts characters including the terminator: "Test maker" is 10
  // characters plus 1.
  EXPECT_EQ(len, 11u);
  ASSERT_TRUE(VerQueryValueW(data, u"\\VarFileInfo\\Translation", &value, &len));
  // The translation is one pair of WORDs, language then code page, hence 4 bytes. In hex, 0x409
  // and 1200 (0x04b0) make the "040904b0" key used in the queries above.
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(static_cast<WORD*>(value)[0], 0x409);
  EXPECT_EQ(static_cast<WORD*>(value)[1], 1200);
  EXPECT_FALSE(VerQueryValueW(data, u"\\StringFileInfo\\040904b0\\Missing", &value, &len));

  kov::TestMachineRoot root;
  // KOV_RESOURCE_PROBE is a UTF-8 path and is converted to UTF-16 for the wide calls.
  std::u16string probe = kov::Utf8ToUtf16(KOV_RESOURCE_PROBE);
  HMODULE module = LoadLibraryW(probe.c_str());
  // If loading fails, the loader's error text is streamed into the failure message.
  ASSERT_NE(module, nullptr) << kov::KovLoaderError();
  WCHAR buf[32];
  EXPECT_EQ(LoadStringW(module, 17, buf, 32), 14);
  // String 17 exists only in the probe's resources, so a lookup in the program through the null
  // handle finds nothing.
  EXPECT_EQ(LoadStringW(nullptr, 17, buf, 32), 0);  // not the program's own
  FreeLibrary(module);

  // Seeded with 1, so the check below shows that the call wrote 0 into it.
  DWORD handle = 1;
  DWORD need = GetFileVersionInfoSizeW(probe.c_str(), &handle);
  ASSERT_GT(need, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> block(need);
  ASSERT_TRUE(GetFileVersionInfoW(probe.c_str(), 0, need, block.data()));
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &len));
  // 0x00030001 and 0x00000007 read as version 3.1.0.7.
  EXPECT_EQ(static_cast<kov::VS_FIXEDFILEINFO*>(value)->dwFileVersionMS, 0x00030001u);
  EXPECT_EQ(static_cast<kov::VS_FIXEDFILEINFO*>(value)->dwFileVersionLS, 0x00000007u);
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\ProductName", &value, &len));
  EXPECT_EQ(std::u16string(static_cast<WCHAR*>(value)), u"Probe");
}

TEST(Resources, VersionOfPackageFilesFromTheMachineTable) {
  kov::TestMachineRoot root;
  ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\pkg"));
  std::ofstream(root.Host("C:\\pkg\\other.dll")) << "not a library";
  std::ofstream(root.Host("C:\\pkg\\plain.dll")) << "not a library";
  std::ofstream(root.Path() + "/versions.ini")
      << "[OTHER.DLL]\nFileVersion=9.9.9.9\n[C:\\pkg\\other.dll]\nFileVersion=2.0.1.5\n"
         "CompanyName=Another maker\n";
  DWORD need = GetFileVersionInfoSizeW(u"C:\\pkg\\other.dll", nullptr);
  ASSERT_GT(need, 0u);
  std::vector<BYTE> block(need);
  ASSERT_TRUE(GetFileVersionInfoW(u"C:\\pkg\\other.dll", 0, need, block.data()));
  void* value = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &len));
  EXPECT_EQ(static_cast<kov::VS_FIXEDFILEINFO*>(value)->dwFileVersionMS, 0x00020000u);
  EXPECT_EQ(static_cast<kov::VS_FIXEDFILEINFO*>(value)->dwFileVersionLS, 0x00010005u);
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\CompanyName", &value, &len));
  EXPECT_EQ(std::u16string(static_cast<WCHAR*>(value)), u"Another maker");

  SetLastError(0);
  // A file that exists but has no table entry and no resources fails with resource-type-not-found;
  // a missing file fails with file-not-found.
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\pkg\\plain.dll", nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\pkg\\missing.dll", nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
