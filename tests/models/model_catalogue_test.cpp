// The printer model catalogue: every registration name against expected
// tables written separately from the catalogue data, one per language and in a
// different shape, so a slip in either shows up as a mismatch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/command/command_set_kova.h"
#include "core/command/command_set_kovz.h"
#include "core/devmode/devmode_base.h"
#include "core/devmode/record_tables.h"
#include "core/models/printer_models.h"
#include "core/printer/printer.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/spooler.h"

namespace {

// ---------------------------------------------------------------------------
// Expected values.
// ---------------------------------------------------------------------------

using ClassCheck = bool (*)(const CPrinterImplBase*);
template <typename T>
bool IsExactly(const CPrinterImplBase* p) {
  // typeid on a dereferenced polymorphic object gives its dynamic type, so only an object whose
  // most-derived class is T matches; a subclass of T fails. The null test comes first because
  // typeid of a dereferenced null polymorphic pointer throws std::bad_typeid.
  return p != nullptr && typeid(*p) == typeid(T);
}
template <typename T>
bool DerivesFrom(const CPrinterImplBase* p) {
  // dynamic_cast succeeds for T itself and for any class below it, so a base check also passes for
  // the exact class; a null pointer casts to null and gives false.
  return dynamic_cast<const T*>(p) != nullptr;
}
// Both macros yield a pointer to one template instance, so a table row can store an exact-class or
// base-class check in a ClassCheck column.
#define EXACT(C) &IsExactly<C>
#define BASE(C) &DerivesFrom<C>

// KOVZ catalogue. limits: paper limits other than the defaults; others:
// "dt" direct-thermal profile, "bitmap" bitmap profile, "basetable" the base
// barcode-font table, and id=value; defaults: "ps" printer-setting defaults,
// "2in" two-inch paper, and id=value (an id=value after "ps" replaces its value).
struct KovzExpected {
  const char16_t* name;
  ClassCheck cls;
  ClassCheck base;  // null: derives from no other model
  const char* generator;
  // Replaces the language's value for capability 34007 in ExpectedModels.
  std::uint32_t speedMask;
  // Space-separated id=value tokens written over the language capabilities, e.g. "3016=1080" for a
  // width limit.
  const char* limits;
  // The named sets are applied before the id=value tokens, whatever their order in the string, so
  // row 14 "dt 2065=5" ends with 2065=5 next to dt's 2051=2 and 2073=0.
  const char* others;
  // Built in three layers: "ps", then "2in", then the explicit ids. Row 14 "ps 2004=4" therefore
  // expects 2004=4, not the 255 from kPrinterSettings.
  const char* defaults;
};

// clang-format off
const KovzExpected kKovz[] = {
/*  0*/ {u"TLX-R102(KOVZ)", EXACT(CPrinter_TLX_R102_KOVZ), nullptr, "KOVZ", 0xF, "", "", "2000=2"},
/*  1*/ {u"TLX-R112(300DPI)(KOVZ)", EXACT(CPrinter_TLX_R112_300DPI_KOVZ), nullptr, "KOVZ", 0x1FF, "", "2072=1", "2000=6"},
/*  2*/ {u"TLX-R112(203DPI)(KOVZ)", EXACT(CPrinter_TLX_R112_203DPI_KOVZ), nullptr, "KOVZ", 0x7FF, "", "2072=1", "2000=8"},
/*  3*/ {u"TLX-R104(KOVZ)", EXACT(CPrinter_TLX_R104_KOVZ), nullptr, "KOVZ", 0x1F, "", "basetable", "2000=3 2002=16"},
/*  4*/ {u"TLX-R105(KOVZ)", EXACT(CPrinter_TLX_R105_KOVZ), nullptr, "KOVZ", 0x7, "", "basetable", "2000=2 2002=16"},
/*  5*/ {u"TLX-R133(300DPI)(KOVZ)", EXACT(CPrinter_TLX_R133_300DPI_KOVZ), nullptr, "DGK", 0x7, "3016=1080", "2073=0", "2000=1 2002=16"},
/*  6*/ {u"TLX-R133(203DPI)(KOVZ)", EXACT(CPrinter_TLX_R133_203DPI_KOVZ), nullptr, "DGK", 0x1F, "3016=1080", "2073=0", "2000=4 2002=16"},
/*  7*/ {u"TLX-R117(KOVZ)", EXACT(CPrinter_TLX_R117_KOVZ), nullptr, "KOVZ", 0x3, "", "", "2000=1"},
/*  8*/ {u"TLX-R118(KOVZ)", EXACT(CPrinter_TLX_R118_KOVZ), nullptr, "KOVZ", 0x7, "", "", "2000=2"},
/*  9*/ {u"TLX-R103(KOVZ)", EXACT(CPrinter_TLX_R103_KOVZ), nullptr, "KOVZ", 0x3, "", "", "2000=1"},
/* 10*/ {u"TLX-R110(KOVZ)", EXACT(CPrinter_TLX_R110_KOVZ), nullptr, "KOVZ", 0x7, "", "", "2000=2"},
/* 11*/ {u"TLX-R102 Plus(KOVZ)", EXACT(CPrinter_TLX_R102Plus_KOVZ), nullptr, "KOVZ", 0xF, "", "", "2000=2"},
/* 12*/ {u"TLX-R103 Plus(KOVZ)", EXACT(CPrinter_TLX_R103Plus_KOVZ), nullptr, "KOVZ", 0x3, "", "", "2000=1"},
/* 13*/ {u"TLX-R124(KOVZ)", EXACT(CPrinter_TLX_R124_KOVZ), nullptr, "DGK", 0x1F, "", "dt", "2000=4 2007=255"},
/* 14*/ {u"TLX-R124_PartialCut(KOVZ)", EXACT(CPrinter_TLX_R124_PartialCut_KOVZ), nullptr, "DGK", 0x1F, "", "dt 2065=5", "ps 2004=4"},
/* 15*/ {u"TLX-R126(KOVZ)", EXACT(CPrinter_TLX_R126_KOVZ), nullptr, "DGK", 0x7, "", "dt", "2000=2 2002=10 2007=255"},
/* 16*/ {u"TLX-R132(KOVZ)", EXACT(CPrinter_TLX_R132_KOVZ), BASE(CPrinter_TLX_R124_KOVZ), "DGK", 0x1C, "3016=1080", "dt", "2000=4 2007=255"},
/* 17*/ {u"TLX-R115(KOVZ)", EXACT(CPrinter_TLX_R115_KOVZ), nullptr, "DGK", 0x1F, "", "dt 34010=1", "2000=4 2007=255"},
/* 18*/ {u"TLX-R120(KOVZ)", EXACT(CPrinter_TLX_R120_KOVZ), nullptr, "DGK", 0x1F, "3015=20000 3016=560 3017=100 3018=150", "dt", "ps 2in"},
/* 19*/ {u"TLX-R121(KOVZ)", EXACT(CPrinter_TLX_R121_KOVZ), nullptr, "DGK", 0x1F, "3016=560 3017=100 3018=150", "dt", "2000=4 2007=255 2002=18 2in"},
/* 20*/ {u"RQ301", EXACT(CPrinter_RQ301_KOVZ), nullptr, "DGK", 0x1F, "", "2063=0", "2000=4 2002=16"},
/* 21*/ {u"RQ303", EXACT(CPrinter_RQ303_KOVZ), nullptr, "KOVZ", 0x1F, "", "2063=0", "2000=4 2002=16"},
/* 22*/ {u"RQ304", EXACT(CPrinter_RQ304_KOVZ), nullptr, "KOVZ", 0x1F, "3016=1080", "2063=0", "2000=16"},
/* 23*/ {u"TLX-R135(300)(KOVZ)", EXACT(CPrinter_TLX_R133_300DPI_OEM_KOVZ), nullptr, "DGK", 0x7, "3016=1080", "2063=0 2073=0", "2000=1 2002=16"},
/* 24*/ {u"TLX-R135(203)(KOVZ)", EXACT(CPrinter_TLX_R133_203DPI_OEM_KOVZ), nullptr, "KOVZ", 0x1F, "3016=1080", "2063=0 2073=0", "2000=4 2002=16"},
/* 25*/ {u"RQ302", EXACT(CPrinter_RQ302_KOVZ), BASE(CPrinter_TLX_R106_KOVZ), "KOVZ", 0x1F, "3015=22860 3016=1080", "2063=0", "2000=3"},
/* 26*/ {u"RQ302(300)", EXACT(CPrinter_RQ302_300_KOVZ), BASE(CPrinter_TLX_R107_KOVZ), "KOVZ", 0x7, "3015=15240 3016=1060", "2063=0", "2000=1"},
/* 27*/ {u"TLX-R125(KOVZ)", EXACT(CPrinter_TLX_R125_KOVZ_SavePaper), nullptr, "KOVZ", 0x1F, "", "dt 2066=7", "2000=4 2007=255"},
/* 28*/ {u"TLX-R106(KOVZ)", EXACT(CPrinter_TLX_R106_KOVZ), nullptr, "KOVZ", 0x1F, "3015=22860 3016=1080", "", "2000=3"},
/* 29*/ {u"TLX-R106_SINGLE(KOVZ)", EXACT(CPrinter_TLX_R106_SINGLE_KOVZ), nullptr, "KOVZ", 0x1F, "3015=22860 3016=1080", "", "2000=255 2007=255"},
/* 30*/ {u"TLX-R107(KOVZ)", EXACT(CPrinter_TLX_R107_KOVZ), nullptr, "KOVZ", 0x7, "3015=15240 3016=1060", "", "2000=1"},
/* 31*/ {u"TLX-R101 Plus(KOVZ)", EXACT(CPrinter_TLX_R101Plus_KOVZ), nullptr, "KOVZ", 0xF, "", "", "2000=8"},
/* 32*/ {u"TLX-Bitmap(KOVZ)", EXACT(CPrinter_TLX_Bitmap_KOVZ), nullptr, "KOVZ", 0x7F, "3016=800", "bitmap", "2000=4 2007=255"},
/* 33*/ {u"TLX-Bitmap-80mm(KOVZ)", EXACT(CPrinter_TLX_Bitmap_KOVZ_80mm), nullptr, "KOVZ", 0x7F, "3016=800", "bitmap", "2000=4 2007=255 36016=2"},
/* 34*/ {u"TLX-R130(KOVZ)", EXACT(CPrinter_TLX_R130_KOVZ), nullptr, "DGK", 0x7F, "", "dt 34010=1", "2000=6 2007=255"},
/* 35*/ {u"TLX-R131(KOVZ)", EXACT(CPrinter_TLX_R131_KOVZ), nullptr, "KOVZ", 0x7F, "", "dt 34010=1", "2000=6 2007=255"},
/* 36*/ {u"TLX-R110_OEM(KOVZ)", EXACT(CPrinter_TLX_R110_OEM_KOVZ), nullptr, "KOVZ", 0xF, "3016=1060 3017=60 3018=300", "2063=0", "2000=2"},
/* 37*/ {u"TLX-R129(KOVZ)", EXACT(CPrinter_TLX_R129_KOVZ), nullptr, "KOVZ", 0x7F, "", "dt 34010=1", "2000=6 2007=255"},
/* 38*/ {u"TLX-Bitmap-R122(KOVZ)", EXACT(CPrinter_TLX_Bitmap_KOVZ_R122), nullptr, "KOVZ", 0x1F, "3016=800", "bitmap", "2000=4 2007=255 36016=2"},
/* 39*/ {u"TLX-Bitmap-R119(KOVZ)", EXACT(CPrinter_TLX_Bitmap_KOVZ_R119), nullptr, "KOVZ", 0xF, "3016=800", "bitmap", "2000=3 2007=255 36016=2"},
/* 40*/ {u"TLX-Bitmap-R116(KOVZ)", EXACT(CPrinter_TLX_Bitmap_KOVZ_R116), nullptr, "KOVZ", 0x1F, "", "bitmap", "2000=4 2007=255 36016=2"},
/* 41*/ {u"TLX-R123(KOVZ)", EXACT(CPrinter_TLX_R123_KOVZ), nullptr, "KOVZ", 0x1F, "", "dt", "2000=4 2007=255"},
/* 42*/ {u"TLX-R108 Plus(KOVZ)", EXACT(CPrinter_TLX_R108Plus_KOVZ), nullptr, "KOVZ", 0x1F, "3017=60 3018=300", "", "2000=2"},
/* 43*/ {u"TLX-R110 Plus(KOVZ)", EXACT(CPrinter_TLX_R110Plus_KOVZ), nullptr, "KOVZ", 0xF, "3016=1060 3017=60 3018=300", "", "2000=2"},
/* 44*/ {u"TLX-R120_KESP(KOVZ)", EXACT(CPrinter_TLX_R120_KESP_KOVZ), nullptr, "DGK", 0x1F, "3015=20000 3016=560 3017=100 3018=150", "dt 2065=4", "2000=4 2007=255 2in"},
/* 45*/ {u"TLX-R127(KOVZ)", EXACT(CPrinter_TLX_R127_KOVZ), nullptr, "DGK", 0x5F, "", "dt", "ps"},
/* 46*/ {u"TLX-R128(KOVZ)-QE", EXACT(CPrinter_TLX_R128_KOVZ_QE), BASE(CPrinter_TLX_R124_KOVZ), "DGK", 0x1F, "", "dt 2065=13 2066=15", "2000=4 2007=255"},
/* 47*/ {u"TLX-R115(KOVZ)-QE", EXACT(CPrinter_TLX_R115_KOVZ_QE), BASE(CPrinter_TLX_R115_KOVZ), "DGK", 0x1F, "", "dt 2065=13 2066=15 34010=1", "2000=4 2007=255"},
/* 48*/ {u"TLX-R113(300DPI)(KOVZ)", EXACT(CPrinter_TLX_R113_300DPI_KOVZ), BASE(CPrinter_TLX_R112_300DPI_KOVZ), "KOVZ", 0x1FF, "", "2051=2 2072=1", "2000=6 2007=255"},
/* 49*/ {u"TLX-R113(203DPI)(KOVZ)", EXACT(CPrinter_TLX_R113_203DPI_KOVZ), BASE(CPrinter_TLX_R112_203DPI_KOVZ), "KOVZ", 0x7FF, "", "2051=2 2072=1", "2000=8 2007=255"},
/* 50*/ {u"TLX-R114(203DPI)(KOVZ)", EXACT(CPrinter_TLX_R114_203DPI_KOVZ), nullptr, "KOVZ", 0x1FFF, "3015=32760 3017=50 3018=250", "2072=1", "ps"},
/* 51*/ {u"TLX-R114(300DPI)(KOVZ)", EXACT(CPrinter_TLX_R114_300DPI_KOVZ), nullptr, "KOVZ", 0x7FF, "3015=25400 3016=1057 3017=50 3018=250", "2072=1", "ps"},
/* 52*/ {u"TLX-R114(600DPI)(KOVZ)", EXACT(CPrinter_TLX_R114_600DPI_KOVZ), nullptr, "HVN", 0x1001F, "3015=7620 3016=1056 3017=50 3018=250", "2056=0 2057=0 2060=0 2072=1", "ps"},
};

// KOVA catalogue. maxWidth 0: the default 1040; the smallest length is 100
// for every KOVA model. privates: private settings written; mode columns
// 34015..34019 what the defaults write, -1 where nothing is written.
struct KovaExpected {
  const char16_t* name;
  ClassCheck cls;
  ClassCheck base;
  const char* generator;
  std::uint32_t speedMask;
  // maxLength goes to 3015, maxWidth to 3016 (0 becomes 1040), minWidth to 3018; 3017 is always
  // set to 100.
  int maxLength, maxWidth, minWidth;
  const char* others;
  // id=value tokens that only go into the expected defaults, never into the capabilities.
  const char* privates;
  // mode[i] is expected under id 34015+i; a -1 leaves that id at its construction value. Row 10
  // {-1, 0, -1, 148, -1} expects writes to 34016 and 34018 only.
  int mode[5];
  // When true, kTwoInch is added to the expected defaults; only row 16 sets it.
  bool twoInch;
};

// In the combined list these rows come after the 53 KOVZ rows, so KOVA row 0 is traced as row 53.
const KovaExpected kKova[] = {
/*  0*/ {u"TLX-R102(KOVA)", EXACT(CPrinter_TLX_R102_KOVA), nullptr, "KOVA", 0x3E0, 9500, 0, 250, "", "2000=255", {-1, -1, -1, 232, 136}, false},
/*  1*/ {u"TLX-R105(KOVA)", EXACT(CPrinter_TLX_R105_KOVA), nullptr, "KOVA", 0xFE0, 8320, 0, 160, "", "2000=255", {-1, -1, -1, 184, 138}, false},
/*  2*/ {u"TLX-R105_OEM(KOVA)", EXACT(CPrinter_TLX_R105_OEM_KOVA), BASE(CPrinter_TLX_R105_KOVA), "KOVA", 0xFE0, 8320, 0, 160, "2063=0", "2000=255", {-1, -1, -1, 184, 138}, false},
/*  3*/ {u"TLX-R102 Plus(KOVA)", EXACT(CPrinter_TLX_R102Plus_KOVA), nullptr, "KOVA", 0x3F8, 9500, 0, 250, "", "2000=255 2007=255 2008=255", {-1, -1, -1, 232, 136}, false},
/*  4*/ {u"TLX-R103 Plus(KOVA)", EXACT(CPrinter_TLX_R103Plus_KOVA), nullptr, "KOVA", 0x38, 8320, 0, 160, "", "2000=255 2007=255 2008=255", {0, 343, 201, 343, 201}, false},
/*  5*/ {u"TLX-R133(203DPI)(KOVA)", EXACT(CPrinter_TLX_R133_203DPI_KOVA), nullptr, "KOVA", 0xE0, 9500, 1080, 250, "", "2000=255 2007=255 2008=255", {0, 232, 136, 168, 136}, false},
/*  6*/ {u"TLX-R103(KOVA)", EXACT(CPrinter_TLX_R103_KOVA), nullptr, "KOVA", 0x38, 8320, 0, 250, "", "2000=255 2007=255 2008=255", {0, 343, 201, 343, 201}, false},
/*  7*/ {u"TLX-R104(KOVA)", EXACT(CPrinter_TLX_R104_KOVA), nullptr, "KOVA", 0xFE0, 10000, 0, 160, "", "2000=255", {-1, -1, -1, 123, 92}, false},
/*  8*/ {u"TLX-R108(KOVA)", EXACT(CPrinter_TLX_R108_KOVA), nullptr, "KOVA", 0xFE0, 9500, 0, 250, "", "2000=255 2007=255 2008=255", {0, 232, 232, 112, 104}, false},
/*  9*/ {u"TLX-R110(KOVA)", EXACT(CPrinter_TLX_R110_KOVA), nullptr, "KOVA", 0xF8, 8320, 0, 250, "", "2000=255 2007=255 2008=255", {0, 232, 232, 168, 160}, false},
/* 10*/ {u"TLX-R118(KOVA)", EXACT(CPrinter_TLX_R118_KOVA), nullptr, "KOVA", 0xF8, 9500, 0, 250, "2079=87 34010=23", "2000=255 2007=255 2008=255", {-1, 0, -1, 148, -1}, false},
/* 11*/ {u"TLX-R117(KOVA)", EXACT(CPrinter_TLX_R117_KOVA), nullptr, "KOVA", 0x38, 9500, 0, 250, "2079=87 34010=23", "2000=255 2007=255 2008=255", {-1, 0, -1, 148, -1}, false},
/* 12*/ {u"TLX-R111(KOVA)", EXACT(CPrinter_TLX_R111_KOVA), nullptr, "KOVA", 0xF8, 8320, 0, 250, "34010=27", "2000=255 2004=0 2007=255 2008=255", {0, 232, 232, 168, 160}, false},
/* 13*/ {u"TLX-R111_OEM(KOVA)", EXACT(CPrinter_TLX_R111_OEM_KOVA), BASE(CPrinter_TLX_R111_KOVA), "KOVA", 0xF8, 8320, 0, 250, "2063=0 34010=27", "2000=255 2004=0 2007=255 2008=255", {0, 232, 232, 168, 160}, false},
/* 14*/ {u"TLX-R109(KOVA)", EXACT(CPrinter_TLX_R109_KOVA), nullptr, "KOVA", 0xFE0, 9500, 0, 250, "34010=27", "2000=255 2004=0 2007=255 2008=255", {-1, 232, 232, 112, 104}, false},
/* 15*/ {u"TLX-R123(KOVA)", EXACT(CPrinter_TLX_R123_KOVA), nullptr, "KOVA", 0xFE0, 10000, 0, 160, "2051=2", "2000=255 2007=255 2008=255", {-1, -1, -1, 104, 71}, false},
/* 16*/ {u"TLX-R120(KOVA)", EXACT(CPrinter_TLX_R120_KOVA), nullptr, "KOVA", 0xFE0, 12500, 560, 150, "2051=2", "2000=255 2007=255 2008=255", {-1, -1, -1, 112, 65}, true},
/* 17*/ {u"TLX-R106(KOVA)", EXACT(CPrinter_TLX_R106_KOVA), nullptr, "KOVA", 0xFF8, 12500, 1080, 250, "", "2000=255", {-1, -1, -1, 126, 110}, false},
/* 18*/ {u"TLX-R107(KOVA)", EXACT(CPrinter_TLX_R107_KOVA), nullptr, "KOVA", 0xF8, 8320, 1060, 250, "", "2000=255 2007=255 2008=255", {0, 189, 165, 189, 165}, false},
/* 19*/ {u"TLX-R101 Plus(KOVA)", EXACT(CPrinter_TLX_R101Plus_KOVA), nullptr, "KOVA", 0xE0, 9500, 0, 250, "", "2000=255 2007=255 2008=255", {-1, -1, -1, 232, 136}, false},
/* 20*/ {u"RWO-P10 PLUS(KOVA)", EXACT(CPrinter_TLX_R102Plus_RWO_KOVA), nullptr, "RWO", 0x3F8, 9500, 0, 250, "2063=0", "2000=255 2007=255 2008=255", {-1, -1, -1, 232, 136}, false},
/* 21*/ {u"RWO-P20 PLUS(KOVA)", EXACT(CPrinter_TLX_R103Plus_RWO_KOVA), nullptr, "RWO", 0x38, 8320, 0, 160, "2063=0", "2000=255 2007=255 2008=255", {0, 343, 201, 343, 201}, false},
/* 22*/ {u"RWO-P30 PLUS(KOVA)", EXACT(CPrinter_TLX_R108_RWO_KOVA), nullptr, "RWO", 0xFE0, 9500, 0, 250, "2063=0", "2000=255 2007=255 2008=255", {0, 232, 232, 112, 232}, false},
/* 23*/ {u"RWO-P40 PLUS(KOVA)", EXACT(CPrinter_TLX_R110_RWO_KOVA), nullptr, "RWO", 0xF8, 8320, 0, 250, "2063=0", "2000=255 2007=255 2008=255", {0, 232, 232, 168, 232}, false},
};
// clang-format on

// The named capability and default sets.
const char kDirectThermal[] = "2051=2 2073=0";
// Added to a KOVZ model's capabilities when its others column has "bitmap", before that row's own
// id=value tokens.
const char kBitmap[] =
    "2049=0 2050=0 2051=2 2054=0 2055=0 2056=0 2057=0 2058=0 2060=0 2065=4 2066=10 2070=0 "
    "2073=0 34008=0 34010=1";
// The "ps" default set; later explicit tokens in a row's defaults replace entries here.
const char kPrinterSettings[] = "5000=1000000 5001=1000000 5002=1000000 2004=255 2000=255 2007=255 2002=255";
// The "2in" default set, used by KOVZ rows containing "2in" and by KOVA rows with twoInch set.
const char kTwoInch[] = "3014=480 3013=800";

// Every capability id of the model object.
const int kCapabilityIds[] = {2048, 2049, 2050, 2051, 2052, 2053, 2054, 2055, 2056, 2057, 2058,
                              2059, 2060, 2061, 2062, 2063, 2064, 2065, 2066, 2070, 2071, 2072,
                              2073, 2079, 2156, 3015, 3016, 3017, 3018, 3019, 34007, 34008,
                              34010, 34012, 34013, 34014, 34015, 34016, 34017, 34018, 34019, 34024};

using Values = std::map<int, double>;

// Capability values of a language before any model writes its own.
Values LanguageCapabilities(int language) {
  // Language 2 is KOVA; any other number, in practice 1 for KOVZ, takes the second value of each
  // conditional.
  const bool kova = language == 2;
  // Covers every id in kCapabilityIds, so the later caps.at(id) lookups always find a value. 2061
  // also depends on the running system through IsWindowsXP().
  Values v = {{2048, 30}, {2049, 1}, {2050, 1}, {2051, 3}, {2052, 7}, {2053, 3},
              {2054, kova ? 0 : 15}, {2055, kova ? 2 : 1}, {2056, 1}, {2057, 1}, {2058, 1},
              {2059, 1}, {2060, 1}, {2061, IsWindowsXP() ? 0 : 1}, {2062, 1}, {2063, 1},
              {2064, 1}, {2065, kova ? 2 : 1}, {2066, kova ? 2 : 1}, {2070, kova ? 0 : 1},
              {2071, kova ? 0 : 1}, {2072, 2}, {2073, kova ? 0 : 15}, {2079, kova ? 127 : 0},
              {2156, 15}, {3015, 10100}, {3016, 1040}, {3017, 63}, {3018, 190},
              {3019, kova ? 136 : 92}, {34007, kova ? 0xFFFFF : 0x7FF},
              {34008, kova ? 0x3FFFFF : 0x1FFFFFF}, {34010, kova ? 31 : 23}, {34012, 0},
              {34013, 0}, {34014, 0}, {34015, 232}, {34016, 136}, {34017, 0}, {34018, 1000},
              {34019, 1000}, {34024, 1023}};
  // A fresh map is returned on each call, so one model's edits never reach another's.
  return v;
}

// Applies "id=value" tokens; other tokens go to `words`.
void Apply(const std::string& text, Values& values, std::vector<std::string>* words = nullptr) {
  // Tokens are split on whitespace; an empty string adds nothing.
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    // A token without '=' is a set name such as "dt"; it is kept only when the caller passes
    // `words`.
    const auto eq = token.find('=');
    if (eq == std::string::npos) {
      if (words != nullptr) words->push_back(token);
      continue;
    }
    // The map assignment lets a later token for the same id replace an earlier one. std::stoi
    // throws on a non-numeric id, and strtod gives 0 when nothing after '=' parses.
    values[std::stoi(token.substr(0, eq))] = std::strtod(token.c_str() + eq + 1, nullptr);
  }
}

// Exact, case-sensitive search through the collected set names.
bool Has(const std::vector<std::string>& words, const char* word) {
  for (const std::string& w : words)
    if (w == word) return true;
  return false;
}

// One model, expected: class checks, generator, capability values after
// construction and the values its defaults write (private ids and the mode
// ids 34015..34019 alike).
struct Model {
  std::u16string name;
  // 1 for KOVZ rows, 2 for KOVA rows; it picks the language capabilities, the DEVMODE type and the
  // barcode table type.
  int language;
  ClassCheck cls;
  ClassCheck base;
  std::string generator;
  // Set only by the "basetable" word, so every KOVA model has false.
  bool baseBarcodeTable;
  // Expected value for every id in kCapabilityIds straight after construction.
  Values caps;
  // Every id the defaults are expected to write, including any mode ids 34015..34019.
  Values defaults;
};

// KOVZ rows come first, then KOVA rows; the registration test compares names in exactly this
// order.
std::vector<Model> ExpectedModels() {
  std::vector<Model> models;
  for (const KovzExpected& e : kKovz) {
    Model m{e.name, 1, e.cls, e.base, e.generator, false, LanguageCapabilities(1), {}};
    // The speed mask is written first, so a "34007=" token in limits would still replace it.
    m.caps[34007] = e.speedMask;
    Apply(e.limits, m.caps);
    std::vector<std::string> words;
    Values others;
    // `others` is parsed into its own map so dt and bitmap can be applied before its explicit
    // values, which then win.
    Apply(e.others, others, &words);
    if (Has(words, "dt")) Apply(kDirectThermal, m.caps);
    if (Has(words, "bitmap")) Apply(kBitmap, m.caps);
    m.baseBarcodeTable = Has(words, "basetable");
    // Explicit ids from the others column are written last, e.g. row 47 keeps 2065=13 and 34010=1
    // on top of dt.
    for (const auto& [id, value] : others) m.caps[id] = value;
    std::vector<std::string> sets;
    Values explicitDefaults;
    // Row 19 "2000=4 2007=255 2002=18 2in" has no ps, so it expects those three ids plus 3014=480
    // and 3013=800.
    Apply(e.defaults, explicitDefaults, &sets);
    if (Has(sets, "ps")) Apply(kPrinterSettings, m.defaults);
    if (Has(sets, "2in")) Apply(kTwoInch, m.defaults);
    // Explicit default ids go in last, overriding the same ids from ps or 2in.
    for (const auto& [id, value] : explicitDefaults) m.defaults[id] = value;
    models.push_back(m);
  }
  for (const KovaExpected& e : kKova) {
    Model m{e.name, 2, e.cls, e.base, e.generator, false, LanguageCapabilities(2), {}};
    m.caps[34007] = e.speedMask;
    m.caps[3015] = e.maxLength;
    // A zero in the table stands for the language width 1040; row 5 keeps its 1080.
    m.caps[3016] = e.maxWidth == 0 ? 1040 : e.maxWidth;
    m.caps[3017] = 100;
    m.caps[3018] = e.minWidth;
    // KOVA others go straight into the capabilities; KOVA rows have no named sets.
    Apply(e.others, m.caps);
    Apply(e.privates, m.defaults);
    // Negative entries are skipped, so the expected defaults list only the mode ids the row marks.
    for (int i = 0; i < 5; ++i)
      if (e.mode[i] >= 0) m.defaults[34015 + i] = e.mode[i];
    if (e.twoInch) Apply(kTwoInch, m.defaults);
    models.push_back(m);
  }
  return models;
}

// ---------------------------------------------------------------------------
// Helpers.
// ---------------------------------------------------------------------------

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Looks the name up in the registry by exact match and returns null for an unknown name. Otherwise
// it calls the entry's creation function and takes the returned object into a unique_ptr.
std::unique_ptr<CPrinterImplBase> Create(const std::u16string& name) {
  auto it = GetPrinterRegistry().find(name);
  if (it == GetPrinterRegistry().end()) return nullptr;
  return std::unique_ptr<CPrinterImplBase>(it->second->m_pfnCreate());
}

// Compares exact dynamic types, so a command set derived from CCommandSet_KOVZ does not count as
// "KOVZ". An unknown kind or a null command set gives false.
bool IsGenerator(const CCommandSetBase* g, const std::string& kind) {
  if (g == nullptr) return false;
  const std::type_info& t = typeid(*g);
  if (kind == "KOVZ") return t == typeid(CCommandSet_KOVZ);
  if (kind == "DGK") return t == typeid(CCommandSet_KOVZ_DGK);
  if (kind == "HVN") return t == typeid(CCommandSet_KOVZ_HVN);
  if (kind == "KOVA") return t == typeid(CCommandSet_KOVA);
  if (kind == "RWO") return t == typeid(CCommandSet_KOVA_RWO);
  return false;
}

// A value read into a zeroed 8-byte variable, as the id's width leaves it.
double ReadValue(int id, void* raw) {
  // The thousands part of the id chooses the width: 5xxx is a double, 36xxx a 32-bit signed value
  // and 3xxx a 16-bit signed value. Any other range is read as a full 8-byte unsigned value. That
  // default case depends on the caller's buffer being zeroed, so the bytes the id did not fill add
  // nothing; a byte 255 written into a zeroed variable reads back as 255.
  switch (id / 1000) {
    case 5: {
      double d;
      std::memcpy(&d, raw, sizeof d);
      return d;
    }
    case 36: {
      std::int32_t i;
      std::memcpy(&i, raw, sizeof i);
      return i;
    }
    case 3: {
      std::int16_t s;
      std::memcpy(&s, raw, sizeof s);
      // Signed, so a stored 0xFFFF comes back as -1.
      return s;
    }
    default: {
      std::uint64_t u = 0;
      std::memcpy(&u, raw, 8);
      return static_cast<double>(u);
    }
  }
}

// The fourth argument is true here to read and false in the default test to write. A failed call
// is reported but not fatal, and it returns whatever the zeroed buffer then holds.
double Capability(CPrinterImplBase& impl, int id) {
  std::uint64_t raw = 0;
  EXPECT_EQ(impl.GetSetValue(id, &raw, 0, true), 0) << "capability " << id;
  return ReadValue(id, &raw);
}

// Writes `value` from a variable of the id's width through `write`.
template <typename Write>
int WriteValue(int id, double value, Write write) {
  // Uses the same width choice as ReadValue, with 2xxx as one byte and 34xxx as an unsigned 32-bit
  // value. Ids outside these ranges return -1 without calling `write`, so the caller's check
  // against 0 fails.
  switch (id / 1000) {
    case 2: { std::uint8_t b = static_cast<std::uint8_t>(value); return write(&b); }
    case 3: { std::int16_t s = static_cast<std::int16_t>(value); return write(&s); }
    case 5: { double d = value; return write(&d); }
    case 34: { std::uint32_t u = static_cast<std::uint32_t>(value); return write(&u); }
    case 36: { std::int32_t i = static_cast<std::int32_t>(value); return write(&i); }
  }
  return -1;
}

// Mode ids are checked through the model object's capabilities, not through the private record.
bool IsModeId(int id) { return id >= 34015 && id <= 34019; }

// A printer object with both DEVMODEs bound.
struct BoundPrinter {
  // The released pointer from Create is handed to CPrinter; nothing in this file deletes it
  // afterward.
  explicit BoundPrinter(CPrinterImplBase* impl) : printer(impl) {
    std::memset(&publicDM, 0, sizeof publicDM);
    // The public record starts zeroed with its size field set before it is bound.
    publicDM.dmSize = sizeof(DEVMODEW);
    // The private record is zero-filled at the size the printer reports, so byte comparisons start
    // from a known state.
    privateDM.assign(static_cast<std::size_t>(printer.GetDevModeSize()), 0);
    // Both records are bound here, before any test calls SetDefaultDevMode on the printer.
    printer.InitDataPublicDM(&publicDM);
    printer.InitDataPrivateDM(privateDM.data());
  }
  CPrinter printer;
  DEVMODEW publicDM;
  std::vector<BYTE> privateDM;
};

// ---------------------------------------------------------------------------
// Tests.
// ---------------------------------------------------------------------------

TEST(ModelCatalogue, EveryModelIsRegisteredInCatalogueOrder) {
  std::vector<std::u16string> expected;
  for (const Model& m : ExpectedModels()) expected.push_back(m.name);
  // 53 KOVZ rows plus 24 KOVA rows. The ASSERT stops the test before comparing names if the table
  // itself is the wrong size.
  ASSERT_EQ(expected.size(), 77u);
  EXPECT_EQ(GetRegisteredModelNames(), expected);
  // Matching the registry size as well shows no registered name is missing from the expected
  // tables.
  EXPECT_EQ(GetPrinterRegistry().size(), 77u);
}

TEST(ModelCatalogue, EveryModelBuildsItsClassSubObjectsAndCapabilities) {
  const std::vector<Model> models = ExpectedModels();
  for (std::size_t i = 0; i < models.size(); ++i) {
    const Model& m = models[i];
    // The trace shows the index in the combined list, so KOVA entries appear as rows 53 to 76.
    SCOPED_TRACE("row " + std::to_string(i) + " " + Narrow(m.name));
    auto impl = Create(m.name);
    ASSERT_NE(impl, nullptr);
    EXPECT_TRUE(m.cls(impl.get()));
    // Only rows with a base column check derivation; the exact-class check already ran.
    if (m.base != nullptr) {
      EXPECT_TRUE(m.base(impl.get()));
    }
    EXPECT_FALSE(impl->IsNull());
    EXPECT_TRUE(IsGenerator(impl->GetCommandSet(), m.generator));

    CDevModeBase* devMode = impl->GetDevMode();
    ASSERT_NE(devMode, nullptr);
    const std::type_info& devModeType =
        m.language == 2 ? typeid(CDevMode_KOVA) : typeid(CDevMode_KOVZ);
    // typeid of the dereferenced pointer compares the dynamic type, so a subclass of the expected
    // DEVMODE class fails.
    EXPECT_TRUE(typeid(*devMode) == devModeType);
    ASSERT_NE(devMode->m_pBarCodeFont, nullptr);
    ASSERT_NE(devMode->m_pCMDFont, nullptr);
    ASSERT_NE(devMode->m_pImageProcess, nullptr);
    // A "basetable" row expects exactly the base barcode class; the others expect their language's
    // barcode class.
    const std::type_info& barcodeType = m.baseBarcodeTable ? typeid(CBarCodeFontBase)
                                        : m.language == 2  ? typeid(CBarCodeFont_KOVA)
                                                           : typeid(CBarCodeFont_KOVZ);
    EXPECT_TRUE(typeid(*devMode->m_pBarCodeFont) == barcodeType);
    EXPECT_TRUE(typeid(*devMode->m_pCMDFont) == typeid(CCMDFontBase));
    EXPECT_TRUE(typeid(*devMode->m_pImageProcess) == typeid(CImageProcessBase));
    // Nothing is bound or opened yet.
    EXPECT_EQ(devMode->m_pPrivateDM, nullptr);
    // Neither record is bound and no spool writer is set on a freshly created object.
    EXPECT_EQ(devMode->m_pPublicDM, nullptr);
    EXPECT_EQ(impl->GetCommandSet()->m_pfnWriteSpoolBuf, nullptr);

    // Before any defaults ran, 34015..34019 hold the construction values.
    for (int id : kCapabilityIds)
      EXPECT_EQ(Capability(*impl, id), m.caps.at(id)) << "capability " << id;
  }
}

// The printer's defaults are compared byte by byte with a reference record built from the
// language's own defaults plus only the expected writes. Any extra or missing write therefore
// shows up as a difference.
TEST(ModelCatalogue, EveryModelWritesExactlyItsDefaults) {
  const std::vector<Model> models = ExpectedModels();
  for (std::size_t i = 0; i < models.size(); ++i) {
    const Model& m = models[i];
    SCOPED_TRACE("row " + std::to_string(i) + " " + Narrow(m.name));
    BoundPrinter bound(Create(m.name).release());
    ASSERT_NE(bound.printer.Impl(), nullptr);
    bound.printer.SetDefaultDevMode(nullptr);

    // The language's own defaults with exactly the expected writes on top.
    std::unique_ptr<CDevModeBase> reference;
    // The reference gets the same DEVMODE and sub-object classes the model is expected to build,
    // so the only differences left are the expected writes.
    if (m.language == 2)
      reference = std::make_unique<CDevMode_KOVA>();
    else
      reference = std::make_unique<CDevMode_KOVZ>();
    if (m.baseBarcodeTable)
      reference->m_pBarCodeFont = new CBarCodeFontBase(reference.get());
    else if (m.language == 2)
      reference->m_pBarCodeFont = new CBarCodeFont_KOVA(reference.get());
    else
      reference->m_pBarCodeFont = new CBarCodeFont_KOVZ(reference.get());
    reference->m_pCMDFont = new CCMDFontBase(reference.get());
    reference->m_pImageProcess = new CImageProcessBase(reference.get());
    std::vector<BYTE> expected(bound.privateDM.size(), 0);
    // The language defaults are laid into the zero-filled buffer and the record is bound before
    // any per-model write.
    ASSERT_EQ(reference->SetDefaultDevMode(expected.data()), 0);
    ASSERT_EQ(reference->InitDataPrivateDM(expected.data()), 0);
    Values writes = m.defaults;
    // Every model is also expected to store its language number, 1 or 2, under id 2076.
    writes[2076] = m.language;
    for (const auto& entry : writes) {
      const auto id = entry.first;
      // Mode ids are skipped because they do not live in the private record.
      if (IsModeId(id)) continue;
      EXPECT_EQ(WriteValue(id, entry.second,
                           [&](void* p) { return reference->GetSetValue(id, p, 0, false); }),
                0)
          << "id " << id;
    }
    // The whole private record must match, not just the ids listed for the row.
    EXPECT_TRUE(bound.privateDM == expected) << "private record differs";
    // Each expected value is read back through the printer's public property call, which also
    // checks that value's width.
    for (const auto& [id, value] : writes) {
      if (IsModeId(id)) continue;
      std::uint64_t raw = 0;
      EXPECT_EQ(bound.printer.GetPropertyData(id, &raw, 0), 0) << "id " << id;
      EXPECT_EQ(ReadValue(id, &raw), value) << "id " << id;
    }

    // The mode values are the model object's own: written where the row
    // says, the construction values elsewhere.
    Values modes = LanguageCapabilities(m.language);
    for (int id = 34015; id <= 34019; ++id) {
      // For KOVA row 10 (R118) this expects 34016=0 and 34018=148, while 34015, 34017 and 34019
      // keep 232, 0 and 1000 from the language.
      const double want = m.defaults.count(id) ? m.defaults.at(id) : modes.at(id);
      EXPECT_EQ(Capability(*bound.printer.Impl(), id), want) << "id " << id;
    }
  }
}

// The mask matches row 52 of the KOVZ table, and three page flags are expected to be off while two
// stay on.
TEST(ModelCatalogue, HighResolutionModelHidesFontAndCommandPages) {
  auto impl = Create(u"TLX-R114(600DPI)(KOVZ)");
  ASSERT_NE(impl, nullptr);
  const auto* commands = impl->GetCommandSet();
  ASSERT_NE(commands, nullptr);
  EXPECT_TRUE(typeid(*commands) == typeid(CCommandSet_KOVZ_HVN));
  EXPECT_EQ(Capability(*impl, PIDX_dwSpeedMask), 0x1001F);
  EXPECT_EQ(Capability(*impl, PIDX_bBarcodePage), 0);
  EXPECT_EQ(Capability(*impl, PIDX_bCustomCommandPage), 0);
  EXPECT_EQ(Capability(*impl, PIDX_bCMDFontPage), 0);
  EXPECT_EQ(Capability(*impl, PIDX_bAdvancedPage), 1);
  EXPECT_EQ(Capability(*impl, PIDX_bToolsPage), 1);
}

TEST(ModelCatalogue, KovaModeValuesChangeOnlyOnTheObjectWhoseDefaultsRan) {
  // The KOVA language values for 34015..34019 and the mode row of TLX-R103(KOVA), KOVA row 6.
  const double construction[] = {232, 136, 0, 1000, 1000};
  const double applied[] = {0, 343, 201, 343, 201};
  BoundPrinter first(Create(u"TLX-R103(KOVA)").release());
  // The second object is never bound or given defaults, so it must keep the construction values
  // after the first one's defaults run.
  auto second = Create(u"TLX-R103(KOVA)");  // another printer object, same printer
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Capability(*first.printer.Impl(), 34015 + i), construction[i]) << "id " << 34015 + i;
  first.printer.SetDefaultDevMode(nullptr);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Capability(*first.printer.Impl(), 34015 + i), applied[i]) << "id " << 34015 + i;
    EXPECT_EQ(Capability(*second, 34015 + i), construction[i]) << "id " << 34015 + i;
  }
}

// With no private record, the only capability changes expected are the five mode ids of
// TLX-R103(KOVA). Every other capability must read back as it did before the call.
TEST(ModelCatalogue, DefaultsWithoutPrivateRecordChangeOnlyModeValues) {
  auto impl = Create(u"TLX-R103(KOVA)");
  std::vector<double> before;
  for (int id : kCapabilityIds) before.push_back(Capability(*impl, id));
  EXPECT_EQ(impl->ApplyModelDefaults(nullptr), 0);
  const Values applied = {{34015, 0}, {34016, 343}, {34017, 201}, {34018, 343}, {34019, 201}};
  for (std::size_t i = 0; i < std::size(kCapabilityIds); ++i) {
    const int id = kCapabilityIds[i];
    EXPECT_EQ(Capability(*impl, id), applied.count(id) ? applied.at(id) : before[i]) << "id " << id;
  }
  // A two-inch model with nothing bound: its paper writes fail quietly.
  auto twoInch = Create(u"TLX-R120(KOVZ)");
  EXPECT_EQ(twoInch->ApplyModelDefaults(nullptr), 0);
}

TEST(ModelCatalogue, TwoInchModelDefaultsLandInThePrivateRecord) {
  BoundPrinter bound(Create(u"TLX-R120(KOVZ)").release());
  bound.printer.SetDefaultDevMode(nullptr);
  struct Case {
    int id;
    double value;
  };
  // Rows 0 to 6 come from the ps set, rows 7 and 8 from the two-inch set (480 and 800), and row 9
  // expects 1.
  const Case cases[] = {
      /* 0*/ {PIDX_bSpeed, 255},         /* 1*/ {PIDX_bDarkness, 255},
      /* 2*/ {PIDX_bOperationMode, 255}, /* 3*/ {PIDX_bThermal, 255},
      /* 4*/ {PIDX_dbAdjustTop, 1000000.0}, /* 5*/ {PIDX_dbAdjustTearOff, 1000000.0},
      /* 6*/ {PIDX_dbAdjustPosition, 1000000.0}, /* 7*/ {PIDX_iCustomerPaperWidth, 480},
      /* 8*/ {PIDX_iCustomerPaperHeight, 800}, /* 9*/ {PIDX_bCommandSet, 1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::uint64_t raw = 0;
    EXPECT_EQ(bound.printer.GetPropertyData(cases[i].id, &raw, 0), 0) << "row " << i;
    EXPECT_EQ(ReadValue(cases[i].id, &raw), cases[i].value) << "row " << i;
  }
}

TEST(ModelCatalogue, OutOfMaskDefaultSpeedIsStoredAsGiven) {
  // Two models ship a default speed index their own speed mask does not
  // offer; the stored value stays, the command set refuses it when printing.
  struct Case {
    const char16_t* name;
    double speed;
    double mask;
  };
  // RQ304 stores 16 with mask 0x1F and R101 Plus stores 8 with mask 0xF. These are KOVZ rows 22
  // and 31, whose masks offer indexes 0 to 4 and 0 to 3.
  const Case cases[] = {/* 0*/ {u"RQ304", 16, 0x1F}, /* 1*/ {u"TLX-R101 Plus(KOVZ)", 8, 0xF}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    BoundPrinter bound(Create(cases[i].name).release());
    bound.printer.SetDefaultDevMode(nullptr);
    // A one-byte variable is enough here because the speed value is read as a single byte.
    std::uint8_t speed = 0;
    EXPECT_EQ(bound.printer.GetPropertyData(PIDX_bSpeed, &speed, 0), 0) << "row " << i;
    EXPECT_EQ(speed, cases[i].speed) << "row " << i;
    EXPECT_EQ(Capability(*bound.printer.Impl(), PIDX_dwSpeedMask), cases[i].mask) << "row " << i;
  }
}

TEST(ModelCatalogue, ModelsWithTheBaseBarcodeTableHaveNoBarcodeFonts) {
  // KOVZ rows 3 and 4, the only rows with "basetable".
  const char16_t* names[] = {u"TLX-R104(KOVZ)", u"TLX-R105(KOVZ)"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    BoundPrinter bound(Create(names[i]).release());
    bound.printer.SetDefaultDevMode(nullptr);
    // The count starts at 0xFF so a call that writes nothing cannot pass by chance.
    std::uint8_t count = 0xFF;
    EXPECT_EQ(bound.printer.GetPropertyData(PIDX_bBarCodeFontNumber, &count, 0), 0) << "row " << i;
    EXPECT_EQ(count, 0) << "row " << i;
    EXPECT_LT(bound.printer.AddBarCodeFont(), 0) << "row " << i;
  }
  // A language table makes its default record.
  BoundPrinter other(Create(u"TLX-R102(KOVZ)").release());
  other.printer.SetDefaultDevMode(nullptr);
  // R102(KOVZ) uses the KOVZ barcode table, so adding a font succeeds after its defaults.
  EXPECT_GE(other.printer.AddBarCodeFont(), 0);
}

TEST(ModelCatalogue, DerivedModelAnswersItsOwnRow) {
  struct Case {
    const char16_t* name;
    int id;
    double value;
  };
  // Each derived model is paired with its base, and the two must give different values. For
  // example, R132 keeps its own 0x1C mask and 1080 width, while R124 keeps 0x1F and the language's
  // 1040.
  const Case cases[] = {
      /* 0*/ {u"TLX-R132(KOVZ)", PIDX_dwSpeedMask, 0x1C},
      /* 1*/ {u"TLX-R124(KOVZ)", PIDX_dwSpeedMask, 0x1F},
      /* 2*/ {u"TLX-R132(KOVZ)", PIDX_iMaxPaperWidth, 1080},
      /* 3*/ {u"TLX-R124(KOVZ)", PIDX_iMaxPaperWidth, 1040},
      /* 4*/ {u"TLX-R105_OEM(KOVA)", PIDX_bVersionPage, 0},
      /* 5*/ {u"TLX-R105(KOVA)", PIDX_bVersionPage, 1},
      /* 6*/ {u"TLX-R128(KOVZ)-QE", PIDX_bDDIHookType, 13},
      /* 7*/ {u"TLX-R124(KOVZ)", PIDX_bDDIHookType, 1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto impl = Create(cases[i].name);
    EXPECT_EQ(Capability(*impl, cases[i].id), cases[i].value) << "row " << i;
  }
}

TEST(ModelCatalogue, FactoryFindsEveryModelThroughTheMapFile) {
  // Driver and printer installs go to a test machine. The bitness cache is reset before and after
  // so no cached value passes between this test and others.
  kov::TestMachineRoot machine;
  ResetSystemBitnessCacheForTesting();
  const std::vector<Model> models = ExpectedModels();
  // One CRLF map file lists every model under its own driver name "Label Driver i", followed by
  // two names that must not resolve.
  std::string map = "[PrinterMap]\r\n";
  for (std::size_t i = 0; i < models.size(); ++i)
    map += "Label Driver " + std::to_string(i) + "=" + Narrow(models[i].name) + "\r\n";
  map += "Unknown Driver=TLX-R999(KOVZ)\r\n";
  // The lowercase spelling of a registered name is expected to resolve to no model, like the
  // unregistered name above it.
  map += "Case Driver=tlx-r102(kovz)\r\n";

  // Every driver is installed with the same two files, so only the driver name decides which map
  // line applies.
  auto install = [&](const std::u16string& driver, const std::u16string& printer) {
    ASSERT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX64, driver,
                                       {{u"KOVZUNI.dll", "x"}, {u"KOVZ.lbpm", map}}));
    ASSERT_TRUE(kov::AddTestPrinter(printer, driver, u"USB001", {}));
  };
  for (std::size_t i = 0; i < models.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i) + " " + Narrow(models[i].name));
    const std::string n = std::to_string(i);
    const std::u16string driver = u"Label Driver " + std::u16string(n.begin(), n.end());
    const std::u16string printer = u"Printer " + std::u16string(n.begin(), n.end());
    install(driver, printer);
    CPrinter* handle = GetPrinterHandle(printer.c_str(), driver.c_str());
    ASSERT_NE(handle, nullptr);
    // The handle must wrap the model class named on that driver's map line and hold a printer
    // handle.
    EXPECT_TRUE(models[i].cls(handle->Impl()));
    EXPECT_NE(handle->Impl()->PrinterHandle(), nullptr);
    EXPECT_EQ(DeletePrinterHandle(handle), 0);
  }
  const char16_t* unknown[] = {u"Unknown Driver", u"Case Driver"};
  for (std::size_t i = 0; i < std::size(unknown); ++i) {
    install(unknown[i], std::u16string(u"Other ") + unknown[i]);
    CPrinter* handle = GetPrinterHandle((std::u16string(u"Other ") + unknown[i]).c_str(), unknown[i]);
    // An unknown or differently cased name still gives a handle, but its model object reports
    // IsNull.
    EXPECT_TRUE(handle->Impl()->IsNull()) << "row " << i;
    EXPECT_EQ(DeletePrinterHandle(handle), 0) << "row " << i;
  }
  ResetSystemBitnessCacheForTesting();
}

}  // namespace
