// The KOVA job sequence of CDDIHook_KOVA: document set-up, page start, page
// end with the page's fields in their passes, document end, the custom
// commands with their CR, and the image field closed when the page image
// never came.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "barcode/barcodeuni/hooks/ddi_hook_kova.h"
#include "barcode/barcodeuni/fields/kova_fields.h"
#include "barcode/barcodeuni/page/oem_uni_impl_kova.h"
#include "core/property/pidx.h"
#include "kova_test_support.h"

namespace {

using kova_test::KovaBytes;
using kova_test::KovaPrinter;
using Commands = std::function<void(CCommandSetBase&)>;

// The printer of the one-page edge-case job: everything a setting decides
// written explicitly, every custom command off.
class KovaJob : public KovaPrinter {
 public:
  explicit KovaJob(SHORT orientation = 1) : KovaPrinter(orientation), hook(Pdev()) {
    surface.dhpdev = &devobj;
    Set<BYTE>(PIDX_bErrRePrint, 1);
    Set<BYTE>(PIDX_bThermal, 0);
    Set<BYTE>(PIDX_bPaperType, 2);
    Set<BYTE>(PIDX_bRote180, 0);
    Set<BYTE>(PIDX_bOperationMode, 1);
    Set<double>(PIDX_dbAdjustTearOff, 0.0);
    Set<BYTE>(PIDX_bMirror, 0);
    Set<double>(PIDX_dbAdjustTop, 0.0);
    Set<double>(PIDX_dbAdjustPosition, 0.0);
    Set<DWORD>(PIDX_dwPaperUnit, 1);
    Set<SHORT>(PIDX_iCopies, 1);
    Set<BYTE>(PIDX_bSpeed, 2);
    Set<BYTE>(PIDX_bDarkness, 10);
    Set<BYTE>(PIDX_bReverse, 0);
    for (int mode = PIDX_bDocStart; mode <= PIDX_bPageEnd_Data; ++mode) Set<BYTE>(mode, 0);
  }
  std::string Run(const std::function<void()>& step) {
    ClearSpool();
    step();
    return Spooled();
  }
  SURFOBJ surface{};
  CDDIHook_KOVA hook;
  KovaBytes bytes;
};

const Commands kPageStart = [](CCommandSetBase& cs) {
  cs.SetLabelTop(0.0, 203);
  cs.SetLabelShift(0.0, 203, 0);
  cs.SendSetupCommit();
  cs.SetPaperUnit(1);
  cs.SetPrintQuantity(1, 0, 0, 0, 0, 0);
  cs.SetPrintSpeed('C');
  cs.SetDarkness(10);
  cs.BeginImageField();
};

TEST(KovaJobSequence, DocumentSetUpInItsOrderWithTheTearOffOnlyWhereTheModeStops) {
  KovaJob job;
  const std::string setUp = job.Run([&] { job.hook.OEMStartDoc(&job.surface, nullptr, 1); });
  EXPECT_EQ(setUp, job.bytes([](CCommandSetBase& cs) {
    cs.SendInitSequence();
    cs.SetErrorReprint(1);
    cs.SetMediaType(0, 0, 0);
    cs.SetMediaTracking(2);
    cs.SetPrintOrientation(0);
    cs.SetPrintWidth(812, 0, 0);
    cs.SetLabelLength(1218, 0.0, 0.0, 0, 0);
    cs.SetPrintMode(1, 0, 0, 0);
    cs.SetTearOffAdjust(0.0, 203);
  }));
  EXPECT_EQ(job.Pdev()->m_dwCurPages, 0u);

  // Rewind: the print mode alone. Mirror 1: its command last.
  job.Set<BYTE>(PIDX_bOperationMode, 3);
  job.Set<BYTE>(PIDX_bMirror, 1);
  const std::string rewind = job.Run([&] { job.hook.OEMStartDoc(&job.surface, nullptr, 1); });
  EXPECT_EQ(rewind, job.bytes([](CCommandSetBase& cs) {
    cs.SendInitSequence();
    cs.SetErrorReprint(1);
    cs.SetMediaType(0, 0, 0);
    cs.SetMediaTracking(2);
    cs.SetPrintOrientation(0);
    cs.SetPrintWidth(812, 0, 0);
    cs.SetLabelLength(1218, 0.0, 0.0, 0, 0);
    cs.SetPrintMode(3, 0, 0, 0);
    cs.SetMirrorImage(1);
  }));
}

TEST(KovaJobSequence, PageStartSpeedLetterOrNoneAndTheImageFieldLast) {
  KovaJob job;
  EXPECT_EQ(job.Run([&] { job.hook.OEMStartPage(&job.surface); }), job.bytes(kPageStart));
  EXPECT_EQ(job.Pdev()->m_dwCurPages, 1u);
  EXPECT_EQ(job.Pdev()->m_lHeight, kKovaImageRowsPending);

  job.Set<BYTE>(PIDX_bSpeed, 255);  // the printer's own speed: no record
  job.Set<BYTE>(PIDX_bDarkness, 255);
  const std::string own = job.Run([&] { job.hook.OEMStartPage(&job.surface); });
  job.Set<BYTE>(PIDX_bSpeed, 0);
  const std::string slowest = job.Run([&] { job.hook.OEMStartPage(&job.surface); });
  EXPECT_EQ(own, job.bytes([](CCommandSetBase& cs) {
    cs.SetLabelTop(0.0, 203);
    cs.SetLabelShift(0.0, 203, 0);
    cs.SendSetupCommit();
    cs.SetPaperUnit(1);
    cs.SetPrintQuantity(1, 0, 0, 0, 0, 0);
    cs.BeginImageField();
  }));
  EXPECT_NE(slowest.find(job.bytes([](CCommandSetBase& cs) { cs.SetPrintSpeed('A'); })),
            std::string::npos);
  EXPECT_EQ(job.Pdev()->m_dwCurPages, 3u);
}

TEST(KovaJobSequence, PageEndClosesAnImageFieldThePageImageNeverFilled) {
  KovaJob job;
  job.Run([&] { job.hook.OEMStartPage(&job.surface); });
  // No ImageProcessing this page (no Rastrum, a failed halftone): the rows
  // end here, before the label end, so "E" is not read as image data.
  EXPECT_EQ(job.Run([&] { job.hook.OEMSendPage(&job.surface); }),
            "\x0D" + job.bytes([](CCommandSetBase& cs) { cs.RecallPageGraphic(); }));

  // With the page image written, the page end adds nothing to it; the
  // reverse box comes before the label end.
  job.Set<BYTE>(PIDX_bReverse, 1);
  job.Run([&] { job.hook.OEMStartPage(&job.surface); });
  job.Pdev()->m_lHeight = 50;
  EXPECT_EQ(job.Run([&] { job.hook.OEMSendPage(&job.surface); }),
            job.bytes([](CCommandSetBase& cs) {
              cs.SetLabelReverse(1, 812, 1218);
              cs.RecallPageGraphic();
            }));
}

TEST(KovaJobSequence, CustomCommandsEndWithACarriageReturnAndModeZeroSendsNothing) {
  KovaJob job;
  job.Set<BYTE>(PIDX_bDocStart, 2);
  job.SetText(PIDX_cDocStartCommand, "A<\\x1B>B");
  job.Set<WORD>(PIDX_wDocStartCommandLength, 8);
  job.Set<BYTE>(PIDX_bDocStart_Data, 2);  // length 0: the CR alone
  job.Set<WORD>(PIDX_wDocStartCommandLength_Data, 0);
  job.Set<BYTE>(PIDX_bPageStart_Data, 2);
  job.SetText(PIDX_cPageStartCommand_Data, "X");
  job.Set<WORD>(PIDX_wPageStartCommandLength_Data, 1);
  job.Set<BYTE>(PIDX_bPageEnd, 1);  // a file that does not exist: its CR alone
  job.SetText(PIDX_cPageEndCommand, "C:\\missing\\command.txt");

  EXPECT_EQ(job.Run([&] { job.hook.OEMStartDoc(&job.surface, nullptr, 1); }),
            job.bytes([](CCommandSetBase& cs) {
              cs.SendInitSequence();
              cs.SetErrorReprint(1);
              cs.Write("A\x1B" "B\r", 4);
              cs.SetMediaType(0, 0, 0);
              cs.SetMediaTracking(2);
              cs.SetPrintOrientation(0);
              cs.SetPrintWidth(812, 0, 0);
              cs.SetLabelLength(1218, 0.0, 0.0, 0, 0);
              cs.SetPrintMode(1, 0, 0, 0);
              cs.SetTearOffAdjust(0.0, 203);
              cs.Write("\r", 1);
            }));
  EXPECT_EQ(job.Run([&] { job.hook.OEMStartPage(&job.surface); }),
            job.bytes([](CCommandSetBase& cs) {
              cs.SetLabelTop(0.0, 203);
              cs.SetLabelShift(0.0, 203, 0);
              cs.SendSetupCommit();
              cs.Write("X\r", 2);  // inside the label format, right after its opening
              cs.SetPaperUnit(1);
              cs.SetPrintQuantity(1, 0, 0, 0, 0, 0);
              cs.SetPrintSpeed('C');
              cs.SetDarkness(10);
              cs.BeginImageField();
            }));
  job.Pdev()->m_lHeight = 0;
  EXPECT_EQ(job.Run([&] { job.hook.OEMSendPage(&job.surface); }),
            job.bytes([](CCommandSetBase& cs) {
              cs.RecallPageGraphic();
              cs.Write("\r", 1);
            }));
}

TEST(KovaJobSequence, DocumentEndFeedsAfterTheJobOnlyInAnEnabledUnconfirmedMode) {
  const Commands jobEnd = [](CCommandSetBase& cs) { cs.SendJobEnd(); };
  const struct {
    BYTE mode;
    BYTE flags;
    DWORD tearFeed;
    Commands expected;
  } cases[] = {
      /* 0*/ {4, 127, 136,
              [](CCommandSetBase& cs) {
                cs.SetFeedAfterJobMm(0.0, 136, 203);
                cs.SendJobEnd();
              }},
      /* 1*/ {4, 127, 1000, jobEnd},  // 1000: the model feeds nothing
      /* 2*/ {5, 87, 136, jobEnd},    // bit 7 clear
      /* 3*/ {1, 255, 136, jobEnd},
  };
  for (size_t row = 0; row < std::size(cases); ++row) {
    KovaJob job;
    job.Set<BYTE>(PIDX_bOperationMode, cases[row].mode);
    job.Set<BYTE>(PIDX_bUnconfirmedModeFlags, cases[row].flags);
    job.Set<DWORD>(PIDX_dwTearOffUnconfirmedFeed, cases[row].tearFeed);
    job.Set<DWORD>(PIDX_dwPeelOffUnconfirmedFeed, cases[row].tearFeed);
    EXPECT_EQ(job.Run([&] { job.hook.OEMEndDoc(&job.surface, 0); }), job.bytes(cases[row].expected))
        << "row " << row;
  }
  KovaJob mirrored;
  mirrored.Set<BYTE>(PIDX_bMirror, 1);
  EXPECT_EQ(mirrored.Run([&] { mirrored.hook.OEMEndDoc(&mirrored.surface, 0); }),
            mirrored.bytes([](CCommandSetBase& cs) {
              cs.SetMirrorImage(1);
              cs.SendJobEnd();
            }));
}

// Draws a run of `text` in face `face` with the box left, top, right, bottom.
BOOL Draw(KovaJob& job, ULONG face, LONG left, LONG top, LONG right, LONG bottom,
          const std::u16string& text) {
  std::u16string chars = text;
  STROBJ str{};
  str.cGlyphs = static_cast<ULONG>(chars.size());
  str.pwszOrg = chars.data();
  str.rclBkGround = {left, top, right, bottom};
  FONTOBJ font{};
  font.iFace = face;
  font.flFontType = DEVICE_FONTTYPE;
  return job.hook.OEMTextOut(&job.surface, &str, &font, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, 0);
}

TEST(KovaJobSequence, PageEndSendsCommandFontsTextAndBarcodeFieldsInTheirPasses) {
  KovaJob job;
  ASSERT_GE(job.oem->m_pPrinter->AddCMDFont(), 0);
  job.Set<BYTE>(PIDX_bCMDPosition, 0);
  job.Set<BYTE>(PIDX_bCMDPrefixType, 2);
  job.SetText(PIDX_strCMDPrefixData, "<\\x02>P");
  job.Set<WORD>(PIDX_wCMDPrefixDataLength, 7);
  job.Set<BYTE>(PIDX_bCMDPostfixType, 0);
  job.Set<BYTE>(PIDX_bBarcodeType, 0);  // CODE39 Regular
  job.Set<BYTE>(PIDX_bHumanReadable, 0);
  job.Set<BYTE>(PIDX_bRotation, 0);
  job.Set<BYTE>(PIDX_bFontHeight, 1);
  job.Set<BYTE>(PIDX_bXDimensions, 0);
  job.Set<BYTE>(PIDX_bRatio, 0);
  job.Set<BYTE>(PIDX_bCheckDigit, 0);

  job.Run([&] { job.hook.OEMStartPage(&job.surface); });
  const CDeviceFontStore& store = job.hook.Store();
  ASSERT_EQ(store.DeviceFontNumber, 136u);
  ASSERT_GE(store.BarCodeFontNumber, 1u);
  ASSERT_GE(store.CMDFontNumber, 1u);
  const ULONG barcodeFace = store.DeviceFontNumber + 1;
  const ULONG commandFace = store.DeviceFontNumber + store.BarCodeFontNumber + 1;

  // Drawn out of pass order: barcode, resident text in two runs, command.
  ASSERT_TRUE(Draw(job, barcodeFace, 20, 500, 120, 580, u"AB"));
  ASSERT_TRUE(Draw(job, 1, 40, 100, 60, 136, u"Hi"));
  ASSERT_TRUE(Draw(job, 1, 60, 100, 80, 136, u" you"));
  ASSERT_TRUE(Draw(job, commandFace, 0, 0, 10, 10, u"RAW"));
  job.Pdev()->m_lHeight = 10;  // the page image came

  EXPECT_EQ(job.Run([&] { job.hook.OEMSendPage(&job.surface); }),
            job.bytes([](CCommandSetBase& cs) {
              cs.Write("\x02P\rRAW\r", 7);
              // Font 1 (group 0, base 12), box 100..136: baseline 136, size 3.
              cs.SendTextField(40, 1218 - 136, 0, '1', 3, 3, 6, "Hi you");
              // Bars 80 high, anchored at the box bottom.
              cs.SendBarcode1D(0, 20, 1218 - 580, 1, 2.0, 80, 0, 0, 2, "AB", 0);
              cs.RecallPageGraphic();
            }));
}

// Resident text stands on its font group's base height: a box twice the
// base high, ending at row 300, gives every group magnification 2 and the
// baseline 300 (row 1218 - 300 of the label). Groups 9 to 16 are font 9
// with the group minus 9 as the size field.
TEST(KovaJobSequence, ResidentTextOfEachFontGroupStandsOnItsGroupsBase) {
  const struct {
    ULONG face;
    LONG base;
    const char* record;
  } rows[] = {
      /* 0*/ {1, 12, "1022000" "0918" "0040" "Hi\r"},
      /* 1*/ {9, 18, "1122000" "0918" "0040" "Hi\r"},
      /* 2*/ {17, 29, "1222000" "0918" "0040" "Hi\r"},
      /* 3*/ {25, 37, "1322000" "0918" "0040" "Hi\r"},
      /* 4*/ {33, 45, "1422000" "0918" "0040" "Hi\r"},
      /* 5*/ {41, 61, "1522000" "0918" "0040" "Hi\r"},
      /* 6*/ {49, 69, "1622000" "0918" "0040" "Hi\r"},
      /* 7*/ {57, 37, "1722000" "0918" "0040" "Hi\r"},
      /* 8*/ {65, 33, "1822000" "0918" "0040" "Hi\r"},
      /* 9*/ {73, 52, "1922000" "0918" "0040" "Hi\r"},
      /*10*/ {136, 52, "1922007" "0918" "0040" "Hi\r"},
  };
  for (size_t row = 0; row < std::size(rows); ++row) {
    KovaJob job;
    job.Run([&] { job.hook.OEMStartPage(&job.surface); });
    ASSERT_TRUE(Draw(job, rows[row].face, 40, 300 - 2 * rows[row].base, 80, 300, u"Hi")) << "row " << row;
    job.Pdev()->m_lHeight = 10;  // the page image came
    EXPECT_EQ(job.Run([&] { job.hook.OEMSendPage(&job.surface); }),
              rows[row].record + job.bytes([](CCommandSetBase& cs) { cs.RecallPageGraphic(); }))
        << "row " << row << ": face " << rows[row].face;
  }
}

}  // namespace

namespace {

// A KOVA command-font prefix of mode 1 or 2 always ends with a CR, also when
// its bytes could not be sent (a missing file); other modes send neither.
TEST(KovaJobSequence, CommandFontPrefixOfModeOneOrTwoAlwaysEndsWithACarriageReturn) {
  struct Row {
    BYTE mode;
    const char* text;
    WORD length;
    std::string expected;
  } rows[] = {
      /* 0*/ {1, "C:\\missing\\prefix.txt", 0, std::string("\rRAW\r")},
      /* 1*/ {2, "<\\x02>P", 7, std::string("\x02P\rRAW\r")},
      /* 2*/ {2, "", 0, std::string("\rRAW\r")},  // an empty text is still sent
      /* 3*/ {0, "P", 1, std::string("RAW\r")},
      /* 4*/ {3, "P", 1, std::string("RAW\r")},   // an unknown mode sends nothing
  };
  for (size_t row = 0; row < std::size(rows); ++row) {
    KovaJob job;
    ASSERT_GE(job.oem->m_pPrinter->AddCMDFont(), 0);
    job.Set<BYTE>(PIDX_bCMDPosition, 0);
    job.Set<BYTE>(PIDX_bCMDPrefixType, rows[row].mode);
    job.SetText(PIDX_strCMDPrefixData, rows[row].text);
    job.Set<WORD>(PIDX_wCMDPrefixDataLength, rows[row].length);
    job.Set<BYTE>(PIDX_bCMDPostfixType, 0);
    job.Run([&] { job.hook.OEMStartPage(&job.surface); });
    const CDeviceFontStore& store = job.hook.Store();
    const ULONG commandFace = store.DeviceFontNumber + store.BarCodeFontNumber + 1;
    ASSERT_TRUE(Draw(job, commandFace, 0, 0, 10, 10, u"RAW")) << "row " << row;
    job.Pdev()->m_lHeight = 10;
    const std::string& expected = rows[row].expected;
    EXPECT_EQ(job.Run([&] { job.hook.OEMSendPage(&job.surface); }),
              job.bytes([&](CCommandSetBase& cs) {
                cs.Write(expected.data(), static_cast<DWORD>(expected.size()));
                cs.RecallPageGraphic();
              }))
        << "row " << row;
  }
}

}  // namespace
