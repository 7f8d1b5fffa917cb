// The KOVZ hook variants on PDEVs of their models: the class each model gets,
// the partial-cut job start, the QE page swap kept for the rest of the job,
// and the WQ page of two formats without recall or deletion.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "barcode/barcodeuni/hooks/ddi_hook_kovz.h"
#include "barcode/barcodeuni/hooks/ddi_hook_kovz_partialcut.h"
#include "barcode/barcodeuni/hooks/ddi_hook_kovz_qe.h"
#include "barcode/barcodeuni/hooks/ddi_hook_kovz_wq.h"
#include "barcode/barcodeuni/page/oem_uni_impl_kovz.h"
#include "barcode/barcodeuni/page_variants/oem_uni_impl_kovz_bitmap.h"
#include "barcode/barcodeuni/page_variants/oem_uni_impl_kovz_qe.h"
#include "barcode/barcodeuni/page_variants/oem_uni_impl_kovz_savepaper.h"
#include "tests/variants/variant_fixture.h"

namespace {

using variants_test::MonoBand;
using variants_test::VariantPrinter;

TEST(HookVariants, EachVariantModelGetsItsHookAndPageImageClass) {
  struct Row {
    const char16_t* model;
    const std::type_info& hook;
    const std::type_info& image;
  } rows[] = {
      /* 0*/ {u"TLX-R124_PartialCut(KOVZ)", typeid(CDDIHook_KOVZ_PartialCut),
              typeid(COemUniImpl_KOVZ_Common)},
      /* 1*/ {u"TLX-R128(KOVZ)-QE", typeid(CDDIHook_KOVZ_QE), typeid(COemUniImpl_KOVZ_QE)},
      /* 2*/ {u"TLX-R115(KOVZ)-QE", typeid(CDDIHook_KOVZ_QE), typeid(COemUniImpl_KOVZ_QE)},
      /* 3*/ {u"TLX-R120_KESP(KOVZ)", typeid(CDDIHook_KOVZ_WQ), typeid(COemUniImpl_KOVZ_Common)},
      /* 4*/ {u"TLX-Bitmap-R116(KOVZ)", typeid(CDDIHook_KOVZ_WQ),
              typeid(COemUniImpl_KOVZ_BitmapCard)},
      /* 5*/ {u"TLX-R125(KOVZ)", typeid(CDDIHook_KOVZ), typeid(COemUniImpl_KOVZ_SavePaper)},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    VariantPrinter p(rows[i].model);
    const auto* hook = p.Hook();
    const auto* impl = p.Pdev()->m_pOemUniImpl;
    ASSERT_NE(hook, nullptr) << "row " << i;
    ASSERT_NE(impl, nullptr) << "row " << i;
    EXPECT_EQ(typeid(*hook), rows[i].hook) << "row " << i;
    EXPECT_EQ(typeid(*impl), rows[i].image) << "row " << i;
  }
}

// The document start of the standard KOVZ hook on the same PDEV.
std::string StandardStart(VariantPrinter& p) {
  CDDIHookBase* own = p.Pdev()->m_pDDIHook;
  CDDIHook_KOVZ standard(p.Pdev());
  p.Pdev()->m_pDDIHook = &standard;
  p.StartDoc();
  p.Pdev()->m_pDDIHook = own;
  return p.Take();
}

TEST(HookVariants, PartialCutLeadsTheJobInCutterModeOnly) {
  const std::string cut = "^XA^KV1^XZ";
  for (BYTE mode : {BYTE{4}, BYTE{0}, BYTE{1}, BYTE{2}}) {
    VariantPrinter p(u"TLX-R124_PartialCut(KOVZ)");
    p.Set<BYTE>(PIDX_bOperationMode, mode);
    const std::string standard = StandardStart(p);
    ASSERT_FALSE(standard.empty());
    p.StartDoc();
    const std::string job = p.Take();
    if (mode == 4) {
      EXPECT_EQ(job, cut + standard) << "mode " << int{mode};
    } else {
      EXPECT_EQ(job, standard) << "mode " << int{mode};
      EXPECT_EQ(job.find("^KV"), std::string::npos) << "mode " << int{mode};
    }
  }
}

TEST(HookVariants, QeOpensLandscapeLabelsOnTheShorterSideForTheWholeJob) {
  VariantPrinter p(u"TLX-R128(KOVZ)-QE");
  p.Set<BYTE>(PIDX_bZip, 1);  // the label opens at page start
  p.Pdev()->m_stStocks.ulHorzRes = 1200;
  p.Pdev()->m_stStocks.ulVertRes = 800;
  p.StartDoc();
  p.Take();
  for (int page = 1; page <= 2; ++page) {
    p.StartPage();
    const std::string start = p.Take();
    EXPECT_NE(start.find("^PW800"), std::string::npos) << "page " << page << ": " << start;
    EXPECT_NE(start.find("^LL1200"), std::string::npos) << "page " << page << ": " << start;
    EXPECT_EQ(p.Pdev()->m_stStocks.ulHorzRes, 800u) << "page " << page;
    EXPECT_EQ(p.Pdev()->m_stStocks.ulVertRes, 1200u) << "page " << page;
    p.SendPage();
    p.Take();
  }
  // A portrait page keeps its sides.
  VariantPrinter portrait(u"TLX-R128(KOVZ)-QE");
  portrait.Set<BYTE>(PIDX_bZip, 1);
  portrait.Pdev()->m_stStocks.ulHorzRes = 800;
  portrait.Pdev()->m_stStocks.ulVertRes = 1200;
  portrait.StartPage();
  const std::string start = portrait.Take();
  EXPECT_NE(start.find("^PW800"), std::string::npos) << start;
  EXPECT_NE(start.find("^LL1200"), std::string::npos) << start;
}

// WQ pages: the label opening, a typeset below the previous page's graphic
// and the end of the format at page start; the graphic outside any format;
// fields and quantity in a second format at page end; never a recall or a
// deletion of the stored graphic, with compression on or off.
TEST(HookVariants, WqWritesEachPageAsTwoFormatsAroundItsGraphic) {
  for (BYTE zip : {BYTE{0}, BYTE{1}}) {
    VariantPrinter p(u"TLX-R120_KESP(KOVZ)");
    p.Set<BYTE>(PIDX_bZip, zip);
    // The set-up is the standard one (only its log lines are left out).
    const std::string standard = StandardStart(p);
    p.StartDoc();
    EXPECT_EQ(p.Take(), standard) << "zip " << int{zip};

    size_t previousRows = 0;
    for (int page = 1; page <= 2; ++page) {
      const std::string at = "zip " + std::to_string(zip) + " page " + std::to_string(page);
      p.StartPage();
      const std::string start = p.Take();
      ASSERT_EQ(start.rfind("^XA", 0), 0u) << at << ": " << start;
      const std::string typeset = "^FT0," + std::to_string(previousRows) + "^XZ";
      ASSERT_GE(start.size(), typeset.size()) << at;
      EXPECT_EQ(start.substr(start.size() - typeset.size()), typeset) << at << ": " << start;
      EXPECT_NE(start.find("^PW"), std::string::npos) << at;

      MonoBand band(100, 50 * page);
      band.Black(3, 3);
      ASSERT_EQ(p.Band(band.bits, band.w, band.h, 1, 1), S_OK) << at;
      const std::string graphic = p.Take();
      // This model's stored graphic names its data bytes first ("~DGK").
      EXPECT_EQ(graphic.rfind(zip ? "^GFA," : "~DGK000.GRF,", 0), 0u) << at;

      p.SendPage();
      const std::string end = p.Take();
      EXPECT_EQ(end.rfind("^XA", 0), 0u) << at << ": " << end;
      EXPECT_NE(end.find("^PQ"), std::string::npos) << at;
      EXPECT_NE(end.find("^XZ"), std::string::npos) << at;
      EXPECT_EQ(end.find("^XG"), std::string::npos) << at;
      EXPECT_EQ(end.find("^ID"), std::string::npos) << at;
      EXPECT_EQ(end.find("^PW"), std::string::npos) << at << ": no second label opening";
      previousRows = static_cast<size_t>(p.Pdev()->m_lHeight);
      EXPECT_EQ(previousRows, page == 1 ? 64u : 128u) << at;
    }
  }
}

}  // namespace
