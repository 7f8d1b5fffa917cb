// The three record tables inside the private DEVMODE record: up to 12
// barcode fonts, up to 12 command fonts and the 8 halftone presets. Each
// table object is owned by a DEVMODE object, points at its area of the record
// that was bound last (never at a record that was unbound), and answers the
// ids of its records as the last layers of the property chains.
#pragma once

#include "core/devmode/devmode_record.h"

class CDevModeBase;

class CBarCodeFontBase {
 public:
  explicit CBarCodeFontBase(CDevModeBase* owner) : m_pDevMode(owner) {}
  virtual ~CBarCodeFontBase() = default;
  CBarCodeFontBase(const CBarCodeFontBase&) = delete;
  CBarCodeFontBase& operator=(const CBarCodeFontBase&) = delete;

  // Field ids of record [index]; -7 when unbound, index outside 0..11 or an
  // id of another layout. The base class holds no records: -7.
  virtual int GetSetValue(int id, void* value, int index, bool bGet);
  // The name 44002 (capacity 80 bytes). The base class: -7.
  virtual int GetSetBuffer(int id, void* buffer, int size, int index, bool bGet);
  // Writes the default fonts into area (a record's barcode table, not the one
  // this object is bound to) and their number into *count. The base class
  // writes a count of 0.
  virtual int ResetTable(void* area, BYTE* count);
  // One default record into target; -1 in the base class.
  virtual int MakeDefaultEntry(void* target);
  // 144 in the language classes, 0 in the base class.
  virtual int GetEntrySize();

  // -3 when unbound, -8 for an index outside 0..11.
  int GetEntryAddress(int index, BYTE** address);
  // Field 2067 of the owner's private record, as a byte.
  int GetCount();
  void SetCount(int count);
  // Appends a default record: its index, -8 when full, -3 when unbound, -1
  // for the base class.
  int AddEntry();
  // 0, or -2 when index is outside 0..count-1 (count taken as at most 12).
  int RemoveEntry(int index);

  // Points the table at a record's barcode area (null: unbound). Only the
  // owning DEVMODE object's InitDataPrivateDM calls this.
  void BindEntries(void* area) { m_pEntries = static_cast<BYTE*>(area); }
  bool IsBound() const { return m_pEntries != nullptr; }

 protected:
  CDevModeBase* m_pDevMode;
  BYTE* m_pEntries = nullptr;
};

// The shared stand-in of a DEVMODE object without a barcode table: its value
// access answers -1, everything else as the base class.
class CBarCode_Null : public CBarCodeFontBase {
 public:
  CBarCode_Null() : CBarCodeFontBase(nullptr) {}
  int GetSetValue(int id, void* value, int index, bool bGet) override;
};

class CBarCodeFont_KOVZ : public CBarCodeFontBase {
 public:
  explicit CBarCodeFont_KOVZ(CDevModeBase* owner) : CBarCodeFontBase(owner) {}
  int GetSetValue(int id, void* value, int index, bool bGet) override;
  int GetSetBuffer(int id, void* buffer, int size, int index, bool bGet) override;
  int ResetTable(void* area, BYTE* count) override;
  int MakeDefaultEntry(void* target) override;
  int GetEntrySize() override { return sizeof(BarCodeFontRecord_KOVZ); }
};

class CBarCodeFont_KOVA : public CBarCodeFontBase {
 public:
  explicit CBarCodeFont_KOVA(CDevModeBase* owner) : CBarCodeFontBase(owner) {}
  int GetSetValue(int id, void* value, int index, bool bGet) override;
  int GetSetBuffer(int id, void* buffer, int size, int index, bool bGet) override;
  int ResetTable(void* area, BYTE* count) override;
  int MakeDefaultEntry(void* target) override;
  int GetEntrySize() override { return sizeof(BarCodeFontRecord_KOVA); }
};

class CCMDFontBase {
 public:
  explicit CCMDFontBase(CDevModeBase* owner) : m_pDevMode(owner) {}
  virtual ~CCMDFontBase() = default;
  CCMDFontBase(const CCMDFontBase&) = delete;
  CCMDFontBase& operator=(const CCMDFontBase&) = delete;

  // -3 when the table or its owner is not set, -8 for an index outside 0..11.
  int GetEntryAddress(int index, BYTE** address);
  // 2044..2047 and 33010/33011 of record [index]; -7 when unbound or the
  // index is outside 0..11.
  int GetSetValue(int id, void* value, int index, bool bGet);
  // 44003 (80 bytes), 45008 and 45009 (524 bytes).
  int GetSetBuffer(int id, void* buffer, int size, int index, bool bGet);
  // Field 2068 of the owner's private record.
  int GetCount();
  void SetCount(int count);
  // Appends an all-zero record: its index, -8 when full, -3 when unbound.
  int AddEntry();
  // 0, or -2 when index is outside 0..count-1 (count taken as at most 12).
  int RemoveEntry(int index);

  void BindEntries(void* area) { m_pEntries = static_cast<BYTE*>(area); }
  bool IsBound() const { return m_pEntries != nullptr; }

 protected:
  CDevModeBase* m_pDevMode;
  BYTE* m_pEntries = nullptr;
};

// Never bound: every access answers -7.
class CCMDFont_Null : public CCMDFontBase {
 public:
  CCMDFont_Null() : CCMDFontBase(nullptr) {}
};

class CImageProcessBase {
 public:
  explicit CImageProcessBase(CDevModeBase* owner) : m_pDevMode(owner) {}
  virtual ~CImageProcessBase() = default;
  CImageProcessBase(const CImageProcessBase&) = delete;
  CImageProcessBase& operator=(const CImageProcessBase&) = delete;

  // 36000..36015 (int32) and 4000..4002 (float) of preset [index]; -7 when
  // unbound or the index is outside 0..7.
  int GetSetValue(int id, void* value, int index, bool bGet);
  // 44012, the preset name (40 bytes).
  int GetSetBuffer(int id, void* buffer, int size, int index, bool bGet);

  void BindEntries(void* area) { m_pEntries = static_cast<BYTE*>(area); }
  bool IsBound() const { return m_pEntries != nullptr; }

 protected:
  CDevModeBase* m_pDevMode;
  BYTE* m_pEntries = nullptr;
};

// Never bound: every access answers -7.
class CImageProcess_Null : public CImageProcessBase {
 public:
  CImageProcess_Null() : CImageProcessBase(nullptr) {}
};

// The table whose records hold a field id: its name and how many records it
// has; {nullptr, 0} for an id no table holds.
struct RecordTableOfId {
  const char* name;
  int records;
};
RecordTableOfId RecordTableOf(int id);

// The shared null table of each family.
CBarCodeFontBase& SharedNullBarCodeFont();
CCMDFontBase& SharedNullCMDFont();
CImageProcessBase& SharedNullImageProcess();

// Fills one halftone preset (index 0..7) for a vertical resolution in dpi:
// presets 0..4 are the built-in ones, 5..7 empty user slots.
void MakeImageProcessDefaults(ImageProcessRecord* out, int preset, int yResolution);
