// The printer model catalogue: one row per model, in registration order.
//
// A model is nothing but its row: the command generator of its language and
// variant, the capability values it writes over its language's defaults, and
// the default settings ApplyModelDefaults writes into a fresh private record.
// The model classes (printer_models.h) find their row by registration name at
// compile time; a new model is a new row and one line in the class list.
//
// Units: paper limits (3015..3018) and user paper (3013, 3014) in 0.1 mm;
// 5000..5002 in millimetres, 1 000 000.0 meaning "send no adjustment"; speed,
// darkness, operation mode, thermal mode and paper type 255 meaning "leave the
// printer's own setting".
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "core/property/pidx.h"

// Which command generator a model owns; the language follows from it.
enum class CommandSetKind : std::uint8_t {
  // LanguageOf maps this kind, kDGK and kHVN to language 1; rows name these kinds through the
  // KOVZ, DGK and HVN abbreviations further down.
  kKOVZ,  // CCommandSet_KOVZ
  // Language 1 as well; in the catalogue it appears only in rows under the KOVZ heading, many of
  // them direct-thermal models.
  kDGK,   // CCommandSet_KOVZ_DGK (its own graphic header)
  // Language 1; only TLX-R114(600DPI)(KOVZ) uses it.
  kHVN,   // CCommandSet_KOVZ_HVN (its own print speed)
  // This kind and kRWO are the only two for which LanguageOf answers 2; every row under the KOVA
  // heading uses one of them, and no row under the KOVZ heading does.
  kKOVA,  // CCommandSet_KOVA
  // Language 2; used only by the four RWO-P rows, which otherwise look like KOVA rows.
  kRWO,   // CCommandSet_KOVA_RWO (its own set-up commit)
};

// Returns 2 for kKOVA and kRWO and 1 for every other kind, so a kind added later falls into
// language 1 unless this test is widened. Example: kHVN gives 1, kRWO gives 2.
constexpr int LanguageOf(CommandSetKind kind) {
  return kind == CommandSetKind::kKOVA || kind == CommandSetKind::kRWO ? 2 : 1;
}

// The barcode-font table class. Two early KOVZ models use the empty base
// table and therefore have no barcode fonts at all.
enum class BarcodeTableKind : std::uint8_t { kLanguage, kBase };

// Named capability sets that several rows share.
enum class CapProfile : std::uint8_t {
  // No named values; only the row's own caps list is written over the language defaults.
  kNone,
  // Selects kDirectThermalProfile: thermal mask 2 and back-feed mask 0. The two TLX-R113 rows
  // reach the same thermal mask through their caps instead, and so leave the back-feed mask as
  // their language sets it.
  kDirectThermal,  // thermal direct only, no back-feed choice
  // Selects kBitmapProfile, 15 values in a list of capacity 16; used only by the five rows whose
  // names start with TLX-Bitmap.
  kBitmap,         // bitmap-only printers: bitmap advanced page, no fonts or commands
};

// Named default sets that several rows share (bit flags).
enum DefaultSet : std::uint8_t {
  // Zero: the row's defaults list is the only source of default settings.
  kNoDefaultSet = 0,
  // Selects kPrinterSettingDefaultValues.
  kPrinterSettingDefaults = 1,  // every setting left to the printer
  // Selects kTwoInchPaperValues. The enum is unscoped, so its values combine with |: PS | TWO_INCH
  // is 3, as on TLX-R120(KOVZ), which takes both sets and has an empty defaults list.
  kTwoInchPaper = 2,            // 48 x 80 mm user paper, written to the DEVMODE object directly
};

// One property value. The id's thousands group decides the width of the
// variable it is written from (2000 byte, 3000 16 bits, 5000 double, 34000
// unsigned 32 bits, 36000 signed 32 bits); every catalogue value is exact in
// a double.
struct IdValue {
  // Default 0 is what the unused slots of an IdList hold; begin and end keep those slots out of
  // every loop.
  int id = 0;
  // Held as a double whatever the target width, so 255 meant for a byte field and 1000000.0 meant
  // for a 5000-group double are both carried unchanged until the id's group decides how they are
  // written.
  double value = 0;
};

// A short list of id = value pairs, written in its order.
template <std::size_t N>
struct IdList {
  // Fixed storage of N value-initialized pairs; only the first count are meaningful.
  IdValue items[N]{};
  // Number of used slots, always 0..N.
  std::size_t count = 0;

  // An empty list: a row's {} column gets count 0 and contributes nothing.
  constexpr IdList() = default;
  // Copies the pairs in written order. Every catalogue list is an inline constexpr, so a list
  // longer than N reaches the throw and the constant evaluation fails; the longest lists are the
  // nine-value defaults of TLX-R111(KOVA) and TLX-R111_OEM(KOVA), one short of the capacity of 10.
  constexpr IdList(std::initializer_list<IdValue> values) {
    for (const IdValue& v : values) {
      // Checked before the store, so count never exceeds N and items[count] stays inside the
      // array.
      if (count == N) throw "IdList: too many values";  // fails the constant evaluation
      items[count++] = v;
    }
  }
  // begin and end span only the used slots, so a range-for over a list visits count pairs in
  // written order, the order in which they are meant to be applied.
  constexpr const IdValue* begin() const { return items; }
  constexpr const IdValue* end() const { return items + count; }
  // Linear scan of the used slots only; true when any pair has this id. Example:
  // kPrinterSettingDefaultValues.Contains(PIDX_bSpeed) is true,
  // kTwoInchPaperValues.Contains(PIDX_bSpeed) is false.
  constexpr bool Contains(int id) const {
    for (const IdValue& v : *this)
      if (v.id == id) return true;
    // Also the answer for an empty list.
    return false;
  }
};
using IdValues = IdList<10>;

// An aggregate filled positionally from each brace row, so its field order must match the
// catalogue's column order; moving a field either breaks every row or silently hands values to a
// field of compatible type.
struct ModelRow {
  // Views a u"" literal inside the table, which lives for the whole program; FindModelRow compares
  // it whole and case-sensitively, so "RWO-P10 PLUS(KOVA)" and "RWO-P10 Plus(KOVA)" are different
  // names.
  std::u16string_view name;  // registration name, the ".lbpm" map value
  CommandSetKind commandSet;
  // Example: 0x1F sets bits 0..4 and offers speed indices 0 to 4; 0x3E0 offers 5 to 9; 0x1001F on
  // TLX-R114(600DPI)(KOVZ) offers 0 to 4 and 16. Every KOVA row defaults its speed to 255, the
  // printer's own setting.
  std::uint32_t speedMask;   // 34007: bit n = speed index n offered
  // In 0.1 mm: MAXWID 1080 on TLX-R133 is 108.0 mm, and MINLEN 100 on every KOVA row is 10.0 mm.
  IdValues paper;            // paper limits other than the language's
  // Expanded to its named value list before caps is applied; kNone expands to nothing.
  CapProfile profile;
  // A caps id the profile also names is written second and so wins; an id the profile lacks is
  // simply added.
  IdValues caps;             // other capability values, written after the profile
  // BASE appears only on TLX-R104(KOVZ) and TLX-R105(KOVZ); every other row uses LANG.
  BarcodeTableKind barcodeTable;
  // A plain uint8_t, so PS | TWO_INCH (an int constant of 3) fits in the braces without a cast; 0
  // selects no set.
  std::uint8_t defaultSets;  // DefaultSet flags
  // Example: TLX-R124_PartialCut(KOVZ) takes PS, then its {MODE, 4} replaces the set's operation
  // mode 255 while speed, thermal, darkness and the three adjustments keep their printer-setting
  // values.
  IdValues defaults;         // written after the named sets; an id here replaces the set's
};

// ---------------------------------------------------------------------------
// Named sets.
// ---------------------------------------------------------------------------
inline constexpr IdValues kDirectThermalProfile{
    {PIDX_bThermalMask, 2}, {PIDX_bBackFeedMask, 0}};

// The bitmap advanced page (2055 = 0), the bitmap hook and page-image classes,
// and none of the font, command or tools pages.
inline constexpr IdList<16> kBitmapProfile{
    {PIDX_bMirrorMask, 0},        {PIDX_bReverseMask, 0},   {PIDX_bThermalMask, 2},
    {PIDX_bPauseMask, 0},         {PIDX_bAdvancedPage, 0},  {PIDX_bBarcodePage, 0},
    {PIDX_bCustomCommandPage, 0}, {PIDX_bToolsPage, 0},     {PIDX_bCMDFontPage, 0},
    {PIDX_bDDIHookType, 4},       {PIDX_bOemUniImplType, 10}, {PIDX_bZipMask, 0},
    {PIDX_bBackFeedMask, 0},      {PIDX_dwBarcodeTypeMask, 0}, {PIDX_dwOperationModeMask, 1}};

// Exact in a double, so the sentinel is stored in the 5000-group fields without rounding.
inline constexpr double kNoAdjustment = 1000000.0;
// Seven values: the three adjustments set to kNoAdjustment and operation mode, speed, thermal mode
// and darkness set to 255. Paper type is not among them, so KOVA rows that want it left to the
// printer write {PAPER, 255} themselves.
inline constexpr IdValues kPrinterSettingDefaultValues{
    {PIDX_dbAdjustTop, kNoAdjustment}, {PIDX_dbAdjustTearOff, kNoAdjustment},
    {PIDX_dbAdjustPosition, kNoAdjustment}, {PIDX_bOperationMode, 255},
    {PIDX_bSpeed, 255}, {PIDX_bThermal, 255}, {PIDX_bDarkness, 255}};

// 3014 before 3013, 48 mm wide and 80 mm long.
inline constexpr IdValues kTwoInchPaperValues{
    {PIDX_iCustomerPaperWidth, 480}, {PIDX_iCustomerPaperHeight, 800}};

// ---------------------------------------------------------------------------
// The catalogue. Abbreviations keep each row on one line.
// ---------------------------------------------------------------------------
namespace catalogue_rows {
// Short aliases local to catalogue_rows that keep each row on one line; code outside the namespace
// still uses the full enum names.
constexpr CommandSetKind KOVZ = CommandSetKind::kKOVZ, DGK = CommandSetKind::kDGK,
                         HVN = CommandSetKind::kHVN, KOVA = CommandSetKind::kKOVA,
                         RWO = CommandSetKind::kRWO;
// DT and BITMAP stand for the two profiles that expand to named lists; NONE expands to nothing.
constexpr CapProfile NONE = CapProfile::kNone, DT = CapProfile::kDirectThermal,
                     BITMAP = CapProfile::kBitmap;
constexpr BarcodeTableKind LANG = BarcodeTableKind::kLanguage, BASE = BarcodeTableKind::kBase;
// Kept as uint8_t rather than DefaultSet, so PS | TWO_INCH is an integer constant that initializes
// ModelRow::defaultSets directly.
constexpr std::uint8_t NOSET = kNoDefaultSet, PS = kPrinterSettingDefaults,
                       TWO_INCH = kTwoInchPaper;

// Plain int property ids, usable as the first member of an IdValue inside the row braces.
constexpr int SPEED = PIDX_bSpeed, DARK = PIDX_bDarkness, MODE = PIDX_bOperationMode,
              THERMAL = PIDX_bThermal, PAPER = PIDX_bPaperType, PRESET = PIDX_iPresetType;
// Paper-limit ids; the row values written with them are in 0.1 mm.
constexpr int MAXLEN = PIDX_iMaxPaperLength, MAXWID = PIDX_iMaxPaperWidth,
              MINLEN = PIDX_iMinPaperLength, MINWID = PIDX_iMinPaperWidth;
// These five ids appear only in the defaults of KOVA and RWO rows; no KOVZ row writes them.
constexpr int REWIND = PIDX_dwRewindParam, TEAR_U = PIDX_dwTearOffUnconfirmedParam,
              PEEL_U = PIDX_dwPeelOffUnconfirmedParam, TEAR_FEED = PIDX_dwTearOffUnconfirmedFeed,
              PEEL_FEED = PIDX_dwPeelOffUnconfirmedFeed;

// Two KOVZ rows store a default speed index outside their own speed mask
// (RQ304: 16 in 0x1F; TLX-R101 Plus: 8 in 0xF). The stored value is kept as
// the printers shipped it; the settings page offers only masked speeds and
// the command set refuses the out-of-range speed when a job is printed.

// clang-format off
inline constexpr ModelRow kRows[] = {
// KOVZ models (53).
// name                           gen   speed     paper limits                                              profile caps                                                     barcode sets           defaults
{u"TLX-R102(KOVZ)",               KOVZ, 0xF,      {},                                                       NONE,   {},                                                        LANG, NOSET,         {{SPEED, 2}}},
{u"TLX-R112(300DPI)(KOVZ)",       KOVZ, 0x1FF,    {},                                                       NONE,   {{PIDX_bCaps2072, 1}},                                     LANG, NOSET,         {{SPEED, 6}}},
{u"TLX-R112(203DPI)(KOVZ)",       KOVZ, 0x7FF,    {},                                                       NONE,   {{PIDX_bCaps2072, 1}},                                     LANG, NOSET,         {{SPEED, 8}}},
{u"TLX-R104(KOVZ)",               KOVZ, 0x1F,     {},                                                       NONE,   {},                                                        BASE, NOSET,         {{SPEED, 3}, {DARK, 16}}},
{u"TLX-R105(KOVZ)",               KOVZ, 0x7,      {},                                                       NONE,   {},                                                        BASE, NOSET,         {{SPEED, 2}, {DARK, 16}}},
{u"TLX-R133(300DPI)(KOVZ)",       DGK,  0x7,      {{MAXWID, 1080}},                                         NONE,   {{PIDX_bBackFeedMask, 0}},                                 LANG, NOSET,         {{SPEED, 1}, {DARK, 16}}},
{u"TLX-R133(203DPI)(KOVZ)",       DGK,  0x1F,     {{MAXWID, 1080}},                                         NONE,   {{PIDX_bBackFeedMask, 0}},                                 LANG, NOSET,         {{SPEED, 4}, {DARK, 16}}},
{u"TLX-R117(KOVZ)",               KOVZ, 0x3,      {},                                                       NONE,   {},                                                        LANG, NOSET,         {{SPEED, 1}}},
{u"TLX-R118(KOVZ)",               KOVZ, 0x7,      {},                                                       NONE,   {},                                                        LANG, NOSET,         {{SPEED, 2}}},
{u"TLX-R103(KOVZ)",               KOVZ, 0x3,      {},                                                       NONE,   {},                                                        LANG, NOSET,         {{SPEED, 1}}},
{u"TLX-R110(KOVZ)",               KOVZ, 0x7,      {},                                                       NONE,   {},                                                        LANG, NOSET,         {{SPEED, 2}}},
{u"TLX-R102 Plus(KOVZ)",          KOVZ, 0xF,      {},                                                       NONE,   {},                                                        LANG, NOSET,         {{SPEED, 2}}},
{u"TLX-R103 Plus(KOVZ)",          KOVZ, 0x3,      {},                                                       NONE,   {},                                                        LANG, NOSET,         {{SPEED, 1}}},
{u"TLX-R124(KOVZ)",               DGK,  0x1F,     {},                                                       DT,     {},                                                        LANG, NOSET,         {{SPEED, 4}, {THERMAL, 255}}},
{u"TLX-R124_PartialCut(KOVZ)",    DGK,  0x1F,     {},                                                       DT,     {{PIDX_bDDIHookType, 5}},                                  LANG, PS,            {{MODE, 4}}},
{u"TLX-R126(KOVZ)",               DGK,  0x7,      {},                                                       DT,     {},                                                        LANG, NOSET,         {{SPEED, 2}, {DARK, 10}, {THERMAL, 255}}},
{u"TLX-R132(KOVZ)",               DGK,  0x1C,     {{MAXWID, 1080}},                                         DT,     {},                                                        LANG, NOSET,         {{SPEED, 4}, {THERMAL, 255}}},
{u"TLX-R115(KOVZ)",               DGK,  0x1F,     {},                                                       DT,     {{PIDX_dwOperationModeMask, 1}},                           LANG, NOSET,         {{SPEED, 4}, {THERMAL, 255}}},
{u"TLX-R120(KOVZ)",               DGK,  0x1F,     {{MAXLEN, 20000}, {MAXWID, 560}, {MINLEN, 100}, {MINWID, 150}}, DT, {},                                                  LANG, PS | TWO_INCH, {}},
{u"TLX-R121(KOVZ)",               DGK,  0x1F,     {{MAXWID, 560}, {MINLEN, 100}, {MINWID, 150}},            DT,     {},                                                        LANG, TWO_INCH,      {{SPEED, 4}, {THERMAL, 255}, {DARK, 18}}},
{u"RQ301",                        DGK,  0x1F,     {},                                                       NONE,   {{PIDX_bVersionPage, 0}},                                  LANG, NOSET,         {{SPEED, 4}, {DARK, 16}}},
{u"RQ303",                        KOVZ, 0x1F,     {},                                                       NONE,   {{PIDX_bVersionPage, 0}},                                  LANG, NOSET,         {{SPEED, 4}, {DARK, 16}}},
{u"RQ304",                        KOVZ, 0x1F,     {{MAXWID, 1080}},                                         NONE,   {{PIDX_bVersionPage, 0}},                                  LANG, NOSET,         {{SPEED, 16}}},
{u"TLX-R135(300)(KOVZ)",          DGK,  0x7,      {{MAXWID, 1080}},                                         NONE,   {{PIDX_bVersionPage, 0}, {PIDX_bBackFeedMask, 0}},         LANG, NOSET,         {{SPEED, 1}, {DARK, 16}}},
{u"TLX-R135(203)(KOVZ)",          KOVZ, 0x1F,     {{MAXWID, 1080}},                                         NONE,   {{PIDX_bVersionPage, 0}, {PIDX_bBackFeedMask, 0}},         LANG, NOSET,         {{SPEED, 4}, {DARK, 16}}},
{u"RQ302",                        KOVZ, 0x1F,     {{MAXLEN, 22860}, {MAXWID, 1080}},                        NONE,   {{PIDX_bVersionPage, 0}},                                  LANG, NOSET,         {{SPEED, 3}}},
{u"RQ302(300)",                   KOVZ, 0x7,      {{MAXLEN, 15240}, {MAXWID, 1060}},                        NONE,   {{PIDX_bVersionPage, 0}},                                  LANG, NOSET,         {{SPEED, 1}}},
{u"TLX-R125(KOVZ)",               KOVZ, 0x1F,     {},                                                       DT,     {{PIDX_bOemUniImplType, 7}},                               LANG, NOSET,         {{SPEED, 4}, {THERMAL, 255}}},
{u"TLX-R106(KOVZ)",               KOVZ, 0x1F,     {{MAXLEN, 22860}, {MAXWID, 1080}},                        NONE,   {},                                                        LANG, NOSET,         {{SPEED, 3}}},
{u"TLX-R106_SINGLE(KOVZ)",        KOVZ, 0x1F,     {{MAXLEN, 22860}, {MAXWID, 1080}},                        NONE,   {},                                                        LANG, NOSET,         {{SPEED, 255}, {THERMAL, 255}}},
{u"TLX-R107(KOVZ)",               KOVZ, 0x7,      {{MAXLEN, 15240}, {MAXWID, 1060}},                        NONE,   {},                                                        LANG, NOSET,         {{SPEED, 1}}},
{u"TLX-R101 Plus(KOVZ)",          KOVZ, 0xF,      {},                                                       NONE,   {},                                                        LANG, NOSET,         {{SPEED, 8}}},
{u"TLX-Bitmap(KOVZ)",             KOVZ, 0x7F,     {{MAXWID, 800}},                                          BITMAP, {},                                                        LANG, NOSET,         {{SPEED, 4}, {THERMAL, 255}}},
{u"TLX-Bitmap-80mm(KOVZ)",        KOVZ, 0x7F,     {{MAXWID, 800}},                                          BITMAP, {},                                                        LANG, NOSET,         {{SPEED, 4}, {THERMAL, 255}, {PRESET, 2}}},
{u"TLX-R130(KOVZ)",               DGK,  0x7F,     {},                                                       DT,     {{PIDX_dwOperationModeMask, 1}},                           LANG, NOSET,         {{SPEED, 6}, {THERMAL, 255}}},
{u"TLX-R131(KOVZ)",               KOVZ, 0x7F,     {},                                                       DT,     {{PIDX_dwOperationModeMask, 1}},                           LANG, NOSET,         {{SPEED, 6}, {THERMAL, 255}}},
{u"TLX-R110_OEM(KOVZ)",           KOVZ, 0xF,      {{MAXWID, 1060}, {MINLEN, 60}, {MINWID, 300}},            NONE,   {{PIDX_bVersionPage, 0}},                                  LANG, NOSET,         {{SPEED, 2}}},
{u"TLX-R129(KOVZ)",               KOVZ, 0x7F,     {},                                                       DT,     {{PIDX_dwOperationModeMask, 1}},                           LANG, NOSET,         {{SPEED, 6}, {THERMAL, 255}}},
{u"TLX-Bitmap-R122(KOVZ)",        KOVZ, 0x1F,     {{MAXWID, 800}},                                          BITMAP, {},                                                        LANG, NOSET,         {{SPEED, 4}, {THERMAL, 255}, {PRESET, 2}}},
{u"TLX-Bitmap-R119(KOVZ)",        KOVZ, 0xF,      {{MAXWID, 800}},                                          BITMAP, {},                                                        LANG, NOSET,         {{SPEED, 3}, {THERMAL, 255}, {PRESET, 2}}},
{u"TLX-Bitmap-R116(KOVZ)",        KOVZ, 0x1F,     {},                                                       BITMAP, {},                                                        LANG, NOSET,         {{SPEED, 4}, {THERMAL, 255}, {PRESET, 2}}},
{u"TLX-R123(KOVZ)",               KOVZ, 0x1F,     {},                                                       DT,     {},                                                        LANG, NOSET,         {{SPEED, 4}, {THERMAL, 255}}},
{u"TLX-R108 Plus(KOVZ)",          KOVZ, 0x1F,     {{MINLEN, 60}, {MINWID, 300}},                            NONE,   {},                                                        LANG, NOSET,         {{SPEED, 2}}},
{u"TLX-R110 Plus(KOVZ)",          KOVZ, 0xF,      {{MAXWID, 1060}, {MINLEN, 60}, {MINWID, 300}},            NONE,   {},                                                        LANG, NOSET,         {{SPEED, 2}}},
{u"TLX-R120_KESP(KOVZ)",          DGK,  0x1F,     {{MAXLEN, 20000}, {MAXWID, 560}, {MINLEN, 100}, {MINWID, 150}}, DT, {{PIDX_bDDIHookType, 4}},                            LANG, TWO_INCH,      {{SPEED, 4}, {THERMAL, 255}}},
{u"TLX-R127(KOVZ)",               DGK,  0x5F,     {},                                                       DT,     {},                                                        LANG, PS,            {}},
{u"TLX-R128(KOVZ)-QE",            DGK,  0x1F,     {},                                                       DT,     {{PIDX_bDDIHookType, 13}, {PIDX_bOemUniImplType, 15}},     LANG, NOSET,         {{SPEED, 4}, {THERMAL, 255}}},
{u"TLX-R115(KOVZ)-QE",            DGK,  0x1F,     {},                                                       DT,     {{PIDX_bDDIHookType, 13}, {PIDX_bOemUniImplType, 15}, {PIDX_dwOperationModeMask, 1}}, LANG, NOSET, {{SPEED, 4}, {THERMAL, 255}}},
{u"TLX-R113(300DPI)(KOVZ)",       KOVZ, 0x1FF,    {},                                                       NONE,   {{PIDX_bThermalMask, 2}, {PIDX_bCaps2072, 1}},             LANG, NOSET,         {{SPEED, 6}, {THERMAL, 255}}},
{u"TLX-R113(203DPI)(KOVZ)",       KOVZ, 0x7FF,    {},                                                       NONE,   {{PIDX_bThermalMask, 2}, {PIDX_bCaps2072, 1}},             LANG, NOSET,         {{SPEED, 8}, {THERMAL, 255}}},
{u"TLX-R114(203DPI)(KOVZ)",       KOVZ, 0x1FFF,   {{MAXLEN, 32760}, {MINLEN, 50}, {MINWID, 250}},           NONE,   {{PIDX_bCaps2072, 1}},                                     LANG, PS,            {}},
{u"TLX-R114(300DPI)(KOVZ)",       KOVZ, 0x7FF,    {{MAXLEN, 25400}, {MAXWID, 1057}, {MINLEN, 50}, {MINWID, 250}}, NONE, {{PIDX_bCaps2072, 1}},                              LANG, PS,            {}},
{u"TLX-R114(600DPI)(KOVZ)",       HVN,  0x1001F,  {{MAXLEN, 7620}, {MAXWID, 1056}, {MINLEN, 50}, {MINWID, 250}}, NONE, {{PIDX_bBarcodePage, 0}, {PIDX_bCustomCommandPage, 0}, {PIDX_bCMDFontPage, 0}, {PIDX_bCaps2072, 1}}, LANG, PS, {}},

// KOVA models (24). Every one has a smallest paper length of 10 mm. The mode
// values 34015..34019 are capabilities: the defaults write them into the model
// object itself, where they hold for that object's life.
// name                           gen   speed     paper limits                                              profile caps                                                     barcode sets           defaults
{u"TLX-R102(KOVA)",               KOVA, 0x3E0,    {{MAXLEN, 9500}, {MINLEN, 100}, {MINWID, 250}},           NONE,   {},                                                        LANG, NOSET,         {{SPEED, 255}, {TEAR_FEED, 232}, {PEEL_FEED, 136}}},
{u"TLX-R105(KOVA)",               KOVA, 0xFE0,    {{MAXLEN, 8320}, {MINLEN, 100}, {MINWID, 160}},           NONE,   {},                                                        LANG, NOSET,         {{SPEED, 255}, {TEAR_FEED, 184}, {PEEL_FEED, 138}}},
{u"TLX-R105_OEM(KOVA)",           KOVA, 0xFE0,    {{MAXLEN, 8320}, {MINLEN, 100}, {MINWID, 160}},           NONE,   {{PIDX_bVersionPage, 0}},                                  LANG, NOSET,         {{SPEED, 255}, {TEAR_FEED, 184}, {PEEL_FEED, 138}}},
{u"TLX-R102 Plus(KOVA)",          KOVA, 0x3F8,    {{MAXLEN, 9500}, {MINLEN, 100}, {MINWID, 250}},           NONE,   {},                                                        LANG, NOSET,         {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {TEAR_FEED, 232}, {PEEL_FEED, 136}}},
{u"TLX-R103 Plus(KOVA)",          KOVA, 0x38,     {{MAXLEN, 8320}, {MINLEN, 100}, {MINWID, 160}},           NONE,   {},                                                        LANG, NOSET,         {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {REWIND, 0}, {TEAR_U, 343}, {PEEL_U, 201}, {TEAR_FEED, 343}, {PEEL_FEED, 201}}},
{u"TLX-R133(203DPI)(KOVA)",       KOVA, 0xE0,     {{MAXLEN, 9500}, {MAXWID, 1080}, {MINLEN, 100}, {MINWID, 250}}, NONE, {},                                                  LANG, NOSET,         {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {REWIND, 0}, {TEAR_U, 232}, {PEEL_U, 136}, {TEAR_FEED, 168}, {PEEL_FEED, 136}}},
{u"TLX-R103(KOVA)",               KOVA, 0x38,     {{MAXLEN, 8320}, {MINLEN, 100}, {MINWID, 250}},           NONE,   {},                                                        LANG, NOSET,         {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {REWIND, 0}, {TEAR_U, 343}, {PEEL_U, 201}, {TEAR_FEED, 343}, {PEEL_FEED, 201}}},
{u"TLX-R104(KOVA)",               KOVA, 0xFE0,    {{MAXLEN, 10000}, {MINLEN, 100}, {MINWID, 160}},          NONE,   {},                                                        LANG, NOSET,         {{SPEED, 255}, {TEAR_FEED, 123}, {PEEL_FEED, 92}}},
{u"TLX-R108(KOVA)",               KOVA, 0xFE0,    {{MAXLEN, 9500}, {MINLEN, 100}, {MINWID, 250}},           NONE,   {},                                                        LANG, NOSET,         {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {REWIND, 0}, {TEAR_U, 232}, {PEEL_U, 232}, {TEAR_FEED, 112}, {PEEL_FEED, 104}}},
{u"TLX-R110(KOVA)",               KOVA, 0xF8,     {{MAXLEN, 8320}, {MINLEN, 100}, {MINWID, 250}},           NONE,   {},                                                        LANG, NOSET,         {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {REWIND, 0}, {TEAR_U, 232}, {PEEL_U, 232}, {TEAR_FEED, 168}, {PEEL_FEED, 160}}},
{u"TLX-R118(KOVA)",               KOVA, 0xF8,     {{MAXLEN, 9500}, {MINLEN, 100}, {MINWID, 250}},           NONE,   {{PIDX_bUnconfirmedModeFlags, 87}, {PIDX_dwOperationModeMask, 23}}, LANG, NOSET, {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {TEAR_U, 0}, {TEAR_FEED, 148}}},
{u"TLX-R117(KOVA)",               KOVA, 0x38,     {{MAXLEN, 9500}, {MINLEN, 100}, {MINWID, 250}},           NONE,   {{PIDX_bUnconfirmedModeFlags, 87}, {PIDX_dwOperationModeMask, 23}}, LANG, NOSET, {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {TEAR_U, 0}, {TEAR_FEED, 148}}},
{u"TLX-R111(KOVA)",               KOVA, 0xF8,     {{MAXLEN, 8320}, {MINLEN, 100}, {MINWID, 250}},           NONE,   {{PIDX_dwOperationModeMask, 27}},                          LANG, NOSET,         {{SPEED, 255}, {MODE, 0}, {THERMAL, 255}, {PAPER, 255}, {REWIND, 0}, {TEAR_U, 232}, {PEEL_U, 232}, {TEAR_FEED, 168}, {PEEL_FEED, 160}}},
{u"TLX-R111_OEM(KOVA)",           KOVA, 0xF8,     {{MAXLEN, 8320}, {MINLEN, 100}, {MINWID, 250}},           NONE,   {{PIDX_bVersionPage, 0}, {PIDX_dwOperationModeMask, 27}},  LANG, NOSET,         {{SPEED, 255}, {MODE, 0}, {THERMAL, 255}, {PAPER, 255}, {REWIND, 0}, {TEAR_U, 232}, {PEEL_U, 232}, {TEAR_FEED, 168}, {PEEL_FEED, 160}}},
{u"TLX-R109(KOVA)",               KOVA, 0xFE0,    {{MAXLEN, 9500}, {MINLEN, 100}, {MINWID, 250}},           NONE,   {{PIDX_dwOperationModeMask, 27}},                          LANG, NOSET,         {{SPEED, 255}, {MODE, 0}, {THERMAL, 255}, {PAPER, 255}, {TEAR_U, 232}, {PEEL_U, 232}, {TEAR_FEED, 112}, {PEEL_FEED, 104}}},
{u"TLX-R123(KOVA)",               KOVA, 0xFE0,    {{MAXLEN, 10000}, {MINLEN, 100}, {MINWID, 160}},          NONE,   {{PIDX_bThermalMask, 2}},                                  LANG, NOSET,         {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {TEAR_FEED, 104}, {PEEL_FEED, 71}}},
{u"TLX-R120(KOVA)",               KOVA, 0xFE0,    {{MAXLEN, 12500}, {MAXWID, 560}, {MINLEN, 100}, {MINWID, 150}}, NONE, {{PIDX_bThermalMask, 2}},                          LANG, TWO_INCH,      {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {TEAR_FEED, 112}, {PEEL_FEED, 65}}},
{u"TLX-R106(KOVA)",               KOVA, 0xFF8,    {{MAXLEN, 12500}, {MAXWID, 1080}, {MINLEN, 100}, {MINWID, 250}}, NONE, {},                                                 LANG, NOSET,         {{SPEED, 255}, {TEAR_FEED, 126}, {PEEL_FEED, 110}}},
{u"TLX-R107(KOVA)",               KOVA, 0xF8,     {{MAXLEN, 8320}, {MAXWID, 1060}, {MINLEN, 100}, {MINWID, 250}}, NONE, {},                                                  LANG, NOSET,         {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {REWIND, 0}, {TEAR_U, 189}, {PEEL_U, 165}, {TEAR_FEED, 189}, {PEEL_FEED, 165}}},
{u"TLX-R101 Plus(KOVA)",          KOVA, 0xE0,     {{MAXLEN, 9500}, {MINLEN, 100}, {MINWID, 250}},           NONE,   {},                                                        LANG, NOSET,         {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {TEAR_FEED, 232}, {PEEL_FEED, 136}}},
{u"RWO-P10 PLUS(KOVA)",           RWO,  0x3F8,    {{MAXLEN, 9500}, {MINLEN, 100}, {MINWID, 250}},           NONE,   {{PIDX_bVersionPage, 0}},                                  LANG, NOSET,         {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {TEAR_FEED, 232}, {PEEL_FEED, 136}}},
{u"RWO-P20 PLUS(KOVA)",           RWO,  0x38,     {{MAXLEN, 8320}, {MINLEN, 100}, {MINWID, 160}},           NONE,   {{PIDX_bVersionPage, 0}},                                  LANG, NOSET,         {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {REWIND, 0}, {TEAR_U, 343}, {PEEL_U, 201}, {TEAR_FEED, 343}, {PEEL_FEED, 201}}},
{u"RWO-P30 PLUS(KOVA)",           RWO,  0xFE0,    {{MAXLEN, 9500}, {MINLEN, 100}, {MINWID, 250}},           NONE,   {{PIDX_bVersionPage, 0}},                                  LANG, NOSET,         {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {REWIND, 0}, {TEAR_U, 232}, {PEEL_U, 232}, {TEAR_FEED, 112}, {PEEL_FEED, 232}}},
{u"RWO-P40 PLUS(KOVA)",           RWO,  0xF8,     {{MAXLEN, 8320}, {MINLEN, 100}, {MINWID, 250}},           NONE,   {{PIDX_bVersionPage, 0}},                                  LANG, NOSET,         {{SPEED, 255}, {THERMAL, 255}, {PAPER, 255}, {REWIND, 0}, {TEAR_U, 232}, {PEEL_U, 232}, {TEAR_FEED, 168}, {PEEL_FEED, 232}}},
};
// clang-format on
}  // namespace catalogue_rows

// A reference to the row array with its full array type, so std::size and range-for still see
// every element.
inline constexpr const auto& kModelCatalogue = catalogue_rows::kRows;
// Computed from the array rather than written by hand.
inline constexpr std::size_t kModelCount = std::size(catalogue_rows::kRows);
// Makes the row count deliberate: adding or dropping a row fails the build until this number is
// changed to match.
static_assert(kModelCount == 77);

// The row of a registration name; a name without a row does not compile.
consteval const ModelRow& FindModelRow(std::u16string_view name) {
  // consteval, so each call runs during compilation. Scans in registration order and returns the
  // first exact match, so a second row with a repeated name would never be found. The returned
  // reference points into the static array and stays valid for the program's life.
  for (const ModelRow& row : kModelCatalogue)
    if (row.name == name) return row;
  // Throwing during consteval evaluation makes the call non-constant, which is what turns an
  // unknown name into a compile error.
  throw "no catalogue row for this model name";
}
