// Exact bytes of the default private record of both languages.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/kernel/machine.h"
#include "tests/devmode/devmode_test_support.h"

namespace {

struct Golden {
  // One expected little-endian field: language, byte offset, width in bytes and value, read with
  // ReadLE.
  Lang lang;
  std::size_t offset;
  int width;
  std::uint64_t value;
};

// A 4-byte field with every bit set.
constexpr std::uint64_t kMinus1 = 0xFFFFFFFFu;

// Header and options block with the default language 1033 (English texts).
const Golden kHeaderAndOptions[] = {
    /*  0*/ {Lang::KOVZ, 0, 4, 21320},
    /*  1*/ {Lang::KOVZ, 4, 4, 0x54415652},  // "TAVR", bytes "RVAT"
    /*  2*/ {Lang::KOVZ, 8, 4, 1},
    /*  3*/ {Lang::KOVZ, 16, 1, 8},
    /*  4*/ {Lang::KOVZ, 18, 2, 144},
    /*  5*/ {Lang::KOVZ, 20, 2, 1168},
    /*  6*/ {Lang::KOVZ, 22, 2, 144},
    /*  7*/ {Lang::KOVZ, 25, 1, 1},
    /*  8*/ {Lang::KOVZ, 4240, 2, 184},
    /*  9*/ {Lang::KOVZ, 4242, 1, 255},
    /* 10*/ {Lang::KOVZ, 4243, 1, 1},
    /* 11*/ {Lang::KOVZ, 4244, 1, 255},
    /* 12*/ {Lang::KOVZ, 4250, 1, 2},
    /* 13*/ {Lang::KOVZ, 4251, 1, 1},
    /* 14*/ {Lang::KOVZ, 4288, 4, 1},
    /* 15*/ {Lang::KOVZ, 4293, 1, 2},
    /* 16*/ {Lang::KOVZ, 4296, 4, 1},
    /* 17*/ {Lang::KOVZ, 4300, 1, 1},
    /* 18*/ {Lang::KOVZ, 4302, 2, 1000},
    /* 19*/ {Lang::KOVZ, 4304, 2, 800},
    /* 20*/ {Lang::KOVZ, 4376, 4, kMinus1},
    /* 21*/ {Lang::KOVA, 0, 4, 21280},
    /* 22*/ {Lang::KOVA, 4, 4, 0x54415652},
    /* 23*/ {Lang::KOVA, 8, 4, 1},
    /* 24*/ {Lang::KOVA, 16, 1, 8},
    /* 25*/ {Lang::KOVA, 18, 2, 144},
    /* 26*/ {Lang::KOVA, 20, 2, 1168},
    /* 27*/ {Lang::KOVA, 22, 2, 144},
    /* 28*/ {Lang::KOVA, 25, 1, 1},
    /* 29*/ {Lang::KOVA, 4240, 2, 144},
    /* 30*/ {Lang::KOVA, 4242, 1, 255},
    /* 31*/ {Lang::KOVA, 4243, 1, 1},
    /* 32*/ {Lang::KOVA, 4244, 1, 255},
    /* 33*/ {Lang::KOVA, 4246, 1, 4},
    /* 34*/ {Lang::KOVA, 4250, 1, 2},
    /* 35*/ {Lang::KOVA, 4251, 1, 1},
    /* 36*/ {Lang::KOVA, 4272, 1, 1},
    /* 37*/ {Lang::KOVA, 4274, 2, 1000},
    /* 38*/ {Lang::KOVA, 4276, 2, 800},
    /* 39*/ {Lang::KOVA, 4278, 1, 1},
    /* 40*/ {Lang::KOVA, 4280, 4, 1},
    /* 41*/ {Lang::KOVA, 4344, 4, kMinus1},
};

class DevModeDefaults : public ::testing::Test {
 protected:
  kov::TestMachineRoot root_;
};

TEST_F(DevModeDefaults, HeaderAndOptionsBytesAreExactAndEverythingElseIsZero) {
  for (Lang lang : {Lang::KOVZ, Lang::KOVA}) {
    auto dm = MakeDevMode(lang);
    const auto rec = DefaultRecord(*dm);
    ASSERT_EQ(rec.size(), lang == Lang::KOVZ ? 21320u : 21280u);
    // Every byte a row checks is recorded, so the zero check below skips exactly those bytes.
    // Adding a non-zero default therefore needs a new row.
    std::set<std::size_t> covered;
    for (std::size_t row = 0; row < std::size(kHeaderAndOptions); ++row) {
      const Golden& g = kHeaderAndOptions[row];
      if (g.lang != lang) continue;
      EXPECT_EQ(ReadLE(rec, g.offset, g.width), g.value) << "row " << row;
      for (int i = 0; i < g.width; ++i) covered.insert(g.offset + static_cast<std::size_t>(i));
    }
    // Header, command blocks and options block: nothing but the rows above.
    const std::size_t tables = lang == Lang::KOVZ ? 4424 : 4384;
    for (std::size_t i = 0; i < tables; ++i)
      if (!covered.count(i)) {
        // ASSERT stops at the first stray byte rather than reporting thousands.
        ASSERT_EQ(rec[i], 0) << LangName(lang) << " byte " << i;
      }
  }
}

TEST_F(DevModeDefaults, RecordOpensWithSizeSignatureAndVersion) {
  // The raw header bytes, which check byte order that ReadLE hides. 0x48, 0x53, 0, 0 is 0x5348 =
  // 21320, and 0x20, 0x53, 0, 0 is 0x5320 = 21280.
  const std::uint8_t kovz[] = {0x48, 0x53, 0, 0, 0x52, 0x56, 0x41, 0x54, 1, 0, 0, 0};
  const std::uint8_t kova[] = {0x20, 0x53, 0, 0};
  const auto z = DefaultRecord(*MakeDevMode(Lang::KOVZ));
  const auto a = DefaultRecord(*MakeDevMode(Lang::KOVA));
  EXPECT_EQ(0, std::memcmp(z.data(), kovz, sizeof kovz));
  EXPECT_EQ(0, std::memcmp(a.data(), kova, sizeof kova));
}

// The eight default barcode fonts: name, symbology per language, ratio.
struct FontRow {
  const char* name;
  int typeKOVZ;
  int typeKOVA;
  int ratio;
};
// Entries 0 to 7 describe barcode records 0 to 7. The symbology code for the same font differs
// between the two layouts.
const FontRow kFonts[] = {
    {"EAN13", 0, 5, 0},   {"EAN8", 1, 6, 0},     {"UPC E", 3, 2, 0},   {"CODE39", 5, 0, 0},
    {"CODABAR", 9, 8, 0}, {"CODE128", 10, 4, 1}, {"CODE93", 15, 13, 1}, {"PDF417", 16, 20, 0},
};

TEST_F(DevModeDefaults, EightDefaultBarcodeFonts) {
  for (Lang lang : {Lang::KOVZ, Lang::KOVA}) {
    const auto rec = DefaultRecord(*MakeDevMode(lang));
    // Records are 144 bytes each, starting right after the options block, and records 8 to 11 stay
    // all zero.
    const std::size_t base = lang == Lang::KOVZ ? 4424 : 4384;
    for (std::size_t i = 0; i < 12; ++i) {
      const std::size_t r = base + 144 * i;
      if (i >= 8) {
        for (std::size_t b = 0; b < 144; ++b) ASSERT_EQ(rec[r + b], 0) << "record " << i;
        continue;
      }
      const FontRow& f = kFonts[i];
      SCOPED_TRACE(std::string(LangName(lang)) + " record " + std::to_string(i));
      EXPECT_EQ(rec[r + 0], lang == Lang::KOVZ ? f.typeKOVZ : f.typeKOVA);
      EXPECT_EQ(rec[r + 4], 1);   // bar height from the text height
      EXPECT_EQ(rec[r + 5], 1);   // human-readable line
      // Field at offset 8 holds a double, compared by its bit pattern.
      EXPECT_EQ(ReadLE(rec, r + 8, 8), DoubleBits(20.0));
      std::size_t n = std::strlen(f.name);
      // The name fills 40 UTF-16LE units from offset 16 to 95, so the ratio sits at offset 96.
      for (std::size_t c = 0; c < 40; ++c)  // UTF-16LE, zero-padded
        EXPECT_EQ(ReadLE(rec, r + 16 + 2 * c, 2), c < n ? static_cast<std::uint64_t>(f.name[c]) : 0u);
      EXPECT_EQ(rec[r + 96], f.ratio);
      EXPECT_EQ(rec[r + 100], 1);  // PDF417 columns
      // The fields after the PDF417 column byte sit at different offsets in the two layouts.
      if (lang == Lang::KOVZ) {
        EXPECT_EQ(rec[r + 105], 5);  // DataMatrix ECC
        EXPECT_EQ(rec[r + 108], 1);
        EXPECT_EQ(rec[r + 109], 1);
        EXPECT_EQ(rec[r + 110], 9);
      } else {
        EXPECT_EQ(rec[r + 102], 0);
        EXPECT_EQ(rec[r + 104], 1);
        EXPECT_EQ(rec[r + 105], 1);
        EXPECT_EQ(rec[r + 106], 9);
      }
    }
  }
  // Record 5 of KOVZ: type 10, "CODE128" in UTF-16LE.
  const auto z = DefaultRecord(*MakeDevMode(Lang::KOVZ));
  const std::uint8_t code128[] = {'C', 0, 'O', 0, 'D', 0, 'E', 0, '1', 0, '2', 0, '8', 0, 0, 0};
  EXPECT_EQ(z[4424 + 5 * 144], 10);
  EXPECT_EQ(0, std::memcmp(&z[4424 + 5 * 144 + 16], code128, sizeof code128));
}

TEST_F(DevModeDefaults, BarcodeTableOfTheBaseClassLeavesNoFonts) {
  auto dm = std::make_unique<CDevMode_KOVZ>();
  // Swapping in the base font class leaves the count byte 16 at zero and the whole 12*144-byte
  // barcode area, 4424 to 6151, zeroed.
  dm->m_pBarCodeFont = new CBarCodeFontBase(dm.get());
  const auto rec = DefaultRecord(*dm);
  EXPECT_EQ(rec[16], 0);
  for (std::size_t i = 4424; i < 6152; ++i) ASSERT_EQ(rec[i], 0) << i;
}

// Halftone presets by vertical resolution: (dpi, preset, offset in record,
// width, value).
struct PresetRow {
  int dpi;
  int preset;
  std::size_t offset;
  int width;
  std::uint64_t value;
};
// Presets are 144 bytes each from 20168 (KOVZ) or 20128 (KOVA). The rows contrast 300 with 305,
// where preset 1's value at offset 24 goes from 2 to 0. They also contrast 600 with 610, where
// preset 2's value at offset 48 goes from 195 to 210.
const PresetRow kPresetRows[] = {
    /*  0*/ {300, 0, 0, 4, 144},
    /*  1*/ {300, 0, 12, 4, 0x3F19999A},  // 0.6f
    /*  2*/ {300, 0, 20, 4, 120},
    /*  3*/ {300, 0, 28, 4, 0x3F800000},  // 1.0f
    /*  4*/ {300, 0, 36, 4, 1},
    /*  5*/ {300, 0, 48, 4, 128},
    /*  6*/ {300, 0, 52, 4, 81},
    /*  7*/ {300, 0, 56, 4, 20},
    /*  8*/ {300, 0, 60, 4, 60},
    /*  9*/ {300, 0, 64, 4, 253},
    /* 10*/ {300, 0, 68, 4, 230},
    /* 11*/ {300, 0, 72, 4, 128},
    /* 12*/ {300, 1, 4, 4, 7},
    /* 13*/ {300, 1, 24, 4, 2},
    /* 14*/ {300, 1, 76, 4, 1},
    /* 15*/ {305, 1, 24, 4, 0},
    /* 16*/ {300, 2, 4, 4, 5},
    /* 17*/ {300, 2, 48, 4, 195},
    /* 18*/ {600, 2, 48, 4, 195},
    /* 19*/ {610, 2, 48, 4, 210},
    /* 20*/ {610, 1, 24, 4, 2},
    /* 21*/ {300, 3, 8, 4, 1},
    /* 22*/ {300, 3, 24, 4, 2},
    /* 23*/ {300, 3, 76, 4, 3},
    /* 24*/ {300, 4, 76, 4, 4},
    /* 25*/ {300, 5, 76, 4, kMinus1},
    /* 26*/ {300, 7, 76, 4, kMinus1},
    /* 27*/ {305, 2, 48, 4, 195},
};

TEST_F(DevModeDefaults, HalftonePresetsFollowTheBoundVerticalResolution) {
  for (std::size_t row = 0; row < std::size(kPresetRows); ++row) {
    const PresetRow& p = kPresetRows[row];
    for (Lang lang : {Lang::KOVZ, Lang::KOVA}) {
      auto dm = MakeDevMode(lang);
      DEVMODEW pub{};
      pub.dmYResolution = static_cast<SHORT>(p.dpi);
      // The public record is bound before the defaults are built, because the presets depend on
      // its dmYResolution.
      dm->InitDataPublicDM(&pub);
      const auto rec = DefaultRecord(*dm);
      const std::size_t base = (lang == Lang::KOVZ ? 20168 : 20128) + 144 * static_cast<std::size_t>(p.preset);
      EXPECT_EQ(ReadLE(rec, base + p.offset, p.width), p.value) << "row " << row << " " << LangName(lang);
    }
  }
}

TEST_F(DevModeDefaults, PresetsAt305DifferFrom300OnlyInPreset1Sharpening) {
  ImageProcessRecord a[8], b[8];
  for (int i = 0; i < 8; ++i) {
    MakeImageProcessDefaults(&a[i], i, 300);
    MakeImageProcessDefaults(&b[i], i, 305);
  }
  const auto* pa = reinterpret_cast<const std::uint8_t*>(a);
  const auto* pb = reinterpret_cast<const std::uint8_t*>(b);
  for (std::size_t i = 0; i < sizeof a; ++i) {
    // With records 144 bytes apart, bytes 168 to 171 are preset 1's iSharpening field.
    if (i >= 144 + 24 && i < 144 + 28) continue;  // preset 1 iSharpening
    ASSERT_EQ(pa[i], pb[i]) << "byte " << i;
  }
  EXPECT_EQ(a[1].iSharpening, 2);
  EXPECT_EQ(b[1].iSharpening, 0);
}

TEST_F(DevModeDefaults, LanguageByteFollowsTheSystemDefaultLanguage) {
  const struct {
    LANGID lang;
    int byte;
  } rows[] = {{2052, 0}, {1033, 1}, {1028, 1}};
  for (const auto& row : rows) {
    kov::MachineSettings s;
    // Settings are set before MakeDevMode. The byte is 0 for 2052 and 1 for 1033 and 1028, at 4300
    // in KOVZ and 4272 in KOVA.
    s.defaultLangId = row.lang;
    root_.SetSettings(s);
    EXPECT_EQ(DefaultRecord(*MakeDevMode(Lang::KOVZ))[4300], row.byte) << row.lang;
    EXPECT_EQ(DefaultRecord(*MakeDevMode(Lang::KOVA))[4272], row.byte) << row.lang;
  }
}

TEST_F(DevModeDefaults, DefaultsIntoTheBoundRecordKeepReservedHeaderBytes) {
  auto dm = MakeDevMode(Lang::KOVZ);
  // Prefilled with 0x5A so untouched bytes are visible. Bytes 12 to 15 keep that fill while the
  // size, counts and command blocks are written.
  std::vector<std::uint8_t> rec(21320, 0x5A);
  dm->InitDataPrivateDM(rec.data());
  EXPECT_EQ(dm->SetDefaultDevMode(nullptr), 0);
  EXPECT_EQ(ReadLE(rec, 12, 4), 0x5A5A5A5Au);
  EXPECT_EQ(ReadLE(rec, 0, 4), 21320u);
  EXPECT_EQ(rec[16], 8);
  EXPECT_EQ(rec[100], 0);  // command blocks cleared
  // Nothing bound and no record: nothing to write.
  auto unbound = MakeDevMode(Lang::KOVA);
  // Returns 0 without writing anything when no record is bound and none is passed.
  EXPECT_EQ(unbound->SetDefaultDevMode(nullptr), 0);
}

TEST_F(DevModeDefaults, SizesAndTheNullObject) {
  EXPECT_EQ(MakeDevMode(Lang::KOVZ)->GetDevModeSize(), 21320);
  EXPECT_EQ(MakeDevMode(Lang::KOVA)->GetDevModeSize(), 21280);
  CDevModeBase base;
  EXPECT_EQ(base.GetDevModeSize(), 0);
  std::vector<std::uint8_t> rec(64, 0xEE);
  // The base object returns 0 here, but the final loop shows it left the buffer untouched.
  EXPECT_EQ(base.SetDefaultDevMode(rec.data()), 0);
  CDevModeBase& null = SharedNullDevMode();
  EXPECT_EQ(null.GetDevModeSize(), 0);
  // The shared null object refuses each call with -1 and writes nothing, which the final loop
  // confirms for every byte.
  EXPECT_EQ(null.SetDefaultDevMode(rec.data()), -1);
  EXPECT_EQ(null.ConvertDevMode(nullptr, nullptr, rec.data(), rec.data()), -1);
  EXPECT_EQ(null.InitDataPrivateDM(rec.data()), -1);
  for (auto b : rec) ASSERT_EQ(b, 0xEE);
}

}  // namespace
