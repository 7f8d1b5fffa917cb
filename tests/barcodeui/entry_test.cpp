// The UI plug-in's COM entry: class factory, GetInfo, the colour profile,
// the standard pages, the printer binding and the shell-host test.
#include <gtest/gtest.h>

#include <cstring>

#include "barcode/barcodeui/oem_ui.h"
#include "barcode/barcodeui/ui_app.h"
#include "platform/kernel/actctx.h"
#include "platform/kernel/files.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/process.h"
#include "tests/barcodeui/ui_fixture.h"

// Declares the module's exported COM entry points so the tests can call them directly, as a loader
// would after finding them by name.
extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
extern "C" HRESULT DllCanUnloadNow();

namespace {

// Each row gives a GetInfo mode, a buffer size, whether a buffer is passed, and the expected
// HRESULT, last error, needed count and buffer contents.
TEST(UIEntry, GetInfoAnswersByMode) {
  kov::TestMachineRoot root;
  COemUI* ui = ui_test::UIFixture::NewObject();
  struct Row {
    DWORD mode;
    DWORD size;
    bool buffer;
    HRESULT hr;
    DWORD error;
    DWORD needed;
    DWORD value;
  };
  // Failing rows expect the value to stay at the 0xEEEEEEEE seed, so nothing is written on
  // failure. Unsupported or unknown modes leave needed at 99. A short or missing buffer still
  // reports 4 needed.
  const Row rows[] = {
      /* 0*/ {OEMGI_GETSIGNATURE, 4, true, S_OK, 0, 4, 0x54415652},
      /* 1*/ {OEMGI_GETVERSION, 4, true, S_OK, 0, 4, 1},
      /* 2*/ {OEMGI_GETREQUESTEDHELPERINTERFACES, 4, true, S_OK, 0, 4, 1},
      /* 3*/ {OEMGI_GETPUBLISHERINFO, 4, true, E_FAIL, ERROR_NOT_SUPPORTED, 0, 0xEEEEEEEE},
      /* 4*/ {OEMGI_GETINTERFACEVERSION, 4, true, E_FAIL, ERROR_INVALID_PARAMETER, 99, 0xEEEEEEEE},
      /* 5*/ {OEMGI_GETSIGNATURE, 3, true, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4, 0xEEEEEEEE},
      /* 6*/ {OEMGI_GETVERSION, 4, false, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4, 0xEEEEEEEE},
      /* 7*/ {0, 4, true, E_FAIL, ERROR_INVALID_PARAMETER, 99, 0xEEEEEEEE},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    // Both outputs are seeded fresh for each row so that a value left by the previous row cannot
    // pass as this row's answer.
    DWORD value = 0xEEEEEEEE, needed = 99;
    // Clearing the last error first lets rows that expect 0 show that success sets no error.
    SetLastError(0);
    EXPECT_EQ(ui->GetInfo(r.mode, r.buffer ? &value : nullptr, r.size, &needed), r.hr) << "row " << i;
    EXPECT_EQ(GetLastError(), r.error) << "row " << i;
    EXPECT_EQ(needed, r.needed) << "row " << i;
    EXPECT_EQ(value, r.value) << "row " << i;
  }
  SetLastError(0);
  // Even with a valid mode and buffer, leaving out the needed pointer fails with
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(ui->GetInfo(OEMGI_GETSIGNATURE, nullptr, 4, nullptr), E_FAIL);  // no needed pointer
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ui->Release();
}

// Sizes are in bytes and come back as 32 on success or a short buffer. An unknown mode fails but
// leaves the caller's size and the last error untouched.
TEST(UIEntry, QueryColorProfileNamesOneProfileOf32Bytes) {
  kov::TestMachineRoot root;
  COemUI* ui = ui_test::UIFixture::NewObject();
  struct Row {
    ULONG mode;
    bool buffer;
    ULONG size;
    HRESULT hr;
    ULONG sizeAfter;
    DWORD error;
  };
  const Row rows[] = {
      /* 0*/ {QCP_DEVICEPROFILE, true, 32, S_OK, 32, 0},
      /* 1*/ {QCP_DEVICEPROFILE, true, 64, S_OK, 32, 0},
      /* 2*/ {QCP_DEVICEPROFILE, true, 30, E_FAIL, 32, ERROR_INSUFFICIENT_BUFFER},
      /* 3*/ {QCP_DEVICEPROFILE, false, 64, E_FAIL, 32, ERROR_INSUFFICIENT_BUFFER},
      /* 4*/ {1, true, 64, E_FAIL, 64, 0},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    // The 32-WCHAR buffer holds 64 bytes, so the row that offers 64 bytes states its real
    // capacity.
    WCHAR buffer[32] = {};
    ULONG size = r.size;
    FLONG flags = 0;
    SetLastError(0);
    EXPECT_EQ(ui->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, r.mode, r.buffer ? buffer : nullptr,
                                    &size, &flags),
              r.hr)
        << "row " << i;
    EXPECT_EQ(size, r.sizeAfter) << "row " << i;
    EXPECT_EQ(GetLastError(), r.error) << "row " << i;
    // Only successful rows check the name and flags, since a failing call makes no promise about
    // them.
    if (r.hr == S_OK) {
      EXPECT_EQ(std::u16string(buffer), u"OEMPROFILE.icm") << "row " << i;
      EXPECT_EQ(flags, QCP_PROFILEDISK) << "row " << i;
    }
  }
  ui->Release();
}

// Publishing only the UI services keeps E_NOTIMPL. Once the core helper is published, the document
// and printer pages answer S_OK, and any other mode stays E_NOTIMPL.
TEST(UIEntry, HideStandardUIOnlyWithTheCoreHelper) {
  ui_test::UIFixture f;
  EXPECT_EQ(f.ui->HideStandardUI(OEMCUIP_DOCPROP), E_NOTIMPL);
  EXPECT_EQ(f.Publish(false, true), S_OK);  // the UI services alone
  EXPECT_EQ(f.ui->HideStandardUI(OEMCUIP_DOCPROP), E_NOTIMPL);
  EXPECT_EQ(f.Publish(true, true), S_OK);
  EXPECT_EQ(f.ui->HideStandardUI(OEMCUIP_DOCPROP), S_OK);
  EXPECT_EQ(f.ui->HideStandardUI(OEMCUIP_PRNPROP), S_OK);
  EXPECT_EQ(f.ui->HideStandardUI(3), E_NOTIMPL);
  // Published once, held once: the references come back with the object.
  EXPECT_EQ(f.core.m_refs, 2u);
  // Clearing f.ui stops the fixture's destructor from releasing the object a second time.
  f.ui->Release();
  f.ui = nullptr;
  // The core helper drops to the fixture's own single reference. The UI helper, published twice,
  // ends at 1 as well, so republishing leaked no reference.
  EXPECT_EQ(f.core.m_refs, 1u);
  EXPECT_EQ(f.uiHelper.m_refs, 1u);
}

// With neither helper published, both this publish and a null interface are refused.
TEST(UIEntry, PublishWithoutEitherHelperFails) {
  ui_test::UIFixture f;
  EXPECT_EQ(f.Publish(false, false), E_FAIL);
  EXPECT_EQ(f.ui->PublishDriverInterface(nullptr), E_FAIL);
}

TEST(UIEntry, ClassFactoryServesOnlyTheUIClass) {
  kov::TestMachineRoot root;
  void* object = nullptr;
  // A class other than the UI class is refused, and the out pointer is set to null rather than
  // left as it was.
  EXPECT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(DllGetClassObject(CLSID_OEMUI, IID_IClassFactory, nullptr), E_POINTER);
  ASSERT_EQ(DllGetClassObject(CLSID_OEMUI, IID_IClassFactory, &object), S_OK);
  auto* factory = static_cast<IClassFactory*>(object);
  void* ui = nullptr;
  // Checks run in this order: an unknown interface gives E_NOINTERFACE, and a non-null outer
  // unknown gives CLASS_E_NOAGGREGATION.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni3, &ui), E_NOINTERFACE);
  EXPECT_EQ(factory->CreateInstance(factory, IID_IPrintOemUI2, &ui), CLASS_E_NOAGGREGATION);
  // The live factory does not by itself keep the module loaded; only objects and server locks
  // count.
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &ui), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // an object lives
  static_cast<IUnknown*>(ui)->Release();
  // A server lock holds the module even after every object is released.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // a lock is held
  factory->LockServer(FALSE);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  factory->Release();
}

// The printer name is cut to its first 32 characters when it is stored.
TEST(UIEntry, BindPrinterKeepsTheFirst32CharactersOfTheName) {
  const std::u16string longName = u"A label printer with a name of more than 32 characters";
  ui_test::UIFixture f(u"TLX-R102(KOVZ)", longName);
  f.ui->BindPrinter(f.printer);
  ASSERT_NE(f.ui->m_pPrinter, nullptr);
  EXPECT_EQ(std::u16string(f.ui->m_szPrinterName), longName.substr(0, 32));
  EXPECT_EQ(f.ui->m_hPrinter, f.printer);
  // A later handle changes nothing.
  CPrinter* bound = f.ui->m_pPrinter;
  // Once a printer object exists, further BindPrinter calls leave the object and the handle as
  // they are.
  f.ui->BindPrinter(nullptr);
  EXPECT_EQ(f.ui->m_pPrinter, bound);
  EXPECT_EQ(f.ui->m_hPrinter, f.printer);
}

// A failed bind stores nothing, so the next call with a valid handle binds again.
TEST(UIEntry, BindPrinterTriesAgainAfterAFailure) {
  ui_test::UIFixture f;
  f.ui->BindPrinter(nullptr);  // the spooler refuses: nothing is made
  EXPECT_EQ(f.ui->m_pPrinter, nullptr);
  f.ui->BindPrinter(f.printer);
  EXPECT_NE(f.ui->m_pPrinter, nullptr);
}

// The match uses the current process's executable name without regard to case. It must be exact,
// so a name with a suffix does not count.
TEST(UIEntry, ShellHostIsTheProcessNamedLikeTheShell) {
  ui_test::UIFixture f;
  struct Row {
    const char* exe;
    bool shell;
  };
  const Row rows[] = {{"explorer.exe", true}, {"RUNDLL32.EXE", true}, {"PrintUI.exe", true},
                      {"winword.exe", false}, {"explorer.exe.bak", false}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    kov::SetCurrentProcess(rows[i].exe, 4242);
    EXPECT_EQ(f.ui->IsShellHost(), rows[i].shell) << "row " << i;
  }
  // Another process of that name does not make this one the shell.
  kov::SetCurrentProcess("winword.exe", 4242);
  // A second process named like the shell exists on the machine, yet only the current process is
  // looked at.
  ASSERT_TRUE(kov::AddMachineProcess("explorer.exe", 1000));
  EXPECT_FALSE(f.ui->IsShellHost());
  // Restores the real current process so that later tests are not affected.
  kov::ResetCurrentProcess();
}

}  // namespace

namespace {

// The application object makes its activation context from the module's own
// file; where the system lacks the function it keeps none (-1).
TEST(UIApp, ActivationContextFromTheModuleOrNone) {
  kov::TestMachineRoot root;
  {
    CUIApp app;
    EXPECT_FALSE(app.ModulePath().empty());
    // The module path must be known and a real activation context must exist before its settings
    // can be queried.
    ASSERT_NE(app.ActivationContext(), INVALID_HANDLE_VALUE);
    // Made from the module's own manifest resource, with what it asks for.
    kov::ActivationContextInfo info;
    ASSERT_TRUE(kov::QueryActivationContextInfo(app.ActivationContext(), &info));
    EXPECT_EQ(info.commonControlsVersion, "6.0.0.0");
    EXPECT_EQ(info.dpiAware, "True/PM");
    EXPECT_EQ(info.dpiAwareness, "PerMonitorV2");
  }
  // Hiding CreateActCtxW from kernel32 makes a new CUIApp keep INVALID_HANDLE_VALUE instead of
  // failing.
  kov::SetSystemExportPresent("kernel32.dll", "CreateActCtxW", false);
  {
    CUIApp app;
    EXPECT_EQ(app.ActivationContext(), INVALID_HANDLE_VALUE);
  }
  // Restores the system modules so that later tests see CreateActCtxW again.
  kov::ResetSystemModules();
}

}  // namespace
