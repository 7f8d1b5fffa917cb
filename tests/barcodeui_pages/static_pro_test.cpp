// CStaticPro: a heading resizes to its text on the paint after a text
// change, and only then.
#include <gtest/gtest.h>

#include <string>

#include "barcode/barcodeui/window/static_pro.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace {

// A dialog-class parent with a static child, id 1377, at 10,9 sized 90 by 13; the font is set
// before CStaticPro attaches, so Extent measures with the same font the label uses.
class StaticPro : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::ui::ResetEngine();
    parent = CreateWindowExW(0, u"#32770", u"page", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
    label = CreateWindowExW(0, u"Static", u"Print Setting", WS_CHILD | WS_VISIBLE, 10, 9, 90, 13, parent,
                            reinterpret_cast<HMENU>(1377), nullptr, nullptr);
    font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 1, 0, 0, 0, 0, u"MS Shell Dlg");
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Attaching leaves a resize pending, which the first test checks before any paint.
    heading.AttachDlgItem(1377, parent);
  }
  void TearDown() override {
    // The heading is detached before its parent is destroyed, and the font is deleted only after
    // the windows are gone.
    heading.Detach();
    DestroyWindow(parent);
    DeleteObject(font);
  }
  // Converts the window rectangle from screen coordinates into the parent's client coordinates,
  // where the label was placed at 10,9.
  RECT Place() const {
    RECT r;
    GetWindowRect(label, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // Measures the text with the label's font on the label's own DC, restoring the old object before
  // the DC is released.
  SIZE Extent(const std::u16string& text) const {
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    return s;
  }

  HWND parent = nullptr;
  HWND label = nullptr;
  HFONT font = nullptr;
  CStaticPro heading;
};

TEST_F(StaticPro, TheFirstPaintResizesToTheText) {
  EXPECT_TRUE(heading.ResizePending());
  kov::ui::PumpPaint();
  const SIZE text = Extent(u"Print Setting");
  const RECT r = Place();
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 9);
  EXPECT_EQ(r.right - r.left, text.cx);
  EXPECT_EQ(r.bottom - r.top, text.cy);
  EXPECT_FALSE(heading.ResizePending());
}

TEST_F(StaticPro, ALongerTextWidensToTheRightOnThePaintAfterIt) {
  kov::ui::PumpPaint();
  const RECT before = Place();
  SetWindowTextW(label, u"Offset Adjustment and Print Setting");
  EXPECT_TRUE(heading.ResizePending());
  EXPECT_EQ(Place().right, before.right);  // no paint yet: the old size
  kov::ui::PumpPaint();
  const RECT after = Place();
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right - after.left, Extent(u"Offset Adjustment and Print Setting").cx);
  EXPECT_GT(after.right, before.right);
}

TEST_F(StaticPro, TheSameTextAgainStillResizesOnItsPaint) {
  kov::ui::PumpPaint();
  // A move with no text change leaves nothing pending, so the next paint keeps the 300 pixel
  // width.
  MoveWindow(label, 10, 9, 300, 40, TRUE);  // moved from outside: no re-layout
  kov::ui::PumpPaint();
  EXPECT_EQ(Place().right - Place().left, 300);
  SetWindowTextW(label, u"Print Setting");
  EXPECT_TRUE(heading.ResizePending());
  kov::ui::PumpPaint();
  EXPECT_EQ(Place().right - Place().left, Extent(u"Print Setting").cx);
}

TEST_F(StaticPro, AHiddenHeadingResizesOnItsFirstPaintAfterShowing) {
  kov::ui::PumpPaint();
  ShowWindow(label, SW_HIDE);
  SetWindowTextW(label, u"A much longer heading text");
  // The pending resize outlives a paint pass while hidden and runs on the first paint after
  // showing.
  kov::ui::PumpPaint();  // hidden windows are not painted
  EXPECT_TRUE(heading.ResizePending());
  EXPECT_EQ(Place().right - Place().left, Extent(u"Print Setting").cx);
  ShowWindow(label, SW_SHOW);
  kov::ui::PumpPaint();
  EXPECT_EQ(Place().right - Place().left, Extent(u"A much longer heading text").cx);
}

}  // namespace
