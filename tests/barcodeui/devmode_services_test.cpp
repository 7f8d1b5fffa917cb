// DevMode, CommonUIProp and DeviceCapabilities of the UI plug-in: which
// buffers the core works on and what reaches Unidrv. Buffers are freed right
// after the call they were handed to, as Unidrv frees them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "barcode/barcodeui/gpd_index_callback.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "tests/barcodeui/ui_fixture.h"

namespace {

using ui_test::UIFixture;

template <class T>
T Read(CPrinter* printer, int id) {
  T value{};
  printer->GetPropertyData(id, &value, 0);
  return value;
}

TEST(UIDevMode, SizeByLanguageAndZeroForAnUnknownModel) {
  struct Row {
    const char16_t* model;
    DWORD size;
  };
  const Row rows[] = {{u"TLX-R102(KOVZ)", 21320}, {u"TLX-R102(KOVA)", 21280}, {u"No such model", 0}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    UIFixture f(rows[i].model);
    OEMDMPARAM p{};
    p.cbSize = sizeof p;
    p.hPrinter = f.printer;
    p.cbBufSize = 77;
    EXPECT_EQ(f.ui->DevMode(OEMDM_SIZE, &p), S_OK) << "row " << i;
    EXPECT_EQ(p.cbBufSize, rows[i].size) << "row " << i;
  }
}

TEST(UIDevMode, DefaultOfUserPaperTakesTheModelsUserPaper) {
  UIFixture twoInch(u"TLX-R120(KOVZ)");
  std::vector<BYTE> dm = twoInch.DefaultedDevMode(DMPAPER_USER);
  const auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
  EXPECT_EQ(pub->dmPaperLength, 800);
  EXPECT_EQ(pub->dmPaperWidth, 480);
  EXPECT_EQ(pub->dmFields, 0u);  // Unidrv's fields stay as they were
  // The language code and the model's defaults are in the private record.
  EXPECT_EQ(Read<BYTE>(twoInch.ui->m_pPrinter, PIDX_bCommandSet), 1);

  UIFixture a4(u"TLX-R120(KOVZ)", u"Q");
  dm = a4.DefaultedDevMode(9);  // A4: the paper fields are not the plug-in's
  pub = reinterpret_cast<const DEVMODEW*>(dm.data());
  EXPECT_EQ(pub->dmPaperLength, 0);
  EXPECT_EQ(pub->dmPaperWidth, 0);
}

TEST(UIDevMode, UnknownModeFailsAfterThePrinterIsBound) {
  UIFixture f;
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.hPrinter = f.printer;
  SetLastError(0);
  EXPECT_EQ(f.ui->DevMode(0, &p), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_NE(f.ui->m_pPrinter, nullptr);
  SetLastError(0);
  EXPECT_EQ(f.ui->DevMode(OEMDM_SIZE, nullptr), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(UIDevMode, ConvertAndMergeKeepTheUsersValues) {
  UIFixture f;
  for (DWORD mode : {OEMDM_CONVERT, OEMDM_MERGE}) {
    std::vector<BYTE> in = f.DefaultedDevMode();
    // The user's darkness in the stored record.
    f.ui->m_pPrinter->InitDataPrivateDM(in.data() + sizeof(DEVMODEW));
    BYTE darkness = 12;
    ASSERT_EQ(f.ui->m_pPrinter->SetPropertyData(PIDX_bDarkness, &darkness, 0), 0);
    auto out = std::make_unique<std::vector<BYTE>>(in.size(), 0);
    OEMDMPARAM p{};
    p.cbSize = sizeof p;
    p.hPrinter = f.printer;
    p.pPublicDMIn = reinterpret_cast<DEVMODEW*>(in.data());
    p.pOEMDMIn = in.data() + sizeof(DEVMODEW);
    p.pPublicDMOut = reinterpret_cast<DEVMODEW*>(out->data());
    p.pOEMDMOut = out->data() + sizeof(DEVMODEW);
    EXPECT_EQ(f.ui->DevMode(mode, &p), S_OK) << "mode " << mode;
    EXPECT_EQ(std::memcmp(out->data() + sizeof(DEVMODEW), in.data() + sizeof(DEVMODEW),
                          in.size() - sizeof(DEVMODEW)),
              0)
        << "mode " << mode;
    // Any of the four buffers missing: nothing happens, still S_OK.
    p.pOEMDMIn = nullptr;
    EXPECT_EQ(f.ui->DevMode(mode, &p), S_OK) << "mode " << mode;
  }
}

// The core keeps an earlier private binding when handed null; the plug-in
// must not read through a buffer Unidrv has freed since.
TEST(UIDevMode, NullPrivateBufferNeverReadsAnEarlierOne) {
  UIFixture f(u"TLX-R120(KOVZ)");
  {
    std::vector<BYTE> earlier = f.DefaultedDevMode();  // bound, then freed here
  }
  std::vector<BYTE> pub(sizeof(DEVMODEW), 0);
  auto* dm = reinterpret_cast<DEVMODEW*>(pub.data());
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmPaperSize = DMPAPER_USER;
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.hPrinter = f.printer;
  p.pPublicDMIn = dm;
  EXPECT_EQ(f.ui->DevMode(OEMDM_DEFAULT, &p), S_OK);
  EXPECT_EQ(dm->dmPaperLength, 0);  // nothing defaulted, nothing read

  // DeviceCapabilities without a private DEVMODE reads the printer's stored
  // record instead: a user paper of 60 x 70 mm here.
  std::vector<BYTE> stored = f.DefaultedDevMode();
  WORD width = 600, length = 700;
  ASSERT_EQ(f.ui->m_pPrinter->SetPropertyData(PIDX_iCustomerPaperWidth, &width, 0), 0);
  ASSERT_EQ(f.ui->m_pPrinter->SetPropertyData(PIDX_iCustomerPaperHeight, &length, 0), 0);
  {
    DWORD needed = 0;
    GetPrinterW(f.printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterW(f.printer, 2, info.data(), needed, &needed));
    reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode = reinterpret_cast<DEVMODEW*>(stored.data());
    ASSERT_TRUE(SetPrinterW(f.printer, 2, info.data(), 0));
  }
  stored.assign(stored.size(), 0xEE);  // the plug-in may not read it any more
  LONG size[2] = {};
  DWORD result = 0;
  EXPECT_EQ(f.ui->DeviceCapabilities(nullptr, f.printer, nullptr, DC_PAPERSIZE, size, dm, nullptr, 0,
                                     &result),
            S_OK);
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(size[0], 600);
  EXPECT_EQ(size[1], 700);
}

// DEFAULT binds its buffers; Unidrv frees them; a later conversion must not
// read the public DEVMODE of that call (AddressSanitizer sees it if it does).
TEST(UIDevMode, ConvertAfterTheDefaultsBuffersWereFreed) {
  UIFixture f;
  auto first = std::make_unique<std::vector<BYTE>>(f.DefaultedDevMode());
  std::vector<BYTE> in(*first);
  first.reset();
  std::vector<BYTE> out(in.size(), 0);
  auto* outPublic = reinterpret_cast<DEVMODEW*>(out.data());
  outPublic->dmYResolution = 300;
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.hPrinter = f.printer;
  p.pPublicDMIn = reinterpret_cast<DEVMODEW*>(in.data());
  p.pOEMDMIn = in.data() + sizeof(DEVMODEW);
  p.pPublicDMOut = outPublic;
  p.pOEMDMOut = out.data() + sizeof(DEVMODEW);
  EXPECT_EQ(f.ui->DevMode(OEMDM_CONVERT, &p), S_OK);
  EXPECT_EQ(std::memcmp(out.data() + sizeof(DEVMODEW), in.data() + sizeof(DEVMODEW),
                        in.size() - sizeof(DEVMODEW)),
            0);
}

TEST(UIDeviceCapabilities, AppendsTheUserPaperAfterUnidrvsEntries) {
  UIFixture f;
  std::vector<BYTE> dm = f.DefaultedDevMode();
  auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
  void* priv = dm.data() + sizeof(DEVMODEW);
  const WORD width = Read<WORD>(f.ui->m_pPrinter, PIDX_iCustomerPaperWidth);
  const WORD length = Read<WORD>(f.ui->m_pPrinter, PIDX_iCustomerPaperHeight);

  WCHAR names[7][kPaperNameChars];
  std::memset(names, 0x55, sizeof names);
  DWORD result = 0;
  EXPECT_EQ(f.ui->DeviceCapabilities(nullptr, f.printer, nullptr, DC_PAPERNAMES, names, pub, priv, 5, &result), S_OK);
  EXPECT_EQ(result, 6u);
  EXPECT_EQ(std::u16string(names[5]), u"User defined");
  for (int k = 12; k < kPaperNameChars; ++k) EXPECT_EQ(names[5][k], 0) << "unit " << k;
  EXPECT_EQ(names[6][0], 0x5555);  // nothing past the slot
  EXPECT_EQ(names[4][0], 0x5555);  // nor before it

  WORD papers[3] = {1, 2, 0};
  EXPECT_EQ(f.ui->DeviceCapabilities(nullptr, f.printer, nullptr, DC_PAPERS, papers, pub, priv, 2, &result), S_OK);
  EXPECT_EQ(result, 3u);
  EXPECT_EQ(papers[2], 256);

  LONG sizes[2][2] = {};
  EXPECT_EQ(f.ui->DeviceCapabilities(nullptr, f.printer, nullptr, DC_PAPERSIZE, sizes, pub, priv, 1, &result), S_OK);
  EXPECT_EQ(result, 2u);
  EXPECT_EQ(sizes[1][0], width);
  EXPECT_EQ(sizes[1][1], length);

  // No output: the count alone.
  for (WORD cap : {DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES}) {
    result = 0;
    EXPECT_EQ(f.ui->DeviceCapabilities(nullptr, f.printer, nullptr, cap, nullptr, pub, priv, 9, &result), S_OK);
    EXPECT_EQ(result, 10u) << "capability " << cap;
  }
}

TEST(UIDeviceCapabilities, ExtentsFromTheModelsLimits) {
  UIFixture f;  // TLX-R102: 10100 x 1040 at most, 100 x 250 at least
  std::vector<BYTE> dm = f.DefaultedDevMode();
  auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
  void* priv = dm.data() + sizeof(DEVMODEW);
  DWORD result = 0;
  EXPECT_EQ(f.ui->DeviceCapabilities(nullptr, f.printer, nullptr, DC_MAXEXTENT, nullptr, pub, priv, 0, &result), S_OK);
  EXPECT_EQ(result >> 16, 10100u);
  EXPECT_EQ(result & 0xFFFF, 1040u);
  EXPECT_EQ(f.ui->DeviceCapabilities(nullptr, f.printer, nullptr, DC_MINEXTENT, nullptr, pub, priv, 0, &result), S_OK);
  EXPECT_EQ(result >> 16, Read<WORD>(f.ui->m_pPrinter, PIDX_iMinPaperLength));
  EXPECT_EQ(result & 0xFFFF, Read<WORD>(f.ui->m_pPrinter, PIDX_iMinPaperWidth));
  result = 1234;
  EXPECT_EQ(f.ui->DeviceCapabilities(nullptr, f.printer, nullptr, DC_BINS, nullptr, pub, priv, 0, &result), E_NOTIMPL);
  EXPECT_EQ(result, 1234u);
}

// The stored collate flag goes only when the caller's DEVMODE carries one.
TEST(UIDeviceCapabilities, CollateIsClearedInThePrintersStoredSettings) {
  struct Row {
    DWORD callerFields;
    DWORD storedAfter;
  };
  const Row rows[] = {
      /* 0*/ {DM_COLLATE | DM_ORIENTATION, DM_ORIENTATION},
      /* 1*/ {DM_ORIENTATION, DM_COLLATE | DM_ORIENTATION},  // no collate asked: the printer's kept
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    UIFixture f;
    std::vector<BYTE> dm = f.DefaultedDevMode();
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    // The printer's own default has collate set.
    std::vector<BYTE> info(sizeof(PRINTER_INFO_2W), 0);
    auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    DWORD needed = 0;
    GetPrinterW(f.printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> current(needed);
    ASSERT_TRUE(GetPrinterW(f.printer, 2, current.data(), needed, &needed)) << "row " << i;
    std::memcpy(pi, current.data(), sizeof *pi);
    std::vector<BYTE> stored(dm);
    reinterpret_cast<DEVMODEW*>(stored.data())->dmFields = DM_COLLATE | DM_ORIENTATION;
    pi->pDevMode = reinterpret_cast<DEVMODEW*>(stored.data());
    ASSERT_TRUE(SetPrinterW(f.printer, 2, info.data(), 0)) << "row " << i;
    pub->dmFields = r.callerFields;

    DWORD result = 0;
    EXPECT_EQ(f.ui->DeviceCapabilities(nullptr, f.printer, nullptr, DC_PAPERS, nullptr, pub,
                                       dm.data() + sizeof(DEVMODEW), 0, &result),
              S_OK) << "row " << i;
    EXPECT_EQ(pub->dmFields, r.callerFields) << "row " << i;  // the caller's DEVMODE untouched
    GetPrinterW(f.printer, 2, nullptr, 0, &needed);
    current.assign(needed, 0);
    ASSERT_TRUE(GetPrinterW(f.printer, 2, current.data(), needed, &needed)) << "row " << i;
    const DEVMODEW* after = reinterpret_cast<PRINTER_INFO_2W*>(current.data())->pDevMode;
    ASSERT_NE(after, nullptr) << "row " << i;
    EXPECT_EQ(after->dmFields, r.storedAfter) << "row " << i;
  }
}

TEST(UICommonUIProp, AnyOtherModeStillBindsAndRegisters) {
  UIFixture f;
  std::vector<BYTE> dm = f.DefaultedDevMode();
  SetLastError(0);
  EXPECT_EQ(f.Bind(dm, 3), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(f.ui->m_documentSheet.pOemCUIPParam, &f.param);
  EXPECT_EQ(f.ui->m_deviceSheet.pOemCUIPParam, &f.param);
  EXPECT_EQ(f.ui->m_pUIObj, &f.uiObjectTag);
  // The buffers are bound: a write lands in them.
  BYTE darkness = 7;
  ASSERT_EQ(f.ui->m_pPrinter->SetPropertyData(PIDX_bDarkness, &darkness, 0), 0);
  std::vector<BYTE> copy(dm);
  f.ui->m_pPrinter->InitDataPrivateDM(copy.data() + sizeof(DEVMODEW));
  EXPECT_EQ(Read<BYTE>(f.ui->m_pPrinter, PIDX_bDarkness), 7);
  // And the callback is the plug-in's, with the object as its context.
  EXPECT_EQ(f.ui->m_pPrinter->Impl()->GetDevMode()->m_pGPDContext, f.ui);
  EXPECT_EQ(f.Bind(dm, OEMCUIP_DOCPROP), S_OK);
  EXPECT_EQ(f.Bind(dm, OEMCUIP_PRNPROP), S_OK);
}

}  // namespace
