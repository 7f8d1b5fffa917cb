// KOVZ command bytes: every operation of CCommandSet_KOVZ and its DGK and HVN
// variants, the range boundaries, the print-mode and print-quantity rules and
// every symbology.
#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

#include "tests/command/command_test_support.h"

using namespace std::string_literals;

namespace {

// Short aliases for the three command-set kinds keep the table rows narrow; Z is the base KOVZ
// set, DGK and HVN its variants.
constexpr SetKind Z = SetKind::kKovz;
constexpr SetKind DGK = SetKind::kKovzDgk;
constexpr SetKind HVN = SetKind::kKovzHvn;
// NaN compares false with both bounds of any range, so a check of the form "refuse if below or
// above" would let it pass; the NaN rows expect it refused with nothing written.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each row makes one call on a fresh set of the given kind and expects both its result code and
// the exact bytes of a single write, or no write at all.
TEST(KovzCommands, WriteTheirExactBytesInOneWrite) {
  // E marks a refused argument; every E row also expects kNoWrite, so a refused call must write
  // nothing, not even a partial command.
  const int E = kOutOfRange;
  // Worked values for the millimetre rows: SetLabelTop(10.0, 203) gives 10 * 203 / 25.4 = 79.92,
  // truncated to 79 and padded to three digits as "^LT079"; -2.5 at 300 dpi gives -29.5, truncated
  // toward zero to "-029"; SetLabelShift(106.0, 203) gives 847.16, so "^LS847", unpadded; 1.0 at
  // 300 gives 11.81, so "^LS11". The box width 100 at 203 dpi gives 799.2, written as 799. In
  // SetPrintMode, mode 4 is the cutter, and the second and third arguments are the group and the
  // page.
  const std::vector<CommandCase> table = {
      CMD(Z, SendInitSequence(), 0, HexBytes("10 43 54 7E 7E 43 44 2C 7E 43 43 5E 7E 43 54 7E")),
      CMD(Z, SendFormatDelimiter(0), 0, "^XA"),
      CMD(Z, SendFormatDelimiter(1), 0, "^XZ"),
      CMD(Z, SendFormatDelimiter(2), kNotSupported, kNoWrite),
      CMD(Z, SendFormatDelimiter(255), kNotSupported, kNoWrite),
      CMD(Z, SendLabelHome(), 0, "^LH0,0"),
      CMD(Z, SendFieldOrigin(12, -3), 0, "^FO12,-3"),
      CMD(Z, SendFieldTypeset(0, 7), 0, "^FT0,7"),
      // media tracking and type
      CMD(Z, SetMediaTracking(0), 0, "^MNN"),
      CMD(Z, SetMediaTracking(1), 0, "^MNM"),
      CMD(Z, SetMediaTracking(2), 0, "^MNW"),
      CMD(Z, SetMediaTracking(3), E, kNoWrite),
      CMD(Z, SetMediaType(0, 5, 6), 0, "^MTT"),
      CMD(Z, SetMediaType(1, 0, 0), 0, "^MTD"),
      CMD(Z, SetMediaType(2, 0, 0), E, kNoWrite),
      // print mode letters
      CMD(Z, SetPrintMode(0, 1, 1, 1), 0, "^MMT"),
      CMD(Z, SetPrintMode(1, 1, 1, 1), 0, "^MMP"),
      CMD(Z, SetPrintMode(2, 1, 1, 1), 0, "^MMR"),
      CMD(Z, SetPrintMode(3, 1, 1, 1), 0, "^MMA"),
      CMD(Z, SetPrintMode(5, 1, 1, 1), 0, "^MMD"),
      CMD(Z, SetPrintMode(6, 1, 1, 1), 0, "^MMF"),
      CMD(Z, SetPrintMode(9, 1, 1, 1), 0, "^MMK"),
      CMD(Z, SetPrintMode(7, 1, 1, 1), E, kNoWrite),
      CMD(Z, SetPrintMode(8, 1, 1, 1), E, kNoWrite),
      CMD(Z, SetPrintMode(10, 1, 1, 1), E, kNoWrite),
      CMD(Z, SetPrintMode(255, 1, 1, 1), E, kNoWrite),
      // cutter: one copy cuts every group-th page only; copies always cut
      CMD(Z, SetPrintMode(4, 3, 6, 1), 0, "^MMC"),
      CMD(Z, SetPrintMode(4, 3, 7, 1), 0, "^MMT"),
      CMD(Z, SetPrintMode(4, 3, 7, 0), 0, "^MMT"),
      CMD(Z, SetPrintMode(4, 3, 0, 0), 0, "^MMC"),
      CMD(Z, SetPrintMode(4, 3, 7, 2), 0, "^MMC"),
      CMD(Z, SetPrintMode(4, 1, 7, 1), 0, "^MMC"),
      // cutter group 0 cannot be divided by: refused where it would be
      CMD(Z, SetPrintMode(4, 0, 7, 1), E, kNoWrite),
      CMD(Z, SetPrintMode(4, 0, 7, 2), 0, "^MMC"),
      CMD(Z, SetPrintMode(0, 0, 7, 1), 0, "^MMT"),
      // switches
      CMD(Z, SetPrintOrientation(0), 0, "^PON"),
      CMD(Z, SetPrintOrientation(1), 0, "^POI"),
      CMD(Z, SetPrintOrientation(2), E, kNoWrite),
      CMD(Z, SetLabelReverse(1, 800, 600), 0, "^LRY"),
      CMD(Z, SetLabelReverse(0, 0, 0), 0, "^LRN"),
      CMD(Z, SetLabelReverse(2, 0, 0), E, kNoWrite),
      CMD(Z, SetMirrorImage(1), 0, "^PMY"),
      CMD(Z, SetMirrorImage(0), 0, "^PMN"),
      CMD(Z, SetMirrorImage(2), E, kNoWrite),
      // speed: 2..14; the HVN variant adds 18 as speed 1
      CMD(Z, SetPrintSpeed(0), E, kNoWrite),
      CMD(Z, SetPrintSpeed(1), E, kNoWrite),
      CMD(Z, SetPrintSpeed(2), 0, "^PR2,2"),
      CMD(Z, SetPrintSpeed(14), 0, "^PR14,14"),
      CMD(Z, SetPrintSpeed(15), E, kNoWrite),
      CMD(Z, SetPrintSpeed(18), E, kNoWrite),
      CMD(DGK, SetPrintSpeed(18), E, kNoWrite),
      CMD(HVN, SetPrintSpeed(18), 0, "^PR1,1"),
      CMD(HVN, SetPrintSpeed(1), E, kNoWrite),
      CMD(HVN, SetPrintSpeed(2), 0, "^PR2,2"),
      CMD(HVN, SetPrintSpeed(14), 0, "^PR14,14"),
      CMD(HVN, SetPrintSpeed(15), E, kNoWrite),
      CMD(HVN, SetPrintSpeed(17), E, kNoWrite),
      CMD(HVN, SetPrintSpeed(19), E, kNoWrite),
      CMD(Z, SetDarkness(0), 0, "~SD0"),
      CMD(Z, SetDarkness(30), 0, "~SD30"),
      CMD(Z, SetDarkness(31), E, kNoWrite),
      CMD(Z, SetBackfeed(0), 0, "~JSO"),
      CMD(Z, SetBackfeed(1), 0, "~JSB"),
      CMD(Z, SetBackfeed(2), 0, "~JSN"),
      CMD(Z, SetBackfeed(3), 0, "~JSA"),
      CMD(Z, SetBackfeed(4), E, kNoWrite),
      CMD(Z, SendPause(1), 0, "^XA^PP^XZ"),
      CMD(Z, SendPause(0), 0, kNoWrite),
      CMD(Z, SendPause(2), 0, kNoWrite),
      CMD(Z, SelectCharacterSet(), 0, "^CI0"),
      CMD(Z, SetDotsPerMillimeter(), 0, "^JMA"),
      // top and tear-off: -10..10 mm, dots truncated toward zero
      CMD(Z, SetLabelTop(10.0, 203), 0, "^LT079"),
      CMD(Z, SetLabelTop(10.01, 203), E, kNoWrite),
      CMD(Z, SetLabelTop(-10.0, 203), 0, "^LT-079"),
      CMD(Z, SetLabelTop(-10.01, 203), E, kNoWrite),
      CMD(Z, SetLabelTop(0.0, 203), 0, "^LT000"),
      CMD(Z, SetLabelTop(-2.5, 300), 0, "^LT-029"),
      CMD(Z, SetLabelTop(5.0, 203), 0, "^LT039"),
      CMD(Z, SetLabelTop(10.0, 600), 0, "^LT236"),
      CMD(Z, SetLabelTop(kNaN, 203), E, kNoWrite),
      CMD(Z, SetTearOffAdjust(10.0, 203), 0, "~TA079"),
      CMD(Z, SetTearOffAdjust(-2.5, 300), 0, "~TA-029"),
      CMD(Z, SetTearOffAdjust(0.0, 300), 0, "~TA000"),
      CMD(Z, SetTearOffAdjust(10.01, 203), E, kNoWrite),
      CMD(Z, SetTearOffAdjust(-10.01, 203), E, kNoWrite),
      CMD(Z, SetTearOffAdjust(kNaN, 203), E, kNoWrite),
      // left shift: -106..106 mm, signed through %d
      CMD(Z, SetLabelShift(-106.0, 203, 0), 0, "^LS-847"),
      CMD(Z, SetLabelShift(106.0, 203, 0), 0, "^LS847"),
      CMD(Z, SetLabelShift(0.0, 203, 0), 0, "^LS0"),
      CMD(Z, SetLabelShift(1.0, 300, 0), 0, "^LS11"),
      CMD(Z, SetLabelShift(106.5, 203, 0), E, kNoWrite),
      CMD(Z, SetLabelShift(-106.5, 203, 0), E, kNoWrite),
      CMD(Z, SetLabelShift(kNaN, 203, 0), E, kNoWrite),
      // dots that do not fit an int are refused, not converted
      CMD(Z, SetLabelShift(106.0, 0xFFFFFFFF, 0), E, kNoWrite),
      CMD(Z, SetPrintWidth(832, 1, 2), 0, "^PW832"),
      CMD(Z, SetLabelLength(50, 1.0, 2.0, 3, 4), 0, "^LL0050"),
      CMD(Z, SetLabelLength(1218, 0, 0, 0, 0), 0, "^LL1218"),
      CMD(Z, SetLabelLength(12345, 0, 0, 0, 0), 0, "^LL12345"),
      // reverse box: width scaled by dpi / 25.4, half of it as thickness
      CMD(Z, SendGraphicBox(100, 800, 203), 0, "^GB799,800,400"),
      CMD(Z, SendGraphicBox(104, 1218, 300), 0, "^GB1228,1218,614"),
      CMD(Z, SendGraphicBox(0, 5, 203), 0, "^GB0,5,0"),
      // page graphic header: inline compressed or stored as 000.GRF
      CMD(Z, SendGraphicHeader(1000, 10, 350, 0), 0, "~DG000.GRF,1000,10,"),
      CMD(Z, SendGraphicHeader(1000, 10, 350, 1), 0, "^GFA,1000,1000,10,:Z64:"),
      CMD(Z, SendGraphicHeader(1000, 10, 350, 255), 0, "^GFA,1000,1000,10,:Z64:"),
      CMD(HVN, SendGraphicHeader(1000, 10, 350, 0), 0, "~DG000.GRF,1000,10,"),
      CMD(DGK, SendGraphicHeader(1000, 10, 350, 0), 0, "~DGK000.GRF,350,1000,10,"),
      CMD(DGK, SendGraphicHeader(1000, 10, 350, 1), 0, "^GFA,1000,1000,10,:Z64:"),
      CMD(Z, DeleteStoredGraphic(), 0, "^XA^ID000.GRF^FS^XZ"),
      CMD(Z, SendSetupCommit(), 0, "^JUS"),
      CMD(Z, RecallPageGraphic(), 0, "^XG000.GRF,1,1^FS"),
      CMD(Z, SendFieldSeparator(), 0, "^FS"),
      // text fields: data verbatim, zero bytes included
      CMD(Z, SendTextField(10, 40, '0', 'N', 20, 30, 5, "HELLO"), 0,
          "^FT10,40^A0N,30,20^FH\\^FDHELLO^FS"),
      CMD(Z, SendTextField(10, 40, 'S', 'B', 20, 30, 5, "HELLO"), 0,
          "^FT10,40^GSB,30,20^FH\\^FDHELLO^FS"),
      CMD(Z, SendTextField(-1, 2, 'D', 'N', 3, 4, 3, "a\0b"), 0,
          "^FT-1,2^ADN,4,3^FH\\^FDa\0b^FS"s),
      CMD(Z, SendTextField(1, 2, '0', 'N', 3, 4, 0, nullptr), 0, "^FT1,2^A0N,4,3^FH\\^FD^FS"),
      CMD(Z, SendTextField(1, 2, '0', 'N', 3, 4, 2, nullptr), kMissingPointer, kNoWrite),
      // a zero byte where a letter stands would cut the command short
      CMD(Z, SendTextField(1, 2, '0', 0, 3, 4, 1, "x"), E, kNoWrite),
      CMD(Z, SendTextField(1, 2, 0, 'N', 3, 4, 1, "x"), E, kNoWrite),
      // barcode rotation letters and human-readable flags
      CMD(Z, SendBarcode1D(0, 1, 2, 3, 3.0, 40, 0, 1, 2, "12", 0), 0,
          "^BY3,3.0,40^FT1,2^BEN,,Y,N^FD12^FS"),
      CMD(Z, SendBarcode1D(0, 1, 2, 3, 3.0, 40, 1, 1, 2, "12", 0), 0,
          "^BY3,3.0,40^FT1,2^BEB,,Y,N^FD12^FS"),
      CMD(Z, SendBarcode1D(0, 1, 2, 3, 3.0, 40, 2, 2, 2, "12", 0), 0,
          "^BY3,3.0,40^FT1,2^BEI,,Y,Y^FD12^FS"),
      CMD(Z, SendBarcode1D(0, 1, 2, 3, 3.0, 40, 3, 3, 2, "12", 0), 0,
          "^BY3,3.0,40^FT1,2^BER,,N,N^FD12^FS"),
      CMD(Z, SendBarcode1D(0, 1, 2, 3, 3.0, 40, 4, 255, 2, "12", 0), 0,
          "^BY3,3.0,40^FT1,2^BEN,,N,N^FD12^FS"),
      CMD(Z, SendBarcode1D(19, 1, 2, 3, 3.0, 40, 3, 2, 2, "12", 0), 0,
          "^BY3,3.0,40^FT1,2^BMN,A,,Y,Y^FD12^FS"),
      CMD(Z, SendBarcode1D(11, 1, 2, 3, 3.0, 40, 2, 2, 2, "12", 0), 0,
          "^BY3^FT1,2^BZI,40,Y,Y^FD12^FS"),
      // the ratio keeps one decimal, printf's rounding
      CMD(Z, SendBarcode1D(15, 1, 2, 2, 2.25, 40, 0, 0, 1, "1", 0), 0,
          "^BY2,2.2,40^FT1,2^BAN,,N,N^FD1^FS"),
      CMD(Z, SendBarcode1D(15, 1, 2, 2, 3.05, 40, 0, 0, 1, "1", 0), 0,
          "^BY2,3.0,40^FT1,2^BAN,,N,N^FD1^FS"),
      CMD(Z, SendBarcode1D(15, 1, 2, 2, 1e6, 40, 0, 0, 1, "1", 0), 0,
          "^BY2,1000000.0,40^FT1,2^BAN,,N,N^FD1^FS"),
      CMD(Z, SendBarcode1D(6, 1, 2, 2, 2.0, 40, 0, 0, 3, "\0\x01\xFF"s.c_str(), 0), 0,
          "^BY2,2.0,40^FT1,2^BCN,,N,N^FD\0\x01\xFF^FS"s),
      CMD(Z, SendBarcode1D(6, 1, 2, 2, 2.0, 40, 0, 0, 3, nullptr, 0), kMissingPointer, kNoWrite),
      // two-dimensional fields
      CMD(Z, SendPDF417(5, 6, 2, 10, 3, 4, 0, 1, 1, 3, "abc"), 0,
          "^BY2,10^FT5,6^B7B,10,3,4,0,N^FH\\^FDabc^FS"),
      CMD(Z, SendPDF417(5, 6, 2, 10, 3, 4, 12, 9, 0, 3, "abc"), 0,
          "^BY2,10^FT5,6^B7N,10,3,4,12,N^FH\\^FDabc^FS"),
      CMD(Z, SendPDF417(5, 6, 2, 10, 3, 4, 0, 1, 1, 3, nullptr), kMissingPointer, kNoWrite),
      CMD(Z, SendDataMatrix(5, 6, 2, 8, 200, 0, 0, 6, 3, "abc"), 0,
          "^BY0,0^FT5,6^BXI,8,200,0,0,6^FH\\^FDabc^FS"),
      CMD(Z, SendDataMatrix(5, 6, 3, 8, 200, 24, 24, 6, 3, "abc"), 0,
          "^BY0,0^FT5,6^BXR,8,200,24,24,6^FH\\^FDabc^FS"),
      CMD(Z, SendMaxiCode(5, 6, '2', 3, "abc"), 0, "^BY0,0^FT5,6^BD2^FH\\^FDabc\\04^FS"),
      CMD(Z, SendMaxiCode(5, 6, 0, 3, "abc"), E, kNoWrite),
      CMD(Z, SendQRCode(5, 6, 2, 4, 'M', 7, 3, "abc"), 0, "^FT5,6^BQN,2,4^FH\\^FDMA,abc^FS"),
      CMD(Z, SendQRCode(5, 6, 1, 10, 'H', 9, 0, ""), 0, "^FT5,6^BQN,1,10^FH\\^FDHA,^FS"),
      CMD(Z, SendQRCode(5, 6, 2, 4, 0, 7, 3, "abc"), E, kNoWrite),
      CMD(Z, SendCancelAll(1), 0, "~JA"),
      CMD(Z, SendCancelAll(0), E, kNoWrite),
      CMD(Z, SendCancelAll(2), E, kNoWrite),
  };
  // The shared helper runs every row in turn and compares each call's result and writes with what
  // the row expects.
  RunCommandTable(table);
}

// Print quantity by pause mode, copies, operation mode and page (cutter group
// 3, pause interval 9).
TEST(KovzCommands, PrintQuantityFollowsPauseCopiesModeAndPage) {
  // Arguments are copies, operation mode (4 is the cutter, as in SetPrintMode), cutter group,
  // pause interval, page number and pause mode. The second ^PQ field carries the group, the
  // interval, a 1 that cuts this page, or 0.
  const int E = kOutOfRange;
  // Example: (1, 4, 3, 9, 6, 0) is one copy in cutter mode on page 6; 6 divides by the group 3, so
  // the page is cut and the second field is 1. Page 7 leaves a remainder, so the field is 0. A
  // quantity of 0 is written as 1. Pause 2 and 3 turn the last field to N; pause 3 puts the
  // interval 9 in place of the group, except for copies in cutter mode.
  const std::vector<CommandCase> table = {
      // pause 0 and 1: copies with the group; one copy cuts every group-th page
      CMD(Z, SetPrintQuantity(5, 0, 3, 9, 7, 0), 0, "^PQ5,3,1,Y"),
      CMD(Z, SetPrintQuantity(5, 4, 3, 9, 7, 0), 0, "^PQ5,3,1,Y"),
      CMD(Z, SetPrintQuantity(1, 4, 3, 9, 6, 0), 0, "^PQ1,1,1,Y"),
      CMD(Z, SetPrintQuantity(1, 4, 3, 9, 7, 0), 0, "^PQ1,0,1,Y"),
      CMD(Z, SetPrintQuantity(0, 4, 3, 9, 3, 0), 0, "^PQ1,1,1,Y"),
      CMD(Z, SetPrintQuantity(1, 0, 3, 9, 6, 0), 0, "^PQ1,0,1,Y"),
      CMD(Z, SetPrintQuantity(2, 0, 3, 9, 7, 1), 0, "^PQ2,3,1,Y"),
      CMD(Z, SetPrintQuantity(1, 4, 3, 9, 6, 1), 0, "^PQ1,1,1,Y"),
      CMD(Z, SetPrintQuantity(1, 4, 3, 9, 7, 1), 0, "^PQ1,0,1,Y"),
      CMD(Z, SetPrintQuantity(1, 0, 3, 9, 6, 1), 0, "^PQ1,0,1,Y"),
      // pause 2: no pause override; one copy in other modes pauses every label
      CMD(Z, SetPrintQuantity(5, 0, 3, 9, 7, 2), 0, "^PQ5,3,1,N"),
      CMD(Z, SetPrintQuantity(2, 4, 3, 9, 7, 2), 0, "^PQ2,3,1,N"),
      CMD(Z, SetPrintQuantity(1, 4, 3, 9, 6, 2), 0, "^PQ1,1,1,N"),
      CMD(Z, SetPrintQuantity(1, 4, 3, 9, 7, 2), 0, "^PQ1,0,1,N"),
      CMD(Z, SetPrintQuantity(1, 0, 3, 9, 6, 2), 0, "^PQ1,1,1,N"),
      CMD(Z, SetPrintQuantity(0, 2, 3, 9, 7, 2), 0, "^PQ1,1,1,N"),
      // pause 3: the interval, except copies in cutter mode take the group
      CMD(Z, SetPrintQuantity(5, 4, 3, 9, 7, 3), 0, "^PQ5,3,1,N"),
      CMD(Z, SetPrintQuantity(5, 0, 3, 9, 7, 3), 0, "^PQ5,9,1,N"),
      CMD(Z, SetPrintQuantity(1, 4, 3, 9, 6, 3), 0, "^PQ1,1,1,N"),
      CMD(Z, SetPrintQuantity(1, 4, 3, 9, 7, 3), 0, "^PQ1,0,1,N"),
      CMD(Z, SetPrintQuantity(1, 0, 3, 9, 6, 3), 0, "^PQ1,9,1,N"),
      CMD(Z, SetPrintQuantity(0, 1, 3, 9, 6, 3), 0, "^PQ1,9,1,N"),
      // any other pause: no group, no cut
      CMD(Z, SetPrintQuantity(5, 0, 3, 9, 7, 4), 0, "^PQ5,0,1,Y"),
      CMD(Z, SetPrintQuantity(5, 4, 3, 9, 6, 7), 0, "^PQ5,0,1,Y"),
      CMD(Z, SetPrintQuantity(1, 4, 3, 9, 6, 7), 0, "^PQ1,0,1,Y"),
      CMD(Z, SetPrintQuantity(1, 0, 3, 9, 6, 255), 0, "^PQ1,0,1,Y"),
      CMD(Z, SetPrintQuantity(1000, 0, 3, 9, 6, 0), 0, "^PQ1000,3,1,Y"),
      // cutter group 0: refused only where a page would be divided by it
      CMD(Z, SetPrintQuantity(1, 4, 0, 9, 6, 0), E, kNoWrite),
      CMD(Z, SetPrintQuantity(1, 4, 0, 9, 6, 3), E, kNoWrite),
      CMD(Z, SetPrintQuantity(5, 4, 0, 9, 6, 0), 0, "^PQ5,0,1,Y"),
      CMD(Z, SetPrintQuantity(1, 0, 0, 9, 6, 2), 0, "^PQ1,1,1,N"),
      CMD(Z, SetPrintQuantity(1, 4, 0, 9, 6, 7), 0, "^PQ1,0,1,Y"),
  };
  // The table covers one call per row; the loop below checks the page rule over a run of
  // consecutive pages on one set.
  RunCommandTable(table);

  // One copy per page, group 3: pages 3 and 6 are cut.
  CCommandSet_KOVZ set;
  // The sink records each write the set makes as one string, in order, so the expected list below
  // is matched write for write.
  RecordingSink sink;
  sink.Bind(set);
  // The pause interval is 0 here and pause mode is 0, which never uses the interval, so only the
  // page number against group 3 decides the cut field.
  for (DWORD page = 1; page <= 7; ++page) set.SetPrintQuantity(1, 4, 3, 0, page, 0);
  // Pages 1 to 7 in order: only 3 and 6 divide by 3, so only the third and sixth writes carry 1.
  const std::vector<std::string> expected = {"^PQ1,0,1,Y", "^PQ1,0,1,Y", "^PQ1,1,1,Y",
                                             "^PQ1,0,1,Y", "^PQ1,0,1,Y", "^PQ1,1,1,Y",
                                             "^PQ1,0,1,Y"};
  // Comparing the whole vector also proves that each call made exactly one write.
  EXPECT_EQ(sink.writes, expected);
}

// Every symbology value (and two past the table), with and without the
// human-readable line; the check-digit argument never changes a KOVZ command.
TEST(KovzCommands, EverySymbologyWritesItsCommand) {
  // One expected command per symbology value, for the human-readable flag off and on; the
  // check-digit argument is looped over separately and must not change either string.
  struct Row {
    BYTE symbology;
    const char* withoutText;  // human readable 0
    const char* withText;     // human readable 1
  };
// Common prefix for rows whose command keeps module width 2, ratio 2.5 and height 50 in ^BY, then
// the field origin 10,20. It is undefined right after the table so the short name does not leak.
#define BY "^BY2,2.5,50^FT10,20"
  // Rows 11, 12, 13 and 23 write ^BY with the module width only and move the height into ^BZ. Rows
  // 16 to 18, 24, 25 and 255 write only the data and ^FS, with no ^BY or field origin. Rotation 1
  // gives the letter B, except symbology 19, whose ^BM command stays at N.
  const Row rows[] = {
      {0, BY "^BEB,,N,N^FD123^FS", BY "^BEB,,Y,N^FD123^FS"},
      {1, BY "^B8B,,N,N^FD123^FS", BY "^B8B,,Y,N^FD123^FS"},
      {2, BY "^BUB,,N,N^FD123^FS", BY "^BUB,,Y,N^FD123^FS"},
      {3, BY "^B9B,,N,N^FD123^FS", BY "^B9B,,Y,N^FD123^FS"},
      {4, BY "^B2B,,N,N^FD123^FS", BY "^B2B,,Y,N^FD123^FS"},
      {5, BY "^B3B,N,,N,N^FD123^FS", BY "^B3B,N,,Y,N^FD123^FS"},
      {6, BY "^BCB,,N,N^FD123^FS", BY "^BCB,,Y,N^FD123^FS"},
      {7, BY "^BCB,,N,N^FD123^FS", BY "^BCB,,Y,N^FD123^FS"},
      {8, BY "^BCB,,N,N^FD123^FS", BY "^BCB,,Y,N^FD123^FS"},
      {9, BY "^BKB,N,,N,N,1,1^FD123^FS", BY "^BKB,N,,Y,N,1,1^FD123^FS"},
      {10, BY "^BCB,,N,N,,A^FH\\^FD123^FS", BY "^BCB,,Y,N,,A^FH\\^FD123^FS"},
      {11, "^BY2^FT10,20^BZB,50,N,N^FD123^FS", "^BY2^FT10,20^BZB,50,Y,N^FD123^FS"},
      {12, "^BY2^FT10,20^BZB,50,N,N^FD123^FS", "^BY2^FT10,20^BZB,50,Y,N^FD123^FS"},
      {13, "^BY2^FT10,20^BZB,50,N,N^FD123^FS", "^BY2^FT10,20^BZB,50,Y,N^FD123^FS"},
      {14, BY "^BSB,,N,N^FD123^FS", BY "^BSB,,Y,N^FD123^FS"},
      {15, BY "^BAB,,N,N^FD123^FS", BY "^BAB,,Y,N^FD123^FS"},
      {16, "123^FS", "123^FS"},
      {17, "123^FS", "123^FS"},
      {18, "123^FS", "123^FS"},
      {19, BY "^BMN,A,,N,N^FD123^FS", BY "^BMN,A,,Y,N^FD123^FS"},
      {20, BY "^B3B,N,,N,N^FD123^FS", BY "^B3B,N,,Y,N^FD123^FS"},
      {21, BY "^BSB,,N,N^FD123^FS", BY "^BSB,,Y,N^FD123^FS"},
      {22, BY "^BSB,,N,N^FD123^FS", BY "^BSB,,Y,N^FD123^FS"},
      {23, "^BY2^FT10,20^BZB,50,N,N^FD123^FS", "^BY2^FT10,20^BZB,50,Y,N^FD123^FS"},
      {24, "123^FS", "123^FS"},
      {25, "123^FS", "123^FS"},
      {255, "123^FS", "123^FS"},
  };
#undef BY
  // The same table is run against all three kinds, so the DGK and HVN variants must write
  // one-dimensional barcodes exactly as the base set does.
  for (SetKind kind : {Z, DGK, HVN}) {
    // A fresh set per kind, bound to its own sink, keeps writes from one kind out of another's
    // checks.
    auto set = MakeSet(kind);
    RecordingSink sink;
    sink.Bind(*set);
    // Every row is crossed with both human-readable values and three check-digit values, which
    // gives six calls per row for each kind.
    for (size_t row = 0; row < std::size(rows); ++row) {
      for (BYTE humanReadable : {0, 1}) {
        for (BYTE checkDigit : {0, 1, 2}) {
          // Clearing before each call lets the checks below look at this call's write alone.
          sink.writes.clear();
          // Every row, even the ones that write only data, must return kOk.
          EXPECT_EQ(set->SendBarcode1D(rows[row].symbology, 10, 20, 2, 2.5, 50, 1, humanReadable,
                                       3, "123", checkDigit),
                    kOk);
          // ASSERT stops the test here, because indexing writes[0] below needs exactly one
          // recorded write.
          ASSERT_EQ(sink.writes.size(), 1u);
          // The message names the row index and both flags, since a single failing combination is
          // otherwise hard to find among the loops.
          EXPECT_EQ(sink.writes[0], humanReadable ? rows[row].withText : rows[row].withoutText)
              << "row " << row << " human readable " << int{humanReadable} << " check digit "
              << int{checkDigit};
        }
      }
    }
  }
}

// A numeric facet with a comma must not reach the commands: the printers only
// read a decimal point.
struct CommaDecimal : std::numpunct<char> {
  // Any stream formatting that reads the global C++ locale would print 2.5 as "2,5" under this
  // facet.
  char do_decimal_point() const override { return ','; }
};

// Both the C++ global locale and the C LC_NUMERIC category are switched to comma decimals, so the
// ratio must come out with a point whichever formatting path the set uses.
TEST(KovzCommands, RatioIgnoresTheProcessLocale) {
  // std::locale::global returns the previous global locale, which is kept so it can be restored
  // below.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  // The name is copied into a string because the pointer setlocale returns may be overwritten by
  // the next setlocale call.
  std::string savedC = std::setlocale(LC_NUMERIC, nullptr);
  // Tries comma-decimal C locales until one is installed; if none is, LC_NUMERIC stays as it was
  // and only the C++ facet is exercised.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name) != nullptr) break;

  CCommandSet_KOVZ set;
  RecordingSink sink;
  sink.Bind(set);
  // A ratio of 2.5 is the value whose decimal separator the locales would change.
  set.SendBarcode1D(0, 1, 2, 3, 2.5, 40, 0, 0, 1, "1", 0);

  // Both locales are restored before any assertion, because a failing ASSERT returns early and
  // would otherwise leave later tests running under the comma locale.
  std::setlocale(LC_NUMERIC, savedC.c_str());
  std::locale::global(saved);
  ASSERT_EQ(sink.writes.size(), 1u);
  // The expected command has "2.5" with a point, matching the untouched-locale output.
  EXPECT_EQ(sink.writes[0], "^BY3,2.5,40^FT1,2^BEN,,N,N^FD1^FS");
}

}  // namespace
