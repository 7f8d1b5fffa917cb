// kovzview: turns the page graphics of a KOVZ printer stream back into images,
// so that what the printer will print can be looked at.
//
//   kovzview STREAM [OUT_PREFIX]
//
// Every inline ("^GFA ... :Z64:") and stored ("~DG000.GRF") graphic of the
// stream is checked against its header (CRC, byte counts) and written as a
// 1-bit BMP "<OUT_PREFIX>-<n>.bmp" (default prefix: the stream's path), black
// where the printer prints. Text and barcode fields are drawn by the printer
// from its own fonts and do not appear in these images.
//
// Exit codes: 0 every graphic decoded; 1 usage or unreadable stream; 2 a
// graphic did not match its header (it is reported, the others are written).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/kovzpage/kovz_stream_decode.h"

namespace {

bool WriteBmp(const kovz_check::Graphic& g, const std::string& path) {
  const uint64_t width = uint64_t{g.bytesPerRow} * 8;
  const uint64_t rows = g.Rows();
  const uint64_t stride = (g.bytesPerRow + 3) / 4 * 4;
  const uint64_t imageBytes = stride * rows;
  if (imageBytes + 62 > UINT32_MAX || width > INT32_MAX || rows > INT32_MAX) return false;
  unsigned char header[62] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  put32(2, static_cast<uint32_t>(62 + imageBytes));
  put32(10, 62);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(-static_cast<int32_t>(rows)));  // top row first
  header[26] = 1;
  header[28] = 1;
  put32(34, static_cast<uint32_t>(imageBytes));
  put32(54, 0x00FFFFFF);  // 0: white (paper)
  put32(58, 0x00000000);  // 1: black (printed dot)
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header), sizeof(header));
  const std::string padding(stride - g.bytesPerRow, '\0');
  for (uint64_t r = 0; r < rows; ++r) {
    out.write(reinterpret_cast<const char*>(g.bitmap.data() + r * g.bytesPerRow),
              static_cast<std::streamsize>(g.bytesPerRow));
    out << padding;
  }
  return static_cast<bool>(out.flush());
}

}  // namespace

static void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: kovzview STREAM [OUT_PREFIX]\n"
               "Writes each page graphic of a KOVZ printer stream as a 1-bit BMP,\n"
               "OUT_PREFIX-1.bmp, OUT_PREFIX-2.bmp, ... (default prefix: STREAM), black where\n"
               "the printer prints; text and barcode fields are the printer's own and are\n"
               "not drawn.\n"
               "  -h, --help   this text\n"
               "exit codes: 0 every graphic decoded; 1 usage or an unreadable stream; 2 a\n"
               "graphic did not match its header (reported; the others are written)\n");
}

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    Usage(stdout);
    return 0;
  }
  if (argc < 2 || argc > 3 || argv[1][0] == '-') {
    if (argc >= 2 && argv[1][0] == '-') std::fprintf(stderr, "kovzview: unknown option %s\n", argv[1]);
    Usage(stderr);
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kovzview: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::string prefix = argc == 3 ? argv[2] : argv[1];
  const auto graphics = kovz_check::DecodeGraphics(text.str());
  if (graphics.empty()) std::printf("%s: no page graphic\n", argv[1]);
  int status = 0;
  for (size_t i = 0; i < graphics.size(); ++i) {
    const auto& g = graphics[i];
    const char* form = g.inlineForm ? "inline (^GFA, Z64)" : "stored (~DG000.GRF, hex)";
    if (!g.error.empty()) {
      std::printf("graphic %zu at byte %zu: %s: %s\n", i + 1, g.offset, form, g.error.c_str());
      status = 2;
      continue;
    }
    const std::string path = prefix + "-" + std::to_string(i + 1) + ".bmp";
    if (!WriteBmp(g, path)) {
      std::fprintf(stderr, "kovzview: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("graphic %zu at byte %zu: %s, %zu x %zu dots, %zu bytes -> %s\n", i + 1, g.offset,
                form, g.bytesPerRow * 8, g.Rows(), g.total, path.c_str());
  }
  return status;
}
