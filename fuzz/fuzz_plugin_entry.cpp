// What a caller hands the rendering plug-in's entry points, as outside input,
// on one enabled PDEV of a KOVZ and of a KOVA printer:
//   selector 0: OEMDevMode (convert, merge) with a caller's public DEVMODE
//               and the private bytes after it (dmDriverExtra of them);
//   selector 1: ImageProcessing with a band header (width, height, depth,
//               callback id) and a band of exactly biSizeImage bytes;
//   selector 2: OEMTextOut with a text run (face id, font type, box, text),
//               and now and then the page end that turns the runs into fields.
// The first byte picks the printer (bit 0) and the entry (bits 1-2); the
// rest is the entry's input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "barcode/barcodeuni/hooks/ddi_hook_base.h"
#include "barcode/barcodeuni/oem_pdev.h"
#include "barcode/barcodeuni/oem_uni.h"
#include "platform/ddk/unidrv.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/spooler.h"

namespace {

LONG WriteSpoolBuf(void*, void*, DWORD size) { return static_cast<LONG>(size); }
BOOL GetDriverSetting(void*, PCSTR, PVOID, DWORD, PDWORD needed, PDWORD) {
  *needed = 0;
  return FALSE;
}
BOOL StubSurface(SURFOBJ*) { return TRUE; }
BOOL StubTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                 POINTL*, MIX) {
  return TRUE;
}
const DRVFN kUnidrv[] = {
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&StubSurface)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&StubSurface)},
    {INDEX_DrvTextOut, reinterpret_cast<PFN>(&StubTextOut)},
};

// One printer of `driver` in the fuzzer's machine, its rendering object and
// an enabled PDEV, as Unidrv sets them up.
struct Printer {
  explicit Printer(const std::u16string& driver, const std::u16string& name) {
    kov::InstallTestDriver(kov::kEnvironmentX64, driver, {{u"dummy.txt", "x"}});
    kov::AddTestPrinter(name, driver, u"USB001:", {});
    std::u16string n = name;
    OpenPrinterW(n.data(), &handle, nullptr);
    IClassFactory* factory = new COemCF();
    void* object = nullptr;
    factory->CreateInstance(nullptr, IID_IPrintOemUni3, &object);
    factory->Release();
    oem = static_cast<COemUni*>(static_cast<IPrintOemUni3*>(object));

    OEMDMPARAM dm{};
    dm.cbSize = sizeof(dm);
    dm.hPrinter = handle;
    oem->DevMode(OEMDM_SIZE, &dm);
    recordSize = dm.cbBufSize;
    privateDM.assign(recordSize + 8, 0);
    publicDM.dmSize = sizeof(DEVMODEW);
    publicDM.dmPrintQuality = 203;
    publicDM.dmYResolution = 203;
    publicDM.dmOrientation = 1;
    dm.pPublicDMIn = dm.pPublicDMOut = &publicDM;
    dm.pOEMDMIn = dm.pOEMDMOut = privateDM.data();
    oem->DevMode(OEMDM_DEFAULT, &dm);

    procs.DrvWriteSpoolBuf = &WriteSpoolBuf;
    procs.DrvGetDriverSetting = &GetDriverSetting;
    devobj.dwSize = sizeof(DEVOBJ);
    devobj.hPrinter = handle;
    devobj.pPublicDM = &publicDM;
    devobj.pOEMDM = privateDM.data();
    devobj.pDrvProcs = &procs;
    gdi.ulHorzRes = 812;
    gdi.ulVertRes = 1218;
    DRVENABLEDATA unidrv{DDI_DRIVER_VERSION_NT5, static_cast<ULONG>(std::size(kUnidrv)),
                         const_cast<DRVFN*>(kUnidrv)};
    PDEVOEM pdev = nullptr;
    oem->EnablePDEV(&devobj, n.data(), 0, nullptr, sizeof(gdi), &gdi, sizeof(devInfo), &devInfo,
                    &unidrv, &pdev);
    devobj.pdevOEM = pdev;
    surface.dhpdev = &devobj;
  }
  OEMPDEV* Pdev() const { return static_cast<OEMPDEV*>(devobj.pdevOEM); }

  HANDLE handle = nullptr;
  COemUni* oem = nullptr;
  DWORD recordSize = 0;
  DEVMODEW publicDM{};
  std::vector<uint8_t> privateDM;
  DRVPROCS procs{};
  DEVOBJ devobj{};
  GDIINFO gdi{};
  DEVINFO devInfo{};
  SURFOBJ surface{};
  int runs = 0;
};

// The machine, with the image and compression libraries in the driver folder.
struct Machine {
  Machine() {
    const std::string folder = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";
    kov::EnsureWindowsDirectory(folder);
    for (const char* library : {"Zipwell.dll", "Rastrum.dll"})
      std::filesystem::copy_file(std::string(KOV_RUNTIME_DIR) + "/" + library,
                                 root.Host(folder + library),
                                 std::filesystem::copy_options::overwrite_existing);
  }
  kov::TestMachineRoot root;
};

uint32_t Read32(const uint8_t*& p, const uint8_t* end) {
  uint32_t v = 0;
  for (int i = 0; i < 4 && p < end; ++i) v |= static_cast<uint32_t>(*p++) << (8 * i);
  return v;
}

void DevModeCall(Printer& p, const uint8_t* data, const uint8_t* end) {
  const DWORD mode = (data < end && (*data++ & 1)) ? OEMDM_MERGE : OEMDM_CONVERT;
  // The caller's public DEVMODE, its private bytes right after it.
  const size_t publicBytes = std::min<size_t>(sizeof(DEVMODEW), static_cast<size_t>(end - data));
  const size_t privateBytes = std::min<size_t>(static_cast<size_t>(end - data) - publicBytes, 0xFFFF);
  std::vector<uint8_t> in(sizeof(DEVMODEW) + privateBytes);
  std::memcpy(in.data(), data, publicBytes);
  std::memcpy(in.data() + sizeof(DEVMODEW), data + publicBytes, privateBytes);
  auto* publicIn = reinterpret_cast<DEVMODEW*>(in.data());
  publicIn->dmDriverExtra = static_cast<WORD>(privateBytes);
  DEVMODEW publicOut{};
  publicOut.dmSize = sizeof(DEVMODEW);
  std::vector<uint8_t> privateOut(p.recordSize);
  OEMDMPARAM dm{};
  dm.cbSize = sizeof(dm);
  dm.hPrinter = p.handle;
  dm.pPublicDMIn = publicIn;
  dm.pPublicDMOut = &publicOut;
  dm.pOEMDMIn = privateBytes != 0 ? in.data() + sizeof(DEVMODEW) : nullptr;
  dm.pOEMDMOut = privateOut.data();
  dm.cbBufSize = p.recordSize;
  p.oem->DevMode(mode, &dm);
}

void ImageCall(Printer& p, const uint8_t* data, const uint8_t* end) {
  BITMAPINFOHEADER bih{};
  bih.biSize = sizeof(bih);
  // Sizes a page may have, and every depth and callback id, kept small
  // enough for the fuzzer's pace.
  bih.biWidth = static_cast<LONG>(Read32(data, end) % 1025) - 1;
  bih.biHeight = static_cast<LONG>(Read32(data, end) % 1025) - 1;
  const uint32_t kind = Read32(data, end);
  static constexpr WORD kDepths[] = {1, 8, 24, 32};
  bih.biBitCount = kDepths[kind & 3];
  const DWORD callback = (kind >> 2) % 5;
  bih.biPlanes = 1;
  std::vector<uint8_t> band(data, end);
  bih.biSizeImage = static_cast<DWORD>(band.size());
  PBYTE result = nullptr;
  p.oem->ImageProcessing(&p.devobj, band.empty() ? nullptr : band.data(), &bih, nullptr, callback,
                         nullptr, &result);
}

void TextCall(Printer& p, const uint8_t* data, const uint8_t* end) {
  CDDIHookBase* hook = p.Pdev()->m_pDDIHook;
  FONTOBJ font{};
  font.iFace = Read32(data, end) % 260;
  font.flFontType = (Read32(data, end) & 1) ? DEVICE_FONTTYPE : 0;
  STROBJ str{};
  str.rclBkGround.left = static_cast<LONG>(Read32(data, end) % 4000) - 100;
  str.rclBkGround.top = static_cast<LONG>(Read32(data, end) % 4000) - 100;
  str.rclBkGround.right = static_cast<LONG>(Read32(data, end) % 4000) - 100;
  str.rclBkGround.bottom = static_cast<LONG>(Read32(data, end) % 4000) - 100;
  std::u16string text;
  for (; data + 1 < end; data += 2) text += static_cast<char16_t>(data[0] | data[1] << 8);
  str.cGlyphs = static_cast<ULONG>(text.size());
  str.pwszOrg = text.empty() ? nullptr : text.data();
  hook->OEMTextOut(&p.surface, &str, &font, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   0);
  // Every few runs the page ends: the stored runs become fields.
  if (++p.runs % 8 == 0) {
    hook->OEMSendPage(&p.surface);
    hook->OEMStartPage(&p.surface);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Machine machine;
  static Printer kovz(u"TLX-R102(KOVZ)", u"Z");
  static Printer kova(u"TLX-R102(KOVA)", u"A");
  if (size == 0) return 0;
  Printer& p = (data[0] & 1) ? kova : kovz;
  if (p.Pdev() == nullptr) return 0;
  const uint8_t* end = data + size;
  switch ((data[0] >> 1) % 3) {
    case 0: DevModeCall(p, data + 1, end); break;
    case 1: ImageCall(p, data + 1, end); break;
    default: TextCall(p, data + 1, end); break;
  }
  return 0;
}
