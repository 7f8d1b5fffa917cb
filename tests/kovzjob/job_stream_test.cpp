// Whole KOVZ jobs through the host and the built plug-in (with the calculator
// stand-ins), compared byte for byte with the streams under fixtures/. The
// page graphic is left out of the comparison: its bytes belong to the page
// image. KOVZJOB_REGENERATE=1 rewrites the fixtures instead (regenerate.sh).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/print/job.h"
#include "host/unidrv/unidrv_host.h"

namespace {

std::string Fixture(const std::string& name) { return std::string(KOVZJOB_FIXTURES) + "/" + name; }

// The job's stream without the page graphics (a "~DG" or "^GFA" header write
// and the data write after it).
std::string StreamWithoutGraphics(const kovhost::JobResult& r) {
  std::string out;
  for (size_t i = 0; i < r.writes.size(); ++i) {
    std::string w(reinterpret_cast<const char*>(r.bytes.data()) + r.writes[i].offset,
                  r.writes[i].length);
    if (w.rfind("~DG", 0) == 0 || w.rfind("^GFA", 0) == 0) {
      ++i;
      continue;
    }
    out += w;
  }
  return out;
}

std::string RunJob(const std::string& text, bool banding = false) {
  kovhost::JobContents job = kovhost::ParseJobText(text, "job.ini", ".");
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  options.banding = banding;
  return StreamWithoutGraphics(kovhost::RunJob(job, options));
}

// Compares with the fixture, or rewrites it when asked to.
void ExpectFixture(const std::string& name, const std::string& stream) {
  const std::string path = Fixture(name);
  if (const char* regen = std::getenv("KOVZJOB_REGENERATE"); regen && std::string(regen) == "1") {
    std::ofstream(path, std::ios::binary) << stream;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing fixture " << path << " (tests/kovzjob/regenerate.sh)";
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(stream, expected.str()) << "stream differs from " << path;
}

std::string Header(const char* orientation) {
  return std::string("[Printer]\nName=Test Printer\nDriver=TLX-R102(KOVZ)\n\n[Document]\n"
                     "Resolution=203\nOrientation=") +
         orientation + "\nCopies=1\nPaperWidthMm=50\nPaperLengthMm=30\n\n";
}

// One barcode font per row: "#B<i>" of the given symbology with rotation,
// human-readable mode, X dimension, ratio and bar-height source varied by row.
struct BarcodeRow {
  int type;
  const char* data;
  int checkDigit = 0;
};

std::string BarcodeJob(const char* orientation, const BarcodeRow* rows, int count) {
  std::string settings = "[Settings]\nPIDX_bBarCodeFontNumber=" + std::to_string(count) + "\n";
  std::string page = "[Page1]\n";
  for (int i = 0; i < count; ++i) {
    const std::string idx = "[" + std::to_string(i) + "]";
    settings += "PIDX_bBarcodeType" + idx + "=" + std::to_string(rows[i].type) + "\n";
    settings += "PIDX_strBarCodeFontName" + idx + "=B" + std::to_string(i) + "\n";
    settings += "PIDX_bCheckDigit" + idx + "=" + std::to_string(rows[i].checkDigit) + "\n";
    settings += "PIDX_bRotation" + idx + "=" + std::to_string(i % 4) + "\n";
    settings += "PIDX_bHumanReadable" + idx + "=" + std::to_string(i % 3) + "\n";
    settings += "PIDX_bXDimensions" + idx + "=" + std::to_string(i % 3) + "\n";
    settings += "PIDX_bRatio" + idx + "=" + std::to_string((i / 3) % 3) + "\n";
    // Every fourth font takes its bar height from the Y dimension (mm).
    settings += "PIDX_bFontHeight" + idx + "=" + (i % 4 == 3 ? "0" : "1") + "\n";
    settings += "PIDX_dbYDimensions" + idx + "=5.0\n";
    page += "Text" + std::to_string(i + 1) + "=" + std::to_string(20 + 10 * i) + "," +
            std::to_string(30 + 15 * i) + ",40,#B" + std::to_string(i) + "," + rows[i].data + "\n";
  }
  return Header(orientation) + settings + "\n" + page;
}

TEST(KovzJobStream, OnePageJobGivesTheWholeSequence) {
  const std::string job = Header("portrait") +
                          "[Settings]\n"
                          "PIDX_bSpeed=255\nPIDX_bDarkness=255\n"
                          "PIDX_bBarCodeFontNumber=1\nPIDX_bBarcodeType[0]=10\n"
                          "PIDX_strBarCodeFontName[0]=CODE128\n"
                          "PIDX_bCMDFontNumber=1\nPIDX_strCMDFontName[0]=CMD\n"
                          "PIDX_bCMDPosition[0]=0\nPIDX_bCMDPrefixType[0]=2\n"
                          "PIDX_strCMDPrefixData[0]=<\\\\x02>P\nPIDX_wCMDPrefixDataLength[0]=7\n"
                          "PIDX_bPageStart=2\nPIDX_cPageStartCommand=A<\\\\x1B>B\n"
                          "PIDX_wPageStartCommandLength=8\n\n"
                          "[Page1]\nText1=10,20,30,@5,Hello\nText2=10,100,40,#CODE128,~^\\\n"
                          "Text3=10,200,20,#CMD,^XX\n";
  const std::string stream = RunJob(job);
  ExpectFixture("one_page.zpl", stream);
  EXPECT_EQ(stream.find("^PR"), std::string::npos) << "speed 255 is the printer's own";
  EXPECT_EQ(stream.find("~SD"), std::string::npos) << "darkness 255 is the printer's own";
  EXPECT_NE(stream.find("A\x1B" "B^XA"), std::string::npos) << "decoded page-start command";
  EXPECT_NE(stream.find("^FD\\7E\\5E\\5C^FS"), std::string::npos) << "escaped CODE128 data";
}

// Compressed graphics open the label at page start; each of the eight custom
// command places sends its own marker; the reverse box follows the graphic.
TEST(KovzJobStream, CompressedModeAndTheEightCustomCommandPlaces) {
  static const struct {
    const char* mode;
    const char* text;
    const char* length;
  } kPlaces[] = {
      {"PIDX_bDocStart", "PIDX_cDocStartCommand", "PIDX_wDocStartCommandLength"},
      {"PIDX_bDocEnd", "PIDX_cDocEndCommand", "PIDX_wDocEndCommandLength"},
      {"PIDX_bDocStart_Data", "PIDX_cDocStartCommand_Data", "PIDX_wDocStartCommandLength_Data"},
      {"PIDX_bDocEnd_Data", "PIDX_cDocEndCommand_Data", "PIDX_wDocEndCommandLength_Data"},
      {"PIDX_bPageStart", "PIDX_cPageStartCommand", "PIDX_wPageStartCommandLength"},
      {"PIDX_bPageEnd", "PIDX_cPageEndCommand", "PIDX_wPageEndCommandLength"},
      {"PIDX_bPageStart_Data", "PIDX_cPageStartCommand_Data", "PIDX_wPageStartCommandLength_Data"},
      {"PIDX_bPageEnd_Data", "PIDX_cPageEndCommand_Data", "PIDX_wPageEndCommandLength_Data"},
  };
  std::string settings = "[Settings]\nPIDX_bZip=1\nPIDX_bReverse=1\n";
  for (size_t i = 0; i < std::size(kPlaces); ++i) {
    settings += std::string(kPlaces[i].mode) + "=2\n";
    settings += std::string(kPlaces[i].text) + "=[" + std::to_string(i) + "]\n";
    settings += std::string(kPlaces[i].length) + "=3\n";
  }
  const std::string job = Header("portrait") + settings +
                          "\n[Page1]\nText1=10,20,30,@5,one\n\n[Page2]\nText1=10,20,30,@5,two\n";
  const std::string stream = RunJob(job, true);
  ExpectFixture("compressed.zpl", stream);
  EXPECT_EQ(stream.rfind("[0]", 0), 0u) << "the document-start command comes first";
  EXPECT_NE(stream.find("[4]^XA"), std::string::npos) << "page start opens the label";
  EXPECT_NE(stream.find("^LS0[6]^FO0,0"), std::string::npos) << "then the graphic's origin";
  EXPECT_NE(stream.find("^XZ[5][4]^XA^MMT"), std::string::npos) << "page 2 follows page 1";
  EXPECT_EQ(stream.substr(stream.size() - 6), "[3][1]") << "the document ends last";
  EXPECT_EQ(stream.find("^XG000.GRF"), std::string::npos) << "no stored graphic to recall";
  EXPECT_NE(stream.find("^LRY"), std::string::npos) << "reverse box around the graphic";
}

TEST(KovzJobStream, LinearSymbologiesInPortrait) {
  static constexpr BarcodeRow kRows[] = {
      {0, "012345678901"}, {1, "1234567"},  {2, "01234567890"}, {3, "123456"},
      {4, "12345"},        {5, "ABC-123"},  {6, "AB^12"},       {7, "ab>~"},
      {8, "123456"},       {9, "A1234B"},   {10, "~^\\"},       {11, "12345"},
  };
  const std::string stream = RunJob(BarcodeJob("portrait", kRows, 12));
  ExpectFixture("linear_portrait.zpl", stream);
  EXPECT_NE(stream.find("^FD012345^FS"), std::string::npos) << "I2OF5 padded to digit pairs";
  EXPECT_NE(stream.find("^BY4,2.5,"), std::string::npos) << "ratio 2.5 doubles module 2";
  EXPECT_NE(stream.find("^FD>:ab>0>=^FS"), std::string::npos) << "CODE128B invocations";
  // UPCA at 180 degrees from x 40: 95 modules of 3 dots, then the guard's 20.
  EXPECT_NE(stream.find("^FT345,60^BUI"), std::string::npos) << "symbol width in dots";
}

TEST(KovzJobStream, LinearSymbologiesInLandscape) {
  static constexpr BarcodeRow kRows[] = {
      {12, "123456789"}, {13, "12345678901"}, {14, "0306406152"}, {15, "CODE93"},
      {19, "123456"},    {20, "Code39ext"},   {21, "12345"},      {22, "12"},
      {23, "12345"},     {4, "12345", 1},         {0, "012345678901"}, {2, "01234567890"},
  };
  const std::string stream = RunJob(BarcodeJob("landscape", kRows, 12));
  ExpectFixture("linear_landscape.zpl", stream);
  EXPECT_NE(stream.find("^FD12345^FS"), std::string::npos) << "I2OF5 with check digit: no pad";
}

TEST(KovzJobStream, TwoDimensionalSymbologies) {
  static constexpr BarcodeRow kRows[] = {
      {16, "PDF417 data"}, {17, "DM~data"}, {18, "MAXI"}, {24, "QR ^~\\"},
      {16, "second"},      {24, "12345"},
  };
  const std::string stream = RunJob(BarcodeJob("portrait", kRows, 6));
  ExpectFixture("two_dimensional.zpl", stream);
  // Read back on their own: each field's symbol command in the job's order,
  // its data unescaped (^FH with the backslash) equal to the drawn text (QR
  // data after the error level and the automatic mode "A,"; MaxiCode data
  // ends with EOT).
  static constexpr struct {
    const char* command;
    const char* prefix;
    const char* suffix;
  } kRead[] = {{"^B7", "", ""}, {"^BX", "", ""}, {"^BD", "", "\x04"}, {"^BQ", "MA,", ""},
               {"^B7", "", ""}, {"^BQ", "MA,", ""}};
  size_t at = 0;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const size_t symbol = stream.find(kRead[i].command, at);
    ASSERT_NE(symbol, std::string::npos) << "row " << i;
    const size_t fh = stream.find("^FH\\^FD", symbol);
    const size_t fs = stream.find("^FS", symbol);
    ASSERT_LT(fh, fs) << "row " << i;
    EXPECT_EQ(stream.find("^B", symbol + 1), stream.find("^B", fs)) << "row " << i << ": one symbol a field";
    std::string data;
    for (size_t k = fh + 7; k < fs; ++k) {
      if (stream[k] == '\\' && k + 2 < fs) {
        data += static_cast<char>(std::stoi(stream.substr(k + 1, 2), nullptr, 16));
        k += 2;
      } else {
        data += stream[k];
      }
    }
    EXPECT_EQ(data, std::string(kRead[i].prefix) + kRows[i].data + kRead[i].suffix) << "row " << i;
    at = fs;
  }
}

TEST(KovzJobStream, InvalidBarcodeDataLeavesOnlyThatFieldOut) {
  static constexpr BarcodeRow kRows[] = {
      {0, "ABC"},        // EAN13 takes digits
      {19, "12^XA"},     // MSI: a format prefix must not reach the printer
      {11, "1~JR"},      // POSTNET: nor a control prefix
      {5, "VALID"},
  };
  std::string job = BarcodeJob("portrait", kRows, 4) + "Text9=10,400,30,@5,still here\n";
  const std::string stream = RunJob(job);
  ExpectFixture("invalid_data.zpl", stream);
  EXPECT_EQ(stream.find("^BE"), std::string::npos);
  EXPECT_EQ(stream.find("^BM"), std::string::npos);
  EXPECT_EQ(stream.find("^BZ"), std::string::npos);
  EXPECT_EQ(stream.find("~JR"), std::string::npos);
  EXPECT_NE(stream.find("^FDVALID^FS"), std::string::npos);
  EXPECT_NE(stream.find("^FDstill here^FS"), std::string::npos);
  EXPECT_NE(stream.find("^PQ1"), std::string::npos) << "the label still ends";
}

}  // namespace

namespace {

// A Code 39 field turned by 90 degrees is anchored by its far end, so its
// origin moves with the symbol's length: at each of the three wide-to-narrow
// ratios the field must span the symbol as the printer draws it. By hand:
// "ABC" is the start character, three data characters and the stop character,
// each of six narrow and three wide elements, with a narrow gap between two
// characters: 5 x (6 n + 3 r n) + 4 n dots. A half module is rounded up.
TEST(KovzJobStream, TurnedCode39FieldSpansTheSymbolAtEachRatio) {
  struct Row {
    int ratioIndex;
    int moduleDots;  // X dimension 0 is one dot, doubled for 2.5
    double ratio;
  } rows[] = {
      /* 0*/ {0, 1, 2.0},
      /* 1*/ {1, 1, 3.0},
      /* 2*/ {2, 2, 2.5},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    const std::string job =
        Header("portrait") +
        "[Settings]\nPIDX_bBarCodeFontNumber=1\nPIDX_bBarcodeType[0]=5\n"
        "PIDX_strBarCodeFontName[0]=B0\nPIDX_bCheckDigit[0]=0\nPIDX_bRotation[0]=1\n"
        "PIDX_bHumanReadable[0]=0\nPIDX_bXDimensions[0]=0\nPIDX_bRatio[0]=" +
        std::to_string(r.ratioIndex) +
        "\nPIDX_bFontHeight[0]=0\nPIDX_dbYDimensions[0]=5.0\n\n"
        "[Page1]\nText1=20,10,40,#B0,ABC\n";
    const std::string stream = RunJob(job);
    const size_t symbol = stream.find("^B3B");
    ASSERT_NE(symbol, std::string::npos) << "row " << i;
    const size_t by = stream.rfind("^BY", symbol);
    const size_t ft = stream.rfind("^FT", symbol);
    ASSERT_NE(by, std::string::npos) << "row " << i;
    ASSERT_NE(ft, std::string::npos) << "row " << i;
    int module = 0, barHeight = 0, x = 0, y = 0;
    double ratio = 0;
    ASSERT_EQ(std::sscanf(stream.c_str() + by, "^BY%d,%lf,%d", &module, &ratio, &barHeight), 3)
        << "row " << i;
    ASSERT_EQ(std::sscanf(stream.c_str() + ft, "^FT%d,%d", &x, &y), 2) << "row " << i;
    EXPECT_EQ(module, r.moduleDots) << "row " << i;
    EXPECT_DOUBLE_EQ(ratio, r.ratio) << "row " << i;
    const double wide = r.ratio * module;
    const int handWidth = static_cast<int>(5 * (6 * module + 3 * wide) + 4 * module);
    // The run's box ends on row 50; the bars stand above it, the field's far
    // end lies one symbol length further down.
    const int fieldWidth = y - (50 - barHeight);
    EXPECT_GE(fieldWidth, handWidth) << "row " << i;
    EXPECT_LT(fieldWidth - handWidth, module) << "row " << i;
  }
}

}  // namespace

namespace {

// With the text under the bars (human-readable 1) the bars leave room for
// it: at module 1 the EAN and UPC kinds take 9 + 5 = 14 dots for the text and
// its gap, the other linear kinds 9 + 7 = 16. So, from the same record, the
// bars of EAN-13, EAN-8, UPC-A and UPC-E stand 2 dots taller than Code 128's
// and the field (anchored at the bars' top) starts 2 dots lower. EAN-13,
// UPC-A and UPC-E start at their guard bars, 9 modules in from the record's
// left; EAN-8 at the record's left as Code 128 does.
TEST(KovzJobStream, EanAndUpcBarsLeaveTheirOwnTextBand) {
  const struct {
    int type;
    const char* data;
    const char* symbol;
    int guard;  // dots from the record's left to the field
  } rows[] = {
      {0, "012345678901", "^BE", 9}, {1, "1234567", "^B8", 0}, {2, "01234567890", "^BU", 9}, {3, "123456", "^B9", 9},
  };
  // Bar height and field origin of one field of the type, rotation 0.
  auto field = [](int type, const std::string& data, const char* symbol, int* barHeight, int* left, int* top) {
    const std::string job = Header("portrait") + "[Settings]\nPIDX_bBarCodeFontNumber=1\nPIDX_bBarcodeType[0]=" +
                            std::to_string(type) +
                            "\nPIDX_strBarCodeFontName[0]=B0\nPIDX_bCheckDigit[0]=0\nPIDX_bRotation[0]=0\n"
                            "PIDX_bHumanReadable[0]=1\nPIDX_bXDimensions[0]=0\nPIDX_bRatio[0]=0\n"
                            "PIDX_bFontHeight[0]=1\n\n[Page1]\nText1=20,100,60,#B0," +
                            data + "\n";
    const std::string stream = RunJob(job);
    const size_t at = stream.find(symbol);
    ASSERT_NE(at, std::string::npos) << symbol << "\n" << stream;
    const size_t by = stream.rfind("^BY", at), ft = stream.rfind("^FT", at);
    ASSERT_NE(by, std::string::npos) << symbol;
    ASSERT_NE(ft, std::string::npos) << symbol;
    int module = 0;
    double ratio = 0;
    ASSERT_EQ(std::sscanf(stream.c_str() + by, "^BY%d,%lf,%d", &module, &ratio, barHeight), 3) << symbol;
    ASSERT_EQ(std::sscanf(stream.c_str() + ft, "^FT%d,%d", left, top), 2) << symbol;
    ASSERT_EQ(module, 1) << symbol;
  };
  int linearBars = 0, linearLeft = 0, linearTop = 0;
  ASSERT_NO_FATAL_FAILURE(field(10, "AB12", "^BC", &linearBars, &linearLeft, &linearTop));
  ASSERT_GT(linearBars, 2);
  for (size_t i = 0; i < std::size(rows); ++i) {
    int bars = 0, left = 0, top = 0;
    ASSERT_NO_FATAL_FAILURE(field(rows[i].type, rows[i].data, rows[i].symbol, &bars, &left, &top)) << "row " << i;
    EXPECT_EQ(bars, linearBars + 2) << "row " << i;
    EXPECT_EQ(left, linearLeft + rows[i].guard) << "row " << i;
    EXPECT_EQ(top, linearTop + 2) << "row " << i;
  }
}

}  // namespace
