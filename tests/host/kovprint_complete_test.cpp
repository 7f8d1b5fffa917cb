// kovprint for real use: every model prints its image (the band depth and
// callback id from the model's data file), application-font text rasterised
// into the band, the model list and suggestions, warnings for what is not
// printed, 4 and 32-bit BMPs, UTF-16 job files, standard output.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/printer/printer.h"
#include "host/print/job.h"
#include "host/print/model_names.h"
#include "host/print/raster_text.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/strings.h"
#include "tests/kovzpage/kovz_stream_decode.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes (binary mode, so no line-end translation), so command output
// and printer streams can be compared byte for byte.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A scratch folder for one test. The destructor removes it with all its contents and uses the
// error_code overload so that errors are ignored, so a failing test still leaves nothing behind.
class Workspace {
 public:
  Workspace() {
    dir = test_support::NewTempFolder("kovprint_complete");
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Writes the bytes verbatim, replacing any earlier file of that name, and returns the full path.
  // Tests rewrite job.ini and r.bmp this way, row after row.
  fs::path Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }
  fs::path dir;
};

// Stores v little-endian at f[at..at+3], the byte order BMP headers use: 0x0000FF00 becomes 00 FF
// 00 00. The caller must have sized f to hold at + 4 bytes.
void Put32(std::string& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
}

// A BMP file: header of headerSize bytes, then extra (palette or masks),
// then rows (bottom-up) of the given bits; pixel(x, y) gives a dot's value
// (a palette index, or the raw 24/32-bit value).
template <class Pixel>
std::string MakeBmp(int bits, int w, int h, uint32_t compression, uint32_t headerSize,
                    const std::string& extra, Pixel pixel) {
  // Rows are padded to whole 32-bit words. For example, 400 dots at 24 bits is 9600 bits, and
  // (9600 + 31) / 32 * 4 = 1200 bytes; 5 dots at 4 bits gives 4 bytes.
  const uint32_t stride = (static_cast<uint32_t>(w) * bits + 31) / 32 * 4;
  // Pixel data starts after the 14-byte file header, the info header and the extra block. With a
  // plain 40-byte header and no extra block, that is offset 54.
  const uint32_t offset = 14 + headerSize + static_cast<uint32_t>(extra.size());
  std::string f(offset + stride * h, '\0');
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, static_cast<uint32_t>(f.size()));
  Put32(f, 10, offset);
  Put32(f, 14, headerSize);
  Put32(f, 18, static_cast<uint32_t>(w));
  Put32(f, 22, static_cast<uint32_t>(h));
  // Offset 26 is the plane count, always 1, and offset 28 is the low byte of the bit count. The
  // header fields not written here stay zero.
  f[26] = 1;
  f[28] = static_cast<char>(bits);
  Put32(f, 30, compression);
  // The palette or masks go straight after the info header; an empty extra changes nothing. A
  // version-5 header's own masks are written by the caller afterwards with Put32.
  f.replace(14 + headerSize, extra.size(), extra);
  for (int y = 0; y < h; ++y) {
    // The file is bottom-up: image row y lands in stored row h - 1 - y, so y = 0 is the last row
    // of the file.
    char* row = &f[offset + stride * static_cast<uint32_t>(h - 1 - y)];
    for (int x = 0; x < w; ++x) {
      uint32_t v = pixel(x, y);
      // At 4 bits, two dots share a byte and the even x takes the high nibble: x = 3 ORs v into
      // the low nibble of row[1]. At 24 and 32 bits, values are spread low byte first, so
      // 0x00FF0000 is stored as B=00, G=00, R=FF. Any other depth writes one byte per dot.
      if (bits == 4) row[x / 2] = static_cast<char>(row[x / 2] | (v << (x % 2 ? 0 : 4)));
      else if (bits == 24) for (int i = 0; i < 3; ++i) row[x * 3 + i] = static_cast<char>(v >> (8 * i));
      else if (bits == 32) for (int i = 0; i < 4; ++i) row[x * 4 + i] = static_cast<char>(v >> (8 * i));
      else row[x] = static_cast<char>(v);
    }
  }
  return f;
}

// A 24-bit image, black inside [x0, x1) x [y0, y1), white elsewhere.
std::string BlockBmp(int w, int h, int x0, int y0, int x1, int y1) {
  // Returns 0 (black) inside the half-open box and 0xFFFFFF (white) outside it. An empty box such
  // as (0, 0, 0, 0) gives an all-white image.
  return MakeBmp(24, w, h, 0, 40, "", [&](int x, int y) -> uint32_t {
    return x >= x0 && x < x1 && y >= y0 && y < y1 ? 0 : 0xFFFFFF;
  });
}

// The workspace folder is passed as the parse's base directory, so Image=square.bmp finds the file
// written there. A JobError from either parsing or printing reaches the calling test.
kovhost::JobResult RunJobText(const Workspace& ws, const std::string& jobText) {
  kovhost::JobContents job = kovhost::ParseJobText(jobText, "job.ini", ws.dir.string());
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  return kovhost::RunJob(job, options);
}

// The page image rows of a KOVA stream (after the image field "1Y11..."),
// 1 = black; false when there is none.
bool DecodeKovaImage(const std::string& s, std::vector<std::vector<uint8_t>>* rows) {
  // The image record is found by its text. A stream without it, such as a KOVZ stream, returns
  // false, which DecodePage reports as no page graphic.
  size_t field = s.find("\r1Y11");
  if (field == std::string::npos) return false;
  // The record, then four zero bytes the printers have always been sent.
  size_t i = s.find('\r', field + 1);
  // The record must end in a carriage return followed by exactly four zero bytes; i + 5 then skips
  // the return and those bytes.
  if (i == std::string::npos || s.compare(i + 1, 4, std::string(4, '\0')) != 0) return false;
  i += 5;
  std::vector<uint8_t> row;
  // Rows are run-length coded: the pair 0xFF 0x01 closes a row, a byte of 0xC1 or above is a
  // repeat count for the byte after it, and any other byte is one literal byte.
  while (i < s.size()) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    // A carriage return at the start of a row ends the image. The same byte in the middle of a row
    // is ordinary image data.
    if (row.empty() && b == 0x0D) return true;
    if (b == 0xFF) {
      // A row end must be exactly the pair FF 01; a cut-off or different second byte fails the
      // decode.
      if (i + 1 >= s.size() || s[i + 1] != 0x01) return false;
      rows->push_back(row);
      row.clear();
      i += 2;
    } else if (b >= 0xC1) {
      if (i + 1 >= s.size()) return false;
      // A count byte 0xC1 repeats the next byte once and 0xC5 repeats it five times, so C5 00 adds
      // five white bytes. A count byte with nothing after it fails.
      row.insert(row.end(), b == 0xC1 ? 1 : b - 0xC0, static_cast<uint8_t>(s[i + 1]));
      i += 2;
    } else {
      row.push_back(b);
      ++i;
    }
  }
  // Running out of bytes before the closing carriage return means the stream was cut short.
  return false;
}

// Dots of a decoded page, whatever the language: dot(row, col) = black.
struct Page {
  size_t rows = 0, columns = 0;
  std::vector<std::vector<bool>> dots;
  // Positions outside the page read as white, so the padding checks can probe past the decoded
  // size without going out of bounds.
  bool Dot(size_t r, size_t c) const { return r < rows && c < columns && dots[r][c]; }
  // The number of black dots over the whole page.
  size_t Count() const {
    size_t n = 0;
    for (const auto& r : dots) n += std::count(r.begin(), r.end(), true);
    return n;
  }
};

// The DGK variant's stored graphic "~DGK000.GRF,data,total,row," + data
// bytes, in the common stored form "~DG000.GRF,total,row," + data; false
// when its data count is not the body's length.
bool RewriteDgkHeaders(std::string* stream) {
  // Every stored graphic is rewritten. The search resumes one past the rewritten header, which now
  // starts with ~DG0 and so cannot match again.
  for (size_t at = stream->find("~DGK000.GRF,"); at != std::string::npos;
       at = stream->find("~DGK000.GRF,", at + 1)) {
    // at + 12 skips the 12-character header text and lands on the first of the three numbers.
    size_t i = at + 12, data = 0, total = 0, row = 0;
    if (!kovz_check::ReadNumber(*stream, &i, &data, ',') || !kovz_check::ReadNumber(*stream, &i, &total, ',') ||
        !kovz_check::ReadNumber(*stream, &i, &row, ','))
      return false;
    // The body must end exactly at the end of the stream or at the next '^' command; any other
    // byte there means the data count is wrong.
    if (i + data > stream->size() || (i + data < stream->size() && (*stream)[i + data] != '^'))
      return false;
    // Only the header is replaced and the data count is dropped: '~DGK000.GRF,6,4,2,' becomes
    // '~DG000.GRF,4,2,', with the body left in place.
    stream->replace(at, i - at, "~DG000.GRF," + std::to_string(total) + "," + std::to_string(row) + ",");
  }
  return true;
}

// Tries three forms in turn: a raw stored graphic, what kovz_check::DecodeGraphics reads, and
// finally the KOVA image field. The stream is taken by value because the ~DGK rewrite edits it.
bool DecodePage(std::string stream, Page* page, std::string* why) {
  if (!RewriteDgkHeaders(&stream)) {
    *why = "a ~DGK header's data count is not its body's length";
    return false;
  }
  // The bitmap printers' stored graphic: "~DG000.GRF,total,row," and the
  // total in raw bytes.
  size_t dg = stream.find("~DG000.GRF,");
  if (dg != std::string::npos) {
    // dg + 11 skips the header text. total is the body's byte count and row is its bytes per row.
    size_t i = dg + 11, total = 0, row = 0;
    // The raw path is taken only when row is positive, the body fits in the stream, and the body
    // holds some character outside the listed set. A body made only of those characters falls
    // through to DecodeGraphics.
    if (kovz_check::ReadNumber(stream, &i, &total, ',') && kovz_check::ReadNumber(stream, &i, &row, ',') &&
        row > 0 && i + total <= stream.size() &&
        stream.substr(i, total).find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYghijklmnopqrstuvwxyz,:!") !=
            std::string::npos) {
      // For example, total 12000 and row 50 give 240 rows of 400 dots. Each byte holds eight dots,
      // with the highest bit leftmost.
      page->rows = total / row;
      page->columns = row * 8;
      page->dots.assign(page->rows, std::vector<bool>(page->columns));
      for (size_t r = 0; r < page->rows; ++r)
        for (size_t c = 0; c < page->columns; ++c)
          page->dots[r][c] = (static_cast<uint8_t>(stream[i + r * row + c / 8]) >> (7 - c % 8)) & 1;
      return true;
    }
  }
  // Only the last decoded graphic is used. If it failed, its error text becomes the reason.
  auto graphics = kovz_check::DecodeGraphics(stream);
  if (!graphics.empty()) {
    const auto& g = graphics.back();
    if (!g.error.empty()) {
      *why = g.error;
      return false;
    }
    page->rows = g.Rows();
    page->columns = g.bytesPerRow * 8;
    page->dots.assign(page->rows, std::vector<bool>(page->columns));
    for (size_t r = 0; r < page->rows; ++r)
      for (size_t c = 0; c < page->columns; ++c) page->dots[r][c] = g.Dot(r, c);
    return true;
  }
  std::vector<std::vector<uint8_t>> rows;
  if (!DecodeKovaImage(stream, &rows)) {
    *why = "no page graphic in the stream";
    return false;
  }
  // KOVA rows may differ in length. The page is as wide as the longest row, and the dots past the
  // end of a shorter row stay white.
  page->rows = rows.size();
  for (const auto& r : rows) page->columns = std::max(page->columns, r.size() * 8);
  page->dots.assign(page->rows, std::vector<bool>(page->columns));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size() * 8; ++c)
      page->dots[r][c] = (rows[r][c / 8] >> (7 - c % 8)) & 1;
  return true;
}

// The model names kovprint lists, one a line.
std::vector<std::string> ListedModels() {
  // Each listed line starts with the model name. Everything from the first tab on is cut off, or
  // the whole line is kept when it has no tab.
  std::vector<std::string> names;
  std::istringstream list(kovhost::FormatModelList());
  for (std::string line; std::getline(list, line);) names.push_back(line.substr(0, line.find('\t')));
  return names;
}

// 77 is also the count the unknown-model message quotes.
TEST(EveryModel, IsListed) { EXPECT_EQ(ListedModels().size(), 77u); }

// One test a listed model, so the models spread over the cores.
class FiftyByThirtyLabel : public ::testing::TestWithParam<std::string> {};

// For every listed model, the image fills a 50 x 30 mm label at 203 dpi: 50 / 25.4 * 203 = 399.6,
// about 400 dots, and 30 mm is about 240. Whatever the model does to the page, it must come back
// as one black square.
TEST_P(FiftyByThirtyLabel, GraphicDecodesToItsImage) {
  Workspace ws;
  // A centred black square: it stays centred however a page image class
  // turns or pads the page.
  ws.Write("square.bmp", BlockBmp(400, 240, 140, 60, 260, 180));
  const std::string job = "[Printer]\nDriver=" + GetParam() +
                          "\n[Document]\nResolution=203\nPaperWidthMm=50\nPaperLengthMm=30\n"
                          "[Page1]\nImage=square.bmp\n";
  kovhost::JobResult r = RunJobText(ws, job);
  // gtest evaluates the streamed message only on failure, so warnings[0] is read only when the
  // list is non-empty.
  EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
  Page page;
  std::string why;
  ASSERT_TRUE(DecodePage(std::string(r.bytes.begin(), r.bytes.end()), &page, &why)) << why;
  // 400 x 240 dots, or 240 x 400 turned; rows padded to 32 dots, and a
  // turned page's row count too.
  const size_t r32 = (page.rows + 31) / 32 * 32, c32 = (page.columns + 31) / 32 * 32;
  EXPECT_TRUE((r32 == 256 && c32 == 416) || (r32 == 416 && c32 == 256)) << page.rows << " x " << page.columns;
  // 120 x 120 black dots in one square and nothing else (the halftone of
  // pure black and white keeps both).
  size_t top = page.rows, left = page.columns, bottom = 0, right = 0;
  for (size_t y = 0; y < page.rows; ++y)
    for (size_t x = 0; x < page.columns; ++x)
      if (page.Dot(y, x)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
  // 120 x 120 = 14400 dots. A count equal to the box's area means there is no stray dot and no
  // hole.
  EXPECT_EQ(page.Count(), 120u * 120u);
  EXPECT_EQ(bottom - top, 120u);
  EXPECT_EQ(right - left, 120u);
}

// Test names are the index plus the model name, with each non-alphanumeric character replaced by
// '_': index 3 of 'TLX-R102(KOVZ)' gives '3_TLX_R102_KOVZ_'. The index keeps names distinct when
// two models sanitise to the same text.
INSTANTIATE_TEST_SUITE_P(EveryModel, FiftyByThirtyLabel, ::testing::ValuesIn(ListedModels()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = std::to_string(info.index) + "_" + info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Each row pairs a model and an optional [GPD] ColorMode with the band depth and callback id the
// run must report. It then checks that the decoded dots still match the image.
TEST(ColorModes, TheDataFileDecidesTheBandAndItsCallbackId) {
  Workspace ws;
  // Portrait 240 x 400 dots: no page image class turns it. The left half of
  // the image black.
  ws.Write("half.bmp", BlockBmp(240, 400, 0, 0, 120, 400));
  const struct {
    const char* model;
    const char* colorMode;  // [GPD] ColorMode=, "" for none
    uint16_t bits;
    uint32_t callbackId;
  } rows[] = {
      /* 0*/ {"TLX-R128(KOVZ)-QE", "", 8, 2},
      /* 1*/ {"TLX-R115(KOVZ)-QE", "", 8, 2},
      /* 2*/ {"TLX-R128(KOVZ)-QE", "1", 1, 1},  // Unidrv's own 1-bit rendering
      /* 3*/ {"TLX-R102(KOVZ)", "", 24, 3},
      /* 4*/ {"TLX-R102(KOVZ)", "3", 24, 3},
      /* 5*/ {"TLX-R102(KOVZ)", "1", 1, 1},
      /* 6*/ {"TLX-R102(KOVA)", "", 24, 3},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    // The [GPD] section is added only when the row's colour mode is non-empty.
    const std::string job = std::string("[Printer]\nDriver=") + rows[i].model +
                            "\n[Document]\nPaperWidthMm=30\nPaperLengthMm=50\n" +
                            (*rows[i].colorMode ? std::string("[GPD]\nColorMode=") + rows[i].colorMode + "\n" : "") +
                            "[Page1]\nImage=half.bmp\n";
    kovhost::JobResult r = RunJobText(ws, job);
    // The job has one page, so exactly one band format is expected.
    ASSERT_EQ(r.bandFormats.size(), 1u) << "row " << i;
    EXPECT_EQ(r.bandFormats[0].bits, rows[i].bits) << "row " << i;
    EXPECT_EQ(r.bandFormats[0].callbackId, rows[i].callbackId) << "row " << i;
    Page page;
    std::string why;
    ASSERT_TRUE(DecodePage(std::string(r.bytes.begin(), r.bytes.end()), &page, &why)) << "row " << i << ": " << why;
    // 400 rows, or padded to 416; the padding white.
    ASSERT_TRUE(page.rows == 400 || page.rows == 416) << "row " << i << ": " << page.rows;
    size_t wrong = 0;
    // Expected: black exactly where x < 120 within the 400 image rows, white everywhere else,
    // including the padding. Every mismatch is counted, but only the first three are reported, so
    // a wholly wrong page does not flood the log.
    for (size_t y = 0; y < page.rows; ++y)
      for (size_t x = 0; x < page.columns; ++x)
        if (page.Dot(y, x) != (x < 120 && y < 400) && ++wrong <= 3)
          ADD_FAILURE() << "row " << i << ": dot " << x << "," << y;
  }
  // A colour mode the data file does not have.
  EXPECT_THROW(RunJobText(ws, "[Printer]\nDriver=TLX-R128(KOVZ)-QE\n[GPD]\nColorMode=3\n[Page1]\nImage=half.bmp\n"),
               kovhost::JobError);
  // A GPD option outside the data file's range fails with the full message naming the section, the
  // key and the range 1 to 4.
  try {
    RunJobText(ws, "[Printer]\nDriver=TLX-R102(KOVZ)\n[GPD]\nHalftone=5\n");
    ADD_FAILURE() << "no error";
  } catch (const kovhost::JobError& e) {
    EXPECT_STREQ(e.what(), "job.ini: [GPD] Halftone: the model's data file offers options 1 to 4");
  }
}

// Each row draws one text run and checks that its ink stays within the run's box. It then draws
// the same run directly into a blank 1-bit band and requires the same dot count.
TEST(ApplicationText, IsRasterisedIntoThePageBandWhereverTheBandComesFrom) {
  Workspace ws;
  // The empty box (0, 0, 0, 0) makes the image all white, so any black dots come from the text
  // alone.
  ws.Write("white.bmp", BlockBmp(240, 400, 0, 0, 0, 0));
  const struct {
    const char* model;
    bool image;         // a white 24-bit image: the band is 24 (QE: 8) bits
    const char* run;    // x,y,height,face,text
    int x, y, h;
    size_t chars;
  } rows[] = {
      /* 0*/ {"TLX-R102(KOVZ)", false, "20,40,40,*Arial,HELLO", 20, 40, 40, 5},
      /* 1*/ {"TLX-R102(KOVZ)", true, "20,40,40,*Times New Roman,HELLO", 20, 40, 40, 5},
      /* 2*/ {"TLX-R128(KOVZ)-QE", true, "10,100,32,*Courier New,Label 42", 10, 100, 32, 8},
      /* 3*/ {"TLX-R102(KOVZ)", false, "10,200,48,*SimSun,\u4E2D\u6587\u6807\u7B7E", 10, 200, 48, 4},
      /* 4*/ {"TLX-R102(KOVZ)", false, "10,300,40,*No Such Face,Fallback", 10, 300, 40, 8},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    const std::string job = std::string("[Printer]\nDriver=") + row.model +
                            "\n[Document]\nPaperWidthMm=30\nPaperLengthMm=50\n[Page1]\n" +
                            (row.image ? "Image=white.bmp\n" : "") + "Text1=" + row.run + "\n";
    kovhost::JobResult r = RunJobText(ws, job);
    EXPECT_TRUE(r.warnings.empty()) << "row " << i << ": " << r.warnings[0];
    Page page;
    std::string why;
    ASSERT_TRUE(DecodePage(std::string(r.bytes.begin(), r.bytes.end()), &page, &why)) << "row " << i << ": " << why;
    // Ink only inside the run's box (an em a character at most; the em
    // box from y, descenders a quarter em below it).
    size_t inside = 0, outside = 0;
    for (size_t y = 0; y < page.rows; ++y)
      for (size_t x = 0; x < page.columns; ++x) {
        if (!page.Dot(y, x)) continue;
        // The box is chars em wide and 1.25 em tall, starting at y. For row 0 it spans x 20 to 220
        // and y 40 to 90.
        bool in = x >= size_t(row.x) && x < size_t(row.x) + row.chars * row.h &&
                  y >= size_t(row.y) && y < size_t(row.y) + row.h * 5 / 4;
        ++(in ? inside : outside);
      }
    // Any dot outside the box fails. Inside the box, the dots must exceed a tenth of the glyph
    // cells, chars * h * h / 10, which is 5 * 40 * 40 / 10 = 800 dots for row 0.
    EXPECT_EQ(outside, 0u) << "row " << i;
    // Text covers a tenth or more of its glyph cells.
    EXPECT_GT(inside, row.chars * row.h * row.h / 10) << "row " << i;
    // The dots are FreeType's as the host draws them into a 1-bit band.
    kovhost::BandImage band;
    // The band has the page's own size, 240 x 400, and every byte is set to 0xFF before drawing.
    band.width = 240;
    band.height = 400;
    band.bitCount = 1;
    band.bits.assign(size_t{band.Stride()} * 400, 0xFF);
    kovhost::TextRun run;
    run.x = row.x;
    run.y = row.y;
    run.height = row.h;
    std::string value = row.run;
    size_t p = 0;
    // Skips the first three commas (x, y, height) to reach the face; the text is everything after
    // the next comma, so text holding commas stays whole. '20,40,40,*Arial,HELLO' gives face
    // '*Arial' and text 'HELLO'.
    for (int k = 0; k < 3; ++k) p = value.find(',', p) + 1;
    size_t q = value.find(',', p);
    run.face = kov::Utf8ToUtf16(value.substr(p, q - p));
    run.text = kov::Utf8ToUtf16(value.substr(q + 1));
    // The host's own drawing must ink exactly as many dots as the decoded page has inside the box.
    EXPECT_EQ(static_cast<size_t>(kovhost::DrawApplicationText(&band, run).inkDots), inside) << "row " << i;
  }
}

// kovprint with the arguments; stdout and stderr into files of the workspace.
int Kovprint(const Workspace& ws, const std::string& args, std::string* out, std::string* err) {
  // Runs from the workspace, so relative job and output paths land there. Both streams go to files
  // that are read back after the command ends.
  std::string command = "cd " + ws.dir.string() + " && " + std::string(KOVPRINT_PATH) + " " + args +
                        " >" + (ws.dir / "stdout").string() +
                        " 2>" + (ws.dir / "stderr").string();
  int status = std::system(command.c_str());
  *out = ReadAll(ws.dir / "stdout");
  *err = ReadAll(ws.dir / "stderr");
  // Returns the command's exit code, or -1 when the shell did not exit normally, for example when
  // it was killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each row prints a 50 x 30 mm KOVZ job, a 400 x 240-dot label, and compares the whole of stderr
// with the expected warning lines. The exit code must stay 0 and the output file must exist.
TEST(Warnings, OneLinePerItemNotPrintedAndTheExitCodeStaysZero) {
  Workspace ws;
  ws.Write("square.bmp", BlockBmp(40, 40, 10, 10, 30, 30));
  const std::string head = "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nPaperWidthMm=50\nPaperLengthMm=30\n";
  // 300 characters of CODE128 data, which the barcode encoder refuses in rows 4 and 5.
  const std::string code128 = std::string(300, 'A');
  const struct {
    std::string body;
    std::string warning;  // the whole stderr
  } rows[] = {
      /* 0*/ {"[Page1]\nImage=square.bmp\nImageX=400\n",
              "kovprint: warning: job.ini: [Page1] Image: the image at (400, 0) lies wholly outside "
              "the 400 x 240-dot label; left out\n"},
      /* 1*/ {"[Page1]\nImage=square.bmp\nImageX=-40\nImageY=-3\n",
              "kovprint: warning: job.ini: [Page1] Image: the image at (-40, -3) lies wholly outside "
              "the 400 x 240-dot label; left out\n"},
      /* 2*/ {"", "kovprint: warning: job.ini: no [PageN] section; one blank label printed\n"},
      /* 3*/ {"[Page2]\nText3=10,250,20,@1,BELOW\n",
              "kovprint: warning: job.ini: [Page2] Text3: the text at (10, 250) lies outside the "
              "400 x 240-dot label; the printer leaves it out\n"},
      /* 4*/ {"[Page1]\nText1=10,10,40,#CODE128," + code128 + "\nText2=10,100,40,#CODE128,OK123\n",
              "kovprint: warning: job.ini: [Page1] Text1: barcode \"CODE128\" refused its data; field "
              "left out\n"},
      /* 5*/ {"[Page1]\nText1=10,10,40,#CODE128,OK1\nText2=10,60,40,#CODE128," + code128 +
                  "\nText3=10,120,40,#CODE128,OK3\n",
              "kovprint: warning: job.ini: [Page1] Text2: barcode \"CODE128\" refused its data; field "
              "left out\n"},
      /* 6*/ {"[Page1]\nImage=square.bmp\nText1=10,10,20,@1,FINE\n", ""},
      // CODE128 data is sent under ^FH (its ^ and ~ escaped); Code 39 data
      // holding either is left out.
      /* 7*/ {"[Page1]\nText1=10,10,40,#CODE39,A^B\nText2=10,120,40,#CODE128,X~Y^Z\n",
              "kovprint: warning: job.ini: [Page1] Text1: barcode \"CODE39\" refused its data; field "
              "left out\n"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    fs::path job = ws.Write("job.ini", head + rows[i].body);
    std::string out, err;
    EXPECT_EQ(Kovprint(ws, "job.ini -o out.kovz", &out, &err), 0) << "row " << i;
    EXPECT_EQ(err, rows[i].warning) << "row " << i;
    EXPECT_TRUE(fs::exists(ws.dir / "out.kovz")) << "row " << i;
  }
  // KOVA: a field whose data holds a control byte, and a linear field whose
  // encoder refuses the data, are left out and named page by page.
  const std::string kova = "[Printer]\nDriver=TLX-R102(KOVA)\n[Document]\nPaperWidthMm=50\nPaperLengthMm=30\n";
  // Two KOVA pages: Page1 Text1 holds the control byte 0x01 and Page2 Text2 gives letters to
  // EAN13. Both are warned about and left out, while the fields beside them still print.
  ws.Write("job.ini", kova +
                          "[Page1]\nText1=10,10,40,#CODE128,abc\x01\nText2=10,100,40,#CODE128,XYZ\n"
                          "[Page2]\nText1=10,10,40,#CODE39,FINE\nText2=10,100,40,#EAN13,abc\n");
  {
    std::string out, err;
    EXPECT_EQ(Kovprint(ws, "job.ini -o out.kova", &out, &err), 0);
    EXPECT_EQ(err,
              "kovprint: warning: job.ini: [Page1] Text1: barcode \"CODE128\" refused its data; field "
              "left out\n"
              "kovprint: warning: job.ini: [Page2] Text2: barcode \"EAN13\" refused its data; field "
              "left out\n");
    const std::string stream = ReadAll(ws.dir / "out.kova");
    EXPECT_NE(stream.find("XYZ\r"), std::string::npos);
    EXPECT_NE(stream.find("FINE\r"), std::string::npos);
    // 'abc' appears in both refused fields, so its absence shows that neither reached the stream.
    EXPECT_EQ(stream.find("abc"), std::string::npos);
  }
  // A driver name the map file cannot hold: nothing printed, and said so.
  ws.Write("job.ini", "[Printer]\nDriver=TLX-R102(KOVZ)\nDriverName=Foo=Bar\n[Page1]\nImage=square.bmp\n");
  std::string out, err;
  // A name holding '=' cannot be a key of the map file. The run still exits 0, but it writes an
  // empty output file and one warning line.
  EXPECT_EQ(Kovprint(ws, "job.ini -o out.kovz", &out, &err), 0);
  EXPECT_EQ(fs::file_size(ws.dir / "out.kovz"), 0u);
  EXPECT_NE(err.find("kovprint: warning: job.ini: [Printer] DriverName: 'Foo=Bar' cannot be a key of "
                     "the driver's map file"),
            std::string::npos)
      << err;
  // Exactly one newline means the warning is the only thing on stderr.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// Each image is written, loaded with LoadBmp, and compared with the 24-bit RGB rows or 8-bit gray
// rows it must become.
TEST(Bmp, ThirtyTwoAndFourBitImagesAreConvertedOnLoad) {
  Workspace ws;
  // A byte pattern that varies by position: pixel(1, 2) = 40 + 14 = 54.
  auto pixel = [](int x, int y) { return static_cast<uint32_t>((x * 40 + y * 7) & 0xFF); };
  // BGRA order, the alpha byte 0 everywhere: opaque.
  std::string opaque = MakeBmp(32, 6, 3, 0, 40, "", [&](int x, int y) {
    // The stored bytes are B = pixel(x, y), G = pixel(y, x), R = 0x55 and A = 0. The loader
    // returns RGB order, so x = 1, y = 2 reads back as 0x55, 87, 54.
    return uint32_t{pixel(x, y)} | uint32_t{pixel(y, x)} << 8 | 0x55u << 16;
  });
  // With alpha: half-transparent black over white is 128 gray.
  std::string alpha = MakeBmp(32, 2, 1, 0, 40, "", [](int x, int) { return x == 0 ? 0x80000000u : 0xFF0000FFu; });
  // BI_BITFIELDS after a 40-byte header: red in the low byte, blue high.
  std::string masks(12, '\0');
  Put32(masks, 0, 0x000000FF);
  Put32(masks, 4, 0x0000FF00);
  Put32(masks, 8, 0x00FF0000);
  // With red mask 0xFF, green 0xFF00 and blue 0xFF0000, the value 0x00302010 reads as red 0x10,
  // green 0x20 and blue 0x30.
  std::string bitfields = MakeBmp(32, 1, 1, 3, 40, masks, [](int, int) { return 0x00302010u; });
  // A version-5 header carries the masks (and alpha) itself.
  std::string v5 = MakeBmp(32, 1, 1, 3, 124, "", [](int, int) { return 0x00112233u; });
  // A version-5 header keeps its masks at offsets 54, 58, 62 and 66: the 14-byte file header, then
  // 40 bytes of the older fields. The order is red, green, blue, alpha.
  Put32(v5, 54, 0x00FF0000);
  Put32(v5, 58, 0x0000FF00);
  Put32(v5, 62, 0x000000FF);
  Put32(v5, 66, 0xFF000000);  // alpha 0: fully transparent, white
  // A 4-bit palette image: entry i is gray 17 * i.
  std::string palette(64, '\0');
  for (int i = 0; i < 16; ++i) palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = static_cast<char>(17 * i);
  // Dot (x, y) takes palette index (x + 5y) & 15, so dot (4, 1) is entry 9, gray 153.
  std::string four = MakeBmp(4, 5, 2, 0, 40, palette, [](int x, int y) { return static_cast<uint32_t>((x + 5 * y) & 15); });

  kovhost::SourceImage a = kovhost::LoadBmp(ws.Write("a.bmp", opaque).string(), "t");
  // The 32-bit input loads as 24-bit.
  ASSERT_EQ(a.bitCount, 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint8_t* rgb = a.Row(y) + x * 3;
      EXPECT_EQ(rgb[0], 0x55) << x << "," << y;
      EXPECT_EQ(rgb[1], pixel(y, x)) << x << "," << y;
      EXPECT_EQ(rgb[2], pixel(x, y)) << x << "," << y;
    }
  kovhost::SourceImage b = kovhost::LoadBmp(ws.Write("b.bmp", alpha).string(), "t");
  // Dot 0 is black with alpha 0x80, which blends over white to 127 gray on each channel. Dot 1 has
  // full alpha and only the blue byte set, giving RGB 0, 0, 255.
  EXPECT_EQ(std::vector<uint8_t>(b.Row(0), b.Row(0) + 6), (std::vector<uint8_t>{127, 127, 127, 0, 0, 255}));
  kovhost::SourceImage c = kovhost::LoadBmp(ws.Write("c.bmp", bitfields).string(), "t");
  EXPECT_EQ(std::vector<uint8_t>(c.Row(0), c.Row(0) + 3), (std::vector<uint8_t>{0x10, 0x20, 0x30}));
  kovhost::SourceImage d = kovhost::LoadBmp(ws.Write("d.bmp", v5).string(), "t");
  EXPECT_EQ(std::vector<uint8_t>(d.Row(0), d.Row(0) + 3), (std::vector<uint8_t>{255, 255, 255}));
  kovhost::SourceImage e = kovhost::LoadBmp(ws.Write("e.bmp", four).string(), "t");
  // The 4-bit palette image loads as 8-bit gray levels.
  ASSERT_EQ(e.bitCount, 8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(e.Row(y)[x], 17 * ((x + 5 * y) & 15)) << x << "," << y;
}

// Each unsupported form must be refused with a JobError whose text is the given context, then the
// image path, then the specific reason.
TEST(Bmp, WhatIsStillRefusedNamesTheReason) {
  Workspace ws;
  auto zero = [](int, int) { return 0u; };
  std::string masks565(12, '\0');
  Put32(masks565, 0, 0xF800);
  Put32(masks565, 4, 0x07E0);
  Put32(masks565, 8, 0x001F);
  // 1024 bytes is 256 palette entries of four bytes each. Its first 64 bytes, 16 entries, serve
  // the 4-bit row.
  std::string gray(1024, '\0');
  // Compression codes 1, 2, 3 and 4 are the BMP values for RLE8, RLE4, bit fields and JPEG. Row 5
  // puts 16-bit 565 masks on a 32-bit image, and those masks are not 8 bits each.
  const struct {
    std::string file;
    std::string reason;
  } rows[] = {
      /* 0*/ {MakeBmp(8, 4, 4, 1, 40, gray, zero), "RLE8 compression is not supported; save the image uncompressed"},
      /* 1*/ {MakeBmp(4, 4, 4, 2, 40, gray.substr(0, 64), zero), "RLE4 compression is not supported; save the image uncompressed"},
      /* 2*/ {MakeBmp(16, 4, 4, 0, 40, "", zero), "16-bit images are not supported (1, 4, 8, 24 and 32 bits are); save the image with 24 bits"},
      /* 3*/ {MakeBmp(16, 4, 4, 3, 40, masks565, zero), "16-bit images with colour masks are not supported; save the image with 24 bits"},
      /* 4*/ {MakeBmp(24, 4, 4, 4, 40, "", zero), "JPEG data inside a BMP is not supported; save the image as an uncompressed BMP"},
      /* 5*/ {MakeBmp(32, 4, 4, 3, 40, masks565, zero), "the colour masks are not 8 contiguous bits each; save the image with 24 bits"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    fs::path p = ws.Write("r.bmp", rows[i].file);
    try {
      kovhost::LoadBmp(p.string(), "job.ini: [Page1] Image");
      ADD_FAILURE() << "row " << i << ": loaded";
    } catch (const kovhost::JobError& e) {
      EXPECT_EQ(std::string(e.what()), "job.ini: [Page1] Image: image '" + p.string() + "': " + rows[i].reason)
          << "row " << i;
    }
  }
}

// The same text is encoded as UTF-16, little-endian and big-endian, each with its byte-order mark,
// and must decode back to the UTF-8 original.
TEST(JobFile, Utf16WithAByteOrderMarkReadsAsUtf8) {
  const std::string text = "[Printer]\r\nName=\xC3\x89tiquette \xE6\xA0\x87\xE7\xAD\xBE\r\nDriver=TLX-R102(KOVZ)\r\n";
  const std::u16string wide = kov::Utf8ToUtf16(text);
  std::string le = "\xFF\xFE", be = "\xFE\xFF", noMark;
  for (char16_t c : wide) {
    // Each UTF-16 unit becomes two bytes: low byte first for le, high byte first for be. Every
    // character here fits in one unit.
    le += static_cast<char>(c & 0xFF);
    le += static_cast<char>(c >> 8);
    be += static_cast<char>(c >> 8);
    be += static_cast<char>(c & 0xFF);
  }
  // The same little-endian bytes without their mark, which must be refused rather than guessed.
  noMark = le.substr(2);
  EXPECT_EQ(kovhost::DecodeJobText(le, "j.ini"), text);
  EXPECT_EQ(kovhost::DecodeJobText(be, "j.ini"), text);
  // UTF-8 input comes back unchanged, even with its byte-order mark; the mark is not stripped by
  // this function.
  EXPECT_EQ(kovhost::DecodeJobText("\xEF\xBB\xBF" + text, "j.ini"), "\xEF\xBB\xBF" + text);
  kovhost::JobContents job = kovhost::ParseJobText(kovhost::DecodeJobText(le, "j.ini"), "j.ini", "");
  // The decoded accented and CJK name must reach the parsed job intact.
  EXPECT_EQ(job.printerName, u"\u00C9tiquette \u6807\u7B7E");
  try {
    kovhost::DecodeJobText(noMark, "j.ini");
    ADD_FAILURE() << "no error";
  } catch (const kovhost::JobError& e) {
    EXPECT_STREQ(e.what(), "j.ini: the job file looks like UTF-16 without a byte-order mark; save it as "
                           "UTF-8, or as UTF-16 with a byte-order mark");
  }
  // The explicit length keeps the embedded NUL, which a plain C-string constructor would stop at.
  // A NUL byte in the job text is refused.
  EXPECT_THROW(kovhost::DecodeJobText(std::string("[Printer]\nDriver=A\0B\n", 20), "j.ini"),
               kovhost::JobError);
}

TEST(Kovprint, ListsTheModelsAndWritesStandardOutputWhenItIsNoTerminal) {
  Workspace ws;
  std::string out, err;
  ASSERT_EQ(Kovprint(ws, "--models", &out, &err), 0);
  std::istringstream lines(out);
  std::string line;
  std::vector<std::u16string> names;
  while (std::getline(lines, line)) {
    // The four characters after the first tab are the language column.
    std::string lang = line.substr(line.find('\t') + 1, 4);
    EXPECT_TRUE(lang == "KOVZ" || lang == "KOVA") << line;
    names.push_back(kov::Utf8ToUtf16(line.substr(0, line.find('\t'))));
  }
  // The listed names must be the registered ones, in the same order.
  EXPECT_EQ(names, GetRegisteredModelNames());
  EXPECT_NE(out.find("TLX-R114(600DPI)(KOVZ)\tKOVZ\t600 dpi\n"), std::string::npos);
  EXPECT_NE(out.find("RQ302(300)\tKOVZ\t300 dpi\n"), std::string::npos);
  EXPECT_NE(out.find("TLX-R102(KOVA)\tKOVA\n"), std::string::npos);

  fs::path job = ws.Write("job.ini", "[Printer]\nDriver=TLX-R102(KOVZ)\n[Page1]\nText1=10,10,20,@1,HI\n");
  ASSERT_EQ(Kovprint(ws, job.string() + " -o " + (ws.dir / "a.kovz").string(), &out, &err), 0) << err;
  // Without -o and with stdout redirected to a file, the stream goes to stdout and must equal the
  // -o output byte for byte.
  ASSERT_EQ(Kovprint(ws, job.string(), &out, &err), 0) << err;
  EXPECT_EQ(out, ReadAll(ws.dir / "a.kovz"));
  // On a terminal (script gives the command one) -o is asked for.
  std::string command = "script -qec '" + std::string(KOVPRINT_PATH) + " " + job.string() + "' /dev/null >" +
                        (ws.dir / "tty").string() + " 2>&1";
  // Runs only when the script command exists; otherwise the terminal case is skipped without
  // failing.
  if (std::system("command -v script >/dev/null") == 0) {
    std::system(command.c_str());
    EXPECT_NE(ReadAll(ws.dir / "tty").find("kovprint: -o is missing"), std::string::npos)
        << ReadAll(ws.dir / "tty");
  }
}

// SuggestModels must match without regard to case and list every model holding a shorter name. It
// must tolerate a missing character and give nothing for an unrelated name.
TEST(Kovprint, AnUnknownModelSuggestsTheClosestNames) {
  const struct {
    const char* name;
    std::vector<std::string> suggested;
  } rows[] = {
      /* 0*/ {"tlx-r102(kovz)", {"TLX-R102(KOVZ)"}},
      /* 1*/ {"TLX-R102", {"TLX-R102(KOVZ)", "TLX-R102(KOVA)", "TLX-R102 Plus(KOVZ)", "TLX-R102 Plus(KOVA)"}},
      /* 2*/ {"TLX-R128(KOVZ)QE", {"TLX-R128(KOVZ)-QE"}},
      /* 3*/ {"nothing like it", {}},
  };
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(kovhost::SuggestModels(rows[i].name), rows[i].suggested) << "row " << i;
  EXPECT_EQ(kovhost::UnknownModelMessage("tlx-r102(kovz)"),
            "unknown model 'tlx-r102(kovz)'; did you mean 'TLX-R102(KOVZ)'? (kovprint --models lists all 77)");
  EXPECT_EQ(kovhost::UnknownModelMessage("zz"), "unknown model 'zz' (kovprint --models lists all 77)");
}

// The nearest names of a list: those holding the name ordered by how much
// more they hold, near names up to a third of the name's length apart (at
// least 3 edits), and none for a name far longer than any candidate.
TEST(Kovprint, ClosestNamesRankHoldersByLengthAndNearNamesByEdits) {
  const std::vector<std::string> candidates = {"abcdefghi12", "abcdefghi1", "abxcdeyfghzj", "abxcdeyfghzjw"};
  const struct {
    std::string name;
    std::vector<std::string> suggested;
  } rows[] = {
      /*0*/ {"ABCDEFGHI", {"abcdefghi1", "abcdefghi12"}},
      /*1*/ {"abcdefghj", {"abcdefghi1", "abcdefghi12", "abxcdeyfghzj"}},
      /*2*/ {"abxcdeyfghzjww", {"abxcdeyfghzjw", "abxcdeyfghzj"}},
      /*3*/ {"abxcdeyfghzq", {"abxcdeyfghzj", "abxcdeyfghzjw"}},
      /*4*/ {std::string(100000, 'a'), {}},
      /*5*/ {std::string(100000, 'a') + "abcdefghi1", {"abcdefghi1"}},
  };
  // Row 0 matches without case: abcdefghi1 holds one character more than the name and abcdefghi12
  // two. Row 1, 'abcdefghj' (9 characters, so up to 3 edits), is 2 edits from abcdefghi1 and 3
  // from the next two. Row 2 is 1 and 2 edits away, row 3 likewise. Row 4 is far longer than any
  // candidate.
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(kovhost::ClosestNames(rows[i].name, candidates), rows[i].suggested) << "row " << i;
}

// Each row's job must fail with a JobError whose text holds the given part. Rows whose message
// ends in a list of offered faces check only its beginning.
TEST(Kovprint, MessagesSayWhatIsWrong) {
  Workspace ws;
  const struct {
    std::string job;
    std::string message;
  } rows[] = {
      /* 0*/ {"[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nResolution=700\n[Page1]\nText1=1,1,20,@1,A\n",
              "job.ini: [Page1] Text1: unknown face '@1' (the model has no device fonts at 700 dpi: they "
              "end below 610 dpi)"},
      /* 1*/ {"[Printer]\nDriver=TLX-R102(KOVZ)\n[Page1]\nText1=1,1,20,@9999,A\n",
              "job.ini: [Page1] Text1: unknown face '@9999' (this printer offers "},
      /* 2*/ {"[Printer]\nName=Shop/Front\nDriver=TLX-R102(KOVZ)\n",
              "job.ini: [Printer] Name: a printer name may not hold ',', '\\', '/', '!' or control "
              "characters and has at most 220 characters"},
      /* 3*/ {"[Printer]\nName=Back\\Office\nDriver=TLX-R102(KOVZ)\n", "a printer name may not hold"},
      // A barcode face the job does not define: the closest names, then the
      // barcode fonts the job's settings define (not its command fonts).
      /* 4*/ {"[Printer]\nDriver=TLX-R102(KOVZ)\n[Page1]\nText1=1,1,20,#CODE12,A\n",
              "job.ini: [Page1] Text1: unknown face '#CODE12'; did you mean '#CODE128', '#CODE39' or "
              "'#CODE93'? (the job's barcode fonts: '#EAN13', '#EAN8', '#UPC E', '#CODE39', '#CODABAR', "
              "'#CODE128', '#CODE93', '#PDF417')"},
      /* 5*/ {"[Printer]\nDriver=TLX-R102(KOVZ)\n[Settings]\nPIDX_bBarCodeFontNumber=9\n"
              "PIDX_strBarCodeFontName[8]=QRCODE\nPIDX_bCMDFontNumber=1\nPIDX_strCMDFontName[0]=QRCMD\n"
              "[Page1]\nText1=1,1,20,#QRCOD,A\n",
              "job.ini: [Page1] Text1: unknown face '#QRCOD'; did you mean '#QRCODE' or '#QRCMD'? (the job's "
              "barcode fonts: '#EAN13', '#EAN8', '#UPC E', '#CODE39', '#CODABAR', '#CODE128', '#CODE93', "
              "'#PDF417', '#QRCODE')"},
      /* 6*/ {"[Printer]\nDriver=TLX-R102(KOVZ)\n[Settings]\nPIDX_bBarCodeFontNumber=0\n"
              "[Page1]\nText1=1,1,20,#CODE128,A\n",
              "job.ini: [Page1] Text1: unknown face '#CODE128' (the job defines no barcode fonts)"},
      // A driver's name is a name, never a path of registry keys or folders.
      /* 7*/ {"[Printer]\nDriver=TLX-R102(KOVZ)\nDriverName=..\\..\\..\\Windows\\system32\\x\n",
              "job.ini: [Printer] DriverName: a driver name may not hold '\\', '/' or control characters"},
      /* 8*/ {"[Printer]\nDriver=TLX-R102(KOVZ)\nDriverName=../x\n", "a driver name may not hold"},
      /* 9*/ {"[Printer]\nDriver=TLX-R102(KOVZ)\nDriverName=A\x01" "B\n", "a driver name may not hold"},
      // The printer sits on a port the machine has.
      /*10*/ {"[Printer]\nDriver=TLX-R102(KOVZ)\nPort=USB001:\n[Page1]\nText1=1,1,20,@1,A\n",
              "job.ini: [Printer] Port: no port 'USB001:' in the machine (kovmachine list ports shows its ports)"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    try {
      RunJobText(ws, rows[i].job);
      ADD_FAILURE() << "row " << i << ": no error";
    } catch (const kovhost::JobError& e) {
      EXPECT_NE(std::string(e.what()).find(rows[i].message), std::string::npos) << "row " << i << ": " << e.what();
    }
  }
}

}  // namespace
