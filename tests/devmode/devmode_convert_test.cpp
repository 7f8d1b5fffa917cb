// Conversion of stored private records: older layouts, foreign and damaged
// records, records cut short, in place.
#include <gtest/gtest.h>

#include "platform/kernel/machine.h"
#include "tests/devmode/devmode_test_support.h"

namespace {

// Options block size per language. The tables start right after it, so BarcodeOffset is 4240 + 184
// = 4424 for KOVZ and 4240 + 144 = 4384 for KOVA.
std::size_t OptionsSize(Lang lang) { return lang == Lang::KOVZ ? 184 : 144; }
std::size_t BarcodeOffset(Lang lang) { return lang == Lang::KOVZ ? 4424 : 4384; }

// A record of the current layout whose every settable byte holds a pattern.
std::vector<std::uint8_t> FilledRecord(CDevModeBase& dm, Lang lang) {
  auto rec = DefaultRecord(dm);
  // Bytes from 26 on get (i*7 + 3) mod 256, for example 185 at byte 26. The size, signature and
  // the record sizes at 18 to 23 keep their defaults.
  for (std::size_t i = 26; i < rec.size(); ++i) rec[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // Counts 5 and 3 stay within the limit of 12 that the clamp test relies on, so conversion keeps
  // them.
  rec[16] = 5;
  rec[17] = 3;
  rec[24] = static_cast<std::uint8_t>(lang);
  rec[25] = 0x42;
  // The pattern overwrote the options size word; restoring it makes the record a valid current
  // layout.
  WriteLE(rec, 4240, 2, OptionsSize(lang));
  return rec;
}

class DevModeConvert : public ::testing::Test {
 protected:
  // Each test gets its own machine root, whose settings the defaults depend on (see the
  // language-byte test).
  kov::TestMachineRoot root_;
};

TEST_F(DevModeConvert, CurrentLayoutRoundTripsIntoASeparateBuffer) {
  for (Lang lang : {Lang::KOVZ, Lang::KOVA}) {
    auto dm = MakeDevMode(lang);
    const auto in = FilledRecord(*dm, lang);
    // Filling with 0xEE makes any byte the conversion leaves unwritten show up as a mismatch.
    std::vector<std::uint8_t> out(in.size(), 0xEE);
    DEVMODEW pubIn{}, pubOut{};
    pubIn.dmOrientation = 2;
    pubIn.dmYResolution = 203;
    EXPECT_EQ(dm->ConvertDevMode(&pubIn, &pubOut, in.data(), out.data(), static_cast<int>(in.size())), 0);
    EXPECT_EQ(out, in) << LangName(lang);
    // The public part passes through byte for byte.
    EXPECT_EQ(0, std::memcmp(&pubIn, &pubOut, sizeof pubIn));
    // The record's own size word alone (a negative size) gives the same.
    std::vector<std::uint8_t> trusted(in.size());
    EXPECT_EQ(dm->ConvertDevMode(nullptr, nullptr, in.data(), trusted.data()), 0);
    EXPECT_EQ(trusted, in);
  }
}

TEST_F(DevModeConvert, InPlaceKeepsTheInputsSettings) {
  for (Lang lang : {Lang::KOVZ, Lang::KOVA}) {
    auto dm = MakeDevMode(lang);
    const auto original = FilledRecord(*dm, lang);
    auto rec = original;
    // Input and output are the same buffer; the settings must survive being read and written in
    // place.
    EXPECT_EQ(dm->ConvertDevMode(nullptr, nullptr, rec.data(), rec.data(), static_cast<int>(rec.size())), 0);
    EXPECT_EQ(rec, original) << LangName(lang);
  }
}

TEST_F(DevModeConvert, OlderSmallerOptionsBlockKeepsDefaultsOfNewerFields) {
  auto dm = MakeDevMode(Lang::KOVZ);
  const auto defaults = DefaultRecord(*dm);
  // An older KOVZ layout: 64-byte options block, tables from 4304 on.
  const std::size_t tables = 4240 + 64;
  // Older size: 4304 + 1728 + 14016 + 1152 = 21200 bytes. The output is the current 21320, and
  // every table shifts up by 120 bytes.
  std::vector<std::uint8_t> in(tables + 12 * 144 + 12 * 1168 + 8 * 144, 0);
  std::memcpy(in.data(), defaults.data(), 4240);
  WriteLE(in, 0, 4, in.size());
  // The 64-byte options size word makes the converter find the tables at 4304 instead of 4424.
  WriteLE(in, 4240, 2, 64);
  for (std::size_t i = 4242; i < tables; ++i) in[i] = static_cast<std::uint8_t>(i);
  in[tables] = 33;            // barcode record 0: type
  in[tables + 144 + 1] = 1;   // record 1: check digit
  in[tables + 12 * 144 + 80] = 2;  // command font 0: prefix mode
  std::vector<std::uint8_t> out(21320);
  EXPECT_EQ(dm->ConvertDevMode(nullptr, nullptr, in.data(), out.data(), static_cast<int>(in.size())), 0);
  EXPECT_EQ(ReadLE(out, 4240, 2), 184u);
  for (std::size_t i = 4242; i < tables; ++i) ASSERT_EQ(out[i], in[i]) << i;
  // From 4304 on: the defaults (user paper width, 2075, 45010, 45011, preset).
  for (std::size_t i = tables; i < 4424; ++i) ASSERT_EQ(out[i], defaults[i]) << i;
  // These two checks are samples of the defaulted range 4304 to 4423, which the loop above already
  // compared in full.
  EXPECT_EQ(ReadLE(out, 4304, 2), 800u);
  EXPECT_EQ(ReadLE(out, 4376, 4), 0xFFFFFFFFu);
  // Barcode record 0 moved from 4304 to 4424. Command font 0 moved from 4304 + 12*144 = 6032 to
  // 6152.
  EXPECT_EQ(out[4424], 33);
  EXPECT_EQ(out[4424 + 144 + 1], 1);
  EXPECT_EQ(out[6152 + 80], 2);
}

TEST_F(DevModeConvert, SmallerRecordSizeWordsCopyWhatEachRecordHolds) {
  auto dm = MakeDevMode(Lang::KOVZ);
  const auto defaults = DefaultRecord(*dm);
  // Barcode records of 100 bytes, command fonts of 1000, presets of 80.
  std::vector<std::uint8_t> in(4240 + 184 + 12 * 100 + 12 * 1000 + 8 * 80, 0);
  std::memcpy(in.data(), defaults.data(), 4424);
  WriteLE(in, 0, 4, in.size());
  WriteLE(in, 18, 2, 100);
  WriteLE(in, 20, 2, 1000);
  WriteLE(in, 22, 2, 80);
  const std::size_t bar = 4424, cmd = bar + 1200, pre = cmd + 12000;
  // The pattern (i mod 251) + 1 never yields zero, so copied bytes cannot be mistaken for zero
  // defaults.
  for (std::size_t i = bar; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i % 251 + 1);
  std::vector<std::uint8_t> out(21320);
  EXPECT_EQ(dm->ConvertDevMode(nullptr, nullptr, in.data(), out.data(), static_cast<int>(in.size())), 0);
  // The output's size words are the current ones, whatever the input said.
  EXPECT_EQ(ReadLE(out, 18, 2), 144u);
  EXPECT_EQ(ReadLE(out, 20, 2), 1168u);
  EXPECT_EQ(ReadLE(out, 22, 2), 144u);
  for (std::size_t r = 0; r < 12; ++r) {
    // Each 100-byte record fills the first 100 bytes of its 144-byte slot, and the remaining 44
    // bytes keep the defaults.
    EXPECT_EQ(0, std::memcmp(&out[4424 + 144 * r], &in[bar + 100 * r], 100)) << "barcode " << r;
    EXPECT_EQ(0, std::memcmp(&out[4424 + 144 * r + 100], &defaults[4424 + 144 * r + 100], 44)) << r;
    EXPECT_EQ(0, std::memcmp(&out[6152 + 1168 * r], &in[cmd + 1000 * r], 1000)) << "cmd " << r;
  }
  for (std::size_t r = 0; r < 8; ++r) {
    // Presets start at 6152 + 12*1168 = 20168. Each 80-byte preset fills the start of a 144-byte
    // slot.
    EXPECT_EQ(0, std::memcmp(&out[20168 + 144 * r], &in[pre + 80 * r], 80)) << "preset " << r;
    EXPECT_EQ(0, std::memcmp(&out[20168 + 144 * r + 80], &defaults[20168 + 144 * r + 80], 64)) << r;
  }
}

TEST_F(DevModeConvert, ForeignOtherLanguageOrTooShortRecordsGiveTheDefaults) {
  for (Lang lang : {Lang::KOVZ, Lang::KOVA}) {
    auto dm = MakeDevMode(lang);
    const auto defaults = DefaultRecord(*dm);
    auto foreign = FilledRecord(*dm, lang);
    // Changing a signature byte makes the record foreign.
    foreign[4] = 'X';
    auto other = FilledRecord(*dm, lang);
    // Byte 24 holds the language that FilledRecord wrote; this puts the other language's code
    // there.
    other[24] = lang == Lang::KOVZ ? 2 : 1;
    const auto good = FilledRecord(*dm, lang);
    const struct {
      const char* what;
      const std::vector<std::uint8_t>* in;
      int size;
    } rows[] = {
        {"foreign signature", &foreign, static_cast<int>(foreign.size())},
        {"other language", &other, static_cast<int>(other.size())},
        {"shorter than its header", &good, 31},
        {"three bytes", &good, 3},
        {"empty", &good, 0},
    };
    for (const auto& row : rows) {
      // Copy exactly the bytes the caller says it holds, so a read past them
      // is caught by the address sanitizer.
      std::vector<std::uint8_t> in(row.in->begin(), row.in->begin() + row.size);
      std::vector<std::uint8_t> out(defaults.size(), 0xEE);
      DEVMODEW pubIn{}, pubOut{};
      pubIn.dmCopies = 5;
      // Passed as nullptr when empty rather than relying on what data() returns for an empty
      // vector.
      EXPECT_EQ(dm->ConvertDevMode(&pubIn, &pubOut, in.empty() ? nullptr : in.data(), out.data(), row.size), 0);
      EXPECT_EQ(out, defaults) << LangName(lang) << ": " << row.what;
    }
    // An own size word below the header is foreign too.
    auto tiny = good;
    WriteLE(tiny, 0, 4, 20);
    std::vector<std::uint8_t> out(defaults.size());
    dm->ConvertDevMode(nullptr, nullptr, tiny.data(), out.data(), static_cast<int>(tiny.size()));
    EXPECT_EQ(out, defaults);
  }
}

TEST_F(DevModeConvert, RecordWithoutALanguageCodeIsConverted) {
  auto dm = MakeDevMode(Lang::KOVA);
  auto in = FilledRecord(*dm, Lang::KOVA);
  // A language byte of 0 is accepted and the record is kept as it is.
  in[24] = 0;
  std::vector<std::uint8_t> out(in.size());
  dm->ConvertDevMode(nullptr, nullptr, in.data(), out.data(), static_cast<int>(in.size()));
  EXPECT_EQ(out, in);
}

TEST_F(DevModeConvert, CountsAboveTheTableSizeAreTakenAsTwelve) {
  auto dm = MakeDevMode(Lang::KOVZ);
  auto in = FilledRecord(*dm, Lang::KOVZ);
  // Bytes 16 and 17 are counts. Both 200 and 13 exceed 12 and are clamped to 12.
  in[16] = 200;
  in[17] = 13;
  std::vector<std::uint8_t> out(in.size());
  dm->ConvertDevMode(nullptr, nullptr, in.data(), out.data(), static_cast<int>(in.size()));
  EXPECT_EQ(out[16], 12);
  EXPECT_EQ(out[17], 12);
}

TEST_F(DevModeConvert, RecordCutShortKeepsWhatItHoldsAndDefaultsTheRest) {
  auto dm = MakeDevMode(Lang::KOVZ);
  const auto defaults = DefaultRecord(*dm);
  const auto full = FilledRecord(*dm, Lang::KOVZ);
  const struct {
    int realSize;   // bytes the caller holds
    DWORD ownSize;  // the record's size word
  } rows[] = {{5000, 21320}, {21320, 5000}, {4241, 21320}, {100, 0xFFFFFFFF}, {21320, 0xFFFFFFFF},
               // Exactly the header, by either size: the header's settings are kept.
               {32, 21320}, {21320, 32}};
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    auto source = full;
    WriteLE(source, 0, 4, rows[row].ownSize);
    const std::size_t held = std::min<std::size_t>(rows[row].realSize, rows[row].ownSize);
    std::vector<std::uint8_t> in(source.begin(), source.begin() + rows[row].realSize);
    std::vector<std::uint8_t> out(21320);
    EXPECT_EQ(dm->ConvertDevMode(nullptr, nullptr, in.data(), out.data(), rows[row].realSize), 0);
    EXPECT_EQ(ReadLE(out, 0, 4), 21320u) << "row " << row;
    // Bytes 0 to 15 are skipped, apart from the size word checked above.
    for (std::size_t i = 16; i < out.size(); ++i) {
      if (i >= 18 && i < 24) continue;  // record sizes: always the current ones
      if (i == 4240 || i == 4241) continue;  // options size word: current
      const std::uint8_t expected = i < held ? full[i] : defaults[i];
      ASSERT_EQ(out[i], expected) << "row " << row << " byte " << i;
    }
  }
}

TEST_F(DevModeConvert, HugeSizeWordsStayInsideBothBuffers) {
  auto dm = MakeDevMode(Lang::KOVA);
  auto in = FilledRecord(*dm, Lang::KOVA);
  // 0xFFFF in every size word would put the tables beyond both buffers; the output is the
  // 21280-byte KOVA size.
  WriteLE(in, 4240, 2, 0xFFFF);
  WriteLE(in, 18, 2, 0xFFFF);
  WriteLE(in, 20, 2, 0xFFFF);
  WriteLE(in, 22, 2, 0xFFFF);
  std::vector<std::uint8_t> out(21280);
  EXPECT_EQ(dm->ConvertDevMode(nullptr, nullptr, in.data(), out.data(), static_cast<int>(in.size())), 0);
  // The options block copies only the current block's 144 bytes.
  EXPECT_EQ(ReadLE(out, 4240, 2), 144u);
  // 142 bytes are copied: the 144-byte current block minus its own size word.
  EXPECT_EQ(0, std::memcmp(&out[4242], &in[4242], 142));
  // The tables start beyond the input: they keep their defaults.
  const auto defaults = DefaultRecord(*dm);
  EXPECT_EQ(0, std::memcmp(&out[BarcodeOffset(Lang::KOVA)], &defaults[BarcodeOffset(Lang::KOVA)],
                           21280 - BarcodeOffset(Lang::KOVA)));
}

}  // namespace
