// A new printer's paper and default settings, the model behind the parameter
// page: the printer's per-user default DEVMODE (level 9) bound to a Kelvo
// printer handle, the driver's paper list and the spooler's forms, the forms
// of the label sizes the package defines for the model, the initial paper
// from the model's data file, and at the end the chosen paper and options
// written back, with the status monitor installed when asked. Everything runs
// on the page's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "setup/app/kelvo_binding.h"

namespace setup {

// One paper as the page handles it; sizes in 0.1 mm, -1 = not given.
struct StockInfo {
  std::u16string paperName;
  int32_t width = -1;
  int32_t height = -1;
  int32_t left = -1;
  int32_t top = -1;
  int32_t right = -1;   // from the right edge
  int32_t bottom = -1;  // from the bottom edge
  uint16_t paperID = 0; // the driver's paper number; 256 user defined
};

constexpr uint16_t kUserDefinedPaper = 256;
constexpr std::size_t kFormNameUnits = 31;  // dmFormName's characters before its terminator
constexpr unsigned kStatusMonitorExitWaitMs = 10000;

class CNewPrinterSettings {
 public:
  // model: the model's setup.ini section; printer: the printer installed;
  // gpd: the model's data file name.
  CNewPrinterSettings(std::u16string model, std::u16string printer, std::u16string gpd);
  ~CNewPrinterSettings();
  CNewPrinterSettings(const CNewPrinterSettings&) = delete;
  CNewPrinterSettings& operator=(const CNewPrinterSettings&) = delete;

  // Opens the printer and binds its level-9 DEVMODE to the Kelvo handle.
  // Each call releases what the previous one held.
  bool InitDevmode();
  void GetStocksInfo(std::vector<StockInfo>* list);
  void GetSpoolerForms(std::vector<StockInfo>* list);
  bool AddStock();
  bool AddIniStock(const std::u16string& section, int count);
  // The single paper of the model's section as a form (PaperNum 0 or less),
  // or its numbered papers.
  void AddModelStocks();
  std::u16string GetDefFormName();
  void SetDefStock();
  void SetCurrentStocks();
  // Writes everything back and releases the printer; false (nothing
  // written) when the DEVMODE was never bound.
  bool SaveAllOption();
  // Whether the last SaveAllOption could not make the new paper (the printer
  // kept the paper it had).
  bool PaperRefused() const { return m_paperRefused; }
  bool InstallTrayEXE();
  // The package's status monitor program is newer than the installed one
  // (the comparison InstallTrayEXE makes).
  bool PackageMonitorIsNewer() const;
  bool CreateStartMenuLink();

  // The page's state.
  StockInfo m_CurPaper;
  std::vector<StockInfo> m_vecStocks;
  std::vector<StockInfo> m_vecForms;
  BYTE m_btPaperOutMode = 255;
  BYTE m_btMediaType = 255;
  BYTE m_btPaperType = 255;
  int m_nEnableTray = 0;
  const std::u16string& PortName() const { return m_szPortName; }
  // The bound DEVMODE (null when not bound).
  DEVMODEW* DevMode() const;
  // A property of the bound DEVMODE through Kelvo, in a zeroed 32-bit value.
  DWORD ReadProperty(int id);

 private:
  // The settings library's handle for the printer (made once); false when
  // the printer cannot be opened or read.
  bool MakeFrameHandle();
  // Opens the printer with all access, notes its port and writes its
  // settings back as they are; false (nothing held) when any step fails.
  bool OpenAndStorePrinter();
  // The DEVMODE of the stored level 9 record when it holds exactly the
  // driver's private part (privateSize bytes) with its signature; else null.
  DEVMODEW* DriversDevMode(int privateSize);
  void Release();
  bool AddForm(const StockInfo& paper, const char16_t* failureLog);

  std::u16string m_strPrinterModel;
  std::u16string m_szPrinterName;
  std::u16string mGPDFileName;
  std::u16string m_szPortName;
  HANDLE m_hPrinter = nullptr;
  std::vector<BYTE> m_pInfo9;
  bool m_bound = false;
  bool m_paperRefused = false;
  std::unique_ptr<CFramePrinterHandle> m_pFrameHandle;
};

}  // namespace setup
