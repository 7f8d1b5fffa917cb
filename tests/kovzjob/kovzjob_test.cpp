// The KOVZ hook class and its parts on a real PDEV of "TLX-R102(KOVZ)": the
// escaped command text, field escaping, the device-font store (run merging,
// resident-font metrics, QueryFont names), barcode origins, custom commands
// and command fonts, and the page end after a page whose graphic failed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "barcode/barcodeuni/drv_log.h"
#include "barcode/barcodeuni/fields/custom_command.h"
#include "barcode/barcodeuni/hooks/ddi_hook_kovz.h"
#include "barcode/barcodeuni/fields/kovz_fields.h"
#include "core/command/escaped_text.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/kernel/files.h"
#include "platform/base/strings.h"
#include "tests/barcodeuni/plugin_fixture.h"

namespace {

using plugin_test::PluginFixture;

// ---- Unidrv's own entry points: recording stubs --------------------------

struct UnidrvCalls {
  int textOut = 0;
  std::vector<uint8_t> metrics;  // what DrvQueryFont answers (empty: null)
};
UnidrvCalls g_unidrv;

BOOL StubTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                 POINTL*, MIX) {
  ++g_unidrv.textOut;
  return TRUE;
}
PIFIMETRICS StubQueryFont(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*) {
  return g_unidrv.metrics.empty() ? nullptr
                                  : reinterpret_cast<PIFIMETRICS>(g_unidrv.metrics.data());
}
BOOL StubSurface(SURFOBJ*) { return TRUE; }
BOOL StubEndDoc(SURFOBJ*, FLONG) { return TRUE; }
BOOL StubStartDoc(SURFOBJ*, LPWSTR, DWORD) { return TRUE; }

const DRVFN kUnidrv[] = {
    {INDEX_DrvTextOut, reinterpret_cast<PFN>(&StubTextOut)},
    {INDEX_DrvQueryFont, reinterpret_cast<PFN>(&StubQueryFont)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&StubSurface)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&StubSurface)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&StubStartDoc)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&StubEndDoc)},
};

// Metrics as Unidrv keeps them for a GPD font: the header and four short
// names right after it (no room for longer ones).
std::vector<uint8_t> UnidrvMetrics() {
  const std::u16string name = u"F1";
  const size_t base = (sizeof(IFIMETRICS) + 7) & ~size_t{7};
  const size_t nameBytes = (name.size() + 1) * 2;
  std::vector<uint8_t> block(base + 4 * nameBytes, 0);
  auto* ifi = reinterpret_cast<IFIMETRICS*>(block.data());
  ifi->cjThis = static_cast<ULONG>(block.size());
  ifi->dpwszFamilyName = static_cast<PTRDIFF>(base);
  ifi->dpwszStyleName = static_cast<PTRDIFF>(base + nameBytes);
  ifi->dpwszFaceName = static_cast<PTRDIFF>(base + 2 * nameBytes);
  ifi->dpwszUniqueName = static_cast<PTRDIFF>(base + 3 * nameBytes);
  for (int i = 0; i < 4; ++i) std::memcpy(block.data() + base + i * nameBytes, name.c_str(), nameBytes);
  ifi->flInfo = FM_INFO_INTEGER_WIDTH;
  return block;
}

std::u16string NameAt(const IFIMETRICS* ifi, PTRDIFF offset) {
  const auto* text = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset);
  return std::u16string(text, kov::U16LenBounded(text, (ifi->cjThis - offset) / 2));
}

// A KOVZ PDEV with the stubs above and a way to set properties.
class KovzPdev {
 public:
  KovzPdev() : f(u"TLX-R102(KOVZ)") {
    g_unidrv = UnidrvCalls{};
    f.PrepareDevMode(203);
    DRVENABLEDATA unidrv{DDI_DRIVER_VERSION_NT5, static_cast<ULONG>(std::size(kUnidrv)),
                         const_cast<DRVFN*>(kUnidrv)};
    EXPECT_EQ(f.Enable(&unidrv), S_OK);
    hook = dynamic_cast<CDDIHook_KOVZ*>(f.Pdev()->m_pDDIHook);
    EXPECT_NE(hook, nullptr) << "property 2065 = 1 gives the KOVZ hook class";
    surface.dhpdev = &f.devobj;
  }
  template <class T>
  void Set(int id, T value, int index = 0) {
    ASSERT_EQ(f.oem->m_pPrinter->SetPropertyData(id, &value, index), 0) << "property " << id;
  }
  void SetBytes(int id, const std::string& bytes, int index = 0) {
    std::string copy = bytes;
    ASSERT_EQ(f.oem->m_pPrinter->SetPropertyString(id, copy.data(), static_cast<int>(copy.size()),
                                                   index),
              0);
  }
  void SetName(int id, const std::u16string& name, int index) {
    std::u16string copy = name;
    ASSERT_EQ(f.oem->m_pPrinter->SetPropertyString(id, copy.data(),
                                                   static_cast<int>(copy.size() * 2), index),
              0);
  }
  // Face ids: 92 resident fonts, then `barcodes` barcode fonts, then
  // `commands` command fonts.
  void Fonts(BYTE barcodes, BYTE commands) {
    Set<BYTE>(PIDX_bBarCodeFontNumber, barcodes);
    Set<BYTE>(PIDX_bCMDFontNumber, commands);
    hook->Store().Reset();
  }
  // Draws one run in face `face` with box left/top/right/bottom.
  BOOL Run(ULONG face, const std::u16string& text, LONG left, LONG top, LONG right, LONG bottom,
           FLONG type = DEVICE_FONTTYPE) {
    std::u16string chars = text;
    STROBJ str{};
    str.cGlyphs = static_cast<ULONG>(chars.size());
    str.pwszOrg = chars.empty() ? nullptr : chars.data();
    str.rclBkGround = {left, top, right, bottom};
    FONTOBJ font{};
    font.iFace = face;
    font.flFontType = type;
    return hook->OEMTextOut(&surface, &str, &font, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, 0);
  }
  std::string Spooled() const {
    return std::string(f.services.spooled.begin(), f.services.spooled.end());
  }
  void ClearSpool() { f.services.spooled.clear(); }
  static std::string Text(const DeviceFontRecord* r) {
    return std::string(reinterpret_cast<const char*>(r->text.data()), r->length);
  }

  PluginFixture f;
  CDDIHook_KOVZ* hook = nullptr;
  SURFOBJ surface{};
};

// ---- Escaped command text -------------------------------------------------

TEST(CommandEscapes, DecodeEscapesAndKeepEverythingElse) {
  static const struct {
    std::string in, out;
  } kCases[] = {
      /* 0*/ {"A<\\x1B>B", "A\x1B" "B"},
      /* 1*/ {"A<\\x1b>B", "A\x1B" "B"},
      /* 2*/ {"A<\\X1B>B", "A\x1B" "B"},
      /* 3*/ {"<\\x1>B", "<\\x1>B"},        // one hex digit
      /* 4*/ {"<\\xG1>", "<\\xG1>"},        // not a hex digit
      /* 5*/ {"<\\x1B", "<\\x1B"},          // no closing ">"
      /* 6*/ {"a<b", "a<b"},
      /* 7*/ {"ab<", "ab<"},                // "<" at the very end
      /* 8*/ {"\\x41>bc", "Abc"},           // a first piece without "<"
      /* 9*/ {"<<\\x41>", "<A"},
      /*10*/ {"", ""},
      /*11*/ {"<\\x00>x", std::string("\0x", 2)},
      // The line feed the Insert menu writes, and each end of the three
      // digit ranges with the character just outside it.
      /*12*/ {"a<\\x0A>b", "a\nb"},
      /*13*/ {"<\\x0a>", "\n"},
      /*14*/ {"<\\xF0><\\x0F>", "\xF0\x0F"},
      /*15*/ {"<\\xf0><\\x0f>", "\xF0\x0F"},
      /*16*/ {"<\\x90><\\x09>", "\x90\x09"},
      /*17*/ {"<\\x0@>", "<\\x0@>"},
      /*18*/ {"<\\x0G>", "<\\x0G>"},
      /*19*/ {"<\\x0`>", "<\\x0`>"},
      /*20*/ {"<\\x0g>", "<\\x0g>"},
      /*21*/ {"<\\x0/>", "<\\x0/>"},
      /*22*/ {"<\\x0:>", "<\\x0:>"},
  };
  for (size_t i = 0; i < std::size(kCases); ++i)
    EXPECT_EQ(DecodeCommandEscapes(kCases[i].in.data(), kCases[i].in.size()), kCases[i].out)
        << "row " << i;
  EXPECT_EQ(DecodeCommandEscapes(nullptr, 5), "");
}

TEST(FieldData, FormatAndControlPrefixesAndTheEscapeAreEscaped) {
  const std::string in = "a~b^c\\d";
  EXPECT_EQ(EscapeFieldData(in.data(), static_cast<uint32_t>(in.size())), "a\\7Eb\\5Ec\\5Cd");
  EXPECT_EQ(EscapeFieldData("xyz", 0), "");
}

// Data sent without "^FH": every printable byte, the blank and the bytes
// above 0x7F among them; no "^", "~" or control byte.
TEST(FieldData, PlainDataIsEveryPrintableByteButTheTwoPrefixes) {
  static const struct {
    std::string data;
    bool plain;
  } kCases[] = {
      /* 0*/ {"CODE 39 A-Z", true},
      /* 1*/ {" ", true},
      /* 2*/ {"}\x7E", false},  // "~"
      /* 3*/ {"^", false},
      /* 4*/ {"\x1F", false},
      /* 5*/ {"\x7F", false},
      /* 6*/ {"\x80\xFF", true},
      /* 7*/ {std::string(1, '\0'), false},
      /* 8*/ {"", true},
  };
  for (size_t i = 0; i < std::size(kCases); ++i)
    EXPECT_EQ(PlainFieldData(kCases[i].data), kCases[i].plain) << "row " << i;
}

// ---- Device-font store ----------------------------------------------------

TEST(DeviceFontStore, RunsMergeOnlyWhenTheyContinueTheLastRun) {
  struct ExpectedRun {
    std::u16string text;
    LONG left, top, right;
  };
  static const struct {
    std::vector<ExpectedRun> runs;
    std::vector<std::string> texts;
    std::vector<int32_t> xs;
  } kCases[] = {
      /* 0*/ {{{u"AB", 100, 50, 140}, {u"C", 140, 50, 160}}, {"ABC"}, {100}},
      /* 1*/ {{{u"AB", 100, 50, 140}, {u"C", 120, 50, 160}}, {"ABC"}, {100}},
      /* 2*/ {{{u"AB ", 100, 50, 150}, {u"C", 150, 50, 170}}, {"AB C"}, {100}},
      /* 3*/ {{{u"AB ", 100, 50, 150}}, {"AB"}, {100}},
      /* 4*/ {{{u"AB", 100, 50, 140}, {u"C", 141, 50, 160}}, {"AB", "C"}, {100, 141}},
      /* 5*/ {{{u"AB", 100, 50, 140}, {u"C", 60, 50, 80}}, {"AB", "C"}, {100, 60}},
      /* 6*/ {{{u"AB", 100, 50, 140}, {u"C", 140, 51, 160}}, {"AB", "C"}, {100, 140}},
  };
  for (size_t i = 0; i < std::size(kCases); ++i) {
    KovzPdev p;
    for (const ExpectedRun& r : kCases[i].runs)
      ASSERT_TRUE(p.Run(2, r.text, r.left, r.top, r.right, r.top + 9)) << "row " << i;
    std::vector<DeviceFontRecord*> records = p.hook->Store().Records();
    ASSERT_EQ(records.size(), kCases[i].texts.size()) << "row " << i;
    for (size_t k = 0; k < records.size(); ++k) {
      EXPECT_EQ(KovzPdev::Text(records[k]), kCases[i].texts[k]) << "row " << i;
      EXPECT_EQ(records[k]->x, kCases[i].xs[k]) << "row " << i;
    }
  }
}

TEST(DeviceFontStore, ResidentFontMetricsByFaceGroup) {
  static const struct {
    ULONG face;
    LONG top, bottom;
    int32_t y;
    double height;
    uint32_t width;
  } kCases[] = {
      /* 0*/ {2, 100, 120, 114, 18, 10},   // font A, magnification 2
      /* 1*/ {2, 100, 105, 107, 9, 5},     // at least magnification 1
      /* 2*/ {12, 0, 20, 22, 22, 14},      // font B: (20 + 2) / 11 = 2
      /* 3*/ {53, 10, 90, 75, 80, 40},     // font G
      /* 4*/ {83, 0, 63, 52, 64, 30},      // font E: (63 + 1) / 32 = 2
      // Every group, worked by hand from its row {h, w, o, a} of the printer's
      // resident font table: the first face of the group at a box just tall
      // enough for magnification 2 (b - t = 2h - a), the last face one dot
      // shorter (magnification 1). t = 11: y = (11 / m + o) x m + 0.5, so an
      // integer division of 11 by 2 would be a dot off.
      /* 5*/ {2, 11, 28, 25, 18, 10},      // A {9, 5, 7, 1}
      /* 6*/ {11, 11, 27, 18, 9, 5},
      /* 7*/ {12, 11, 31, 33, 22, 14},     // B {11, 7, 11, 2}
      /* 8*/ {21, 11, 30, 22, 11, 7},
      /* 9*/ {22, 11, 46, 39, 36, 20},     // C {18, 10, 14, 1}
      /*10*/ {31, 11, 45, 25, 18, 10},
      /*11*/ {33, 11, 46, 39, 36, 20},     // D {18, 10, 14, 1}
      /*12*/ {42, 11, 45, 25, 18, 10},
      /*13*/ {43, 11, 62, 53, 52, 26},     // F {26, 13, 21, 1}
      /*14*/ {52, 11, 61, 32, 26, 13},
      /*15*/ {53, 11, 170, 141, 160, 80},  // G {80, 40, 65, 1}
      /*16*/ {62, 11, 169, 76, 80, 40},
      /*17*/ {63, 11, 77, 79, 68, 32},     // S {34, 16, 34, 2}
      /*18*/ {72, 11, 76, 45, 34, 16},
      /*19*/ {73, 11, 52, 53, 42, 26},     // H {21, 13, 21, 1}
      /*20*/ {82, 11, 51, 32, 21, 13},
      /*21*/ {83, 11, 74, 63, 64, 30},     // E {32, 15, 26, 1}
      /*22*/ {92, 11, 73, 37, 32, 15},
      // The scalable font {36, -, 29, 0}: the box's own height, and the width
      // it was given (2 x 10 dots / 1 glyph).
      /*23*/ {1, 11, 83, 69, 72, 20},
      /*24*/ {32, 11, 82, 40, 71, 20},
  };
  for (size_t i = 0; i < std::size(kCases); ++i) {
    KovzPdev p;
    ASSERT_TRUE(p.Run(kCases[i].face, u"X", 0, kCases[i].top, 10, kCases[i].bottom));
    const DeviceFontRecord* r = p.hook->Store().GetLastDeviceFont();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->y, kCases[i].y) << "row " << i;
    EXPECT_EQ(r->height, kCases[i].height) << "row " << i;
    EXPECT_EQ(r->width, kCases[i].width) << "row " << i;
  }
}

// The log lines that say which kind of font a run was drawn in, which those
// who read a job's log search for word for word. The log library is stood
// in for by a function that keeps the lines.
std::vector<std::string>& LoggedLines() {
  static std::vector<std::string> lines;
  return lines;
}
int32_t KeepLine(uint64_t, const char* text) {
  LoggedLines().emplace_back(text);
  return 0;
}

TEST(DeviceFontStore, TextOutLogsTheKindOfFontOfEachRun) {
  KovzPdev p;
  p.Fonts(1, 1);
  CGlobalDll_UniQuillet* log = CGlobalDll_UniQuillet::GetInstance();
  ASSERT_NE(log, nullptr);
  const PFN_LOG_DEBUG before = log->m_pfnLOG_DEBUG;
  const uint32_t wasOn = log->m_bEnable;
  log->m_pfnLOG_DEBUG = &KeepLine;
  log->m_bEnable = 1;
  p.f.Pdev()->m_bLogEnable = 1;
  static const struct {
    ULONG face;
    LONG left;
    std::vector<std::string> lines;  // in this order, among the run's lines
  } kCases[] = {
      /* 0*/ {2, 0, {"[Interface] [OEMTextOut] is device font!!!!", "[Interface] [OEMTextOut] is new device font!!!!"}},
      /* 1*/ {2, 10, {"[Interface] [OEMTextOut] is device font!!!!", "[Interface] [OEMTextOut] is last device font!!!!"}},
      /* 2*/ {93, 100, {"[CDDIHook_KOVZ] [OEMTextOut] IsBarCodeFont exit."}},
      /* 3*/ {94, 200, {"[CDDIHook_KOVZ] [OEMTextOut] IsCommandFont exit."}},
      /* 4*/ {95, 300, {"[CDDIHook_KOVZ] [OEMTextOut] exit."}},
  };
  for (size_t i = 0; i < std::size(kCases); ++i) {
    LoggedLines().clear();
    p.Run(kCases[i].face, u"X", kCases[i].left, 0, kCases[i].left + 10, 20);
    size_t at = 0;
    for (const std::string& line : kCases[i].lines) {
      while (at < LoggedLines().size() && LoggedLines()[at] != line) ++at;
      EXPECT_LT(at, LoggedLines().size()) << "row " << i << ": no line \"" << line << "\"";
    }
  }
  log->m_pfnLOG_DEBUG = before;
  log->m_bEnable = wasOn;
}

TEST(DeviceFontStore, ScalableFontWidthAndEmptyRuns) {
  KovzPdev p;
  ASSERT_TRUE(p.Run(1, u"ABCD", 0, 0, 40, 30));
  const DeviceFontRecord* r = p.hook->Store().GetLastDeviceFont();
  EXPECT_EQ(r->width, 20u) << "twice the average advance";
  EXPECT_EQ(r->height, 30);
  // No glyphs and no string: stored as an empty run, no division by zero.
  ASSERT_TRUE(p.Run(1, u"", 100, 100, 140, 130));
  r = p.hook->Store().GetLastDeviceFont();
  EXPECT_EQ(r->width, 0u);
  EXPECT_EQ(r->length, 0u);
  // Text in a font of the raster goes to Unidrv and marks the page.
  EXPECT_TRUE(p.Run(1, u"tt", 0, 0, 10, 10, 0));
  EXPECT_EQ(g_unidrv.textOut, 1);
  EXPECT_EQ(p.f.Pdev()->m_bRasterText, 1u);
}

TEST(DeviceFontStore, FontGroupsFollowTheCounts) {
  KovzPdev p;
  p.Fonts(2, 3);
  const CDeviceFontStore& s = p.hook->Store();
  EXPECT_TRUE(s.IsDeviceFont(92));
  EXPECT_TRUE(s.IsBarCodeFont(93));
  EXPECT_EQ(s.GetFontIndexInGroup(94), 1);
  EXPECT_TRUE(s.IsCommandFont(95));
  EXPECT_EQ(s.GetFontIndexInGroup(97), 2);
  EXPECT_FALSE(s.IsCommandFont(98));
  p.Fonts(0, 1);
  EXPECT_TRUE(p.hook->Store().IsCommandFont(93)) << "the first command font follows the residents";
}

TEST(QueryFont, NamesStayInsideTheCopyWhateverRoomUnidrvHad) {
  KovzPdev p;
  p.Fonts(1, 1);
  p.SetName(PIDX_strBarCodeFontName, std::u16string(40, u'N'), 0);  // no terminator in the record
  p.SetName(PIDX_strCMDFontName, u"Cmd", 0);
  g_unidrv.metrics = UnidrvMetrics();
  for (ULONG face : {93u, 94u}) {
    PIFIMETRICS ifi = p.hook->OEMQueryFont(&p.f.devobj, 0, face, nullptr);
    ASSERT_NE(ifi, nullptr);
    ASSERT_NE(reinterpret_cast<uint8_t*>(ifi), g_unidrv.metrics.data()) << "a patched copy";
    EXPECT_LE(ifi->cjThis, kFontMetricsBytes);
    const std::u16string expected = face == 93 ? u"#" + std::u16string(38, u'N') : u"#Cmd";
    EXPECT_EQ(NameAt(ifi, ifi->dpwszFaceName), expected);
    EXPECT_EQ(NameAt(ifi, ifi->dpwszFamilyName), expected);
    EXPECT_EQ(NameAt(ifi, ifi->dpwszUniqueName),
              face == 93 ? u"Rxxx Barcode000" : u"Rxxx Command000");
    EXPECT_EQ(ifi->usWinWeight, 400);
    EXPECT_EQ(ifi->fwdUnitsPerEm, 224) << "font height on by default";
  }
  // Resident fonts, oversized metrics and a missing answer pass through.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(p.hook->OEMQueryFont(&p.f.devobj, 0, 5, nullptr)),
            g_unidrv.metrics.data());
  reinterpret_cast<IFIMETRICS*>(g_unidrv.metrics.data())->cjThis = 601;
  EXPECT_EQ(reinterpret_cast<uint8_t*>(p.hook->OEMQueryFont(&p.f.devobj, 0, 93, nullptr)),
            g_unidrv.metrics.data());
  g_unidrv.metrics.clear();
  EXPECT_EQ(p.hook->OEMQueryFont(&p.f.devobj, 0, 93, nullptr), nullptr);
}

// ---- Field origins ----------------------------------------------------------

TEST(BarcodeOrigin, ByRotationHumanReadableModeAndOrientation) {
  static const struct {
    SHORT orientation;
    BYTE rotation, mode;
    uint32_t W, H, S;
    int32_t x, y;
    LONG X, Y;
    BYTE turned;
  } kCases[] = {
      /* 0*/ {1, 0, 0, 100, 50, 0, 10, 200, 10, 200, 0},
      /* 1*/ {1, 0, 1, 100, 50, 16, 10, 200, 10, 184, 0},
      /* 2*/ {1, 0, 1, 100, 50, 16, 10, 5, 10, 50, 0},     // text box above the room
      /* 3*/ {1, 0, 2, 100, 50, 16, 10, 30, 10, 66, 0},
      /* 4*/ {1, 1, 0, 100, 50, 0, 10, 200, 60, 250, 1},
      /* 5*/ {1, 1, 2, 100, 50, 16, 10, 30, 76, 100, 1},
      /* 6*/ {1, 2, 0, 100, 50, 0, 10, 30, 110, 0, 2},
      /* 7*/ {1, 2, 1, 100, 50, 16, 10, 200, 110, 150, 2},
      /* 8*/ {1, 3, 1, 100, 50, 16, 10, 200, 26, 134, 3},
      /* 9*/ {1, 7, 0, 100, 50, 0, 10, 200, 10, 200, 0},   // unknown rotation as 0
      /*10*/ {2, 1, 0, 100, 50, 0, 10, 200, 250, 1158, 2}, // landscape turns one step
      /*11*/ {2, 3, 0, 100, 50, 0, 2000, 200, 150, 0, 0},  // far right: clamped, not wrapped
      /*12*/ {1, 0, 0, 100, 50, 0, -40, -10, 0, 0, 0},     // off the page: at its edge
  };
  KovzPdev p;
  p.f.Pdev()->m_stStocks.ulVertRes = 1218;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    p.f.publicDM.dmOrientation = kCases[i].orientation;
    const FieldOrigin o = GetBarcodeOrigin(p.f.Pdev(), kCases[i].W, kCases[i].H, kCases[i].x,
                                           kCases[i].y, kCases[i].rotation, kCases[i].S,
                                           kCases[i].mode);
    EXPECT_EQ(o.x, kCases[i].X) << "row " << i;
    EXPECT_EQ(o.y, kCases[i].Y) << "row " << i;
    EXPECT_EQ(o.rotation, kCases[i].turned) << "row " << i;
  }
}

// The stream of one text field drawn in face at x, y (9 dots high, 5 wide).
std::string TextFieldOf(KovzPdev& p, DWORD face, int32_t x, int32_t y, const std::string& text) {
  DeviceFontRecord* r = p.hook->Store().NewDeviceFont();
  if (r == nullptr) return "(no record)";
  r->x = x;
  r->y = y;
  r->fontId = face;
  r->width = 5;
  r->height = 9;
  r->text.set(0, text.data(), static_cast<int32_t>(text.size()));
  r->length = static_cast<DWORD>(text.size());
  p.ClearSpool();
  BuildTextField(p.f.Pdev(), p.hook->Store(), r, 0);
  return p.Spooled();
}

TEST(TextField, PortraitAndLandscape) {
  for (SHORT orientation : {SHORT{1}, SHORT{2}}) {
    KovzPdev p;
    p.f.publicDM.dmOrientation = orientation;
    p.f.Pdev()->m_stStocks.ulVertRes = 800;
    EXPECT_EQ(TextFieldOf(p, 2, 100, 300, "a^b"), orientation == 1 ? "^FT100,300^AAN,9,5^FH\\^FDa\\5Eb^FS"
                                                                   : "^FT300,700^AAB,9,5^FH\\^FDa\\5Eb^FS");
  }
}

// Each resident face prints in its font, from the first face of its range to
// the last; faces 1 and 32 print in font "0", the symbol font "S" is "^GS".
TEST(TextField, EveryFaceOfARangePrintsInItsLetter) {
  const struct {
    DWORD face;
    const char* font;
  } rows[] = {
      {1, "^A0"},  {2, "^AA"},  {11, "^AA"}, {12, "^AB"}, {21, "^AB"}, {22, "^AC"}, {31, "^AC"},
      {32, "^A0"}, {33, "^AD"}, {42, "^AD"}, {43, "^AF"}, {52, "^AF"}, {53, "^AG"}, {62, "^AG"},
      {63, "^GS"}, {72, "^GS"}, {73, "^AH"}, {82, "^AH"}, {83, "^AE"}, {92, "^AE"},
  };
  KovzPdev p;
  p.f.publicDM.dmOrientation = 1;
  for (size_t row = 0; row < std::size(rows); ++row)
    EXPECT_EQ(TextFieldOf(p, rows[row].face, 10, 20, "x"),
              std::string("^FT10,20") + rows[row].font + "N,9,5^FH\\^FDx^FS")
        << "row " << row << ": face " << rows[row].face;
}

// ---- Custom commands and command fonts --------------------------------------

void WriteMachineFile(const char* path, const std::string& bytes) {
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(h);
}

TEST(CustomCommand, TextAndFilePlacesWithTheirLimits) {
  KovzPdev p;
  WriteMachineFile("C:\\cmd.txt", "~JA^XA");
  WriteMachineFile("C:\\big.txt", std::string(kMaxCommandFileBytes + 1, 'x'));
  WriteMachineFile("C:\\limit.txt", std::string(kMaxCommandFileBytes, 'y'));
  CreateDirectoryA("C:\\folder", nullptr);
  static const struct {
    BYTE mode;
    std::string text;
    WORD length;
    std::string sent;
  } kCases[] = {
      /* 0*/ {0, "A<\\x1B>B", 8, ""},
      /* 1*/ {2, "A<\\x1B>B", 8, "A\x1B" "B"},
      /* 2*/ {2, "A<\\x1B>B", 0, ""},
      /* 3*/ {2, std::string(512, 'z'), 600, std::string(512, 'z')},  // length cut to the buffer
      /* 4*/ {1, "C:\\cmd.txt", 0, "~JA^XA"},
      /* 5*/ {1, "C:\\missing.txt", 0, ""},
      /* 6*/ {1, "C:\\folder", 0, ""},
      /* 7*/ {1, "C:\\big.txt", 0, ""},
      /* 8*/ {1, std::string(512, 'p'), 0, ""},  // a path without terminator
      /* 9*/ {3, "A", 1, ""},
  };
  for (size_t i = 0; i < std::size(kCases); ++i) {
    p.Set<BYTE>(PIDX_bDocEnd, kCases[i].mode);
    p.SetBytes(PIDX_cDocEndCommand, std::string(512, '\0'));
    p.SetBytes(PIDX_cDocEndCommand, kCases[i].text);
    p.Set<WORD>(PIDX_wDocEndCommandLength, kCases[i].length);
    p.ClearSpool();
    p.hook->SendCustomCommand(PIDX_bDocEnd, PIDX_cDocEndCommand, PIDX_wDocEndCommandLength);
    EXPECT_EQ(p.Spooled(), kCases[i].sent) << "row " << i;
  }
  p.ClearSpool();
  p.SetBytes(PIDX_cDocEndCommand, std::string("C:\\limit.txt") + '\0');
  p.Set<BYTE>(PIDX_bDocEnd, 1);
  p.hook->SendCustomCommand(PIDX_bDocEnd, PIDX_cDocEndCommand, PIDX_wDocEndCommandLength);
  EXPECT_EQ(p.Spooled().size(), kMaxCommandFileBytes) << "a file of exactly the limit is sent";
}

TEST(CommandFont, SentOnceInItsPhaseWithPrefixAndPostfix) {
  KovzPdev p;
  p.Fonts(0, 1);
  p.Set<BYTE>(PIDX_bCMDPosition, 1);
  p.Set<BYTE>(PIDX_bCMDPrefixType, 2);
  p.SetBytes(PIDX_strCMDPrefixData, "<\\x02>L");
  p.Set<WORD>(PIDX_wCMDPrefixDataLength, 7);
  p.Set<BYTE>(PIDX_bCMDPostfixType, 0);
  ASSERT_TRUE(p.Run(93, u"RAW", 10, 10, 40, 30));
  ASSERT_TRUE(p.Run(93, u"2", 40, 10, 50, 30));  // the same line: one record
  const DeviceFontRecord* r = p.hook->Store().GetLastDeviceFont();
  p.ClearSpool();
  EXPECT_EQ(SendCommandFontText(p.f.Pdev(), p.hook->Store(), *r, 0, CommandFraming::kPlain), 0);
  EXPECT_EQ(p.Spooled(), "");
  EXPECT_EQ(SendCommandFontText(p.f.Pdev(), p.hook->Store(), *r, 1, CommandFraming::kPlain), 1);
  EXPECT_EQ(p.Spooled(), "\x02LRAW2");
  p.ClearSpool();
  EXPECT_EQ(SendCommandFontText(p.f.Pdev(), p.hook->Store(), *r, 1,
                                CommandFraming::kCarriageReturn),
            1);
  EXPECT_EQ(p.Spooled(), "\x02L\rRAW2\r") << "the KOVA framing";

  // At the page end it comes once, after the barcode fields' place.
  p.ClearSpool();
  p.hook->AchieveSendpageAndNextband();
  const std::string page = p.Spooled();
  EXPECT_EQ(page.find("RAW2"), page.rfind("RAW2"));
  EXPECT_LT(page.find("RAW2"), page.find("^PQ"));
}

// A prefix and a postfix of each mode around the text: none (0), a file's
// bytes (1) or the escaped text (2). A prefix closes its own line; the
// postfix ends with the text's line (here the KOVA framing, a CR).
TEST(CommandFont, PrefixAndPostfixOfEveryMode) {
  KovzPdev p;
  WriteMachineFile("C:\\pre.txt", "^XA");
  WriteMachineFile("C:\\post.txt", "^XZ");
  p.Fonts(0, 1);
  p.Set<BYTE>(PIDX_bCMDPosition, 0);
  ASSERT_TRUE(p.Run(93, u"RAW", 10, 10, 40, 30));
  const DeviceFontRecord* r = p.hook->Store().GetLastDeviceFont();
  ASSERT_NE(r, nullptr);
  static const struct {
    BYTE prefixMode, postfixMode;
    const char* sent;
  } kCases[] = {
      /* 0*/ {0, 0, "RAW\r"},         /* 1*/ {0, 1, "RAW^XZ\r"},        /* 2*/ {0, 2, "RAWQ!\r"},
      /* 3*/ {1, 0, "^XA\rRAW\r"},    /* 4*/ {1, 1, "^XA\rRAW^XZ\r"},   /* 5*/ {1, 2, "^XA\rRAWQ!\r"},
      /* 6*/ {2, 0, "P!\rRAW\r"},     /* 7*/ {2, 1, "P!\rRAW^XZ\r"},    /* 8*/ {2, 2, "P!\rRAWQ!\r"},
  };
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const BYTE pre = kCases[i].prefixMode, post = kCases[i].postfixMode;
    p.SetBytes(PIDX_strCMDPrefixData, std::string(524, '\0'));
    p.SetBytes(PIDX_strCMDPrefixData, pre == 1 ? std::string("C:\\pre.txt") : std::string("P<\\x21>"));
    p.Set<WORD>(PIDX_wCMDPrefixDataLength, 7);
    p.SetBytes(PIDX_strCMDPostfixData, std::string(524, '\0'));
    p.SetBytes(PIDX_strCMDPostfixData, post == 1 ? std::string("C:\\post.txt") : std::string("Q<\\x21>"));
    p.Set<WORD>(PIDX_wCMDPostfixDataLength, 7);
    p.Set<BYTE>(PIDX_bCMDPrefixType, pre);
    p.Set<BYTE>(PIDX_bCMDPostfixType, post);
    p.ClearSpool();
    EXPECT_EQ(SendCommandFontText(p.f.Pdev(), p.hook->Store(), *r, 0, CommandFraming::kCarriageReturn), 1)
        << "row " << i;
    EXPECT_EQ(p.Spooled(), kCases[i].sent) << "row " << i;
  }
}

// ---- Page end ------------------------------------------------------------------

TEST(PageEnd, AFailedGraphicRecallsAndReversesNothing) {
  KovzPdev p;
  p.Set<BYTE>(PIDX_bReverse, 1);
  p.Set<BYTE>(PIDX_bZip, 0);
  OEMPDEV* pdev = p.f.Pdev();
  // The previous page sent a graphic; this page's fails (nothing sets them).
  pdev->m_lWidth = 52;
  pdev->m_lHeight = 256;
  ASSERT_TRUE(p.hook->OEMStartPage(&p.surface));
  p.ClearSpool();
  ASSERT_TRUE(p.hook->OEMSendPage(&p.surface));
  std::string page = p.Spooled();
  EXPECT_EQ(page.find("^XG000.GRF"), std::string::npos);
  EXPECT_EQ(page.find("^GB"), std::string::npos);
  EXPECT_NE(page.find("^PQ"), std::string::npos) << "the label is still printed";

  // A page whose graphic was stored recalls it and gets its reverse box.
  ASSERT_TRUE(p.hook->OEMStartPage(&p.surface));
  pdev->m_lWidth = 52;
  pdev->m_lHeight = 256;
  p.ClearSpool();
  ASSERT_TRUE(p.hook->OEMSendPage(&p.surface));
  page = p.Spooled();
  EXPECT_NE(page.find("^FT0,256^XG000.GRF,1,1^FS"), std::string::npos) << page;
  EXPECT_NE(page.find("^LRY"), std::string::npos) << page;
  EXPECT_EQ(pdev->m_dwCurPages, 2u);
}

}  // namespace
