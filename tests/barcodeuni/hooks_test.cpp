// The drawing entry points: dispatch to the PDEV's hook object, the base
// class's forwarding to Unidrv, the document-start gate, and the fence that
// keeps exceptions and missing Unidrv functions from reaching GDI.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "barcode/barcodeuni/hooks/ddi_hook_base.h"
#include "barcode/barcodeuni/mutil.h"

namespace {

// Counts calls per Unidrv function index. Each test that counts clears it first, because the map
// is shared by every test in the file.
std::map<ULONG, int> g_unidrv;  // calls that reached Unidrv's own entry point
// Only its address matters: the QueryFont and QueryFontTree stubs answer &g_marker, so a pointer
// result can be checked for identity rather than for a number.
int g_marker = 0;

// Unidrv's entry points: each records its call and answers a value of its own.
#define STUB(name, index, ret, value, ...)            \
  ret Stub##name(__VA_ARGS__) {                       \
    ++g_unidrv[index];                                \
    return value;                                     \
  }
// Each stub answers its own INDEX_Drv number (71 for AlphaBlend, 18 for BitBlt, and so on). So the
// forwarding test can expect an answer equal to the function id; only the two pointer-returning
// stubs differ.
STUB(AlphaBlend, INDEX_DrvAlphaBlend, BOOL, 71, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*)
STUB(BitBlt, INDEX_DrvBitBlt, BOOL, 18, SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*, ROP4)
STUB(CopyBits, INDEX_DrvCopyBits, BOOL, 19, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*)
STUB(DitherColor, INDEX_DrvDitherColor, ULONG, 13, DHPDEV, ULONG, ULONG, ULONG*)
STUB(FillPath, INDEX_DrvFillPath, BOOL, 15, SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG)
STUB(FontManagement, INDEX_DrvFontManagement, ULONG, 47, SURFOBJ*, FONTOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID)
STUB(GetGlyphMode, INDEX_DrvGetGlyphMode, ULONG, 37, DHPDEV, FONTOBJ*)
STUB(GradientFill, INDEX_DrvGradientFill, BOOL, 68, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG, RECTL*, POINTL*, ULONG)
STUB(LineTo, INDEX_DrvLineTo, BOOL, 31, SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX)
STUB(Paint, INDEX_DrvPaint, BOOL, 17, SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX)
STUB(PlgBlt, INDEX_DrvPlgBlt, BOOL, 70, SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, POINTFIX*, RECTL*, POINTL*, ULONG)
STUB(QueryAdvanceWidths, INDEX_DrvQueryAdvanceWidths, BOOL, 53, DHPDEV, FONTOBJ*, ULONG, HGLYPH*, PVOID, ULONG)
STUB(QueryFont, INDEX_DrvQueryFont, PIFIMETRICS, reinterpret_cast<PIFIMETRICS>(&g_marker), DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*)
STUB(QueryFontData, INDEX_DrvQueryFontData, LONG, 28, DHPDEV, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG)
STUB(QueryFontTree, INDEX_DrvQueryFontTree, PVOID, &g_marker, DHPDEV, ULONG_PTR, ULONG, ULONG, ULONG_PTR*)
STUB(RealizeBrush, INDEX_DrvRealizeBrush, BOOL, 12, BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG)
STUB(StretchBlt, INDEX_DrvStretchBlt, BOOL, 20, SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*, ULONG)
STUB(StretchBltROP, INDEX_DrvStretchBltROP, BOOL, 69, SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD)
STUB(StrokeAndFillPath, INDEX_DrvStrokeAndFillPath, BOOL, 16, SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, MIX, FLONG)
STUB(StrokePath, INDEX_DrvStrokePath, BOOL, 14, SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX)
STUB(TextOut, INDEX_DrvTextOut, BOOL, 23, SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX)
STUB(TransparentBlt, INDEX_DrvTransparentBlt, BOOL, 74, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG)
STUB(StartDoc, INDEX_DrvStartDoc, BOOL, 35, SURFOBJ*, LPWSTR, DWORD)
STUB(EndDoc, INDEX_DrvEndDoc, BOOL, 34, SURFOBJ*, FLONG)
STUB(StartPage, INDEX_DrvStartPage, BOOL, 33, SURFOBJ*)
STUB(SendPage, INDEX_DrvSendPage, BOOL, 32, SURFOBJ*)
STUB(StartBanding, INDEX_DrvStartBanding, BOOL, 57, SURFOBJ*, POINTL*)
STUB(NextBand, INDEX_DrvNextBand, BOOL, 58, SURFOBJ*, POINTL*)
STUB(Escape, INDEX_DrvEscape, ULONG, 24, SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID)
#undef STUB

template <class Fn>
DRVFN E(ULONG index, Fn fn) {
  // Casts a typed stub to the generic PFN so the table can hold it. A caller must cast it back to
  // the exact PFN_Drv type before calling, as Plugin does.
  return {index, reinterpret_cast<PFN>(fn)};
}
// The 29 entries handed to SaveUnidrvEntryPoints, listed in the same order as the ids checked
// against HookedFunctionTable.
const DRVFN kUnidrv[] = {
    E(INDEX_DrvAlphaBlend, &StubAlphaBlend), E(INDEX_DrvBitBlt, &StubBitBlt),
    E(INDEX_DrvCopyBits, &StubCopyBits), E(INDEX_DrvDitherColor, &StubDitherColor),
    E(INDEX_DrvFillPath, &StubFillPath), E(INDEX_DrvFontManagement, &StubFontManagement),
    E(INDEX_DrvGetGlyphMode, &StubGetGlyphMode), E(INDEX_DrvGradientFill, &StubGradientFill),
    E(INDEX_DrvLineTo, &StubLineTo), E(INDEX_DrvPaint, &StubPaint), E(INDEX_DrvPlgBlt, &StubPlgBlt),
    E(INDEX_DrvQueryAdvanceWidths, &StubQueryAdvanceWidths), E(INDEX_DrvQueryFont, &StubQueryFont),
    E(INDEX_DrvQueryFontData, &StubQueryFontData), E(INDEX_DrvQueryFontTree, &StubQueryFontTree),
    E(INDEX_DrvRealizeBrush, &StubRealizeBrush), E(INDEX_DrvStretchBlt, &StubStretchBlt),
    E(INDEX_DrvStretchBltROP, &StubStretchBltROP),
    E(INDEX_DrvStrokeAndFillPath, &StubStrokeAndFillPath), E(INDEX_DrvStrokePath, &StubStrokePath),
    E(INDEX_DrvTextOut, &StubTextOut), E(INDEX_DrvTransparentBlt, &StubTransparentBlt),
    E(INDEX_DrvStartDoc, &StubStartDoc), E(INDEX_DrvEndDoc, &StubEndDoc),
    E(INDEX_DrvStartPage, &StubStartPage), E(INDEX_DrvSendPage, &StubSendPage),
    E(INDEX_DrvStartBanding, &StubStartBanding), E(INDEX_DrvNextBand, &StubNextBand),
    E(INDEX_DrvEscape, &StubEscape),
};

// One PDEV as EnablePDEV leaves it, with Unidrv's stubs saved (or none).
struct Pdev {
  // Builds the chain that the entry points follow from their arguments: surface.dhpdev points to
  // devobj, and devobj.pdevOEM points to oem.
  explicit Pdev(bool withUnidrv = true) : oem(nullptr, 0, 0) {
    // const_cast only satisfies the non-const table field of DRVENABLEDATA. The count comes from
    // std::size, so it tracks kUnidrv.
    DRVENABLEDATA ded{DDI_DRIVER_VERSION_NT5, static_cast<ULONG>(std::size(kUnidrv)),
                      const_cast<DRVFN*>(kUnidrv)};
    // With withUnidrv false the entry points are never saved, which drives the failure path in
    // MissingUnidrvFunctionsAnswerFailureInsteadOfCallingNull.
    if (withUnidrv) oem.SaveUnidrvEntryPoints(&ded);
    devobj.pdevOEM = &oem;
    surface.dhpdev = &devobj;
  }
  // Replaces the PDEV's hook object: the previous m_pDDIHook is deleted, then a new H is built on
  // this oem. The raw pointer is returned so a test can read its counters.
  template <class H>
  H* Use() {
    delete oem.m_pDDIHook;
    auto* hook = new H(&oem);
    oem.m_pDDIHook = hook;
    return hook;
  }
  OEMPDEV oem;
  // Value-initialised so every field the test does not set is zero, including pdevOEM until the
  // constructor links it.
  DEVOBJ devobj{};
  SURFOBJ surface{};
};

// Finds an entry point by linear search of HookedFunctionTable and casts it to Fn. It returns
// nullptr when the index is absent.
template <class Fn>
Fn Plugin(ULONG index) {
  const DRVFN* table = HookedFunctionTable();
  for (ULONG i = 0; i < kHookedFunctionCount; ++i)
    if (table[i].iFunc == index) return reinterpret_cast<Fn>(table[i].pfn);
  return nullptr;
}

// Calls all 29 entry points once and returns what each answered, by id.
std::map<ULONG, uintptr_t> CallEverything(Pdev& p) {
  // Drawing and document calls reach the PDEV through the surface; the font and colour queries
  // take the DHPDEV directly.
  SURFOBJ* s = &p.surface;
  DHPDEV d = &p.devobj;
  // uintptr_t holds BOOL, ULONG, LONG and pointer results alike, so one map can compare them all.
  std::map<ULONG, uintptr_t> r;
  r[INDEX_DrvAlphaBlend] = Plugin<PFN_DrvAlphaBlend>(INDEX_DrvAlphaBlend)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  r[INDEX_DrvBitBlt] = Plugin<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  r[INDEX_DrvCopyBits] = Plugin<PFN_DrvCopyBits>(INDEX_DrvCopyBits)(s, nullptr, nullptr, nullptr, nullptr, nullptr);
  r[INDEX_DrvDitherColor] = Plugin<PFN_DrvDitherColor>(INDEX_DrvDitherColor)(d, 0, 0, nullptr);
  r[INDEX_DrvFillPath] = Plugin<PFN_DrvFillPath>(INDEX_DrvFillPath)(s, nullptr, nullptr, nullptr, nullptr, 0, 0);
  r[INDEX_DrvFontManagement] = Plugin<PFN_DrvFontManagement>(INDEX_DrvFontManagement)(s, nullptr, 0, 0, nullptr, 0, nullptr);
  r[INDEX_DrvGetGlyphMode] = Plugin<PFN_DrvGetGlyphMode>(INDEX_DrvGetGlyphMode)(d, nullptr);
  r[INDEX_DrvGradientFill] = Plugin<PFN_DrvGradientFill>(INDEX_DrvGradientFill)(s, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 0);
  r[INDEX_DrvLineTo] = Plugin<PFN_DrvLineTo>(INDEX_DrvLineTo)(s, nullptr, nullptr, 0, 0, 1, 1, nullptr, 0);
  r[INDEX_DrvPaint] = Plugin<PFN_DrvPaint>(INDEX_DrvPaint)(s, nullptr, nullptr, nullptr, 0);
  r[INDEX_DrvPlgBlt] = Plugin<PFN_DrvPlgBlt>(INDEX_DrvPlgBlt)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  r[INDEX_DrvQueryAdvanceWidths] = Plugin<PFN_DrvQueryAdvanceWidths>(INDEX_DrvQueryAdvanceWidths)(d, nullptr, 0, nullptr, nullptr, 0);
  r[INDEX_DrvQueryFont] = reinterpret_cast<uintptr_t>(Plugin<PFN_DrvQueryFont>(INDEX_DrvQueryFont)(d, 0, 1, nullptr));
  // The LONG result is widened through static_cast, so a -1 failure becomes all ones and matches
  // static_cast<uintptr_t>(-1) in the missing-Unidrv test.
  r[INDEX_DrvQueryFontData] = static_cast<uintptr_t>(Plugin<PFN_DrvQueryFontData>(INDEX_DrvQueryFontData)(d, nullptr, 0, 0, nullptr, nullptr, 0));
  r[INDEX_DrvQueryFontTree] = reinterpret_cast<uintptr_t>(Plugin<PFN_DrvQueryFontTree>(INDEX_DrvQueryFontTree)(d, 0, 1, 0, nullptr));
  // RealizeBrush finds the PDEV through its target surface, the second argument.
  r[INDEX_DrvRealizeBrush] = Plugin<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush)(nullptr, s, nullptr, nullptr, nullptr, 0);
  r[INDEX_DrvStretchBlt] = Plugin<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  r[INDEX_DrvStretchBltROP] = Plugin<PFN_DrvStretchBltROP>(INDEX_DrvStretchBltROP)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
  r[INDEX_DrvStrokeAndFillPath] = Plugin<PFN_DrvStrokeAndFillPath>(INDEX_DrvStrokeAndFillPath)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
  r[INDEX_DrvStrokePath] = Plugin<PFN_DrvStrokePath>(INDEX_DrvStrokePath)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  r[INDEX_DrvTextOut] = Plugin<PFN_DrvTextOut>(INDEX_DrvTextOut)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  r[INDEX_DrvTransparentBlt] = Plugin<PFN_DrvTransparentBlt>(INDEX_DrvTransparentBlt)(s, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
  // StartDoc comes before the page calls, and EndDoc is called last, so the document opened here
  // is closed before the PDEV goes away.
  r[INDEX_DrvStartDoc] = Plugin<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(s, nullptr, 1);
  r[INDEX_DrvStartPage] = Plugin<PFN_DrvStartPage>(INDEX_DrvStartPage)(s);
  r[INDEX_DrvSendPage] = Plugin<PFN_DrvSendPage>(INDEX_DrvSendPage)(s);
  r[INDEX_DrvStartBanding] = Plugin<PFN_DrvStartBanding>(INDEX_DrvStartBanding)(s, nullptr);
  r[INDEX_DrvNextBand] = Plugin<PFN_DrvNextBand>(INDEX_DrvNextBand)(s, nullptr);
  r[INDEX_DrvEscape] = Plugin<PFN_DrvEscape>(INDEX_DrvEscape)(s, 0, 0, nullptr, 0, nullptr);
  r[INDEX_DrvEndDoc] = Plugin<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(s, 0);
  return r;
}

// With no Use call the PDEV keeps the hook it was built with, and every entry point should forward
// to its stub exactly once.
TEST(HookDispatch, BaseHookReturnsWhatUnidrvReturnsForEveryEntryPoint) {
  g_unidrv.clear();
  Pdev p;
  std::map<ULONG, uintptr_t> answers = CallEverything(p);
  // One map key per call, so a size equal to kHookedFunctionCount means all ids in CallEverything
  // are distinct.
  ASSERT_EQ(answers.size(), kHookedFunctionCount);
  for (const auto& [index, value] : answers) {
    EXPECT_EQ(g_unidrv[index], 1) << "function " << index;
    // Expected values: &g_marker for the two pointer queries; for everything else the stub's
    // number, which equals its index.
    uintptr_t expected = index == INDEX_DrvQueryFont || index == INDEX_DrvQueryFontTree
                             ? reinterpret_cast<uintptr_t>(&g_marker)
                             : index;
    EXPECT_EQ(value, expected) << "function " << index;
  }
}

TEST(HookDispatch, MissingUnidrvFunctionsAnswerFailureInsteadOfCallingNull) {
  g_unidrv.clear();
  // No Unidrv table is saved, so every forward has nothing to call.
  Pdev p(/*withUnidrv=*/false);
  for (const auto& [index, value] : CallEverything(p)) {
    // The failure values: -1 for QueryFontData's LONG, and 0 (FALSE or nullptr) for every other
    // result type.
    uintptr_t failure = index == INDEX_DrvQueryFontData ? static_cast<uintptr_t>(-1) : 0;
    EXPECT_EQ(value, failure) << "function " << index;
  }
  // Checked without indexing g_unidrv, since operator[] would insert a zero entry and make the map
  // non-empty.
  EXPECT_TRUE(g_unidrv.empty());
}

TEST(HookDispatch, TheTableHasTheTwentyNineFunctionsInOrder) {
  // The INDEX_Drv numbers in table order; they are the same numbers the stubs above answer for
  // their functions.
  const ULONG order[] = {71, 18, 19, 13, 15, 47, 37, 68, 31, 17, 70, 53, 26, 28, 27,
                         12, 20, 69, 16, 14, 23, 74, 35, 34, 33, 32, 57, 58, 24};
  const DRVFN* table = HookedFunctionTable();
  for (ULONG i = 0; i < kHookedFunctionCount; ++i) {
    EXPECT_EQ(table[i].iFunc, order[i]) << "entry " << i;
    EXPECT_NE(table[i].pfn, nullptr) << "entry " << i;
  }
}

// Counts the StartDoc calls that reach the hook object, then forwards to the base so Unidrv still
// receives each one.
class CountingHook : public CDDIHookBase {
 public:
  using CDDIHookBase::CDDIHookBase;
  BOOL OEMStartDoc(SURFOBJ* pso, LPWSTR name, DWORD job) override {
    ++startDocs;
    return CDDIHookBase::OEMStartDoc(pso, name, job);
  }
  int startDocs = 0;
};

TEST(DocumentGate, OnlyTheFirstStartDocOfADocumentReachesTheHook) {
  g_unidrv.clear();
  Pdev p;
  CountingHook* hook = p.Use<CountingHook>();
  auto startDoc = Plugin<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
  auto endDoc = Plugin<PFN_DrvEndDoc>(INDEX_DrvEndDoc);
  // The first StartDoc of a document passes through the hook, and the answer 35 is the StartDoc
  // stub's.
  EXPECT_EQ(startDoc(&p.surface, nullptr, 1), 35);
  EXPECT_EQ(startDoc(&p.surface, nullptr, 1), 35) << "the repeat goes to Unidrv directly";
  EXPECT_EQ(hook->startDocs, 1);
  // Both calls reached Unidrv: the gate passes over the hook, not Unidrv.
  EXPECT_EQ(g_unidrv[INDEX_DrvStartDoc], 2);
  // EndDoc closes the document, so the next StartDoc counts as a first one again.
  EXPECT_EQ(endDoc(&p.surface, 0), 34);
  EXPECT_EQ(startDoc(&p.surface, nullptr, 2), 35);
  EXPECT_EQ(hook->startDocs, 2);
}

TEST(DocumentGate, EachPdevKeepsItsOwnGate) {
  // Two PDEVs in one process share the same entry points and are told apart only by their
  // surfaces.
  Pdev first, second;
  CountingHook* a = first.Use<CountingHook>();
  CountingHook* b = second.Use<CountingHook>();
  auto startDoc = Plugin<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
  startDoc(&first.surface, nullptr, 1);   // a document left open (no EndDoc)
  startDoc(&second.surface, nullptr, 2);  // another printer's document in the same process
  EXPECT_EQ(a->startDocs, 1);
  EXPECT_EQ(b->startDocs, 1) << "one PDEV's open document must not swallow another's set-up";
  Pdev next;  // the next job enables a fresh PDEV
  CountingHook* c = next.Use<CountingHook>();
  startDoc(&next.surface, nullptr, 3);
  EXPECT_EQ(c->startDocs, 1);
}

// Each override throws a different kind of exception: a pointer, a std::exception, an int, and
// std::bad_alloc. Each one must be caught inside its entry point.
class ThrowingHook : public CDDIHookBase {
 public:
  using CDDIHookBase::CDDIHookBase;
  BOOL OEMBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                 BRUSHOBJ*, POINTL*, ROP4) override {
    mutil::MByteBuffer buffer;
    buffer.set(-1, uint8_t{0});  // throws the buffer's argument error by pointer
    return TRUE;
  }
  BOOL OEMCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) override {
    throw std::runtime_error("bad job");
  }
  BOOL OEMPaint(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) override { throw 42; }
  PIFIMETRICS OEMQueryFont(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*) override {
    throw std::bad_alloc();
  }
};

// A thrown exception turns into the failure value of the entry point's return type: FALSE for
// BOOL, nullptr for a pointer.
TEST(HookDispatch, ExceptionsNeverLeaveAnEntryPoint) {
  Pdev p;
  p.Use<ThrowingHook>();
  SURFOBJ* s = &p.surface;
  EXPECT_EQ(Plugin<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(s, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, 0),
            FALSE);
  EXPECT_EQ(Plugin<PFN_DrvCopyBits>(INDEX_DrvCopyBits)(s, nullptr, nullptr, nullptr, nullptr, nullptr),
            FALSE);
  EXPECT_EQ(Plugin<PFN_DrvPaint>(INDEX_DrvPaint)(s, nullptr, nullptr, nullptr, 0), FALSE);
  // QueryFont is reached through the DHPDEV, not the surface, so that lookup path is also fenced.
  EXPECT_EQ(Plugin<PFN_DrvQueryFont>(INDEX_DrvQueryFont)(&p.devobj, 0, 1, nullptr), nullptr);
}

// Three broken chains: a null surface, a surface without dhpdev, and a DEVOBJ whose pdevOEM is
// still zero.
TEST(HookDispatch, NoPdevMeansFailure) {
  SURFOBJ surface{};
  DEVOBJ devobj{};
  EXPECT_EQ(Plugin<PFN_DrvStartPage>(INDEX_DrvStartPage)(nullptr), FALSE);
  EXPECT_EQ(Plugin<PFN_DrvStartPage>(INDEX_DrvStartPage)(&surface), FALSE);
  surface.dhpdev = &devobj;
  EXPECT_EQ(Plugin<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(&surface, nullptr, 0), FALSE);
}

}  // namespace
