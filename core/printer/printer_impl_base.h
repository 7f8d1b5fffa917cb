// The model object behind a printer object: printer handle, DEVMODE object,
// command generator, option-bridge registration and the model's capabilities.
// Each printer model derives from it and writes its own capability values in
// its constructor and its default settings in ApplyModelDefaults.
#pragma once

#include <cstdint>

#include "core/devmode/devmode_base.h"
#include "platform/base/win_types.h"

class CCommandSetBase;

// Printer language codes as the command generators and property 2076 use them.
enum PrinterLanguage : int { kLanguageNone = 0, kLanguageKOVZ = 1, kLanguageKOVA = 2 };

// The capability values, in their storage order. 2079 is a 32-bit field whose
// property reads and writes the low byte only.
struct PrinterCapabilities {
  std::uint8_t bAdvancedPage;          // 2055
  std::uint8_t bBarcodePage;           // 2056
  std::uint8_t bCustomCommandPage;     // 2057
  std::uint8_t bToolsPage;             // 2058
  std::uint8_t bImportPage;            // 2059
  std::uint8_t bCMDFontPage;           // 2060
  std::uint8_t bDitheringPage;         // 2061
  std::uint8_t bLanguagePage;          // 2062
  std::uint8_t bVersionPage;           // 2063
  std::uint8_t bStocksPage;            // 2064
  std::uint8_t bDDIHookType;           // 2065
  std::uint8_t bOemUniImplType;        // 2066
  std::uint32_t dwSpeedMask;           // 34007
  std::uint8_t bMaxDarkness;           // 2048
  std::uint32_t dwOperationModeMask;   // 34010
  std::uint8_t bMirrorMask;            // 2049
  std::uint8_t bZipMask;               // 2070
  std::uint8_t bCaps2071;              // 2071
  std::uint8_t bReverseMask;           // 2050
  std::uint8_t bThermalMask;           // 2051
  std::uint8_t bPaperTypeMask;         // 2052
  std::uint8_t bCaps2053;              // 2053
  std::uint8_t bCaps2156;              // 2156
  std::uint32_t dwCaps34024;           // 34024
  std::uint8_t bPauseMask;             // 2054
  std::uint32_t dwBarcodeTypeMask;     // 34008
  std::uint8_t bCaps2072;              // 2072
  std::uint8_t bBackFeedMask;          // 2073
  std::uint16_t iMaxPaperLength;       // 3015, 0.1 mm
  std::uint16_t iMaxPaperWidth;        // 3016
  std::uint16_t iMinPaperLength;       // 3017
  std::uint16_t iMinPaperWidth;        // 3018
  std::uint32_t bUnconfirmedModeFlags; // 2079 (low byte)
  std::uint16_t dwDeviceFontNumber;    // resident fonts the model expects (no id)
  std::uint32_t dwCutterParam;                 // 34012
  std::uint32_t dwTearOffParam;                // 34013
  std::uint32_t dwPeelOffParam;                // 34014
  std::uint32_t dwRewindParam;                 // 34015
  std::uint32_t dwTearOffUnconfirmedParam;     // 34016
  std::uint32_t dwPeelOffUnconfirmedParam;     // 34017
  std::uint32_t dwTearOffUnconfirmedFeed;      // 34018
  std::uint32_t dwPeelOffUnconfirmedFeed;      // 34019
};

class CPrinterImplBase {
 public:
  CPrinterImplBase();
  virtual ~CPrinterImplBase();
  CPrinterImplBase(const CPrinterImplBase&) = delete;
  CPrinterImplBase& operator=(const CPrinterImplBase&) = delete;

  // The capability layer of the value chain: the fields above and the
  // computed resident-font count 3019. -7 for any other id.
  virtual int GetSetValue(int id, void* value, int index, bool bGet);
  // No capability is a buffer.
  virtual int GetSetBuffer(int id, void* buffer, int size, int index, bool bGet);
  // Writes the model's own default settings through the value chain. The base
  // writes nothing. The record argument is not used; the result is ignored.
  virtual int ApplyModelDefaults(void* privateRecord);

  // The chains: capabilities, option bridge, public DEVMODE, private record and
  // its tables. The first layer that does not answer -7 decides.
  int GetSetPropertyData(int id, void* value, int index, bool bGet);
  int GetSetPropertyString(int id, void* buffer, int size, int index, bool bGet);

  // Registers the option-bridge callback once; later calls change nothing.
  int InitDataGetGPDIndex(void* context, GPDIndexCallback callback);

  // The owned object, or the shared null object when there is none.
  CDevModeBase* GetDevMode() const;
  CCommandSetBase* GetCommandSet() const;

  // Language defaults of every capability (1 KOVZ, 2 KOVA, anything else:
  // cleared). The KOVA mode values 34012..34019 are left alone.
  void SetCapabilityDefaults(int language);

  // Stores the opened printer handle here and in the DEVMODE object; the
  // model object owns it from then on.
  void AttachPrinterHandle(HANDLE printer);

  bool IsNull() const { return m_bNull != 0; }
  HANDLE PrinterHandle() const { return m_hPrinter; }
  const PrinterCapabilities& Capabilities() const { return m_caps; }

 protected:
  HANDLE m_hPrinter = nullptr;
  void* m_pGPDContext = nullptr;
  GPDIndexCallback m_pfnGetGPDIndex = nullptr;
  CDevModeBase* m_pDevMode = nullptr;
  CCommandSetBase* m_pCommandSet = nullptr;
  std::uint8_t m_bNull = 0;
  PrinterCapabilities m_caps{};
};

// Stands in when the model key is not registered or the printer cannot be
// opened: every value id answers -1, so no other layer is ever reached.
class CPrinterImpl_Null : public CPrinterImplBase {
 public:
  CPrinterImpl_Null();
  int GetSetValue(int id, void* value, int index, bool bGet) override;
};

// True on Windows XP (5.1) and XP x64 (5.2, workstation, AMD64).
bool IsWindowsXP();
