// From the pages to the printer: barcode fonts, a command font and a custom
// command defined on the pages, in both UI languages and on both printer
// languages, and a job whose text is drawn in those fonts. The job printed
// with the DEVMODE the pages edited must equal the job printed with the same
// fonts written out by hand as [Settings] (every field of each record given
// its new-font default, as the field table has them), and hold the printer's
// QR and Code 128 fields and the command bytes the escapes stand for.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "barcode/barcodeui/fonts/barcode/barcode_font_dialog.h"
#include "barcode/barcodeui/fonts/command/cmd_font_dialog.h"
#include "barcode/barcodeui/fonts/command/custom_command_page.h"
#include "barcode/barcodeui/fonts/font_list_page.h"
#include "fonts_fixture.h"
#include "host/print/job.h"
#include "host/unidrv/unidrv_host.h"

namespace {

using namespace fonts_test;

// Runs a job text through the host with the given stored DEVMODE and returns the printer bytes as
// one string, the writes joined in order. The hand-written case passes an empty devmode, so its
// fonts come from [Settings] alone.
std::string Stream(const std::string& text, const std::vector<uint8_t>& devmode) {
  kovhost::JobContents job = kovhost::ParseJobText(text, "job.ini", ".");
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  options.storedDevMode = devmode;
  kovhost::JobResult r = kovhost::RunJob(job, options);
  std::string out;
  for (size_t i = 0; i < r.writes.size(); ++i) {
    // Each write is a slice of the one result buffer, found by its offset and length.
    std::string w(reinterpret_cast<const char*>(r.bytes.data()) + r.writes[i].offset, r.writes[i].length);
    // rfind at position 0 is a starts-with test. A write that opens with ~DG or ^GFA is dropped
    // together with the write after it, so the two streams are compared without the page graphic.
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
  CDocPage_BarCode page(*fx.Context());
  page.Create(fx.sheet);
  ShowWindow(page.GetHwnd(), SW_SHOW);
  // The script runs inside the dialog that the click below opens. It names the font and picks the
  // symbology row whose item data equals code, so the row is chosen by code rather than list
  // position and works in either UI language.
  kov::ui::SetModalScript([&](HWND dlg) {
    SetDlgItemTextW(dlg, CDocDialog_BarCode::kName, name);
    HWND list = GetDlgItem(dlg, CDocDialog_BarCode::kSymbology);
    kov::ui::PickItem(list, IndexOfData(list, code));
    kov::ui::Click(GetDlgItem(dlg, CDocDialog_BarCode::kOk));
  });
  kov::ui::Click(GetDlgItem(page.GetHwnd(), 1194));
  // Clearing the script after the click keeps it from driving a later dialog in the same fixture.
  kov::ui::SetModalScript(nullptr);
  DestroyWindow(page.GetHwnd());
}

void NewCommandFont(FontsFixture& fx) {
  CDocPage_CMD page(*fx.Context());
  page.Create(fx.sheet);
  ShowWindow(page.GetHwnd(), SW_SHOW);
  kov::ui::SetModalScript([&](HWND dlg) {
    SetDlgItemTextW(dlg, CDocDialog_CMD::kName, u"MyCmd");
    // Start and end modes are both picked at list index 2; the hand-written record below gives
    // both prefix and postfix types as 2.
    kov::ui::PickItem(GetDlgItem(dlg, CDocDialog_CMD::kStartMode), 2);
    kov::ui::TypeText(GetDlgItem(dlg, CDocDialog_CMD::kStartData), u"Q");
    // Moving the caret to the start before the menu choice puts the inserted escape ahead of the
    // typed Q, so the stored prefix reads <\x02>Q, as the check on PIDX_strCMDPrefixData expects.
    SendDlgItemMessageW(dlg, CDocDialog_CMD::kStartData, EM_SETSEL, 0, 0);
    // The menu script answers the button's popup with one fixed command id.
    kov::ui::SetMenuScript([](const kov::ui::MenuCall&) { return 40003u; });  // 02 <STX>
    kov::ui::Click(GetDlgItem(dlg, CDocDialog_CMD::kStartButton));
    kov::ui::PickItem(GetDlgItem(dlg, CDocDialog_CMD::kEndMode), 2);
    kov::ui::TypeText(GetDlgItem(dlg, CDocDialog_CMD::kEndData), u"R");
    // Enter in the end data, after R, adds the CR escape, giving the stored postfix R<\x0D>.
    kov::ui::PressKey(VK_RETURN);
    kov::ui::Click(GetDlgItem(dlg, CDocDialog_CMD::kOk));
  });
  // Control 1270 opens the dialog that the modal script above drives.
  kov::ui::Click(GetDlgItem(page.GetHwnd(), 1270));
  kov::ui::SetModalScript(nullptr);
  DestroyWindow(page.GetHwnd());
}

void DocumentStartCommand(FontsFixture& fx) {
  CDocPage_Custom_KOVZ page(*fx.Context());
  page.Create(fx.sheet);
  ShowWindow(page.GetHwnd(), SW_SHOW);
  // This page is edited in place, with no dialog or modal script; mode index 2 matches
  // PIDX_bDocStart=2 in the hand-written settings.
  kov::ui::PickItem(GetDlgItem(page.GetHwnd(), CDocPage_Custom_KOVZ::kStartMode), 2);
  kov::ui::TypeText(GetDlgItem(page.GetHwnd(), CDocPage_Custom_KOVZ::kStartText), u"S");
  kov::ui::SetMenuScript([](const kov::ui::MenuCall&) { return 40028u; });  // 1B <ESC>
  // The caret stays after the typed S, so the ESC the menu inserts follows it: S<\x1B>.
  kov::ui::Click(GetDlgItem(page.GetHwnd(), CDocPage_Custom_KOVZ::kStartButton));
  DestroyWindow(page.GetHwnd());
}

// Builds the [Settings] lines of one barcode font record, each field name followed by [index].
// Name, type, check digit and ratio come from the caller; the rest are fixed defaults.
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
    // Splits each entry at '=' to insert the index: with index 1, PIDX_bRotation=0 becomes
    // PIDX_bRotation[1]=0.
    s += f.substr(0, f.find('=')) + i + f.substr(f.find('=')) + "\n";
  }
  // KOVZ records end with the four DataMatrix fields at 0 and ECC 5; other records carry
  // PIDX_bPDF417Truncate instead.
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
    // UI languages 1 and 0, named en and zh in failure messages.
    for (int language : {1, 0}) {
      const std::string model = std::string("TLX-R102(") + m.model + ")";
      // The fixture starts with no barcode or command fonts, so the two barcode fonts added here
      // make the count exactly 2.
      FontsFixture fx(U(model), true, language);
      NewBarcodeFont(fx, u"MyQR", m.qr);
      NewBarcodeFont(fx, u"MyCode", m.code128);
      NewCommandFont(fx);
      DocumentStartCommand(fx);
      ASSERT_EQ(Read<BYTE>(fx.Printer(), PIDX_bBarCodeFontNumber), 2);
      // Escapes are stored as text: <\x02>Q is seven characters, the length the hand-written
      // record gives PIDX_wCMDPrefixDataLength.
      ASSERT_EQ(ReadBytes(fx.Printer(), PIDX_strCMDPrefixData, 524), "<\\x02>Q");
      ASSERT_EQ(ReadBytes(fx.Printer(), PIDX_strCMDPostfixData, 524), "R<\\x0D>");
      ASSERT_EQ(ReadBytes(fx.Printer(), PIDX_cDocStartCommand, 512), "S<\\x1B>");

      const std::string head = "[Printer]\nDriver=" + model +
                               "\n[Document]\nPaperWidthMm=80\nPaperLengthMm=60\n";
      // Each text line names its font after #: the two barcode fonts and the command font.
      const std::string page = "[Page1]\nText1=20,40,30,#MyQR,HELLO\nText2=20,200,30,#MyCode,12345\n"
                               "Text3=20,300,20,#MyCmd,^XX\n";
      // A copy of the bound DEVMODE the pages wrote into, passed as the stored DEVMODE.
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
      // The same job, with the fonts written as [Settings] and no stored DEVMODE; the two streams
      // must match byte for byte.
      const std::string byHand = Stream(head + settings + page, {});
      const std::string where = std::string(m.model) + (language == 1 ? " en" : " zh");
      EXPECT_EQ(fromPages, byHand) << where;
      // The escape arrives as the raw 0x02 byte before Q.
      EXPECT_NE(fromPages.find("\x02Q"), std::string::npos) << where;
      if (kovz) {
        // rfind at 0 tests that the stream begins with S followed by ESC.
        EXPECT_EQ(fromPages.rfind("S\x1B", 0), 0u) << where << ": the document-start command comes first";
        EXPECT_NE(fromPages.find("^BQ"), std::string::npos) << where;
        EXPECT_NE(fromPages.find("^BC"), std::string::npos) << where;
        EXPECT_NE(fromPages.find("HELLO"), std::string::npos) << where;
        EXPECT_NE(fromPages.find("12345"), std::string::npos) << where;
        // The command font wraps the text: STX Q, then the text ^XX, then R and CR.
        EXPECT_NE(fromPages.find("\x02Q^XXR\r"), std::string::npos) << where << ": prefix, text, postfix";
      } else {
        // KOVA ends each command and prefix with a CR of its own.
        EXPECT_NE(fromPages.find("\rS\x1B\r"), std::string::npos) << where;
        // Here the prefix gets a CR after Q, and the postfix's own CR is followed by another.
        EXPECT_NE(fromPages.find("\x02Q\r^XXR\r\r"), std::string::npos) << where;
        EXPECT_NE(fromPages.find("MA,HELLO"), std::string::npos) << where;
      }
    }
  }
}

}  // namespace

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The field that carries data: from the end of the field or record before it
// to the end of its own.
std::string Field(const std::string& stream, const std::string& data) {
  const std::size_t at = stream.find(data);
  // A missing field yields a marker naming the data, which then shows in the failure message.
  if (at == std::string::npos) return "(no field with " + data + ")";
  // Start is whichever comes later: just past the last ^FS before the data, or just past the last
  // CR before it. With neither, start is the beginning of the stream.
  const std::size_t fs = stream.rfind("^FS", at), cr = stream.rfind('\r', at);
  std::size_t start = 0;
  if (fs != std::string::npos) start = fs + 3;
  if (cr != std::string::npos && cr + 1 > start) start = cr + 1;
  // End is the earlier of the first ^FS after the data, which is kept, and the first CR after it,
  // which is dropped. For A^FSB^FDHELLO^FS\rC and HELLO, start is 4 and end is 16, giving
  // B^FDHELLO^FS.
  std::size_t end = std::min(stream.find("^FS", at) + 3, stream.find('\r', at));
  return stream.substr(start, end - start);
}

// The same fonts and commands defined through kovui's scripted sheet on a
// kept machine, stored as the user's DEVMODE, then printed by kovprint
// --printer: the barcode fields are the ones the fonts give when written
// out by hand (whose sizes the field tests check), and the command bytes
// arrive decoded.
TEST(FontsEndToEnd, ThroughKovuiScriptsAndKovprintOnThePrinter) {
  // The barcode dialog's symbology is picked by its list text, QR in both languages.
  const struct {
    const char* model;
    const char* qr;
  } models[] = {{"KOVZ", "QR"}, {"KOVA", "QR"}};
  for (const auto& m : models) {
    for (const char* lang : {"en", "zh"}) {
      const bool en = std::string(lang) == "en";
      // mkdtemp fills in the XXXXXX of this writable array and creates the directory, so each run
      // gets a root of its own.
      char tmpl[] = "/tmp/fonts_e2e.XXXXXX";
      const std::string root = mkdtemp(tmpl);
      // kovmachine initialises the root that kovui and kovprint are later pointed at with --root.
      ASSERT_EQ(std::system((std::string(KOVMACHINE_PATH) + " --root " + root + " init >/dev/null 2>&1").c_str()), 0);
      const std::string model = std::string("TLX-R102(") + m.model + ")";
      const std::string script = root + "/define.ini";
      // The script follows the first test's steps and switches tabs by their title in the chosen
      // language. The command steps end with Enter instead of a menu escape, so the printed
      // prefix, postfix and start command carry CR rather than STX or ESC, as the checks below
      // expect.
      std::ofstream(script) << "[Printer]\nName=P\nDriver=" << model
                            << "\n[Sheet]\nKind=document\nHost=explorer.exe\nLanguage=" << lang << "\n"
                            << "[Step1]\ntab=" << (en ? "Barcode Fonts" : "条码字体") << "\n"
                            << "[Step2]\nclick=1194\n[Step3]\ntype=1182,MyQR\n[Step4]\npick=1141," << m.qr
                            << "\n[Step5]\nclick=1244\n"
                            << "[Step6]\nclick=1194\n[Step7]\ntype=1182,MyCode\n[Step8]\npick=1141,CODE128\n"
                            << "[Step9]\nclick=1244\n"
                            << "[Step10]\ntab=" << (en ? "Command Fonts" : "命令字体") << "\n"
                            << "[Step11]\nclick=1270\n[Step12]\ntype=1275,MyCmd\n[Step13]\npick=1277,#2\n"
                            << "[Step14]\ntype=1278,Q\n[Step15]\nkey=Enter\n[Step16]\npick=1281,#2\n"
                            << "[Step17]\ntype=1282,R\n[Step18]\nkey=Enter\n[Step19]\nclick=1314\n"
                            << "[Step20]\ntab=" << (en ? "Custom Commands" : "自定义命令") << "\n"
                            << "[Step21]\npick=1100,#2\n[Step22]\ntype=1102,S\n[Step23]\nkey=Enter\n"
                            << "[Step24]\nok\n";
      const std::string where = std::string(m.model) + " " + lang;
      const std::string transcript = root + "/transcript.txt";
      int rc = std::system((std::string(KOVUI_PATH) + " " + script + " -o " + transcript + " --root " + root +
                            " >/dev/null 2>&1")
                               .c_str());
      // On failure, the transcript kovui wrote is printed.
      ASSERT_EQ(rc, 0) << where << "\n" << ReadFile(transcript);
      const std::string page = "[Page1]\nText1=20,40,30,#MyQR,HELLO\nText2=20,200,30,#MyCode,12345\n"
                               "Text3=20,300,20,#MyCmd,^XX\n";
      std::ofstream(root + "/job.ini") << "[Printer]\nDriver=" << model
                                       << "\n[Document]\nPaperWidthMm=80\nPaperLengthMm=60\n" << page;
      // stderr is kept in err.txt and shown if kovprint fails.
      rc = std::system((std::string(KOVPRINT_PATH) + " --root " + root + " --printer P " + root + "/job.ini -o " +
                        root + "/job.out >/dev/null 2>" + root + "/err.txt")
                           .c_str());
      ASSERT_EQ(rc, 0) << where << ": " << ReadFile(root + "/err.txt");
      const std::string printed = ReadFile(root + "/job.out");

      const bool kovz = std::string(m.model) == "KOVZ";
      // Only the barcode fonts are written by hand, and the page is cut before Text3, since only
      // the two barcode fields are compared.
      const std::string settings = "[Settings]\nPIDX_bBarCodeFontNumber=2\n" +
                                   BarcodeRecord(0, "MyQR", kovz ? 24 : 21, 0, 0, kovz) +
                                   BarcodeRecord(1, "MyCode", kovz ? 10 : 4, 1, 1, kovz);
      const std::string byHand = Stream("[Printer]\nDriver=" + model +
                                            "\n[Document]\nPaperWidthMm=80\nPaperLengthMm=60\n" + settings +
                                            page.substr(0, page.find("Text3")),
                                        {});
      // The whole streams differ by the command bytes, so only the field carrying each data string
      // is compared.
      EXPECT_EQ(Field(printed, "HELLO"), Field(byHand, "HELLO")) << where;
      EXPECT_EQ(Field(printed, "12345"), Field(byHand, "12345")) << where;
      EXPECT_NE(Field(printed, "HELLO").find(kovz ? "^BQ" : "MA,HELLO"), std::string::npos) << where;
      if (kovz) {
        EXPECT_NE(Field(printed, "12345").find("^BC"), std::string::npos) << where;
        // The start command now ends with the CR from the Enter key, so the stream begins with S
        // and CR.
        EXPECT_EQ(printed.rfind("S\r", 0), 0u) << where << ": the document-start command comes first";
        EXPECT_NE(printed.find("Q\r^XXR\r"), std::string::npos) << where << ": prefix, text, postfix";
      } else {
        EXPECT_NE(printed.find("\rS\r\r"), std::string::npos) << where;
        EXPECT_NE(printed.find("Q\r\r^XXR\r\r"), std::string::npos) << where;
      }
      std::error_code ec;
      // The error_code overload keeps a failed removal from throwing.
      std::filesystem::remove_all(root, ec);
    }
  }
}

}  // namespace
