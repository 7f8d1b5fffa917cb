// Whole KOVZ jobs through the host: every page graphic of the stream decoded
// back and compared with the page, in both graphic forms; pages whose graphic
// cannot be made still print their fields; the log and the bitmap dumps.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/print/job.h"
#include "host/unidrv/unidrv_host.h"
#include "tests/kovzpage/kovz_stream_decode.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder with two page images, removed afterwards: a 24-bit one (black
// left half, white right half) and a 1-bit one (a diagonal of black dots).
class Workspace {
 public:
  Workspace() {
    dir = test_support::NewTempFolder("kovzpage_job");
    WriteBmp("colour.bmp", 24, 96, 64);
    WriteBmp("mono.bmp", 1, 80, 80);
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  void WriteBmp(const std::string& name, int bits, int w, int h) const {
    const uint32_t stride = (static_cast<uint32_t>(w) * bits + 31) / 32 * 4;
    const uint32_t offset = bits == 1 ? 62 : 54;
    std::string f(offset + stride * h, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<uint32_t>(f.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(-h));  // top-down
    f[26] = 1;
    f[28] = static_cast<char>(bits);
    if (bits == 1) put32(58, 0x00FFFFFF);  // 0 black, 1 white
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        char* row = &f[offset + stride * y];
        if (bits == 24) {
          const char v = x < w / 2 ? 0 : static_cast<char>(0xFF);
          row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = v;
        } else if (x != y) {
          row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
      }
    }
    std::ofstream(dir / name, std::ios::binary) << f;
  }
  fs::path dir;
};

// 20 x 15 mm at 203 dpi: a page of 160 x 120 dots.
std::string JobText(int zip, const char* orientation) {
  return std::string("[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nResolution=203\n") +
         "Orientation=" + orientation + "\nPaperWidthMm=20\nPaperLengthMm=15\n" +
         "[Settings]\nPIDX_bZip=" + std::to_string(zip) + "\n" +
         "[Page1]\nImage=colour.bmp\nImageX=8\nImageY=4\nText1=10,20,24,@1,FIRST PAGE\n" +
         "[Page2]\nImage=mono.bmp\nText1=10,20,24,@1,SECOND PAGE\n";
}

kovhost::JobResult RunText(const Workspace& ws, const std::string& text,
                       const kovhost::RunOptions& base = {}) {
  kovhost::JobContents job = kovhost::ParseJobFile(ws.Write("job.ini", text).string());
  kovhost::RunOptions options = base;
  if (options.runtimeDir.empty()) options.runtimeDir = KOV_RUNTIME_DIR;
  return kovhost::RunJob(job, options);
}

TEST(KovzJob, EveryPageGraphicDecodesToThePageInBothForms) {
  for (int zip : {1, 0}) {
    Workspace ws;
    kovhost::JobResult r = RunText(ws, JobText(zip, "portrait"));
    const std::string stream(r.bytes.begin(), r.bytes.end());
    EXPECT_EQ(r.lastImageProcessing, S_OK) << "zip " << zip;
    auto graphics = kovz_check::DecodeGraphics(stream);
    ASSERT_EQ(graphics.size(), 2u) << "zip " << zip;
    for (size_t p = 0; p < 2; ++p) {
      const auto& g = graphics[p];
      ASSERT_EQ(g.error, "") << "zip " << zip << " page " << p;
      EXPECT_EQ(g.inlineForm, zip == 1) << "zip " << zip << " page " << p;
      EXPECT_EQ(g.bytesPerRow, 20u) << "160 dots";
      EXPECT_EQ(g.total, 20u * 128) << "120 rows padded to 128";
    }
    // Page 1: the colour image's black half, 48 x 64 dots at (8, 4).
    for (size_t row = 0; row < 128; ++row)
      for (size_t col = 0; col < 160; ++col)
        ASSERT_EQ(graphics[0].Dot(row, col), row >= 4 && row < 68 && col >= 8 && col < 56)
            << "zip " << zip << " page 1 dot " << row << "," << col;
    // Page 2: the diagonal of the 1-bit image.
    for (size_t row = 0; row < 128; ++row)
      for (size_t col = 0; col < 160; ++col)
        ASSERT_EQ(graphics[1].Dot(row, col), row == col && row < 80)
            << "zip " << zip << " page 2 dot " << row << "," << col;
    // The fields of both pages follow their graphics.
    const size_t first = stream.find("FIRST PAGE");
    const size_t second = stream.find("SECOND PAGE");
    ASSERT_NE(first, std::string::npos) << "zip " << zip;
    ASSERT_NE(second, std::string::npos) << "zip " << zip;
    EXPECT_LT(graphics[0].end, first);
    EXPECT_LT(first, graphics[1].offset);
    EXPECT_LT(graphics[1].end, second);
    if (zip == 0) {
      EXPECT_NE(stream.find("^XG000.GRF,1,1^FS", graphics[0].end), std::string::npos);
      EXPECT_NE(stream.find("^ID000.GRF", graphics[0].end), std::string::npos);
    }
  }
}

TEST(KovzJob, LandscapePagesAreTurnedAQuarterTurn) {
  Workspace ws;
  kovhost::JobResult r = RunText(ws, JobText(1, "landscape"));
  const std::string stream(r.bytes.begin(), r.bytes.end());
  auto graphics = kovz_check::DecodeGraphics(stream);
  ASSERT_EQ(graphics.size(), 2u);
  // The band is 120 wide and 160 high; turned: 160 dots a row, 120 rows.
  const auto& g = graphics[1];
  ASSERT_EQ(g.error, "");
  EXPECT_EQ(g.bytesPerRow, 20u);
  EXPECT_EQ(g.total, 20u * 128);
  // Band dot (y, x) = (k, k) lands on graphic dot (119 - k, k).
  for (size_t row = 0; row < 128; ++row)
    for (size_t col = 0; col < 160; ++col)
      ASSERT_EQ(g.Dot(row, col), col < 80 && row + col == 119) << row << "," << col;
}

// Runs kovprint; returns its exit code.
int RunKovprint(const std::string& args, const std::string& errors = "/dev/null") {
  std::string command = std::string(KOVPRINT_PATH) + " " + args + " 2>" + errors;
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The plug-in leaves out what a library it cannot load draws and keeps the
// rest; the job names the library, and kovprint fails and writes nothing.
TEST(KovzJob, MissingLibrariesLeaveTheGraphicOutAndKeepTheFields) {
  const struct {
    const char* missing;
    size_t graphics;  // the 1-bit page needs no Rastrum
  } rows[] = {{"Zipwell.dll", 0}, {"Rastrum.dll", 1}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    Workspace ws;
    fs::path runtime = ws.dir / "runtime";
    fs::create_directories(runtime);
    for (const auto& entry : fs::directory_iterator(KOV_RUNTIME_DIR))
      if (entry.path().filename() != rows[i].missing)
        fs::copy(entry.path(), runtime / entry.path().filename(), fs::copy_options::recursive);
    kovhost::RunOptions options;
    options.runtimeDir = runtime.string();
    const kovhost::JobResult r = RunText(ws, JobText(0, "portrait"), options);
    const std::string stream(r.bytes.begin(), r.bytes.end());
    auto graphics = kovz_check::DecodeGraphics(stream);
    EXPECT_EQ(graphics.size(), rows[i].graphics) << "row " << i;
    for (const auto& g : graphics) EXPECT_EQ(g.error, "") << "row " << i;
    EXPECT_NE(stream.find("FIRST PAGE"), std::string::npos) << "row " << i;
    EXPECT_NE(stream.find("SECOND PAGE"), std::string::npos) << "row " << i;
    const std::string library = std::string("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\") + rows[i].missing;
    EXPECT_EQ(r.unloadedLibraries, std::vector<std::string>{library + ": no such file"}) << "row " << i;

    fs::path job = ws.Write("job.ini", JobText(0, "portrait"));
    fs::path out = ws.dir / "out.kovz";
    EXPECT_EQ(RunKovprint(job.string() + " -o " + out.string() + " --runtime " + runtime.string(),
                          (ws.dir / "err.txt").string()),
              3)
        << "row " << i;
    EXPECT_NE(ReadAll(ws.dir / "err.txt").find("kovprint: the driver could not load " + library + ": no such file\n"),
              std::string::npos)
        << "row " << i << ": " << ReadAll(ws.dir / "err.txt");
    EXPECT_FALSE(fs::exists(out)) << "row " << i;
  }
}

TEST(KovzJob, LogAndBitmapDumpsOfAColourPage) {
  Workspace ws;
  fs::path root = ws.dir / "machine";
  kovhost::RunOptions options;
  options.machineRoot = root.string();
  options.logFolder = "C:\\logs";
  // 5 x 7.5 mm: a band of 40 x 60 dots, narrower than the block size 81.
  kovhost::JobResult r = RunText(ws,
                             "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nResolution=203\n"
                             "PaperWidthMm=5\nPaperLengthMm=7.5\n[Page1]\nImage=colour.bmp\n",
                             options);
  EXPECT_EQ(r.lastImageProcessing, S_OK);
  fs::path logs = root / "c" / "logs" / "TLX-R102(KOVZ)";  // a folder per driver
  const std::string log = ReadAll(logs / "DrvLog.log");
  for (const char* line :
       {"[COemUniImpl_KOVZ_Common] [ImageProcessing] entry.",
        "wwwwwwww111111111[COemUniImpl_KOVZ_Common] [ImageProcessing] dwCallbackID= 3",
        "[COemUniImpl_KOVZ_Common] [ImageProcessing] BitmapInfoHeader->biWidth= 40",
        "[COemUniImpl_KOVZ_Common] [ImageProcessing] BlockSize adjusted to min dimension: 40",
        "[COemUniImpl_KOVZ_Common] [ImageProcessing] btZip:0,nBytesOfBmpBuffer:512,"
        "nWidthByte4ByteAlign:8",
        "[COemUniImpl_KOVZ_Common] [ImageProcessing] exit."})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  // The colour source (40 x 60, 24 bits) and the printed page (1 bit).
  EXPECT_EQ(fs::file_size(logs / "Source_1.bmp"), 54u + 120 * 60);
  EXPECT_EQ(fs::file_size(logs / "Print_1.bmp"), 62u + 8 * 60);
}

}  // namespace

namespace {

// The KOVZ hook logs each quantity value and each page value on a line of
// its own and its font queries under "[ddihook]"; the KOVA hook's font
// queries write no line.
TEST(KovzJob, LogLinesOfTheHooksOneValueALineAndNoKovaFontQueryLines) {
  struct Row {
    const char* driver;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } rows[] = {
      /* 0*/ {"TLX-R102(KOVZ)",
              {"[CDDIHook_KOVZ] [AchieveSendpageAndNextband] Printer Driver PIDX_iCopies = 1\r\n",
               "[CDDIHook_KOVZ] [AchieveSendpageAndNextband] Printer Driver PIDX_dwInterval = ",
               "[CDDIHook_KOVZ] [AchieveSendpageAndNextband] Printer Driver m_dwCurPages = 1\r\n",
               "[CDDIHook_KOVZ] [OEMStartPage] Printer Driver dmPaperWidth = ",
               "[CDDIHook_KOVZ] [OEMStartPage] Printer Driver PIDX_iOrientation = 1\r\n",
               "[ddihook] [OEMQueryFont] OEMQueryFont entry."},
              {"PIDX_bOperationMode = 0 PIDX_bPause", "width:"}},
      /* 1*/ {"TLX-R102(KOVA)", {"[CDDIHook_KOVA] [OEMStartPage]"}, {"[ddihook]"}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    Workspace ws;
    fs::path root = ws.dir / "machine";
    kovhost::RunOptions options;
    options.machineRoot = root.string();
    options.logFolder = "C:\\logs";
    kovhost::JobResult r = RunText(ws,
                                   std::string("[Printer]\nDriver=") + rows[i].driver +
                                       "\n[Document]\nResolution=203\nPaperWidthMm=20\n"
                                       "PaperLengthMm=15\n[Page1]\nText1=10,20,24,@1,LOGGED\n",
                                   options);
    EXPECT_GT(r.deviceFonts, 0u) << "row " << i;
    const std::string log = ReadAll(root / "c" / "logs" / rows[i].driver / "DrvLog.log");
    ASSERT_FALSE(log.empty()) << "row " << i;
    for (const std::string& line : rows[i].present)
      EXPECT_NE(log.find(line), std::string::npos) << "row " << i << ": " << line;
    for (const std::string& line : rows[i].absent)
      EXPECT_EQ(log.find(line), std::string::npos) << "row " << i << ": " << line;
  }
}

}  // namespace
