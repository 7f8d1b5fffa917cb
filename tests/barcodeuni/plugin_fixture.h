// A machine with one installed printer of a given model, a rendering object
// from the class factory, and the records Unidrv hands the plug-in for one
// PDEV (public and private DEVMODE, services, GDI and device information).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "barcode/barcodeuni/oem_pdev.h"
#include "barcode/barcodeuni/oem_uni.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/spooler.h"
#include "platform/ddk/unidrv.h"

namespace plugin_test {

// Bytes Unidrv's spool output received, and the GPD option names it answers.
struct UnidrvServices {
  std::vector<uint8_t> spooled;
  std::string optionName = "Option1";
  int settingCalls = 0;
};

inline UnidrvServices*& CurrentServices() {
  static UnidrvServices* services = nullptr;
  return services;
}

inline LONG WriteSpoolBuf(void*, void* buffer, DWORD size) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  CurrentServices()->spooled.insert(CurrentServices()->spooled.end(), bytes, bytes + size);
  return static_cast<LONG>(size);
}

inline BOOL GetDriverSetting(void*, PCSTR, PVOID output, DWORD size, PDWORD needed, PDWORD) {
  UnidrvServices* s = CurrentServices();
  ++s->settingCalls;
  *needed = static_cast<DWORD>(s->optionName.size() + 1);
  if (output == nullptr || size < *needed) return FALSE;
  std::memcpy(output, s->optionName.c_str(), *needed);
  return TRUE;
}

inline GDIINFO MakeGdiInfo() {
  GDIINFO gdi{};
  gdi.ulHorzRes = 812;
  gdi.ulVertRes = 1218;
  return gdi;
}

class PluginFixture {
 public:
  // Installs `driver` (its name is the model key) and adds printer "P".
  explicit PluginFixture(const std::u16string& driver,
                         const kov::MachineSettings& settings = kov::MachineSettings())
      : root(settings) {
    CurrentServices() = &services;
    kov::InstallTestDriver(kov::kEnvironmentX64, driver, {{u"dummy.txt", "x"}});
    kov::AddTestPrinter(u"P", driver, u"USB001:", {});
    std::u16string name = u"P";
    OpenPrinterW(name.data(), &printer, nullptr);
    IClassFactory* factory = nullptr;
    void* object = nullptr;
    factory = new COemCF();
    factory->CreateInstance(nullptr, IID_IPrintOemUni3, &object);
    factory->Release();
    oem = static_cast<COemUni*>(static_cast<IPrintOemUni3*>(object));
  }
  ~PluginFixture() {
    if (devobj.pdevOEM) oem->DisablePDEV(&devobj);
    oem->Release();
    if (printer) ClosePrinter(printer);
    CurrentServices() = nullptr;
  }

  // Sizes and defaults the private record through DevMode, as Unidrv does.
  void PrepareDevMode(SHORT dpi = 203, SHORT orientation = 1) {
    OEMDMPARAM dm{};
    dm.cbSize = sizeof(dm);
    dm.hPrinter = printer;
    ASSERT_EQ(oem->DevMode(OEMDM_SIZE, &dm), S_OK);
    privateDM.assign(dm.cbBufSize + 8, 0);
    publicDM = DEVMODEW{};
    publicDM.dmSize = sizeof(DEVMODEW);
    publicDM.dmSpecVersion = DM_SPECVERSION;
    publicDM.dmOrientation = orientation;
    publicDM.dmPrintQuality = dpi;
    publicDM.dmYResolution = dpi;
    publicDM.dmPaperWidth = 1000;
    publicDM.dmPaperLength = 1500;
    dm.pPublicDMIn = dm.pPublicDMOut = &publicDM;
    dm.pOEMDMIn = dm.pOEMDMOut = privateDM.data();
    ASSERT_EQ(oem->DevMode(OEMDM_DEFAULT, &dm), S_OK);
    // Defaults may set the orientation and resolution; the job's own win.
    publicDM.dmOrientation = orientation;
    publicDM.dmPrintQuality = dpi;
  }

  HRESULT Enable(const DRVENABLEDATA* unidrv = nullptr) {
    procs.DrvWriteSpoolBuf = &WriteSpoolBuf;
    procs.DrvGetDriverSetting = &GetDriverSetting;
    devobj = DEVOBJ{};
    devobj.dwSize = sizeof(DEVOBJ);
    devobj.hPrinter = printer;
    devobj.pPublicDM = &publicDM;
    devobj.pOEMDM = privateDM.empty() ? nullptr : privateDM.data();
    devobj.pDrvProcs = &procs;
    DRVENABLEDATA none{0, 0, nullptr};
    PDEVOEM pdev = nullptr;
    std::u16string name = u"P";
    HRESULT hr = oem->EnablePDEV(&devobj, name.data(), 0, nullptr, sizeof(gdi), &gdi,
                                 sizeof(devInfo), &devInfo,
                                 const_cast<DRVENABLEDATA*>(unidrv ? unidrv : &none), &pdev);
    devobj.pdevOEM = pdev;
    return hr;
  }

  OEMPDEV* Pdev() const { return static_cast<OEMPDEV*>(devobj.pdevOEM); }

  kov::TestMachineRoot root;
  UnidrvServices services;
  HANDLE printer = nullptr;
  COemUni* oem = nullptr;
  DEVMODEW publicDM{};
  std::vector<uint8_t> privateDM;
  DRVPROCS procs{};
  DEVOBJ devobj{};
  GDIINFO gdi = MakeGdiInfo();
  DEVINFO devInfo{};
};

}  // namespace plugin_test
