#include "host/unidrv/unidrv_host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "core/property/property.h"
#include "core/property/value_rules.h"
#include "host/print/model_names.h"
#include "host/print/raster_text.h"
#include "host/unidrv/installed_driver.h"
#include "host/unidrv/property_text.h"
#include "platform/base/host_io.h"
#include "platform/ddk/gpd_file.h"
#include "platform/registry/registry.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/spooler.h"
#include "platform/base/strings.h"
#include "platform/kernel/sysinfo.h"
#include "platform/ddk/unidrv.h"
#include "platform/win.h"

namespace kovhost {
namespace {

// Where the host has the plug-in log a job with barcode fonts when the user
// asked for no log: the plug-in says there which barcode fields it left out.
constexpr char kBarcodeWatchFolder[] = "C:\\kovprint\\barcode-log";

// The map file the driver lists among its dependent files.
constexpr char16_t kMapFileName[] = u"KOVLABEL.lbpm";
constexpr char kPluginFile[] = "KOVZUNI.dll";

std::u16string U16(const std::string& s) { return kov::Utf8ToUtf16(s); }
std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

// ---- The job in flight: what Unidrv's stubs record --------------------------

struct HostPdev;

struct HostRun {
  const JobSpec* job = nullptr;
  JobResult* result = nullptr;
  IPrintOemUniBandSize* plugin = nullptr;
  bool bandSize = false;         // the plug-in announced SetBandSize
  bool filterGraphics = false;   // ... and FilterGraphics
  const PageSpec* page = nullptr;
  const SourceImage* image = nullptr;  // the page's loaded image
  int32_t pageWidth = 0;         // the band of the current orientation
  int32_t pageHeight = 0;
  std::vector<std::vector<uint8_t>> fontMetrics;  // one IFIMETRICS block per face
  kov::GpdFile dataFile;         // the printer's data file, as installed
  kov::GpdColorMode colorMode;   // the band Unidrv renders this page into
  const TextRun* currentText = nullptr;         // the run GDI is drawing
  std::vector<const TextRun*> rasterTexts;      // this page's runs Unidrv rasterises
};

// Unidrv's record for the PDEV; DEVOBJ first so a PDEVOBJ finds its host.
struct HostPdev {
  DEVOBJ devobj{};
  DRVPROCS procs{};
  HostRun* run = nullptr;
};

HostPdev* HostOf(void* pdevobj) { return static_cast<HostPdev*>(pdevobj); }
HostPdev* HostOf(SURFOBJ* pso) { return pso ? HostOf(pso->dhpdev) : nullptr; }

void Count(HostPdev* host, ULONG index) {
  if (host && host->run && index < host->run->result->unidrvCalls.size())
    ++host->run->result->unidrvCalls[index];
}

// ---- Unidrv's services ---------------------------------------------------

LONG HostWriteSpoolBuf(void* pdevobj, void* buffer, DWORD size) {
  HostPdev* host = HostOf(pdevobj);
  if (host == nullptr || (buffer == nullptr && size > 0)) return -1;
  JobResult* r = host->run->result;
  r->writes.push_back({r->bytes.size(), size});
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  r->bytes.insert(r->bytes.end(), bytes, bytes + size);
  return static_cast<LONG>(size);
}

// The selected option of a feature of the printer's data file: what the job
// chose ([GPD], the document's orientation, the colour mode picked for the
// job), else the file's default.
BOOL HostGetDriverSetting(void* pdevobj, PCSTR feature, PVOID output, DWORD size, PDWORD needed,
                          PDWORD optionsReturned) {
  HostPdev* host = HostOf(pdevobj);
  if (host == nullptr || feature == nullptr || needed == nullptr) return FALSE;
  const HostRun& run = *host->run;
  const kov::GpdFeature* f = run.dataFile.Feature(feature);
  if (f == nullptr) {
    *needed = 0;
    return FALSE;
  }
  std::string name = f->defaultOption;
  auto it = run.job->gpdOptions.find(feature);
  if (std::strcmp(feature, "ColorMode") == 0) {
    name = run.colorMode.keyword;
  } else if (it != run.job->gpdOptions.end()) {
    name = "Option" + std::to_string(it->second);
  } else if (std::strcmp(feature, "Orientation") == 0) {
    name = "Option" + std::to_string(run.job->orientation);
  }
  *needed = static_cast<DWORD>(name.size() + 1);
  if (optionsReturned) *optionsReturned = 1;
  if (output == nullptr || size < *needed) return FALSE;
  std::memcpy(output, name.c_str(), name.size() + 1);
  return TRUE;
}

// ---- Band output inside Unidrv's SendPage / NextBand ---------------------

// 256 RGBQUADs from black to white.
PBYTE GrayPalette() {
  static uint8_t table[256 * 4] = {};
  static const bool filled = [] {
    for (int i = 0; i < 256; ++i)
      table[i * 4] = table[i * 4 + 1] = table[i * 4 + 2] = static_cast<uint8_t>(i);
    return true;
  }();
  (void)filled;
  return table;
}

void RenderBand(HostPdev* host) {
  HostRun* run = host->run;
  if (run->page == nullptr) return;
  BandImage band = MakeBand(*run->page, run->image ? *run->image : run->page->image,
                            run->pageWidth, run->pageHeight,
                            static_cast<uint16_t>(run->colorMode.bitsPerPixel));
  // Text in application fonts is Unidrv's to draw, into its raster.
  for (const TextRun* text : run->rasterTexts) {
    RasterTextResult drawn = DrawApplicationText(&band, *text);
    std::string place = WarningPlace(run->job->file, "Page" + std::to_string(run->page->number), text->key);
    if (drawn.noFont)
      run->result->warnings.push_back(place + ": no font on this machine draws '" +
                                      U8(text->face.substr(1)) + "'; text left out");
    else if (drawn.missingGlyphs > 0)
      run->result->warnings.push_back(place + ": " + std::to_string(drawn.missingGlyphs) +
                                      " character(s) that no installed font draws were left out");
  }
  PDEVOBJ pdevobj = &host->devobj;
  DWORD stride = band.Stride();
  DWORD bandHeight = static_cast<DWORD>(band.height);
  if (run->bandSize) {
    DWORD required = bandHeight;
    // The surface format: BMF_1BPP (1), BMF_8BPP (3) or BMF_24BPP (4).
    DWORD format = band.bitCount == 1 ? 1 : band.bitCount == 8 ? 3 : 4;
    if (run->plugin->SetBandSize(pdevobj, format, stride, bandHeight, 512, &required) ==
            S_OK &&
        required > 0 && required < bandHeight)
      bandHeight = required;
  }
  for (DWORD top = 0; top < static_cast<DWORD>(band.height); top += bandHeight) {
    DWORD rows = std::min<DWORD>(bandHeight, static_cast<DWORD>(band.height) - top);
    // The band is handed over in place: the page is not needed afterwards,
    // and the plug-in gives it back white as Unidrv expects.
    PBYTE bits = band.bits.data() + static_cast<size_t>(top) * stride;
    DWORD bitsSize = rows * stride;
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof(bih);
    bih.biWidth = band.width;
    bih.biHeight = static_cast<LONG>(rows);
    bih.biPlanes = 1;
    bih.biBitCount = band.bitCount;
    bih.biCompression = BI_RGB;
    bih.biSizeImage = bitsSize;
    // The data file's image callback id of the colour mode; an 8-bit band
    // comes with its gray palette.
    PBYTE result = nullptr;
    HRESULT hr = run->plugin->ImageProcessing(pdevobj, bits, &bih,
                                              band.bitCount == 8 ? GrayPalette() : nullptr,
                                              run->colorMode.callbackId, nullptr, &result);
    ++run->result->imageProcessingCalls;
    run->result->lastImageProcessing = hr;
    // What Unidrv would send of its own raster goes through FilterGraphics.
    if (run->filterGraphics) run->plugin->FilterGraphics(pdevobj, bits, stride);
  }
}

// ---- Unidrv's own entry points: recording stubs --------------------------

BOOL StubAlphaBlend(SURFOBJ* pso, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*) {
  Count(HostOf(pso), INDEX_DrvAlphaBlend);
  return TRUE;
}
BOOL StubBitBlt(SURFOBJ* pso, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                BRUSHOBJ*, POINTL*, ROP4) {
  Count(HostOf(pso), INDEX_DrvBitBlt);
  return TRUE;
}
BOOL StubCopyBits(SURFOBJ* pso, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
  Count(HostOf(pso), INDEX_DrvCopyBits);
  return TRUE;
}
ULONG StubDitherColor(DHPDEV dhpdev, ULONG, ULONG, ULONG*) {
  Count(HostOf(dhpdev), INDEX_DrvDitherColor);
  return 0;
}
BOOL StubFillPath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
  Count(HostOf(pso), INDEX_DrvFillPath);
  return TRUE;
}
ULONG StubFontManagement(SURFOBJ* pso, FONTOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) {
  Count(HostOf(pso), INDEX_DrvFontManagement);
  return 0;
}
ULONG StubGetGlyphMode(DHPDEV dhpdev, FONTOBJ*) {
  Count(HostOf(dhpdev), INDEX_DrvGetGlyphMode);
  return 1;
}
BOOL StubGradientFill(SURFOBJ* pso, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG, RECTL*,
                      POINTL*, ULONG) {
  Count(HostOf(pso), INDEX_DrvGradientFill);
  return TRUE;
}
BOOL StubLineTo(SURFOBJ* pso, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX) {
  Count(HostOf(pso), INDEX_DrvLineTo);
  return TRUE;
}
BOOL StubPaint(SURFOBJ* pso, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  Count(HostOf(pso), INDEX_DrvPaint);
  return TRUE;
}
BOOL StubPlgBlt(SURFOBJ* pso, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                POINTFIX*, RECTL*, POINTL*, ULONG) {
  Count(HostOf(pso), INDEX_DrvPlgBlt);
  return TRUE;
}
BOOL StubQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH*, PVOID, ULONG) {
  Count(HostOf(dhpdev), INDEX_DrvQueryAdvanceWidths);
  return TRUE;
}

// The metrics of device font iFace, named "Device Font <n>" as a GPD without
// font names would leave them; the plug-in renames its own fonts.
PIFIMETRICS StubQueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG iFace, ULONG_PTR*) {
  HostPdev* host = HostOf(dhpdev);
  Count(host, INDEX_DrvQueryFont);
  if (host == nullptr || iFace == 0 || iFace > 1000) return nullptr;
  auto& store = host->run->fontMetrics;
  if (store.size() < iFace) store.resize(iFace);
  std::vector<uint8_t>& block = store[iFace - 1];
  std::u16string name = u"Device Font " + U16(std::to_string(iFace));
  size_t nameBytes = (name.size() + 1) * sizeof(WCHAR);
  size_t base = (sizeof(IFIMETRICS) + 7) & ~size_t{7};
  block.assign(base + 4 * nameBytes, 0);
  auto* ifi = reinterpret_cast<IFIMETRICS*>(block.data());
  ifi->cjThis = static_cast<ULONG>(block.size());
  ifi->dpwszFamilyName = static_cast<PTRDIFF>(base);
  ifi->dpwszStyleName = static_cast<PTRDIFF>(base + nameBytes);
  ifi->dpwszFaceName = static_cast<PTRDIFF>(base + 2 * nameBytes);
  ifi->dpwszUniqueName = static_cast<PTRDIFF>(base + 3 * nameBytes);
  for (int i = 0; i < 4; ++i)
    std::memcpy(block.data() + base + i * nameBytes, name.c_str(), nameBytes);
  ifi->usWinWeight = 400;
  ifi->flInfo = FM_INFO_INTEGER_WIDTH | FM_INFO_RIGHT_HANDED;
  ifi->fwdUnitsPerEm = 224;
  ifi->fwdWinAscender = 200;
  ifi->fwdWinDescender = 24;
  ifi->fwdAveCharWidth = 112;
  ifi->fwdMaxCharInc = 112;
  return ifi;
}

LONG StubQueryFontData(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG) {
  Count(HostOf(dhpdev), INDEX_DrvQueryFontData);
  return 0;
}
PVOID StubQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG, ULONG, ULONG_PTR*) {
  HostPdev* host = HostOf(dhpdev);
  Count(host, INDEX_DrvQueryFontTree);
  return host;  // any non-null tree; nobody reads it here
}
BOOL StubRealizeBrush(BRUSHOBJ*, SURFOBJ* psoTarget, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
  Count(HostOf(psoTarget), INDEX_DrvRealizeBrush);
  return TRUE;
}
BOOL StubSendPage(SURFOBJ* pso) {
  HostPdev* host = HostOf(pso);
  Count(host, INDEX_DrvSendPage);
  if (host) RenderBand(host);
  return TRUE;
}
BOOL StubStartBanding(SURFOBJ* pso, POINTL* pptl) {
  Count(HostOf(pso), INDEX_DrvStartBanding);
  if (pptl) *pptl = {0, 0};
  return TRUE;
}
BOOL StubStartDoc(SURFOBJ* pso, LPWSTR, DWORD) {
  Count(HostOf(pso), INDEX_DrvStartDoc);
  return TRUE;
}
BOOL StubStartPage(SURFOBJ* pso) {
  Count(HostOf(pso), INDEX_DrvStartPage);
  return TRUE;
}
BOOL StubStretchBlt(SURFOBJ* pso, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                    POINTL*, RECTL*, RECTL*, POINTL*, ULONG) {
  Count(HostOf(pso), INDEX_DrvStretchBlt);
  return TRUE;
}
BOOL StubStretchBltROP(SURFOBJ* pso, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                       POINTL*, RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD) {
  Count(HostOf(pso), INDEX_DrvStretchBltROP);
  return TRUE;
}
BOOL StubStrokeAndFillPath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                           BRUSHOBJ*, POINTL*, MIX, FLONG) {
  Count(HostOf(pso), INDEX_DrvStrokeAndFillPath);
  return TRUE;
}
BOOL StubStrokePath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*,
                    MIX) {
  Count(HostOf(pso), INDEX_DrvStrokePath);
  return TRUE;
}
// Text that reaches Unidrv in a TrueType font is drawn into the band when the
// page is rendered; device-font text the plug-in handed on draws nothing here.
BOOL StubTextOut(SURFOBJ* pso, STROBJ*, FONTOBJ* pfo, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                 BRUSHOBJ*, POINTL*, MIX) {
  HostPdev* host = HostOf(pso);
  Count(host, INDEX_DrvTextOut);
  if (host && pfo && (pfo->flFontType & TRUETYPE_FONTTYPE) && host->run->currentText)
    host->run->rasterTexts.push_back(host->run->currentText);
  return TRUE;
}

BOOL StubTransparentBlt(SURFOBJ* pso, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG,
                        ULONG) {
  Count(HostOf(pso), INDEX_DrvTransparentBlt);
  return TRUE;
}
BOOL StubEndDoc(SURFOBJ* pso, FLONG) {
  Count(HostOf(pso), INDEX_DrvEndDoc);
  return TRUE;
}
// One band covers the page: the first NextBand renders it and reports the end.
BOOL StubNextBand(SURFOBJ* pso, POINTL* pptl) {
  HostPdev* host = HostOf(pso);
  Count(host, INDEX_DrvNextBand);
  if (host) RenderBand(host);
  if (pptl) pptl->x = -1;
  return TRUE;
}
ULONG StubEscape(SURFOBJ* pso, ULONG, ULONG, PVOID, ULONG, PVOID) {
  Count(HostOf(pso), INDEX_DrvEscape);
  return 0;
}

template <class Fn>
DRVFN Fn_(ULONG index, Fn fn) {
  return DRVFN{index, reinterpret_cast<PFN>(fn)};
}

const DRVFN kUnidrvTable[] = {
    Fn_(INDEX_DrvRealizeBrush, &StubRealizeBrush),
    Fn_(INDEX_DrvDitherColor, &StubDitherColor),
    Fn_(INDEX_DrvStrokePath, &StubStrokePath),
    Fn_(INDEX_DrvFillPath, &StubFillPath),
    Fn_(INDEX_DrvStrokeAndFillPath, &StubStrokeAndFillPath),
    Fn_(INDEX_DrvPaint, &StubPaint),
    Fn_(INDEX_DrvBitBlt, &StubBitBlt),
    Fn_(INDEX_DrvCopyBits, &StubCopyBits),
    Fn_(INDEX_DrvStretchBlt, &StubStretchBlt),
    Fn_(INDEX_DrvTextOut, &StubTextOut),
    Fn_(INDEX_DrvEscape, &StubEscape),
    Fn_(INDEX_DrvQueryFont, &StubQueryFont),
    Fn_(INDEX_DrvQueryFontTree, &StubQueryFontTree),
    Fn_(INDEX_DrvQueryFontData, &StubQueryFontData),
    Fn_(INDEX_DrvLineTo, &StubLineTo),
    Fn_(INDEX_DrvSendPage, &StubSendPage),
    Fn_(INDEX_DrvStartPage, &StubStartPage),
    Fn_(INDEX_DrvEndDoc, &StubEndDoc),
    Fn_(INDEX_DrvStartDoc, &StubStartDoc),
    Fn_(INDEX_DrvGetGlyphMode, &StubGetGlyphMode),
    Fn_(INDEX_DrvFontManagement, &StubFontManagement),
    Fn_(INDEX_DrvQueryAdvanceWidths, &StubQueryAdvanceWidths),
    Fn_(INDEX_DrvStartBanding, &StubStartBanding),
    Fn_(INDEX_DrvNextBand, &StubNextBand),
    Fn_(INDEX_DrvGradientFill, &StubGradientFill),
    Fn_(INDEX_DrvStretchBltROP, &StubStretchBltROP),
    Fn_(INDEX_DrvPlgBlt, &StubPlgBlt),
    Fn_(INDEX_DrvAlphaBlend, &StubAlphaBlend),
    Fn_(INDEX_DrvTransparentBlt, &StubTransparentBlt),
};

// ---- Unidrv's helper interface (held by the plug-in, never called) -------

class DriverHelper final : public IPrintOemDriverUni {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPrintOemDriverUni) {
      *ppv = static_cast<IPrintOemDriverUni*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
  ULONG Release() override { return static_cast<ULONG>(--m_refs); }
  long m_refs = 1;
};

// ---- Machine set-up ----------------------------------------------------------

// The machine root for the run: a kept folder, or a fresh temporary one.
class MachineScope {
 public:
  explicit MachineScope(const std::string& root) {
    std::string folder = root;
    if (folder.empty()) {
      // A machine for this run alone, in memory where the system offers a
      // memory file system: on a disk, creating and removing its twenty-odd
      // files costs several times the job (bench/README.md, "A batch of
      // labels").
      std::error_code ec;
      std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) &&
                                           access("/dev/shm", W_OK | X_OK) == 0
                                       ? std::filesystem::path("/dev/shm")
                                       : std::filesystem::temp_directory_path(ec);
      std::string pattern = (base / "kovprint.XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) {
        m_fallback = std::make_unique<kov::TestMachineRoot>();
        return;
      }
      folder = m_temporary = pattern;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const char* old = std::getenv("KOV_ROOT");
    if (old) m_saved = old;
    m_hadSaved = old != nullptr;
    setenv("KOV_ROOT", std::filesystem::absolute(folder).string().c_str(), 1);
    kov::MachineSettings settings = kov::ReadMachineSettings();
    if (!std::filesystem::exists(std::filesystem::path(folder) / "machine.ini"))
      kov::WriteMachineSettings(settings);
    for (const std::string& windowsFolder :
         {settings.windowsDirectory, settings.commonDocuments, settings.tempDirectory,
          settings.windowsDirectory + "\\system32\\spool\\drivers\\x64\\3",
          settings.windowsDirectory + "\\system32\\spool\\drivers\\w32x86\\3"})
      kov::EnsureWindowsDirectory(windowsFolder);
  }
  ~MachineScope() {
    if (m_fallback) return;
    if (m_hadSaved)
      setenv("KOV_ROOT", m_saved.c_str(), 1);
    else
      unsetenv("KOV_ROOT");
    if (!m_temporary.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(m_temporary, ec);
    }
  }

 private:
  std::unique_ptr<kov::TestMachineRoot> m_fallback;
  std::string m_temporary;  // removed at the end
  std::string m_saved;
  bool m_hadSaved = false;
};

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::string bytes;
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) return bytes;
  bytes.resize(static_cast<size_t>(size));
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// Whether a kept machine root already holds this driver as the runtime
// folder has it: the same "Dependent Files", every library's copy of the same
// size and modification time (the install gives each copy its source's
// time), and the same map file. Then nothing is copied or written again, as
// a spooler does not reinstall a driver for each job.
bool DriverUpToDate(const char16_t* environment, const std::u16string& driverName,
                    const std::filesystem::path& dataFile,
                    const std::vector<std::filesystem::path>& libraries, const std::string& map) {
  std::vector<std::u16string> names;
  names.push_back(U16(dataFile.filename().string()));
  for (const auto& library : libraries) names.push_back(U16(library.filename().string()));
  names.push_back(kMapFileName);
  std::u16string listed;  // REG_MULTI_SZ: each name and its terminator, one more at the end
  for (const std::u16string& name : names) listed.append(name).push_back(u'\0');
  listed.push_back(u'\0');

  std::u16string key = DriverKey(environment, driverName);
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return false;
  std::u16string stored(listed.size() + 1, u'\0');
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(stored.size() * sizeof(char16_t));
  LSTATUS rc = RegQueryValueExW(handle, u"Dependent Files", nullptr, &type,
                                reinterpret_cast<LPBYTE>(stored.data()), &bytes);
  std::u16string dataName = names[0];
  char16_t storedData[MAX_PATH] = {};
  DWORD dataType = 0, dataBytes = sizeof(storedData) - sizeof(char16_t);
  LSTATUS dataRc = RegQueryValueExW(handle, u"Data File", nullptr, &dataType,
                                    reinterpret_cast<LPBYTE>(storedData), &dataBytes);
  RegCloseKey(handle);
  if (dataRc != ERROR_SUCCESS || dataType != REG_SZ || dataName != storedData) return false;
  if (rc != ERROR_SUCCESS || type != REG_MULTI_SZ ||
      bytes != listed.size() * sizeof(char16_t) || stored.compare(0, listed.size(), listed) != 0)
    return false;

  // The copies were written under these exact names: the folder is mapped
  // to the host once.
  std::filesystem::path folder = kov::HostPath(DriverFolder());
  if (folder.empty()) return false;
  for (const auto& library : libraries) {
    std::filesystem::path copy = folder / library.filename();
    std::error_code a, b, c, d;
    if (std::filesystem::file_size(copy, a) != std::filesystem::file_size(library, b) ||
        std::filesystem::last_write_time(copy, c) != std::filesystem::last_write_time(library, d) ||
        a || b || c || d)
      return false;
  }
  return ReadFileBytes(folder / U8(kMapFileName)) == map &&
         ReadFileBytes(folder / dataFile.filename()) == ReadFileBytes(dataFile);
}

// The data file among the runtime folder's that serves the model.
std::filesystem::path ModelDataFile(const std::filesystem::path& runtime, const JobSpec& job) {
  std::vector<std::string> candidates;
  for (const auto& entry : std::filesystem::directory_iterator(runtime))
    if (entry.is_regular_file() && entry.path().extension() == ".gpd")
      candidates.push_back(entry.path().string());
  std::sort(candidates.begin(), candidates.end());
  std::string error;
  std::string found = kov::FindModelDataFile(candidates, job.model, &error);
  if (found.empty())
    throw HostError(error + " (in " + runtime.string() +
                    "; build the driver, or name its runtime folder with --runtime)");
  return found;
}

// The driver map with this job's driver name mapped to its model, beside the
// names other jobs registered in the same machine root. *remapped tells
// whether the stored map had the name for another model.
std::string MergedMap(const std::string& stored, const JobSpec& job, bool* remapped) {
  const std::string name = U8(job.driverName), model = U8(job.model);
  std::string map = "[PrinterMap]\r\n";
  bool listed = false;
  *remapped = false;
  size_t pos = 0;
  while (pos < stored.size()) {
    size_t end = stored.find('\n', pos);
    if (end == std::string::npos) end = stored.size();
    std::string line = stored.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line[0] == '[') continue;
    if (kov::U16EqualNoCase(U16(line.substr(0, eq)), job.driverName)) {
      if (listed) continue;
      listed = true;
      if (line.substr(eq + 1) != model) {
        *remapped = true;
        line = name + "=" + model;
      }
    }
    map += line + "\r\n";
  }
  if (!listed) map += name + "=" + model + "\r\n";
  return map;
}

// A flock of its own on a lock file of the machine root, shared or
// exclusive; released when destroyed.
class RootFileLock {
 public:
  RootFileLock(const std::string& name, bool shared) {
    const std::string folder = kov::MachineRoot() + "/locks";
    kov::detail::MakeDirs(folder);
    m_fd = ::open((folder + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd >= 0)
      while (::flock(m_fd, shared ? LOCK_SH : LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~RootFileLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  RootFileLock(const RootFileLock&) = delete;
  RootFileLock& operator=(const RootFileLock&) = delete;

 private:
  int m_fd = -1;
};

// The lock file name of a printer or driver name: the name folded to upper
// case and hashed (FNV-1a), so any name gives a plain file name.
std::string NameLock(const char* kind, const std::u16string& name) {
  uint64_t hash = 1469598103934665603ull;
  for (char16_t c : name) {
    const char16_t upper = kov::U16ToUpper(c);
    hash = (hash ^ (upper & 0xFF)) * 1099511628211ull;
    hash = (hash ^ (upper >> 8)) * 1099511628211ull;
  }
  char text[48];
  std::snprintf(text, sizeof(text), "%s-%016llx", kind, static_cast<unsigned long long>(hash));
  return text;
}

// Copies every library of the runtime folder into the driver folder and lists
// them with the map file as the driver's dependent files; on a kept machine
// root an unchanged driver is left as it is. Other processes install into
// and print from the same root: the driver folder is locked while it is
// checked and written, and the job's driver name stays in use (a shared lock,
// returned to be held until the job ends) so no other job maps the name to
// another model meanwhile; a job that must do so waits for the name's
// exclusive lock.
std::unique_ptr<RootFileLock> InstallDriverFiles(const JobSpec& job, const RunOptions& options) {
  std::filesystem::path runtime(options.runtimeDir);
  if (!std::filesystem::exists(runtime / kPluginFile))
    throw HostError("the plug-in " + (runtime / kPluginFile).string() +
                    " does not exist (build it, or name the runtime folder with --runtime)");
  std::vector<std::filesystem::path> libraries;
  for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".dll") continue;
    libraries.push_back(entry.path());
  }
  std::sort(libraries.begin(), libraries.end());
  const std::filesystem::path dataFile = ModelDataFile(runtime, job);
  const std::string folder = DriverFolder();
  const std::string mapPath = kov::HostPath(folder + U8(kMapFileName));
  const char16_t* environment = WideArchitecture() ? kov::kEnvironmentX64 : kov::kEnvironmentX86;
  auto install = [&](const std::string& map) {
    // The data file first among the dependent files, as the installer lists it.
    std::vector<kov::DriverFile> files;
    files.push_back({U16(dataFile.filename().string()), ReadFileBytes(dataFile)});
    for (const auto& library : libraries)
      files.push_back({U16(library.filename().string()), ReadFileBytes(library)});
    files.push_back({kMapFileName, map});
    if (!kov::InstallTestDriver(environment, job.driverName, files))
      throw HostError("cannot install the driver into the machine root");
    std::u16string dataName = U16(dataFile.filename().string());
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, DriverKey(environment, job.driverName).c_str(), 0,
                        nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS ||
        RegSetValueExW(key, u"Data File", 0, REG_SZ, reinterpret_cast<const BYTE*>(dataName.c_str()),
                       static_cast<DWORD>((dataName.size() + 1) * sizeof(char16_t))) != ERROR_SUCCESS) {
      if (key) RegCloseKey(key);
      throw HostError("cannot register the driver's data file");
    }
    RegCloseKey(key);
    kov::AddDriverForms(dataFile.string());  // the model's papers become the machine's forms
    std::error_code ec;
    for (const auto& library : libraries)
      std::filesystem::last_write_time(kov::HostPath(folder + library.filename().string()),
                                       std::filesystem::last_write_time(library, ec), ec);
  };
  const std::string lockName = NameLock("driver", job.driverName);
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto inUse = std::make_unique<RootFileLock>(lockName, true);
    bool remapped = false;
    {
      kov::detail::StoreLock driversLock(kov::MachineRoot(), "drivers");
      // Temporaries of an installation killed while naming a file.
      if (attempt == 0)
        kov::detail::RemoveStaleTemporaries(kov::HostPath(folder), "", ".tmp", true);
      const std::string map = MergedMap(ReadFileBytes(mapPath), job, &remapped);
      if (!remapped) {
        if (options.machineRoot.empty() ||
            !DriverUpToDate(environment, job.driverName, dataFile, libraries, map))
          install(map);
        return inUse;
      }
    }
    inUse.reset();
    RootFileLock change(lockName, false);  // no job of this driver name prints now
    kov::detail::StoreLock driversLock(kov::MachineRoot(), "drivers");
    install(MergedMap(ReadFileBytes(mapPath), job, &remapped));
  }
  throw HostError("the driver '" + EchoValue(U8(job.driverName)) +
                  "' keeps being installed for other models by other processes");
}

// Adds the job's printer, or points a kept printer of that name at the job's
// driver, as an administrator would with SetPrinter: a printer prints with
// its own driver, and the job must come out in its model's language.
void PointPrinterAtDriver(const JobSpec& job) {
  std::u16string name = job.printerName;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE existing = nullptr;
  if (!OpenPrinterW(name.data(), &existing, &admin)) {
    if (!kov::AddTestPrinter(job.printerName, job.driverName, job.portName, {}))
      throw HostError("cannot add the printer '" + EchoValue(U8(job.printerName)) + "'");
    return;
  }
  DWORD needed = 0;
  GetPrinterW(existing, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(std::max<DWORD>(needed, sizeof(PRINTER_INFO_2W)));
  bool ok = GetPrinterW(existing, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed);
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  const std::u16string stored = info->pDriverName ? info->pDriverName : u"";
  if (ok && !kov::U16EqualNoCase(stored, job.driverName)) {
    std::u16string driver = job.driverName;
    info->pDriverName = driver.data();
    info->pDevMode = nullptr;  // the old driver's settings go with it
    ok = SetPrinterW(existing, 2, buffer.data(), 0);
  }
  ClosePrinter(existing);
  if (!ok)
    throw HostError("cannot point the printer '" + EchoValue(U8(job.printerName)) +
                    "' at the driver '" + EchoValue(U8(job.driverName)) + "'");
}

// The log settings file of the plug-in (a Windows path).
std::string LogSettingsFile() {
  WCHAR docs[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, docs, CSIDL_COMMON_DOCUMENTS, TRUE);
  return U8(docs) + "\\DrvLogSet\\DrvLogSet.ini";
}

// Logging is configured by hand on a real machine; the host writes the same
// settings file and puts the log library where the plug-in looks.
void SetUpLog(const RunOptions& options) {
  std::filesystem::path runtime(options.runtimeDir);
  WCHAR docs[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, docs, CSIDL_COMMON_DOCUMENTS, TRUE);
  std::string setFolder = U8(docs) + "\\DrvLogSet";
  std::string arch = setFolder + (WideArchitecture() ? "\\x64" : "\\x86");
  kov::EnsureWindowsDirectory(arch);
  kov::EnsureWindowsDirectory(options.logFolder);
  // Other processes of a kept root may have the log library loaded: it is
  // replaced by a new file (a rename) and only when it changed, never
  // rewritten in place under their mapping.
  const std::string library = ReadFileBytes(runtime / "Quillet.dll");
  const std::string installed = kov::HostPath(arch + "\\Quillet.dll");
  if (ReadFileBytes(installed) != library && !kov::detail::WriteFileAtomic(installed, library))
    throw HostError("cannot install the log library into the machine root");
  std::string ini = setFolder + "\\DrvLogSet.ini";
  if (options.logFolder == kBarcodeWatchFolder) {
    // The host's own log starts from clean settings: a user's limits (a
    // driver name, a date) must not switch it off. Theirs are put back
    // after the job.
    std::error_code ec;
    std::filesystem::remove(kov::HostPath(ini), ec);
    WritePrivateProfileStringA("DrvLog", "bmpMaxCount", "0", ini.c_str());
  }
  WritePrivateProfileStringA("DrvLog", "logpath", options.logFolder.c_str(), ini.c_str());
}

// Sets the machine up for the job; the returned lock keeps the job's driver
// name in use until the job ends.
std::unique_ptr<RootFileLock> InstallDriver(const JobSpec& job, const RunOptions& options) {
  std::unique_ptr<RootFileLock> driverInUse = InstallDriverFiles(job, options);
  PointPrinterAtDriver(job);
  if (!options.logFolder.empty()) SetUpLog(options);
  return driverInUse;
}

void CheckModel(const JobSpec& job) {
  for (const std::u16string& name : GetRegisteredModelNames())
    if (name == job.model) return;
  throw JobError(job.file + ": [Printer] Driver: " + UnknownModelMessage(EchoValue(U8(job.model))));
}

// Whether the driver name can be a key of the map file's "PrinterMap"
// section: the profile reader trims blanks round a key, ends it at the first
// '=' and takes a line starting ';' for a comment and '[' for a section.
bool MapKeyExpressible(const std::u16string& name) {
  if (name.empty() || name.front() == u';' || name.front() == u'[' || name.front() == u' ' ||
      name.front() == u'\t' || name.back() == u' ' || name.back() == u'\t')
    return false;
  return name.find_first_of(u"=\r\n") == std::u16string::npos;
}

// The printer's data file, as the driver registered it: Unidrv reads it from
// the driver folder.
kov::GpdFile ReadInstalledDataFile(const JobSpec& job) {
  const char16_t* environment = WideArchitecture() ? kov::kEnvironmentX64 : kov::kEnvironmentX86;
  HKEY key = nullptr;
  char16_t name[MAX_PATH] = {};
  DWORD type = 0, bytes = sizeof(name) - sizeof(char16_t);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DriverKey(environment, job.driverName).c_str(), 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    throw HostError("the driver is not installed");
  LSTATUS rc = RegQueryValueExW(key, u"Data File", nullptr, &type, reinterpret_cast<LPBYTE>(name),
                                &bytes);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) throw HostError("the driver names no data file");
  std::string error;
  std::optional<kov::GpdFile> file =
      kov::ReadGpdFile(kov::HostPath(DriverFolder() + U8(name)), &error);
  if (!file) throw HostError("the driver's data file cannot be read: " + error);
  return std::move(*file);
}

// The colour mode a page prints in: the one [GPD] ColorMode names, else the
// data file's first 1-bit mode for a page whose image is 1-bit (or that has
// none), else the file's default; as an application that sets the colour
// page by page (ResetDC between pages).
kov::GpdColorMode ChooseColorMode(const JobSpec& job, const kov::GpdFile& dataFile,
                                  const PageSpec& page) {
  std::vector<kov::GpdColorMode> modes = dataFile.ColorModes();
  auto chosen = job.gpdOptions.find("ColorMode");
  if (chosen != job.gpdOptions.end()) {
    if (chosen->second < 1 || static_cast<size_t>(chosen->second) > modes.size())
      throw JobError(job.file + ": [GPD] ColorMode: the model's data file offers colour modes 1 to " +
                     std::to_string(modes.size()));
    return modes[static_cast<size_t>(chosen->second - 1)];
  }
  if (!page.hasImage || page.image.bitCount == 1)
    for (const kov::GpdColorMode& m : modes)
      if (m.bitsPerPixel == 1) return m;
  const kov::GpdFeature& feature = *dataFile.Feature("ColorMode");
  return modes[static_cast<size_t>(feature.IndexOf(feature.defaultOption))];
}

// One [Settings] value parsed for its property's class: the integer or the
// floating-point value; a failure names why.
struct ParsedSetting {
  bool isDouble = false;
  long long integer = 0;
  double real = 0.0;
  std::string failure;
};

ParsedSetting ParseSettingValue(const SettingOverride& s, int width, int group) {
  ParsedSetting p;
  const std::string shown = "'" + EchoValue(s.value) + "'";
  try {
    size_t used = 0;
    if (group == 4000 || group == 5000) {
      p.isDouble = true;
      p.real = group == 4000 ? std::stof(s.value, &used) : std::stod(s.value, &used);
    } else {
      p.integer = std::stoll(s.value, &used, 0);
    }
    if (used != s.value.size()) p.failure = shown + " is not a number";
  } catch (const std::out_of_range&) {
    p.failure = shown + " is too large for the property";
  } catch (const std::exception&) {
    p.failure = shown + " is not a number";
  }
  if (p.failure.empty() && !p.isDouble) {
    long long lo = width == 8 ? INT64_MIN : -(1LL << (width * 8 - 1));
    long long hi = width == 8 ? INT64_MAX : (1LL << (width * 8)) - 1;
    if (p.integer < lo || p.integer > hi)
      p.failure = shown + " is too large for the property's " + std::to_string(width * 8) + " bits";
  }
  return p;
}

constexpr kov::property::ValueRule kMaskSettingAsBitNumber = [] {
  kov::property::ValueRule r;
  r.kind = kov::property::RuleKind::kIntRange;
  r.min = 0;
  r.max = 31;
  r.printerSetting = true;
  return r;
}();

// Reads a value property of the record as an integer, as wide as its class.
bool ReadIntegerProperty(CPrinter* printer, int id, int64_t* value) {
  const int width = PropertyWidth(id);
  if (width == 0 || PropertyGroup(id) == 4000 || PropertyGroup(id) == 5000) return false;
  uint8_t raw[8] = {};
  if (printer->GetPropertyData(id, raw, 0) != 0) return false;
  uint64_t bits = 0;
  std::memcpy(&bits, raw, static_cast<size_t>(width));  // little-endian low bytes
  // 1, 2 and 4-byte properties read as unsigned, as the pages read them.
  *value = static_cast<int64_t>(bits);
  return true;
}

// Writes the job's [Settings] into the private record through the printer
// core, as the UI plug-in would have done, then checks every value against
// the settings rules of the core, with the record as the values' context
// (masks of the model, resolution, paper-out mode).
void ApplySettings(const JobSpec& job, DEVMODEW* publicDM, void* privateDM) {
  if (job.settings.empty()) return;
  CPrinter* printer = GetPrinterHandle(job.printerName.c_str(), job.driverName.c_str());
  if (printer == nullptr) throw HostError("the printer core cannot open the printer");
  printer->InitDataPublicDM(publicDM);
  printer->InitDataPrivateDM(privateDM);
  std::string failure;
  std::vector<ParsedSetting> parsed(job.settings.size());
  for (size_t i = 0; i < job.settings.size() && failure.empty(); ++i) {
    const SettingOverride& s = job.settings[i];
    std::string where = job.file + ": [Settings] " + EchoValue(s.key);
    int width = PropertyWidth(s.id);
    int group = PropertyGroup(s.id);
    int rc = 0;
    if (group == 44000) {
      std::u16string text = U16(s.value);
      rc = printer->SetPropertyString(s.id, text.data(),
                                      static_cast<int>((text.size() + 1) * sizeof(WCHAR)), s.index);
    } else if (group == 45000) {
      std::string bytes = UnescapeBytes(s.value);
      rc = printer->SetPropertyString(s.id, bytes.data(), static_cast<int>(bytes.size()), s.index);
    } else if (width > 0) {
      parsed[i] = ParseSettingValue(s, width, group);
      if (!parsed[i].failure.empty()) {
        failure = where + ": " + parsed[i].failure;
        break;
      }
      if (group == 4000) {
        float v = static_cast<float>(parsed[i].real);
        rc = printer->SetPropertyData(s.id, &v, s.index);
      } else if (group == 5000) {
        double v = parsed[i].real;
        rc = printer->SetPropertyData(s.id, &v, s.index);
      } else {
        uint8_t raw[8] = {};
        std::memcpy(raw, &parsed[i].integer, static_cast<size_t>(width));  // little-endian low bytes
        rc = printer->SetPropertyData(s.id, raw, s.index);
      }
    } else {
      failure = where + ": property " + std::to_string(s.id) + " has no value to set";
      break;
    }
    if (rc == kNoDevMode) {
      failure = where + ": the printer's driver '" + EchoValue(U8(job.driverName)) +
                "' is unknown to the printer core (no model of that name)";
    } else if (rc == kNotHandled) {
      failure = where + ": not a setting of this printer's language";
    } else if (rc != 0) {
      failure = where + ": the printer core refused the value (code " + std::to_string(rc) + ")";
    }
  }
  // The rules, against the record as the whole [Settings] section left it.
  int64_t commandSet = 0;
  ReadIntegerProperty(printer, PIDX_bCommandSet, &commandSet);
  const kov::property::PropertyReader read = [printer](int id, int64_t* value) {
    return ReadIntegerProperty(printer, id, value);
  };
  for (size_t i = 0; i < job.settings.size() && failure.empty(); ++i) {
    const SettingOverride& s = job.settings[i];
    const int group = PropertyGroup(s.id);
    if (PropertyWidth(s.id) == 0) continue;
    kov::property::ValueRule rule =
        kov::property::FindValueRule(s.id, static_cast<int>(commandSet));
    // A job file may choose what the model's lists do not offer (inline
    // graphics, bZip 1, are offered by no KOVZ model's mask and are what the
    // stored streams use): a mask setting is checked as a bit number, so it
    // stays a well-formed command.
    if (rule.kind == kov::property::RuleKind::kMaskBit) rule = kMaskSettingAsBitNumber;
    const kov::property::RuleVerdict verdict =
        group == 4000 || group == 5000
            ? kov::property::CheckDoubleValue(rule, parsed[i].real, read)
            : kov::property::CheckIntValue(rule, parsed[i].integer, read);
    if (!verdict.passes)
      failure = job.file + ": [Settings] " + EchoValue(s.key) + ": '" + EchoValue(s.value) +
                "' is not allowed (allowed: " + verdict.allowed + ")";
  }
  DeletePrinterHandle(printer);
  if (!failure.empty()) throw JobError(failure);
}

template <class Fn>
Fn HookOf(const DRVENABLEDATA& ded, ULONG index) {
  for (ULONG i = 0; i < ded.c; ++i)
    if (ded.pdrvfn[i].iFunc == index) return reinterpret_cast<Fn>(ded.pdrvfn[i].pfn);
  throw HostError("the plug-in does not hook DDI function " + std::to_string(index));
}

// Releases what the run holds in reverse order, on every path.
struct PluginSession {
  // Unidrv's helper outlives the plug-in's DisableDriver, which releases it.
  DriverHelper helper;
  HMODULE module = nullptr;
  IPrintOemUniBandSize* plugin = nullptr;
  std::unique_ptr<HostPdev> pdev = std::make_unique<HostPdev>();
  bool pdevEnabled = false;
  HANDLE printer = nullptr;
  PFN_DllCanUnloadNow canUnload = nullptr;
  JobResult* result = nullptr;
  ~PluginSession() {
    if (plugin) {
      if (pdevEnabled) plugin->DisablePDEV(&pdev->devobj);
      plugin->DisableDriver();
      plugin->Release();
      if (canUnload && result) result->canUnloadAfterRelease = canUnload();
    }
    if (printer) ClosePrinter(printer);
    if (module) FreeLibrary(module);
  }
};

// What a page touches first beside the loaded image, made present at once:
// 2 copies of a 24-bit band (the band and Rastrum's image of it; the 1-bit
// pages after the halftone fit in what those leave free), or 6 of a 1-bit
// page (the band, the plug-in's work page and inverted page, twice the page
// each, and its output). Pre-faulting more costs more than the faults it
// saves (bench/README.md, "A batch of labels").
uint64_t PageWorkingBytes(const JobSpec& job) {
  bool color = false;
  for (const PageSpec& page : job.pages) color = color || (page.hasImage && page.image.bitCount != 1);
  const uint64_t width = static_cast<uint64_t>(job.PaperWidthDots());
  const uint64_t length = static_cast<uint64_t>(job.PaperLengthDots());
  return color ? width * length * 3 * 2 : (width + 31) / 32 * 4 * length * 6;
}

// Turns the plug-in's "left out" lines of barcode fields into warnings. The
// log names the page (its page counter) but not the field. A page's
// barcode-font runs whose data stands in the stream as a KOVZ field's data
// ("^FD" or a QR field's "A," before it) were printed; the others are the
// candidates, named one by one when they are as many as the refusals, else
// each refusal names them all.
void ReportRefusedBarcodes(const JobSpec& job, const std::vector<uint8_t>& stream,
                           const std::string& logFile, uintmax_t start,
                           std::vector<std::string>* warnings) {
  const std::string bytes(stream.begin(), stream.end());
  std::ifstream in(logFile, std::ios::binary);
  if (!in) return;
  in.seekg(static_cast<std::streamoff>(start));
  std::vector<int> refusals(job.pages.size(), 0);
  int page = 0;
  std::string line;
  // The page counter as each language's hook logs it, and the lines of the
  // field builders that leave a field out.
  constexpr std::string_view kPageMarks[] = {"[OEMStartPage] page = ",
                                             "[OEMStartPage] Printer Driver CurPages = "};
  while (std::getline(in, line)) {
    bool pageLine = false;
    for (std::string_view mark : kPageMarks) {
      const size_t at = line.find(mark);
      if (at == std::string::npos) continue;
      page = std::atoi(line.c_str() + at + mark.size());
      pageLine = true;
    }
    if (!pageLine &&
        (line.find("[BuildBarcodeField]") != std::string::npos ||
         line.find("[SendKovaBarcodeField]") != std::string::npos) &&
        line.find("left out") != std::string::npos && page >= 1 &&
        static_cast<size_t>(page) <= job.pages.size())
      ++refusals[static_cast<size_t>(page - 1)];
  }
  for (size_t p = 0; p < job.pages.size(); ++p) {
    if (refusals[p] == 0) continue;
    std::vector<const TextRun*> runs, unseen;
    for (const TextRun& t : job.pages[p].texts) {
      if (t.face.size() <= 1 || t.face[0] != u'#') continue;
      runs.push_back(&t);
      const std::string data = U8(t.text);
      // KOVZ: "^FD" (a QR field's "A," too) before the data, as typed or
      // in ^FH's hexadecimal escapes; KOVA: the data ends its record.
      std::string escaped;
      for (unsigned char c : data) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        if (c == '~' || c == '^' || c == '\\' || c < 0x20 || c == 0x7F)
          escaped += {'\\', kHex[c >> 4], kHex[c & 15]};
        else
          escaped += static_cast<char>(c);
      }
      if (bytes.find("^FD" + data) == std::string::npos && bytes.find("A," + data) == std::string::npos &&
          bytes.find("^FD" + escaped) == std::string::npos && bytes.find(data + "\r") == std::string::npos)
        unseen.push_back(&t);
    }
    if (unseen.size() == static_cast<size_t>(refusals[p])) runs = unseen;
    const std::string section = "Page" + std::to_string(job.pages[p].number);
    if (runs.size() == static_cast<size_t>(refusals[p]) || runs.size() == 1) {
      for (const TextRun* t : runs)
        warnings->push_back(WarningPlace(job.file, section, t->key) + ": barcode \"" +
                            U8(t->face.substr(1)) + "\" refused its data; field left out");
      continue;
    }
    std::string keys, faces;
    for (size_t i = 0; i < runs.size(); ++i) {
      const char* sep = i == 0 ? "" : i + 1 == runs.size() ? " or " : ", ";
      keys += sep + runs[i]->key;
      faces += std::string(sep) + "\"" + U8(runs[i]->face.substr(1)) + "\"";
    }
    for (int i = 0; i < refusals[p]; ++i)
      warnings->push_back(WarningPlace(job.file, section, keys) + ": a barcode (" + faces +
                          ") refused its data; field left out");
  }
}

}  // namespace

std::string DefaultRuntimeDir() {
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return "runtime";
  std::filesystem::path dir = std::filesystem::path(std::string(self, static_cast<size_t>(n))).parent_path();
  for (const auto& candidate : {dir / ".." / "runtime", dir / "runtime"})
    if (std::filesystem::exists(candidate / kPluginFile))
      return std::filesystem::weakly_canonical(candidate).string();
  return (dir / ".." / "runtime").lexically_normal().string();
}

JobResult RunJob(const JobSpec& job, const RunOptions& options) {
  CheckModel(job);
  PrefaultHeap(PageWorkingBytes(job));
  MachineScope machine(options.machineRoot);
  // A printer prints one job at a time, as a spooler's queue does: other
  // processes printing on the same printer of a kept root wait here, so none
  // re-points the printer or replaces its stored DEVMODE mid-job.
  RootFileLock printerLock(NameLock("printer", job.printerName), false);
  // A job with barcode fonts is logged (into the user's log, or a folder of
  // the host's own removed afterwards): the plug-in logs each barcode field
  // whose data its encoder refuses, and leaves it out of the stream.
  RunOptions effective = options;
  bool barcodes = false;
  for (const PageSpec& page : job.pages)
    for (const TextRun& t : page.texts) barcodes = barcodes || (t.face.size() > 1 && t.face[0] == u'#');
  const bool ownLog = barcodes && options.logFolder.empty();
  if (ownLog) effective.logFolder = kBarcodeWatchFolder;
  // The log settings are the machine's, read by every plug-in that starts
  // meanwhile: a logged job runs alone on a kept root, so its log holds its
  // own lines only, and the settings it wrote are gone (or the earlier ones
  // back) before another job starts.
  RootFileLock logLock("drvlog", effective.logFolder.empty());
  // Undoes the host's own log set-up however the job ends.
  struct LogCleanup {
    bool own;
    std::string file;
    bool hadSettings = false;
    std::string earlierSettings;
    ~LogCleanup() {
      if (!own) return;
      std::error_code ec;
      // Settings a user left for logging are put back as they were.
      const std::string settings = kov::HostPath(LogSettingsFile());
      if (hadSettings) kov::detail::WriteFileAtomic(settings, earlierSettings);
      else std::filesystem::remove(settings, ec);
      if (!file.empty()) std::filesystem::remove(file, ec);
    }
  } cleanup{ownLog, std::string(), false, std::string()};
  cleanup.hadSettings =
      ownLog && kov::detail::ReadWholeFile(kov::HostPath(LogSettingsFile()), &cleanup.earlierSettings);
  std::unique_ptr<RootFileLock> driverInUse =
      options.installedPlugin.empty() ? InstallDriver(job, effective) : nullptr;
  std::string logFile;
  uintmax_t logStart = 0;
  if (barcodes) {
    logFile = kov::HostPath(effective.logFolder + "\\" + U8(job.driverName) + "\\DrvLog.log");
    std::error_code ec;
    logStart = std::filesystem::file_size(logFile, ec);
    if (ec) logStart = 0;
  }
  if (ownLog) cleanup.file = logFile;

  JobResult result;
  result.warnings = job.warnings;
  const bool mapped = MapKeyExpressible(job.driverName);
  if (!mapped)
    result.warnings.push_back(WarningPlace(job.file, "Printer", "DriverName") + ": '" +
                              U8(job.driverName) +
                              "' cannot be a key of the driver's map file (a key holds no '=', line "
                              "break or blank at either end and starts with neither ';' nor '['), "
                              "so it leads to no model and nothing is printed");
  HostRun run;
  run.job = &job;
  run.result = &result;
  run.dataFile = ReadInstalledDataFile(job);
  for (const auto& [feature, option] : job.gpdOptions) {
    const kov::GpdFeature* f = run.dataFile.Feature(feature);
    if (f == nullptr || static_cast<size_t>(option) > f->options.size())
      throw JobError(job.file + ": [GPD] " + feature + ": the model's data file offers options 1 to " +
                     std::to_string(f ? f->options.size() : 0));
  }
  // Checks a ColorMode the job names before anything runs; until the first
  // page starts, Unidrv answers the first page's colour mode.
  if (!job.pages.empty()) run.colorMode = ChooseColorMode(job, run.dataFile, job.pages[0]);
  PluginSession session;
  session.result = &result;

  // Load the plug-in by its full path, as Unidrv does.
  std::string pluginPath =
      options.installedPlugin.empty() ? DriverFolder() + kPluginFile : options.installedPlugin;
  session.module = LoadLibraryA(pluginPath.c_str());
  if (session.module == nullptr)
    throw HostError("cannot load " + pluginPath + ": " + kov::KovLoaderError());
  auto getClassObject =
      reinterpret_cast<PFN_DllGetClassObject>(GetProcAddress(session.module, "DllGetClassObject"));
  session.canUnload =
      reinterpret_cast<PFN_DllCanUnloadNow>(GetProcAddress(session.module, "DllCanUnloadNow"));
  if (getClassObject == nullptr || session.canUnload == nullptr)
    throw HostError("the plug-in lacks DllGetClassObject or DllCanUnloadNow");

  IClassFactory* factory = nullptr;
  if (getClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
    throw HostError("DllGetClassObject refused the rendering plug-in class");
  void* object = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IPrintOemUni3, &object);
  factory->Release();
  if (hr != S_OK || object == nullptr) throw HostError("CreateInstance failed");
  // The plug-in announces its band-size method; its slot follows the interface.
  session.plugin = static_cast<IPrintOemUniBandSize*>(static_cast<IPrintOemUni3*>(object));
  run.plugin = session.plugin;

  if (session.plugin->PublishDriverInterface(&session.helper) != S_OK)
    throw HostError("PublishDriverInterface failed");
  DWORD value = 0, needed = 0;
  if (session.plugin->GetInfo(OEMGI_GETSIGNATURE, &value, sizeof(value), &needed) != S_OK)
    throw HostError("GetInfo (signature) failed");
  if (session.plugin->GetInfo(OEMGI_GETVERSION, &value, sizeof(value), &needed) != S_OK)
    throw HostError("GetInfo (version) failed");
  char bandSizeName[] = "SetBandSize";
  char filterName[] = "FilterGraphics";
  run.bandSize = session.plugin->GetImplementedMethod(bandSizeName) == S_OK;
  run.filterGraphics = session.plugin->GetImplementedMethod(filterName) == S_OK;

  std::u16string printerName = job.printerName;
  if (!OpenPrinterW(printerName.data(), &session.printer, nullptr))
    throw HostError("cannot open the printer '" + EchoValue(U8(job.printerName)) + "'");

  // The job's DEVMODE: the public part, then the plug-in's private record.
  OEMDMPARAM dm{};
  dm.cbSize = sizeof(dm);
  dm.hPrinter = session.printer;
  dm.hModule = session.module;
  if (session.plugin->DevMode(OEMDM_SIZE, &dm) != S_OK) throw HostError("DevMode (size) failed");
  DWORD privateSize = dm.cbBufSize;
  std::vector<uint8_t> devmode(sizeof(DEVMODEW) + privateSize + 8, 0);
  auto* publicDM = reinterpret_cast<DEVMODEW*>(devmode.data());
  void* privateDM = privateSize ? devmode.data() + sizeof(DEVMODEW) : nullptr;
  kov::U16CopyTruncated(publicDM->dmDeviceName, 32, job.printerName);
  publicDM->dmSpecVersion = DM_SPECVERSION;
  publicDM->dmSize = sizeof(DEVMODEW);
  publicDM->dmDriverExtra = static_cast<WORD>(privateSize);
  publicDM->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH |
                       DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_FORMNAME;
  publicDM->dmOrientation = static_cast<SHORT>(job.orientation);
  publicDM->dmPaperSize = static_cast<SHORT>(job.paperId);
  publicDM->dmPaperWidth = static_cast<SHORT>(job.paperWidthMm * 10 + 0.5);
  publicDM->dmPaperLength = static_cast<SHORT>(job.paperLengthMm * 10 + 0.5);
  publicDM->dmScale = 100;
  publicDM->dmCopies = static_cast<SHORT>(job.copies);
  publicDM->dmPrintQuality = static_cast<SHORT>(job.resolution);
  publicDM->dmYResolution = static_cast<SHORT>(job.resolution);
  // The field is full without a terminator for a form name of 32 units or more.
  job.formName.copy(publicDM->dmFormName, std::size(publicDM->dmFormName));
  dm.pPublicDMIn = dm.pPublicDMOut = publicDM;
  dm.pOEMDMIn = dm.pOEMDMOut = privateDM;
  dm.cbBufSize = privateSize;
  if (session.plugin->DevMode(OEMDM_DEFAULT, &dm) != S_OK) throw HostError("DevMode (defaults) failed");
  ApplySettings(job, publicDM, privateDM);
  const std::vector<uint8_t>& kept = options.storedDevMode;
  if (privateDM != nullptr && kept.size() >= sizeof(DEVMODEW) + privateSize &&
      reinterpret_cast<const DEVMODEW*>(kept.data())->dmDriverExtra == privateSize)
    std::memcpy(privateDM, kept.data() + kept.size() - privateSize, privateSize);
  if (session.plugin->DevMode(OEMDM_MERGE, &dm) != S_OK) throw HostError("DevMode (merge) failed");
  // The spooler keeps the job's DEVMODE as the user's default of the printer,
  // where the printer core reads it when nothing is bound.
  PRINTER_INFO_9W stored{publicDM};
  SetPrinterW(session.printer, 9, reinterpret_cast<LPBYTE>(&stored), 0);

  DRVENABLEDATA hooks{};
  if (session.plugin->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof(hooks), &hooks) != S_OK ||
      hooks.pdrvfn == nullptr)
    throw HostError("EnableDriver failed");

  HostPdev* pdev = session.pdev.get();
  pdev->run = &run;
  pdev->procs.DrvWriteSpoolBuf = &HostWriteSpoolBuf;
  pdev->procs.DrvGetDriverSetting = &HostGetDriverSetting;
  pdev->devobj.dwSize = sizeof(DEVOBJ);
  pdev->devobj.hEngine = pdev;
  pdev->devobj.hPrinter = session.printer;
  pdev->devobj.hOEM = session.module;
  pdev->devobj.pPublicDM = publicDM;
  pdev->devobj.pOEMDM = privateDM;
  pdev->devobj.pDrvProcs = &pdev->procs;

  GDIINFO gdi{};
  gdi.ulVersion = 0x5000;
  gdi.ulTechnology = 2;  // raster printer
  gdi.ulHorzRes = static_cast<ULONG>(job.PaperWidthDots());
  gdi.ulVertRes = static_cast<ULONG>(job.PaperLengthDots());
  gdi.ulLogPixelsX = gdi.ulLogPixelsY = static_cast<ULONG>(job.resolution);
  gdi.cBitsPixel = 1;
  gdi.cPlanes = 1;
  DEVINFO devInfo{};
  DRVENABLEDATA unidrv{DDI_DRIVER_VERSION_NT5, static_cast<ULONG>(std::size(kUnidrvTable)),
                       const_cast<DRVFN*>(kUnidrvTable)};
  PDEVOEM pdevOem = nullptr;
  hr = session.plugin->EnablePDEV(&pdev->devobj, printerName.data(), 0, nullptr, sizeof(gdi), &gdi,
                                  sizeof(devInfo), &devInfo, &unidrv, &pdevOem);
  if (hr != S_OK || pdevOem == nullptr) throw HostError("EnablePDEV failed");
  pdev->devobj.pdevOEM = pdevOem;
  session.pdevEnabled = true;
  result.deviceFonts = devInfo.cFonts;

  // The page band: portrait as GDI sized it, turned for landscape.
  bool portrait = job.orientation == 1;
  run.pageWidth = portrait ? job.PaperWidthDots() : job.PaperLengthDots();
  run.pageHeight = portrait ? job.PaperLengthDots() : job.PaperWidthDots();
  SURFOBJ surface{};
  surface.dhpdev = &pdev->devobj;
  surface.sizlBitmap = {run.pageWidth, run.pageHeight};
  surface.iType = 1;  // device surface

  // Font enumeration: GDI asks for every device font's metrics.
  auto queryFont = HookOf<PFN_DrvQueryFont>(hooks, INDEX_DrvQueryFont);
  for (ULONG face = 1; face <= devInfo.cFonts; ++face) {
    ULONG_PTR id = 0;
    PIFIMETRICS ifi = queryFont(&pdev->devobj, 0, face, &id);
    std::u16string name;
    if (ifi && ifi->dpwszFaceName > 0 && static_cast<ULONG>(ifi->dpwszFaceName) < ifi->cjThis) {
      const auto* text = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) +
                                                        ifi->dpwszFaceName);
      name.assign(text, kov::U16LenBounded(text, (ifi->cjThis - ifi->dpwszFaceName) / 2));
    }
    result.faceNames.push_back(name);
  }
  // Resolve every text run's face before anything is printed.
  constexpr ULONG kApplicationFont = 0xFFFFFFFF;
  std::vector<std::vector<ULONG>> faces(job.pages.size());
  for (size_t p = 0; p < job.pages.size(); ++p) {
    for (const TextRun& t : job.pages[p].texts) {
      ULONG face = 0;
      if (t.face.size() > 1 && t.face[0] == u'*') {
        faces[p].push_back(kApplicationFont);  // not a device font: Unidrv rasterises it
        continue;
      }
      if (t.face.size() > 1 && t.face[0] == u'@') {
        std::string digits = U8(t.face.substr(1));
        if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() < 6)
          face = static_cast<ULONG>(std::stoul(digits));
      }
      for (size_t i = 0; face == 0 && i < result.faceNames.size(); ++i)
        if (result.faceNames[i] == t.face) face = static_cast<ULONG>(i + 1);
      if (face == 0 || face > result.deviceFonts) {
        std::string where = job.file + ": [Page" + std::to_string(job.pages[p].number) + "] " +
                            t.key + ": unknown face '" + EchoValue(U8(t.face)) + "' ";
        // The plug-in offers no device fonts from 610 dpi up.
        constexpr int kNoDeviceFontsFrom = 610;
        if (result.deviceFonts == 0 && job.resolution >= kNoDeviceFontsFrom)
          throw JobError(where + "(the model has no device fonts at " +
                         std::to_string(job.resolution) + " dpi: they end below " +
                         std::to_string(kNoDeviceFontsFrom) + " dpi)");
        if (result.deviceFonts == 0 && !mapped)
          throw JobError(where + "(the driver name leads to no model, so the printer offers no "
                                 "device fonts)");
        if (result.deviceFonts == 0)
          throw JobError(where + "(this printer offers no device fonts)");
        throw JobError(where + "(this printer offers " + std::to_string(result.deviceFonts) +
                       " device fonts; '@1' to '@" + std::to_string(result.deviceFonts) +
                       "' or their names)");
      }
      faces[p].push_back(face);
    }
  }

  FONTOBJ font{};
  font.iFace = 1;
  font.flFontType = DEVICE_FONTTYPE;
  font.sizLogResPpi = {job.resolution, job.resolution};
  HookOf<PFN_DrvQueryFontTree>(hooks, INDEX_DrvQueryFontTree)(&pdev->devobj, 0, 1, 2, nullptr);
  HookOf<PFN_DrvQueryFontData>(hooks, INDEX_DrvQueryFontData)(&pdev->devobj, &font, 1, 0, nullptr,
                                                             nullptr, 0);
  HookOf<PFN_DrvQueryAdvanceWidths>(hooks, INDEX_DrvQueryAdvanceWidths)(&pdev->devobj, &font, 1,
                                                                       nullptr, nullptr, 0);
  HookOf<PFN_DrvGetGlyphMode>(hooks, INDEX_DrvGetGlyphMode)(&pdev->devobj, &font);
  HookOf<PFN_DrvFontManagement>(hooks, INDEX_DrvFontManagement)(&surface, &font, 1, 0, nullptr, 0,
                                                               nullptr);

  std::u16string docName = job.documentName;
  auto startDoc = HookOf<PFN_DrvStartDoc>(hooks, INDEX_DrvStartDoc);
  if (!startDoc(&surface, docName.data(), 1)) throw HostError("StartDoc failed");
  if (options.repeatStartDoc) startDoc(&surface, docName.data(), 1);
  HookOf<PFN_DrvEscape>(hooks, INDEX_DrvEscape)(&surface, 8, 0, nullptr, 0, nullptr);

  // One page's image at a time: loaded when its page prints, and kept for
  // the next page only when that page uses the same file.
  std::shared_ptr<const SourceImage> image;
  for (size_t p = 0; p < job.pages.size(); ++p) {
    const PageSpec& page = job.pages[p];
    run.page = &page;
    run.image = nullptr;
    run.rasterTexts.clear();
    run.colorMode = ChooseColorMode(job, run.dataFile, page);
    result.bandFormats.push_back({static_cast<uint16_t>(run.colorMode.bitsPerPixel),
                                  run.colorMode.callbackId});
    const std::string section = "Page" + std::to_string(page.number);
    if (page.hasImage &&
        (int64_t{page.imageX} >= run.pageWidth || int64_t{page.imageY} >= run.pageHeight ||
         int64_t{page.imageX} + page.image.width <= 0 || int64_t{page.imageY} + page.image.height <= 0))
      result.warnings.push_back(WarningPlace(job.file, section, "Image") + ": the image at (" +
                                std::to_string(page.imageX) + ", " + std::to_string(page.imageY) +
                                ") lies wholly outside the " + std::to_string(run.pageWidth) +
                                " x " + std::to_string(run.pageHeight) + "-dot label; left out");
    if (page.hasImage && page.image.pixels.empty()) {
      if (!image || image->path != page.image.path) {
        image.reset();  // freed before the next one is loaded
        image = std::make_shared<const SourceImage>(LoadBmp(page.image.path, page.imageWhere));
      }
      run.image = image.get();
    }
    if (!HookOf<PFN_DrvStartPage>(hooks, INDEX_DrvStartPage)(&surface))
      throw HostError("StartPage failed");
    // What an application draws besides text reaches Unidrv's raster through
    // these; the host's drawing is empty (no clip, no brush), so they only
    // show that each call travels through the plug-in.
    RECTL none{0, 0, 0, 0};
    POINTL origin{0, 0};
    HookOf<PFN_DrvDitherColor>(hooks, INDEX_DrvDitherColor)(&pdev->devobj, 0, 0, nullptr);
    HookOf<PFN_DrvRealizeBrush>(hooks, INDEX_DrvRealizeBrush)(nullptr, &surface, nullptr, nullptr,
                                                             nullptr, 0);
    HookOf<PFN_DrvBitBlt>(hooks, INDEX_DrvBitBlt)(&surface, nullptr, nullptr, nullptr, nullptr,
                                                 &none, nullptr, nullptr, nullptr, &origin, 0xCCCC);
    HookOf<PFN_DrvCopyBits>(hooks, INDEX_DrvCopyBits)(&surface, nullptr, nullptr, nullptr, &none,
                                                     &origin);
    HookOf<PFN_DrvStretchBlt>(hooks, INDEX_DrvStretchBlt)(&surface, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, &none, &none,
                                                         nullptr, 3);
    HookOf<PFN_DrvStretchBltROP>(hooks, INDEX_DrvStretchBltROP)(
        &surface, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &none, &none, nullptr, 3,
        nullptr, 0xCCCC);
    HookOf<PFN_DrvPlgBlt>(hooks, INDEX_DrvPlgBlt)(&surface, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, &none, nullptr, 3);
    HookOf<PFN_DrvPaint>(hooks, INDEX_DrvPaint)(&surface, nullptr, nullptr, &origin, 0x0D0D);
    HookOf<PFN_DrvStrokePath>(hooks, INDEX_DrvStrokePath)(&surface, nullptr, nullptr, nullptr,
                                                         nullptr, &origin, nullptr, 0x0D0D);
    HookOf<PFN_DrvFillPath>(hooks, INDEX_DrvFillPath)(&surface, nullptr, nullptr, nullptr, &origin,
                                                     0x0D0D, 0);
    HookOf<PFN_DrvStrokeAndFillPath>(hooks, INDEX_DrvStrokeAndFillPath)(
        &surface, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &origin, 0x0D0D, 0);
    HookOf<PFN_DrvLineTo>(hooks, INDEX_DrvLineTo)(&surface, nullptr, nullptr, 0, 0, 0, 0, &none,
                                                 0x0D0D);
    HookOf<PFN_DrvAlphaBlend>(hooks, INDEX_DrvAlphaBlend)(&surface, nullptr, nullptr, nullptr,
                                                         &none, &none, nullptr);
    HookOf<PFN_DrvGradientFill>(hooks, INDEX_DrvGradientFill)(&surface, nullptr, nullptr, nullptr,
                                                             0, nullptr, 0, &none, &origin, 0);
    HookOf<PFN_DrvTransparentBlt>(hooks, INDEX_DrvTransparentBlt)(&surface, nullptr, nullptr,
                                                                 nullptr, &none, &none, 0, 0);

    auto textOut = HookOf<PFN_DrvTextOut>(hooks, INDEX_DrvTextOut);
    for (size_t i = 0; i < page.texts.size(); ++i) {
      const TextRun& t = page.texts[i];
      // Handed on all the same (the stream keeps the field), but nothing of
      // it can come out of the printer.
      if (t.x >= run.pageWidth || t.y >= run.pageHeight)
        result.warnings.push_back(WarningPlace(job.file, section, t.key) + ": the text at (" +
                                  std::to_string(t.x) + ", " + std::to_string(t.y) +
                                  ") lies outside the " + std::to_string(run.pageWidth) + " x " +
                                  std::to_string(run.pageHeight) +
                                  "-dot label; the printer leaves it out");
      std::u16string chars = t.text;
      STROBJ str{};
      str.cGlyphs = static_cast<ULONG>(chars.size());
      str.pwszOrg = chars.data();
      // The run's box: a device font advances about half its height a character.
      int64_t right = int64_t{t.x} + int64_t{t.height} * static_cast<int64_t>(chars.size()) / 2;
      str.rclBkGround = {t.x, t.y, static_cast<LONG>(std::min<int64_t>(right, INT32_MAX)),
                         t.y + t.height};
      FONTOBJ runFont = font;
      runFont.iFace = faces[p][i];
      if (faces[p][i] == kApplicationFont) {
        runFont.iFace = 0;
        runFont.flFontType = TRUETYPE_FONTTYPE;
      }
      POINTL org{t.x, t.y + t.height};
      run.currentText = &t;
      textOut(&surface, &str, &runFont, nullptr, nullptr, nullptr, nullptr, nullptr, &org, 0x0D0D);
      run.currentText = nullptr;
    }

    if (options.banding) {
      POINTL band{0, 0};
      HookOf<PFN_DrvStartBanding>(hooks, INDEX_DrvStartBanding)(&surface, &band);
      HookOf<PFN_DrvNextBand>(hooks, INDEX_DrvNextBand)(&surface, &band);
    } else {
      HookOf<PFN_DrvSendPage>(hooks, INDEX_DrvSendPage)(&surface);
    }
    run.page = nullptr;
  }
  if (!HookOf<PFN_DrvEndDoc>(hooks, INDEX_DrvEndDoc)(&surface, 0)) throw HostError("EndDoc failed");

  // Tear down in Unidrv's order; the session's destructor does the same on
  // the error paths.
  session.plugin->DisablePDEV(&pdev->devobj);
  session.pdevEnabled = false;
  session.plugin->DisableDriver();
  session.plugin->Release();
  session.plugin = nullptr;
  result.canUnloadAfterRelease = session.canUnload();
  if (barcodes) ReportRefusedBarcodes(job, result.bytes, logFile, logStart, &result.warnings);
  if (result.bytes.empty() && mapped)
    result.warnings.push_back(
        WarningPlace(job.file, "Printer", "DriverName") + ": the plug-in wrote nothing: the driver name '" +
        U8(job.driverName) + "' leads to no model through the driver's map file");
  return result;
}

void InstallPrinter(const JobSpec& job, const RunOptions& options) {
  CheckModel(job);
  InstallDriver(job, options);
}

std::string FormatListing(const JobResult& result) {
  // Writes longer than this are graphic data: summarised, not spelled out.
  constexpr size_t kShown = 120;
  std::string out;
  char line[96];
  for (size_t i = 0; i < result.writes.size(); ++i) {
    const SpoolWrite& w = result.writes[i];
    const uint8_t* bytes = result.bytes.data() + w.offset;
    std::snprintf(line, sizeof(line), "%04zu %6zu: ", i + 1, w.length);
    out += line;
    size_t shown = w.length <= kShown ? w.length : 48;
    for (size_t k = 0; k < shown; ++k) {
      uint8_t c = bytes[k];
      if (c >= 0x20 && c < 0x7F && c != '\\') {
        out += static_cast<char>(c);
      } else {
        std::snprintf(line, sizeof(line), "\\x%02X", c);
        out += line;
      }
    }
    if (shown < w.length) {
      uint32_t hash = 2166136261u;  // FNV-1a over the whole write
      for (size_t k = 0; k < w.length; ++k) hash = (hash ^ bytes[k]) * 16777619u;
      std::snprintf(line, sizeof(line), " ... [%zu bytes, fnv1a %08X]", w.length, hash);
      out += line;
    }
    out += '\n';
  }
  return out;
}

std::string UnescapeSettingBytes(const std::string& text) { return UnescapeBytes(text); }

}  // namespace kovhost
