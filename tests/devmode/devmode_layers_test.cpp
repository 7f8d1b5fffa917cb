// The private and public layers of the DEVMODE object: ids to fields,
// buffer rules, binding rules, the table chain and the shared null object.
#include <gtest/gtest.h>

#include "core/property/pidx.h"
#include "core/property/property.h"
#include "platform/kernel/machine.h"
#include "tests/devmode/devmode_test_support.h"

namespace {

// Each test builds a fresh fixture, so every test gets its own root_, constructed before the test
// body and destroyed after it.
class DevModeLayers : public ::testing::Test {
 protected:
  kov::TestMachineRoot root_;
};

// (language, id, offset in the record): a write of a distinct value through
// the id must land in exactly these bytes.
struct FieldRow {
  Lang lang;
  int id;
  // Byte offset counted from the record pointer handed to InitDataPrivateDM; the write is expected
  // to cover PropertyWidth(id) bytes from here.
  std::size_t offset;
};
// The same id can sit at different offsets per language: dbAdjustTop is at 4264 for KOVZ but 4256
// for KOVA, and bHalftoneType is at 4252 versus 4284. bColorMode stays at 4251 in both.
const FieldRow kFields[] = {
    /*  0*/ {Lang::KOVZ, PIDX_bBarCodeFontNumber, 16},
    /*  1*/ {Lang::KOVA, PIDX_bCMDFontNumber, 17},
    /*  2*/ {Lang::KOVZ, PIDX_bCommandSet, 24},
    /*  3*/ {Lang::KOVA, PIDX_bSetting2158, 25},
    /*  4*/ {Lang::KOVZ, PIDX_bDocStart, 34},
    /*  5*/ {Lang::KOVZ, PIDX_wDocEndCommandLength, 38},
    /*  6*/ {Lang::KOVA, PIDX_bPageEnd_Data, 3191},
    /*  7*/ {Lang::KOVA, PIDX_wPageEndCommandLength_Data, 3194},
    /*  8*/ {Lang::KOVZ, PIDX_bSpeed, 4242},
    /*  9*/ {Lang::KOVZ, PIDX_bColorMode, 4251},
    /* 10*/ {Lang::KOVZ, PIDX_bHalftoneType, 4252},
    /* 11*/ {Lang::KOVZ, PIDX_bSpotDiameter, 4256},
    /* 12*/ {Lang::KOVZ, PIDX_dbAdjustTop, 4264},
    /* 13*/ {Lang::KOVZ, PIDX_dbAdjustPosition, 4280},
    /* 14*/ {Lang::KOVZ, PIDX_dwCutterGroup, 4288},
    /* 15*/ {Lang::KOVZ, PIDX_bPause, 4292},
    /* 16*/ {Lang::KOVZ, PIDX_bLineSubstitution, 4295},
    /* 17*/ {Lang::KOVZ, PIDX_dwInterval, 4296},
    /* 18*/ {Lang::KOVZ, PIDX_bLanguage, 4300},
    /* 19*/ {Lang::KOVZ, PIDX_bCancelBeforePrint, 4301},
    /* 20*/ {Lang::KOVZ, PIDX_iCustomerPaperWidth, 4304},
    /* 21*/ {Lang::KOVZ, PIDX_bSetting2075, 4306},
    /* 22*/ {Lang::KOVZ, PIDX_iPresetType, 4376},
    /* 23*/ {Lang::KOVA, PIDX_bColorMode, 4251},
    /* 24*/ {Lang::KOVA, PIDX_dbAdjustTop, 4256},
    /* 25*/ {Lang::KOVA, PIDX_dbAdjustTearOff, 4264},
    /* 26*/ {Lang::KOVA, PIDX_bLanguage, 4272},
    /* 27*/ {Lang::KOVA, PIDX_iCustomerPaperHeight, 4274},
    /* 28*/ {Lang::KOVA, PIDX_bErrRePrint, 4278},
    /* 29*/ {Lang::KOVA, PIDX_dwPaperUnit, 4280},
    /* 30*/ {Lang::KOVA, PIDX_bHalftoneType, 4284},
    /* 31*/ {Lang::KOVA, PIDX_dbAdjustPosition, 4328},
    /* 32*/ {Lang::KOVA, PIDX_iPresetType, 4344},
    /* 33*/ {Lang::KOVA, PIDX_bSpotDiameter, 4360},
};

TEST_F(DevModeLayers, PrivateIdsReachTheirFieldsOnly) {
  for (std::size_t row = 0; row < std::size(kFields); ++row) {
    const FieldRow& f = kFields[row];
    auto dm = MakeDevMode(f.lang);
    auto rec = DefaultRecord(*dm);
    // The snapshot is taken before binding, so any byte outside the field that the write or the
    // binding changed shows up as a mismatch below.
    const auto before = rec;
    dm->InitDataPrivateDM(rec.data());
    // The width decides how many low bytes of the 64-bit value land in the record, and how far the
    // read-back is masked.
    const int width = PropertyWidth(f.id);
    // Every byte of the value is distinct, so a write that lands one byte early or late, or in the
    // wrong order, puts a wrong byte at some position.
    const std::uint64_t value = 0x8877665544332211ull;
    // The false flag selects a write. The const_cast is only there because GetSetValue takes a
    // non-const pointer; a write only reads from it.
    ASSERT_EQ(dm->GetSetValue(f.id, const_cast<std::uint64_t*>(&value), 0, false), 0) << "row " << row;
    for (std::size_t i = 0; i < rec.size(); ++i) {
      const bool inField = i >= f.offset && i < f.offset + static_cast<std::size_t>(width);
      // Inside the field the expected bytes are little-endian. For row 5, which is 2 bytes wide at
      // 38, byte 38 must be 0x11 and byte 39 must be 0x22. Every other byte must equal the
      // snapshot.
      const std::uint8_t expected = inField ? static_cast<std::uint8_t>(value >> (8 * (i - f.offset))) : before[i];
      ASSERT_EQ(rec[i], expected) << "row " << row << " byte " << i;
    }
    std::uint64_t read = 0;
    ASSERT_EQ(dm->GetSetValue(f.id, &read, 0, true), 0);
    // The mask keeps the low width bytes, so width 2 expects 0x2211. Width 8 is special-cased
    // because shifting 1ull by 64 bits is undefined.
    EXPECT_EQ(read, value & ((width == 8) ? ~0ull : ((1ull << (8 * width)) - 1))) << "row " << row;
  }
}

TEST_F(DevModeLayers, IdsOfTheOtherLanguageAreNotHeld) {
  const struct {
    Lang lang;
    int id;
  } rows[] = {{Lang::KOVA, PIDX_bPause}, {Lang::KOVA, PIDX_dwCutterGroup}, {Lang::KOVA, PIDX_bCancelBeforePrint},
              {Lang::KOVZ, PIDX_bErrRePrint}, {Lang::KOVZ, PIDX_dwPaperUnit}, {Lang::KOVZ, 2069},
              {Lang::KOVZ, 34020}, {Lang::KOVA, PIDX_bDatamatrixECC}, {Lang::KOVZ, PIDX_bPDF417Truncate}};
  for (const auto& row : rows) {
    auto dm = MakeDevMode(row.lang);
    auto rec = DefaultRecord(*dm);
    dm->InitDataPrivateDM(rec.data());
    std::uint32_t v = 0;
    // Every row is an id the other language holds, or a bare number, or a table id. Each one
    // answers -7 through the private layer even though a record is bound.
    EXPECT_EQ(dm->GetSetValue(row.id, &v, 3, true), -7) << row.id;
  }
  auto kova = MakeDevMode(Lang::KOVA);
  auto rec = DefaultRecord(*kova);
  kova->InitDataPrivateDM(rec.data());
  char five[5] = {};
  // strSetting45010 is not held by KOVA, so even a buffer access answers -7.
  EXPECT_EQ(kova->GetSetBuffer(PIDX_strSetting45010, five, 5, 0, true), -7);
}

TEST_F(DevModeLayers, ReadingAByteIdChangesOnlyTheFirstByte) {
  auto dm = MakeDevMode(Lang::KOVZ);
  auto rec = DefaultRecord(*dm);
  dm->InitDataPrivateDM(rec.data());
  std::uint32_t v = 0xAABBCCDD;
  EXPECT_EQ(dm->GetSetValue(PIDX_bSpeed, &v, 0, true), 0);
  // Only the lowest byte of the 32-bit destination is replaced, here by the default speed 0xFF.
  // The upper three bytes keep the caller's 0xAABBCC.
  EXPECT_EQ(v, 0xAABBCCFFu);
}

TEST_F(DevModeLayers, CustomCommandBuffersFollowTheBufferRule) {
  auto dm = MakeDevMode(Lang::KOVZ);
  auto rec = DefaultRecord(*dm);
  dm->InitDataPrivateDM(rec.data());
  std::vector<char> text(512, 'x');
  // 512 bytes fill the page-end command field, which starts at 3708 in the KOVZ record.
  EXPECT_EQ(dm->GetSetBuffer(PIDX_cPageEndCommand_Data, text.data(), 512, 0, false), 0);
  // A shorter write copies only its own 3 bytes and adds no terminator, so the tail of the earlier
  // write stays in place.
  EXPECT_EQ(dm->GetSetBuffer(PIDX_cPageEndCommand_Data, (char*)"^XA", 3, 0, false), 0);
  EXPECT_EQ(0, std::memcmp(&rec[3708], "^XAxxxx", 7));
  EXPECT_EQ(rec[3708 + 511], 'x');
  // 513 bytes are more than the field holds, so the call answers the caller's length and writes
  // nothing; the byte at 40 keeps its default 0.
  EXPECT_EQ(dm->GetSetBuffer(PIDX_cDocStartCommand, text.data(), 513, 0, false), 513);
  EXPECT_EQ(rec[40], 0);
  std::vector<char> out(600, '?');
  // A read into 511 bytes answers 512, the size it needs, and leaves the destination untouched.
  EXPECT_EQ(dm->GetSetBuffer(PIDX_cPageEndCommand_Data, out.data(), 511, 0, true), 512);
  EXPECT_EQ(out[0], '?');
  // A large enough destination gets exactly the 512 field bytes and 0. out[512] keeps its '?',
  // which shows nothing beyond the field was copied.
  EXPECT_EQ(dm->GetSetBuffer(PIDX_cPageEndCommand_Data, out.data(), 600, 0, true), 0);
  EXPECT_EQ(0, std::memcmp(out.data(), "^XAx", 4));
  EXPECT_EQ(out[512], '?');
  char five[5] = {1, 2, 3, 4, 5};
  // strSetting45011 is a 5-byte field at 4312 in the KOVZ record, so the last source byte lands at
  // 4316.
  EXPECT_EQ(dm->GetSetBuffer(PIDX_strSetting45011, five, 5, 0, false), 0);
  EXPECT_EQ(rec[4312 + 4], 5);
  // Too short for the 5-byte field, so the answer is the size needed.
  EXPECT_EQ(dm->GetSetBuffer(PIDX_strSetting45011, five, 4, 0, true), 5);
}

TEST_F(DevModeLayers, WithoutABoundRecordWritesAndHandlelessReadsAnswerMinus3) {
  auto dm = MakeDevMode(Lang::KOVZ);
  BYTE b = 1;
  char buf[512] = {};
  // No record is bound and no printer handle is set, so writes and reads alike answer -3.
  EXPECT_EQ(dm->GetSetValue(PIDX_bSpeed, &b, 0, false), -3);
  EXPECT_EQ(dm->GetSetValue(PIDX_bSpeed, &b, 0, true), -3);
  EXPECT_EQ(dm->GetSetBuffer(PIDX_cDocStartCommand, buf, 512, 0, false), -3);
  EXPECT_EQ(dm->GetSetBuffer(PIDX_cDocStartCommand, buf, 512, 0, true), -3);
}

TEST_F(DevModeLayers, TableIdsReachEachTableByIndex) {
  auto dm = MakeDevMode(Lang::KOVZ);
  auto rec = DefaultRecord(*dm);
  dm->InitDataPrivateDM(rec.data());
  BYTE b = 0;
  // Table ids take the table index as their third argument. Here entry 3 of the barcode table is
  // read, and its default ECC is 5.
  EXPECT_EQ(dm->GetSetValue(PIDX_bDatamatrixECC, &b, 3, true), 0);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(dm->GetSetValue(PIDX_bBarcodeType, &b, 5, true), 0);
  EXPECT_EQ(b, 10);
  // Index 12 is past the twelve barcode entries 0..11, so the answer is -7.
  EXPECT_EQ(dm->GetSetValue(PIDX_bBarcodeType, &b, 12, true), -7);
  b = 2;
  EXPECT_EQ(dm->GetSetValue(PIDX_bCMDPosition, &b, 11, false), 0);
  // Command-font entries are 1168 bytes from 6152, with the position byte at +82. Entry 11
  // therefore lands at 6152 + 12848 + 82 = 19082.
  EXPECT_EQ(rec[6152 + 11 * 1168 + 82], 2);
  std::int32_t thresh = 0;
  EXPECT_EQ(dm->GetSetValue(PIDX_iParaGlobalThresh, &thresh, 2, true), 0);
  EXPECT_EQ(thresh, 195);
  // The image table reads index 7 further down, but index 8 is out of its range and answers -7.
  EXPECT_EQ(dm->GetSetValue(PIDX_iParaGlobalThresh, &thresh, 8, true), -7);
  float ratio = 0;
  EXPECT_EQ(dm->GetSetValue(PIDX_fParaRGBMinValueRatio, &ratio, 7, true), 0);
  EXPECT_EQ(ratio, 0.6f);
  char name[80];
  // The barcode font name needs 80 bytes, so a 40-byte destination gets 80 back, the same rule as
  // the record's own buffers.
  EXPECT_EQ(dm->GetSetBuffer(PIDX_strBarCodeFontName, name, 40, 0, true), 80);
  EXPECT_EQ(dm->GetSetBuffer(PIDX_strBarCodeFontName, name, 80, 0, true), 0);
  EXPECT_EQ(name[0], 'E');
  // The command prefix data needs 524 bytes, more than the 80 offered.
  EXPECT_EQ(dm->GetSetBuffer(PIDX_strCMDPrefixData, name, 80, 0, true), 524);
  EXPECT_EQ(dm->GetSetBuffer(PIDX_strPresetName, name, 40, 7, false), 0);
  // Preset names accept index 7, and index 8 is out of range.
  EXPECT_EQ(dm->GetSetBuffer(PIDX_strPresetName, name, 40, 8, false), -7);
}

// A DEVMODE object without a barcode table asks the shared null table,
// whose value access answers -1; the command-font and image tables must
// still be reached.
TEST_F(DevModeLayers, NullBarcodeTableDoesNotHideTheOtherTables) {
  auto dm = std::make_unique<CDevMode_KOVZ>();
  dm->m_pCMDFont = new CCMDFontBase(dm.get());
  dm->m_pImageProcess = new CImageProcessBase(dm.get());
  // 21320 bytes is the KOVZ record size, the same size ReadPrivateDevMode leaves in the spooler
  // test.
  std::vector<std::uint8_t> rec(21320);
  dm->SetDefaultDevMode(rec.data());
  dm->InitDataPrivateDM(rec.data());
  BYTE mode = 2;
  EXPECT_EQ(dm->GetSetValue(PIDX_bCMDPrefixType, &mode, 4, false), 0);
  // The prefix type sits at +80 of a command-font entry: 6152 + 4 × 1168 + 80 = 10904.
  EXPECT_EQ(rec[6152 + 4 * 1168 + 80], 2);
  std::int32_t type = 0;
  EXPECT_EQ(dm->GetSetValue(PIDX_iImageType, &type, 4, true), 0);
  EXPECT_EQ(type, 4);
  // The null table's -1 reaches the caller as -7 through the DEVMODE object, as the next line's
  // direct call shows.
  EXPECT_EQ(dm->GetSetValue(PIDX_bBarcodeType, &mode, 0, true), -7);
  EXPECT_EQ(SharedNullBarCodeFont().GetSetValue(PIDX_bBarcodeType, &mode, 0, true), -1);
}

// Unbinding the record unbinds the tables: nothing may still point into a
// record the plug-in has let go of.
TEST_F(DevModeLayers, UnbindingTheRecordUnbindsTheTables) {
  auto dm = MakeDevMode(Lang::KOVA);
  // The record lives on the heap so that reset() really frees it, and any later access through a
  // table pointer then touches freed memory.
  auto rec = std::make_unique<std::vector<std::uint8_t>>(DefaultRecord(*dm));
  dm->InitDataPrivateDM(rec->data());
  BYTE b = 0;
  // The read is asserted to work while the record is bound, so the -7 answers after unbinding come
  // from the unbinding and not from the id.
  ASSERT_EQ(dm->m_pBarCodeFont->GetSetValue(PIDX_bBarcodeType, &b, 0, true), 0);
  // Passing nullptr unbinds the private record, and with it each table.
  dm->InitDataPrivateDM(nullptr);
  rec.reset();  // the record is gone
  EXPECT_FALSE(dm->m_pBarCodeFont->IsBound());
  EXPECT_FALSE(dm->m_pCMDFont->IsBound());
  EXPECT_FALSE(dm->m_pImageProcess->IsBound());
  EXPECT_EQ(dm->m_pBarCodeFont->GetSetValue(PIDX_bBarcodeType, &b, 0, true), -7);
  EXPECT_EQ(dm->m_pCMDFont->GetSetValue(PIDX_bCMDPosition, &b, 0, true), -7);
  EXPECT_EQ(dm->m_pImageProcess->GetSetValue(PIDX_iImageType, &b, 0, true), -7);
  // Table edits without a record answer -3, unlike the -7 of value access.
  EXPECT_EQ(dm->m_pBarCodeFont->AddEntry(), -3);
  EXPECT_EQ(dm->m_pCMDFont->AddEntry(), -3);
}

TEST_F(DevModeLayers, PublicFieldsByIdOnTheBoundDevMode) {
  auto dm = MakeDevMode(Lang::KOVZ);
  DEVMODEW pub{};
  const struct {
    int id;
    std::size_t offset;
  } rows[] = {{PIDX_iOrientation, 76}, {PIDX_iPaperSize, 78}, {PIDX_iCopies, 86}, {PIDX_iPrintQuality, 90},
              {PIDX_iYResolution, 96}, {PIDX_iCollate, 100}, {PIDX_wSpecVersion, 64}, {PIDX_wDriverVersion, 66},
              {PIDX_dwFields, 72}, {PIDX_dwNup, 180}, {PIDX_dwMediaType, 196}, {PIDX_dwDitherType, 200}};
  std::uint32_t v = 0;
  // No public DEVMODE is bound yet and no handle is set, so even the public layer answers -3.
  EXPECT_EQ(dm->GetSetPublicValue(PIDX_iOrientation, &v, 0, false), -3);
  dm->InitDataPublicDM(&pub);
  for (const auto& row : rows) {
    const std::uint32_t value = 0x0A0B0C0D;
    // Each listed field gets 0x0A0B0C0D. Only the two low bytes are checked below, which covers
    // the 16-bit fields and the low half of 32-bit ones such as dwFields at 72. The offsets follow
    // the DEVMODEW layout, where the 64-byte device name comes first.
    ASSERT_EQ(dm->GetSetPublicValue(row.id, const_cast<std::uint32_t*>(&value), 0, false), 0) << row.id;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&pub);
    EXPECT_EQ(bytes[row.offset], 0x0D) << row.id;
    EXPECT_EQ(bytes[row.offset + 1], 0x0C) << row.id;
  }
  // A private id is not held by the public layer.
  EXPECT_EQ(dm->GetSetPublicValue(PIDX_bSpeed, &v, 0, true), -7);
  char name[64] = "Form";
  // The form name is 32 UTF-16 units, that is 64 bytes, so 63 is too short and the answer is 64.
  EXPECT_EQ(dm->GetSetPublicBuffer(PIDX_strFormName, name, 63, 0, true), 64);
  // A write of 65 bytes exceeds the field, so the caller's length comes back and nothing is
  // written.
  EXPECT_EQ(dm->GetSetPublicBuffer(PIDX_strFormName, name, 65, 0, false), 65);
  EXPECT_EQ(dm->GetSetPublicBuffer(PIDX_strFormName, name, 4, 0, false), 0);
  EXPECT_EQ(0, std::memcmp(pub.dmFormName, "Form", 4));
  EXPECT_EQ(dm->GetSetPublicBuffer(PIDX_strBarCodeFontName, name, 80, 0, true), -7);
}

TEST_F(DevModeLayers, SharedNullObjectKeepsNoPrinterHandle) {
  CDevModeBase& null = SharedNullDevMode();
  int dummy = 0;
  // The shared object drops the handle it is given and keeps nullptr.
  null.SetPrinterHandle(&dummy);
  EXPECT_EQ(null.PrinterHandle(), nullptr);
  // Its private and option layers hold nothing; its public layers work on a
  // public DEVMODE bound to it.
  BYTE b = 0;
  EXPECT_EQ(null.GetSetValue(PIDX_bSpeed, &b, 0, true), -7);
  EXPECT_EQ(null.GetSetOptionValue(PIDX_bColorMode, &b, 0, true), -7);
  DEVMODEW pub{};
  pub.dmDeviceName[0] = u'P';
  null.InitDataPublicDM(&pub);
  char16_t name[32];
  // 64 bytes is the whole 32-unit device name.
  EXPECT_EQ(null.GetSetPublicBuffer(PIDX_strDeviceName, name, 64, 0, true), 0);
  EXPECT_EQ(name[0], u'P');
  // The object is shared beyond this test, so it must not keep pointing at the local pub once the
  // test returns.
  null.InitDataPublicDM(nullptr);
  // A language object keeps the handle it is given.
  auto dm = MakeDevMode(Lang::KOVZ);
  dm->SetPrinterHandle(&dummy);
  EXPECT_EQ(dm->PrinterHandle(), &dummy);
}

}  // namespace
