// Text is data: hostile texts drawn in device fonts and barcode fonts on
// both languages never end a record or start a command. Each hostile run is
// printed beside a harmless run of the same length; the hostile stream may
// hold no more command prefixes ("^", "~" on KOVZ) and no more control bytes
// (CR, STX, SOH, ... on KOVA) than the harmless one, and the text's data is
// there in its escaped (KOVZ) or cleaned (KOVA) form.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/print/job.h"
#include "host/unidrv/unidrv_host.h"

namespace {

std::string Print(const std::string& model, const std::string& settings, const std::string& face,
                  const std::string& text) {
  std::string job = "[Printer]\nDriver=TLX-R102(" + model +
                    ")\n[Document]\nPaperWidthMm=80\nPaperLengthMm=60\n[Settings]\n" + settings +
                    "\n[Page1]\nText1=20,40,30," + face + "," + text + "\n";
  kovhost::JobContents contents = kovhost::ParseJobText(job, "hostile.ini", "");
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  std::vector<uint8_t> bytes = kovhost::RunJob(contents, options).bytes;
  return std::string(bytes.begin(), bytes.end());
}

size_t CountIf(const std::string& s, bool (*pred)(unsigned char)) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [&](char c) {
    return pred(static_cast<unsigned char>(c));
  }));
}
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool IsKovzPrefix(unsigned char c) { return c == '^' || c == '~'; }

// Texts an application may hand over; none may reach the printer as commands.
const struct {
  std::string text;
  std::string kovz;  // the field's data under ^FH
  std::string kova;  // the text record's data
} kHostile[] = {
    /* 0*/ {"AB\rE\r\x02KIR", "AB\\0DE\\0D\\02KIR", "AB E  KIR"},
    /* 1*/ {"^XZ^XA^FDinjected^FS", "\\5EXZ\\5EXA\\5EFDinjected\\5EFS", "^XZ^XA^FDinjected^FS"},
    /* 2*/ {"~JA~JR", "\\7EJA\\7EJR", "~JA~JR"},
    /* 3*/ {"x\x1B\x01\x7Fy", "x\\1B\\01\\7Fy", "x   y"},
    /* 4*/ {"tab\tand\\slash", "tab\\09and\\5Cslash", "tab and\\slash"},
    /* 5*/ {"\x03\x04\x02L\rM", "\\03\\04\\02L\\0DM", "   L M"},
};

TEST(HostileText, DeviceFontTextIsDataOnBothLanguages) {
  for (size_t i = 0; i < std::size(kHostile); ++i) {
    const std::string& text = kHostile[i].text;
    const std::string harmless(text.size(), 'Q');
    // KOVZ: every field is sent under ^FH; the bytes are escaped.
    const std::string kovz = Print("KOVZ", "", "@1", text);
    const std::string kovzPlain = Print("KOVZ", "", "@1", harmless);
    EXPECT_EQ(CountIf(kovz, IsKovzPrefix), CountIf(kovzPlain, IsKovzPrefix)) << "KOVZ row " << i;
    EXPECT_EQ(CountIf(kovz, IsControl), CountIf(kovzPlain, IsControl)) << "KOVZ row " << i;
    EXPECT_NE(kovz.find("^FH\\^FD" + kHostile[i].kovz + "^FS"), std::string::npos)
        << "KOVZ row " << i;
    // KOVA: a record has no escape; control bytes become spaces.
    const std::string kova = Print("KOVA", "", "@1", text);
    const std::string kovaPlain = Print("KOVA", "", "@1", harmless);
    EXPECT_EQ(CountIf(kova, IsControl), CountIf(kovaPlain, IsControl)) << "KOVA row " << i;
    EXPECT_NE(kova.find(kHostile[i].kova + "\r"), std::string::npos) << "KOVA row " << i;
  }
}

// Barcode data: escaped where the field is sent under ^FH, otherwise (and on
// KOVA, whose records have no escape) a field whose data could break out is
// left out. Either way nothing is added to the commands.
TEST(HostileText, BarcodeDataIsDataOrLeftOut) {
  const struct {
    const char* model;
    const char* type;
    std::string text;
    std::string sent;  // the field's data as sent, "" when the field is left out
  } rows[] = {
      /* 0*/ {"KOVZ", "10", "AB^XZ~JA", "AB\\5EXZ\\7EJA"},  // CODE128 under ^FH
      /* 1*/ {"KOVZ", "10", "A\rB", "A\\0DB"},
      // CODE128B, sent without ^FH: the calculator writes ^ and ~ as the
      // symbology's own escapes; a control byte leaves the field out.
      /* 2*/ {"KOVZ", "7", "AB^XZ", ">:AB><XZ"},
      /* 3*/ {"KOVZ", "7", "AB~JA", ">:AB>=JA"},
      /* 4*/ {"KOVZ", "7", "A\x01B", ""},
      /* 5*/ {"KOVZ", "5", "AB^X", ""},                      // CODE39 has no ^
      /* 6*/ {"KOVZ", "24", "QR^XZ\r~JA", "QR\\5EXZ\\0D\\7EJA"},  // QR under ^FH
      /* 7*/ {"KOVA", "4", "AB\rE\r\x02KIR", ""},            // CODE128
      /* 8*/ {"KOVA", "21", "QR\r\x02KIR", ""},              // QR
      /* 9*/ {"KOVA", "4", "AB^XZ~JA", "AB^XZ~JA"},          // no command prefix on KOVA
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::string settings = std::string("PIDX_bBarCodeFontNumber=1\nPIDX_strBarCodeFontName[0]=BC\n") +
                                 "PIDX_bBarcodeType[0]=" + rows[i].type + "\n";
    const std::string hostile = Print(rows[i].model, settings, "#BC", rows[i].text);
    const std::string plain = Print(rows[i].model, settings, "#BC", std::string(rows[i].text.size(), '7'));
    EXPECT_LE(CountIf(hostile, IsControl), CountIf(plain, IsControl)) << "row " << i;
    if (std::string(rows[i].model) == "KOVZ") {
      EXPECT_LE(CountIf(hostile, IsKovzPrefix), CountIf(plain, IsKovzPrefix)) << "row " << i;
    }
    if (!rows[i].sent.empty()) {
      EXPECT_NE(hostile.find(rows[i].sent), std::string::npos) << "row " << i;
    } else {
      EXPECT_LT(hostile.size(), plain.size()) << "row " << i << ": the field is left out";
    }
  }
}

}  // namespace
