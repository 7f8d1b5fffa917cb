// The DEVMODE object: size, defaults and conversion of the private record of
// one printer language, the bindings of the public and private DEVMODE a
// plug-in hands over, and the DEVMODE layers of the property chains (the
// option bridge into Unidrv's GPD features, the public DEVMODE fields, the
// private record with its three record tables).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/win_types.h"

class CBarCodeFontBase;
class CCMDFontBase;
class CImageProcessBase;

// The request the option bridge hands to the plug-in's callback. Built on the
// caller's stack and zeroed; the callback may copy at most cbSize bytes of it
// and must write its answer back into it.
struct GPDIndexRequest {
  DWORD cbSize;          // sizeof(GPDIndexRequest)
  BYTE bSet;             // 1 select an option, 0 report the selected one
  BYTE selector;         // 0 feature keyword, 2 public-DEVMODE item id in feature[0]
  BYTE typeFilter;       // OPTITEM type: 5 list box; 0xFF any (orientation)
  BYTE format;           // 0 option as a number (the core always sends 0), 1 as text
  DWORD cbBuffer;        // format 1: size of the text buffer
  DWORD* pcbNeeded;      // format 1: receives the size the text needs
  const char* feature;   // ANSI keyword, or the item id in its first byte
  // Format 0: a read receives the 1-based number of the selected option, a
  // select passes the 0-based index. Format 1: the caller's ANSI buffer.
  ULONG_PTR option;
};

// The callback a plug-in registers once per printer object; 0 is success.
using GPDIndexCallback = int (*)(void* context, GPDIndexRequest* request);

class CDevModeBase {
 public:
  CDevModeBase() = default;
  // Deletes the three table objects.
  virtual ~CDevModeBase();
  CDevModeBase(const CDevModeBase&) = delete;
  CDevModeBase& operator=(const CDevModeBase&) = delete;

  // Byte size of the private record: 21320 KOVZ, 21280 KOVA, 0 otherwise.
  virtual int GetDevModeSize();
  // Writes the defaults into record (cleared over its whole size first), or
  // into the bound record when record is null. 0; -1 for the null object.
  virtual int SetDefaultDevMode(void* record);
  // Writes into privateOut (GetDevModeSize() bytes) a record of the current
  // layout that keeps what privateIn holds; publicIn's 220 public bytes go to
  // publicOut. inPrivateSize is how many bytes privateIn really holds (a
  // stored record is outside input); a negative value trusts the record's own
  // size word. In place (privateIn == privateOut) keeps the input's settings.
  // 0; -1 for the null object.
  virtual int ConvertDevMode(const DEVMODEW* publicIn, DEVMODEW* publicOut,
                             const void* privateIn, void* privateOut,
                             int inPrivateSize = -1);
  // Binds the private record and points the tables into it; null unbinds the
  // record and the tables alike. 0; -1 for the null object.
  virtual int InitDataPrivateDM(void* record);
  // The private layers of the value and buffer chains.
  virtual int GetSetValue(int id, void* value, int index, bool bGet);
  virtual int GetSetBuffer(int id, void* buffer, int size, int index, bool bGet);
  // The option bridge: 2009, 2142, 2157 read and write, 3000 write.
  virtual int GetSetOptionValue(int id, void* value, int index, bool bGet);
  virtual int GetSetOptionBuffer(int id, void* buffer, int size, int index, bool bGet);
  // The printer handle (not owned) used to read the stored DEVMODE when
  // nothing is bound. The shared null object keeps none.
  virtual void SetPrinterHandle(HANDLE printer);

  HANDLE PrinterHandle() const { return m_hPrinter; }

  // Binds the public DEVMODE (null unbinds). 0.
  int InitDataPublicDM(DEVMODEW* publicDM);
  // Stores the option-bridge context and callback. 0.
  int InitDataGetGPDIndex(void* context, GPDIndexCallback callback);
  // The public layers: the DEVMODEW fields by id, and 44000/44001.
  int GetSetPublicValue(int id, void* value, int index, bool bGet);
  int GetSetPublicBuffer(int id, void* buffer, int size, int index, bool bGet);
  // Fills record with GetDevModeSize() bytes of the printer's stored private
  // record (its defaults when the spooler holds none). 0, or -3 when there is
  // no printer handle or the spooler cannot be read.
  int ReadPrivateDevMode(std::vector<BYTE>& record);

 protected:
  HANDLE m_hPrinter = nullptr;

 public:
  void* m_pGPDContext = nullptr;
  GPDIndexCallback m_pfnGetGPDIndex = nullptr;
  void* m_pPrivateDM = nullptr;        // bound private record (not owned)
  DEVMODEW* m_pPublicDM = nullptr;     // bound public DEVMODE (not owned)
  CBarCodeFontBase* m_pBarCodeFont = nullptr;    // owned
  CCMDFontBase* m_pCMDFont = nullptr;            // owned
  CImageProcessBase* m_pImageProcess = nullptr;  // owned

 protected:
  // The table objects to ask, or the shared null tables.
  CBarCodeFontBase& BarCodeFont() const;
  CCMDFontBase& CMDFont() const;
  CImageProcessBase& ImageProcess() const;
};

struct DevModeLayout;

// The two printer languages share every operation; only the layout differs.
class CDevModeLanguage : public CDevModeBase {
 public:
  explicit CDevModeLanguage(const DevModeLayout& layout) : m_layout(layout) {}
  int GetDevModeSize() override;
  int SetDefaultDevMode(void* record) override;
  int ConvertDevMode(const DEVMODEW* publicIn, DEVMODEW* publicOut, const void* privateIn,
                     void* privateOut, int inPrivateSize = -1) override;
  int InitDataPrivateDM(void* record) override;
  int GetSetValue(int id, void* value, int index, bool bGet) override;
  int GetSetBuffer(int id, void* buffer, int size, int index, bool bGet) override;
  int GetSetOptionValue(int id, void* value, int index, bool bGet) override;

 private:
  // Runs op on the bound record, or for a read on a temporary copy of the
  // stored record; the tables are asked only for the bound record.
  template <typename Op>
  int WithRecord(bool bGet, Op op);
  void WriteDefaults(BYTE* record, bool clearWhole);

  const DevModeLayout& m_layout;
};

class CDevMode_KOVZ : public CDevModeLanguage {
 public:
  CDevMode_KOVZ();
};

class CDevMode_KOVA : public CDevModeLanguage {
 public:
  CDevMode_KOVA();
};

// Stands in for a model object without a DEVMODE object: defaults,
// conversion and binding of the private record answer -1; every private and
// option layer answers -7; the public layers work on whatever public DEVMODE
// was bound to it. It never keeps a printer handle, so no printer's handle can
// leak into another printer's reads or outlive its ClosePrinter.
class CDevMode_Null : public CDevModeBase {
 public:
  int SetDefaultDevMode(void* record) override;
  int ConvertDevMode(const DEVMODEW* publicIn, DEVMODEW* publicOut, const void* privateIn,
                     void* privateOut, int inPrivateSize = -1) override;
  int InitDataPrivateDM(void* record) override;
  void SetPrinterHandle(HANDLE printer) override;
};

// The one CDevMode_Null of the process.
CDevModeBase& SharedNullDevMode();
