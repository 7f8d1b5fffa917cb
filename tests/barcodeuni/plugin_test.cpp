// The COM side of the rendering plug-in: exports, class factory, reference
// and unload counts, GetInfo, GetImplementedMethod, DevMode, EnablePDEV and
// the option callback.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include "barcode/barcodeuni/hooks/ddi_hook_base.h"
#include "barcode/barcodeuni/hooks/ddi_hook_kovz.h"
#include "barcode/barcodeuni/page/oem_uni_impl.h"
#include "barcode/barcodeuni/page/oem_uni_impl_kovz.h"
#include "core/command/command_set_base.h"
#include "core/devmode/devmode_base.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "core/property/property.h"
#include "platform/base/errors.h"
#include "plugin_fixture.h"

// The plug-in's exported COM entry points, declared here so the tests can call them without
// loading the module.
extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
extern "C" HRESULT DllCanUnloadNow();

using plugin_test::PluginFixture;

namespace {

// An identifier that is neither the rendering class nor any interface the plug-in answers, used to
// provoke each refusal.
constexpr IID kOtherId = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
// Driver names; the fixture installs the driver under this name, and the name selects the model.
constexpr char16_t kKovz[] = u"TLX-R102(KOVZ)";
constexpr char16_t kKova[] = u"TLX-R102(KOVA)";

// Reads one property through the bound printer object into a zero-initialised value, so a read
// that writes nothing yields 0.
template <class T>
T Read(COemUni* oem, int id) {
  T value{};
  oem->m_pPrinter->GetPropertyData(id, &value, 0);
  return value;
}

TEST(ClassFactory, AnswersOnlyTheRenderingClassAndCountsLiveObjects) {
  // Preset to a non-null value so the test can see the refusal clear the out pointer.
  void* ppv = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(kOtherId, IID_IClassFactory, &ppv), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(ppv, nullptr);
  EXPECT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, nullptr), E_POINTER);
  ppv = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(CLSID_OEMRENDER, kOtherId, &ppv), E_NOINTERFACE);
  EXPECT_EQ(ppv, nullptr);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory,
                              reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_OK) << "the factory is not a live object";

  void* object = reinterpret_cast<void*>(1);
  // Passing an outer unknown asks for aggregation, which the factory refuses before creating
  // anything.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(DllCanUnloadNow(), S_OK) << "a refused aggregation creates nothing";
  EXPECT_EQ(factory->CreateInstance(nullptr, kOtherId, &object), E_NOINTERFACE);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);

  // A live rendering object holds the plug-in loaded until its last reference is released.
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni3, &object), S_OK);
  auto* uni = static_cast<IPrintOemUni3*>(object);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  void* again = nullptr;
  // The successful QueryInterface adds a reference, so the count is 2 and this Release returns 1.
  EXPECT_EQ(uni->QueryInterface(IID_IPrintOemUni2, &again), S_OK);
  EXPECT_EQ(uni->Release(), 1u);
  EXPECT_EQ(uni->QueryInterface(IID_IClassFactory, &again), E_NOINTERFACE);
  EXPECT_EQ(again, nullptr);
  // The last Release brings the count to 0, and unloading is allowed again.
  EXPECT_EQ(uni->Release(), 0u);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);

  factory->LockServer(TRUE);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a server lock keeps the plug-in";
  factory->LockServer(FALSE);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  // The factory's own reference count drops to zero with this Release.
  EXPECT_EQ(factory->Release(), 0u);
}

TEST(GetInfo, SignatureVersionAndRefusals) {
  COemUni* oem = new COemUni();
  struct Row {
    DWORD mode;
    DWORD size;
    bool buffer;
    bool needed;
    HRESULT hr;
    DWORD lastError;
    DWORD value;
  };
  // Mode 1 answers the signature and mode 3 the version 1. Modes 2 and 4 fail with
  // ERROR_INVALID_PARAMETER (87). A size below 4 or a null buffer fails with
  // ERROR_INSUFFICIENT_BUFFER (122), and a null size pointer fails with 87.
  const Row rows[] = {
      {1, 4, true, true, S_OK, 0, 0x54415652},  // "TAVR", first letter most significant
      {3, 4, true, true, S_OK, 0, 1},
      {2, 4, true, true, E_FAIL, 87, 0},
      {4, 4, true, true, E_FAIL, 87, 0},
      {1, 2, true, true, E_FAIL, 122, 0},
      {1, 4, false, true, E_FAIL, 122, 0},
      {1, 4, true, false, E_FAIL, 87, 0},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    DWORD value = 0, needed = 0;
    // Clearing the last error first lets a successful row check that nothing set it.
    SetLastError(0);
    HRESULT hr = oem->GetInfo(r.mode, r.buffer ? &value : nullptr, r.size,
                              r.needed ? &needed : nullptr);
    EXPECT_EQ(hr, r.hr) << "row " << i;
    EXPECT_EQ(GetLastError(), r.lastError) << "row " << i;
    if (r.hr == S_OK) {
      EXPECT_EQ(value, r.value) << "row " << i;
    }
    // The needed size is 4 in every row not refused with 87, including the undersized and
    // null-buffer refusals.
    if (r.needed && r.lastError != 87) {
      EXPECT_EQ(needed, 4u) << "row " << i;
    }
  }
  oem->Release();
}

TEST(GetImplementedMethod, ExactCaseSensitiveNames) {
  COemUni* oem = new COemUni();
  const struct {
    const char* name;
    HRESULT hr;
  } rows[] = {{"CommandCallback", S_OK}, {"FilterGraphics", S_OK},   {"ImageProcessing", S_OK},
              {"SetBandSize", S_OK},     {"commandCallback", S_FALSE}, {"COMMANDCALLBACK", S_FALSE},
              {"Compression", S_FALSE},  {"SetBandSizeX", S_FALSE},  {"", S_FALSE}};
  // Names are compared exactly: a case variant, an extra suffix or an empty name answers S_FALSE,
  // and so does a null pointer.
  for (size_t i = 0; i < std::size(rows); ++i) {
    std::string name = rows[i].name;
    EXPECT_EQ(oem->GetImplementedMethod(name.data()), rows[i].hr) << "row " << i << " " << name;
  }
  EXPECT_EQ(oem->GetImplementedMethod(nullptr), S_FALSE);
  oem->Release();
}

// A helper whose reference count the test reads directly. Release never deletes, since instances
// live on the stack. Clearing `answer` makes QueryInterface refuse the Unidrv interface.
class CountedHelper : public IPrintOemDriverUni {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IPrintOemDriverUni && answer) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
  bool answer = true;
};

// A refusing helper gives E_FAIL. The first accepted helper is queried and kept (refs 2). A second
// publish still answers S_OK but leaves its helper untouched (refs 1). DisableDriver releases the
// kept helper.
TEST(PublishDriverInterface, KeepsTheFirstHelperUntilDisableDriver) {
  COemUni* oem = new COemUni();
  CountedHelper refusing;
  refusing.answer = false;
  EXPECT_EQ(oem->PublishDriverInterface(&refusing), E_FAIL);
  CountedHelper first, second;
  EXPECT_EQ(oem->PublishDriverInterface(&first), S_OK);
  EXPECT_EQ(oem->PublishDriverInterface(&second), S_OK);
  EXPECT_EQ(first.refs, 2u);
  EXPECT_EQ(second.refs, 1u);
  oem->DisableDriver();
  EXPECT_EQ(first.refs, 1u);
  oem->Release();
}

TEST(DevMode, SizesByLanguageAndRefusedModes) {
  for (const char16_t* model : {kKovz, kKova}) {
    PluginFixture f(model);
    OEMDMPARAM dm{};
    dm.cbSize = sizeof(dm);
    dm.hPrinter = f.printer;
    SetLastError(0);
    // Mode 5 is no known DevMode mode: E_FAIL with error 87, yet the printer object is already
    // bound.
    EXPECT_EQ(f.oem->DevMode(5, &dm), E_FAIL);
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_NE(f.oem->m_pPrinter, nullptr) << "the printer object is bound before the mode is checked";
    ASSERT_EQ(f.oem->DevMode(OEMDM_SIZE, &dm), S_OK);
    // The private record's size depends on the model: 21320 bytes for KOVZ, 21280 for KOVA.
    EXPECT_EQ(dm.cbBufSize, model == kKovz ? 21320u : 21280u);
  }
}

TEST(DevMode, MergeReadsNoMoreThanTheDriverExtraBytes) {
  struct Case {
    WORD driverExtra;
    BYTE darkness;  // what the merged record holds
  };
  const Case cases[] = {
      /* 0*/ {21320, 9},   // the whole record: its setting is kept
      /* 1*/ {100, 255},   // header and part of a command block: options are defaults
      /* 2*/ {0, 255},     // nothing: defaults
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    PluginFixture f(kKovz);
    OEMDMPARAM dm{};
    dm.cbSize = sizeof(dm);
    dm.hPrinter = f.printer;
    ASSERT_EQ(f.oem->DevMode(OEMDM_SIZE, &dm), S_OK);
    // `in` is first filled with defaults, then one setting is changed and merged into `out`.
    std::vector<BYTE> in(dm.cbBufSize), out(dm.cbBufSize);
    DEVMODEW publicIn{}, publicOut{};
    publicIn.dmSize = sizeof(DEVMODEW);
    publicIn.dmPrintQuality = publicIn.dmYResolution = 203;
    dm.pPublicDMIn = &publicIn;
    dm.pOEMDMOut = in.data();
    ASSERT_EQ(f.oem->DevMode(OEMDM_DEFAULT, &dm), S_OK);
    in[4244] = 9;  // darkness (2002) of a KOVZ record
    // dmDriverExtra bounds how many private bytes the merge reads. At 100 bytes, offset 4244 lies
    // beyond that bound, so the merged record keeps the default 255.
    publicIn.dmDriverExtra = cases[i].driverExtra;
    dm.pPublicDMOut = &publicOut;
    dm.pOEMDMIn = in.data();
    dm.pOEMDMOut = out.data();
    ASSERT_EQ(f.oem->DevMode(OEMDM_MERGE, &dm), S_OK) << "row " << i;
    EXPECT_EQ(out[4244], cases[i].darkness) << "row " << i;
  }
}

// The caller's buffers of a defaults call, and a PDEV's DEVMODE once the PDEV
// is disabled, stay bound to nothing: a later conversion (which reads the
// bound public DEVMODE for its defaults) must not read memory the caller has
// freed since (AddressSanitizer shows such a read).
TEST(DevMode, CallersBuffersAreNotKeptAfterTheCallOrThePdev) {
  PluginFixture f(kKovz);
  OEMDMPARAM dm{};
  dm.cbSize = sizeof(dm);
  dm.hPrinter = f.printer;
  ASSERT_EQ(f.oem->DevMode(OEMDM_SIZE, &dm), S_OK);
  const DWORD size = dm.cbBufSize;
  // The model's DEVMODE object, whose bound public and private pointers the test inspects after
  // each call.
  CDevModeBase* bound = f.oem->m_pPrinter->Impl()->GetDevMode();
  // Converts from freshly allocated buffers and a null private input. The conversion then takes
  // its defaults from whatever DEVMODE is bound, which would be the freed block if one were still
  // bound.
  auto convertOnFreshBuffers = [&] {
    auto publicIn = std::make_unique<DEVMODEW>();
    publicIn->dmSize = sizeof(DEVMODEW);
    DEVMODEW publicOut{};
    std::vector<BYTE> out(size);
    dm.pPublicDMIn = publicIn.get();
    dm.pPublicDMOut = &publicOut;
    dm.pOEMDMIn = nullptr;
    dm.pOEMDMOut = out.data();
    return f.oem->DevMode(OEMDM_CONVERT, &dm);
  };
  {
    // The buffers of this block are freed at its closing brace, before the next conversion runs.
    auto publicA = std::make_unique<DEVMODEW>();
    publicA->dmSize = sizeof(DEVMODEW);
    publicA->dmYResolution = 300;
    std::vector<BYTE> privateA(size);
    dm.pPublicDMIn = publicA.get();
    dm.pOEMDMOut = privateA.data();
    ASSERT_EQ(f.oem->DevMode(OEMDM_DEFAULT, &dm), S_OK);
    // With no PDEV enabled, a defaults call unbinds both records when it returns.
    EXPECT_EQ(bound->m_pPublicDM, nullptr);
    EXPECT_EQ(bound->m_pPrivateDM, nullptr);
  }
  EXPECT_EQ(convertOnFreshBuffers(), S_OK);

  f.PrepareDevMode();
  ASSERT_EQ(f.Enable(), S_OK);
  EXPECT_EQ(bound->m_pPublicDM, &f.publicDM);
  // A defaults call while a PDEV is enabled leaves the PDEV's DEVMODE bound.
  DEVMODEW publicB{};
  publicB.dmSize = sizeof(DEVMODEW);
  std::vector<BYTE> privateB(size);
  dm.pPublicDMIn = &publicB;
  dm.pOEMDMOut = privateB.data();
  ASSERT_EQ(f.oem->DevMode(OEMDM_DEFAULT, &dm), S_OK);
  EXPECT_EQ(bound->m_pPublicDM, &f.publicDM);
  EXPECT_EQ(bound->m_pPrivateDM, f.privateDM.data());
  // Disabling the PDEV unbinds its DEVMODE, so the following conversion finds nothing left bound.
  ASSERT_EQ(f.oem->DisablePDEV(&f.devobj), S_OK);
  EXPECT_EQ(bound->m_pPublicDM, nullptr);
  EXPECT_EQ(bound->m_pPrivateDM, nullptr);
  EXPECT_EQ(convertOnFreshBuffers(), S_OK);
}

TEST(DevMode, SpoolerRefusingThePrinterFailsAndBindsLater) {
  PluginFixture f(kKovz);
  OEMDMPARAM dm{};
  dm.cbSize = sizeof(dm);
  // The spooler rejects this handle, so DevMode fails and no printer object is bound.
  dm.hPrinter = reinterpret_cast<HANDLE>(0x1234);  // not a printer handle
  EXPECT_EQ(f.oem->DevMode(OEMDM_SIZE, &dm), E_FAIL);
  EXPECT_EQ(f.oem->m_pPrinter, nullptr);
  HANDLE good = f.printer;
  // Enable reads the printer handle from the fixture, so it sees the rejected handle too.
  f.printer = dm.hPrinter;
  EXPECT_EQ(f.Enable(), E_FAIL) << "EnablePDEV without a printer object fails cleanly";
  EXPECT_EQ(f.devobj.pdevOEM, nullptr);
  f.printer = good;
  dm.hPrinter = f.printer;
  // Binding is tried again on each call and succeeds once the handle is valid.
  EXPECT_EQ(f.oem->DevMode(OEMDM_SIZE, &dm), S_OK);
  EXPECT_NE(f.oem->m_pPrinter, nullptr);
}

TEST(EnablePDEV, DeviceFontCountByResolutionAndResidentFonts) {
  {
    PluginFixture f(kKovz);
    f.PrepareDevMode(203);
    ASSERT_EQ(f.Enable(), S_OK);
    int resident = Read<SHORT>(f.oem, PIDX_iDeviceFontNumber);
    ASSERT_GT(resident, 0);
    // The device font count is the sum of barcode, command and resident fonts read from the
    // model's properties.
    EXPECT_EQ(static_cast<int>(f.devInfo.cFonts),
              Read<BYTE>(f.oem, PIDX_bBarCodeFontNumber) + Read<BYTE>(f.oem, PIDX_bCMDFontNumber) +
                  resident);
    EXPECT_EQ(f.Pdev()->m_dwDPI, 203u);
  }
  {
    PluginFixture f(kKovz);
    f.PrepareDevMode(610);
    ASSERT_EQ(f.Enable(), S_OK);
    EXPECT_EQ(f.devInfo.cFonts, 0u) << "610 dpi and above offers no device fonts";
  }
  {
    // A driver name no model answers to: every property read fails, so no
    // resident fonts (3019 = 0) and no device fonts at all.
    PluginFixture f(u"No Such Model");
    f.PrepareDevMode(203);
    ASSERT_EQ(f.Enable(), S_OK);
    EXPECT_EQ(f.devInfo.cFonts, 0u);
  }
}

// A model object whose font counts a test chooses.
class FontCountModel : public CPrinterImplBase {
 public:
  // A model that answers reads of the three font counts from its members and passes every other
  // property to the base class.
  FontCountModel(SHORT resident, BYTE barcode, BYTE command)
      : m_resident(resident), m_barcode(barcode), m_command(command) {}
  int GetSetValue(int id, void* value, int index, bool bGet) override {
    if (bGet && id == PIDX_iDeviceFontNumber) return CopyValueOut(id, value, &m_resident);
    if (bGet && id == PIDX_bBarCodeFontNumber) return CopyValueOut(id, value, &m_barcode);
    if (bGet && id == PIDX_bCMDFontNumber) return CopyValueOut(id, value, &m_command);
    return CPrinterImplBase::GetSetValue(id, value, index, bGet);
  }
  SHORT m_resident;
  BYTE m_barcode, m_command;
};

TEST(EnablePDEV, NoResidentFontsMeansNoDeviceFontsAtAll) {
  const struct {
    SHORT resident;
    SHORT dpi;
    ULONG fonts;
  } rows[] = {{0, 203, 0}, {5, 203, 8}, {5, 609, 8}, {5, 610, 0}, {5, 1200, 0}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    PluginFixture f(kKovz);
    f.PrepareDevMode(rows[i].dpi);
    // Barcode fonts 2 and command fonts 1 are defined in every row.
    f.oem->m_pPrinter = new CPrinter(new FontCountModel(rows[i].resident, 2, 1));
    ASSERT_EQ(f.Enable(), S_OK) << "row " << i;
    EXPECT_EQ(f.devInfo.cFonts, rows[i].fonts) << "row " << i;
    f.oem->DisablePDEV(&f.devobj);
    // Cleared so that the fixture's destructor does not disable the PDEV a second time.
    f.devobj.pdevOEM = nullptr;
    delete f.oem->m_pPrinter;  // never registered: not the device registry's to delete
    f.oem->m_pPrinter = nullptr;
  }
}

TEST(EnablePDEV, BaseClassesForTypesWithoutAClass) {
  PluginFixture f(kKovz);
  f.PrepareDevMode();
  ASSERT_EQ(f.Enable(), S_OK);
  const auto* enabledHook = f.Pdev()->m_pDDIHook;
  const auto* enabledImpl = f.Pdev()->m_pOemUniImpl;
  ASSERT_NE(enabledHook, nullptr);
  ASSERT_NE(enabledImpl, nullptr);
  // The KOVZ model enables the KOVZ hook and the KOVZ page-image class.
  EXPECT_EQ(typeid(*enabledHook), typeid(CDDIHook_KOVZ));
  EXPECT_EQ(typeid(*enabledImpl), typeid(COemUniImpl_KOVZ_Common));
  // Type numbers without a class of their own (0, 3, 6, 255) fall back to the base hook and the
  // base page-image class.
  for (int type : {0, 3, 6, 255}) {
    std::unique_ptr<CDDIHookBase> hook(CreateDDIHook(static_cast<BYTE>(type), f.Pdev()));
    std::unique_ptr<COemUniImpl> impl(CreateOemUniImpl(static_cast<BYTE>(type), f.Pdev()));
    const CDDIHookBase* made = hook.get();
    const COemUniImpl* madeImpl = impl.get();
    ASSERT_NE(made, nullptr) << "type " << type;
    ASSERT_NE(madeImpl, nullptr) << "type " << type;
    EXPECT_EQ(typeid(*made), typeid(CDDIHookBase)) << "type " << type;
    EXPECT_EQ(typeid(*madeImpl), typeid(COemUniImpl)) << "type " << type;
  }
  // The base page-image class produces no page graphic.
  delete f.Pdev()->m_pOemUniImpl;
  // Installs the base page-image class on the enabled PDEV to show how the forwarded calls behave
  // with it.
  f.Pdev()->m_pOemUniImpl = new COemUniImpl(f.Pdev());
  BITMAPINFOHEADER bih{};
  BYTE band[4] = {};
  PBYTE result = nullptr;
  EXPECT_EQ(f.oem->ImageProcessing(&f.devobj, band, &bih, nullptr, 1, nullptr, &result), E_NOTIMPL);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(f.oem->FilterGraphics(&f.devobj, band, 4), E_NOTIMPL);
  INT commandResult = 7;
  // CommandCallback succeeds and overwrites the preset 7 with 0.
  EXPECT_EQ(f.oem->CommandCallback(&f.devobj, 5, 0, nullptr, &commandResult), S_OK);
  EXPECT_EQ(commandResult, 0);
  DWORD height = 0;
  // The band height returned equals the page height passed in (3300).
  EXPECT_EQ(f.oem->SetBandSize(&f.devobj, 1, 104, 3300, 512, &height), S_OK);
  EXPECT_EQ(height, 3300u);
  EXPECT_EQ(f.oem->DisablePDEV(&f.devobj), S_OK);
  EXPECT_EQ(f.devobj.pdevOEM, nullptr);
  EXPECT_EQ(f.oem->DisablePDEV(&f.devobj), S_OK) << "no OEM PDEV: nothing to do";
}

TEST(EnablePDEV, PageSizeFollowsOrientation) {
  const struct {
    SHORT orientation;
    ULONG horz, vert;
  } rows[] = {{1, 812, 1218}, {2, 1218, 812}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    PluginFixture f(kKovz);
    f.PrepareDevMode(203, rows[i].orientation);
    ASSERT_EQ(f.Enable(), S_OK) << "row " << i;
    EXPECT_EQ(f.Pdev()->m_stStocks.ulHorzRes, rows[i].horz) << "row " << i;
    EXPECT_EQ(f.Pdev()->m_stStocks.ulVertRes, rows[i].vert) << "row " << i;
  }
}

TEST(EnablePDEV, BindsSpoolOutputAndKeepsFirstCallbackRegistration) {
  PluginFixture f(kKovz);
  f.PrepareDevMode();
  ASSERT_EQ(f.Enable(), S_OK);
  CDevModeBase* dm = f.oem->m_pPrinter->Impl()->GetDevMode();
  // Enabling sets the plug-in object as the DEVMODE's option-lookup context and registers
  // OemUniGPDIndexCallback as its callback.
  EXPECT_EQ(dm->m_pGPDContext, f.oem);
  EXPECT_EQ(dm->m_pfnGetGPDIndex, &OemUniGPDIndexCallback);
  CCommandSetBase* commands = f.oem->m_pPrinter->Impl()->GetCommandSet();
  // Command output is written through the fixture's DEVOBJ, whose procs send it to the recorded
  // spool bytes.
  EXPECT_EQ(commands->m_pDevObj, &f.devobj);
  // A second PDEV on the same object rebinds the output; the option callback
  // now reads through the new PDEVOBJ.
  f.oem->DisablePDEV(&f.devobj);
  DEVOBJ first = f.devobj;
  // Re-enabling rebinds the command set and the plug-in's current DEVOBJ to the new PDEV's DEVOBJ.
  ASSERT_EQ(f.Enable(), S_OK);
  EXPECT_EQ(commands->m_pDevObj, &f.devobj);
  EXPECT_EQ(f.oem->m_pCurrentDevObj, &f.devobj);
  (void)first;
}

TEST(EnablePDEV, SavesOnlyTheHookedUnidrvEntryPoints) {
  PluginFixture f(kKovz);
  f.PrepareDevMode();
  auto marker = reinterpret_cast<PFN>(&plugin_test::WriteSpoolBuf);
  // Only StartDoc and TextOut are offered, and index 99 is an entry no hook uses.
  DRVFN entries[] = {{INDEX_DrvStartDoc, marker}, {INDEX_DrvTextOut, marker}, {99, marker}};
  DRVENABLEDATA unidrv{DDI_DRIVER_VERSION_NT5, 3, entries};
  ASSERT_EQ(f.Enable(&unidrv), S_OK);
  EXPECT_EQ(reinterpret_cast<PFN>(f.Pdev()->m_pfnDrvStartDoc), marker);
  EXPECT_EQ(reinterpret_cast<PFN>(f.Pdev()->m_pfnDrvTextOut), marker);
  // An entry point missing from Unidrv's table stays null.
  EXPECT_EQ(f.Pdev()->m_pfnDrvEndDoc, nullptr);
}

// With no OEM PDEV, every forwarded method answers E_NOTIMPL, including when given a DEVOBJ whose
// pdevOEM is null.
TEST(ForwardedMethods, AnswerNotImplementedWithoutAPdev) {
  COemUni* oem = new COemUni();
  DWORD value = 0;
  EXPECT_EQ(oem->WritePrinter(nullptr, nullptr, 0, &value), E_NOTIMPL);
  EXPECT_EQ(oem->DownloadPattern(nullptr, nullptr, 0, 0), E_NOTIMPL);
  EXPECT_EQ(oem->SetBandSize(nullptr, 0, 0, 0, 0, &value), E_NOTIMPL);
  DEVOBJ empty{};
  EXPECT_EQ(oem->ImageProcessing(&empty, nullptr, nullptr, nullptr, 1, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(oem->TextOutAsBitmap(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, 0),
            E_NOTIMPL);
  oem->Release();
}

// ---- Option callback -------------------------------------------------------

TEST(OptionCallback, ReadsTheOptionNumberThroughUnidrv) {
  PluginFixture f(kKovz);
  f.PrepareDevMode();
  ASSERT_EQ(f.Enable(), S_OK);
  struct Row {
    const char* option;
    BYTE set;
    BYTE format;
    DWORD capacity;
    int code;
    ULONG_PTR number;
    DWORD needed;
  };
  // The number right after "Option" is returned as the index. A name without "Option", without
  // digits, or with an overflowing number gives code 2 and index 0. A write request gives code 3
  // and leaves the index at 77. Format 1 copies the name and sets needed to 9 ("Option12" plus
  // terminator), giving code 4 when the buffer holds only 3 bytes. An unknown format gives code 3.
  const Row rows[] = {
      {"Option12", 0, 0, 0, 0, 12, 0},
      {"Option1", 0, 0, 0, 0, 1, 0},
      {"PrintOption3", 0, 0, 0, 0, 3, 0},   // the number right after the word
      {"Fast", 0, 0, 0, 2, 0, 0},           // no "Option": index 0, code 2
      {"Option", 0, 0, 0, 2, 0, 0},         // no number
      {"OptionX", 0, 0, 0, 2, 0, 0},
      {"Option99999999999", 0, 0, 0, 2, 0, 0},
      {"Option12", 1, 0, 0, 3, 77, 0},      // writes are not served: unchanged
      {"Option12", 0, 1, 3, 4, 0, 9},       // name wanted, buffer too small
      {"Option12", 0, 1, 16, 0, 0, 9},
      {"Option12", 0, 7, 16, 3, 0, 0},      // unknown format
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    f.services.optionName = r.option;
    char name[16] = {};
    DWORD needed = 0;
    GPDIndexRequest request{};
    request.cbSize = sizeof(request);
    request.bSet = r.set;
    request.format = r.format;
    request.feature = "Halftone";
    request.cbBuffer = r.capacity;
    request.pcbNeeded = &needed;
    // For format 0, option is an in-out number preset to 77; for format 1 it carries the address
    // of the name buffer.
    request.option = r.format != 0 ? reinterpret_cast<ULONG_PTR>(name) : 77;
    int code = OemUniGPDIndexCallback(f.oem, &request);
    EXPECT_EQ(code, r.code) << "row " << i << " " << r.option;
    if (r.format == 0) {
      EXPECT_EQ(request.option, r.number) << "row " << i;
    }
    if (r.format == 1) {
      EXPECT_EQ(needed, r.needed) << "row " << i;
    }
    if (r.format == 1 && code == 0) {
      EXPECT_STREQ(name, r.option) << "row " << i;
    }
  }
  // A null context and null request give code 1.
  EXPECT_EQ(OemUniGPDIndexCallback(nullptr, nullptr), 1);
  GPDIndexRequest byItem{};
  byItem.cbSize = sizeof(byItem);
  // Selector 2 names the feature other than by keyword, which is refused with code 3.
  byItem.selector = 2;
  EXPECT_EQ(OemUniGPDIndexCallback(f.oem, &byItem), 3) << "only features named by keyword";
}

TEST(OptionCallback, BridgeReadsGpdOptionIntoTheProperty) {
  PluginFixture f(kKovz);
  f.PrepareDevMode();
  ASSERT_EQ(f.Enable(), S_OK);
  // The property read goes through Unidrv's GetDriverSetting, which counts its calls. "Option3"
  // becomes the zero-based value 2.
  f.services.optionName = "Option3";
  BYTE halftone = 0;
  EXPECT_EQ(f.oem->m_pPrinter->GetPropertyData(PIDX_bHalftoneType, &halftone, 0), 0);
  EXPECT_EQ(halftone, 2) << "option 3 is the zero-based value 2";
  EXPECT_GT(f.services.settingCalls, 0);
}

TEST(DriverVersion, TextBetweenUniAndTheFirstDotIsBounded) {
  // The version is the text between "UNI" and the next dot. It is empty when there is no "UNI", no
  // dot after it, nothing between them, or the first dot comes before "UNI". A long run is cut to
  // 19 characters.
  const struct {
    const char* path;
    const char* version;
  } rows[] = {
      {"C:\\drv\\KOVZUNI2.1.dll", "2"},
      {"C:\\drv\\KOVZUNI.dll", ""},
      {"C:\\drv.x\\KOVZUNI7.dll", ""},  // the first dot stands before "UNI"
      {"C:\\drv\\KOVZ.dll", ""},
      {"C:\\drv\\KOVZUNI_no_dot", ""},
      {"C:\\KOVZUNI0123456789012345678901234.dll", "0123456789012345678"},
      {"", ""},
  };
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(DriverVersionFromModulePath(rows[i].path), rows[i].version) << "row " << i;
  // A null path gives an empty version, like an empty one.
  EXPECT_EQ(DriverVersionFromModulePath(nullptr), "");
}

}  // namespace
