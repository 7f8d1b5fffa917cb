// Sibling library bindings: found by full path in the driver folder of the
// process's architecture, all exports or none, tried once.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "barcode/barcodeuni/global_dll.h"
#include "barcode/common/driver_dll_path.h"
#include "barcode/common/global_dll_rastrum.h"
#include "platform/kernel/machine.h"

namespace {

// Copies a built library into the root's driver folder for one architecture folder.
// overwrite_existing lets a later Install replace an earlier file, as the partial and full Gaugor
// builds do.
void Install(const kov::TestMachineRoot& root, const char* folder, const char* name,
             const std::string& from) {
  std::string target =
      root.Host(std::string("C:\\Windows\\system32\\spool\\drivers\\") + folder + "\\3\\" + name);
  std::filesystem::copy_file(from, target, std::filesystem::copy_options::overwrite_existing);
}

// Each row gives an architecture code and a WOW64 flag; codes 9 and 6 lead to x64 and 0 leads to
// w32x86.
TEST(Loaders, PathFollowsTheProcessArchitecture) {
  const struct {
    WORD architecture;
    bool wow64;
    const char* path;
  } rows[] = {
      {9, false, "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\Zipwell.dll"},
      {6, false, "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\Zipwell.dll"},
      {0, false, "C:\\Windows\\system32\\spool\\drivers\\w32x86\\3\\Zipwell.dll"},
      // A 32-bit process on 64-bit Windows reports x86 and takes the 32-bit builds.
      {9, true, "C:\\Windows\\system32\\spool\\drivers\\w32x86\\3\\Zipwell.dll"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    kov::MachineSettings settings;
    settings.processorArchitecture = rows[i].architecture;
    settings.wow64 = rows[i].wow64;
    // A fresh root per row; DriverFolderLibraryPath reads the settings of the root that is
    // current.
    kov::TestMachineRoot root(settings);
    EXPECT_EQ(DriverFolderLibraryPath("Zipwell.dll"), rows[i].path) << "row " << i;
  }
}

TEST(Loaders, MissingLibraryLeavesEveryPointerNull) {
  kov::TestMachineRoot root;
  // Nothing is installed, so construction finds no file and every function pointer stays null.
  CGlobalDLL_UniZipwell zipwell;
  EXPECT_FALSE(zipwell.IsLoaded());
  EXPECT_EQ(zipwell.m_pfnGRFZipwell, nullptr);
  EXPECT_EQ(zipwell.m_pfnQTU64Compress, nullptr);
  CGlobalDLL_Strimo strimo;
  EXPECT_EQ(strimo.m_pfnStrimo, nullptr);
  CGLOBALDLL_QREncode vorne;
  EXPECT_EQ(vorne.m_pfnQREncodeWidth, nullptr);
}

TEST(Loaders, LibraryLackingOneExportIsNotKept) {
  kov::TestMachineRoot root;
  Install(root, "x64", "Gaugor.dll", TEST_GAUGOR_PARTIAL);
  CGLOBALDLL_KOVA2DBarcodeEncSize partial;
  // One export is absent, so none is kept, not even the ones present in the file.
  EXPECT_FALSE(partial.IsLoaded());
  EXPECT_EQ(partial.m_pfnPDF417EncodeWidthHeight, nullptr);
  EXPECT_EQ(partial.m_pfnQREncodeWidth, nullptr);
  EXPECT_EQ(partial.m_pfnMaxiCodeEncodeWidthHeight, nullptr);

  Install(root, "x64", "Gaugor.dll", TEST_GAUGOR_FULL);
  CGLOBALDLL_KOVA2DBarcodeEncSize full;
  EXPECT_TRUE(full.IsLoaded());
  ASSERT_NE(full.m_pfnMaxiCodeEncodeWidthHeight, nullptr);
  SymbolSizeOutRec size{};
  // Calls through the bound pointer; the result 0 and the width 3 are what the full test library
  // answers for 203.
  EXPECT_EQ(full.m_pfnMaxiCodeEncodeWidthHeight(203, &size), 0);
  EXPECT_EQ(size.iWidth, 3);
}

TEST(Loaders, ThirtyTwoBitProcessUsesTheX86Folder) {
  kov::MachineSettings settings;
  settings.processorArchitecture = 0;
  kov::TestMachineRoot root(settings);
  Install(root, "x64", "Zipwell.dll", TEST_ZIPWELL);
  // A temporary instance is enough: it looks only in w32x86 and finds nothing there.
  EXPECT_FALSE(CGlobalDLL_UniZipwell().IsLoaded()) << "the 64-bit folder is not looked at";
  Install(root, "w32x86", "Zipwell.dll", TEST_ZIPWELL);
  CGlobalDLL_UniZipwell zipwell;
  EXPECT_TRUE(zipwell.IsLoaded());
  EXPECT_NE(zipwell.m_pfnGRFZipwell, nullptr);
  EXPECT_NE(zipwell.m_pfnQTU64Compress, nullptr);
}

TEST(Loaders, ImageLibraryBindsItsThreeExports) {
  std::string built = std::string(KOV_RUNTIME_DIR) + "/Rastrum.dll";
  if (!std::filesystem::exists(built)) GTEST_SKIP() << "Rastrum.dll not built";
  kov::TestMachineRoot root;
  Install(root, "x64", "Rastrum.dll", built);
  CGlobalDLL_Rastrum rastrum;
  EXPECT_NE(rastrum.m_pfnImageProcess, nullptr);
  EXPECT_NE(rastrum.m_pfnImageDataDestroy, nullptr);
  EXPECT_NE(rastrum.m_pfnImageResize, nullptr);
}

TEST(Loaders, ConcurrentFirstUseMakesOneInstanceTriedOnce) {
  kov::TestMachineRoot root;
  // Eight threads ask for the instance at the same moment; each writes only its own slot, so the
  // vector needs no lock.
  std::vector<CGlobalDLL_Stackor*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = CGlobalDLL_Stackor::GetInstance(); });
  for (std::thread& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  // All threads got the same object, so the instance was made once.
  for (CGlobalDLL_Stackor* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(seen[0]->m_pfnBarcodePDF417WidthHeight, nullptr);
  // A library that appears later is not picked up: the binding was tried once.
  Install(root, "x64", "Stackor.dll", TEST_GAUGOR_FULL);
  // The same instance as before, still unloaded even though the file now exists.
  EXPECT_EQ(CGlobalDLL_Stackor::GetInstance(), seen[0]);
  EXPECT_FALSE(seen[0]->IsLoaded());
}

}  // namespace
