// Writes the inputs of compare_batch.sh: a batch of PAGES 4 x 6 inch labels
// at 203 dpi, one image a page, for both sides.
//
//   batch_bench_files PAGES OUT_DIR
//
//   mono.bmp, mono.ini      the 1-bit label (bench/zipwell/label_page.h) and a
//                           PAGES-page kovprint job of it (stored graphic)
//   mono.ras                the same PAGES pages as one CUPS raster (1 bit)
//   color.bmp, color.ppm    the label with a photo area of grays (24 bits),
//   color.ini               and a PAGES-page job of it (default halftone)
//   one.ini, one.ras        one page of the 1-bit label, for the cold job
//   one_color.ini           one page of the 24-bit label, for the cold job
//   label.ppd               a ZPL label PPD for rastertolabel and imagetoraster
//   page600.bmp, .ppm, .ini the 24-bit label drawn at 600 dpi (2400 x 3600) and
//                           a one-page job of it; label600.ppd at 600 dpi
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_files.h"

namespace {

constexpr uint32_t kDpi = 203;
constexpr uint32_t kWidth = 4 * kDpi, kHeight = 6 * kDpi;  // 812 x 1218 dots
constexpr uint32_t kDpi600 = 600;

using kov_bench::PutBmpHeaders;
using kov_bench::Save;

bool Black(const kov_bench::LabelPage& page, uint32_t x, uint32_t y) {
  return (page.bits[size_t(y) * page.bytesPerRow + x / 8] >> (7 - x % 8)) & 1;
}

// The label's gray at (x, y): its black dots, and a shaded sphere on a light
// ground in the logo corner (sizes at 203 dpi, scaled by dpi).
uint8_t Gray(const kov_bench::LabelPage& page, uint32_t x, uint32_t y, uint32_t dpi = kDpi) {
  const double k = double(dpi) / kDpi, cx = 120 * k, cy = 120 * k, r = 80 * k;
  if (x < 240 * k && y < 240 * k) {
    double dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
    if (d < r) return static_cast<uint8_t>(40 + 150 * (1 - d / r) * (dx + dy < 0 ? 1 : 0.5));
    return 220;
  }
  return Black(page, x, y) ? 0 : 255;
}

std::string Job(const std::string& image, int pages, const std::string& settings,
                uint32_t dpi = kDpi) {
  std::string job = "[Printer]\nDriver=" + std::string(kov_bench::ModelAt(dpi)) + "\n[Document]\nResolution=" +
                    std::to_string(dpi) + "\n"
                    "PaperWidthMm=101.6\nPaperLengthMm=152.4\n[Settings]\n" + settings;
  for (int p = 1; p <= pages; ++p) job += "[Page" + std::to_string(p) + "]\nImage=" + image + "\n";
  return job;
}

// A CUPS raster (version 3, uncompressed, 1 bit, 1 = black) of pages copies
// of the label.
std::vector<uint8_t> Raster(const kov_bench::LabelPage& page, int pages) {
  std::vector<uint8_t> raster = kov_bench::RasterStart();
  for (int p = 0; p < pages; ++p) kov_bench::RasterPage(raster, page, kDpi, kWidth, kHeight);
  return raster;
}

// The label in 24 bits at dpi: a BMP (bottom-up, as most programs write it)
// and the same as PPM.
void ColorPage(const kov_bench::LabelPage& page, uint32_t dpi, std::vector<uint8_t>* bmp,
               std::string* ppm) {
  const uint32_t width = 4 * dpi, height = 6 * dpi;
  const uint32_t stride24 = (width * 3 + 3) / 4 * 4;
  std::vector<uint8_t>& color = *bmp;
  color.assign(54 + size_t(stride24) * height, 0);
  PutBmpHeaders(color, 54, width, static_cast<int32_t>(height), 24);
  *ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  ppm->reserve(ppm->size() + size_t(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t g = Gray(page, x, y, dpi);
      uint8_t* bgr = &color[54 + size_t(height - 1 - y) * stride24 + x * 3];
      bgr[0] = bgr[1] = bgr[2] = g;
      ppm->append(3, static_cast<char>(g));
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: batch_bench_files PAGES OUT_DIR\n");
    return 1;
  }
  const int pages = std::atoi(argv[1]);
  const std::string dir = argv[2];
  if (pages < 1 || pages > 10000) return 1;
  const kov_bench::LabelPage page = kov_bench::MakeLabelPage(kDpi);

  const std::vector<uint8_t> mono = kov_bench::MonoBmp(page, kWidth, kHeight);

  std::vector<uint8_t> color;
  std::string ppm;
  ColorPage(page, kDpi, &color, &ppm);
  std::vector<uint8_t> color600;
  std::string ppm600;
  ColorPage(kov_bench::MakeLabelPage(kDpi600), kDpi600, &color600, &ppm600);

  const std::string stored = "PIDX_bZip=0\n";  // ~DG, as rastertolabel sends it
  const std::vector<uint8_t> raster = Raster(page, pages), one = Raster(page, 1);
  const std::string ppd =
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
      "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"BATCHZPL.PPD\"\n"
      "*Manufacturer: \"Bench\"\n*Product: \"(Bench ZPL)\"\n*ModelName: \"Bench ZPL\"\n"
      "*ShortNickName: \"Bench ZPL\"\n*NickName: \"Bench ZPL\"\n*PSVersion: \"(3010.000) 0\"\n"
      "*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
      "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n"
      "*TTRasterizer: Type42\n*cupsVersion: 2.4\n*cupsModelNumber: 18\n"
      "*cupsManualCopies: True\n"
      "*cupsFilter: \"application/vnd.cups-raster 50 rastertolabel\"\n"
      "*OpenUI *PageSize/Media Size: PickOne\n*DefaultPageSize: w288h432\n"
      "*PageSize w288h432/4x6: \"<</PageSize[288 432]/ImagingBBox null>>setpagedevice\"\n"
      "*CloseUI: *PageSize\n*DefaultImageableArea: w288h432\n"
      "*ImageableArea w288h432: \"0 0 288 432\"\n*DefaultPaperDimension: w288h432\n"
      "*PaperDimension w288h432: \"288 432\"\n"
      "*OpenUI *Resolution/Resolution: PickOne\n*DefaultResolution: 203dpi\n"
      "*Resolution 203dpi: \"<</HWResolution[203 203]/cupsBitsPerColor 1/cupsRowCount 0"
      "/cupsRowFeed 0/cupsRowStep 0/cupsColorSpace 3>>setpagedevice\"\n*CloseUI: *Resolution\n";
  std::string ppd600 = ppd;
  for (const char* from : {"203dpi", "[203 203]"}) {
    const std::string f = from, t = f == "203dpi" ? "600dpi" : "[600 600]";
    for (size_t at; (at = ppd600.find(f)) != std::string::npos;) ppd600.replace(at, f.size(), t);
  }
  const std::string page600Job = Job("page600.bmp", 1, stored, kDpi600);
  const std::string monoJob = Job("mono.bmp", pages, stored);
  const std::string colorJob = Job("color.bmp", pages, stored);
  const std::string oneJob = Job("mono.bmp", 1, stored);
  const std::string oneColorJob = Job("color.bmp", 1, stored);
  bool ok = Save(dir + "/mono.bmp", mono.data(), mono.size()) &&
            Save(dir + "/color.bmp", color.data(), color.size()) &&
            Save(dir + "/color.ppm", ppm.data(), ppm.size()) &&
            Save(dir + "/mono.ras", raster.data(), raster.size()) &&
            Save(dir + "/one.ras", one.data(), one.size()) &&
            Save(dir + "/mono.ini", monoJob.data(), monoJob.size()) &&
            Save(dir + "/color.ini", colorJob.data(), colorJob.size()) &&
            Save(dir + "/one.ini", oneJob.data(), oneJob.size()) &&
            Save(dir + "/one_color.ini", oneColorJob.data(), oneColorJob.size()) &&
            Save(dir + "/label.ppd", ppd.data(), ppd.size()) &&
            Save(dir + "/page600.bmp", color600.data(), color600.size()) &&
            Save(dir + "/page600.ppm", ppm600.data(), ppm600.size()) &&
            Save(dir + "/page600.ini", page600Job.data(), page600Job.size()) &&
            Save(dir + "/label600.ppd", ppd600.data(), ppd600.size());
  return ok ? 0 : 2;
}
