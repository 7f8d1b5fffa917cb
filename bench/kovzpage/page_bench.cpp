// The KOVZ page image on a label-like page at 203, 300 and 600 dpi: the whole
// ImageProcessing call as the host's Unidrv stand-in makes it (band in, graphic
// command and data out, white band back), and its steps alone (halftone,
// pad/invert, quarter turn, compression, spool write), so the slowest step
// shows. The page is bench/zipwell's synthetic shipping label; for the 24-bit
// band its dithered logo is replaced by a gray radial gradient. The heap is
// kept as kovprint keeps it.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>

#include <climits>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "barcode/barcodeuni/oem_pdev.h"
#include "barcode/barcodeuni/oem_uni.h"
#include "barcode/barcodeuni/page/page_bitmap.h"
#include "bench/zipwell/label_page.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "imaging/rastrum.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/spooler.h"

namespace {

// The heap as kovprint keeps it (kovhost::KeepHeapWarm): page buffers freed
// by one call are reused by the next. With glibc's defaults each call's
// buffers of a 600 dpi page are mapped afresh and every page of them faults
// in again, which then takes most of the time measured.
const bool g_warmHeap = [] {
  // M_MMAP_THRESHOLD of 32 MiB keeps every page buffer on the heap instead of in its own mapping.
  // The largest buffer is the 600 dpi 24-bit band: a stride of 7200 bytes times 3600 rows gives
  // 25,920,000 bytes, which is under 33,554,432.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // With the trim threshold at INT_MAX, freed memory at the top of the heap is kept rather than
  // given back to the system. The next call then reuses pages that have already faulted in.
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  return true;
}();

// A band as Unidrv hands it over: rows top first, padded to 4 bytes.
struct Band {
  int32_t width = 0;
  int32_t height = 0;
  WORD bits = 1;
  std::vector<uint8_t> bytes;
  // Bytes per row: width times bits, rounded up to whole 32-bit words. For example, 812 dots at 1
  // bit gives (812 + 31) / 32 * 4 = 104, and 812 dots at 24 bits gives 2436.
  uint32_t Stride() const { return (static_cast<uint32_t>(width) * bits + 31) / 32 * 4; }
};

// Renders the label page into a band of the given depth. At 1 bit, the label's black dots are
// cleared bits. At 24 bits, the logo square becomes a gray radial gradient and the rest stays
// black or white.
Band MakeBand(uint32_t dpi, WORD bits) {
  const kov_bench::LabelPage page = kov_bench::MakeLabelPage(dpi);
  Band band;
  band.width = static_cast<int32_t>(4 * dpi);
  band.height = static_cast<int32_t>(6 * dpi);
  band.bits = bits;
  // Starts all white: 0xFF is white both as a 1-bit value and as a 24-bit pixel.
  band.bytes.assign(static_cast<size_t>(band.Stride()) * band.height, 0xFF);
  // For 203 dpi, m = 12 and u = 2. Below 100 dpi, u stays 1.
  const uint32_t m = dpi / 16, u = dpi / 100 > 0 ? dpi / 100 : 1;
  // This is the logo square's top-left corner; the square is dpi by dpi. At 203 dpi: lx = 12 + 12
  // = 24 and ly = 1218 - 12 - 203 - 12 = 991.
  const uint32_t lx = m + 6 * u, ly = band.height - m - dpi - 6 * u;
  for (int32_t y = 0; y < band.height; ++y) {
    uint8_t* row = &band.bytes[static_cast<size_t>(y) * band.Stride()];
    for (int32_t x = 0; x < band.width; ++x) {
      const bool inLogo = x >= static_cast<int32_t>(lx) && x < static_cast<int32_t>(lx + dpi) &&
                          y >= static_cast<int32_t>(ly) && y < static_cast<int32_t>(ly + dpi);
      // The label page is read most significant bit first, with a set bit meaning black.
      const bool black = (page.bits[static_cast<size_t>(y) * page.bytesPerRow + x / 8] >>
                          (7 - x % 8)) & 1;
      if (bits == 1) {
        // Clearing the bit marks black, so in the 1-bit band a set bit stays white.
        if (black) row[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
      } else if (inLogo) {
        // The distance from the square's centre is divided by half the side. At the centre v = 40.
        // Halfway out, level 0.5 gives 40 + 107.5, which truncates to 147. At the edge and in the
        // corners the value is 255.
        const double dx = x - (lx + dpi / 2.0), dy = y - (ly + dpi / 2.0);
        const double level = std::sqrt(dx * dx + dy * dy) / (dpi / 2.0);
        const auto v = static_cast<uint8_t>(level >= 1 ? 255 : 40 + 215 * level);
        // All three bytes are equal, so the channel order inside the band does not matter here.
        std::memset(&row[x * 3], v, 3);
      } else if (black) {
        std::memset(&row[x * 3], 0, 3);
      }
    }
  }
  return band;
}

std::vector<uint8_t> g_spool;
// Stands in for DrvWriteSpoolBuf. It appends every byte to g_spool and reports the whole size as
// written. Callers must clear g_spool between pages.
LONG WriteSpool(void*, void* buffer, DWORD size) {
  const auto* b = static_cast<const uint8_t*>(buffer);
  g_spool.insert(g_spool.end(), b, b + size);
  return static_cast<LONG>(size);
}

// A KOVZ printer enabled through the plug-in's COM object, with Zipwell and
// Rastrum in its driver folder.
class Plugin {
 public:
  // m_root is constructed before this body runs, so the driver files copied below land in that
  // machine's driver folder.
  Plugin(uint32_t dpi, BYTE zip) {
    kov::InstallTestDriver(kov::kEnvironmentX64, u"TLX-R102(KOVZ)", {{u"dummy.txt", "x"}});
    kov::AddTestPrinter(u"P", u"TLX-R102(KOVZ)", u"USB001:", {});
    for (const char* name : {"Zipwell.dll", "Rastrum.dll"})
      std::filesystem::copy_file(
          std::string(KOV_RUNTIME_DIR) + "/" + name,
          m_root.Host(std::string("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\") + name),
          std::filesystem::copy_options::overwrite_existing);
    // Kept as a mutable string because OpenPrinterW and EnablePDEV both take a non-const pointer
    // to the name.
    std::u16string name = u"P";
    OpenPrinterW(name.data(), &m_printer, nullptr);
    IClassFactory* factory = new COemCF();
    void* object = nullptr;
    factory->CreateInstance(nullptr, IID_IPrintOemUni3, &object);
    factory->Release();
    m_oem = static_cast<COemUni*>(static_cast<IPrintOemUni3*>(object));
    OEMDMPARAM dm{};
    dm.cbSize = sizeof(dm);
    dm.hPrinter = m_printer;
    // OEMDM_SIZE reports the plug-in's private devmode size in dm.cbBufSize. The buffer below is
    // that size plus 8 zero bytes.
    m_oem->DevMode(OEMDM_SIZE, &dm);
    m_private.assign(dm.cbBufSize + 8, 0);
    m_public.dmSize = sizeof(DEVMODEW);
    m_public.dmSpecVersion = DM_SPECVERSION;
    m_public.dmPrintQuality = m_public.dmYResolution = static_cast<SHORT>(dpi);
    m_public.dmOrientation = 1;
    dm.pPublicDMIn = dm.pPublicDMOut = &m_public;
    dm.pOEMDMIn = dm.pOEMDMOut = m_private.data();
    m_oem->DevMode(OEMDM_DEFAULT, &dm);
    // Orientation and print quality are set again after OEMDM_DEFAULT. This way, whatever the
    // defaults wrote, the page runs portrait at the dpi that was asked for.
    m_public.dmOrientation = 1;
    m_public.dmPrintQuality = static_cast<SHORT>(dpi);
    // Every spool write from the plug-in goes into g_spool.
    m_procs.DrvWriteSpoolBuf = &WriteSpool;
    m_devobj.dwSize = sizeof(DEVOBJ);
    m_devobj.hPrinter = m_printer;
    m_devobj.pPublicDM = &m_public;
    m_devobj.pOEMDM = m_private.data();
    m_devobj.pDrvProcs = &m_procs;
    GDIINFO gdi{};
    // The page in dots is 4 x 6 inches; at 203 dpi that is 812 x 1218.
    gdi.ulHorzRes = 4 * dpi;
    gdi.ulVertRes = 6 * dpi;
    DEVINFO devInfo{};
    DRVENABLEDATA none{0, 0, nullptr};
    PDEVOEM pdev = nullptr;
    m_oem->EnablePDEV(&m_devobj, name.data(), 0, nullptr, sizeof(gdi), &gdi, sizeof(devInfo),
                      &devInfo, &none, &pdev);
    // If EnablePDEV fails, pdev stays null; Ready() then reports false and the destructor skips
    // DisablePDEV.
    m_devobj.pdevOEM = pdev;
    // The compression choice is stored only after the PDEV exists, on property index 0.
    m_oem->m_pPrinter->SetPropertyData(PIDX_bZip, &zip, 0);
  }
  // Teardown runs in reverse order of setup: the PDEV first, then the COM object, then the printer
  // handle.
  ~Plugin() {
    if (m_devobj.pdevOEM) m_oem->DisablePDEV(&m_devobj);
    m_oem->Release();
    ClosePrinter(m_printer);
  }
  bool Ready() const { return m_devobj.pdevOEM != nullptr; }
  HRESULT Page(Band& band) {
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof(bih);
    bih.biWidth = band.width;
    bih.biHeight = band.height;
    bih.biPlanes = 1;
    bih.biBitCount = band.bits;
    bih.biSizeImage = static_cast<DWORD>(band.bytes.size());
    PBYTE result = nullptr;
    // The colour argument is 1 for a 1-bit band and 3 otherwise. The result pointer is not read
    // back.
    return m_oem->ImageProcessing(&m_devobj, band.bytes.data(), &bih, nullptr,
                                  band.bits == 1 ? 1 : 3, nullptr, &result);
  }

 private:
  // m_root is declared first, so it is built before and destroyed after everything else in the
  // class.
  kov::TestMachineRoot m_root;
  HANDLE m_printer = nullptr;
  COemUni* m_oem = nullptr;
  DEVMODEW m_public{};
  std::vector<uint8_t> m_private;
  DRVPROCS m_procs{};
  // m_devobj points into m_public, m_private and m_procs. A copy of Plugin would still point at
  // the original's members.
  DEVOBJ m_devobj{};
};

// args: dpi, zip (1 inline Z64, 0 stored hex), band bits (24 or 1).
void BM_PageImage(benchmark::State& state) {
  const auto dpi = static_cast<uint32_t>(state.range(0));
  Plugin plugin(dpi, static_cast<BYTE>(state.range(1)));
  if (!plugin.Ready()) {
    state.SkipWithError("the PDEV could not be enabled");
    return;
  }
  // The untouched band is kept so that each iteration can start from the same pixels.
  const Band original = MakeBand(dpi, static_cast<WORD>(state.range(2)));
  Band band = original;
  size_t streamBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // This copy is made outside the timed region. The call hands the band back white, so without
    // the copy every run after the first would process a blank page.
    std::memcpy(band.bytes.data(), original.bytes.data(), band.bytes.size());  // Unidrv's band
    g_spool.clear();
    state.ResumeTiming();
    if (plugin.Page(band) != S_OK) state.SkipWithError("ImageProcessing failed");
    // This holds the size of the last iteration's graphic command and data, reported below in
    // units of 1000 bytes.
    streamBytes = g_spool.size();
  }
  state.counters["stream_kB"] = static_cast<double>(streamBytes) / 1000.0;
}
// 3 resolutions × 2 compression modes × 2 band depths gives 12 runs.
BENCHMARK(BM_PageImage)
    ->ArgsProduct({{203, 300, 600}, {1, 0}, {24, 1}})
    ->ArgNames({"dpi", "zip", "bits"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- The steps alone ---------------------------------------------------

template <class Fn>
Fn Export(const char* library, const char* name) {
  // The handles are never closed, so the exported functions stay valid for the whole process.
  // Callers keep the result in a function-level static, so each library is loaded once per
  // benchmark.
  static std::vector<void*> handles;
  void* h = dlopen((std::string(KOV_RUNTIME_DIR) + "/" + library).c_str(), RTLD_NOW | RTLD_LOCAL);
  // A library that is missing yields a null function, and so does a missing symbol (dlsym returns
  // null). Callers skip the benchmark on null.
  if (h == nullptr) return nullptr;
  handles.push_back(h);
  return reinterpret_cast<Fn>(dlsym(h, name));
}

// The 24-bit band as the BMP file image the page image builds for Rastrum.
std::vector<uint8_t> ColourBmp(const Band& band) {
  const uint32_t stride = band.Stride();
  // 54 header bytes are the 14-byte file header plus the 40-byte info header.
  std::vector<uint8_t> file(54 + static_cast<size_t>(stride) * band.height, 0);
  // Writes v little-endian at byte offset at.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(band.width));
  // A negative height marks the rows as top-down, which matches the band's order.
  put32(22, static_cast<uint32_t>(-band.height));
  file[26] = 1;
  file[28] = 24;
  // Swaps the first and third byte of each triple. The loop steps by 3 over the whole buffer. At
  // 812, 1200 and 2400 dots each row is a multiple of 4 bytes, so there is no row padding and the
  // triples stay aligned to pixels.
  for (size_t i = 0; i + 2 < band.bytes.size(); i += 3) {
    file[54 + i] = band.bytes[i + 2];
    file[55 + i] = band.bytes[i + 1];
    file[56 + i] = band.bytes[i];
  }
  return file;
}

void BM_StepHalftone(benchmark::State& state) {
  static auto process = Export<ImageProcessFn>("Rastrum.dll", "ImageProcess");
  static auto destroy = Export<ImageDataDestroyFn>("Rastrum.dll", "ImageDataDestroy");
  if (!process || !destroy) {
    state.SkipWithError("Rastrum.dll not built");
    return;
  }
  const Band band = MakeBand(static_cast<uint32_t>(state.range(0)), 24);
  std::vector<uint8_t> file = ColourBmp(band);
  // The page image's defaults (preset 0): fixed threshold 128.
  GrayParamRec gray{0.6f, 0, 120};
  WaveletParamRec wavelet{1.0f, 1.0f, 1};
  BrightContrastRec bc{0, 0};
  LocalBinarizeParamRec local{81, 20, 60, 253};
  BackgroundParamRec background{230, 128};
  TrimParamRec trim{0, 0};
  for (auto _ : state) {
    ImageDataRec in{file.data(), static_cast<int32_t>(file.size())};
    ImageDataRec out{nullptr, 0};
    if (process(&in, 0, 0, &gray, 0, &wavelet, &bc, 128, &local, &background, &trim, &out) != 0)
      state.SkipWithError("ImageProcess failed");
    // Frees each iteration's output, so memory does not grow with the iteration count.
    destroy(&out.data);
  }
}
BENCHMARK(BM_StepHalftone)->Arg(203)->Arg(300)->Arg(600)->ArgName("dpi")->Unit(benchmark::kMillisecond);

void BM_StepPadInvert(benchmark::State& state) {
  const Band band = MakeBand(static_cast<uint32_t>(state.range(0)), 1);
  BITMAPINFOHEADER bih{};
  bih.biWidth = band.width;
  bih.biHeight = band.height;
  // Eight extra rows leave room for the height rounded up to a multiple of 8.
  std::vector<uint8_t> out(band.bytes.size() + 8 * band.Stride());
  for (auto _ : state) {
    PadAndInvert(band.bytes.data(), &bih, static_cast<int32_t>(band.Stride() * 8),
                 (band.height + 7) / 8 * 8, out.data(), 0);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_StepPadInvert)->Arg(203)->Arg(300)->Arg(600)->ArgName("dpi")->Unit(benchmark::kMillisecond);

void BM_StepTurn(benchmark::State& state) {
  // A landscape page: the band is 6 inches wide; turned, rows are 4 inches.
  const Band portrait = MakeBand(static_cast<uint32_t>(state.range(0)), 1);
  // Each source row holds the band height in bits, in whole bytes: 1218 dots → 153 bytes at 203
  // dpi.
  const uint32_t byteRow = (static_cast<uint32_t>(portrait.height) + 7) / 8;
  std::vector<uint8_t> src(static_cast<size_t>(byteRow) * portrait.width, 0x11);
  // The turned image has height rows, each width bits padded to 4 bytes: 1218 rows of 104 bytes at
  // 203 dpi.
  std::vector<uint8_t> dst(static_cast<size_t>(portrait.height) *
                           ((portrait.width + 31) / 32 * 4));
  for (auto _ : state) {
    RotateLeft(src.data(), portrait.height, portrait.width, dst.data());
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_StepTurn)->Arg(203)->Arg(300)->Arg(600)->ArgName("dpi")->Unit(benchmark::kMillisecond);

using QTU64Fn = int32_t (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t*);
using GRFFn = int32_t (*)(const uint8_t*, uint32_t, uint32_t, uint8_t*, uint32_t*);

void BM_StepCompress(benchmark::State& state) {
  static auto z64 = Export<QTU64Fn>("Zipwell.dll", "QTU64Compress");
  static auto grf = Export<GRFFn>("Zipwell.dll", "GRFZipwell");
  if (!z64 || !grf) {
    state.SkipWithError("Zipwell.dll not built");
    return;
  }
  const kov_bench::LabelPage page = kov_bench::MakeLabelPage(static_cast<uint32_t>(state.range(0)));
  const auto size = static_cast<uint32_t>(page.bits.size());
  std::vector<uint8_t> out(2 * size);
  uint32_t written = 0;
  for (auto _ : state) {
    // written is reset before each call: to the page size for the inline route and to zero for the
    // stored one. This way every run starts from the same value.
    written = state.range(1) ? size : 0;
    const int32_t rc = state.range(1) ? z64(page.bits.data(), size, out.data(), &written)
                                      : grf(page.bits.data(), size, page.bytesPerRow, out.data(),
                                            &written);
    if (rc != 0) state.SkipWithError("compression failed");
  }
  // Reports the output size of the last call, in units of 1000 bytes.
  state.counters["body_kB"] = written / 1000.0;
}
BENCHMARK(BM_StepCompress)
    ->ArgsProduct({{203, 300, 600}, {1, 0}})
    ->ArgNames({"dpi", "zip"})
    ->Unit(benchmark::kMillisecond);

void BM_StepWrite(benchmark::State& state) {
  // The graphic data handed to the spooler in one write (the host copies it).
  std::vector<uint8_t> data(static_cast<size_t>(state.range(0)) * 1000, 'A');
  for (auto _ : state) {
    // clear() keeps the vector's capacity. After the first iteration, the append therefore times a
    // copy without any reallocation.
    g_spool.clear();
    WriteSpool(nullptr, data.data(), static_cast<DWORD>(data.size()));
    benchmark::DoNotOptimize(g_spool.data());
  }
}
BENCHMARK(BM_StepWrite)->Arg(7)->Arg(40)->ArgName("kB")->Unit(benchmark::kMicrosecond);

}  // namespace
