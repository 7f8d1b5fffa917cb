// A machine with one installed printer "P" of a given model and a UI plug-in
// object from the class factory, with the helpers Unidrv's UI side would
// publish (the host's, over a small data file).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "barcode/barcodeui/oem_ui.h"
#include "host/unidrv/ui/unidrv_ui_host.h"
#include "platform/ddk/gpd_file.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/spooler.h"

namespace ui_test {

// Options named "Option<n>", one feature without the prefix ("Coarse").
inline constexpr char kDataFile[] = R"gpd(*ModelName: "TLX-R102(KOVZ)"
*Feature: ColorMode
{
    *DefaultOption: Option2
    *Option: Option1
    {
        *Name: "Monochrome"
        *DevBPP: 1
        *IPCallbackID: 1
    }
    *Option: Option2
    {
        *Name: "Gray"
        *DevBPP: 24
        *IPCallbackID: 3
    }
    *Option: Option3
    {
        *Name: "Colour"
        *DevBPP: 24
        *IPCallbackID: 3
    }
}
*Feature: Halftone
{
    *DefaultOption: Option3
    *Option: Option1
    {
        *Name: "Automatic"
    }
    *Option: Option2
    {
        *Name: "Fine"
    }
    *Option: Option3
    {
        *Name: "Medium"
    }
    *Option: Option4
    {
        *Name: "Coarse"
    }
}
*Feature: SpotOption
{
    *DefaultOption: Option1
    *Option: Option1
    {
        *Name: "Small"
    }
}
*Feature: Orientation
{
    *DefaultOption: Option1
    *Option: Option1
    {
        *Name: "Portrait"
    }
    *Option: Option2
    {
        *Name: "Landscape"
    }
}
*Feature: PaperSize
{
    *DefaultOption: P1
    *Option: P1
    {
        *Name: "50x30mm"
        *OptionID: 300
        *PageDimensions: PAIR(500, 300)
    }
}
)gpd";

// When parsing fails, the error text fails the current test, but an empty GpdFile is still
// returned. The fixture can still be built and the test ends with failures rather than a crash.
inline kov::GpdFile TestDataFile() {
  std::string error;
  auto file = kov::ParseGpdText(kDataFile, "test.gpd", &error);
  EXPECT_TRUE(file.has_value()) << error;
  return file ? *file : kov::GpdFile{};
}

// Member order matters. root is built first and destroyed last, around the driver, printer and
// object. data comes before core and items, which both keep a pointer to it.
class UIFixture {
 public:
  explicit UIFixture(const std::u16string& model = u"TLX-R102(KOVZ)",
                     const std::u16string& printerName = u"P")
      : data(TestDataFile()), core(&data), items(&data) {
    // Installs a driver for the model with a placeholder file, then a printer of that model on
    // USB001.
    kov::InstallTestDriver(kov::kEnvironmentX64, model, {{u"dummy.txt", "x"}});
    kov::AddTestPrinter(printerName, model, u"USB001:", {});
    std::u16string name = printerName;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // The handle is opened with full access, stays open for the fixture's lifetime and is closed
    // in the destructor.
    OpenPrinterW(name.data(), &printer, &all);
    ui = NewObject();
  }
  ~UIFixture() {
    // The object is released before the printer handle is closed. Tests that release the object
    // themselves set ui to null first.
    if (ui) ui->Release();
    if (printer) ClosePrinter(printer);
  }

  // Builds the factory directly and releases it right away; the created object keeps its own
  // reference. The cast goes through IPrintOemUI2 to reach COemUI. If creation fails, null is
  // returned.
  static COemUI* NewObject() {
    IOemCF* factory = new IOemCF();
    void* object = nullptr;
    factory->CreateInstance(nullptr, IID_IPrintOemUI2, &object);
    factory->Release();
    return static_cast<COemUI*>(static_cast<IPrintOemUI2*>(object));
  }

  // Publishes the chosen helpers.
  HRESULT Publish(bool coreHelper, bool driverUI) {
    // A null helper stands for one that Unidrv did not publish. The wrapper points at the
    // fixture's helpers, so their reference counts can be checked later.
    kovhost::HostDriverInterface published(coreHelper ? &core : nullptr, driverUI ? &uiHelper : nullptr);
    return ui->PublishDriverInterface(&published);
  }

  // A DEVMODE image with the plug-in's private record, defaulted by DevMode.
  std::vector<BYTE> DefaultedDevMode(SHORT paperSize = DMPAPER_USER) {
    OEMDMPARAM p{};
    p.cbSize = sizeof p;
    p.hPrinter = printer;
    // OEMDM_SIZE is called first to learn the private record's size in cbBufSize, which then sizes
    // the buffer as a public DEVMODEW followed by that record.
    ui->DevMode(OEMDM_SIZE, &p);
    std::vector<BYTE> dm(sizeof(DEVMODEW) + p.cbBufSize, 0);
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    pub->dmSize = sizeof(DEVMODEW);
    pub->dmDriverExtra = static_cast<WORD>(p.cbBufSize);
    pub->dmPaperSize = paperSize;
    // Input and output share the same public part. OEMDM_DEFAULT fills the private record placed
    // right after it.
    p.pPublicDMIn = p.pPublicDMOut = pub;
    p.pOEMDMOut = dm.data() + sizeof(DEVMODEW);
    ui->DevMode(OEMDM_DEFAULT, &p);
    return dm;
  }

  // CommonUIProp with buffers the test keeps, and Unidrv's items.
  HRESULT Bind(std::vector<BYTE>& dm, DWORD mode = OEMCUIP_DOCPROP, bool withUIObject = true) {
    // param is a member, reset on each call, so the pointers the plug-in keeps stay valid after
    // Bind returns. dm must outlive the object's use of it.
    param = OEMCUIPPARAM{};
    param.cbSize = sizeof param;
    // Only the address of uiObjectTag is used, as a token standing for Unidrv's UI object.
    param.poemuiobj = withUIObject ? &uiObjectTag : nullptr;
    param.hPrinter = printer;
    param.pPublicDM = reinterpret_cast<DEVMODEW*>(dm.data());
    param.pOEMDM = dm.data() + sizeof(DEVMODEW);
    param.pDrvOptItems = items.Items();
    param.cDrvOptItems = items.Count();
    return ui->CommonUIProp(mode, &param);
  }

  kov::TestMachineRoot root;
  kov::GpdFile data;
  kovhost::HostCoreHelper core;
  kovhost::HostDriverUI uiHelper;
  kovhost::DriverOptItems items;
  OEMCUIPPARAM param{};
  int uiObjectTag = 0;
  HANDLE printer = nullptr;
  COemUI* ui = nullptr;
};

}  // namespace ui_test
