/*
 * Collects the text drawn in the printer's own fonts during a page as records, answers property
 * reads through the PDEV's printer implementation, and rewrites Unidrv's font metrics for barcode
 * and command fonts. Font ids fall into three consecutive ranges: resident fonts from 1, then the
 * barcode fonts, then the command fonts. Reset reads the size of each range from the settings, and
 * the constructor runs it first. TextOut classifies each run and passes StoreRun the runs that
 * belong to these ranges. StoreRun shares the last run's top, left, right and face with the next
 * call to decide whether that run extends the same record.
 */
#include "barcode/barcodeuni/fields/device_font_store.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "barcode/barcodeuni/drv_log.h"
#include "barcode/barcodeuni/oem_uni.h"
#include "core/command/command_set_base.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/errors.h"
#include "platform/base/strings.h"

// ---- Property access -----------------------------------------------------

CPrinterImplBase* PdevPrinterImpl(const OEMPDEV* pdev) {
  // A missing link anywhere in the chain gives nullptr, and every helper below treats that as "no
  // printer".
  if (pdev == nullptr || pdev->m_pOemUni == nullptr || pdev->m_pOemUni->m_pPrinter == nullptr)
    return nullptr;
  return pdev->m_pOemUni->m_pPrinter->Impl();
}

CCommandSetBase* PdevCommandSet(const OEMPDEV* pdev) {
  CPrinterImplBase* impl = PdevPrinterImpl(pdev);
  // Without a printer, writes go to the shared null command set, so callers never test the
  // pointer.
  return impl != nullptr ? impl->GetCommandSet() : &SharedNullCommandSet();
}

template <class T>
T ReadProperty(const OEMPDEV* pdev, int id, int index) {
  // The value starts zeroed and any failure returns T{}, so a failed read cannot be told apart
  // from a stored zero.
  T value{};
  CPrinterImplBase* impl = PdevPrinterImpl(pdev);
  if (impl == nullptr || impl->GetSetPropertyData(id, &value, index, true) != 0) return T{};
  return value;
}

// The template is defined only in this file, so other files can use only these five types; a new
// type needs its own line here or the link fails.
template BYTE ReadProperty<BYTE>(const OEMPDEV*, int, int);
template SHORT ReadProperty<SHORT>(const OEMPDEV*, int, int);
template WORD ReadProperty<WORD>(const OEMPDEV*, int, int);
template DWORD ReadProperty<DWORD>(const OEMPDEV*, int, int);
template double ReadProperty<double>(const OEMPDEV*, int, int);

bool ReadPropertyBuffer(const OEMPDEV* pdev, int id, void* buffer, int size, int index) {
  if (buffer == nullptr || size <= 0) return false;
  // The buffer is zeroed before the read and again on failure, so callers that ignore the result
  // always find a zero-terminated string, empty when the read failed.
  std::memset(buffer, 0, static_cast<size_t>(size));
  CPrinterImplBase* impl = PdevPrinterImpl(pdev);
  if (impl == nullptr) return false;
  if (impl->GetSetPropertyString(id, buffer, size, index, true) != 0) {
    std::memset(buffer, 0, static_cast<size_t>(size));
    return false;
  }
  return true;
}

// ---- Resident-font metrics -----------------------------------------------

namespace {

// The printer's resident font groups by face id: cell height h and width w in
// dots at magnification 1, the baseline's offset below the cell top, and the
// addend that rounds the box height to a whole magnification.
struct ResidentFontGroup {
  ULONG firstFace;
  ULONG lastFace;
  int32_t cellHeight;
  int32_t cellWidth;  // 0: the scalable font keeps its width
  int32_t baseline;
  int32_t addend;
};
// Groups are searched in order and the first range holding the face wins; faces outside every
// range get no metrics.
constexpr ResidentFontGroup kResidentFonts[] = {
    {1, 1, 36, 0, 29, 0},     // 0 (scalable)
    {32, 32, 36, 0, 29, 0},   // 0 (scalable)
    {2, 11, 9, 5, 7, 1},      // A
    {12, 21, 11, 7, 11, 2},   // B
    {22, 31, 18, 10, 14, 1},  // C
    {33, 42, 18, 10, 14, 1},  // D
    {43, 52, 26, 13, 21, 1},  // F
    {53, 62, 80, 40, 65, 1},  // G
    {63, 72, 34, 16, 34, 2},  // S
    {73, 82, 21, 13, 21, 1},  // H
    {83, 92, 32, 15, 26, 1},  // E
};

}  // namespace

void ApplyResidentFontMetrics(DeviceFontRecord* record, ULONG face, LONG top, LONG bottom) {
  for (const ResidentFontGroup& g : kResidentFonts) {
    if (face < g.firstFace || face > g.lastFace) continue;
    // With face 5 (group A: h 9, baseline 7, addend 1), top 100 and bottom 118: m = (18+1)/9 = 2,
    // y = (100/2+7)*2+0.5 = 114.5 → 114, height 18, width 10. int64 keeps extreme bounds from
    // overflowing.
    int64_t m = (int64_t{bottom} - top + g.addend) / g.cellHeight;
    if (m < 1) m = 1;
    const double baseline =
        (static_cast<double>(top) / static_cast<double>(m) + g.baseline) * static_cast<double>(m) +
        0.5;
    record->y = static_cast<int32_t>(baseline);
    if (g.cellWidth == 0) {
      // The scalable faces take the drawn box height and keep whatever width TextOut gave them.
      record->height = static_cast<double>(int64_t{bottom} - top);
    } else {
      record->height = static_cast<double>(g.cellHeight * m);
      record->width = static_cast<uint32_t>(g.cellWidth * m);
    }
    return;
  }
}

// ---- The store -------------------------------------------------------------

CDeviceFontStore::CDeviceFontStore(OEMPDEV* pdev) : m_PDEV(pdev) { Reset(); }

// Setting the last run to -1000 and face 0 means the first run after a reset never continues
// anything, because 0 lies in no font range. The counts are read again, so the ranges follow the
// current settings.
void CDeviceFontStore::Reset() {
  m_Records.clear();
  m_lLastRight = -1000;
  m_lLastTop = -1000;
  m_lLastLeft = -1000;
  m_dwLastFontId = 0;
  BarCodeFontNumber = ReadProperty<BYTE>(m_PDEV, PIDX_bBarCodeFontNumber);
  CMDFontNumber = ReadProperty<BYTE>(m_PDEV, PIDX_bCMDFontNumber);
  DeviceFontNumber = ReadProperty<WORD>(m_PDEV, PIDX_iDeviceFontNumber);
}

DeviceFontRecord* CDeviceFontStore::NewDeviceFont() {
  // Records are owned through unique_ptr, so a returned pointer stays valid while the vector
  // grows, until Reset.
  m_Records.push_back(std::make_unique<DeviceFontRecord>());
  return m_Records.back().get();
}

DeviceFontRecord* CDeviceFontStore::GetLastDeviceFont() {
  return m_Records.empty() ? nullptr : m_Records.back().get();
}

// The pointers are non-owning and skip empty slots; they are valid only until the next Reset.
std::vector<DeviceFontRecord*> CDeviceFontStore::Records() const {
  std::vector<DeviceFontRecord*> out;
  out.reserve(m_Records.size());
  for (const auto& r : m_Records)
    if (r) out.push_back(r.get());
  return out;
}

bool CDeviceFontStore::IsDeviceFont(ULONG id) const { return id >= 1 && id <= DeviceFontNumber; }

bool CDeviceFontStore::IsBarCodeFont(ULONG id) const {
  // Example with 92 resident fonts, 4 barcode and 3 command: resident 1..92, barcode 93..96,
  // command 97..99. The sums are taken in 64 bits so they cannot wrap.
  return id > DeviceFontNumber && uint64_t{id} <= uint64_t{DeviceFontNumber} + BarCodeFontNumber;
}

bool CDeviceFontStore::IsCommandFont(ULONG id) const {
  const uint64_t first = uint64_t{DeviceFontNumber} + BarCodeFontNumber;
  return id > first && id <= first + CMDFontNumber;
}

// Id 94 gives 1 and id 97 gives 97-92-4-1 = 0. Resident and unknown ids also give 0, the same as
// the first entry of a group.
int CDeviceFontStore::GetFontIndexInGroup(ULONG id) const {
  if (IsBarCodeFont(id)) return static_cast<int>(id - DeviceFontNumber - 1);
  if (IsCommandFont(id)) return static_cast<int>(id - DeviceFontNumber - BarCodeFontNumber - 1);
  return 0;
}

DeviceFontRecord* CDeviceFontStore::StoreRun(const RECTL& box, ULONG face, const char* bytes,
                                             uint32_t n, bool* continued) {
  // A run continues the last one when it lies on the same line in the same
  // face and starts within the last run's span (a run drawn further left
  // belongs elsewhere on the line: appending it would print it at the wrong x).
  const bool continues = box.top == m_lLastTop && face == m_dwLastFontId &&
                         int64_t{box.left} <= m_lLastRight && box.left >= m_lLastLeft;
  // The continued pointer is optional.
  if (continued) *continued = continues;
  DeviceFontRecord* record = nullptr;
  if (continues) {
    record = GetLastDeviceFont();
    if (record == nullptr) return nullptr;
    // A trailing space is held back as pendingSpace and written only when a later run continues
    // the record, so no record ends with a space. For example, "AB " followed by "CD" gives "AB
    // CD".
    if (record->pendingSpace == 1) {
      record->text.set(static_cast<int32_t>(record->length), static_cast<uint8_t>(' '));
      record->length += 1;
      record->pendingSpace = 0;
    }
  } else {
    record = NewDeviceFont();
    // x is set only when the record is created, so a continued record keeps its first run's x.
    record->x = box.left;
  }
  uint32_t count = n;
  if (n >= 1 && bytes[n - 1] == ' ') {
    record->pendingSpace = 1;
    count = n - 1;
  } else {
    record->pendingSpace = 0;
  }
  // An empty run (n 0, or a lone space) adds no text but still moves the last-run position.
  if (count > 0) {
    record->text.set(static_cast<int32_t>(record->length), bytes, static_cast<int32_t>(count));
    record->length += count;
  }
  m_lLastTop = box.top;
  m_lLastRight = box.right;
  m_lLastLeft = box.left;
  m_dwLastFontId = face;
  record->fontId = face;
  record->top = box.top;
  return record;
}

// Device-font text in the three ranges is recorded and not passed to Unidrv; the page end later
// sends those records. Other text, or a call without pstro or pfo, goes to Unidrv's DrvTextOut.
BOOL CDeviceFontStore::TextOut(const char* hookName, SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo,
                               CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                               BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                               MIX mix) {
  const uint32_t log = m_PDEV->m_bLogEnable;
  // When no Unidrv function is stored, the fallback answers FALSE.
  auto unidrv = [&]() -> BOOL {
    auto fn = m_PDEV->m_pfnDrvTextOut;
    return fn ? fn(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix)
              : FALSE;
  };
  DrvLogPrintf(log, "[%s] [OEMTextOut] entry.", hookName);
  if (pstro == nullptr || pfo == nullptr) return unidrv();

  // The run's characters in the ANSI code page. A run without characters (no
  // glyphs, or no string) is an empty run: nothing to convert.
  std::string bytes;
  // The glyph count is capped at INT32_MAX because WideCharToMultiByte takes an int length. The
  // first call measures and the second converts; a failed conversion fails the whole call without
  // drawing.
  if (pstro->pwszOrg != nullptr && pstro->cGlyphs > 0 && pstro->cGlyphs <= INT32_MAX) {
    const int units = static_cast<int>(pstro->cGlyphs);
    const int n = WideCharToMultiByte(CP_ACP, 0, pstro->pwszOrg, units, nullptr, 0, nullptr,
                                      nullptr);
    if (n <= 0) return FALSE;
    bytes.assign(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, pstro->pwszOrg, units, bytes.data(), n, nullptr,
                            nullptr) != n)
      return FALSE;
  }

  if ((pfo->flFontType & DEVICE_FONTTYPE) == 0) {
    DrvLogPrintf(log, "[%s] [OEMTextOut] OEMTextOut is not DeviceFont.type:%d iFace:%d", hookName,
                 static_cast<int>(pfo->flFontType), static_cast<int>(pfo->iFace));
    // The flag is set before Unidrv draws the run itself.
    m_PDEV->m_bRasterText = 1;
    return unidrv();
  }
  const ULONG face = pfo->iFace;
  DrvLogPrintf(log, "[Interface] [OEMTextOut] Printer  device font ID = %d", static_cast<int>(face));
  const bool resident = IsDeviceFont(face);
  const bool barcode = IsBarCodeFont(face);
  const bool command = IsCommandFont(face);
  if (!resident && !barcode && !command) {
    DrvLogPrintf(log, "[%s] [OEMTextOut] exit.", hookName);
    return unidrv();
  }

  const RECTL& box = pstro->rclBkGround;
  bool continued = false;
  DeviceFontRecord* record =
      StoreRun(box, face, bytes.data(), static_cast<uint32_t>(bytes.size()), &continued);
  // A record can be missing only when the run continues one and the list is empty.
  if (record == nullptr) {
    DrvLogPrintf(log, resident ? "[%s] [OEMTextOut] GetLastDeviceFont Failed."
                               : "[%s] [OEMTextOut] GetLastCommandFont Failed.",
                 hookName);
    return FALSE;
  }

  if (resident) {
    DrvLogPrintf(log, "[Interface] [OEMTextOut] is device font!!!!");
    DrvLogPrintf(log, continued ? "[Interface] [OEMTextOut] is last device font!!!!"
                                : "[Interface] [OEMTextOut] is new device font!!!!");
    // Only a new record of a scalable face gets a width. A span of 300 over 5 glyphs gives 2*300/5
    // = 120, and continued runs keep that width.
    if (!continued && (face == 1 || face == 32)) {
      // The scalable font's character width: twice the run's average advance.
      const uint32_t span = static_cast<uint32_t>(int64_t{box.right} - box.left);
      record->width = pstro->cGlyphs == 0 ? 0 : 2 * span / pstro->cGlyphs;
    }
    ApplyResidentFontMetrics(record, face, box.top, box.bottom);
    return TRUE;
  }
  // Barcode and command records sit on the box bottom; command records get no width or height
  // here.
  record->y = box.bottom;
  if (barcode) {
    const int index = GetFontIndexInGroup(face);
    const BYTE fontHeight = ReadProperty<BYTE>(m_PDEV, PIDX_bFontHeight, index);
    const BYTE xDimension = ReadProperty<BYTE>(m_PDEV, PIDX_bXDimensions, index);
    const double yDimension = ReadProperty<double>(m_PDEV, PIDX_dbYDimensions, index);
    // A 600 dpi device with a 10 mm Y dimension gives a height of 600*10/25.4 ≈ 236.2 dots; font
    // height 1 takes the drawn box height instead.
    record->width = static_cast<uint32_t>(xDimension) + 1;
    // The Y dimension is the bar height in millimetres.
    record->height = fontHeight == 1 ? static_cast<double>(int64_t{box.bottom} - box.top)
                                     : m_PDEV->m_dwDPI * yDimension / 25.4;
    DrvLogPrintf(log, "[%s] [OEMTextOut] IsBarCodeFont exit.", hookName);
    return TRUE;
  }
  DrvLogPrintf(log, "[%s] [OEMTextOut] IsCommandFont exit.", hookName);
  return TRUE;
}

PIFIMETRICS CDeviceFontStore::CopyMetricsWithNames(const IFIMETRICS* source, BYTE* target,
                                                   const std::u16string& face,
                                                   const std::u16string& unique) {
  // Unidrv's strings in the copy may have no room for longer names, so the
  // names go after the copied data: family and face share one text, the
  // unique name follows; cjThis grows to cover them.
  const size_t start = (size_t{source->cjThis} + 7) & ~size_t{7};
  const size_t faceBytes = (face.size() + 1) * sizeof(WCHAR);
  const size_t uniqueBytes = (unique.size() + 1) * sizeof(WCHAR);
  if (start + faceBytes + uniqueBytes > kFontMetricsBytes) return nullptr;
  std::memset(target, 0, kFontMetricsBytes);
  std::memcpy(target, source, source->cjThis);
  std::memcpy(target + start, face.c_str(), faceBytes);
  std::memcpy(target + start + faceBytes, unique.c_str(), uniqueBytes);
  auto* ifi = reinterpret_cast<IFIMETRICS*>(target);
  ifi->dpwszFamilyName = static_cast<PTRDIFF>(start);
  ifi->dpwszFaceName = static_cast<PTRDIFF>(start);
  ifi->dpwszUniqueName = static_cast<PTRDIFF>(start + faceBytes);
  ifi->cjThis = static_cast<ULONG>(start + faceBytes + uniqueBytes);
  ifi->usWinWeight = 400;
  return ifi;
}

namespace {

// "#" followed by at most 38 units of a record name (80-byte UTF-16 field).
std::u16string PatchedFaceName(const OEMPDEV* pdev, int id, int index) {
  // The 40 units make the 80-byte field. With "#" the face stays within 39 units, and a failed
  // read gives just "#".
  WCHAR name[40] = {};
  ReadPropertyBuffer(pdev, id, name, sizeof(name), index);
  std::u16string out = u"#";
  for (size_t i = 0; i < 38 && name[i] != 0; ++i) out.push_back(name[i]);
  return out;
}

std::u16string NumberedName(const char* format, int index) {
  char text[32];
  // snprintf cuts at 31 characters; index 5 gives "Rxxx Barcode005".
  std::snprintf(text, sizeof text, format, index);
  return kov::Utf8ToUtf16(text);
}

}  // namespace

// Passing logSteps false keeps the log silent. Resident and other fonts, and any failed check
// below, get Unidrv's metrics unchanged. Otherwise the answer points into the store's per-index
// buffer, which a later query for the same index overwrites.
PIFIMETRICS CDeviceFontStore::QueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace,
                                        ULONG_PTR* pid, bool logSteps) {
  const uint32_t log = logSteps ? m_PDEV->m_bLogEnable : 0;
  DrvLogPrintf(log, "[ddihook] [OEMQueryFont] OEMQueryFont entry.");
  DrvLogPrintf(log, "[ddihook] [OEMQueryFont] Printer font ID = %d", static_cast<int>(iFace));
  auto fn = m_PDEV->m_pfnDrvQueryFont;
  PIFIMETRICS unidrv = fn ? fn(dhpdev, iFile, iFace, pid) : nullptr;
  if (unidrv == nullptr) {
    DrvLogPrintf(log, "[ddihook] [OEMQueryFont]GetFont IFIMETRICS Fail! LastError:%d.",
                 static_cast<int>(GetLastError()));
    return nullptr;
  }
  if (unidrv->flInfo & FM_INFO_90DEGREE_ROTATIONS)
    DrvLogPrintf(log, "[ddihook] [OEMQueryFont] Printer Driver pifimSystem->flInfo set 90DEGREE");
  const bool barcode = IsBarCodeFont(iFace);
  const bool command = IsCommandFont(iFace);
  if (IsDeviceFont(iFace)) DrvLogPrintf(log, "[ddihook] [OEMQueryFont] IsDeviceFont.");
  if (!barcode && !command) {
    DrvLogPrintf(log, "[ddihook] [OEMQueryFont] exit.");
    return unidrv;
  }
  DrvLogPrintf(log, barcode ? "[ddihook] [OEMQueryFont] IsBarCodeFont."
                            : "[ddihook] [OEMQueryFont] IsCommandFont.");
  const int index = GetFontIndexInGroup(iFace);
  // The checks keep the memcpy of cjThis bytes inside the kFontMetricsBytes buffer and keep the
  // index inside the metric tables.
  if (unidrv->cjThis > kFontMetricsBytes || unidrv->cjThis < sizeof(IFIMETRICS) ||
      index < 0 || static_cast<uint32_t>(index) >= kFontTableEntries)
    return unidrv;

  if (barcode) {
    PIFIMETRICS ifi = CopyMetricsWithNames(
        unidrv, m_BarcodeMetrics[index], PatchedFaceName(m_PDEV, PIDX_strBarCodeFontName, index),
        NumberedName("Rxxx Barcode%03d", index));
    if (ifi == nullptr) return unidrv;
    // With font height 1 the em is square: 224 units, ascender plus descender 224, each character
    // half an em wide. Otherwise the em is 1120 units, with an ascender of 28 and characters 2
    // units wide.
    if (ReadProperty<BYTE>(m_PDEV, PIDX_bFontHeight, index) == 1) {
      // Scaled by the text height: a square em of 224 units.
      ifi->fwdUnitsPerEm = 224;
      ifi->fwdWinAscender = 223;
      ifi->fwdWinDescender = 1;
      ifi->fwdAveCharWidth = 112;
      ifi->fwdMaxCharInc = 112;
      ifi->flInfo = FM_INFO_INTEGER_WIDTH | FM_INFO_RIGHT_HANDED | FM_INFO_INTEGRAL_SCALING |
                    FM_INFO_ISOTROPIC_SCALING_ONLY | FM_INFO_FAMILY_EQUIV;
    } else {
      ifi->fwdUnitsPerEm = 1120;
      ifi->fwdWinAscender = 28;
      ifi->fwdWinDescender = 0;
      ifi->fwdAveCharWidth = 2;
      ifi->fwdMaxCharInc = 2;
    }
    return ifi;
  }
  PIFIMETRICS ifi = CopyMetricsWithNames(
      unidrv, m_CommandMetrics[index], PatchedFaceName(m_PDEV, PIDX_strCMDFontName, index),
      NumberedName("Rxxx Command%03d", index));
  if (ifi == nullptr) return unidrv;
  // Command fonts always take the square 224-unit em and keep Unidrv's flInfo.
  ifi->fwdUnitsPerEm = 224;
  ifi->fwdWinAscender = 223;
  ifi->fwdWinDescender = 1;
  ifi->fwdAveCharWidth = 112;
  ifi->fwdMaxCharInc = 112;
  return ifi;
}
