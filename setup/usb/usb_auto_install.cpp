// The automatic USB installation: count, identify, match, install.
#include "setup/usb/usb_auto_install.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/strings.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_texts.h"
#include "setup/engine/install_service.h"
#include "setup/usb/usb_detect.h"
#include "setup/usb/usb_driver_setup.h"
#include "setup/usb/usb_libraries.h"

namespace setup {

namespace {

// Only outcome and text are set; the text is read from the "Message" section by key. Outcome -2
// marks failures before any model is matched, and -1 marks failures from matching onward.
UsbAutoInstallResult Failed(int outcome, const char16_t* key) {
  UsbAutoInstallResult r;
  r.outcome = outcome;
  r.text = CMyString(u"Message").Read(key);
  return r;
}

// Installs the matched model on the port and fills the result.
UsbAutoInstallResult InstallOn(HWND owner, const std::u16string& model, const std::u16string& port, int portType,
                               int internalId) {
  CInstallService service;
  UsbAutoInstallResult r;
  r.model = model;
  r.portName = port;
  // A return of 0 means the printer was installed; any other value is a failure.
  if (service.Install(model, port, portType, 1, owner, internalId) == 0) {
    r.outcome = 0;
    r.printerName = service.PrinterName();
    // The GPD name is filled only when the installed driver has a data file.
    if (service.DriverInfo().pDataFile) r.gpdName = service.DriverInfo().pDataFile;
    r.text = service.ResultText();
    return r;
  }
  GetSetupLogger().Error(u"安装失败");
  // On failure, the user sees the generic install-failed text, while the engine's own text is kept
  // in engineText.
  r.outcome = -1;
  r.text = CMyString(u"Message").Read(u"IDS_ERR_INSTALLFAILED");
  r.engineText = service.ResultText();
  return r;
}

}  // namespace

UsbAutoInstallResult AutoInstallUsbApiPrinter(HWND owner, const std::string& deviceName,
                                              const std::u16string& wantedModel) {
  SearchPrintData data{};
  std::u16string model;
  // The matcher returns -1 on error, 0 when no model matches, and any other value when model and
  // data are filled.
  const int matched = AutoMatchPrinter(kUsbTypeApi, &model, deviceName.c_str(), &data);
  if (matched == -1) return Failed(-2, u"IDS_ERR_AUTOINSTALL");
  // A model that matched but is not the one asked for counts as no match.
  if (matched == 0 || (!wantedModel.empty() && model != wantedModel)) {
    GetSetupLogger().Error(u"USB API Mode--自动匹配机型失败，列表中不存在该机型");
    return Failed(-1, u"IDS_ERR_PRINTERMATCHFAILED");
  }
  // The instance name is terminated before atoi, in case it filled its buffer; a name that is not
  // a number gives id 0.
  data.szInstanceName[sizeof data.szInstanceName - 1] = 0;
  const int id = std::atoi(data.szInstanceName);
  const int first = static_cast<int>(ReadSetupInt(model.c_str(), u"IFaceUSBDevID", 0));
  // The port number counts from the model's first device ID; for example, IFaceUSBDevID 3 with
  // instance "4" gives USB_<model>_2.
  const std::u16string port = u"USB_" + model + u"_" + kov::Utf8ToUtf16(std::to_string(id - first + 1));
  return InstallOn(owner, model, port, kPortUsbApi, id);
}

UsbAutoInstallResult AutoInstallUsbClassPrinter(HWND owner, const std::string& deviceName,
                                                const std::u16string& wantedModel) {
  SearchPrintData data{};
  std::u16string model;
  int matched = 0;
  // Package type 1 matches by device name; otherwise the hardware-ID lookup answers only 1 or 0,
  // never -1.
  if (ReadSetupInt(u"DEVICENAME", u"InstallPackageType", 0) == 1) {
    matched = AutoMatchPrinter(kUsbTypeClass, &model, deviceName.c_str(), &data);
  } else {
    matched = GetClassPrinterModelByHardwareId(&model) ? 1 : 0;
  }
  if (matched == -1) return Failed(-2, u"IDS_ERR_AUTOINSTALL");
  if (matched == 0 || (!wantedModel.empty() && model != wantedModel)) {
    GetSetupLogger().Error(u"USB Class Mode--当前机型不支持自动安装，请手动安装");
    return Failed(-1, u"IDS_ERR_AUTOINSTALL");
  }
  // The device's list entry starts with the model text that a port's
  // description holds after the brand word.
  std::u16string ports;
  if (!GetUSBClassModePortIDEx(kov::Utf8ToUtf16(deviceName).c_str(), &ports)) {
    GetSetupLogger().Error(u"GetUSBClassModePortID failed");
    return Failed(-1, u"IDS_GETCLASSMODEIDERR");
  }
  // The port is the text before the first '@', or the whole list when there is none.
  std::u16string port = ports.substr(0, ports.find(u'@'));
  GetSetupLogger().Trace(u"GetUSBClassModePortID pPortName:%s", port.c_str());
  if (IsUsbClassMonitorConfigured()) {
    const char last = deviceName.empty() ? '1' : deviceName.back();
    // The last character of the device name picks the port number when it is 1 to 4; any other
    // character, or an empty name, gives 1, so "...3" gives _3 and "...7" gives _1.
    const int n = last >= '1' && last <= '4' ? last - '0' : 1;
    port = u"TUUSBC_" + model + u"_" + kov::Utf8ToUtf16(std::to_string(n));
  }
  // The virtual class driver must be installed before the printer; a result of 0 stops the
  // install.
  if (InstalledVirtualClassDriver(model) == 0) {
    GetSetupLogger().Error(u"CPortSelect::OnWizardNext---InstalledVirtualClassDriver failed");
    // The dialog shows why nothing was installed, not an empty result.
    UsbAutoInstallResult r = Failed(-1, u"IDS_ERR_INSTALLFAILED");
    r.model = model;
    return r;
  }
  return InstallOn(owner, model, port, kPortUsbClass, 0);
}

UsbAutoInstallResult AutoInstallUsbPrinter(HWND owner, const std::u16string& wantedModel) {
  int32_t apiCount = 0, classCount = 0;
  // By the trace below, kind is 0 for none, 1 for API, 2 for class, and 3 for more than one; only
  // 0 and 3 are refused here.
  const int32_t kind = ClassifyUsbPrinters(&apiCount, &classCount);
  GetSetupLogger().Trace(u"SearchPrinterProc::printerPortType(0:none,1:api,2:class,3:more):%d,APINum:%d,classNum:%d",
                         static_cast<int>(kind), static_cast<int>(apiCount), static_cast<int>(classCount));
  if (kind == 0) return Failed(-2, u"IDS_ERR_EMPTYDEVICE");
  if (kind == 3) return Failed(-2, u"IDS_ERR_MOREDEVICE");
  return AutoInstallUsbPrinterOfKind(owner, kind, wantedModel);
}

UsbAutoInstallResult AutoInstallUsbPrinterOfKind(HWND owner, int kind, const std::u16string& wantedModel,
                                                 const std::function<bool()>& cancelled) {
  std::string names;
  if (kind == 1) {
    // In API mode the USB device driver is set up before its devices are enumerated.
    SetupUSBDeviceDriver();
    CTuUsbIntDll::Instance().Enumerate(&names, nullptr, 0);
  } else {
    GetSetupLogger().Trace(u"SearchPrinterProc::USB Class Mode");
    CTranzoDll::Instance().PrinterList(&names);
  }
  // The device list holds names ended by '@'; without an '@' no device counts as found, and only
  // the first name is used.
  const std::size_t at = names.find('@');
  if (at == std::string::npos) return Failed(-1, u"IDS_ERR_NOTFOUNDPRINTER");
  const std::string first = names.substr(0, at);
  if (kind == 1) GetSetupLogger().Trace(u"SearchPrinterProc::USBAPI-Enum-szName:%s", kov::Utf8ToUtf16(first).c_str());
  // Cancellation is checked once, after enumeration and before matching, and is reported as a
  // failed install.
  if (cancelled && cancelled()) return Failed(-1, u"IDS_ERR_INSTALLFAILED");
  // Any kind other than 1 takes the class way.
  return kind == 1 ? AutoInstallUsbApiPrinter(owner, first, wantedModel)
                   : AutoInstallUsbClassPrinter(owner, first, wantedModel);
}

}  // namespace setup
