// The rendering plug-in through one job, as Unidrv drives it: loading and
// creating it, the job's DEVMODE, EnableDriver and EnablePDEV, and the
// release in Unidrv's order.
#include "host/unidrv/engine/plugin_session.h"

#include <cstring>
#include <iterator>

#include "host/unidrv/job/job_settings.h"
#include "platform/base/strings.h"
#include "platform/spooler/spooler.h"

namespace kovhost {

// Also the teardown for error paths. After ReleasePlugin the plugin pointer is null, so only the
// printer handle and the module are left to close here.
PluginSession::~PluginSession() {
  if (plugin) {
    // Only a PDEV that EnablePdev finished enabling is disabled.
    if (pdevEnabled) plugin->DisablePDEV(&pdev->devobj);
    plugin->DisableDriver();
    plugin->Release();
    // canUnload and result may both be unset when loading failed early or no result was attached.
    if (canUnload && result) result->canUnloadAfterRelease = canUnload();
  }
  if (printer) ClosePrinter(printer);
  // Freed last: the plug-in's methods and canUnload are code inside this module.
  if (module) FreeLibrary(module);
}

void LoadPlugin(const std::string& path, PluginSession* session, HostRun* run) {
  // Stored at once, so the destructor frees the module even when a later step throws.
  session->module = LoadLibraryA(path.c_str());
  if (session->module == nullptr)
    throw HostError("cannot load " + path + ": " + kov::KovLoaderError());
  auto getClassObject =
      reinterpret_cast<PFN_DllGetClassObject>(GetProcAddress(session->module, "DllGetClassObject"));
  session->canUnload =
      reinterpret_cast<PFN_DllCanUnloadNow>(GetProcAddress(session->module, "DllCanUnloadNow"));
  // Both exports are required; canUnload is called again at release.
  if (getClassObject == nullptr || session->canUnload == nullptr)
    throw HostError("the plug-in lacks DllGetClassObject or DllCanUnloadNow");

  IClassFactory* factory = nullptr;
  if (getClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
    throw HostError("DllGetClassObject refused the rendering plug-in class");
  void* object = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IPrintOemUni3, &object);
  // The factory is released whether or not CreateInstance succeeded.
  factory->Release();
  if (hr != S_OK || object == nullptr) throw HostError("CreateInstance failed");
  // The plug-in announces its band-size method; its slot follows the interface.
  session->plugin = static_cast<IPrintOemUniBandSize*>(static_cast<IPrintOemUni3*>(object));
  // The run only borrows the pointer; the session owns the reference.
  run->plugin = session->plugin;

  if (session->plugin->PublishDriverInterface(&session->helper) != S_OK)
    throw HostError("PublishDriverInterface failed");
  // value is overwritten by each call and never read; only the HRESULTs decide.
  DWORD value = 0, needed = 0;
  if (session->plugin->GetInfo(OEMGI_GETSIGNATURE, &value, sizeof(value), &needed) != S_OK)
    throw HostError("GetInfo (signature) failed");
  if (session->plugin->GetInfo(OEMGI_GETVERSION, &value, sizeof(value), &needed) != S_OK)
    throw HostError("GetInfo (version) failed");
  // Writable arrays, because GetImplementedMethod takes a non-const string.
  char bandSizeName[] = "SetBandSize";
  char filterName[] = "FilterGraphics";
  // Only S_OK counts as implemented; any other answer leaves the method unused.
  run->bandSize = session->plugin->GetImplementedMethod(bandSizeName) == S_OK;
  run->filterGraphics = session->plugin->GetImplementedMethod(filterName) == S_OK;
}

void OpenJobPrinter(const std::u16string& printerName, PluginSession* session) {
  // A copy, because OpenPrinterW takes a non-const name.
  std::u16string name = printerName;
  if (!OpenPrinterW(name.data(), &session->printer, nullptr))
    throw HostError("cannot open the printer '" + EchoValue(kov::Utf16ToUtf8(printerName)) + "'");
}

namespace {

// The public part as GDI fills it from the job's [Document].
void FillPublicDevMode(const JobContents& job, DWORD privateSize, DEVMODEW* publicDM) {
  // The device name is cut at 32 units to fit the field.
  kov::U16CopyTruncated(publicDM->dmDeviceName, 32, job.printerName);
  publicDM->dmSpecVersion = DM_SPECVERSION;
  publicDM->dmSize = sizeof(DEVMODEW);
  publicDM->dmDriverExtra = static_cast<WORD>(privateSize);
  publicDM->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH |
                       DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_FORMNAME;
  publicDM->dmOrientation = static_cast<SHORT>(job.orientation);
  publicDM->dmPaperSize = static_cast<SHORT>(job.paperId);
  // Millimetres to tenths, rounded: 210 mm gives 2100; 215.9 mm gives 2159.5, which the cast
  // truncates to 2159.
  publicDM->dmPaperWidth = static_cast<SHORT>(job.paperWidthMm * 10 + 0.5);
  publicDM->dmPaperLength = static_cast<SHORT>(job.paperLengthMm * 10 + 0.5);
  publicDM->dmScale = 100;
  publicDM->dmCopies = static_cast<SHORT>(job.copies);
  publicDM->dmPrintQuality = static_cast<SHORT>(job.resolution);
  publicDM->dmYResolution = static_cast<SHORT>(job.resolution);
  // The field is full without a terminator for a form name of 32 units or more.
  job.formName.copy(publicDM->dmFormName, std::size(publicDM->dmFormName));
}

}  // namespace

void MakeJobDevMode(const JobContents& job, const std::vector<uint8_t>& storedDevMode,
                    PluginSession* session) {
  OEMDMPARAM dm{};
  dm.cbSize = sizeof(dm);
  dm.hPrinter = session->printer;
  dm.hModule = session->module;
  // OEMDM_SIZE answers with the private record's size in cbBufSize.
  if (session->plugin->DevMode(OEMDM_SIZE, &dm) != S_OK) throw HostError("DevMode (size) failed");
  DWORD privateSize = dm.cbBufSize;
  // The buffer holds the public part, the private record and 8 spare bytes, all zeroed.
  session->devmode.assign(sizeof(DEVMODEW) + privateSize + 8, 0);
  auto* publicDM = reinterpret_cast<DEVMODEW*>(session->devmode.data());
  // A plug-in without a private record gets a null pointer, not an empty one.
  void* privateDM = privateSize ? session->devmode.data() + sizeof(DEVMODEW) : nullptr;
  session->publicDM = publicDM;
  session->privateDM = privateDM;
  FillPublicDevMode(job, privateSize, publicDM);
  // In and out point to the same buffers, so defaults and merge rewrite the DEVMODE in place.
  dm.pPublicDMIn = dm.pPublicDMOut = publicDM;
  dm.pOEMDMIn = dm.pOEMDMOut = privateDM;
  dm.cbBufSize = privateSize;
  if (session->plugin->DevMode(OEMDM_DEFAULT, &dm) != S_OK) throw HostError("DevMode (defaults) failed");
  // A printer's stored settings first; the job's own [Settings] on top, as
  // an application's DEVMODE is that job's alone.
  const std::vector<uint8_t>& kept = storedDevMode;
  // The stored record is the stored DEVMODE's tail. It is copied only when its dmDriverExtra
  // equals the size the plug-in reports now; otherwise the plug-in's defaults stay.
  if (privateDM != nullptr && kept.size() >= sizeof(DEVMODEW) + privateSize &&
      reinterpret_cast<const DEVMODEW*>(kept.data())->dmDriverExtra == privateSize)
    std::memcpy(privateDM, kept.data() + kept.size() - privateSize, privateSize);
  // Order matters: defaults, then the stored record, then the job's settings, and OEMDM_MERGE last
  // over all of them.
  ApplySettings(job, publicDM, privateDM);
  if (session->plugin->DevMode(OEMDM_MERGE, &dm) != S_OK) throw HostError("DevMode (merge) failed");
  // The spooler keeps the job's DEVMODE as the user's default of a printer
  // the host made for the job, where the printer core reads it when nothing
  // is bound. A printer the machine had keeps what its user stored.
  if (!kept.empty()) return;
  PRINTER_INFO_9W stored{publicDM};
  // The result of SetPrinterW is not checked.
  SetPrinterW(session->printer, 9, reinterpret_cast<LPBYTE>(&stored), 0);
}

ULONG EnablePdev(const JobContents& job, HostRun* run, PluginSession* session) {
  DRVENABLEDATA& hooks = session->hooks;
  // Success also needs a non-null hook table, since HookOf reads through pdrvfn.
  if (session->plugin->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof(hooks), &hooks) != S_OK ||
      hooks.pdrvfn == nullptr)
    throw HostError("EnableDriver failed");

  HostPdev* pdev = session->pdev.get();
  // Attached before EnablePDEV, so the plug-in's calls through pDrvProcs already reach a run.
  AttachRun(pdev, run);
  pdev->devobj.dwSize = sizeof(DEVOBJ);
  // hEngine and the DEVOBJ both lead back to the HostPdev, which HostOf relies on.
  pdev->devobj.hEngine = pdev;
  pdev->devobj.hPrinter = session->printer;
  pdev->devobj.hOEM = session->module;
  pdev->devobj.pPublicDM = session->publicDM;
  pdev->devobj.pOEMDM = session->privateDM;
  pdev->devobj.pDrvProcs = &pdev->procs;

  GDIINFO gdi{};
  gdi.ulVersion = 0x5000;
  gdi.ulTechnology = 2;  // raster printer
  // The surface spans the whole paper in dots, at the job's resolution on both axes.
  gdi.ulHorzRes = static_cast<ULONG>(job.PaperWidthDots());
  gdi.ulVertRes = static_cast<ULONG>(job.PaperLengthDots());
  gdi.ulLogPixelsX = gdi.ulLogPixelsY = static_cast<ULONG>(job.resolution);
  gdi.cBitsPixel = 1;
  gdi.cPlanes = 1;
  DEVINFO devInfo{};
  DRVENABLEDATA unidrv = UnidrvEntryPoints();
  PDEVOEM pdevOem = nullptr;
  // The session owns this copy, so the buffer given to EnablePDEV stays alive for the job.
  session->printerName = job.printerName;
  HRESULT hr = session->plugin->EnablePDEV(&pdev->devobj, session->printerName.data(), 0, nullptr,
                                           sizeof(gdi), &gdi, sizeof(devInfo), &devInfo, &unidrv,
                                           &pdevOem);
  if (hr != S_OK || pdevOem == nullptr) throw HostError("EnablePDEV failed");
  pdev->devobj.pdevOEM = pdevOem;
  // Set only after success, so the destructor disables only a PDEV that exists.
  session->pdevEnabled = true;
  return devInfo.cFonts;
}

void ReleasePlugin(PluginSession* session) {
  // Callers must have enabled the PDEV and set result; unlike the destructor, nothing here checks
  // either.
  session->plugin->DisablePDEV(&session->pdev->devobj);
  session->pdevEnabled = false;
  session->plugin->DisableDriver();
  session->plugin->Release();
  // Nulled so the destructor does not release the plug-in a second time.
  session->plugin = nullptr;
  session->result->canUnloadAfterRelease = session->canUnload();
}

}  // namespace kovhost
