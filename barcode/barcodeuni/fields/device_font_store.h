// The text that applications draw in the printer's device fonts, kept per
// page instead of being drawn: runs in resident fonts become text fields,
// runs in the driver's barcode fonts barcode fields, runs in its command
// fonts raw command text. The store is embedded in the language hook
// classes; TextOut and QueryFont below are the KOVZ hooks' (the KOVA hook
// class may call them too, with its own name in the log lines).
//
// Face ids (iFace, 1-based): 1..DeviceFontNumber are the resident fonts, then
// BarCodeFontNumber barcode fonts, then CMDFontNumber command fonts, each
// group in the order of its table in the private record.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "barcode/barcodeuni/mutil.h"
#include "barcode/barcodeuni/oem_pdev.h"

class CPrinterImplBase;
class CCommandSetBase;

// ---- Property access through the PDEV's printer object -------------------

// The PDEV's model object, or null when no printer object is bound.
CPrinterImplBase* PdevPrinterImpl(const OEMPDEV* pdev);
// The model's command generator; the shared null generator when there is none.
CCommandSetBase* PdevCommandSet(const OEMPDEV* pdev);

// Reads property `id` of table entry `index` as T, the property's width:
// BYTE, SHORT, WORD, DWORD or double (instantiated with the definition). A
// value that cannot be read stays 0.
template <class T>
T ReadProperty(const OEMPDEV* pdev, int id, int index = 0);

// Reads a buffer property into `buffer` of `size` bytes (zeroed first).
// False when it could not be read (the buffer then stays zeroed).
bool ReadPropertyBuffer(const OEMPDEV* pdev, int id, void* buffer, int size, int index = 0);

// ---- Records -------------------------------------------------------------

// One run of text (or several runs merged on one line) in one device font.
struct DeviceFontRecord {
  int32_t y = 0;        // dots; resident fonts: baseline; other fonts: box bottom
  int32_t x = 0;        // dots; left edge of the record's first run
  mutil::MByteBuffer text;  // ANSI bytes, no terminator
  uint32_t length = 0;  // bytes of text that belong to the record
  uint32_t fontId = 0;  // face id
  uint32_t width = 0;   // resident: character width; barcode: module width (dots)
  double height = 0.0;  // dots; resident: character height; barcode: bar height
  uint32_t pendingSpace = 0;  // the last run ended with a space not yet stored
  int32_t top = 0;      // dots; top of the last run's box
};

// Size of the copied font metrics of one barcode or command font.
constexpr uint32_t kFontMetricsBytes = 600;
// Barcode and command fonts each have at most this many records.
constexpr uint32_t kFontTableEntries = 12;

class CDeviceFontStore {
 public:
  explicit CDeviceFontStore(OEMPDEV* pdev);
  CDeviceFontStore(const CDeviceFontStore&) = delete;
  CDeviceFontStore& operator=(const CDeviceFontStore&) = delete;

  // Drops the page's records and reads the three font counts again.
  void Reset();
  DeviceFontRecord* NewDeviceFont();
  // The newest record, or null when the page has none.
  DeviceFontRecord* GetLastDeviceFont();
  // The page's records in the order they were made. The pointers stay the
  // store's; callers may null their copies as they use them.
  std::vector<DeviceFontRecord*> Records() const;

  bool IsDeviceFont(ULONG id) const;
  bool IsBarCodeFont(ULONG id) const;
  bool IsCommandFont(ULONG id) const;
  // Record index of a barcode or command font in its table; 0 for other ids.
  int GetFontIndexInGroup(ULONG id) const;

  // Stores a run of n ANSI bytes with box `box` in face `face`: appended to
  // the newest record when it continues it on the same line (same top, same
  // face, starting inside the last run's span or at its right edge), else
  // into a new record whose x is the box's left. `continued` tells which.
  DeviceFontRecord* StoreRun(const RECTL& box, ULONG face, const char* bytes, uint32_t n,
                             bool* continued);

  // Unidrv's DrvTextOut hooked: runs in the driver's device fonts are stored
  // (never drawn); other text goes to Unidrv. hookName prefixes log lines.
  BOOL TextOut(const char* hookName, SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
               RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque,
               POINTL* pptlOrg, MIX mix);
  // Unidrv's DrvQueryFont hooked: barcode and command fonts get a patched
  // copy of Unidrv's metrics named "#" + their record name. The KOVZ hooks
  // log their steps; the KOVA hook (logSteps false) writes no line.
  PIFIMETRICS QueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid,
                        bool logSteps = true);

  int32_t m_lLastRight = -1000;
  int32_t m_lLastTop = -1000;
  uint32_t m_dwLastFontId = 0;
  int32_t m_lLastLeft = -1000;  // left edge of the last run stored

  uint32_t BarCodeFontNumber = 0;  // property 2067
  uint32_t CMDFontNumber = 0;      // property 2068
  uint32_t DeviceFontNumber = 0;   // property 3019

 private:
  // Copies Unidrv's metrics into `target` and writes the three names after
  // the copied data. Null when they do not fit in the buffer.
  PIFIMETRICS CopyMetricsWithNames(const IFIMETRICS* source, BYTE* target,
                                   const std::u16string& face, const std::u16string& unique);

  OEMPDEV* m_PDEV;  // not owned
  alignas(8) BYTE m_BarcodeMetrics[kFontTableEntries][kFontMetricsBytes] = {};
  alignas(8) BYTE m_CommandMetrics[kFontTableEntries][kFontMetricsBytes] = {};
  std::list<std::unique_ptr<DeviceFontRecord>> m_Records;
};

// Resident-font metrics of a run: the record's baseline y, character height
// and width from the run's box (top, bottom) by the face id's font group.
// Face ids 1 and 32 (the scalable font) take the box height and keep width;
// ids above 92 leave the record unchanged.
void ApplyResidentFontMetrics(DeviceFontRecord* record, ULONG face, LONG top, LONG bottom);
