// Adding and removing barcode-font and command-font records.
#include <gtest/gtest.h>

#include "core/property/pidx.h"
#include "platform/kernel/machine.h"
#include "tests/devmode/devmode_test_support.h"

namespace {

class RecordTables : public ::testing::Test {
 protected:
  kov::TestMachineRoot root_;
};

TEST_F(RecordTables, BarcodeFontsAddUpToTwelveThenMinus8) {
  for (Lang lang : {Lang::KOVZ, Lang::KOVA}) {
    auto dm = MakeDevMode(lang);
    auto rec = DefaultRecord(*dm);
    dm->InitDataPrivateDM(rec.data());
    CBarCodeFontBase& table = *dm->m_pBarCodeFont;
    // Defaults hold 8 barcode fonts. AddEntry answers the new index, 8 to 11, and then -8 once all
    // twelve are used. The count lives in byte 16.
    for (int expected = 8; expected < 12; ++expected) EXPECT_EQ(table.AddEntry(), expected);
    EXPECT_EQ(table.AddEntry(), -8);
    EXPECT_EQ(rec[16], 12);
    // Barcode entries are 144 bytes from 4424 for KOVZ or 4384 for KOVA. For KOVZ, entry 11 starts
    // at 4424 + 1584 = 6008.
    const std::size_t r11 = (lang == Lang::KOVZ ? 4424 : 4384) + 11 * 144;
    EXPECT_EQ(rec[r11 + 4], 1);
    EXPECT_EQ(rec[r11 + 100], 1);
    // An added entry gets defaults, not zeros: 1 at +4 and +100, and 20.0 as a double at +8.
    EXPECT_EQ(ReadLE(rec, r11 + 8, 8), DoubleBits(20.0));
  }
}

TEST_F(RecordTables, CommandFontsAddAllZeroRecordsUpToTwelve) {
  auto dm = MakeDevMode(Lang::KOVZ);
  auto rec = DefaultRecord(*dm);
  // The first command-font slot is poisoned with 0x77, which proves that AddEntry clears all of
  // its 1168 bytes.
  std::fill(rec.begin() + 6152, rec.begin() + 6152 + 1168, 0x77);
  dm->InitDataPrivateDM(rec.data());
  CCMDFontBase& table = *dm->m_pCMDFont;
  EXPECT_EQ(table.AddEntry(), 0);
  for (std::size_t i = 0; i < 1168; ++i) ASSERT_EQ(rec[6152 + i], 0) << i;
  for (int expected = 1; expected < 12; ++expected) EXPECT_EQ(table.AddEntry(), expected);
  EXPECT_EQ(table.AddEntry(), -8);
  // The command-font count lives in byte 17 and stops at 12.
  EXPECT_EQ(rec[17], 12);
}

TEST_F(RecordTables, RemoveShiftsLaterRecordsAndZeroesTheLast) {
  auto dm = MakeDevMode(Lang::KOVZ);
  auto rec = DefaultRecord(*dm);
  const auto before = rec;
  dm->InitDataPrivateDM(rec.data());
  EXPECT_EQ(dm->m_pBarCodeFont->RemoveEntry(0), 0);
  EXPECT_EQ(rec[16], 7);
  for (std::size_t r = 0; r < 7; ++r)
    EXPECT_EQ(0, std::memcmp(&rec[4424 + 144 * r], &before[4424 + 144 * (r + 1)], 144)) << r;
  for (std::size_t i = 0; i < 144; ++i) ASSERT_EQ(rec[4424 + 7 * 144 + i], 0) << i;
  // The name of the former second record, stored as 2-byte characters from +16, now starts the
  // table.
  EXPECT_EQ(ReadLE(rec, 4424 + 16, 2), static_cast<std::uint64_t>('E'));
  EXPECT_EQ(ReadLE(rec, 4424 + 18, 2), static_cast<std::uint64_t>('A'));
  EXPECT_EQ(ReadLE(rec, 4424 + 22, 2), static_cast<std::uint64_t>('8'));

  // Command fonts the same way.
  CCMDFontBase& cmd = *dm->m_pCMDFont;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(cmd.AddEntry(), i);
    BYTE pos = static_cast<BYTE>(10 + i);
    // Entries 0, 1 and 2 get positions 10, 11 and 12, so the shift after removal can be read off
    // the +82 byte.
    dm->GetSetValue(PIDX_bCMDPosition, &pos, i, false);
  }
  EXPECT_EQ(cmd.RemoveEntry(1), 0);
  EXPECT_EQ(rec[17], 2);
  EXPECT_EQ(rec[6152 + 82], 10);
  EXPECT_EQ(rec[6152 + 1168 + 82], 12);
  // After removing entry 1, entry 2's position 12 moves to slot 1, and the freed last slot reads
  // 0.
  EXPECT_EQ(rec[6152 + 2 * 1168 + 82], 0);
}

TEST_F(RecordTables, BadIndexMinus2AndUnboundMinus3) {
  auto dm = MakeDevMode(Lang::KOVA);
  auto rec = DefaultRecord(*dm);
  dm->InitDataPrivateDM(rec.data());
  const auto before = rec;
  // KOVA defaults give 8 barcode fonts, so 8 is already past the count. Out-of-range removals
  // answer -2 and change nothing, as the comparison below shows.
  for (int index : {8, -1, 12, 100}) {
    EXPECT_EQ(dm->m_pBarCodeFont->RemoveEntry(index), -2) << index;
    EXPECT_EQ(dm->m_pCMDFont->RemoveEntry(index), -2) << index;
  }
  EXPECT_EQ(rec, before);
  auto unbound = MakeDevMode(Lang::KOVZ);
  EXPECT_EQ(unbound->m_pBarCodeFont->AddEntry(), -3);
  EXPECT_EQ(unbound->m_pCMDFont->AddEntry(), -3);
  BYTE* address = nullptr;
  EXPECT_EQ(unbound->m_pBarCodeFont->GetEntryAddress(0, &address), -3);
  // GetEntryAddress reports a bad index as -8 rather than the -2 of RemoveEntry.
  EXPECT_EQ(dm->m_pBarCodeFont->GetEntryAddress(12, &address), -8);
  EXPECT_EQ(dm->m_pCMDFont->GetEntryAddress(-1, &address), -8);
}

// A stored count above the table size must not move records past the table.
TEST_F(RecordTables, RemoveWithAStoredCountAboveTwelveStaysInsideTheTable) {
  auto dm = MakeDevMode(Lang::KOVZ);
  auto rec = DefaultRecord(*dm);
  // Exactly the record: the address sanitizer sees any byte past it.
  rec[16] = 255;
  rec[17] = 200;
  dm->InitDataPrivateDM(rec.data());
  const auto before = rec;
  EXPECT_EQ(dm->m_pBarCodeFont->RemoveEntry(11), 0);
  // The count of 255 is handled as twelve: removing the last slot leaves 11.
  EXPECT_EQ(rec[16], 11);
  for (std::size_t i = 0; i < 144; ++i) ASSERT_EQ(rec[4424 + 11 * 144 + i], 0);
  // The 1168-byte command-font entries start at 6152, right where the barcode table ends after 12
  // × 144 bytes. Nothing from there to the end of the record may change.
  EXPECT_EQ(0, std::memcmp(rec.data() + 6152, before.data() + 6152, rec.size() - 6152));
  EXPECT_EQ(dm->m_pBarCodeFont->RemoveEntry(12), -2);
  EXPECT_EQ(dm->m_pCMDFont->RemoveEntry(0), 0);
  EXPECT_EQ(rec[17], 11);
  // 20168 is 6152 + 12 × 1168, the end of the command-font table. The 1152 bytes after it, up to
  // 21320, must stay as they were.
  EXPECT_EQ(0, std::memcmp(rec.data() + 20168, before.data() + 20168, 8 * 144));
}

TEST_F(RecordTables, BaseBarcodeTableHoldsNoRecords) {
  auto dm = std::make_unique<CDevMode_KOVZ>();
  dm->m_pBarCodeFont = new CBarCodeFontBase(dm.get());
  std::vector<std::uint8_t> rec(21320);
  dm->SetDefaultDevMode(rec.data());
  dm->InitDataPrivateDM(rec.data());
  // The base table refuses adds with -1 and leaves the count in byte 16 at 0.
  EXPECT_EQ(dm->m_pBarCodeFont->AddEntry(), -1);
  EXPECT_EQ(rec[16], 0);
  BYTE b = 0;
  // Through the DEVMODE object, the base table's entries answer -7 for both values and buffers.
  EXPECT_EQ(dm->GetSetValue(PIDX_bBarcodeType, &b, 0, true), -7);
  char name[80];
  EXPECT_EQ(dm->GetSetBuffer(PIDX_strBarCodeFontName, name, 80, 0, true), -7);
}

}  // namespace
