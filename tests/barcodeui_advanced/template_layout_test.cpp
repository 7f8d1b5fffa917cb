// The four dialog templates of the advanced pages and the other-options
// dialogs, created as the pages create them: each control's class and
// rectangle against the layout tables of the pages (dialog units).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/barcodeui/window/ui_text_table.h"
#include "platform/user/user.h"

namespace {

// One expected control: its dialog ID, its window class, and its place as x, y, width and height
// in dialog units, not as right and bottom edges.
struct ControlRow {
  int id;
  const char16_t* cls;
  int x, y, w, h;
};

// Template 116: the KOVZ advanced page.
const std::vector<ControlRow> kKovzAdvanced = {
    {1380, u"Edit", 72, 21, 73, 14},      {1381, u"msctls_updown32", 145, 21, 10, 14},
    {1383, u"ComboBox", 222, 21, 73, 257}, {1228, u"ComboBox", 72, 47, 73, 58},
    {1386, u"ComboBox", 222, 47, 73, 325}, {1220, u"ComboBox", 72, 73, 73, 58},
    {1226, u"Edit", 222, 73, 73, 14},     {1055, u"Edit", 71, 136, 73, 14},
    {1241, u"Button", 170, 138, 39, 10},  {1056, u"Edit", 71, 161, 73, 14},
    {1242, u"Button", 170, 163, 39, 10},  {1057, u"Edit", 71, 185, 73, 14},
    {1243, u"Button", 170, 188, 39, 10},  {1307, u"Button", 137, 241, 68, 14},
    {1063, u"Button", 213, 241, 68, 14},  {1255, u"Static", 14, 75, 57, 8},
    {1256, u"Static", 165, 75, 52, 8},    {1249, u"Static", 14, 49, 57, 8},
    {1052, u"Static", 14, 139, 52, 8},    {1058, u"Static", 147, 139, 21, 8},
    {1053, u"Static", 14, 164, 52, 8},    {1059, u"Static", 147, 164, 21, 8},
    {1054, u"Static", 14, 188, 52, 8},    {1060, u"Static", 147, 188, 21, 8},
    {1379, u"Static", 14, 24, 57, 8},     {1382, u"Static", 165, 24, 52, 8},
    {1385, u"Static", 165, 49, 52, 8},    {1118, u"Static", 12, 3, 290, 8},
    {1377, u"Static", 7, 6, 60, 8},       {1119, u"Static", 12, 117, 290, 8},
    {1378, u"Static", 7, 120, 60, 8},
};

// Template 149: the KOVA advanced page.
const std::vector<ControlRow> kKovaAdvanced = {
    {1380, u"Edit", 71, 22, 77, 14},      {1381, u"msctls_updown32", 149, 22, 10, 14},
    {1383, u"ComboBox", 219, 22, 77, 257}, {1228, u"ComboBox", 71, 48, 77, 58},
    {1386, u"ComboBox", 219, 48, 77, 325}, {1220, u"ComboBox", 71, 74, 77, 58},
    {1328, u"Edit", 219, 74, 77, 14},     {1319, u"msctls_updown32", 297, 74, 11, 14},
    {1055, u"Edit", 71, 138, 77, 12},     {1241, u"Button", 177, 140, 39, 10},
    {1324, u"Edit", 71, 163, 77, 12},     {1326, u"Button", 177, 165, 39, 10},
    {1307, u"Button", 137, 233, 68, 14},  {1063, u"Button", 213, 233, 68, 14},
    {1255, u"Static", 13, 76, 57, 8},     {1327, u"Static", 163, 76, 50, 8},
    {1249, u"Static", 13, 50, 57, 8},     {1052, u"Static", 13, 141, 52, 8},
    {1058, u"Static", 151, 141, 21, 8},   {1322, u"Static", 13, 166, 52, 8},
    {1325, u"Static", 151, 166, 21, 8},   {1379, u"Static", 13, 25, 57, 8},
    {1382, u"Static", 163, 25, 40, 8},    {1385, u"Static", 163, 50, 41, 8},
    {1118, u"Static", 12, 3, 290, 8},     {1377, u"Static", 7, 6, 60, 8},
    {1119, u"Static", 12, 117, 290, 8},   {1378, u"Static", 7, 120, 60, 8},
    {1057, u"Edit", 71, 187, 77, 12},     {1243, u"Button", 177, 190, 39, 10},
    {1054, u"Static", 14, 190, 52, 8},    {1060, u"Static", 151, 190, 21, 8},
};

// Template 141: the KOVZ other-options dialog.
const std::vector<ControlRow> kKovzOther = {
    {1388, u"ComboBox", 95, 36, 67, 58},  {1390, u"ComboBox", 234, 36, 67, 58},
    {1301, u"ComboBox", 95, 59, 67, 44},  {1306, u"Edit", 234, 58, 67, 14},
    {1303, u"ComboBox", 95, 83, 67, 51},  {1302, u"ComboBox", 234, 83, 67, 51},
    {1305, u"ComboBox", 95, 106, 67, 44}, {1304, u"ComboBox", 234, 106, 67, 41},
    {1300, u"Button", 239, 195, 60, 14},  {1290, u"Button", 10, 15, 305, 164},
    {1292, u"Static", 22, 61, 67, 8},     {1293, u"Static", 169, 61, 55, 8},
    {1295, u"Static", 169, 85, 55, 8},    {1298, u"Static", 22, 83, 67, 16},
    {1297, u"Static", 22, 108, 67, 8},    {1299, u"Static", 169, 108, 55, 8},
    {1387, u"Static", 22, 38, 57, 8},     {1389, u"Static", 169, 38, 35, 8},
};

// Template 150: the KOVA other-options dialog.
const std::vector<ControlRow> kKovaOther = {
    {1388, u"ComboBox", 81, 33, 67, 58}, {1390, u"ComboBox", 230, 33, 67, 58},
    {1329, u"ComboBox", 81, 58, 67, 30}, {1300, u"Button", 239, 195, 60, 14},
    {1290, u"Button", 10, 15, 305, 164}, {1330, u"Static", 22, 60, 53, 8},
    {1387, u"Static", 22, 35, 53, 8},    {1389, u"Static", 170, 35, 53, 8},
};

// Returns TRUE only for WM_INITDIALOG, which lets the dialog manager set the default focus, and
// FALSE for everything else. No page code runs, so every control stays exactly where the template
// put it.
INT_PTR Quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// One template under test: its resource ID, its expected client size and the table of controls it
// must hold, no more and no fewer.
struct TemplateCase {
  UINT id;
  int width, height;  // the dialog's size in dialog units
  const std::vector<ControlRow>* controls;
};

// For each template the test checks the client size, then the child count, then the class and
// rectangle of every row.
TEST(TemplateLayout, EveryControlSitsWhereTheLayoutTableSays) {
  const TemplateCase cases[] = {{116, 315, 293, &kKovzAdvanced},
                                {149, 315, 293, &kKovaAdvanced},
                                {141, 325, 215, &kKovzOther},
                                {150, 325, 215, &kKovaOther}};
  for (const TemplateCase& c : cases) {
    // Each dialog is created modeless and without an owner, from TextModule()'s resources.
    HWND dlg = CreateDialogParamW(TextModule(), MAKEINTRESOURCEW(c.id), nullptr, Quiet, 0);
    ASSERT_NE(dlg, nullptr) << "template " << c.id;
    RECT client{};
    GetClientRect(dlg, &client);
    // The expected client size is mapped by the dialog's own font base units. For template 116,
    // 315 x 293 dialog units become the pixels that GetClientRect must report.
    RECT size{0, 0, c.width, c.height};
    MapDialogRect(dlg, &size);
    EXPECT_EQ(client.right, size.right) << "template " << c.id;
    EXPECT_EQ(client.bottom, size.bottom) << "template " << c.id;
    // The count check catches extra controls in the template, which the per-row lookups alone
    // would not notice.
    EXPECT_EQ(kov::ui::Children(dlg).size(), c.controls->size()) << "template " << c.id;
    for (std::size_t row = 0; row < c.controls->size(); ++row) {
      const ControlRow& r = (*c.controls)[row];
      HWND control = GetDlgItem(dlg, r.id);
      // A missing ID stops the test at once, since every later check on the row would read a null
      // window.
      ASSERT_NE(control, nullptr) << "template " << c.id << " row " << row;
      WCHAR cls[32] = {};
      GetClassNameW(control, cls, 32);
      EXPECT_EQ(std::u16string(cls), r.cls) << "template " << c.id << " row " << row;
      // Position and size map separately, as the dialog manager maps them.
      RECT mapped{r.x, r.y, r.w, r.h};
      MapDialogRect(dlg, &mapped);
      // After MapDialogRect the right and bottom fields hold the mapped width and height, so they
      // are added to the mapped corner. For row {1380, 72, 21, 73, 14} the edges are left(72) and
      // left(72) + width(73), each rounded on its own, and this can differ by a pixel from mapping
      // x + w = 145 directly.
      const RECT expected{mapped.left, mapped.top, mapped.left + mapped.right, mapped.top + mapped.bottom};
      RECT actual{};
      GetWindowRect(control, &actual);
      // GetWindowRect gives screen coordinates. Mapping the RECT as two POINTs from the desktop
      // (nullptr) into the dialog makes it comparable with the client-relative expectation.
      MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&actual), 2);
      EXPECT_EQ(actual.left, expected.left) << "template " << c.id << " row " << row;
      EXPECT_EQ(actual.top, expected.top) << "template " << c.id << " row " << row;
      EXPECT_EQ(actual.right, expected.right) << "template " << c.id << " row " << row;
      // A drop-down list's height in the template is its open list's; the
      // closed box keeps the height of one line.
      if (std::u16string(cls) != u"ComboBox") {
        EXPECT_EQ(actual.bottom, expected.bottom) << "template " << c.id << " row " << row;
      }
    }
    // Each template's dialog is destroyed before the next one is created.
    DestroyWindow(dlg);
  }
}

}  // namespace
