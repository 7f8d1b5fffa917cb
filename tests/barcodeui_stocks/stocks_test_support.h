// A bound plug-in object over printer "P" whose papers are the spooler's
// forms as the printer's UI side lists them: Letter and A4, then every user
// form in the spooler's order, then "User defined".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/barcodeui/oem_ui.h"
#include "platform/spooler/devcaps.h"
#include "platform/user/user.h"
#include "tests/barcodeui_paper/oem_ui_machine.h"
#include "tests/barcodeui_paper/paper_test_support.h"

namespace stocks_test {

// Builds the paper list the tests expect the UI side to show. Letter (id 1) and A4 (id 9) come
// first with fixed sizes. Then each spooler form flagged FORM_USER follows, in ListForms order,
// with ids counting up from 300. Dividing the size by 100 turns the spooler's thousandths of a
// millimetre into 0.1 mm, so 100000 x 150000 becomes 1000 x 1500. "User defined" with size 0 x 0
// always comes last.
inline std::vector<paper_test::Paper> CurrentPapers() {
  std::vector<paper_test::Paper> papers = {{u"Letter", {2159, 2794}, 1}, {u"A4", {2100, 2970}, 9}};
  WORD id = 300;
  for (const kov::Form& f : kov::ListForms())
    if (f.flags == FORM_USER) papers.push_back({f.name, {f.size.cx / 100, f.size.cy / 100}, id++});
  papers.push_back({kUserDefinedPaperName, {0, 0}, kUserDefinedPaperId});
  return papers;
}

// SetUp binds the plug-in and fills both DEVMODE parts before it sets the values named a4 and
// portrait and the English UI language.
class StocksMachine : public paper_test::OemUIMachine {
 protected:
  void SetUp() override {
    kov::ui::ResetEngine();
    Install(9);
    ASSERT_NO_FATAL_FAILURE(BindOemUI());
    oem->m_pPrinter->InitDataPublicDM(&uiPublic);
    oem->m_pPrinter->InitDataPrivateDM(uiPrivate.data());
    SHORT a4 = 9, portrait = 1;
    oem->m_pPrinter->SetPropertyData(3001, &a4, 0);
    oem->m_pPrinter->SetPropertyData(3000, &portrait, 0);
    oem->SetUILanguage(1);  // English
    // The handler rebuilds the list at every capabilities query, so a form added mid-test with
    // AddUserForm shows up at the next query.
    kov::SetDeviceCapabilitiesHandler(
        u"P", [](WORD capability, std::vector<BYTE>* output, const DEVMODEW*, const std::vector<kov::Form>*) {
          paper_test::Answers().papers = CurrentPapers();
          return paper_test::AnswerInto(capability, output);
        });
  }
  void TearDown() override {
    // The handler is cleared first, so no query can reach it while the plug-in object is released.
    kov::SetDeviceCapabilitiesHandler(u"P", nullptr);
    oem->Release();
    kov::ui::ResetEngine();
    paper_test::PaperMachine::TearDown();
  }
  // A user form of size w x h (0.1 mm) with the four margins.
  void AddUserForm(const std::u16string& name, int w, int h, int l = 0, int t = 0, int r = 0, int b = 0) {
    // A copy is taken because FORM_INFO_1W wants a writable name pointer.
    std::u16string n = name;
    // Arguments in 0.1 mm are scaled by 100. The imageable area's right and bottom are measured
    // from the far edges: w = 1000 with r = 20 gives right = 98000.
    FORM_INFO_1W f{FORM_USER, n.data(), {w * 100, h * 100}, {l * 100, t * 100, (w - r) * 100, (h - b) * 100}};
    ASSERT_TRUE(AddFormW(handle, 1, reinterpret_cast<LPBYTE>(&f)));
  }
  // Returns the first form with that name. On a miss it returns false and leaves out untouched.
  bool ReadForm(const std::u16string& name, kov::Form& out) {
    for (const kov::Form& f : kov::ListForms())
      if (f.name == name) {
        out = f;
        return true;
      }
    return false;
  }
};

inline std::u16string Text(HWND dialog, int id) {
  WCHAR buf[512] = {};
  GetDlgItemTextW(dialog, id, buf, 512);
  return buf;
}

inline std::u16string ListText(HWND list, int row, int sub) {
  WCHAR buf[256] = {};
  LVITEMW item{};
  item.iSubItem = sub;
  item.pszText = buf;
  item.cchTextMax = 256;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return buf;
}

}  // namespace stocks_test
