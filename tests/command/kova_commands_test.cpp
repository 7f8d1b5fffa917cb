// KOVA command bytes: every operation of CCommandSet_KOVA and its RWO
// variant, the range boundaries, the record formats and every symbology.
#include <limits>
#include <string>

#include "tests/command/command_test_support.h"

using namespace std::string_literals;

namespace {

// Short names keep the table rows narrow: A for the plain KOVA generator, RWO for its variant.
constexpr SetKind A = SetKind::kKova;
constexpr SetKind RWO = SetKind::kKovaRwo;
// NaN is fed to the millimetre and width conversions to show they are refused.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Control bytes as they stand in the expected commands.
#define STX "\x02"
#define SOH "\x01"
#define EOT "\x04"
#define CR "\r"

// Each row gives a generator, a call, the expected status and the exact bytes of its one write;
// refused rows expect kOutOfRange and no write. In QR records the four-digit count covers the
// error letter, the mask digit, "A," and the data: mask 9 is left out, so "MA," plus ten data
// bytes is 0013, while mask 3 gives "M3A," and 0014. Quantity and paper unit pad to four digits,
// yet 12345 goes out whole.
TEST(KovaCommands, WriteTheirExactBytesInOneWrite) {
  // Millimetre values become dots as mm × dpi / 25.4 truncated toward zero: -2.5 mm at 300 dpi is
  // -29.5, sent as -0029; 50 mm at 203 dpi is 399.6, sent as 0399. SetFeedAfterJobMm adds those
  // dots to its second argument: 1 mm at 600 dpi is 23, plus 5 gives 028; -1 mm at 203 dpi is -7,
  // plus 10 gives 003, plus 7 gives 000, plus 0 gives -7 and is refused.
  const int E = kOutOfRange;
  // In 1D records the narrow width becomes one character, 1..9 as digits and 10..24 as letters
  // from A (10 is A, 19 is J, 24 is O); 0 and 25 are refused. The wide width is the ratio times
  // the narrow width made whole (2.5 × 3 = 7.5 gives 8), wrapped to a byte and capped at 24: 26 ×
  // 10 = 260 wraps to 4, -1 × 2 gives O, 25.6 × 10 = 256 wraps to 0 and is refused. Height caps at
  // 999; rotation 0, 1, 2, 3 gives 1, 4, 3, 2, anything else 1.
  const std::vector<CommandCase> table = {
      CMD(A, SendInitSequence(), 0, HexBytes("02 4B 49 53 0D 01 44 0D 02 4E 0D 02 41 31 0D")),
      CMD(A, SetMediaTracking(0), 0, STX "j24040" CR),
      CMD(A, SetMediaTracking(1), 0, STX "j48000" CR STX "j24000" CR),
      CMD(A, SetMediaTracking(2), 0, STX "j48080" CR STX "j24000" CR),
      CMD(A, SetMediaTracking(3), E, kNoWrite),
      CMD(A, SetMediaType(0, 1, 2), 0, STX "j28080" CR),
      CMD(A, SetMediaType(1, 0, 0), 0, STX "j28000" CR),
      CMD(A, SetMediaType(2, 0, 0), E, kNoWrite),
      // print mode: only the mode is read (a cutter group of 0 is harmless)
      CMD(A, SetPrintMode(0, 0, 7, 1), 0, STX "j23000" CR),
      CMD(A, SetPrintMode(1, 1, 1, 1), 0, STX "j23020" CR),
      CMD(A, SetPrintMode(2, 1, 1, 1), 0, STX "j23010" CR),
      CMD(A, SetPrintMode(3, 1, 1, 1), 0, STX "j23030" CR),
      CMD(A, SetPrintMode(4, 1, 1, 1), 0, STX "j23030" CR),
      CMD(A, SetPrintMode(5, 1, 1, 1), 0, STX "j23030" CR),
      CMD(A, SetPrintMode(6, 1, 1, 1), E, kNoWrite),
      CMD(A, SetPrintMode(255, 1, 1, 1), E, kNoWrite),
      CMD(A, SetPrintOrientation(0), 0, STX "u0" CR),
      CMD(A, SetPrintOrientation(1), 0, STX "u1" CR),
      CMD(A, SetPrintOrientation(200), 0, STX "u200" CR),
      CMD(A, SetLabelReverse(1, 800, 600), 0, CR "A1" CR "1X1100000000000l08000600" CR),
      CMD(A, SetLabelReverse(1, 12345, 5), 0, CR "A1" CR "1X1100000000000l123450005" CR),
      CMD(A, SetLabelReverse(0, 800, 600), E, kNoWrite),
      CMD(A, SetLabelReverse(2, 800, 600), E, kNoWrite),
      CMD(A, SetMirrorImage(1), 0, STX "l" CR),
      CMD(A, SetMirrorImage(0), E, kNoWrite),
      CMD(A, SetMirrorImage(2), E, kNoWrite),
      // speed letters 'A'..'T' for print, slew and back-up speed
      CMD(A, SetPrintSpeed('A'), 0, "PA" CR "SA" CR "pA" CR),
      CMD(A, SetPrintSpeed('T'), 0, "PT" CR "ST" CR "pT" CR),
      CMD(A, SetPrintSpeed(0x40), E, kNoWrite),
      CMD(A, SetPrintSpeed('U'), E, kNoWrite),
      CMD(A, SetPrintSpeed('a'), E, kNoWrite),
      CMD(A, SetPrintSpeed(2), E, kNoWrite),
      CMD(A, SetDarkness(0), 0, "H00" CR),
      CMD(A, SetDarkness(5), 0, "H05" CR),
      CMD(A, SetDarkness(30), 0, "H30" CR),
      CMD(A, SetDarkness(31), E, kNoWrite),
      CMD(A, SetPrintQuantity(3, 4, 0, 9, 6, 2), 0, "Q0003" CR),
      CMD(A, SetPrintQuantity(12345, 0, 1, 0, 1, 0), 0, "Q12345" CR),
      // millimetre adjustments: no range, a minus sign before the magnitude
      CMD(A, SetLabelTop(-2.5, 300), 0, STX "JY-0029" CR),
      CMD(A, SetLabelTop(0.0, 300), 0, STX "JY0000" CR),
      CMD(A, SetLabelTop(50.0, 203), 0, STX "JY0399" CR),
      CMD(A, SetLabelTop(kNaN, 203), E, kNoWrite),
      CMD(A, SetLabelTop(1e12, 300), E, kNoWrite),
      CMD(A, SetLabelTop(-1e12, 300), E, kNoWrite),
      CMD(A, SetTearOffAdjust(-2.5, 300), 0, STX "Kf-29" CR),
      CMD(A, SetTearOffAdjust(1.0, 203), 0, STX "Kf07" CR),
      CMD(A, SetTearOffAdjust(50.0, 300), 0, STX "Kf590" CR),
      CMD(A, SetTearOffAdjust(kNaN, 300), E, kNoWrite),
      CMD(A, SetLabelShift(-2.5, 300, 7), 0, STX "JX-0029" CR),
      CMD(A, SetLabelShift(10.0, 203, 0), 0, STX "JX0079" CR),
      CMD(A, SetLabelShift(kNaN, 203, 0), E, kNoWrite),
      CMD(A, SetLabelShift(1e300, 203, 0), E, kNoWrite),
      CMD(A, SetPrintWidth(832, 1, 2), 0, STX "Kw0832" CR),
      CMD(A, SetLabelLength(1218, 1.0, 2.0, 3, 4), 0, STX "c1218" CR),
      CMD(A, SetLabelLength(50, 0, 0, 0, 0), 0, STX "c0050" CR),
      CMD(A, SendSetupCommit(), 0, HexBytes("02 4C 0D")),
      CMD(RWO, SendSetupCommit(), 0, HexBytes("02 4A 4C 53 0D")),
      CMD(A, RecallPageGraphic(), 0, HexBytes("FF 0F 0D 45 0D")),
      CMD(RWO, RecallPageGraphic(), 0, HexBytes("FF 0F 0D 45 0D")),
      // text records: orientation, font, height, width, font size, row, column
      CMD(A, SendTextField(10, 40, 3, '1', 2, 4, 5, "HELLO"), 0,
          "1342" "000" "0040" "0010" "HELLO" CR),
      CMD(A, SendTextField(10, 40, 8, '4', 0, 8, 2, "AB"), 0, "4880" "000" "0040" "0010" "AB" CR),
      CMD(A, SendTextField(10, 40, 9, '1', 9, 9, 2, "AB"), 0, "1988" "000" "0040" "0010" "AB" CR),
      CMD(A, SendTextField(10, 40, 12, '1', 20, 9, 2, "AB"), 0,
          "1988" "003" "0040" "0010" "AB" CR),
      CMD(A, SendTextField(1, 2, 1, '1', 1, 1, 3, "a\0b"), 0, "1111" "000" "0002" "0001" "a\0b" CR ""s),
      CMD(A, SendTextField(1, 2, 1, 0, 1, 1, 1, "a"), E, kNoWrite),
      CMD(A, SendTextField(1, 2, 1, '1', 1, 1, 1, nullptr), kMissingPointer, kNoWrite),
      // barcode records: rotation, letter, wide and narrow width, height, row, column
      CMD(A, SendBarcode1D(0, 10, 20, 3, 2.5, 100, 0, 1, 3, "123", 0), 0,
          "1A83" "100" "0020" "0010" "123" CR),
      CMD(A, SendBarcode1D(0, 10, 20, 3, 2.5, 100, 1, 1, 3, "123", 0), 0,
          "4A83" "100" "0020" "0010" "123" CR),
      CMD(A, SendBarcode1D(0, 10, 20, 3, 2.5, 100, 2, 1, 3, "123", 0), 0,
          "3A83" "100" "0020" "0010" "123" CR),
      CMD(A, SendBarcode1D(0, 10, 20, 3, 2.5, 100, 3, 1, 3, "123", 0), 0,
          "2A83" "100" "0020" "0010" "123" CR),
      CMD(A, SendBarcode1D(0, 10, 20, 3, 2.5, 100, 9, 1, 3, "123", 0), 0,
          "1A83" "100" "0020" "0010" "123" CR),
      CMD(A, SendBarcode1D(3, 10, 20, 3, 2.5, 100, 0, 0, 3, "123", 1), 0,
          "1j83" "100" "0020" "0010" "123" CR),
      CMD(A, SendBarcode1D(3, 10, 20, 3, 2.5, 100, 0, 0, 3, "123", 2), 0,
          "1d83" "100" "0020" "0010" "123" CR),
      CMD(A, SendBarcode1D(4, 10, 20, 10, 3.0, 5, 0, 1, 1, "1", 0), 0,
          "1EOA" "005" "0020" "0010" "1" CR),
      CMD(A, SendBarcode1D(4, 10, 20, 19, 1.0, 1500, 0, 1, 1, "1", 0), 0,
          "1EJJ" "999" "0020" "0010" "1" CR),
      CMD(A, SendBarcode1D(4, 10, 20, 24, 1.0, 999, 0, 1, 1, "1", 0), 0,
          "1EOO" "999" "0020" "0010" "1" CR),
      CMD(A, SendBarcode1D(4, 10, 20, 1, 1.0, 0, 0, 1, 1, "1", 0), 0,
          "1E11" "000" "0020" "0010" "1" CR),
      // wide widths wrap at a byte and saturate at 24
      CMD(A, SendBarcode1D(4, 10, 20, 10, 26.0, 5, 0, 1, 1, "1", 0), 0,
          "1E4A" "005" "0020" "0010" "1" CR),
      CMD(A, SendBarcode1D(4, 10, 20, 2, -1.0, 5, 0, 1, 1, "1", 0), 0,
          "1EO2" "005" "0020" "0010" "1" CR),
      // widths without a character, and wide widths that cannot be converted
      CMD(A, SendBarcode1D(4, 10, 20, 0, 3.0, 5, 0, 1, 1, "1", 0), E, kNoWrite),
      CMD(A, SendBarcode1D(4, 10, 20, 25, 1.0, 5, 0, 1, 1, "1", 0), E, kNoWrite),
      CMD(A, SendBarcode1D(4, 10, 20, 2, 0.0, 5, 0, 1, 1, "1", 0), E, kNoWrite),
      CMD(A, SendBarcode1D(4, 10, 20, 10, 25.6, 5, 0, 1, 1, "1", 0), E, kNoWrite),
      CMD(A, SendBarcode1D(4, 10, 20, 2, kNaN, 5, 0, 1, 1, "1", 0), E, kNoWrite),
      CMD(A, SendBarcode1D(4, 10, 20, 2, 1e300, 5, 0, 1, 1, "1", 0), E, kNoWrite),
      CMD(A, SendBarcode1D(4, 10, 20, 2, 2.0, 5, 0, 1, 1, nullptr, 0), kMissingPointer, kNoWrite),
      // no record head: the widths are not used
      CMD(A, SendBarcode1D(20, 10, 20, 0, kNaN, 5, 0, 1, 3, "123", 0), 0, "123" CR),
      // PDF417: widths capped at 24, data length in four digits
      CMD(A, SendPDF417(10, 20, 3, 5, 2, 6, 12, 0, 1, 3, "abc"), 0,
          "1Z35" "005" "0020" "0010" "T2" "00" "12" "06" "0003" "abc" CR),
      CMD(A, SendPDF417(10, 20, 30, 30, 0, 1, 2, 3, 0, 3, "abc"), 0,
          "2ZOO" "024" "0020" "0010" "F0" "00" "02" "01" "0003" "abc" CR),
      CMD(A, SendPDF417(10, 20, 24, 10, 8, 30, 90, 1, 0, 0, ""), 0,
          "4ZOA" "010" "0020" "0010" "F8" "00" "90" "30" "0000" CR),
      CMD(A, SendPDF417(10, 20, 0, 5, 2, 6, 12, 0, 1, 3, "abc"), E, kNoWrite),
      CMD(A, SendPDF417(10, 20, 3, 0, 2, 6, 12, 0, 1, 3, "abc"), E, kNoWrite),
      CMD(A, SendPDF417(10, 20, 3, 5, 2, 6, 12, 0, 1, 3, nullptr), kMissingPointer, kNoWrite),
      CMD(A, SendMaxiCode(10, 20, '2', 3, "abc"), 0, "1u77000" "0020" "0010" "abc" EOT CR),
      CMD(A, SendMaxiCode(10, 20, 0, 3, "abc"), 0, "1u77000" "0020" "0010" "abc" EOT CR),
      // QR: the count covers error level, mask digit, "A," and the data
      CMD(A, SendQRCode(10, 20, 2, 5, 'M', 9, 10, "0123456789"), 0,
          "1v00000" "0020" "0010" "05" "2" "0" "0013" "MA," "0123456789" CR),
      CMD(A, SendQRCode(10, 20, 2, 5, 'M', 3, 10, "0123456789"), 0,
          "1v00000" "0020" "0010" "05" "2" "0" "0014" "M3A," "0123456789" CR),
      CMD(A, SendQRCode(10, 20, 1, 30, 'H', 0, 1, "x"), 0,
          "1v00000" "0020" "0010" "24" "1" "0" "0005" "H0A," "x" CR),
      CMD(A, SendQRCode(10, 20, 2, 5, 0, 3, 1, "x"), E, kNoWrite),
      CMD(A, SetErrorReprint(1), 0, STX "JE1" CR),
      CMD(A, SetErrorReprint(0), 0, STX "JE0" CR),
      CMD(A, SetErrorReprint(7), 0, STX "JE7" CR),
      CMD(A, SendJobEnd(), 0, HexBytes("02 48 0D 02 4B 49 52 0D")),
      CMD(A, BeginImageField(), 0, "A2" CR "1Y1199900000000" CR "\0\0\0\0"s),
      CMD(A, SetPaperUnit(5), 0, ":0005" CR),
      CMD(A, SetPaperUnit(12345), 0, ":12345" CR),
      CMD(A, SetStopPosition(0), 0, STX "f000" CR),
      CMD(A, SetStopPosition(999), 0, STX "f999" CR),
      CMD(A, SetStopPosition(1000), E, kNoWrite),
      CMD(A, SetFeedAfterJob(0), 0, STX "JP000" CR),
      CMD(A, SetFeedAfterJob(999), 0, STX "JP999" CR),
      CMD(A, SetFeedAfterJob(1000), E, kNoWrite),
      CMD(A, SetFeedAfterJobMm(1.0, 5, 600), 0, STX "JP028" CR),
      CMD(A, SetFeedAfterJobMm(0.0, 999, 203), 0, STX "JP999" CR),
      CMD(A, SetFeedAfterJobMm(-1.0, 10, 203), 0, STX "JP003" CR),
      CMD(A, SetFeedAfterJobMm(-1.0, 7, 203), 0, STX "JP000" CR),  // a sum of exactly 0 is sent
      CMD(A, SetFeedAfterJobMm(1.0, 1000, 600), E, kNoWrite),
      CMD(A, SetFeedAfterJobMm(kNaN, 5, 600), E, kNoWrite),
      // the command has three digits: sums outside 0..999 are refused
      CMD(A, SetFeedAfterJobMm(1.0, 999, 203), E, kNoWrite),
      CMD(A, SetFeedAfterJobMm(-1.0, 0, 203), E, kNoWrite),
      CMD(A, SetFeedAfterJobMm(1e300, 0, 203), E, kNoWrite),
  };
  // Runs each row bound, unbound and against a failing sink, so every byte-writing row also checks
  // kMissingPointer and kWriteFailed.
  RunCommandTable(table);
}

// The write is 23 bytes: the 19-byte text "A2", CR, "1Y1199900000000", CR, then four zero bytes;
// length and tail are checked separately so a write cut at the first NUL fails.
TEST(KovaCommands, BeginImageFieldEndsInFourZeroBytes) {
  CCommandSet_KOVA set;
  RecordingSink sink;
  sink.Bind(set);
  EXPECT_EQ(set.BeginImageField(), kOk);
  ASSERT_EQ(sink.writes.size(), 1u);
  ASSERT_EQ(sink.writes[0].size(), 23u);
  EXPECT_EQ(sink.writes[0].substr(19), "\0\0\0\0"s);
}

// Every symbology value (and two past the table) with and without
// human-readable text and check digit. Letters: human readable with and
// without, each without and with a check digit.
TEST(KovaCommands, EverySymbologyWritesItsRecordLetter) {
  struct Row {
    BYTE symbology;
    const char* letters;  // "Xx" without check digit, then "Yy" with; empty: no record head
  };
  // Symbologies 0 and 7 share letters; every other symbology up to 18 except 3 uses one letter
  // pair whatever the check digit, and 19 to 22 and 255 get no record head, only the data and CR.
  const Row rows[] = {
      {0, "AaHh"},  {1, "BbBb"},  {2, "CcCc"},  {3, "DdJj"},  {4, "EeEe"},  {5, "FfFf"},
      {6, "GgGg"},  {7, "AaHh"},  {8, "IiIi"},  {9, "KkKk"},  {10, "LlLl"}, {11, "MmMm"},
      {12, "NnNn"}, {13, "OoOo"}, {14, "PpPp"}, {15, "QqQq"}, {16, "RrRr"}, {17, "SsSs"},
      {18, "TtTt"}, {19, ""},     {20, ""},     {21, ""},     {22, ""},     {255, ""},
  };
  // Both KOVA generators must give the same letters; one sink serves all calls of a kind.
  for (SetKind kind : {A, RWO}) {
    auto set = MakeSet(kind);
    RecordingSink sink;
    sink.Bind(*set);
    for (size_t row = 0; row < std::size(rows); ++row) {
      struct Variant {
        BYTE humanReadable;
        BYTE checkDigit;
        int letter;  // index into the row's letters
      };
      // Human readable counts as on for any nonzero value (2 picks index 0), while only a check
      // digit of exactly 1 counts: 2 and 9 behave like 0.
      const Variant variants[] = {{1, 0, 0}, {0, 0, 1}, {1, 1, 2}, {0, 1, 3}, {2, 2, 0}, {0, 9, 1}};
      for (const Variant& v : variants) {
        // Cleared before each call so writes[0] is always this call's record.
        sink.writes.clear();
        EXPECT_EQ(set->SendBarcode1D(rows[row].symbology, 10, 20, 3, 2.5, 100, 0, v.humanReadable,
                                     3, "123", v.checkDigit),
                  kOk);
        ASSERT_EQ(sink.writes.size(), 1u);
        const std::string letters = rows[row].letters;
        // Apart from the letter, the record is fixed by the call: 1 for rotation 0, 83 for wide
        // 2.5 × 3 and narrow 3, 100 for the height, then row 20 and column 10.
        const std::string expected =
            letters.empty() ? "123" CR
                            : "1"s + letters[v.letter] + "83" "100" "0020" "0010" "123" CR;
        EXPECT_EQ(sink.writes[0], expected)
            << "row " << row << " human readable " << int{v.humanReadable} << " check digit "
            << int{v.checkDigit};
      }
    }
  }
}

}  // namespace
