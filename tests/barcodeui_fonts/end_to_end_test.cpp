// From the pages to the printer: barcode fonts, a command font and a custom
// command defined on the pages, in both UI languages and on both printer
// languages, and a job whose text is drawn in those fonts. The job printed
// with the DEVMODE the pages edited must equal the job printed with the same
// fonts written out by hand as [Settings] (every field of each record given
// its new-font default, as the field table has them), and hold the printer's
// QR and Code 128 fields and the command bytes the escapes stand for.
#include <gtest/gtest.h>

#include <string>

#include "barcode/barcodeui/fonts/barcode/barcode_font_dialog.h"
#include "barcode/barcodeui/fonts/command/cmd_font_dialog.h"
#include "barcode/barcodeui/fonts/command/custom_command_page.h"
#include "barcode/barcodeui/fonts/font_list_page.h"
#include "fonts_fixture.h"
#include "host/job.h"
#include "host/unidrv_host.h"

namespace {

using namespace fonts_test;

std::string Stream(const std::string& text, const std::vector<uint8_t>& devmode) {
  kovhost::JobSpec job = kovhost::ParseJobText(text, "job.ini", ".");
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  options.storedDevMode = devmode;
  kovhost::JobResult r = kovhost::RunJob(job, options);
  std::string out;
  for (size_t i = 0; i < r.writes.size(); ++i) {
    std::string w(reinterpret_cast<const char*>(r.bytes.data()) + r.writes[i].offset, r.writes[i].length);
    if (w.rfind("~DG", 0) == 0 || w.rfind("^GFA", 0) == 0) {
      ++i;  // the page graphic's header and data belong to the page image
      continue;
    }
    out += w;
  }
  return out;
}

// A new font through the list page's New button and the dialog.
void NewBarcodeFont(FontsFixture& fx, const char16_t* name, int code) {
  CDocPage_BarCode page(fx.Context());
  page.Create(fx.sheet);
  ShowWindow(page.GetHwnd(), SW_SHOW);
  kov::ui::SetModalScript([&](HWND dlg) {
    SetDlgItemTextW(dlg, CDocDialog_BarCode::kName, name);
    HWND list = GetDlgItem(dlg, CDocDialog_BarCode::kSymbology);
    kov::ui::PickItem(list, IndexOfData(list, code));
    kov::ui::Click(GetDlgItem(dlg, CDocDialog_BarCode::kOk));
  });
  kov::ui::Click(GetDlgItem(page.GetHwnd(), 1194));
  kov::ui::SetModalScript(nullptr);
  DestroyWindow(page.GetHwnd());
}

void NewCommandFont(FontsFixture& fx) {
  CDocPage_CMD page(fx.Context());
  page.Create(fx.sheet);
  ShowWindow(page.GetHwnd(), SW_SHOW);
  kov::ui::SetModalScript([&](HWND dlg) {
    SetDlgItemTextW(dlg, CDocDialog_CMD::kName, u"MyCmd");
    kov::ui::PickItem(GetDlgItem(dlg, CDocDialog_CMD::kStartMode), 2);
    kov::ui::TypeText(GetDlgItem(dlg, CDocDialog_CMD::kStartData), u"Q");
    SendDlgItemMessageW(dlg, CDocDialog_CMD::kStartData, EM_SETSEL, 0, 0);
    kov::ui::SetMenuScript([](const kov::ui::MenuCall&) { return 40003u; });  // 02 <STX>
    kov::ui::Click(GetDlgItem(dlg, CDocDialog_CMD::kStartButton));
    kov::ui::PickItem(GetDlgItem(dlg, CDocDialog_CMD::kEndMode), 2);
    kov::ui::TypeText(GetDlgItem(dlg, CDocDialog_CMD::kEndData), u"R");
    kov::ui::PressKey(VK_RETURN);
    kov::ui::Click(GetDlgItem(dlg, CDocDialog_CMD::kOk));
  });
  kov::ui::Click(GetDlgItem(page.GetHwnd(), 1270));
  kov::ui::SetModalScript(nullptr);
  DestroyWindow(page.GetHwnd());
}

void DocumentStartCommand(FontsFixture& fx) {
  CDocPage_Custom_KOVZ page(fx.Context());
  page.Create(fx.sheet);
  ShowWindow(page.GetHwnd(), SW_SHOW);
  kov::ui::PickItem(GetDlgItem(page.GetHwnd(), CDocPage_Custom_KOVZ::kStartMode), 2);
  kov::ui::TypeText(GetDlgItem(page.GetHwnd(), CDocPage_Custom_KOVZ::kStartText), u"S");
  kov::ui::SetMenuScript([](const kov::ui::MenuCall&) { return 40028u; });  // 1B <ESC>
  kov::ui::Click(GetDlgItem(page.GetHwnd(), CDocPage_Custom_KOVZ::kStartButton));
  DestroyWindow(page.GetHwnd());
}

std::string BarcodeRecord(int index, const std::string& name, int type, int checkDigit, int ratio, bool kovz) {
  const std::string i = "[" + std::to_string(index) + "]";
  std::string s = "PIDX_strBarCodeFontName" + i + "=" + name + "\nPIDX_bBarcodeType" + i + "=" +
                  std::to_string(type) + "\nPIDX_bCheckDigit" + i + "=" + std::to_string(checkDigit) + "\nPIDX_bRatio" + i + "=" +
                  std::to_string(ratio) + "\n";
  for (const char* field : {"PIDX_bRotation=0", "PIDX_bXDimensions=0", "PIDX_bFontHeight=1",
                            "PIDX_bHumanReadable=1", "PIDX_dbYDimensions=20.0",
                            "PIDX_bPDF417NarrowWidth=0", "PIDX_bPDF417SymbolHeight=0", "PIDX_bPDF417Security=0",
                            "PIDX_bPDF417Columns=1", "PIDX_bPDF417Rows=0", "PIDX_bMaxicodeMode=0",
                            "PIDX_bQRType=1", "PIDX_bQRErrorLevel=1", "PIDX_bQRMask=9"}) {
    std::string f = field;
    s += f.substr(0, f.find('=')) + i + f.substr(f.find('=')) + "\n";
  }
  if (kovz) {
    for (const char* f : {"PIDX_bDatamatrixWidth", "PIDX_bDatamatrixNoOfCellA", "PIDX_bDatamatrixNoOfCellB",
                          "PIDX_bDatamatrixFormatID"})
      s += std::string(f) + i + "=0\n";
    s += "PIDX_bDatamatrixECC" + i + "=5\n";
  } else {
    s += "PIDX_bPDF417Truncate" + i + "=0\n";
  }
  return s;
}

TEST(FontsEndToEnd, FontsAndCommandsDefinedOnThePagesPrintAsThePrintersOwn) {
  const struct {
    const char* model;
    int qr, code128;
  } models[] = {{"KOVZ", 24, 10}, {"KOVA", 21, 4}};
  for (const auto& m : models) {
    for (int language : {1, 0}) {
      const std::string model = std::string("TLX-R102(") + m.model + ")";
      FontsFixture fx(U(model), true, language);
      NewBarcodeFont(fx, u"MyQR", m.qr);
      NewBarcodeFont(fx, u"MyCode", m.code128);
      NewCommandFont(fx);
      DocumentStartCommand(fx);
      ASSERT_EQ(Read<BYTE>(fx.Printer(), PIDX_bBarCodeFontNumber), 2);
      ASSERT_EQ(ReadBytes(fx.Printer(), PIDX_strCMDPrefixData, 524), "<\\x02>Q");
      ASSERT_EQ(ReadBytes(fx.Printer(), PIDX_strCMDPostfixData, 524), "R<\\x0D>");
      ASSERT_EQ(ReadBytes(fx.Printer(), PIDX_cDocStartCommand, 512), "S<\\x1B>");

      const std::string head = "[Printer]\nDriver=" + model +
                               "\n[Document]\nPaperWidthMm=80\nPaperLengthMm=60\n";
      const std::string page = "[Page1]\nText1=20,40,30,#MyQR,HELLO\nText2=20,200,30,#MyCode,12345\n"
                               "Text3=20,300,20,#MyCmd,^XX\n";
      const std::vector<uint8_t> edited(fx.DevModeImage().begin(), fx.DevModeImage().end());
      const std::string fromPages = Stream(head + page, edited);

      const bool kovz = std::string(m.model) == "KOVZ";
      // CODE128 offers only the check digit Yes and the ratio 1:3, which a
      // new font therefore takes; QR takes the new-font defaults.
      const std::string settings =
          "[Settings]\nPIDX_bBarCodeFontNumber=2\n" + BarcodeRecord(0, "MyQR", m.qr, 0, 0, kovz) +
          BarcodeRecord(1, "MyCode", m.code128, 1, 1, kovz) +
          "PIDX_bCMDFontNumber=1\nPIDX_strCMDFontName[0]=MyCmd\nPIDX_bCMDPosition[0]=0\n"
          "PIDX_bCMDPrefixType[0]=2\nPIDX_bCMDPostfixType[0]=2\nPIDX_bCMDMergeType[0]=0\n"
          "PIDX_strCMDPrefixData[0]=<\\\\x02>Q\nPIDX_wCMDPrefixDataLength[0]=7\n"
          "PIDX_strCMDPostfixData[0]=R<\\\\x0D>\nPIDX_wCMDPostfixDataLength[0]=7\n"
          "PIDX_bDocStart=2\nPIDX_cDocStartCommand=S<\\\\x1B>\nPIDX_wDocStartCommandLength=7\n";
      const std::string byHand = Stream(head + settings + page, {});
      const std::string where = std::string(m.model) + (language == 1 ? " en" : " zh");
      EXPECT_EQ(fromPages, byHand) << where;
      EXPECT_NE(fromPages.find("\x02Q"), std::string::npos) << where;
      if (kovz) {
        EXPECT_EQ(fromPages.rfind("S\x1B", 0), 0u) << where << ": the document-start command comes first";
        EXPECT_NE(fromPages.find("^BQ"), std::string::npos) << where;
        EXPECT_NE(fromPages.find("^BC"), std::string::npos) << where;
        EXPECT_NE(fromPages.find("HELLO"), std::string::npos) << where;
        EXPECT_NE(fromPages.find("12345"), std::string::npos) << where;
        EXPECT_NE(fromPages.find("\x02Q^XXR\r"), std::string::npos) << where << ": prefix, text, postfix";
      } else {
        // KOVA ends each command and prefix with a CR of its own.
        EXPECT_NE(fromPages.find("\rS\x1B\r"), std::string::npos) << where;
        EXPECT_NE(fromPages.find("\x02Q\r^XXR\r\r"), std::string::npos) << where;
        EXPECT_NE(fromPages.find("MA,HELLO"), std::string::npos) << where;
      }
    }
  }
}

}  // namespace
