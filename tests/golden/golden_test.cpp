// The golden job on every model: kovprint prints one small job (a 1-bit page
// image, one text, one barcode) through the built plug-in, and the stream is
// compared byte for byte with fixtures/<model>.kovz (or .kova). Every page
// graphic of a KOVZ stream is decoded back and checked against its header
// (Z64 CRC, byte counts) and against the image's dots; every KOVA stream is
// read back (framing, records, the image field's rows) and checked against
// the job, so that a wrong fixture cannot hide a fault.
//
// GOLDEN_REGENERATE=1 rewrites the fixtures instead (regenerate.sh); only do
// that when a change of the streams is intended, and review the diff.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/models/model_catalogue.h"
#include "host/print/job.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/strings.h"
#include "tests/kovajob/kova_stream_decode.h"
#include "tests/siblings/zipwell_decode.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// ---- The job ---------------------------------------------------------------

// The page image: 48 x 24 dots, a one-dot frame and a diagonal, placed at
// (8, 8) on a page of 20 x 12 mm.
constexpr int32_t kImageW = 48, kImageH = 24;
bool ImageDot(int32_t x, int32_t y) {
  return x == 0 || y == 0 || x == kImageW - 1 || y == kImageH - 1 || x == 2 * y;
}
size_t ImageDots() {
  size_t n = 0;
  for (int32_t y = 0; y < kImageH; ++y)
    for (int32_t x = 0; x < kImageW; ++x) n += ImageDot(x, y);
  return n;
}

// A 1-bit BMP (palette black, white; rows bottom first).
void WriteImage(const fs::path& path) {
  const uint32_t stride = (kImageW + 31) / 32 * 4;
  const uint32_t dataOffset = 14 + 40 + 8;
  std::vector<uint8_t> file(dataOffset + stride * kImageH, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, dataOffset);
  put32(14, 40);
  put32(18, kImageW);
  put32(22, kImageH);
  file[26] = 1;
  file[28] = 1;
  put32(34, stride * kImageH);
  put32(46, 2);
  file[54 + 4] = file[54 + 5] = file[54 + 6] = 0xFF;  // palette entry 1: white
  for (int32_t y = 0; y < kImageH; ++y) {
    uint8_t* row = &file[dataOffset + stride * static_cast<uint32_t>(kImageH - 1 - y)];
    for (int32_t x = 0; x < kImageW; ++x)
      if (!ImageDot(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

bool IsKova(const ModelRow& row) {
  return row.commandSet == CommandSetKind::kKOVA || row.commandSet == CommandSetKind::kRWO;
}

// What a model offers the job: device fonts, and barcode fonts. The job
// names no resolution: each model prints at its own.
struct Offer {
  bool deviceFonts = false;
  bool barcodes = false;
};

std::string JobText(const ModelRow& row, Offer offer) {
  std::string text = "[Printer]\nName=Golden Printer\nDriver=" + kov::Utf16ToUtf8(row.name) +
                     "\n\n[Document]\nOrientation=portrait\nCopies=1\n"
                     "PaperWidthMm=20\nPaperLengthMm=12\n\n";
  text += "[Settings]\n";
  // KOVZ printers send the page graphic inline (Z64), except the bitmap-card
  // ones, which keep their stored raw graphic; the stored compressed form is
  // the subject of the KOVZ job and page-image tests.
  if (!IsKova(row) && row.profile != CapProfile::kBitmap) text += "PIDX_bZip=1\n";
  if (offer.barcodes) {
    // One CODE128 barcode font (the symbology's number in each language).
    text += "PIDX_bBarCodeFontNumber=1\nPIDX_strBarCodeFontName[0]=GOLD\n";
    text += std::string("PIDX_bBarcodeType[0]=") + (IsKova(row) ? "4" : "10") + "\n";
  }
  text += "\n";
  text += "[Page1]\nImage=golden.bmp\nImageX=8\nImageY=8\n";
  // Without device fonts the text is drawn by Unidrv into the page (an
  // application font).
  text += offer.deviceFonts ? "Text1=64,10,16,@1,KOV 77\n" : "Text1=64,10,16,*Sans,KOV 77\n";
  if (offer.barcodes) text += "Text2=64,40,40,#GOLD,1234\n";
  return text;
}

// ---- Running it --------------------------------------------------------------

struct Workspace {
  Workspace() {
    dir = test_support::NewTempFolder("kov-golden");
    WriteImage(dir / "golden.bmp");
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

// What the model offers, asked of the plug-in with page-less jobs: whether
// it publishes device fonts, and whether its core takes barcode fonts.
Offer ProbeModel(const ModelRow& row, const Workspace& ws) {
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  auto run = [&](Offer offer) {
    kovhost::JobContents job =
        kovhost::ParseJobText(JobText(row, offer), "probe.ini", ws.dir.string());
    job.pages.clear();
    return kovhost::RunJob(job, options);
  };
  Offer offer;
  try {
    offer.deviceFonts = run(Offer{true, true}).deviceFonts > 0;
    offer.barcodes = offer.deviceFonts;
  } catch (const std::exception&) {
    // The model has no barcode fonts: the settings are refused.
    offer.deviceFonts = run(Offer{}).deviceFonts > 0;
  }
  return offer;
}

// Prints the job with kovprint; the stream, or an error text in *error.
std::string RunKovprint(const std::string& jobText, const Workspace& ws, std::string* error) {
  const fs::path job = ws.dir / "golden.ini";
  std::ofstream(job, std::ios::binary) << jobText;
  const fs::path out = ws.dir / "out.bin";
  fs::remove(out);
  const std::string command = std::string(KOVPRINT_PATH) + " '" + job.string() + "' -o '" +
                              out.string() + "' --runtime '" + KOV_RUNTIME_DIR + "' 2>'" +
                              (ws.dir / "err.txt").string() + "'";
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream err(ws.dir / "err.txt");
    std::stringstream text;
    text << err.rdbuf();
    *error = "kovprint failed (" + std::to_string(status) + "): " + text.str();
    return std::string();
  }
  std::ifstream in(out, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// ---- KOVZ page graphics --------------------------------------------------------

// Reads "digits" and the character after them; false when either is missing.
bool ReadNumber(const std::string& s, size_t* at, size_t* value, char end) {
  size_t i = *at, v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < (size_t{1} << 40))
    v = v * 10 + static_cast<size_t>(s[i++] - '0');
  if (i == *at || i >= s.size() || s[i] != end) return false;
  *value = v;
  *at = i + 1;
  return true;
}

struct Graphic {
  bool inlineForm = false;  // ^GFA
  std::string error;
  size_t bytesPerRow = 0;
  std::vector<uint8_t> bitmap;  // 1 = black
};

// Every page graphic of a KOVZ stream in its three forms:
//   "^GFA,total,total,row,:Z64:" base64 ":" CRC      inline, compressed
//   "~DG000.GRF,total,row," body                     stored: compressed hex, or
//                                                    `total` raw bytes (rawStored)
//   "~DGK000.GRF,count,total,row," count bytes of compressed hex
std::vector<Graphic> DecodeGraphics(const std::string& s, bool rawStored) {
  std::vector<Graphic> out;
  for (size_t pos = 0;;) {
    const size_t gfa = s.find("^GFA,", pos), dg = s.find("~DG000.GRF,", pos),
                 dgk = s.find("~DGK000.GRF,", pos);
    const size_t at0 = std::min({gfa, dg, dgk});
    if (at0 == std::string::npos) break;
    Graphic g;
    g.inlineForm = at0 == gfa;
    size_t at = at0, total = 0, total2 = 0, count = 0;
    if (g.inlineForm) {
      at += 5;
      if (!ReadNumber(s, &at, &total, ',') || !ReadNumber(s, &at, &total2, ',') ||
          !ReadNumber(s, &at, &g.bytesPerRow, ',') || s.compare(at, 5, ":Z64:") != 0 ||
          total != total2) {
        g.error = "malformed ^GFA header";
      } else {
        at += 5;
        size_t end = at;
        while (end < s.size() && s[end] != ':') ++end;
        end += 5;  // ':' and four CRC digits
        if (end > s.size()) {
          g.error = "body runs past the stream";
          end = s.size();
        } else {
          g.error = zipwell_check::DecodeZ64(s.substr(at, end - at), total, g.bitmap);
        }
        at = end;
      }
    } else if (at0 == dgk) {
      at += 12;
      if (!ReadNumber(s, &at, &count, ',') || !ReadNumber(s, &at, &total, ',') ||
          !ReadNumber(s, &at, &g.bytesPerRow, ',') || count > s.size() - at) {
        g.error = "malformed ~DGK header or short body";
      } else {
        g.error = zipwell_check::ExpandGrf(s.substr(at, count), total, g.bytesPerRow, g.bitmap);
        at += count;
      }
    } else {
      at += 11;
      if (!ReadNumber(s, &at, &total, ',') || !ReadNumber(s, &at, &g.bytesPerRow, ',')) {
        g.error = "malformed ~DG header";
      } else if (rawStored) {
        if (total > s.size() - at) {
          g.error = "raw body runs past the stream";
        } else {
          g.bitmap.assign(s.begin() + static_cast<std::ptrdiff_t>(at),
                          s.begin() + static_cast<std::ptrdiff_t>(at + total));
          at += total;
        }
      } else {
        size_t end = at;
        while (end < s.size() && s[end] != '^' && s[end] != '~') ++end;
        g.error = zipwell_check::ExpandGrf(s.substr(at, end - at), total, g.bytesPerRow, g.bitmap);
        at = end;
      }
    }
    if (g.error.empty() && (g.bytesPerRow == 0 || total % g.bytesPerRow != 0))
      g.error = "total is not a whole number of rows";
    out.push_back(std::move(g));
    pos = at > at0 ? at : at0 + 1;
  }
  return out;
}

size_t BlackDots(const std::vector<uint8_t>& bitmap) {
  size_t n = 0;
  for (uint8_t b : bitmap) n += static_cast<size_t>(__builtin_popcount(b));
  return n;
}

// ---- KOVA streams --------------------------------------------------------------

// The KOVA stream read back on its own terms: set-up and job end around one
// label whose image rows hold the image's dots where the job put them, and
// whose records carry the job's text and barcode data.
void ExpectKovaStreamPrintsTheJob(const std::string& stream, Offer offer) {
  const kova_check::Stream k = kova_check::Decode(stream);
  ASSERT_EQ(k.error, "");
  ASSERT_GE(k.commands.size(), 6u);
  EXPECT_EQ(k.commands[0], "\x02KIS");
  EXPECT_EQ(k.commands[1], "\x01" "D");
  EXPECT_EQ(k.commands[k.commands.size() - 2], "\x02H");
  EXPECT_EQ(k.commands.back(), "\x02KIR");
  EXPECT_TRUE(k.lines.empty());
  ASSERT_EQ(k.labels.size(), 1u);
  const kova_check::Label& label = k.labels[0];
  EXPECT_TRUE(label.image && label.imageRowsEnded && label.imageClosed);
  // A page of 20 x 12 mm at 203 dpi: 96 rows of 160 dots (20 bytes).
  EXPECT_EQ(label.rows.size(), 96u);
  EXPECT_LE(label.RowBytes(), 20u);
  EXPECT_EQ(label.Dots(), ImageDots()) << "the image's dots, no others";
  for (int32_t y = 0; y < kImageH; ++y)
    for (int32_t x = 0; x < kImageW; ++x)
      ASSERT_EQ(label.Dot(static_cast<size_t>(8 + y), static_cast<size_t>(8 + x)), ImageDot(x, y))
          << "image dot " << x << "," << y;
  auto hasRecordEndingIn = [&](const std::string& tail) {
    for (const std::string& r : label.records)
      if (r.size() > tail.size() && r.compare(r.size() - tail.size(), tail.size(), tail) == 0)
        return true;
    return false;
  };
  EXPECT_NE(std::find(label.records.begin(), label.records.end(), "Q0001"), label.records.end())
      << "one copy";
  EXPECT_EQ(hasRecordEndingIn("KOV 77"), offer.deviceFonts);
  EXPECT_EQ(hasRecordEndingIn("1234"), offer.barcodes);
}

// ---- Fixtures ------------------------------------------------------------------

std::string FixtureName(const ModelRow& row) {
  std::string name;
  for (char c : kov::Utf16ToUtf8(row.name))
    name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
  return name + (IsKova(row) ? ".kova" : ".kovz");
}

bool Regenerating() {
  const char* v = std::getenv("GOLDEN_REGENERATE");
  return v != nullptr && std::string(v) == "1";
}

// Where two streams part, for a readable failure.
std::string FirstDifference(const std::string& got, const std::string& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  auto around = [&](const std::string& s) {
    const size_t from = i > 20 ? i - 20 : 0;
    std::string piece = s.substr(from, 60);
    for (char& c : piece)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '.';
    return piece;
  };
  return "first difference at byte " + std::to_string(i) + " (sizes " +
         std::to_string(got.size()) + " and " + std::to_string(want.size()) + ")\n  got:  " +
         around(got) + "\n  want: " + around(want);
}

TEST(Golden, TheCatalogueHasEveryModel) { EXPECT_EQ(std::size(kModelCatalogue), 77u); }

// One test a model (by its row of the catalogue), so the models spread over
// the cores.
class GoldenJob : public ::testing::TestWithParam<size_t> {};

TEST_P(GoldenJob, PrintsAsStored) {
  const ModelRow& row = kModelCatalogue[GetParam()];
  const size_t imageDots = ImageDots();
  Workspace ws;
  std::string error;
  const std::string stream = RunKovprint(JobText(row, ProbeModel(row, ws)), ws, &error);
  EXPECT_EQ(error, "");
  if (stream.empty()) return;

  if (IsKova(row)) {
    ExpectKovaStreamPrintsTheJob(stream, ProbeModel(row, ws));
  } else {
    // Bitmap-card printers store their page graphic uncompressed.
    const bool bitmapCard = row.profile == CapProfile::kBitmap;
    const std::vector<Graphic> graphics = DecodeGraphics(stream, bitmapCard);
    EXPECT_EQ(graphics.size(), 1u);
    for (const Graphic& g : graphics) {
      EXPECT_EQ(g.inlineForm, !bitmapCard);
      EXPECT_EQ(g.error, "");
      EXPECT_EQ(BlackDots(g.bitmap), imageDots) << "the image's dots, no others";
    }
  }

  const fs::path fixture = fs::path(GOLDEN_FIXTURES) / FixtureName(row);
  if (Regenerating()) {
    std::ofstream(fixture, std::ios::binary) << stream;
    return;
  }
  std::ifstream in(fixture, std::ios::binary);
  ASSERT_TRUE(in) << "missing fixture " << fixture << " (tests/golden/regenerate.sh)";
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_TRUE(stream == expected.str()) << fixture << ": " << FirstDifference(stream, expected.str());
}

// The test's name: the fixture's, letters, digits and underscores only.
std::string TestName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name = FixtureName(kModelCatalogue[info.param]);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, GoldenJob, ::testing::Range<size_t>(0, std::size(kModelCatalogue)), TestName);

}  // namespace
