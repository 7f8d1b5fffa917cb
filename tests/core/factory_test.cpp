// How the factory finds a printer's model: the driver's dependent files, the
// ".lbpm" map file and its "PrinterMap" section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/printer/printer.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "tests/core/test_models.h"

namespace {

// kDriver is both the driver name that gets installed and the key looked up in the map body.
// kMapBody maps exactly that name to CORE-TEST(KOVZ) under PrinterMap. A row that reaches this
// body therefore expects the mapped key, and every other row expects the driver name back
// unchanged.
constexpr char16_t kDriver[] = u"Label Printer Driver";
constexpr char kMapBody[] = "[PrinterMap]\r\nLabel Printer Driver=CORE-TEST(KOVZ)\r\n";

// Builds the HKLM path of the Version-3 driver key for one environment.
// LongDependentFilesValueIsReadWhole overwrites "Dependent Files" under this path and still
// expects the mapped key, so this is the key the resolver reads.
std::u16string DriverKey(const std::u16string& environment) {
  return u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\" + environment +
         u"\\Drivers\\Version-3\\" + kDriver;
}

// Writes "Dependent Files" as raw bytes, so a test can store a list that is
// not terminated.
void WriteRawDependentFiles(const std::u16string& environment, const std::u16string& raw) {
  // An ASSERT failure inside this void helper returns only from the helper. The calling test goes
  // on and resolves against whatever value is stored.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, DriverKey(environment).c_str(), 0, nullptr, 0,
                            KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The byte count is the string's length times two, with no terminator added. The stored
  // REG_MULTI_SZ therefore ends exactly where `raw` ends, and callers append their own null
  // characters when they want a terminated list.
  ASSERT_EQ(RegSetValueExW(key, u"Dependent Files", 0, REG_MULTI_SZ,
                           reinterpret_cast<const BYTE*>(raw.data()),
                           static_cast<DWORD>(raw.size() * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Each entry is 19 + 1 + 4 = 24 characters plus a null, so 25 UTF-16 units or 50 bytes. For
// example, 60 entries give 3000 bytes.
std::u16string ManyFiles(std::size_t count) {
  std::u16string list;
  for (std::size_t i = 0; i < count; ++i) {
    // The letter cycles through A to Z by i % 26, so names repeat after 26 entries. Repeats do no
    // harm here because only the map file's entry is looked for.
    list += u"KOVZ_resource_file_" + std::u16string(1, u'A' + static_cast<char16_t>(i % 26)) + u".dat";
    list.push_back(u'\0');
  }
  return list;
}

// Row 2 shows that the ".lbpm" extension is matched case-sensitively, while row 6 shows that the
// section and key are matched ignoring case. Rows 3 and 4 show that a map lacking either falls
// back to the driver name. Row 7 shows that only the first map file listed is consulted.
TEST(Factory, ModelKeyFromTheDriversMapFile) {
  struct Case {
    const char* what;
    std::vector<kov::DriverFile> files;  // empty: no driver key at all
    std::u16string expected;
  };
  const std::u16string mapped = u"CORE-TEST(KOVZ)";
  const Case cases[] = {
      /* 0*/ {"no driver key", {}, kDriver},
      /* 1*/ {"no map file", {{u"KOVZUNI.dll", "x"}, {u"model.gpd", "x"}}, kDriver},
      /* 2*/ {"capital extension", {{u"KOVZ.LBPM", kMapBody}}, kDriver},
      /* 3*/ {"map without section", {{u"KOVZ.lbpm", "[Other]\r\nLabel Printer Driver=X\r\n"}}, kDriver},
      /* 4*/ {"map without key", {{u"KOVZ.lbpm", "[PrinterMap]\r\nAnother Driver=X\r\n"}}, kDriver},
      /* 5*/ {"mapped", {{u"KOVZUNI.dll", "x"}, {u"KOVZ.lbpm", kMapBody}}, mapped},
      /* 6*/ {"section and key in other case", {{u"KOVZ.lbpm", "[printermap]\r\nlabel printer driver=CORE-TEST(KOVZ)\r\n"}}, mapped},
      /* 7*/ {"first map file wins", {{u"a.lbpm", kMapBody}, {u"b.lbpm", "[PrinterMap]\r\nLabel Printer Driver=X\r\n"}}, mapped},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // A fresh machine root per row, with the bitness cache cleared after it, keeps one row's
    // registry keys and one row's environment choice from reaching the next.
    kov::TestMachineRoot machine;
    ResetSystemBitnessCacheForTesting();
    if (!cases[i].files.empty()) {
      ASSERT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX64, kDriver, cases[i].files)) << "row " << i;
    }
    EXPECT_EQ(ResolveModelKey(kDriver), cases[i].expected) << "row " << i << ": " << cases[i].what;
  }
}

TEST(Factory, LongDependentFilesValueIsReadWhole) {
  // Far more than 1024 bytes of file names, the map file listed last.
  kov::TestMachineRoot machine;
  ResetSystemBitnessCacheForTesting();
  // The install supplies the map file itself. WriteRawDependentFiles then replaces only the list,
  // so the length of the list is the only thing this test varies.
  ASSERT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX64, kDriver, {{u"KOVZ.lbpm", kMapBody}}));
  std::u16string list = ManyFiles(60) + u"KOVZ.lbpm";
  list.push_back(u'\0');
  list.push_back(u'\0');
  // 60 entries of 25 units plus "KOVZ.lbpm" and two nulls gives 1511 units, or 3022 bytes, well
  // above 2048.
  ASSERT_GT(list.size() * 2, 2048u);
  WriteRawDependentFiles(kov::kEnvironmentX64, list);
  EXPECT_EQ(ResolveModelKey(kDriver), u"CORE-TEST(KOVZ)");
}

TEST(Factory, UnterminatedDependentFilesStopsAtTheValuesEnd) {
  kov::TestMachineRoot machine;
  ResetSystemBitnessCacheForTesting();
  ASSERT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX64, kDriver, {{u"KOVZ.lbpm", kMapBody}}));
  // No trailing null follows "KOVZ.lbpm". The last name still counts as an entry, because it ends
  // where the value ends.
  WriteRawDependentFiles(kov::kEnvironmentX64, u"KOVZUNI.dll" + std::u16string(1, u'\0') + u"KOVZ.lbpm");
  EXPECT_EQ(ResolveModelKey(kDriver), u"CORE-TEST(KOVZ)");
  // Cut inside the last name: no entry ends in ".lbpm", nothing past the end is read.
  WriteRawDependentFiles(kov::kEnvironmentX64, u"KOVZUNI.dll" + std::u16string(1, u'\0') + u"KOVZ.lb");
  EXPECT_EQ(ResolveModelKey(kDriver), kDriver);
}

// Rows with architecture 9 or 6 resolve in the x64 environment. With architecture 0, only the
// WOW64 flag decides between x64 and x86.
TEST(Factory, EnvironmentFollowsTheMachinesArchitecture) {
  struct Case {
    WORD architecture;
    bool wow64;
    const char16_t* environment;
  };
  const Case cases[] = {
      /* 0*/ {9, false, kov::kEnvironmentX64},
      /* 1*/ {6, false, kov::kEnvironmentX64},
      /* 2*/ {0, true, kov::kEnvironmentX64},  // a 32-bit process on 64-bit Windows
      /* 3*/ {0, false, kov::kEnvironmentX86},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    kov::MachineSettings settings;
    settings.processorArchitecture = cases[i].architecture;
    settings.wow64 = cases[i].wow64;
    kov::TestMachineRoot machine(settings);
    ResetSystemBitnessCacheForTesting();
    // The same driver in both environments; only the right one maps.
    const bool x64 = std::u16string(cases[i].environment) == kov::kEnvironmentX64;
    ASSERT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX64, kDriver,
                                       {{u"KOVZ.lbpm", x64 ? kMapBody : "[PrinterMap]\r\n"}}));
    ASSERT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX86, kDriver,
                                       {{u"KOVZ.lbpm", x64 ? "[PrinterMap]\r\n" : kMapBody}}));
    EXPECT_EQ(ResolveModelKey(kDriver), u"CORE-TEST(KOVZ)") << "row " << i;
  }
  // Cleared again after the loop so the last row's cached bitness does not carry into later tests.
  ResetSystemBitnessCacheForTesting();
}

// Architecture 9 resolves as x64 in the previous test's row 0. Here the WOW64 query fails, and the
// map is installed only under x86, so getting the mapped key shows that the failure selects the
// x86 environment.
TEST(Factory, FailingWow64QueryCountsAs32Bit) {
  kov::MachineSettings settings;
  settings.processorArchitecture = 9;
  settings.isWow64ProcessFails = true;
  kov::TestMachineRoot machine(settings);
  ResetSystemBitnessCacheForTesting();
  ASSERT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX86, kDriver, {{u"KOVZ.lbpm", kMapBody}}));
  EXPECT_EQ(ResolveModelKey(kDriver), u"CORE-TEST(KOVZ)");
  ResetSystemBitnessCacheForTesting();
}

TEST(Factory, MappedModelIsCreated) {
  kov::TestMachineRoot machine;
  ResetSystemBitnessCacheForTesting();
  ASSERT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX64, kDriver, {{u"KOVZ.lbpm", kMapBody}}));
  ASSERT_TRUE(kov::AddTestPrinter(u"Shipping", kDriver, u"USB001", {}));
  // The driver name reaches the mapped registration through the map file, so the model created is
  // a real one, not the null model.
  CPrinter* printer = GetPrinterHandle(u"Shipping", kDriver);
  EXPECT_FALSE(printer->Impl()->IsNull());
  EXPECT_EQ(DeletePrinterHandle(printer), 0);
}

// A model whose creator cannot allocate it (creators answer null then)
// gives the printer the null model, never a null one.
CPrinterImplBase* FailingCreator() { return nullptr; }
// A namespace-scope registrar runs during static initialization, so the key is registered before
// any test runs.
CPrinterRegistrar g_failingModel(u"CORE-TEST-NOMEM(KOVZ)", &FailingCreator);

TEST(Factory, ModelThatCannotBeAllocatedGivesTheNullModel) {
  kov::TestMachineRoot machine;
  ResetSystemBitnessCacheForTesting();
  const std::u16string driver = u"CORE-TEST-NOMEM(KOVZ)";
  // No dependent files means there is no map file, so the resolver returns the driver name
  // unchanged (as in row 1 of the first test). That name is the registration key above.
  ASSERT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX64, driver.c_str(), {}));
  ASSERT_TRUE(kov::AddTestPrinter(u"Starved", driver.c_str(), u"USB001", {}));
  CPrinter* printer = GetPrinterHandle(u"Starved", driver.c_str());
  ASSERT_NE(printer, nullptr);
  // Checked before IsNull is called on it, so a null model pointer stops the test instead of being
  // dereferenced.
  ASSERT_NE(printer->Impl(), nullptr);
  EXPECT_TRUE(printer->Impl()->IsNull());
  EXPECT_EQ(DeletePrinterHandle(printer), 0);
}

}  // namespace
