// The option bridge callback: reads and selects through Unidrv's core
// helper, its UI services or the sheet's OPTITEMs, and the whole road from a
// property access of the printer core.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "barcode/barcodeui/gpd_index_callback.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "tests/barcodeui/ui_fixture.h"

namespace {

using ui_test::UIFixture;

// Which helpers Unidrv published and what the sheet handed over.
struct Sheet {
  bool coreHelper;
  bool driverUI;
  bool uiObject;
  bool items;
  bool sizeQuery = false;  // DrvGetDriverSetting answers TRUE without a buffer
  bool updateOk = true;
};

void Prepare(UIFixture& f, std::vector<BYTE>& dm, const Sheet& s) {
  f.Publish(s.coreHelper, s.driverUI);
  f.uiHelper.sizeQuerySucceeds = s.sizeQuery;
  f.uiHelper.updateSucceeds = s.updateOk;
  f.uiHelper.settings["ColorMode"] = "Option1";
  if (s.items) {
    f.Bind(dm, OEMCUIP_DOCPROP, s.uiObject);
  } else if (s.uiObject) {
    f.ui->m_pUIObj = &f.uiObjectTag;
  }
}

TEST(OptionBridge, ReadMatrix) {
  struct Row {
    Sheet setup;
    BYTE selector;
    BYTE format;
    const char* feature;
    DWORD cbBuffer;
    int result;
    ULONG_PTR option;   // format 0: the answer
    const char* text;   // format 1: the answer
  };
  const char kPub[] = {1, 0};  // DMPUB_ORIENTATION
  const Row rows[] = {
      /* 0*/ {{true, true, true, true}, 0, 0, "Halftone", 0, 0, 3, nullptr},
      /* 1*/ {{true, false, true, true}, 0, 0, "Nope", 0, 5, 0xAB, nullptr},
      /* 2*/ {{false, true, true, true, true}, 0, 0, "ColorMode", 0, 0, 1, nullptr},
      /* 3*/ {{false, true, true, true}, 0, 0, "ColorMode", 0, 0, 2, nullptr},  // the item's selection
      /* 4*/ {{false, true, false, true}, 0, 0, "ColorMode", 0, 1, 0xAB, nullptr},
      /* 5*/ {{true, true, true, true}, 2, 0, kPub, 0, 0, 1, nullptr},
      /* 6*/ {{true, true, true, true}, 0, 1, "Halftone", 3, 4, 0, ""},
      /* 7*/ {{true, true, true, true}, 0, 1, "Halftone", 16, 0, 0, "Option3"},
      /* 8*/ {{false, true, true, true}, 0, 1, "Halftone", 16, 0, 0, "Medium"},
      /* 9*/ {{true, true, true, true}, 0, 2, "Halftone", 16, 3, 0, nullptr},
      /*10*/ {{false, true, true, false}, 0, 0, "ColorMode", 0, 5, 0xAB, nullptr},
      /*11*/ {{true, true, true, true}, 3, 0, kPub, 0, 5, 0xAB, nullptr},  // no item has UserItemID 1
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    UIFixture f;
    std::vector<BYTE> dm = f.DefaultedDevMode();
    Prepare(f, dm, r.setup);
    char text[16];
    std::memset(text, 'x', sizeof text);
    DWORD needed = 0;
    GPDIndexRequest request{};
    request.cbSize = sizeof request;
    request.selector = r.selector;
    request.typeFilter = r.selector == 0 ? TVOT_LISTBOX : kAnyOptType;
    request.format = r.format;
    request.cbBuffer = r.cbBuffer;
    request.pcbNeeded = &needed;
    request.feature = r.feature;
    request.option = r.format == 0 ? 0xAB : reinterpret_cast<ULONG_PTR>(text);
    EXPECT_EQ(OemUIGPDIndexCallback(f.ui, &request), r.result) << "row " << i;
    if (r.format == 0) {
      EXPECT_EQ(request.option, r.option) << "row " << i;
    }
    if (r.text != nullptr && r.result == 0) {
      EXPECT_STREQ(text, r.text) << "row " << i;
    }
    if (r.result == 4) {
      EXPECT_EQ(needed, 8u) << "row " << i;  // "Option3" and its terminator
      EXPECT_EQ(text[0], 'x') << "row " << i;
    }
  }
}

TEST(OptionBridge, ReadOfAKeywordWithoutOptionFindsItsPlaceByPointer) {
  UIFixture f;
  std::vector<BYTE> dm = f.DefaultedDevMode();
  Prepare(f, dm, {true, true, true, true});
  f.core.Select("Halftone", "Custom");  // a fifth option named otherwise
  GPDIndexRequest request{};
  request.cbSize = sizeof request;
  request.typeFilter = TVOT_LISTBOX;
  request.feature = "Halftone";
  EXPECT_EQ(OemUIGPDIndexCallback(f.ui, &request), 0);
  EXPECT_EQ(request.option, 5u);
}

TEST(OptionBridge, SelectMatrix) {
  struct Row {
    Sheet setup;
    BYTE selector;
    BYTE format;
    const char* feature;
    ULONG_PTR option;
    int result;
    const char* halftone;  // the core helper's Halftone afterwards
    LONG orientationSel;   // the orientation item afterwards
    int updates;
  };
  const char kPub[] = {1, 0};
  const Row rows[] = {
      /* 0*/ {{true, true, true, true}, 0, 0, "Halftone", 3, 0, "Option4", 0, 0},
      /* 1*/ {{true, true, true, true}, 0, 0, "Halftone", 4, 6, "Option3", 0, 0},
      /* 2*/ {{true, true, true, true}, 0, 1, "Halftone", reinterpret_cast<ULONG_PTR>("Option1"), 0, "Option1", 0, 0},
      /* 3*/ {{true, true, true, true}, 2, 0, kPub, 1, 0, "Option3", 1, 1},
      /* 4*/ {{false, true, true, true, false, false}, 2, 0, kPub, 1, 5, "Option3", 1, 1},
      /* 5*/ {{false, true, false, true}, 2, 0, kPub, 1, 1, "Option3", 0, 0},
      /* 6*/ {{false, true, true, true}, 2, 1, kPub, 1, 3, "Option3", 0, 0},
      /* 7*/ {{false, true, true, true}, 2, 0, kPub, 2, 6, "Option3", 0, 0},
      /* 8*/ {{false, true, true, true}, 0, 0, "Nope", 0, 7, "Option3", 0, 0},
      /* 9*/ {{false, true, true, false}, 2, 0, kPub, 1, 7, "Option3", 0, 0},
      /*10*/ {{true, false, true, true}, 2, 0, kPub, 1, 5, "Option3", 0, 0},  // no UI services: item left alone
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    UIFixture f;
    std::vector<BYTE> dm = f.DefaultedDevMode();
    Prepare(f, dm, r.setup);
    GPDIndexRequest request{};
    request.cbSize = sizeof request;
    request.bSet = 1;
    request.selector = r.selector;
    request.typeFilter = r.selector == 0 ? TVOT_LISTBOX : kAnyOptType;
    request.format = r.format;
    request.feature = r.feature;
    request.option = r.option;
    GPDIndexRequest before = request;
    EXPECT_EQ(OemUIGPDIndexCallback(f.ui, &request), r.result) << "row " << i;
    EXPECT_EQ(std::memcmp(&before, &request, sizeof request), 0) << "row " << i;  // never written back
    EXPECT_EQ(f.core.Current("Halftone"), r.halftone) << "row " << i;
    const OPTITEM* orientation = f.items.Item("Orientation");
    EXPECT_EQ(orientation->Sel, r.orientationSel) << "row " << i;
    EXPECT_EQ(f.uiHelper.updateCalls, r.updates) << "row " << i;
    if (r.updates > 0) {
      EXPECT_EQ(orientation->Flags & OPTIF_CHANGED, OPTIF_CHANGED) << "row " << i;
      EXPECT_EQ(orientation->pOptType->Flags, OPTTF_TYPE_DISABLED) << "row " << i;
    } else {
      EXPECT_EQ(orientation->Flags, 0u) << "row " << i;
    }
  }
}

// The type filter passes over items of another type: the orientation item
// (two states, its second state chosen) is found by its DMPUB id only when
// the filter lets it in.
TEST(OptionBridge, TypeFilterPassesOverItemsOfAnotherType) {
  const char kPub[] = {1, 0};  // DMPUB_ORIENTATION
  struct Row {
    BYTE typeFilter;
    int result;
    ULONG_PTR option;
  };
  const Row rows[] = {
      /* 0*/ {kAnyOptType, 0, 2},
      /* 1*/ {TVOT_2STATES, 0, 2},
      /* 2*/ {TVOT_LISTBOX, 5, 0xAB},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    UIFixture f;
    std::vector<BYTE> dm = f.DefaultedDevMode();
    Prepare(f, dm, {false, true, true, true});
    f.items.Item("Orientation")->Sel = 1;
    GPDIndexRequest request{};
    request.cbSize = sizeof request;
    request.selector = 2;
    request.typeFilter = rows[i].typeFilter;
    request.feature = kPub;
    request.option = 0xAB;
    EXPECT_EQ(OemUIGPDIndexCallback(f.ui, &request), rows[i].result) << "row " << i;
    EXPECT_EQ(request.option, rows[i].option) << "row " << i;
  }
}

TEST(OptionBridge, MissingContextOrRequest) {
  UIFixture f;
  GPDIndexRequest request{};
  request.cbSize = sizeof request;
  EXPECT_EQ(OemUIGPDIndexCallback(nullptr, &request), 1);
  EXPECT_EQ(OemUIGPDIndexCallback(f.ui, nullptr), 1);
}

// A caller whose record is 12 bytes long gets those 12 back and nothing past.
TEST(OptionBridge, ShortRecordIsCopiedOnlyInItsOwnSize) {
  UIFixture f;
  std::vector<BYTE> dm = f.DefaultedDevMode();
  Prepare(f, dm, {true, true, true, true});
  BYTE record[sizeof(GPDIndexRequest)];
  std::memset(record, 0xAB, sizeof record);
  GPDIndexRequest head{};
  head.cbSize = 12;
  head.typeFilter = TVOT_LISTBOX;
  std::memcpy(record, &head, 12);
  BYTE before[sizeof record];
  std::memcpy(before, record, sizeof record);
  OemUIGPDIndexCallback(f.ui, reinterpret_cast<GPDIndexRequest*>(record));
  EXPECT_EQ(std::memcmp(record, before, sizeof record), 0);

  // A record that ends before the option: the read is answered and written
  // back, but only the caller's bytes.
  const std::size_t shortSize = offsetof(GPDIndexRequest, option);
  std::memset(record, 0xAB, sizeof record);
  GPDIndexRequest read{};
  read.cbSize = static_cast<DWORD>(shortSize);
  read.typeFilter = TVOT_LISTBOX;
  read.feature = "Halftone";
  std::memcpy(record, &read, shortSize);
  ASSERT_EQ(OemUIGPDIndexCallback(f.ui, reinterpret_cast<GPDIndexRequest*>(record)), 0);
  EXPECT_EQ(std::memcmp(record, &read, shortSize), 0);
  for (std::size_t i = shortSize; i < sizeof record; ++i) EXPECT_EQ(record[i], 0xAB) << "byte " << i;
}

// The road of a property access: the 64-bit record's option lies past its
// first 24 bytes and must come back to the core.
TEST(OptionBridge, CoreReadsAndWritesTheMirroredFeatures) {
  for (bool coreHelper : {true, false}) {
    UIFixture f;
    std::vector<BYTE> dm = f.DefaultedDevMode();
    Prepare(f, dm, {coreHelper, true, true, true});
    CPrinter* printer = f.ui->m_pPrinter;
    BYTE halftone = 0xEE;
    ASSERT_EQ(printer->GetPropertyData(PIDX_bHalftoneType, &halftone, 0), 0);
    EXPECT_EQ(halftone, 2) << "core helper " << coreHelper;  // "Option3" / the third item
    BYTE colorMode = 0xEE;
    ASSERT_EQ(printer->GetPropertyData(PIDX_bColorMode, &colorMode, 0), 0);
    EXPECT_EQ(colorMode, 1) << "core helper " << coreHelper;

    BYTE value = 1;
    ASSERT_EQ(printer->SetPropertyData(PIDX_bHalftoneType, &value, 0), 0);
    if (coreHelper) {
      EXPECT_EQ(f.core.Current("Halftone"), "Option2");
    }
    // Orientation goes to the GPD feature with the core helper (index 1),
    // to Unidrv's orientation item without it (index 0).
    SHORT landscape = 2;
    ASSERT_EQ(printer->SetPropertyData(PIDX_iOrientation, &landscape, coreHelper ? 1 : 0), 0);
    if (coreHelper) {
      EXPECT_EQ(f.core.Current("Orientation"), "Option2");
    } else {
      EXPECT_EQ(f.items.Item("Orientation")->Sel, 1);
    }
  }
}

}  // namespace
