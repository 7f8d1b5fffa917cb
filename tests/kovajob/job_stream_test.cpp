// Whole KOVA jobs through the host and the built plug-in (with the Gaugor
// stand-in), compared byte for byte with the streams under fixtures/, and
// the one-page job also against the commands it must consist of, in order.
// KOVAJOB_REGENERATE=1 rewrites the fixtures instead (regenerate.sh).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/command/command_set_kova.h"
#include "host/print/job.h"
#include "host/unidrv/unidrv_host.h"
#include "siblings/symbol_size/size_records.h"
#include "tests/kovajob/kova_stream_decode.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) { return std::string(KOVAJOB_FIXTURES) + "/" + name; }

std::string RunJob(const std::string& text, const std::string& baseDir = ".") {
  kovhost::JobContents job = kovhost::ParseJobText(text, "job.ini", baseDir);
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  kovhost::JobResult r = kovhost::RunJob(job, options);
  return std::string(r.bytes.begin(), r.bytes.end());
}

void ExpectFixture(const std::string& name, const std::string& stream) {
  const std::string path = Fixture(name);
  if (const char* regen = std::getenv("KOVAJOB_REGENERATE"); regen && std::string(regen) == "1") {
    std::ofstream(path, std::ios::binary) << stream;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing fixture " << path << " (tests/kovajob/regenerate.sh)";
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(stream, expected.str()) << "stream differs from " << path;
}

// The bytes of KOVA commands, from the command set itself.
class KovaBytes : public CCommandSet_KOVA {
 public:
  KovaBytes() { BindWriteSpoolBuf(this, &Capture); }
  std::string bytes;

 private:
  static LONG Capture(void* self, void* data, DWORD count) {
    static_cast<KovaBytes*>(self)->bytes.append(static_cast<const char*>(data), count);
    return static_cast<LONG>(count);
  }
};

// The one-page job: portrait 800 x 600 dots at 203 dpi, every custom command
// off, no device-font text, a white page.
constexpr char kOnePageJob[] =
    "[Printer]\nName=KOVA Test\nDriver=TLX-R102(KOVA)\n\n"
    "[Document]\nResolution=203\nOrientation=portrait\nCopies=1\n"
    "PaperWidthMm=100.1\nPaperLengthMm=75.07\n\n"
    "[Settings]\nPIDX_bErrRePrint=1\nPIDX_bThermal=0\nPIDX_bPaperType=2\nPIDX_bRote180=0\n"
    "PIDX_bOperationMode=1\nPIDX_dbAdjustTearOff=0\nPIDX_bMirror=0\nPIDX_dbAdjustTop=0\n"
    "PIDX_dbAdjustPosition=0\nPIDX_dwPaperUnit=1\nPIDX_bSpeed=2\nPIDX_bDarkness=10\n"
    "PIDX_bReverse=0\nPIDX_bDocStart=0\nPIDX_bDocEnd=0\nPIDX_bDocStart_Data=0\n"
    "PIDX_bDocEnd_Data=0\nPIDX_bPageStart=0\nPIDX_bPageEnd=0\nPIDX_bPageStart_Data=0\n"
    "PIDX_bPageEnd_Data=0\n";

TEST(KovaJobStream, OnePageJobIsExactlyItsCommandsInOrder) {
  const std::string stream = RunJob(kOnePageJob);
  KovaBytes expected;
  expected.SendInitSequence();
  expected.SetErrorReprint(1);
  expected.SetMediaType(0, 0, 0);
  expected.SetMediaTracking(2);
  expected.SetPrintOrientation(0);
  expected.SetPrintWidth(800, 0, 0);
  expected.SetLabelLength(600, 0.0, 0.0, 0, 0);
  expected.SetPrintMode(1, 0, 0, 0);
  expected.SetTearOffAdjust(0.0, 203);
  expected.SetLabelTop(0.0, 203);
  expected.SetLabelShift(0.0, 203, 0);
  expected.SendSetupCommit();
  expected.SetPaperUnit(1);
  expected.SetPrintQuantity(1, 0, 0, 0, 0, 0);
  expected.SetPrintSpeed('C');
  expected.SetDarkness(10);
  expected.BeginImageField();
  for (int row = 0; row < 600; ++row) expected.Write("\xFF\x01", 2);  // white rows
  expected.Write("\x0D", 1);
  expected.RecallPageGraphic();
  expected.SendJobEnd();
  EXPECT_EQ(stream, expected.bytes);
  ExpectFixture("one_page.dpl", stream);
}

// A folder for job images, removed afterwards.
struct TempDir {
  TempDir() : path(test_support::NewTempFolder("kovajob")) {}
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

// A 1-bit BMP of w x h whose first 8 columns are black.
void WriteMonoBmp(const fs::path& file, int w, int h) {
  const uint32_t stride = (static_cast<uint32_t>(w) + 31) / 32 * 4;
  std::string f(62 + stride * h, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size()));
  put32(10, 62);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  f[26] = 1;
  f[28] = 1;
  f[58] = f[59] = f[60] = '\xFF';  // palette: 0 black, 1 white
  for (int y = 0; y < h; ++y) {
    char* row = &f[62 + stride * y];
    std::memset(row, 0xFF, stride);
    row[0] = 0;
  }
  std::ofstream(file, std::ios::binary) << f;
}

TEST(KovaJobStream, HundredByFiftyPageIsFiftyEncodedRowsThen0D) {
  TempDir dir;
  WriteMonoBmp(dir.path / "page.bmp", 100, 50);
  const std::string stream = RunJob(
      "[Printer]\nDriver=TLX-R102(KOVA)\n\n[Document]\nResolution=203\n"
      "PaperWidthMm=12.512\nPaperLengthMm=6.256\n\n[Page1]\nImage=page.bmp\n",
      dir.path.string());
  KovaBytes field;
  field.BeginImageField();
  KovaBytes end;
  end.RecallPageGraphic();
  const size_t open = stream.find(field.bytes);
  ASSERT_NE(open, std::string::npos);
  const size_t close = stream.find(end.bytes, open);
  ASSERT_NE(close, std::string::npos);
  // 16 bytes a row: the black byte escaped, 15 white bytes as one run.
  std::string rows;
  for (int row = 0; row < 50; ++row) rows += std::string("\xC1\xFF\xCF\x00\xFF\x01", 6);
  EXPECT_EQ(stream.substr(open + field.bytes.size(), close - open - field.bytes.size()),
            rows + "\x0D");
}

// Text, barcode and command fonts on one page, with Gaugor sizing the 2D
// symbols, and custom commands at the document and page places.
constexpr char kFieldsJob[] =
    "[Printer]\nName=KOVA Fields\nDriver=TLX-R102(KOVA)\n\n"
    "[Document]\nResolution=203\nOrientation=portrait\nPaperWidthMm=100\nPaperLengthMm=100\n\n"
    "[Settings]\nPIDX_bSpeed=3\nPIDX_bDarkness=12\nPIDX_bReverse=1\n"
    "PIDX_bDocStart=2\nPIDX_cDocStartCommand=<\\\\x02>KI7\nPIDX_wDocStartCommandLength=9\n"
    "PIDX_bPageEnd_Data=2\nPIDX_cPageEndCommand_Data=X\nPIDX_wPageEndCommandLength_Data=1\n"
    "PIDX_bBarCodeFontNumber=4\n"
    "PIDX_strBarCodeFontName[0]=EAN\nPIDX_bBarcodeType[0]=5\nPIDX_bHumanReadable[0]=0\n"
    "PIDX_bFontHeight[0]=1\nPIDX_bXDimensions[0]=1\nPIDX_bRotation[0]=0\n"
    "PIDX_strBarCodeFontName[1]=QR\nPIDX_bBarcodeType[1]=21\nPIDX_bXDimensions[1]=3\n"
    "PIDX_bQRErrorLevel[1]=1\nPIDX_bQRType[1]=1\nPIDX_bRotation[1]=1\n"
    "PIDX_strBarCodeFontName[2]=PDF\nPIDX_bBarcodeType[2]=20\nPIDX_bPDF417NarrowWidth[2]=1\n"
    "PIDX_bPDF417SymbolHeight[2]=5\nPIDX_bPDF417Security[2]=2\nPIDX_bRotation[2]=0\n"
    "PIDX_strBarCodeFontName[3]=MAXI\nPIDX_bBarcodeType[3]=19\nPIDX_bMaxicodeMode[3]=2\n"
    "PIDX_bCMDFontNumber=1\nPIDX_strCMDFontName[0]=RAW\nPIDX_bCMDPosition[0]=2\n"
    "PIDX_bCMDPrefixType[0]=2\nPIDX_strCMDPrefixData[0]=<\\\\x02>M\n"
    "PIDX_wCMDPrefixDataLength[0]=7\n\n"
    "[Page1]\n"
    "Text1=40,40,36,@1,RESIDENT 1\nText2=40,100,52,@80,GROUP NINE\n"
    "Text3=40,200,120,#EAN,590123412345\nText4=400,200,200,#QR,HELLO KOVA\n"
    "Text5=40,400,150,#PDF,PDF417 DATA\nText6=400,450,200,#MAXI,MAXICODE\n"
    "Text7=0,700,20,#RAW,FEED\n";

TEST(KovaJobStream, FieldsOfEveryKindMatchTheirFixture) {
  const std::string stream = RunJob(kFieldsJob);
  // Gaugor sized the QR code: at 270 degrees its column is the box's left
  // edge plus the symbol's side, not the left edge of a 0 x 0 placement.
  const size_t qr = stream.find("1v00000");
  ASSERT_NE(qr, std::string::npos);
  EXPECT_GT(std::stoi(stream.substr(qr + 11, 4)), 400);
  ExpectFixture("fields.dpl", stream);

  // Read back on its own: one label whose records carry each drawn text,
  // the 2D records with their byte counts matching what follows them.
  const kova_check::Stream k = kova_check::Decode(stream);
  ASSERT_EQ(k.error, "");
  ASSERT_EQ(k.labels.size(), 1u);
  auto record = [&](const std::string& head) -> std::string {
    for (const std::string& r : k.labels[0].records)
      if (r.compare(0, head.size(), head) == 0) return r;
    return std::string();
  };
  auto endsWith = [](const std::string& r, const std::string& tail) {
    return r.size() >= tail.size() && r.compare(r.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_TRUE(endsWith(record("1033"), "RESIDENT 1"));
  EXPECT_TRUE(endsWith(record("1911"), "GROUP NINE"));
  EXPECT_TRUE(endsWith(record("1f"), "590123412345"));
  // QR: the count after model and magnification covers the error level,
  // "A," and the data (automatic mask).
  const std::string qrRecord = record("1v00000");
  ASSERT_GE(qrRecord.size(), 23u);
  const std::string qrTail = qrRecord.substr(23);
  EXPECT_EQ(std::stoul(qrRecord.substr(19, 4)), qrTail.size());
  EXPECT_EQ(qrTail, "MA,HELLO KOVA");
  // PDF417: the data length in the last four digits of the head.
  const std::string pdf = record("1Z");
  ASSERT_GE(pdf.size(), 27u);
  EXPECT_EQ(std::stoul(pdf.substr(23, 4)), pdf.size() - 27);
  EXPECT_EQ(pdf.substr(27), "PDF417 DATA");
  EXPECT_TRUE(endsWith(record("1u"), "MAXICODE\x04"));
  // The command font after the label: its prefix command, then its text.
  EXPECT_NE(std::find(k.commands.begin(), k.commands.end(), "\x02M"), k.commands.end());
  EXPECT_NE(std::find(k.lines.begin(), k.lines.end(), "FEED"), k.lines.end());
}

// Gaugor's answer for the turned fields of kTurnedSymbolsJob, asked directly:
// the PDF417 record as the plug-in fills it, and the MaxiCode one at 200 dpi.
kov_sibling::SymbolSizeOutRec GaugorSize(const char* data, bool maxiCode) {
  kov_sibling::SymbolSizeOutRec size{};
  void* gaugor = dlopen((std::string(KOV_RUNTIME_DIR) + "/Gaugor.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(gaugor, nullptr) << dlerror();
  if (gaugor == nullptr) return size;
  if (maxiCode) {
    auto maxi = reinterpret_cast<kov_sibling::PFN_MaxiCodeSize>(dlsym(gaugor, "MaxiCodeEncodeWidthHeight"));
    EXPECT_EQ(maxi != nullptr ? maxi(200, &size) : -1, 0);
  } else {
    const kov_sibling::KovaPDF417InRec in{data, static_cast<int32_t>(std::strlen(data)), 2, 6, 0, 0, 2, 1, 2, 1, 0};
    auto pdf = reinterpret_cast<kov_sibling::PFN_KovaPDF417Size>(dlsym(gaugor, "PDF417EncodeWidthHeight"));
    EXPECT_EQ(pdf != nullptr ? pdf(&in, &size) : -1, 0);
  }
  dlclose(gaugor);
  return size;
}

// A PDF417 and a MaxiCode field turned by 180 degrees: each is anchored at
// its box's left edge plus the symbol's width, which only Gaugor knows.
constexpr char kTurnedSymbolsJob[] =
    "[Printer]\nName=KOVA Turned\nDriver=TLX-R102(KOVA)\n\n"
    "[Document]\nResolution=203\nOrientation=portrait\nPaperWidthMm=100\nPaperLengthMm=100\n\n"
    "[Settings]\nPIDX_bBarCodeFontNumber=2\n"
    "PIDX_strBarCodeFontName[0]=PDF\nPIDX_bBarcodeType[0]=20\nPIDX_bPDF417NarrowWidth[0]=1\n"
    "PIDX_bPDF417SymbolHeight[0]=5\nPIDX_bPDF417Security[0]=2\nPIDX_bPDF417Rows[0]=0\n"
    "PIDX_bPDF417Columns[0]=0\nPIDX_bPDF417Truncate[0]=0\nPIDX_bRotation[0]=2\n"
    "PIDX_strBarCodeFontName[1]=MAXI\nPIDX_bBarcodeType[1]=19\nPIDX_bMaxicodeMode[1]=2\n"
    "PIDX_bRotation[1]=2\n\n"
    "[Page1]\nText1=40,400,150,#PDF,PDF417 DATA\nText2=400,450,200,#MAXI,MAXICODE\n";

TEST(KovaJobStream, TurnedPdf417AndMaxiCodeSpanGaugorsWidths) {
  const std::string stream = RunJob(kTurnedSymbolsJob);
  const kova_check::Stream k = kova_check::Decode(stream);
  ASSERT_EQ(k.error, "");
  ASSERT_EQ(k.labels.size(), 1u);
  // The column: 4 digits after rotation, font, two multipliers, size, row.
  auto column = [&](const std::string& head) {
    for (const std::string& r : k.labels[0].records)
      if (r.compare(0, head.size(), head) == 0 && r.size() >= 15) return std::stoi(r.substr(11, 4));
    ADD_FAILURE() << "no record " << head;
    return -1;
  };
  const int pdfWidth = GaugorSize("PDF417 DATA", false).iWidth;
  const int maxiWidth = GaugorSize(nullptr, true).iWidth;
  ASSERT_GT(pdfWidth, 0);
  ASSERT_GT(maxiWidth, 0);
  EXPECT_EQ(column("3Z"), 40 + pdfWidth);
  // MaxiCode records carry no rotation of their own.
  EXPECT_EQ(column("1u"), 400 + maxiWidth);
}

}  // namespace

namespace {

TEST(KovaJobStream, SampleJobInExamplesPrints) {
  // The copy in the build tree sits beside its drawn page image.
  const std::string path = std::string(KOV_SAMPLE_JOBS) + "/kova_sample.ini";
  kovhost::JobContents job = kovhost::ParseJobFile(path);
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  const kovhost::JobResult r = kovhost::RunJob(job, options);
  EXPECT_EQ(r.lastImageProcessing, S_OK);
  const std::string stream(r.bytes.begin(), r.bytes.end());
  KovaBytes end;
  end.RecallPageGraphic();
  end.SendJobEnd();
  EXPECT_EQ(stream.substr(stream.size() - end.bytes.size()), end.bytes);
  // The CODE128 tracking number as the printer receives it, and the QR link.
  EXPECT_NE(stream.find("BKP&D7730051293&EUS\r"), std::string::npos);
  EXPECT_NE(stream.find("MA,https://track.example/KP7730051293US\r"), std::string::npos);
}

}  // namespace
