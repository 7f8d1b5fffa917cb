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
#include <string>

#include "bench/bench_files.h"

using kov_bench::Save;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kovzpage_bench_files DPI OUT_DIR\n");
    return 1;
  }
  const uint32_t dpi = static_cast<uint32_t>(std::atoi(argv[1]));
  const std::string dir = argv[2];
  const char* model = kov_bench::ModelAt(dpi);
  if (model == nullptr) {
    std::fprintf(stderr, "kovzpage_bench_files: DPI is 203, 300 or 600 (a model's resolution)\n");
    return 1;
  }
  const kov_bench::LabelPage page = kov_bench::MakeLabelPage(dpi);
  // The printed page is 4 x 6 inches; the page bitmap is padded to 32 dots.
  const uint32_t w = 4 * dpi, h = 6 * dpi;
  const std::vector<uint8_t> bmp = kov_bench::MonoBmp(page, w, h);
  if (!Save(dir + "/label.bmp", bmp.data(), bmp.size())) return 2;

  const std::string job =
      "[Printer]\nDriver=" + std::string(model) + "\n[Document]\nResolution=" + std::to_string(dpi) +
      "\nPaperWidthMm=101.6\nPaperLengthMm=152.4\n[Settings]\nPIDX_bZip=0\n"
      "[Page1]\nImage=label.bmp\n";
  if (!Save(dir + "/label.ini", job.data(), job.size())) return 2;

  // One page of CUPS raster.
  std::vector<uint8_t> raster = kov_bench::RasterStart();
  kov_bench::RasterPage(raster, page, dpi, w, h);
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
