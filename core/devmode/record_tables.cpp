/*
 * Maps property ids onto the bytes of the three per-record tables in a private DEVMODE record
 * (barcode fonts, command fonts, halftone presets) and keeps the tables' contents and counts in
 * step. Each table object holds m_pEntries, the start of its table inside the record, and
 * m_pDevMode, the owner whose header keeps the barcode-font and command-font counts; get and set
 * calls resolve the record at an index, then search the id in the field and buffer lists below.
 * Adding and removing records goes through the owner's count, so the owner must be bound before
 * either is used. The halftone table has no count: all eight presets are always addressable.
 */
#include "core/devmode/record_tables.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/devmode/devmode_base.h"
#include "core/devmode/devmode_layout.h"
#include "core/property/pidx.h"
#include "core/property/property.h"

namespace {

// Offsets are from the start of one table record, since the shared head sits at byte 0 of both
// languages' barcode records. BCZ and BCA measure tail members from that same start.
#define BCF(id, member) DevModeField{id, offsetof(BarCodeFontRecordHead, member)}
#define BCZ(id, member) DevModeField{id, offsetof(BarCodeFontRecord_KOVZ, member)}
#define BCA(id, member) DevModeField{id, offsetof(BarCodeFontRecord_KOVA, member)}

// Barcode-font fields both layouts share (bytes 0..101).
constexpr DevModeField kBarCodeHeadFields[] = {
    BCF(PIDX_bBarcodeType, btType),
    BCF(PIDX_bCheckDigit, btCheckDigit),
    BCF(PIDX_bRotation, btRotation),
    BCF(PIDX_bXDimensions, btXDimensions),
    BCF(PIDX_bFontHeight, btFontHeight),
    BCF(PIDX_bHumanReadable, btHumanReadable),
    BCF(PIDX_dbYDimensions, dbYDimensions),
    BCF(PIDX_bRatio, btRatio),
    BCF(PIDX_bPDF417NarrowWidth, btPDF417NarrowWidth),
    BCF(PIDX_bPDF417SymbolHeight, btPDF417SymbolHeight),
    BCF(PIDX_bPDF417Security, btPDF417Security),
    BCF(PIDX_bPDF417Columns, btPDF417Columns),
    BCF(PIDX_bPDF417Rows, btPDF417Rows),
};

// The KOVZ tail from byte 102.
constexpr DevModeField kBarCodeTailFields_KOVZ[] = {
    BCZ(PIDX_bDatamatrixWidth, btDatamatrixWidth),
    BCZ(PIDX_bDatamatrixNoOfCellA, btDatamatrixNoOfCellA),
    BCZ(PIDX_bDatamatrixNoOfCellB, btDatamatrixNoOfCellB),
    BCZ(PIDX_bDatamatrixECC, btDatamatrixECC),
    BCZ(PIDX_bDatamatrixFormatID, btDatamatrixFormatID),
    BCZ(PIDX_bMaxicodeMode, btMaxicodeMode),
    BCZ(PIDX_bQRType, bQRType),
    BCZ(PIDX_bQRErrorLevel, btQRErrorLevel),
    BCZ(PIDX_bQRMask, btQRMask),
};

// The KOVA tail from byte 102.
constexpr DevModeField kBarCodeTailFields_KOVA[] = {
    BCA(PIDX_bPDF417Truncate, btPDF417Truncate),
    BCA(PIDX_bMaxicodeMode, btMaxicodeMode),
    BCA(PIDX_bQRType, bQRType),
    BCA(PIDX_bQRErrorLevel, btQRErrorLevel),
    BCA(PIDX_bQRMask, btQRMask),
};

// Capacity is in bytes: 80 bytes hold the 40 UTF-16 units of Name.
constexpr DevModeBufferField kBarCodeBuffers[] = {
    {PIDX_strBarCodeFontName, offsetof(BarCodeFontRecordHead, Name), 80},
};

// Command-font offsets are from the start of one 1168-byte CMDFontRecord. The two length words are
// plain fields; the texts they measure are buffers below.
#define CMD(id, member) DevModeField{id, offsetof(CMDFontRecord, member)}
constexpr DevModeField kCMDFontFields[] = {
    CMD(PIDX_bCMDPrefixType, btCMDPrefixType),
    CMD(PIDX_bCMDPostfixType, btCMDPostfixType),
    CMD(PIDX_bCMDPosition, btCMDPosition),
    CMD(PIDX_bCMDMergeType, btCMDMergeType),
    CMD(PIDX_wCMDPrefixDataLength, wCMDPrefixDataLength),
    CMD(PIDX_wCMDPostfixDataLength, wCMDPostfixDataLength),
};
// Name takes 80 bytes (40 WCHARs); each command text takes its full 524-byte char array.
constexpr DevModeBufferField kCMDFontBuffers[] = {
    {PIDX_strCMDFontName, offsetof(CMDFontRecord, Name), 80},
    {PIDX_strCMDPrefixData, offsetof(CMDFontRecord, strCMDPrefixData), 524},
    {PIDX_strCMDPostfixData, offsetof(CMDFontRecord, strCMDPostfixData), 524},
};

#define IMG(id, member) DevModeField{id, offsetof(ImageProcessRecord, member)}
constexpr DevModeField kImageProcessFields[] = {
    IMG(PIDX_iHalftoneMethod, iHalftoneMethod),
    IMG(PIDX_iColorToGrayMethod, iColorToGrayMethod),
    IMG(PIDX_fParaRGBMinValueRatio, fParaRGBMinValueRatio),
    IMG(PIDX_iParaMethod, iParaMethod),
    IMG(PIDX_iParaMaxGray, iParaMaxGray),
    IMG(PIDX_iSharpening, iSharpening),
    IMG(PIDX_fParaBorderEnhance, fParaBorderEnhance),
    IMG(PIDX_fParaBrightEnhance, fParaBrightEnhance),
    IMG(PIDX_iParaLevel, iParaLevel),
    IMG(PIDX_iBrightness, iBrightness),
    IMG(PIDX_iContrast, iContrast),
    IMG(PIDX_iParaGlobalThresh, iParaGlobalThresh),
    IMG(PIDX_iParaBlockSize, iParaBlockSize),
    IMG(PIDX_iParaAdjustValue, iParaAdjustValue),
    IMG(PIDX_iParaLowThreshold, iParaLowThreshold),
    IMG(PIDX_iParaHighThreshold, iParaHighThreshold),
    IMG(PIDX_iParaBackgroundGray, iParaBackgroundGray),
    IMG(PIDX_iParaThreshold, iParaThreshold),
    IMG(PIDX_iImageType, iImageType),
};
// 40 bytes, the 20 WCHARs of PresetName.
constexpr DevModeBufferField kImageProcessBuffers[] = {
    {PIDX_strPresetName, offsetof(ImageProcessRecord, PresetName), 40},
};

// The default barcode fonts written into records 0..7. The symbology codes
// are numbered per language.
struct DefaultBarCodeFont {
  // Written into the Name field one UTF-16 unit at a time; each entry is well under 40 units, so
  // the copy stays zero-terminated.
  const char16_t* name;
  // Stored as btType when resetting a KOVZ table; typeKOVA is used for KOVA. For example, CODE128
  // becomes 10 in KOVZ and 4 in KOVA.
  BYTE typeKOVZ;
  BYTE typeKOVA;
  // Stored as btRatio; only CODE128 and CODE93 get 1.
  BYTE ratio;
};
// Eight entries fill records 0..7 on reset; records 8..11 are not written and the count becomes 8.
constexpr DefaultBarCodeFont kDefaultBarCodeFonts[] = {
    {u"EAN13", 0, 5, 0},
    {u"EAN8", 1, 6, 0},
    {u"UPC E", 3, 2, 0},
    {u"CODE39", 5, 0, 0},
    {u"CODABAR", 9, 8, 0},
    {u"CODE128", 10, 4, 1},
    {u"CODE93", 15, 13, 1},
    {u"PDF417", 16, 20, 0},
};

// Halftone presets 0..4; 5..7 are empty user slots (image type -1).
struct PresetDefaults {
  // For presets 0..4 imageType equals the preset's own index; 5..7 carry -1.
  std::int32_t halftoneMethod;
  std::int32_t colorToGrayMethod;
  std::int32_t sharpening;
  std::int32_t imageType;
};
constexpr PresetDefaults kPresets[kImageProcessCount] = {
    {0, 0, 0, 0}, {7, 0, 2, 1}, {5, 0, 0, 2}, {0, 1, 2, 3},
    {0, 0, 0, 4}, {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1},
};

// Record [index] of a barcode table, or null when the table is unbound or
// the index is outside it.
BYTE* BarCodeRecord(BYTE* entries, int index) {
  // The bound is the table's twelve slots, not the count in use, so records past the count can
  // still be read and written.
  if (entries == nullptr || index < 0 || index >= kBarCodeFontCount) return nullptr;
  return entries + std::size_t{kBarCodeFontRecordSize} * static_cast<std::size_t>(index);
}

// Head fields are searched first, then the language's tail; an id found in neither list comes back
// as AccessField's not-found result, and a bad index gives kNotHandled before any search.
int BarCodeValue(std::span<const DevModeField> tail, BYTE* entries, int id, void* value, int index,
                 bool bGet) {
  BYTE* record = BarCodeRecord(entries, index);
  if (record == nullptr) return kNotHandled;
  if (int r = AccessField(kBarCodeHeadFields, record, id, value, bGet); r != kNotHandled) return r;
  return AccessField(tail, record, id, value, bGet);
}

// Only the barcode name is a buffer, so this serves just that one id.
int BarCodeName(BYTE* entries, int id, void* buffer, int size, int index, bool bGet) {
  BYTE* record = BarCodeRecord(entries, index);
  if (record == nullptr) return kNotHandled;
  return AccessBuffer(kBarCodeBuffers, record, id, buffer, size, bGet);
}

// The count fields live in the owner's private record; an owner that cannot
// answer counts as an empty table.
int ReadCount(CDevModeBase* owner, int id) {
  BYTE count = 0;
  // The count is read through the owner's own get with index 0; any failing result yields 0, so
  // later AddEntry places the record at slot 0.
  if (owner == nullptr || owner->GetSetValue(id, &count, 0, true) != kOk) return 0;
  return count;
}

void WriteCount(CDevModeBase* owner, int id, int count) {
  if (owner == nullptr) return;
  // Narrowed to one byte to match the header's count field; counts passed here stay within 0..12.
  BYTE b = static_cast<BYTE>(count);
  owner->GetSetValue(id, &b, 0, false);
}

// Removes record [index] of count records of entrySize bytes: later records
// move down, the last one in use is cleared. The callers take a stored count
// above the table size as the table size, so nothing moves past the table.
int RemoveRecord(BYTE* entries, int entrySize, int count, int index) {
  // The index is checked before the pointer, so an empty table (count 0) reports kMissingPointer
  // even when unbound.
  if (index < 0 || index >= count) return kMissingPointer;
  if (entries == nullptr) return kNoDevMode;
  const std::size_t size = static_cast<std::size_t>(entrySize);
  BYTE* at = entries + size * static_cast<std::size_t>(index);
  // memmove because source and target overlap. Example: count 5, index 1 moves records 2..4 down
  // into 1..3, then record 4 is zeroed.
  std::memmove(at, at + size, size * static_cast<std::size_t>(count - index - 1));
  std::memset(entries + size * static_cast<std::size_t>(count - 1), 0, size);
  return kOk;
}

template <typename Record>
void WriteDefaultBarCodeFont(BYTE* target) {
  // Value-initialized, so every byte not set below, reserved tails included, starts at zero.
  Record r{};
  r.head.btFontHeight = 1;
  r.head.btHumanReadable = 1;
  r.head.dbYDimensions = 20.0;
  r.head.btPDF417Columns = 1;
  r.bQRType = 1;
  r.btQRErrorLevel = 1;
  // 9 selects automatic QR masking, per the field's range 0..8 and 9.
  r.btQRMask = 9;
  // Only the KOVZ record has btDatamatrixECC; the requires-expression drops this store for KOVA at
  // compile time.
  if constexpr (requires(Record x) { x.btDatamatrixECC; }) r.btDatamatrixECC = 5;
  std::memcpy(target, &r, sizeof r);
}

// area must hold at least eight records of this type; callers check it for null.
template <typename Record>
int ResetBarCodeTable(void* area, BYTE* count, bool kovz) {
  BYTE* records = static_cast<BYTE*>(area);
  int i = 0;
  for (const DefaultBarCodeFont& font : kDefaultBarCodeFonts) {
    Record r;
    // Starts from the same defaults as a single added entry, then overrides type, ratio and name.
    WriteDefaultBarCodeFont<Record>(reinterpret_cast<BYTE*>(&r));
    r.head.btType = kovz ? font.typeKOVZ : font.typeKOVA;
    r.head.btRatio = font.ratio;
    WCHAR name[40] = {};
    for (int c = 0; font.name[c] != u'\0'; ++c) name[c] = font.name[c];
    std::memcpy(reinterpret_cast<BYTE*>(&r) + offsetof(BarCodeFontRecordHead, Name), name,
                sizeof name);
    std::memcpy(records + sizeof(Record) * static_cast<std::size_t>(i++), &r, sizeof r);
  }
  // count may be null, in which case only the records are written.
  if (count != nullptr) *count = static_cast<BYTE>(std::size(kDefaultBarCodeFonts));
  return kOk;
}

}  // namespace

// ---------------------------------------------------------------------------
// Barcode fonts
// ---------------------------------------------------------------------------

int CBarCodeFontBase::GetSetValue(int, void*, int, bool) { return kNotHandled; }
int CBarCodeFontBase::GetSetBuffer(int, void*, int, int, bool) { return kNotHandled; }

// With no language, a reset writes no records and reports an empty table.
int CBarCodeFontBase::ResetTable(void*, BYTE* count) {
  if (count != nullptr) *count = 0;
  return kOk;
}

// Makes AddEntry fail on the base table before the count changes.
int CBarCodeFontBase::MakeDefaultEntry(void*) { return kNotSupported; }
int CBarCodeFontBase::GetEntrySize() { return 0; }

int CBarCodeFontBase::GetEntryAddress(int index, BYTE** address) {
  if (m_pEntries == nullptr) return kNoDevMode;
  // kWriteFailed marks a full table or a negative index; the address is index times
  // GetEntrySize(), which is 0 here.
  if (index < 0 || index >= kBarCodeFontCount) return kWriteFailed;
  *address = m_pEntries + static_cast<std::size_t>(GetEntrySize()) * static_cast<std::size_t>(index);
  return kOk;
}

int CBarCodeFontBase::GetCount() { return ReadCount(m_pDevMode, PIDX_bBarCodeFontNumber); }
void CBarCodeFontBase::SetCount(int count) { WriteCount(m_pDevMode, PIDX_bBarCodeFontNumber, count); }

// The new record goes into the slot equal to the current count and its index is returned; any
// negative result is an error and leaves the count unchanged, e.g. count 12 fails in
// GetEntryAddress.
int CBarCodeFontBase::AddEntry() {
  const int index = GetCount();
  BYTE* address = nullptr;
  if (int r = GetEntryAddress(index, &address); r != kOk) return r;
  if (int r = MakeDefaultEntry(address); r != kOk) return r;
  SetCount(index + 1);
  return index;
}

int CBarCodeFontBase::RemoveEntry(int index) {
  // A stored count above twelve is treated as twelve so RemoveRecord never moves bytes past the
  // table.
  const int count = std::min(GetCount(), kBarCodeFontCount);
  if (int r = RemoveRecord(m_pEntries, GetEntrySize(), count, index); r != kOk)
    return r;
  // Reached only when RemoveRecord succeeded, which needs count of at least 1, so this never
  // writes -1.
  SetCount(count - 1);
  return kOk;
}

// The null table answers kNotSupported instead of the base's kNotHandled for values; buffers still
// fall through to the base.
int CBarCode_Null::GetSetValue(int, void*, int, bool) { return kNotSupported; }

int CBarCodeFont_KOVZ::GetSetValue(int id, void* value, int index, bool bGet) {
  return BarCodeValue(kBarCodeTailFields_KOVZ, m_pEntries, id, value, index, bGet);
}

int CBarCodeFont_KOVZ::GetSetBuffer(int id, void* buffer, int size, int index, bool bGet) {
  return BarCodeName(m_pEntries, id, buffer, size, index, bGet);
}

int CBarCodeFont_KOVZ::ResetTable(void* area, BYTE* count) {
  if (area == nullptr) return kMissingPointer;
  return ResetBarCodeTable<BarCodeFontRecord_KOVZ>(area, count, true);
}

int CBarCodeFont_KOVZ::MakeDefaultEntry(void* target) {
  WriteDefaultBarCodeFont<BarCodeFontRecord_KOVZ>(static_cast<BYTE*>(target));
  return kOk;
}

int CBarCodeFont_KOVA::GetSetValue(int id, void* value, int index, bool bGet) {
  return BarCodeValue(kBarCodeTailFields_KOVA, m_pEntries, id, value, index, bGet);
}

int CBarCodeFont_KOVA::GetSetBuffer(int id, void* buffer, int size, int index, bool bGet) {
  return BarCodeName(m_pEntries, id, buffer, size, index, bGet);
}

int CBarCodeFont_KOVA::ResetTable(void* area, BYTE* count) {
  if (area == nullptr) return kMissingPointer;
  return ResetBarCodeTable<BarCodeFontRecord_KOVA>(area, count, false);
}

int CBarCodeFont_KOVA::MakeDefaultEntry(void* target) {
  WriteDefaultBarCodeFont<BarCodeFontRecord_KOVA>(static_cast<BYTE*>(target));
  return kOk;
}

// ---------------------------------------------------------------------------
// Command fonts
// ---------------------------------------------------------------------------

int CCMDFontBase::GetEntryAddress(int index, BYTE** address) {
  // Unlike the barcode table, both the entries and the owner must be bound, because counts come
  // from the owner.
  if (m_pEntries == nullptr || m_pDevMode == nullptr) return kNoDevMode;
  if (index < 0 || index >= kCMDFontCount) return kWriteFailed;
  *address = m_pEntries + sizeof(CMDFontRecord) * static_cast<std::size_t>(index);
  return kOk;
}

int CCMDFontBase::GetSetValue(int id, void* value, int index, bool bGet) {
  BYTE* record = nullptr;
  // Any address failure, bad index or unbound table alike, is reported as kNotHandled.
  if (GetEntryAddress(index, &record) != kOk) return kNotHandled;
  return AccessField(kCMDFontFields, record, id, value, bGet);
}

int CCMDFontBase::GetSetBuffer(int id, void* buffer, int size, int index, bool bGet) {
  BYTE* record = nullptr;
  if (GetEntryAddress(index, &record) != kOk) return kNotHandled;
  return AccessBuffer(kCMDFontBuffers, record, id, buffer, size, bGet);
}

int CCMDFontBase::GetCount() { return ReadCount(m_pDevMode, PIDX_bCMDFontNumber); }
void CCMDFontBase::SetCount(int count) { WriteCount(m_pDevMode, PIDX_bCMDFontNumber, count); }

int CCMDFontBase::AddEntry() {
  const int index = GetCount();
  BYTE* address = nullptr;
  if (int r = GetEntryAddress(index, &address); r != kOk) return r;
  // A command-font record starts all zero: mode 0 for both commands and empty texts.
  std::memset(address, 0, sizeof(CMDFontRecord));
  SetCount(index + 1);
  return index;
}

int CCMDFontBase::RemoveEntry(int index) {
  const int count = std::min(GetCount(), kCMDFontCount);
  if (int r = RemoveRecord(m_pEntries, sizeof(CMDFontRecord), count, index); r != kOk)
    return r;
  SetCount(count - 1);
  return kOk;
}

// ---------------------------------------------------------------------------
// Halftone presets
// ---------------------------------------------------------------------------

int CImageProcessBase::GetSetValue(int id, void* value, int index, bool bGet) {
  // The index is checked against the fixed eight presets only; m_pDevMode must still be bound
  // though no count is read.
  if (m_pEntries == nullptr || m_pDevMode == nullptr || index < 0 || index >= kImageProcessCount)
    return kNotHandled;
  return AccessField(kImageProcessFields, m_pEntries + sizeof(ImageProcessRecord) * index, id, value,
                     bGet);
}

int CImageProcessBase::GetSetBuffer(int id, void* buffer, int size, int index, bool bGet) {
  if (m_pEntries == nullptr || m_pDevMode == nullptr || index < 0 || index >= kImageProcessCount)
    return kNotHandled;
  return AccessBuffer(kImageProcessBuffers, m_pEntries + sizeof(ImageProcessRecord) * index,
                            id, buffer, size, bGet);
}

namespace {

template <typename Field>
bool Holds(std::span<const Field> fields, int id) {
  return std::any_of(fields.begin(), fields.end(), [id](const Field& f) { return f.id == id; });
}

}  // namespace

// Every language's field lists are searched, so a KOVZ-only id such as a DataMatrix field still
// maps to the barcode-font table; ids in no list give a null name and size 0.
RecordTableOfId RecordTableOf(int id) {
  if (Holds<DevModeField>(kBarCodeHeadFields, id) || Holds<DevModeField>(kBarCodeTailFields_KOVZ, id) ||
      Holds<DevModeField>(kBarCodeTailFields_KOVA, id) || Holds<DevModeBufferField>(kBarCodeBuffers, id))
    return {"barcode-font table", kBarCodeFontCount};
  if (Holds<DevModeField>(kCMDFontFields, id) || Holds<DevModeBufferField>(kCMDFontBuffers, id))
    return {"command-font table", kCMDFontCount};
  if (Holds<DevModeField>(kImageProcessFields, id) || Holds<DevModeBufferField>(kImageProcessBuffers, id))
    return {"halftone-preset table", kImageProcessCount};
  return {nullptr, 0};
}

// Fills every parameter, then takes the four preset-specific values from kPresets and applies
// per-preset and per-resolution overrides; yResolution matters only for presets 1 and 2.
void MakeImageProcessDefaults(ImageProcessRecord* out, int preset, int yResolution) {
  ImageProcessRecord r{};
  r.dwSize = sizeof(ImageProcessRecord);
  r.fParaRGBMinValueRatio = 0.6f;
  r.iParaMethod = 0;
  r.iParaMaxGray = 120;
  r.fParaBorderEnhance = 1.0f;
  r.fParaBrightEnhance = 1.0f;
  r.iParaLevel = 1;
  r.iParaGlobalThresh = 128;
  r.iParaBlockSize = 81;
  r.iParaAdjustValue = 20;
  r.iParaLowThreshold = 60;
  r.iParaHighThreshold = 253;
  r.iParaBackgroundGray = 230;
  r.iParaThreshold = 128;
  // An index outside the table makes an empty user slot.
  const PresetDefaults& p = kPresets[(preset >= 0 && preset < kImageProcessCount) ? preset : 5];
  r.iHalftoneMethod = p.halftoneMethod;
  r.iColorToGrayMethod = p.colorToGrayMethod;
  r.iSharpening = p.sharpening;
  r.iImageType = p.imageType;
  // Preset 2 raises the global threshold from 128 to 195.
  if (preset == 2) r.iParaGlobalThresh = 195;
  // The 305 and 610 dpi print heads take their own tuning; 300 and 600 do not.
  if (preset == 1 && yResolution == 305) r.iSharpening = 0;
  // At 610 dpi this replaces the 195 just set, so preset 2 ends at 210; at 600 dpi it stays 195.
  if (preset == 2 && yResolution == 610) r.iParaGlobalThresh = 210;
  std::memcpy(out, &r, sizeof r);
}

// ---------------------------------------------------------------------------
// Shared null tables
// ---------------------------------------------------------------------------

CBarCodeFontBase& SharedNullBarCodeFont() {
  // Function-local statics are built on first call, with thread-safe initialization, and every
  // caller shares the same instance.
  static CBarCode_Null table;
  return table;
}

CCMDFontBase& SharedNullCMDFont() {
  static CCMDFont_Null table;
  return table;
}

CImageProcessBase& SharedNullImageProcess() {
  static CImageProcess_Null table;
  return table;
}
