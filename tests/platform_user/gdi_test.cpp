// GDI read back: pixels of shapes, lines, blits and DIBs, text extents and
// glyph pixels, the call log, and a dialog with every control kind against a
// reviewed picture (tests/platform_user/golden/every_control.png, rewritten
// only with KOV_REGENERATE_UI_GOLDEN=1; look at it before committing).
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/graphics_libs.h"
#include "platform/mfc/property_grid.h"
#include "platform/user/user.h"
#include "tests/platform_user/user_test_ids.h"
#include "tests/support/picture_match.h"
#include "tests/support/temp_folder.h"

namespace {

struct MemDc {
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  MemDc(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bmp);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~MemDc() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

// The text's width in the DC's font.
int TextWidthIn(HDC dc, std::u16string_view text) {
  SIZE s{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &s);
  return static_cast<int>(s.cx);
}

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The graphics libraries are loaded when first needed: one that is missing,
// or lacks a function the table names, is named in the error; the installed
// ones give every function.
TEST(GraphicsLibs, WhatCannotBeLoadedIsNamed) {
  using kov::gdi::kGraphicsLibraryNames;
  const struct {
    const char* cairo;
    const char* fontconfig;
    const char* freetype;
    const char* error;  // a part of the message; nullptr: loads
  } rows[] = {
      {kGraphicsLibraryNames[0], kGraphicsLibraryNames[1], kGraphicsLibraryNames[2], nullptr},
      {"libkov-no-such-graphics.so.7", kGraphicsLibraryNames[1], kGraphicsLibraryNames[2],
       "cannot load the graphics library libkov-no-such-graphics.so.7"},
      {kGraphicsLibraryNames[0], kGraphicsLibraryNames[1], "libkov-no-such-graphics.so.7",
       "cannot load the graphics library libkov-no-such-graphics.so.7"},
      {kGraphicsLibraryNames[2], kGraphicsLibraryNames[1], kGraphicsLibraryNames[2],
       "the graphics library libfreetype.so.6 has no function cairo_"},
      {kGraphicsLibraryNames[0], kGraphicsLibraryNames[2], kGraphicsLibraryNames[2],
       "the graphics library libfreetype.so.6 has no function Fc"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const char* const names[] = {rows[i].cairo, rows[i].fontconfig, rows[i].freetype};
    kov::gdi::GraphicsLibs table;
    const std::string error = kov::gdi::LoadGraphicsLibs(names, &table);
    if (rows[i].error == nullptr) {
      EXPECT_EQ(error, "") << "row " << i;
#define KOV_EXPECT_LOADED(library, name) EXPECT_NE(table.name, nullptr) << "row " << i << ": " #name;
      KOV_GRAPHICS_FUNCTIONS(KOV_EXPECT_LOADED)
#undef KOV_EXPECT_LOADED
    } else {
      EXPECT_NE(error.find(rows[i].error), std::string::npos) << "row " << i << ": " << error;
    }
  }
}

TEST(Gdi, ShapesLeaveOutTheirRightAndBottomEdges) {
  MemDc m(20, 20);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldBrush = SelectObject(m.dc, red);
  ASSERT_TRUE(Rectangle(m.dc, 2, 2, 8, 8));
  struct Row {
    int x, y;
    COLORREF color;
  };
  const Row rows[] = {
      {2, 2, kBlack}, {7, 7, kBlack}, {7, 2, kBlack},           // the outline, last column and row included
      {3, 3, RGB(255, 0, 0)}, {6, 6, RGB(255, 0, 0)},           // the inside, brush colour
      {8, 8, kWhite}, {8, 3, kWhite}, {3, 8, kWhite},           // right and bottom edges left out
  };
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(GetPixel(m.dc, rows[i].x, rows[i].y), rows[i].color) << "row " << i;
  RECT fill{10, 10, 12, 12};
  FillRect(m.dc, &fill, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1)));
  EXPECT_EQ(GetPixel(m.dc, 11, 11), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetPixel(m.dc, 12, 12), kWhite);
  EXPECT_EQ(GetPixel(m.dc, 40, 40), CLR_INVALID);
  SelectObject(m.dc, oldBrush);
  DeleteObject(red);
  std::vector<std::string> log = kov::gdi::CallLog(m.dc);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1], "Rectangle 2,2,8,8");
  EXPECT_EQ(log[2], "FillRect 10,10,12,12 #d4d0c8");
}

TEST(Gdi, LinesAndDottedPens) {
  MemDc m(20, 6);
  MoveToEx(m.dc, 0, 1, nullptr);
  LineTo(m.dc, 10, 1);
  EXPECT_EQ(GetPixel(m.dc, 0, 1), kBlack);
  EXPECT_EQ(GetPixel(m.dc, 9, 1), kBlack);
  EXPECT_EQ(GetPixel(m.dc, 10, 1), kWhite);  // the end point is not drawn
  HPEN dot = CreatePen(PS_DOT, 1, RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(m.dc, dot);
  MoveToEx(m.dc, 0, 4, nullptr);
  LineTo(m.dc, 10, 4);
  EXPECT_EQ(GetPixel(m.dc, 0, 4), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(m.dc, 1, 4), kWhite);
  EXPECT_EQ(GetPixel(m.dc, 2, 4), RGB(0, 0, 255));
  SelectObject(m.dc, old);
  DeleteObject(dot);
}

TEST(Gdi, DibsInBothRowOrdersHonourTheirPalette) {
  // 2 x 2 images: top row red, green; bottom row blue, white.
  struct Row {
    int bpp;
    bool topDown;
  };
  const Row rows[] = {{24, false}, {24, true}, {8, false}, {8, true}, {1, false}, {1, true}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD colors[256];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = 2;
    info.h.biHeight = rows[i].topDown ? -2 : 2;
    info.h.biPlanes = 1;
    info.h.biBitCount = static_cast<WORD>(rows[i].bpp);
    std::size_t stride = ((2 * rows[i].bpp + 31) / 32) * 4;
    std::vector<BYTE> bits(2 * stride, 0);
    auto rowAt = [&](int visualRow) { return bits.data() + stride * (rows[i].topDown ? visualRow : 1 - visualRow); };
    std::vector<COLORREF> want = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), kWhite};
    if (rows[i].bpp == 24) {
      for (int p = 0; p < 4; ++p) {
        BYTE* px = rowAt(p / 2) + 3 * (p % 2);
        px[0] = GetBValue(want[p]);
        px[1] = GetGValue(want[p]);
        px[2] = GetRValue(want[p]);
      }
    } else if (rows[i].bpp == 8) {
      info.h.biClrUsed = 4;
      for (int p = 0; p < 4; ++p) {
        info.colors[p] = {GetBValue(want[p]), GetGValue(want[p]), GetRValue(want[p]), 0};
        rowAt(p / 2)[p % 2] = static_cast<BYTE>(p);
      }
    } else {
      // A 1-bit image whose palette says bit 1 is white, as Rastrum's are.
      info.colors[0] = {0, 0, 0, 0};
      info.colors[1] = {255, 255, 255, 0};
      want = {kBlack, kWhite, kWhite, kBlack};
      rowAt(0)[0] = 0x40;  // 0 1
      rowAt(1)[0] = 0x80;  // 1 0
    }
    HDC screen = GetDC(nullptr);
    HBITMAP a = CreateDIBitmap(screen, &info.h, CBM_INIT, bits.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ASSERT_NE(a, nullptr) << "row " << i;
    for (int p = 0; p < 4; ++p) {
      COLORREF c;
      ASSERT_TRUE(kov::gdi::BitmapPixel(a, p % 2, p / 2, &c));
      EXPECT_EQ(c, want[p]) << "row " << i << " pixel " << p;
    }
    DeleteObject(a);
    ReleaseDC(nullptr, screen);
  }
  // A claimed size the bits cannot hold is refused, not read past.
  BITMAPINFOHEADER huge{sizeof(BITMAPINFOHEADER), 70000, 70000, 1, 24, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(CreateDIBitmap(nullptr, &huge, CBM_INIT, "", reinterpret_cast<BITMAPINFO*>(&huge), DIB_RGB_COLORS), nullptr);
}

TEST(Gdi, DibSectionsAndBlits) {
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD c[1];
  } info{};
  info.h = {sizeof(BITMAPINFOHEADER), 4, -4, 1, 24, 0, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(bits, nullptr);
  static_cast<BYTE*>(bits)[2] = 255;  // pixel (0, 0) red, written through the bits
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(src, dib);
  EXPECT_EQ(GetPixel(src, 0, 0), RGB(255, 0, 0));
  RECT r{1, 1, 2, 2};
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  FillRect(src, &r, green);  // drawn through the DC, read through the bits
  EXPECT_EQ(static_cast<BYTE*>(bits)[12 + 3 + 1], 255);
  MemDc dst(16, 16);
  ASSERT_TRUE(BitBlt(dst.dc, 5, 5, 4, 4, src, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(dst.dc, 5, 5), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dst.dc, 6, 6), RGB(0, 255, 0));
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 8, 8, 8, src, 0, 0, 4, 4, SRCCOPY));
  EXPECT_EQ(GetPixel(dst.dc, 1, 9), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dst.dc, 2, 10), RGB(0, 255, 0));
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(dib, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmBitsPixel, 24);
  EXPECT_FALSE(DeleteObject(dib));  // still selected
  SelectObject(src, old);
  EXPECT_TRUE(DeleteObject(dib));
  DeleteObject(green);
  DeleteDC(src);
}

TEST(Gdi, TextExtentsArePinnedAndGlyphsLandInsideThem) {
  MemDc m(200, 40);
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 1, 0, 0, 0, 0, u"MS Shell Dlg");
  HGDIOBJ old = SelectObject(m.dc, font);
  SIZE latin{}, chinese{}, empty{};
  ASSERT_TRUE(GetTextExtentPoint32W(m.dc, u"Copies:", 7, &latin));
  ASSERT_TRUE(GetTextExtentPoint32W(m.dc, u"\u4EFD\u6570", 2, &chinese));
  ASSERT_TRUE(GetTextExtentPoint32W(m.dc, u"", 0, &empty));
  // The fonts are fixed (MS Sans Serif's 13-pixel strike from fonts-wine
  // and WenQuanYi Micro Hei at the 11-pixel em, no hinting), so these
  // figures are the same on every machine with those packages. "Copies:" is
  // the sum of the strike's own advances, 7+6+6+2+6+5+3.
  EXPECT_EQ(latin.cx, 35);
  EXPECT_EQ(latin.cy, 13);
  EXPECT_EQ(chinese.cx, 22);
  EXPECT_EQ(empty.cx, 0);
  SetBkMode(m.dc, TRANSPARENT);
  ASSERT_TRUE(TextOutW(m.dc, 10, 10, u"Copies:", 7));
  int dark = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      COLORREF c = GetPixel(m.dc, x, y);
      if (GetRValue(c) < 128) {
        ++dark;
        if (x < 10 || x >= 10 + latin.cx || y < 10 || y >= 10 + latin.cy) ++outside;
      }
    }
  EXPECT_GT(dark, 30);
  EXPECT_EQ(outside, 0);
  RECT calc{0, 0, 60, 0};
  EXPECT_EQ(DrawTextW(m.dc, u"one two three four", -1, &calc, DT_CALCRECT | DT_WORDBREAK), 2 * latin.cy);
  SelectObject(m.dc, old);
  DeleteObject(font);
}

// Text in a bitmap strike (MS Shell Dlg draws MS Sans Serif's 13-pixel
// strike) lands on whole pixels with its glyphs whole, wherever it lands: a
// run draws the same pixels as its characters drawn one by one at their
// advances, by TextOutW and inside a DrawTextW box one line high (its clip),
// at any height. A lone "T" has its 5-pixel bar on the strike's cap row
// (ascent 11, capitals 9 rows). The widths are the strike's own advances as
// FreeType reads them from the font file.
TEST(Gdi, StrikeTextLandsOnWholePixelsWithItsTopRow) {
  constexpr int kW = 80, kH = 30;
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 1, 0, 0, 0, 0, u"MS Shell Dlg");
  auto draw = [&](MemDc& m) {
    SelectObject(m.dc, font);
    SetBkMode(m.dc, TRANSPARENT);
  };
  auto darkRows = [&](MemDc& m, std::vector<std::string>* rows) {
    rows->clear();
    for (int y = 0; y < kH; ++y) {
      std::string row;
      for (int x = 0; x < kW; ++x) row += GetRValue(GetPixel(m.dc, x, y)) < 128 ? '#' : '.';
      rows->push_back(row);
    }
  };
  const struct {
    const char16_t* text;
    int width;
  } texts[] = {{u"09  <HT>", 45}, {u"0A  <LF>", 43}, {u"1F  <US>", 45}, {u"HT", 15}};
  for (std::size_t i = 0; i < std::size(texts); ++i)
    for (const int y : {0, 3, 8})
      for (const bool box : {false, true}) {
        const std::u16string text = texts[i].text;
        MemDc whole(kW, kH), apart(kW, kH);
        draw(whole);
        draw(apart);
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(whole.dc, text.c_str(), static_cast<int>(text.size()), &size));
        EXPECT_EQ(size.cx, texts[i].width) << "row " << i;
        if (box) {
          RECT r{2, y, kW, y + size.cy};
          DrawTextW(whole.dc, text.c_str(), -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
        } else {
          TextOutW(whole.dc, 2, y, text.c_str(), static_cast<int>(text.size()));
        }
        for (std::size_t k = 0; k < text.size(); ++k) {
          SIZE before{};
          GetTextExtentPoint32W(apart.dc, text.c_str(), static_cast<int>(k), &before);
          TextOutW(apart.dc, 2 + before.cx, y, text.c_str() + k, 1);
        }
        std::vector<std::string> got, want;
        darkRows(whole, &got);
        darkRows(apart, &want);
        for (int row = 0; row < kH; ++row)
          EXPECT_EQ(got[row], want[row]) << "row " << i << " y " << y << " box " << box << " line " << row;
      }
  MemDc lone(kW, kH);
  draw(lone);
  TextOutW(lone.dc, 2, 3, u"T", 1);
  std::vector<std::string> rows;
  darkRows(lone, &rows);
  EXPECT_EQ(rows[3 + 1], std::string(kW, '.'));
  EXPECT_EQ(rows[3 + 2].substr(0, 10), "...#####..");
  EXPECT_EQ(rows[3 + 10].substr(0, 10), ".....#....");
  EXPECT_EQ(rows[3 + 11], std::string(kW, '.'));
  DeleteObject(font);
}

// Chinese lines never start with a mark that closes a phrase nor end with
// one that opens it: the mark goes to the line of its neighbour. Rooms are
// measured in the font itself, so the rows hold on any font size.
TEST(Gdi, WrappedChineseKeepsItsMarksWithTheirNeighbours) {
  MemDc m(200, 40);
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 1, 0, 0, 0, 0, u"MS Shell Dlg 2");
  HGDIOBJ old = SelectObject(m.dc, font);
  auto room = [&](std::u16string_view fits) { return TextWidthIn(m.dc, fits); };
  struct Row {
    const char16_t* text;
    const char16_t* fits;  // the widest text the room holds
    std::vector<std::u16string> lines;
  } rows[] = {
      {u"\u4E00\u4E8C\u4E09\u3002", u"\u4E00\u4E8C\u4E09", {u"\u4E00\u4E8C", u"\u4E09\u3002"}},
      {u"\u4E00\u4E8C\u4E09\uFF0C\u56DB", u"\u4E00\u4E8C\u4E09", {u"\u4E00\u4E8C", u"\u4E09\uFF0C\u56DB"}},
      {u"\u4E00\u4E8C\u4E09\u3001\u300B\u56DB", u"\u4E00\u4E8C\u4E09", {u"\u4E00\u4E8C", u"\u4E09\u3001\u300B", u"\u56DB"}},
      {u"\u4E00\u4E8C\uFF08\u4E09\uFF09", u"\u4E00\u4E8C\uFF08", {u"\u4E00\u4E8C", u"\uFF08\u4E09\uFF09"}},
      {u"abc\u3002def", u"abc", {u"abc\u3002", u"def"}},
      {u"say \u201Chi\u201D now", u"say \u201Chi\u201D", {u"say \u201Chi\u201D", u"now"}},
      {u"\u4E00\u4E8C\u4E09\u56DB", u"\u4E00\u4E8C", {u"\u4E00\u4E8C", u"\u4E09\u56DB"}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(kov::gdi::TextLines(m.dc, rows[i].text, room(rows[i].fits), DT_WORDBREAK), rows[i].lines) << "row " << i;
  SelectObject(m.dc, old);
  DeleteObject(font);
}

// ---- The reviewed picture ----

INT_PTR QuietProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Fills the dialog with what a page would show.
void FillEveryControl(HWND dlg) {
  SetDlgItemTextW(dlg, IDC_NAME, u"Shipping label");
  SetDlgItemTextW(dlg, IDC_COPIES, u"2");
  for (const char16_t* s : {u"4 ips", u"2 ips", u"6 ips"})
    SendDlgItemMessageW(dlg, IDC_SPEED, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendDlgItemMessageW(dlg, IDC_SPEED, CB_SETCURSEL, 1, 0);
  CheckDlgButton(dlg, IDC_TEAR, BST_CHECKED);
  CheckDlgButton(dlg, IDC_CUT, BST_CHECKED);
  CheckDlgButton(dlg, IDC_LANDSCAPE, BST_CHECKED);
  // More entries than the box shows: its scroll bar appears.
  for (const char16_t* s : {u"4 x 6 in", u"2 x 1 in", u"\u6807\u7B7E 100 x 50", u"4 x 4 in", u"3 x 2 in", u"2 x 2 in"})
    SendDlgItemMessageW(dlg, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendDlgItemMessageW(dlg, IDC_LIST, LB_SETCURSEL, 1, 0);
  SendDlgItemMessageW(dlg, IDC_TRACK, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  SendDlgItemMessageW(dlg, IDC_TRACK, TBM_SETPOS, TRUE, 7);
  SendDlgItemMessageW(dlg, IDC_PROGRESS, PBM_SETPOS, 60, 0);
  HWND view = GetDlgItem(dlg, IDC_VIEW);
  SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES);
  const char16_t* cols[] = {u"Paper", u"Width", u"Height"};
  for (int c = 0; c < 3; ++c) {
    LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, c == 0 ? 200 : 120, const_cast<LPWSTR>(cols[c]), 0, c};
    SendMessageW(view, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
  }
  const char16_t* rows[][3] = {{u"Shipping", u"4.00", u"6.00"}, {u"Address", u"2.00", u"1.00"}};
  for (int r = 0; r < 2; ++r) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = r;
    item.pszText = const_cast<LPWSTR>(rows[r][0]);
    SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    for (int c = 1; c < 3; ++c) {
      LVITEMW sub{};
      sub.iSubItem = c;
      sub.pszText = const_cast<LPWSTR>(rows[r][c]);
      SendMessageW(view, LVM_SETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&sub));
    }
  }
  LVITEMW st{};
  st.state = LVIS_SELECTED | INDEXTOSTATEIMAGEMASK(2);
  st.stateMask = LVIS_SELECTED | LVIS_STATEIMAGEMASK;
  SendMessageW(view, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&st));
  HWND tab = GetDlgItem(dlg, IDC_TAB);
  for (const char16_t* s : {u"General", u"Advanced", u"\u7248\u672C"}) {
    TCITEMW t{};
    t.mask = TCIF_TEXT;
    t.pszText = const_cast<LPWSTR>(s);
    SendMessageW(tab, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&t));
  }
  SendDlgItemMessageW(dlg, IDC_IP, IPM_SETADDRESS, 0, 0xC0A80164);  // 192.168.1.100
  SetDlgItemTextW(dlg, IDC_NOTES, u"Multi-line note");
}

std::string GoldenPath() { return std::string(KOV_SOURCE_DIR) + "/tests/platform_user/golden/every_control.png"; }

TEST(Gdi, EveryControlDialogMatchesTheReviewedPicture) {
  kov::ui::ResetEngine();
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_ALL), nullptr, QuietProc, 0);
  ASSERT_NE(dlg, nullptr);
  FillEveryControl(dlg);
  SetFocus(nullptr);
  const std::filesystem::path folder = test_support::NewTempFolder("kov_every_control");
  std::string out = folder / "every_control.png";
  ASSERT_TRUE(kov::gdi::RenderWindow(dlg, out));
  // Compared pixel by pixel with the reviewed picture, decoded on its own.
  kovtest::ExpectSamePicture(out, GoldenPath(), "every control");
  cairo_surface_t* got = cairo_image_surface_create_from_png(out.c_str());
  EXPECT_EQ(cairo_image_surface_get_width(got), 320 * 6 / 4 + 6);
  cairo_surface_destroy(got);
  DestroyWindow(dlg);
  if (!HasFailure()) std::filesystem::remove_all(folder);  // a differing picture stays to be looked at
}

// The edit asks its parent for colours while it paints: a brush answered
// to WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC once read-only) fills its inside.
UINT g_colourMessage = 0;
HBRUSH g_yellow = nullptr;
INT_PTR ColouringProc(HWND, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_CTLCOLOREDIT && msg != WM_CTLCOLORSTATIC) return FALSE;
  g_colourMessage = msg;
  return reinterpret_cast<INT_PTR>(g_yellow);
}

TEST(Gdi, EditsPaintWithTheBrushTheirParentAnswers) {
  kov::ui::ResetEngine();
  g_yellow = CreateSolidBrush(RGB(255, 255, 0));
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_SMALL), nullptr, ColouringProc, 0);
  ASSERT_NE(dlg, nullptr);
  HWND edit = GetDlgItem(dlg, IDC_NAME);
  for (const bool readOnly : {false, true}) {
    SendMessageW(edit, EM_SETREADONLY, readOnly, 0);
    g_colourMessage = 0;
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(kov::gdi::RenderWindowPixels(edit, &w, &h, &pixels));
    EXPECT_EQ(g_colourMessage, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT) << "read-only " << readOnly;
    ASSERT_GT(w, 8);
    EXPECT_EQ(pixels[static_cast<std::size_t>(h / 2) * w + w - 5] & 0xFFFFFF, 0xFFFF00u) << "read-only " << readOnly;
  }
  DestroyWindow(dlg);
  DeleteObject(g_yellow);
}

// A static asks its parent for colours while it paints (WM_CTLCOLORSTATIC
// with its DC and handle): the brush answered fills it, the text colour and
// the background mode and colour the parent set on the DC draw its text.
// Without an answer: window text on the face colour. The dialog under it asks
// itself (WM_CTLCOLORDLG) for its background.
struct ColourAnswer {
  HBRUSH brush;       // null: no answer
  COLORREF text;      // set on the DC when brush is set
  int mode;           // TRANSPARENT or OPAQUE
  COLORREF back;      // the background colour set for OPAQUE text
  HBRUSH dialog;      // the dialog's own answer; null: none
};
ColourAnswer g_answer{};
HWND g_asked = nullptr;
bool g_dcGiven = false;
INT_PTR StaticColouringProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CTLCOLORDLG) return reinterpret_cast<INT_PTR>(reinterpret_cast<HWND>(lParam) == dlg ? g_answer.dialog : nullptr);
  if (msg != WM_CTLCOLORSTATIC || g_answer.brush == nullptr) return FALSE;
  g_asked = reinterpret_cast<HWND>(lParam);
  HDC dc = reinterpret_cast<HDC>(wParam);
  g_dcGiven = GetObjectType(dc) == OBJ_DC;
  SetTextColor(dc, g_answer.text);
  SetBkMode(dc, g_answer.mode);
  SetBkColor(dc, g_answer.back);
  return reinterpret_cast<INT_PTR>(g_answer.brush);
}

TEST(Gdi, StaticsAndDialogsPaintInTheColoursTheirParentAnswers) {
  kov::ui::ResetEngine();
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0)), light = CreateSolidBrush(RGB(240, 240, 240));
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  struct Row {
    ColourAnswer answer;
    COLORREF fill, dialogFill;
    std::vector<COLORREF> inText;  // colours the text's pixels show
  };
  const Row rows[] = {
      {{nullptr, 0, 0, 0, nullptr}, face, face, {RGB(0, 0, 0)}},
      {{yellow, RGB(255, 0, 0), TRANSPARENT, RGB(0, 255, 0), nullptr}, RGB(255, 255, 0), face, {RGB(255, 0, 0)}},
      {{yellow, RGB(0, 0, 255), OPAQUE, RGB(0, 255, 0), light}, RGB(255, 255, 0), RGB(240, 240, 240),
       {RGB(0, 0, 255), RGB(0, 255, 0)}},
      {{light, RGB(0, 0, 0), TRANSPARENT, RGB(0, 255, 0), light}, RGB(240, 240, 240), RGB(240, 240, 240),
       {RGB(0, 0, 0)}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    g_answer = rows[i].answer;
    g_asked = nullptr;
    g_dcGiven = false;
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_COLOURS), nullptr, StaticColouringProc, 0);
    ASSERT_NE(dlg, nullptr);
    HWND label = GetDlgItem(dlg, IDC_NAME_LABEL);
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(kov::gdi::RenderWindowPixels(dlg, &w, &h, &pixels));
    if (rows[i].answer.brush) {
      EXPECT_EQ(g_asked, label) << "row " << i;
      EXPECT_TRUE(g_dcGiven) << "row " << i;
    }
    RECT r;
    GetWindowRect(label, &r);
    POINT origin{0, 0};
    ClientToScreen(dlg, &origin);
    auto at = [&](LONG x, LONG y) {
      return static_cast<COLORREF>(pixels[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF);
    };
    auto rgb = [](COLORREF c) {
      return static_cast<COLORREF>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
    };
    const LONG left = r.left - origin.x, top = r.top - origin.y, right = r.right - origin.x, bottom = r.bottom - origin.y;
    EXPECT_EQ(at(right - 2, bottom - 1), rgb(rows[i].fill)) << "row " << i;
    EXPECT_EQ(at(w - 2, h - 2), rgb(rows[i].dialogFill)) << "row " << i;
    for (COLORREF c : rows[i].inText) {
      bool seen = false;
      for (LONG y = top; y < bottom && !seen; ++y)
        for (LONG x = left; x < right && !seen; ++x) seen = at(x, y) == rgb(c);
      EXPECT_TRUE(seen) << "row " << i << " colour " << std::hex << c;
    }
    DestroyWindow(dlg);
  }
  DeleteObject(yellow);
  DeleteObject(light);
}

// Buttons ask their parent for colours before they paint: group boxes,
// check boxes (two- and three-state) and radio buttons with
// WM_CTLCOLORSTATIC, whose brush fills them (a group box only behind its
// caption) and whose text colour draws their text; push buttons with
// WM_CTLCOLORBTN, keeping their face and black text whatever the answer.
std::vector<std::pair<HWND, UINT>> g_buttonAsks;
HBRUSH g_buttonBrush = nullptr;
INT_PTR ButtonColouringProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_CTLCOLORSTATIC && msg != WM_CTLCOLORBTN) return FALSE;
  g_buttonAsks.emplace_back(reinterpret_cast<HWND>(lParam), msg);
  SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 0, 0));
  return reinterpret_cast<INT_PTR>(g_buttonBrush);
}

TEST(Gdi, ButtonsPaintInTheColoursTheirParentAnswers) {
  kov::ui::ResetEngine();
  g_buttonBrush = CreateSolidBrush(RGB(255, 255, 0));
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const struct {
    DWORD style;
    UINT asked;
    COLORREF fill;
    bool redText;  // the text in the parent's red
  } rows[] = {
      {BS_CHECKBOX, WM_CTLCOLORSTATIC, RGB(255, 255, 0), true},
      {BS_AUTOCHECKBOX, WM_CTLCOLORSTATIC, RGB(255, 255, 0), true},
      {BS_3STATE, WM_CTLCOLORSTATIC, RGB(255, 255, 0), true},
      {BS_AUTO3STATE, WM_CTLCOLORSTATIC, RGB(255, 255, 0), true},
      {BS_RADIOBUTTON, WM_CTLCOLORSTATIC, RGB(255, 255, 0), true},
      {BS_AUTORADIOBUTTON, WM_CTLCOLORSTATIC, RGB(255, 255, 0), true},
      {BS_GROUPBOX, WM_CTLCOLORSTATIC, RGB(255, 255, 0), true},
      {BS_PUSHBUTTON, WM_CTLCOLORBTN, face, false},
      {BS_DEFPUSHBUTTON, WM_CTLCOLORBTN, face, false},
  };
  auto rgb = [](COLORREF c) {
    return static_cast<std::uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_COLOURS), nullptr, ButtonColouringProc, 0);
    ASSERT_NE(dlg, nullptr);
    ShowWindow(GetDlgItem(dlg, IDC_NAME_LABEL), SW_HIDE);
    HWND button = CreateWindowExW(0, u"Button", u"HHHH", WS_CHILD | WS_VISIBLE | rows[i].style, 4, 4, 100, 30, dlg,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    g_buttonAsks.clear();
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(kov::gdi::RenderWindowPixels(button, &w, &h, &pixels));
    EXPECT_EQ(g_buttonAsks, (std::vector<std::pair<HWND, UINT>>{{button, rows[i].asked}})) << "row " << i;
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF; };
    // Inside, away from box, frame and text: the caption's margin for a
    // group box, the right end of the others.
    const bool group = rows[i].style == BS_GROUPBOX;
    EXPECT_EQ(group ? at(7, 1) : at(w - 4, h - 4), rgb(rows[i].fill)) << "row " << i;
    bool red = false;
    for (const std::uint32_t px : pixels) red = red || (px & 0xFFFFFF) == 0xFF0000u;
    EXPECT_EQ(red, rows[i].redText) << "row " << i;
    DestroyWindow(dlg);
  }
  DeleteObject(g_buttonBrush);
}

// A report list whose rows pass its page shows a vertical scroll bar at its
// right edge; with rows to spare there is none (white to the border).
TEST(Gdi, ReportListsShowAScrollBarOnlyWhenRowsPassThePage) {
  kov::ui::ResetEngine();
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_ALL), nullptr, QuietProc, 0);
  ASSERT_NE(dlg, nullptr);
  HWND view = GetDlgItem(dlg, IDC_VIEW);
  LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 100, const_cast<LPWSTR>(u"Paper"), 0, 0};
  SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  const int perPage = static_cast<int>(SendMessageW(view, LVM_GETCOUNTPERPAGE, 0, 0));
  auto edgePixel = [&]() {
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    EXPECT_TRUE(kov::gdi::RenderWindowPixels(view, &w, &h, &pixels));
    return pixels.empty() ? 0u : pixels[static_cast<std::size_t>(h / 2) * w + w - 6] & 0xFFFFFF;
  };
  for (int rows = 1; rows <= perPage + 1; ++rows) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = rows - 1;
    item.pszText = const_cast<LPWSTR>(u"Row");
    SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    if (rows == perPage) {
      EXPECT_EQ(edgePixel(), 0xFFFFFFu) << rows << " rows";
    }
  }
  EXPECT_NE(edgePixel(), 0xFFFFFFu) << perPage + 1 << " rows";
  DestroyWindow(dlg);
}

// A selected row of a column wider than the list ends at the list's inner
// edge: neither the scroll bar nor the border takes its highlight.
TEST(Gdi, ASelectedRowEndsBeforeTheScrollBarAndTheBorder) {
  kov::ui::ResetEngine();
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_ALL), nullptr, QuietProc, 0);
  ASSERT_NE(dlg, nullptr);
  HWND view = GetDlgItem(dlg, IDC_VIEW);
  SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 2000, const_cast<LPWSTR>(u"Model"), 0, 0};
  SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  const int rows = static_cast<int>(SendMessageW(view, LVM_GETCOUNTPERPAGE, 0, 0)) + 3;
  for (int i = 0; i < rows; ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<LPWSTR>(u"TLX-R102(KOVZ)");
    SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  LVITEMW selected{};
  selected.stateMask = selected.state = LVIS_SELECTED;
  SendMessageW(view, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&selected));
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
  ASSERT_TRUE(kov::gdi::RenderWindowPixels(view, &w, &h, &pixels));
  const int y = 2 + 20 + 2;  // the first row's top, above its text
  const std::uint32_t highlight = 0x0A246A;  // COLOR_HIGHLIGHT as 0xRRGGBB
  EXPECT_EQ(pixels[static_cast<std::size_t>(y) * w + 30] & 0xFFFFFF, highlight);
  for (int x = w - 18; x < w; ++x)
    EXPECT_NE(pixels[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF, highlight) << "x " << x << " of " << w;
  DestroyWindow(dlg);
}

// A report list's columns wider than its client bring a horizontal scroll
// bar under the rows; the header's last column runs on past the client's
// edge (no divider drawn there); scrolling, by the bar's requests or by
// LVM_SCROLL, moves what is drawn and stops at the columns' right end.
TEST(Gdi, ReportColumnsWiderThanTheListScrollSideways) {
  kov::ui::ResetEngine();
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_ALL), nullptr, QuietProc, 0);
  ASSERT_NE(dlg, nullptr);
  HWND view = GetDlgItem(dlg, IDC_VIEW);
  auto column = [&](int at, int width, const char16_t* text) {
    LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, width, const_cast<LPWSTR>(text), 0, 0};
    SendMessageW(view, LVM_INSERTCOLUMNW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&col));
  };
  column(0, 200, u"Printer model");
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.pszText = const_cast<LPWSTR>(u"TLX-R102(KOVZ)");
  SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF; }
  };
  auto draw = [&] {
    Picture p;
    EXPECT_TRUE(kov::gdi::RenderWindowPixels(view, &p.w, &p.h, &p.pixels));
    return p;
  };
  const std::uint32_t face = 0xD4D0C8, white = 0xFFFFFF;
  // One narrow column: no bar; the list's bottom is white inside the border.
  Picture narrow = draw();
  const int perPage = static_cast<int>(SendMessageW(view, LVM_GETCOUNTPERPAGE, 0, 0));
  EXPECT_EQ(narrow.At(narrow.w / 2, narrow.h - 6), white);
  column(1, 300, u"Connected by USB");
  Picture wide = draw();
  // The bar: its thumb (the face colour) at the left of the track, its right
  // arrow's black at the right end; the page lost the bar's 16 pixels.
  EXPECT_EQ(wide.At(30, wide.h - 10), face);
  bool arrow = false;
  for (int x = wide.w - 18; x < wide.w - 2; ++x) arrow = arrow || wide.At(x, wide.h - 10) == 0;
  EXPECT_TRUE(arrow);
  EXPECT_EQ(static_cast<int>(SendMessageW(view, LVM_GETCOUNTPERPAGE, 0, 0)), (wide.h - 20 - 16) / 17);
  EXPECT_LE(static_cast<int>(SendMessageW(view, LVM_GETCOUNTPERPAGE, 0, 0)), perPage);
  // The second column's header goes on past the edge: the face colour where
  // a divider would be drawn (the last two columns inside the border).
  for (int x = wide.w - 4; x < wide.w - 2; ++x) EXPECT_EQ(wide.At(x, 10), face) << "x " << x;
  // Scrolled to the right end by the bar, then back by LVM_SCROLL.
  SendMessageW(view, WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), 0);
  Picture right = draw();
  EXPECT_NE(right.pixels, wide.pixels);
  // The columns end at the view's right edge: their right divider is drawn there.
  EXPECT_NE(right.At(right.w - 3, 10), face);
  EXPECT_NE(right.At(30, right.h - 10), face);  // the thumb moved right
  SendMessageW(view, WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
  EXPECT_EQ(draw().pixels, right.pixels);  // no further than the end
  SendMessageW(view, LVM_SCROLL, static_cast<WPARAM>(-1000), 0);
  EXPECT_EQ(draw().pixels, wide.pixels);
  SendMessageW(view, WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
  Picture line = draw();
  EXPECT_NE(line.pixels, wide.pixels);
  EXPECT_NE(line.pixels, right.pixels);
  SendMessageW(view, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
  EXPECT_EQ(draw().pixels, wide.pixels);
  DestroyWindow(dlg);
}

// A top-level window's frame follows its style bits, measured and drawn
// alike: a dialog frame (WS_DLGFRAME, or WS_EX_DLGMODALFRAME, which a
// template's DS_MODALFRAME gives) is a raised edge of 3 pixels, a sizing
// frame one pixel more, a thin border alone (WS_BORDER) one black line, and a
// caption adds its bar; the client area is what is left inside.
TEST(Gdi, TopLevelFramesFollowTheStyleBits) {
  kov::ui::ResetEngine();
  const std::uint32_t face = 0xD4D0C8, white = 0xFFFFFF, black = 0, dark = 0x404040;
  const struct {
    DWORD style, exStyle;
    int edge, caption;
    std::uint32_t outer, second, right;  // x 0 and 1 halfway down; the right column
  } rows[] = {
      {WS_POPUP, 0, 0, 0, face, face, face},
      {WS_POPUP | WS_BORDER, 0, 1, 0, black, face, black},
      {WS_POPUP | WS_BORDER, WS_EX_DLGMODALFRAME, 3, 0, face, white, dark},
      {WS_POPUP | WS_DLGFRAME, 0, 3, 0, face, white, dark},
      {WS_POPUP, WS_EX_DLGMODALFRAME, 3, 0, face, white, dark},
      {WS_POPUP | WS_THICKFRAME, 0, 3, 0, face, white, dark},
      {WS_POPUP | WS_THICKFRAME | WS_BORDER, 0, 4, 0, face, white, dark},
      {WS_POPUP | WS_CAPTION, WS_EX_DLGMODALFRAME, 3, 23, face, white, dark},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    HWND top = CreateWindowExW(rows[i].exStyle, u"#32770", u"", rows[i].style, 10, 10, 120, 80, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(top, nullptr) << "row " << i;
    RECT client{};
    GetClientRect(top, &client);
    EXPECT_EQ(client.right, 120 - 2 * rows[i].edge) << "row " << i;
    EXPECT_EQ(client.bottom, 80 - 2 * rows[i].edge - rows[i].caption) << "row " << i;
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    EXPECT_EQ(origin.x, 10 + rows[i].edge) << "row " << i;
    EXPECT_EQ(origin.y, 10 + rows[i].edge + rows[i].caption) << "row " << i;
    RECT adjusted{0, 0, 0, 0};
    AdjustWindowRectEx(&adjusted, rows[i].style, FALSE, rows[i].exStyle);
    EXPECT_EQ(adjusted.right, rows[i].edge) << "row " << i;
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(kov::gdi::RenderWindowPixels(top, &w, &h, &pixels)) << "row " << i;
    ASSERT_EQ(w, 120) << "row " << i;
    const std::size_t mid = static_cast<std::size_t>(h - 10) * w;
    EXPECT_EQ(pixels[mid] & 0xFFFFFF, rows[i].outer) << "row " << i;
    EXPECT_EQ(pixels[mid + 1] & 0xFFFFFF, rows[i].second) << "row " << i;
    EXPECT_EQ(pixels[mid + w - 1] & 0xFFFFFF, rows[i].right) << "row " << i;
    EXPECT_EQ(pixels[static_cast<std::size_t>(h - 1) * w + w / 2] & 0xFFFFFF, rows[i].right) << "row " << i;
    DestroyWindow(top);
  }
  // A template's DS_MODALFRAME with WS_BORDER and no caption: the dialog
  // frame around the template's size.
  HWND wait = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_WAIT), nullptr, QuietProc, 0);
  ASSERT_NE(wait, nullptr);
  RECT outer{}, client{};
  GetWindowRect(wait, &outer);
  GetClientRect(wait, &client);
  EXPECT_EQ(client.right, 120 * 6 / 4);
  EXPECT_EQ(outer.right - outer.left, client.right + 6);
  EXPECT_EQ(outer.bottom - outer.top, client.bottom + 6);
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
  ASSERT_TRUE(kov::gdi::RenderWindowPixels(wait, &w, &h, &pixels));
  EXPECT_EQ(pixels[static_cast<std::size_t>(h / 2) * w + w - 1] & 0xFFFFFF, dark);
  EXPECT_EQ(pixels[static_cast<std::size_t>(h / 2) * w + 1] & 0xFFFFFF, white);
  DestroyWindow(wait);
}

// The property grid's group bands show an expand box in their first column:
// a shadow-framed white square with a minus, a plus while folded (the rows
// then hidden).
TEST(Gdi, PropertyGridGroupsShowTheirExpandBox) {
  kov::ui::ResetEngine();
  mfc::RegisterPropertyGridClass();
  HWND top = CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 200, 150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  ASSERT_NE(CreateWindowExW(0, u"MFCPropertyGrid", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 150, top,
                            reinterpret_cast<HMENU>(7), nullptr, nullptr),
            nullptr);
  mfc::CMFCPropertyGridCtrl grid;
  grid.SubclassDlgItem(7, top);
  auto* group = new mfc::CMFCPropertyGridProperty(u"Paper");
  group->AddSubItem(new mfc::CMFCPropertyGridProperty(u"Width", mfc::PropertyValue::Int(1016), u""));
  grid.AddProperty(group);
  const std::uint32_t shadow = 0x808080, white = 0xFFFFFF, black = 0;
  for (bool expanded : {true, false}) {
    group->Expand(expanded);
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    ASSERT_TRUE(kov::gdi::RenderWindowPixels(top, &w, &h, &px));
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF; };
    // The box: 9 pixels from (3, 4); its centre row the minus, its centre
    // column the plus's stroke.
    EXPECT_EQ(at(3, 4), shadow) << expanded;
    EXPECT_EQ(at(11, 12), shadow) << expanded;
    EXPECT_EQ(at(4, 5), white) << expanded;
    EXPECT_EQ(at(5, 8), black) << expanded;
    EXPECT_EQ(at(9, 8), black) << expanded;
    EXPECT_EQ(at(7, 6), expanded ? white : black) << expanded;
    // The row under the band: its name in black while expanded.
    bool text = false;
    for (int y = 18; y < 36; ++y)
      for (int x = 18; x < 60; ++x) text = text || at(x, y) == black;
    EXPECT_EQ(text, expanded);
  }
  DestroyWindow(top);
}

// A disabled window gives up the keyboard focus; the default frame goes
// with the dialog's default id, to a button that can be pressed.
TEST(Gdi, ADisabledButtonGivesUpTheFocusAndTheDefaultFrameMoves) {
  kov::ui::ResetEngine();
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_ALL), nullptr, QuietProc, 0);
  ASSERT_NE(dlg, nullptr);
  auto button = [&](int id, DWORD style) {
    return CreateWindowExW(0, u"Button", u"B", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 60, 20, dlg,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  };
  HWND next = button(3001, BS_DEFPUSHBUTTON), back = button(3002, BS_PUSHBUTTON);
  SendMessageW(dlg, DM_SETDEFID, 3001, 0);
  SetFocus(next);
  EnableWindow(next, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  SendMessageW(dlg, DM_SETDEFID, 3002, 0);
  EXPECT_EQ(GetWindowLongW(next, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG>(BS_PUSHBUTTON));
  EXPECT_EQ(GetWindowLongW(back, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(SendMessageW(dlg, DM_GETDEFID, 0, 0))), 3002);
  // Focus inside a window that is disabled goes too.
  SetFocus(back);
  EnableWindow(dlg, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  DestroyWindow(dlg);
}

// In Chinese text the quotes are the Chinese face's, as wide as a
// character; beside Latin text they stay the Latin face's.
TEST(Gdi, QuotesInChineseTextComeFromTheChineseFace) {
  MemDc m(200, 40);
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 1, 0, 0, 0, 0, u"MS Shell Dlg 2");
  HGDIOBJ old = SelectObject(m.dc, font);
  auto width = [&](std::u16string_view text) { return TextWidthIn(m.dc, text); };
  const int han = width(u"\u4E2D");
  const int inChinese = width(u"\u4E2D\u201C\u201D") - han;
  const int inLatin = width(u"A\u201C\u201D") - width(u"A");
  EXPECT_GE(inChinese, 2 * han - 2) << inChinese << " for two quotes, a character " << han;
  EXPECT_LT(inLatin, han) << inLatin;
  SelectObject(m.dc, old);
  DeleteObject(font);
}

}  // namespace

// A text is cut when it needs more room than its control's painter gives it:
// the whole width for statics, the width beside the box for check boxes, the
// width beside the drop button for combo items, the lines a tall static has.
TEST(Gdi, CutTextsNameTheTextsTheirControlsCannotHold) {
  kov::ui::ResetEngine();
  HWND top = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 1, 0, 0, 0, 0, u"MS Shell Dlg 2");
  HDC dc = GetDC(top);
  SelectObject(dc, font);
  auto width = [&](const char16_t* text) {
    SIZE s{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(std::char_traits<char16_t>::length(text)), &s);
    return static_cast<int>(s.cx);
  };
  const char16_t* label = u"Line Substitution:";
  const int w = width(label);
  struct Row {
    const char16_t* cls;
    DWORD style;
    int cx, cy;
    bool cut;
  } rows[] = {
      {u"Static", SS_LEFT, w, 13, false},
      {u"Static", SS_LEFT, w - 1, 13, true},           // wraps into a second line it has no room for
      {u"Static", SS_LEFT, w - 1, 26, false},          // which a two-line static has
      {u"Static", SS_LEFTNOWORDWRAP, w - 1, 26, true},  // a single line never wraps
      {u"Static", WS_DISABLED | SS_LEFT, w, 13, false},
      {u"Button", BS_AUTOCHECKBOX, w + 17, 13, false},
      {u"Button", BS_AUTOCHECKBOX, w + 16, 13, true},
      {u"Button", BS_PUSHBUTTON, w + 4, 20, false},
      {u"Button", BS_PUSHBUTTON, w + 3, 20, true},
      {u"Static", SS_ETCHEDHORZ, 10, 2, false},  // no text to hold
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    HWND c = CreateWindowExW(0, rows[i].cls, label, WS_CHILD | WS_VISIBLE | rows[i].style, 0, 0, rows[i].cx,
                             rows[i].cy, top, reinterpret_cast<HMENU>(100 + i), nullptr, nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    const std::vector<std::string> cut = kov::gdi::CutTexts(top);
    EXPECT_EQ(cut.size(), rows[i].cut ? 1u : 0u) << "row " << i;
    if (!cut.empty()) {
      EXPECT_EQ(cut[0].rfind(std::to_string(100 + i) + " ", 0), 0u) << "row " << i << ": " << cut[0];
    }
    DestroyWindow(c);
  }
  // Combo boxes: every item, against the box less its frame and button.
  HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, w + 24, 100, top,
                               reinterpret_cast<HMENU>(200), nullptr, nullptr);
  SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
  EXPECT_TRUE(kov::gdi::CutTexts(top).empty());
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Line Substitution: X"));
  const std::vector<std::string> cut = kov::gdi::CutTexts(top);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_NE(cut[0].find("\"Line Substitution: X\""), std::string::npos) << cut[0];
  ReleaseDC(top, dc);
  DestroyWindow(top);
  DeleteObject(font);
}

namespace {

// The rows of ink a window's picture shows inside a rectangle (any pixel
// not of the background colour), as bands: first row, last row, and the
// leftmost and rightmost inked columns of each.
struct InkBand {
  int top, bottom, left, right;
};
std::vector<InkBand> InkBands(const std::vector<std::uint32_t>& pixels, int width, RECT r, std::uint32_t background) {
  std::vector<InkBand> bands;
  bool open = false;
  for (int y = r.top; y < r.bottom; ++y) {
    int left = -1, right = -1;
    for (int x = r.left; x < r.right; ++x)
      if ((pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF) != background) {
        if (left < 0) left = x;
        right = x;
      }
    if (left < 0) {
      open = false;
      continue;
    }
    if (!open) bands.push_back({y, y, left, right});
    open = true;
    InkBand& b = bands.back();
    b.bottom = y;
    b.left = std::min(b.left, left);
    b.right = std::max(b.right, right);
  }
  return bands;
}

}  // namespace

// A text static lays its text out as its style says on Windows: SS_LEFT,
// SS_CENTER and SS_RIGHT wrap at word breaks inside the control, each line
// aligned so; SS_LEFTNOWORDWRAP breaks only at line ends and cuts a line at
// the right; SS_SIMPLE draws one line; SS_CENTERIMAGE centres one line
// vertically, but not in an SS_SIMPLE static. The cut-text check reads the
// same rules.
TEST(Gdi, StaticsLayOutTheirTextAsTheirStyleSays) {
  kov::ui::ResetEngine();
  HWND top = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 1, 0, 0, 0, 0, u"MS Shell Dlg 2");
  HDC dc = GetDC(top);
  SelectObject(dc, font);
  const int two = TextWidthIn(dc, u"MMMM MMMM"), one = TextWidthIn(dc, u"MMMM");
  ReleaseDC(top, dc);
  const int cx = two + 6, cy = 60;  // room for two words a line, and for several lines
  enum Place { kLeft, kCentre, kRight, kCutAtTheRight };
  const struct {
    DWORD style;
    const char16_t* text;
    std::size_t lines;
    Place last;         // where the last line's ink lies
    bool middle;        // the ink centred from top to bottom
    std::size_t cut;    // texts CutTexts names
  } rows[] = {
      /*0*/ {SS_LEFT, u"MMMM MMMM MMMM", 2, kLeft, false, 0},
      /*1*/ {SS_CENTER, u"MMMM MMMM MMMM", 2, kCentre, false, 0},
      /*2*/ {SS_RIGHT, u"MMMM MMMM MMMM", 2, kRight, false, 0},
      /*3*/ {SS_LEFTNOWORDWRAP, u"MMMM MMMM MMMM", 1, kCutAtTheRight, false, 1},
      /*4*/ {SS_LEFTNOWORDWRAP, u"MMMM\nMMMM", 2, kLeft, false, 0},
      /*5*/ {SS_SIMPLE, u"MMMM\nMMMM", 1, kLeft, false, 0},
      /*6*/ {SS_SIMPLE, u"MMMM MMMM MMMM", 1, kCutAtTheRight, false, 1},
      /*7*/ {SS_CENTER | SS_CENTERIMAGE, u"MMMM", 1, kCentre, true, 0},
      /*8*/ {SS_SIMPLE | SS_CENTERIMAGE, u"MMMM", 1, kLeft, false, 0},
  };
  const std::uint32_t face = 0xD4D0C8;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    HWND c = CreateWindowExW(0, u"Static", rows[i].text, WS_CHILD | WS_VISIBLE | rows[i].style, 10, 10, cx, cy, top,
                             reinterpret_cast<HMENU>(100 + i), nullptr, nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(kov::gdi::RenderWindowPixels(top, &w, &h, &pixels)) << "row " << i;
    const std::vector<InkBand> bands = InkBands(pixels, w, RECT{10, 10, 10 + cx, 10 + cy}, face);
    ASSERT_EQ(bands.size(), rows[i].lines) << "row " << i;
    const InkBand& last = bands.back();
    const int leftRoom = last.left - 10, rightRoom = 10 + cx - 1 - last.right;
    switch (rows[i].last) {
      case kLeft: EXPECT_LE(leftRoom, 2) << "row " << i; break;
      case kRight: EXPECT_LE(rightRoom, 2) << "row " << i; break;
      case kCentre:
        EXPECT_GE(leftRoom, (cx - one) / 2 - 3) << "row " << i;
        EXPECT_LE(std::abs(leftRoom - rightRoom), 3) << "row " << i;
        break;
      case kCutAtTheRight:
        EXPECT_LE(leftRoom, 2) << "row " << i;
        EXPECT_EQ(rightRoom, 0) << "row " << i;
        break;
    }
    const int above = bands.front().top - 10, below = 10 + cy - 1 - last.bottom;
    if (rows[i].middle) EXPECT_LE(std::abs(above - below), 4) << "row " << i << ": " << above << " " << below;
    else EXPECT_LE(above, 4) << "row " << i;
    EXPECT_EQ(kov::gdi::CutTexts(top).size(), rows[i].cut) << "row " << i;
    DestroyWindow(c);
  }
  DestroyWindow(top);
  DeleteObject(font);
}
