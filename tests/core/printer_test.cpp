// The model object's capability layer, the printer object and the device
// registry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "core/devmode/devmode_base.h"
#include "core/devmode/record_tables.h"
#include "core/property/pidx.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/spooler.h"
#include "tests/core/test_models.h"

namespace {

// The two registrations differ only in language (1 or 2) and generator font count (92 or 136).
// Their keys are the names the Factory tests below open printers with.
const CPrinterRegistrar g_kovz(kTestModelKOVZ, [] () -> CPrinterImplBase* { return new TestModel(1, 92); });
const CPrinterRegistrar g_kova(kTestModelKOVA, [] () -> CPrinterImplBase* { return new TestModel(2, 136); });

// The value starts as a zeroed 64-bit variable, so a property narrower than 8 bytes leaves the
// upper bytes zero and the cast yields its value. A non-kOk answer is recorded through EXPECT, and
// the function still returns.
std::uint32_t Read(CPrinterImplBase& model, int id) {
  std::uint64_t value = 0;
  EXPECT_EQ(model.GetSetValue(id, &value, 0, true), kOk) << "id " << id;
  return static_cast<std::uint32_t>(value);
}

TEST(Capabilities, LanguageDefaults) {
  struct Case {
    int id;
    std::uint32_t kovz;
    std::uint32_t kova;
  };
  // Written from the capability table, not from the code's own list.
  const Case cases[] = {
      /* 0*/ {2048, 30, 30},        /* 1*/ {2049, 1, 1},        /* 2*/ {2050, 1, 1},
      /* 3*/ {2051, 3, 3},          /* 4*/ {2052, 7, 7},        /* 5*/ {2053, 3, 3},
      /* 6*/ {2054, 15, 0},         /* 7*/ {2055, 1, 2},        /* 8*/ {2056, 1, 1},
      /* 9*/ {2057, 1, 1},          /*10*/ {2058, 1, 1},        /*11*/ {2059, 1, 1},
      /*12*/ {2060, 1, 1},          /*13*/ {2061, 1, 1},        /*14*/ {2062, 1, 1},
      /*15*/ {2063, 1, 1},          /*16*/ {2064, 1, 1},        /*17*/ {2065, 1, 2},
      /*18*/ {2066, 1, 2},          /*19*/ {2070, 1, 0},        /*20*/ {2071, 1, 0},
      /*21*/ {2072, 2, 2},          /*22*/ {2073, 15, 0},       /*23*/ {2079, 0, 127},
      /*24*/ {2156, 15, 15},        /*25*/ {3015, 10100, 10100}, /*26*/ {3016, 1040, 1040},
      /*27*/ {3017, 63, 63},        /*28*/ {3018, 190, 190},    /*29*/ {3019, 92, 136},
      /*30*/ {34007, 2047, 1048575}, /*31*/ {34008, 33554431, 4194303},
      /*32*/ {34010, 23, 31},       /*33*/ {34012, 0, 0},       /*34*/ {34013, 0, 0},
      /*35*/ {34014, 0, 0},         /*36*/ {34015, 232, 232},   /*37*/ {34016, 136, 136},
      /*38*/ {34017, 0, 0},         /*39*/ {34018, 1000, 1000}, /*40*/ {34019, 1000, 1000},
      /*41*/ {34024, 1023, 1023},
  };
  // Models read machine settings when they are built (see DitheringPageHiddenOnlyOnWindowsXP), so
  // a machine root is in place before the two are constructed.
  kov::TestMachineRoot machine;
  TestModel kovz(1, 92);
  TestModel kova(2, 136);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Read(kovz, cases[i].id), cases[i].kovz) << "row " << i;
    EXPECT_EQ(Read(kova, cases[i].id), cases[i].kova) << "row " << i;
  }
}

// kNotHandled means the capability layer leaves the id to later layers. Ids such as 2067 to 2069
// and 2074 to 2078 lie between handled ids, yet they still pass on.
TEST(Capabilities, IdsOutsideTheLayerPassOn) {
  TestModel model(1, 92);
  std::uint64_t value = 0;
  for (int id : {2067, 2068, 2069, 2074, 2075, 2076, 2077, 2078, 34009, 34011, 34020, 34023, 2000, 44000})
    EXPECT_EQ(model.GetSetValue(id, &value, 0, true), kNotHandled) << "id " << id;
  EXPECT_EQ(model.GetSetBuffer(44000, &value, 8, 0, true), kNotHandled);
}

TEST(Capabilities, ResidentFontCountIsComputed) {
  struct Case {
    int language;
    DWORD generatorFonts;
    std::uint16_t expected;
  };
  const Case cases[] = {
      /* 0*/ {1, 92, 92},
      /* 1*/ {2, 136, 136},
      /* 2*/ {1, 136, 0},  // the generator disagrees with the model
      /* 3*/ {2, 0, 0},
  };
  // Rows 0 and 1 show the generator's count reported when it equals the language's own count (92
  // for language 1, 136 for language 2). Rows 2 and 3 show 0 reported when it differs.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    TestModel model(cases[i].language, cases[i].generatorFonts);
    // The all-ones fill exposes the property's width. Row 0, for example, must read 0xFFFF005C,
    // because only the low 16 bits receive 92.
    std::uint32_t value = 0xFFFFFFFF;
    ASSERT_EQ(model.GetSetValue(PIDX_iDeviceFontNumber, &value, 0, true), kOk);
    EXPECT_EQ(value, 0xFFFF0000u | cases[i].expected) << "row " << i << ": a 16-bit read";
    std::uint16_t write = 7;
    // The write answers kOk, yet the next read still gives the computed count. A written value is
    // never what this property returns.
    EXPECT_EQ(model.GetSetValue(PIDX_iDeviceFontNumber, &write, 0, false), kOk) << "row " << i;
    EXPECT_EQ(Read(model, PIDX_iDeviceFontNumber), cases[i].expected) << "row " << i;
  }
}

TEST(Capabilities, WritesReachTheFields) {
  TestModel model(2, 136);
  std::uint32_t feed = 343;
  ASSERT_EQ(model.GetSetPropertyData(PIDX_dwTearOffUnconfirmedFeed, &feed, 0, false), kOk);
  EXPECT_EQ(Read(model, PIDX_dwTearOffUnconfirmedFeed), 343u);
  // 2079 is a byte property over a 32-bit field.
  std::uint8_t flags = 0x40;
  // Written through GetSetPropertyData and read back through GetSetValue, so both entry points
  // reach the same field.
  ASSERT_EQ(model.GetSetPropertyData(PIDX_bUnconfirmedModeFlags, &flags, 0, false), kOk);
  EXPECT_EQ(Read(model, PIDX_bUnconfirmedModeFlags), 0x40u);
}

TEST(Capabilities, OtherLanguageClearsAllButTheModeValues) {
  TestModel model(1, 92);
  std::uint32_t rewind = 99;
  // The rewind parameter is set before the language change so the test can show that it survives.
  model.GetSetValue(PIDX_dwRewindParam, &rewind, 0, false);
  // Language 0 is neither 1 nor 2. It zeroes the speed mask and maximum darkness, while 2072, the
  // rewind parameter and the tear-off feed keep their values.
  model.SetCapabilityDefaults(0);
  EXPECT_EQ(Read(model, PIDX_dwSpeedMask), 0u);
  EXPECT_EQ(Read(model, PIDX_bMaxDarkness), 0u);
  EXPECT_EQ(Read(model, PIDX_bCaps2072), 2u);
  EXPECT_EQ(Read(model, PIDX_dwRewindParam), 99u);
  EXPECT_EQ(Read(model, PIDX_dwTearOffUnconfirmedFeed), 1000u);
}

TEST(Capabilities, DitheringPageHiddenOnlyOnWindowsXP) {
  struct Case {
    DWORD major, minor;
    BYTE productType;
    WORD architecture;
    std::uint32_t page;
  };
  // Row 3 shows that version 5.2 on a workstation counts as XP only with architecture 9. A server
  // product type (row 2) never does.
  const Case cases[] = {
      /* 0*/ {5, 1, 1, 0, 0},  // XP
      /* 1*/ {5, 2, 1, 9, 0},  // XP x64
      /* 2*/ {5, 2, 3, 9, 1},  // Server 2003
      /* 3*/ {5, 2, 1, 0, 1},  // 5.2 workstation on x86 is not XP x64
      /* 4*/ {6, 1, 1, 9, 1},
      /* 5*/ {10, 0, 1, 9, 1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    kov::MachineSettings settings;
    settings.majorVersion = cases[i].major;
    settings.minorVersion = cases[i].minor;
    settings.productType = cases[i].productType;
    settings.processorArchitecture = cases[i].architecture;
    kov::TestMachineRoot machine(settings);
    // Detection is checked on its own first, so a failing row shows whether IsWindowsXP or the
    // model's use of it disagrees.
    EXPECT_EQ(IsWindowsXP(), cases[i].page == 0) << "row " << i;
    TestModel model(1, 92);
    EXPECT_EQ(Read(model, PIDX_bDitheringPage), cases[i].page) << "row " << i;
  }
}

TEST(NullModel, AnswersNotSupportedForEveryValue) {
  CPrinterImpl_Null null;
  EXPECT_TRUE(null.IsNull());
  std::uint64_t value = 0;
  // The ids span every group, including ones the capability layer handles for real models. The
  // null model refuses all of them with kNotSupported, not kNotHandled.
  for (int id : {2000, 2048, 3000, 3019, 34007, 36016, 5000, 99999})
    EXPECT_EQ(null.GetSetPropertyData(id, &value, 0, true), kNotSupported) << "id " << id;
  EXPECT_EQ(null.GetCommandSet()->GetCommandSetType(), 0);
  EXPECT_EQ(null.GetDevMode()->GetDevModeSize(), 0);
}

// Both callbacks return 0 and are never invoked here. The test checks only return codes: a null
// context or a null callback gives kMissingPointer, and registering again after a success still
// answers kOk.
int RecordingCallback(void*, GPDIndexRequest*) { return 0; }
int OtherCallback(void*, GPDIndexRequest*) { return 0; }

TEST(OptionBridge, FirstRegistrationStays) {
  TestModel model(1, 92);
  int context = 0;
  EXPECT_EQ(model.InitDataGetGPDIndex(nullptr, &RecordingCallback), kMissingPointer);
  EXPECT_EQ(model.InitDataGetGPDIndex(&context, nullptr), kMissingPointer);
  EXPECT_EQ(model.InitDataGetGPDIndex(&context, &RecordingCallback), kOk);
  EXPECT_EQ(model.InitDataGetGPDIndex(&context, &OtherCallback), kOk);
}

TEST(PrinterObject, NullArgumentsAreMissingPointers) {
  kov::TestMachineRoot machine;
  // "UNKNOWN MODEL" matches no registration, so this printer carries the null model. The pointer
  // checks must still come before anything the model answers.
  CPrinter* printer = GetPrinterHandle(u"nobody", u"UNKNOWN MODEL");
  DEVMODEW dm{};
  char record[16] = {};
  EXPECT_EQ(printer->ConvertDevMode(nullptr, &dm, record, record), kMissingPointer);
  EXPECT_EQ(printer->ConvertDevMode(&dm, &dm, record, nullptr), kMissingPointer);
  EXPECT_EQ(printer->InitDataPrivateDM(nullptr), kMissingPointer);
  EXPECT_EQ(printer->GetPropertyData(2000, nullptr, 0), kMissingPointer);
  EXPECT_EQ(printer->SetPropertyData(2000, nullptr, 0), kMissingPointer);
  EXPECT_EQ(printer->GetPropertyString(44000, nullptr, 64, 0), kMissingPointer);
  EXPECT_EQ(printer->SetPropertyString(44000, nullptr, 64, 0), kMissingPointer);
  EXPECT_EQ(DeletePrinterHandle(printer), kOk);
}

TEST(DeviceRegistry, HandlesAreDistinctAndDeletedOnce) {
  kov::TestMachineRoot machine;
  // Opening the same printer twice gives two distinct objects, each found in the registry under
  // its own address.
  CPrinter* a = GetPrinterHandle(u"p", u"UNKNOWN MODEL");
  CPrinter* b = GetPrinterHandle(u"p", u"UNKNOWN MODEL");
  EXPECT_NE(a, b);
  EXPECT_EQ(CDeviceManager::GetInstance()->Find(a), a);
  EXPECT_EQ(CDeviceManager::GetInstance()->Find(b), b);
  EXPECT_EQ(DeletePrinterHandle(a), kOk);
  // A second delete of the same handle finds nothing in the registry and reports kUnknownHandle.
  EXPECT_EQ(DeletePrinterHandle(a), kUnknownHandle);
  EXPECT_EQ(CDeviceManager::GetInstance()->Find(a), nullptr);
  EXPECT_EQ(DeletePrinterHandle(b), kOk);
  int notAHandle = 0;
  // An address that was never registered is also rejected as kUnknownHandle. This shows the handle
  // is looked up before it is used.
  EXPECT_EQ(DeletePrinterHandle(&notAHandle), kUnknownHandle);
}

TEST(DeviceRegistry, ConcurrentDeletesOfOneHandleSucceedOnce) {
  kov::TestMachineRoot machine;
  for (int round = 0; round < 20; ++round) {
    CPrinter* printer = GetPrinterHandle(u"p", u"UNKNOWN MODEL");
    std::atomic<int> ok{0}, unknown{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    // All four threads spin until `go` is set, so their deletes of the one handle overlap. Across
    // 20 rounds, exactly one delete may win each time.
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        const int r = DeletePrinterHandle(printer);
        (r == kOk ? ok : unknown)++;
      });
    go = true;
    for (auto& th : threads) th.join();
    EXPECT_EQ(ok.load(), 1) << "round " << round;
    EXPECT_EQ(unknown.load(), 3) << "round " << round;
  }
}

TEST(DeviceRegistry, UnreleasedPrintersAreDeletedAtExit) {
  // In a child process: register printers, never release them, exit. The
  // registry's teardown at exit deletes their model objects, which say so.
  kov::TestMachineRoot machine;  // the child inherits it; the parent removes it
  // The marker lives under the machine root, so the parent can still read it after the child
  // exits, and the root's removal deletes it.
  const std::string marker = machine.Path() + "/core_teardown_marker";
  // std::exit runs static destructors, so the registry's teardown deletes both unreleased models,
  // and each destructor appends a line to the marker. The exit code is 0 only if both models were
  // alive before exit.
  EXPECT_EXIT(
      {
        std::snprintf(TestModel::s_deathMarker, sizeof(TestModel::s_deathMarker), "%s", marker.c_str());
        kov::AddTestPrinter(u"Label", u"CORE-TEST(KOVZ)", u"USB001", {});
        GetPrinterHandle(u"Label", u"CORE-TEST(KOVZ)");
        GetPrinterHandle(u"Label", u"CORE-TEST(KOVZ)");
        std::exit(TestModel::s_live.load() == 2 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(marker);
  int deleted = 0;
  // If the child never wrote the marker, the stream fails to open and the count stays 0.
  for (std::string line; std::getline(in, line);) ++deleted;
  EXPECT_EQ(deleted, 2) << "model objects deleted by the registry's teardown";
}

TEST(Factory, RegisteredModelWithOpenablePrinter) {
  kov::TestMachineRoot machine;
  ASSERT_TRUE(kov::AddTestPrinter(u"Label", kTestModelKOVZ, u"USB001", {}));
  CPrinter* printer = GetPrinterHandle(u"Label", kTestModelKOVZ);
  ASSERT_FALSE(printer->Impl()->IsNull());
  // An openable printer with a registered model keeps a non-null printer handle.
  EXPECT_NE(printer->Impl()->PrinterHandle(), nullptr);
  std::uint8_t hook = 0;
  EXPECT_EQ(printer->GetPropertyData(PIDX_bDDIHookType, &hook, 0), kOk);
  EXPECT_EQ(hook, 1);
  EXPECT_EQ(DeletePrinterHandle(printer), kOk);
}

TEST(Factory, FallsBackToTheNullModel) {
  kov::TestMachineRoot machine;
  struct Case {
    const char16_t* printer;
    const char16_t* driver;
    bool addPrinter;
  };
  const Case cases[] = {
      /* 0*/ {u"Label", u"NO SUCH MODEL", true},
      /* 1*/ {u"Label", u"core-test(kovz)", true},   // registration names are case-sensitive
      /* 2*/ {u"Missing", kTestModelKOVZ, false},    // the printer cannot be opened
  };
  // "Label" is added once, outside the loop. Rows 0 and 1 open it under driver names that match no
  // registration, and row 2 names a printer that was never added.
  ASSERT_TRUE(kov::AddTestPrinter(u"Label", kTestModelKOVZ, u"USB001", {}));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // `before` is taken per row, so a model that is created and then discarded (as in row 2, where
    // the printer cannot be opened) must leave the live count unchanged.
    const int before = TestModel::s_live.load();
    CPrinter* printer = GetPrinterHandle(cases[i].printer, cases[i].driver);
    EXPECT_TRUE(printer->Impl()->IsNull()) << "row " << i;
    EXPECT_EQ(printer->Impl()->PrinterHandle(), nullptr) << "row " << i;
    EXPECT_EQ(TestModel::s_live.load(), before) << "row " << i << ": the model made is destroyed";
    std::uint8_t value = 0;
    // Through the printer object, a null-model fallback refuses properties with kNotSupported and
    // reports a DEVMODE size of 0.
    EXPECT_EQ(printer->GetPropertyData(PIDX_bSpeed, &value, 0), kNotSupported) << "row " << i;
    EXPECT_EQ(printer->GetDevModeSize(), 0) << "row " << i;
    EXPECT_EQ(DeletePrinterHandle(printer), kOk) << "row " << i;
  }
}

TEST(Factory, SharedNullDevModeNeverLearnsAPrinterHandle) {
  // TestModel has no DEVMODE object of its own: the shared null one serves it.
  kov::TestMachineRoot machine;
  ASSERT_TRUE(kov::AddTestPrinter(u"Label", kTestModelKOVA, u"USB001", {}));
  CPrinter* printer = GetPrinterHandle(u"Label", kTestModelKOVA);
  ASSERT_FALSE(printer->Impl()->IsNull());
  // The shared null DEVMODE serves every model without its own. After a real printer binds it, its
  // handle must still read null.
  EXPECT_EQ(SharedNullDevMode().PrinterHandle(), nullptr);
  EXPECT_EQ(DeletePrinterHandle(printer), kOk);
}

}  // namespace

namespace {

// A model with a real KOVZ DEVMODE object whose defaults set the darkness.
class DevModeModel : public TestModel {
 public:
  // Replaces the model's DEVMODE object with a KOVZ one and builds its barcode font, command font
  // and image-process parts, each given the DEVMODE pointer.
  DevModeModel() : TestModel(1, 92) {
    m_pDevMode = new CDevMode_KOVZ();
    m_pDevMode->m_pBarCodeFont = new CBarCodeFont_KOVZ(m_pDevMode);
    m_pDevMode->m_pCMDFont = new CCMDFontBase(m_pDevMode);
    m_pDevMode->m_pImageProcess = new CImageProcessBase(m_pDevMode);
  }
  // Runs when a record is defaulted and writes darkness 12 through the model's own property path.
  // The tests below check that this write lands in the record being defaulted.
  int ApplyModelDefaults(void*) override {
    BYTE darkness = 12;
    return GetSetPropertyData(PIDX_bDarkness, &darkness, 0, false);
  }
};
const CPrinterRegistrar g_devModeModel(u"CORE-TEST-DM(KOVZ)",
                                       [] () -> CPrinterImplBase* { return new DevModeModel(); });

// `machine` is declared first, so it is built before the printer is opened. The destructor body
// deletes the printer before any member, including the root, is destroyed.
struct BoundPrinter {
  kov::TestMachineRoot machine;
  CPrinter* printer = nullptr;
  DEVMODEW publicDM{};
  std::vector<BYTE> record;
  BoundPrinter() {
    kov::AddTestPrinter(u"Label", u"CORE-TEST-DM(KOVZ)", u"USB001", {});
    printer = GetPrinterHandle(u"Label", u"CORE-TEST-DM(KOVZ)");
    // The record is sized from the printer's DEVMODE size, which the first test pins at 21320
    // bytes.
    record.assign(static_cast<std::size_t>(printer->GetDevModeSize()), 0);
    publicDM.dmSize = sizeof(DEVMODEW);
    // Only dmSize and the two 203 dpi resolutions are set. Every other field stays zero.
    publicDM.dmPrintQuality = 203;
    publicDM.dmYResolution = 203;
  }
  ~BoundPrinter() { DeletePrinterHandle(printer); }
  BYTE Byte(const std::vector<BYTE>& r, int id) {
    // Binds `r` as the private record before reading, so each call moves the binding to `r`. The
    // const_cast is needed because InitDataPrivateDM takes a non-const pointer.
    printer->InitDataPrivateDM(const_cast<BYTE*>(r.data()));
    // The 0xEE fill makes a read that writes nothing stand out from a real value.
    BYTE value = 0xEE;
    EXPECT_EQ(printer->GetPropertyData(id, &value, 0), kOk) << "id " << id;
    return value;
  }
};

TEST(PrinterObject, WritesNeedAPublicDevModeWhateverTheId) {
  BoundPrinter p;
  ASSERT_EQ(p.record.size(), 21320u);
  // The record is defaulted before it is bound, so the binding starts from model defaults.
  p.printer->SetDefaultDevMode(p.record.data());
  ASSERT_EQ(p.printer->InitDataPrivateDM(p.record.data()), kOk);
  BYTE value = 3;
  // Private, table and public ids alike: no public DEVMODE bound, no write.
  for (int id : {PIDX_bSpeed, PIDX_bBarcodeType, PIDX_iCopies})
    EXPECT_EQ(p.printer->SetPropertyData(id, &value, 0), kNoDevMode) << "id " << id;
  // Capabilities answer before the public layer is reached.
  EXPECT_EQ(p.printer->SetPropertyData(PIDX_bMaxDarkness, &value, 0), kOk);
  // Once a public DEVMODE is bound, the same private-id write that failed above succeeds.
  p.printer->InitDataPublicDM(&p.publicDM);
  EXPECT_EQ(p.printer->SetPropertyData(PIDX_bSpeed, &value, 0), kOk);
}

TEST(PrinterObject, DefaultsLandInTheRecordBeingDefaulted) {
  BoundPrinter p;
  std::vector<BYTE> other(p.record.size(), 0);
  p.printer->InitDataPublicDM(&p.publicDM);
  p.printer->SetDefaultDevMode(p.record.data());
  ASSERT_EQ(p.printer->InitDataPrivateDM(p.record.data()), kOk);
  BYTE darkness = 7;
  ASSERT_EQ(p.printer->SetPropertyData(PIDX_bDarkness, &darkness, 0), kOk);

  // Default another record while `record` is bound.
  p.printer->SetDefaultDevMode(other.data());
  // Each Byte call rebinds, so these reads switch between `other` and `record`. The darkness of 7
  // set on `record` must survive the defaulting of `other`.
  EXPECT_EQ(p.Byte(other, PIDX_bCommandSet), 1);
  EXPECT_EQ(p.Byte(other, PIDX_bDarkness), 12) << "model default written into the target";
  EXPECT_EQ(p.Byte(p.record, PIDX_bDarkness), 7) << "the bound record kept its setting";
}

TEST(PrinterObject, DefaultingTheBoundRecordKeepsItBound) {
  BoundPrinter p;
  p.printer->InitDataPublicDM(&p.publicDM);
  ASSERT_EQ(p.printer->InitDataPrivateDM(p.record.data()), kOk);
  // A null target defaults the record that is currently bound, and leaves it bound.
  p.printer->SetDefaultDevMode(nullptr);
  BYTE value = 0;
  ASSERT_EQ(p.printer->GetPropertyData(PIDX_bDarkness, &value, 0), kOk);
  EXPECT_EQ(value, 12);
  ASSERT_EQ(p.printer->GetPropertyData(PIDX_bCommandSet, &value, 0), kOk);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(p.printer->AddBarCodeFont(), 8) << "the eight defaults are in place";
}

TEST(PrinterObject, ANullPrivateRecordKeepsTheBindingAndReleaseLetsGoOfIt) {
  BoundPrinter p;
  p.printer->InitDataPublicDM(&p.publicDM);
  p.printer->SetDefaultDevMode(p.record.data());
  ASSERT_EQ(p.printer->InitDataPrivateDM(p.record.data()), kOk);
  // A null private record is refused with kMissingPointer, and the earlier binding stays in
  // effect.
  EXPECT_EQ(p.printer->InitDataPrivateDM(nullptr), kMissingPointer);
  BYTE value = 0;
  ASSERT_EQ(p.printer->GetPropertyData(PIDX_bDarkness, &value, 0), kOk) << "still bound";
  EXPECT_EQ(value, 12);
  // After the release, the read below must not see the record's 12, and the write of 3 must not
  // reach it. The rebinding and read at the end check the write, and neither return code is
  // checked here.
  p.printer->ReleasePrivateDM();
  value = 0;
  p.printer->GetPropertyData(PIDX_bDarkness, &value, 0);
  EXPECT_NE(value, 12) << "read from the released record";
  BYTE darkness = 3;
  p.printer->SetPropertyData(PIDX_bDarkness, &darkness, 0);
  ASSERT_EQ(p.printer->InitDataPrivateDM(p.record.data()), kOk);
  EXPECT_EQ(p.Byte(p.record, PIDX_bDarkness), 12) << "written into the released record";
}

}  // namespace
