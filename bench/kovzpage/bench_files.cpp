// Writes the inputs of compare_cups.sh for one resolution: the synthetic
// 4 x 6 inch label (bench/zipwell/label_page.h) as a 1-bit BMP with a kovprint
// job that prints it in the stored form, and the same page as a one-page CUPS
// raster (version 3, uncompressed, 1 bit, 1 = black) with a PPD for
// rastertolabel's ZPL model.
//
//   kovzpage_bench_files DPI OUT_DIR
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/zipwell/label_page.h"

namespace {

void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool Save(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kovzpage_bench_files DPI OUT_DIR\n");
    return 1;
  }
  const uint32_t dpi = static_cast<uint32_t>(std::atoi(argv[1]));
  const std::string dir = argv[2];
  if (dpi < 100 || dpi > 1200) return 1;
  const kov_bench::LabelPage page = kov_bench::MakeLabelPage(dpi);
  // The printed page is 4 x 6 inches; the page bitmap is padded to 32 dots.
  const uint32_t w = 4 * dpi, h = 6 * dpi;
  const uint32_t stride = (w + 31) / 32 * 4;  // == page.bytesPerRow here

  // 1-bit BMP, top-down, palette black then white (a set bit white).
  std::vector<uint8_t> bmp(62 + static_cast<size_t>(stride) * h, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(bmp, 2, static_cast<uint32_t>(bmp.size()));
  Put32(bmp, 10, 62);
  Put32(bmp, 14, 40);
  Put32(bmp, 18, w);
  Put32(bmp, 22, static_cast<uint32_t>(-static_cast<int32_t>(h)));
  bmp[26] = 1;
  bmp[28] = 1;
  Put32(bmp, 58, 0x00FFFFFF);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t i = 0; i < stride; ++i)
      bmp[62 + static_cast<size_t>(y) * stride + i] =
          static_cast<uint8_t>(~page.bits[static_cast<size_t>(y) * page.bytesPerRow + i]);
  if (!Save(dir + "/label.bmp", bmp.data(), bmp.size())) return 2;

  const std::string job =
      "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nResolution=" + std::to_string(dpi) +
      "\nPaperWidthMm=101.6\nPaperLengthMm=152.4\n[Settings]\nPIDX_bZip=0\n"
      "[Page1]\nImage=label.bmp\n";
  if (!Save(dir + "/label.ini", job.data(), job.size())) return 2;

  // CUPS raster v3: the sync word 0x52615333 ("RaS3") and every header field
  // in the writer's byte order (little-endian here), then per page a
  // 1796-byte header and the rows.
  std::vector<uint8_t> raster(4 + 1796, 0);
  Put32(raster, 0, 0x52615333);
  const size_t hdr = 4;
  Put32(raster, hdr + 276, dpi);         // HWResolution
  Put32(raster, hdr + 280, dpi);
  Put32(raster, hdr + 340, 1);           // NumCopies
  Put32(raster, hdr + 352, 288);         // PageSize in points
  Put32(raster, hdr + 356, 432);
  Put32(raster, hdr + 372, w);           // cupsWidth
  Put32(raster, hdr + 376, h);           // cupsHeight
  Put32(raster, hdr + 384, 1);           // cupsBitsPerColor
  Put32(raster, hdr + 388, 1);           // cupsBitsPerPixel
  Put32(raster, hdr + 392, (w + 7) / 8); // cupsBytesPerLine
  Put32(raster, hdr + 396, 0);           // chunky
  Put32(raster, hdr + 400, 3);           // CUPS_CSPACE_K: 1 = black
  Put32(raster, hdr + 420, 1);           // cupsNumColors
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = &page.bits[static_cast<size_t>(y) * page.bytesPerRow];
    raster.insert(raster.end(), row, row + (w + 7) / 8);
  }
  if (!Save(dir + "/label.ras", raster.data(), raster.size())) return 2;

  const std::string res = std::to_string(dpi) + "dpi";
  const std::string ppd =
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
      "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"BENCHZPL.PPD\"\n"
      "*Manufacturer: \"Bench\"\n*Product: \"(Bench ZPL)\"\n*ModelName: \"Bench ZPL\"\n"
      "*ShortNickName: \"Bench ZPL\"\n*NickName: \"Bench ZPL\"\n*PSVersion: \"(3010.000) 0\"\n"
      "*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
      "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n"
      "*TTRasterizer: Type42\n*cupsVersion: 2.4\n*cupsModelNumber: 18\n"
      "*cupsManualCopies: True\n"
      "*cupsFilter: \"application/vnd.cups-raster 50 rastertolabel\"\n"
      "*OpenUI *PageSize/Media Size: PickOne\n*DefaultPageSize: w288h432\n"
      "*PageSize w288h432/4x6: \"<</PageSize[288 432]>>setpagedevice\"\n"
      "*CloseUI: *PageSize\n*DefaultImageableArea: w288h432\n"
      "*ImageableArea w288h432: \"0 0 288 432\"\n*DefaultPaperDimension: w288h432\n"
      "*PaperDimension w288h432: \"288 432\"\n"
      "*OpenUI *Resolution/Resolution: PickOne\n*DefaultResolution: " + res + "\n"
      "*Resolution " + res + ": \"<</HWResolution[" + std::to_string(dpi) + " " +
      std::to_string(dpi) + "]>>setpagedevice\"\n*CloseUI: *Resolution\n";
  if (!Save(dir + "/label.ppd", ppd.data(), ppd.size())) return 2;
  return 0;
}
