// The UI plug-in's COM side: the class factory and the object Unidrv's UI
// side talks to. One COemUI binds its printer on the first call that brings
// a printer handle and keeps it for its whole life; the pages and dialogs of
// the property sheets take it as their owner.
#pragma once

#include <vector>

#include "platform/com/com.h"
#include "platform/ddk/unidrv_ui.h"
#include "barcode/barcodeui/paper/paper_record.h"

class CPrinter;
class CPropertyPage;

// Live COemUI objects and server locks; the plug-in may unload when both are 0.
extern volatile LONG g_lUIObjectCount;
extern volatile LONG g_lUILockCount;

// The private DEVMODE's signature "TAVR", first character in the most
// significant byte, and the plug-in's version.
constexpr DWORD kOemUISignature = 0x54415652;
constexpr DWORD kOemUIVersion = 1;
// The colour profile the plug-in names, and the size it always reports.
inline constexpr char16_t kColorProfileName[] = u"OEMPROFILE.icm";
constexpr ULONG kColorProfileBytes = 32;
// Characters of the printer name the object keeps.
constexpr int kPrinterNameChars = 32;
// Pages of the document sheet, in the factory's order.
constexpr int kDocumentPageSlots = 10;

// Handles not yet known: the printer handle and the sheets' handles.
inline HANDLE const kNoHandle = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

class IOemCF : public IClassFactory {
 public:
  IOemCF() = default;
  virtual ~IOemCF() = default;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL fLock) override;

 private:
  volatile LONG m_lRefCount = 1;
};

// What a property sheet of the object keeps between calls.
struct SheetContext {
  HANDLE hFirstPage = kNoHandle;  // document sheet: the first page added
  HANDLE hSheet = kNoHandle;
  void* pfnComPropSheet = nullptr;
  POEMCUIPPARAM pOemCUIPParam = nullptr;  // from CommonUIProp; Unidrv's, not owned
  IPrintOemDriverUI* pDriverUI = nullptr;  // copies, no reference of their own
  IPrintCoreHelper* pCoreHelper = nullptr;
};

class COemUI : public IPrintOemUI2 {
 public:
  COemUI();
  virtual ~COemUI();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
  HRESULT DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) override;
  HRESULT PublishDriverInterface(IUnknown* pIUnknown) override;
  HRESULT CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) override;
  HRESULT DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LONG_PTR lParam) override;
  HRESULT DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LONG_PTR lParam) override;
  HRESULT DevQueryPrintEx(POEMUIOBJ poemuiobj, PDEVQUERYPRINT_INFO pDQPInfo, DEVMODEW* pPublicDM,
                          PVOID pOEMDM) override;
  HRESULT DeviceCapabilities(POEMUIOBJ poemuiobj, HANDLE hPrinter, PWSTR pDeviceName,
                             WORD wCapability, PVOID pOutput, DEVMODEW* pPublicDM, PVOID pOEMDM,
                             DWORD dwOld, DWORD* dwResult) override;
  HRESULT UpgradePrinter(DWORD dwLevel, PBYTE pDriverUpgradeInfo) override;
  HRESULT PrinterEvent(PWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags,
                       LONG_PTR lParam) override;
  HRESULT DriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo,
                      LONG_PTR lParam) override;
  HRESULT QueryColorProfile(HANDLE hPrinter, POEMUIOBJ poemuiobj, DEVMODEW* pPublicDM,
                            PVOID pOEMDM, ULONG ulQueryMode, void* pvProfileData,
                            ULONG* pcbProfileData, FLONG* pflProfileData) override;
  HRESULT FontInstallerDlgProc(HWND hWnd, UINT usMsg, ULONG_PTR wParam, LONG_PTR lParam) override;
  HRESULT UpdateExternalFonts(HANDLE hPrinter, HANDLE hHeap, PWSTR pwstrCartridges) override;
  HRESULT QueryJobAttributes(HANDLE hPrinter, DEVMODEW* pDevmode, DWORD dwLevel,
                             LPBYTE lpAttributeInfo) override;
  HRESULT HideStandardUI(DWORD dwMode) override;
  HRESULT DocumentEvent(HANDLE hPrinter, HANDLE hdc, INT iEsc, ULONG cbIn, PVOID pbIn,
                        ULONG cbOut, PVOID pbOut, INT* piResult) override;

  // Stores the first printer handle and creates the printer object from the
  // spooler's names of the printer; a failure is tried again on the next call.
  void BindPrinter(HANDLE hPrinter);
  // True when the process is the shell or a print-UI host (explorer.exe,
  // rundll32.exe, printui.exe), where fonts and paper stocks may be edited.
  bool IsShellHost() const;
  // Binds a call's DEVMODE buffers to the printer object and registers the
  // option callback. A null private DEVMODE unbinds the one of an earlier
  // call, which Unidrv may have freed since.
  void BindDevMode(DEVMODEW* publicDM, PVOID privateDM);

  // The paper services (paper/oem_ui_paper.cpp). BuildPaperList replaces the
  // list with the printer's papers and their forms (empty when they cannot
  // be read); ApplyPaper writes the chosen paper into the handed-over DEVMODE
  // and reports it to the document sheet. ApplyPaper always answers 1.
  void BuildPaperList(PaperList& list);
  int ApplyPaper(const PaperRecord& record);

  // The page factory and the sheets' small services for the pages
  // (pages/oem_ui_sheets.cpp). Slots are those of pages/page_factory.h.
  //
  // CreatePage: reads the property that decides the slot and makes the
  // slot's page unless it holds one already; answers whether it holds one.
  BOOL CreatePage(int propertyId, int slot);
  bool HasCoreHelper() const { return m_pCoreHelper != nullptr; }
  // slot < 10 and the slot holds a page.
  bool HasPage(int slot) const;
  // The page's tab among the sheet's tabs: the filled slots before it, plus
  // Unidrv's two standard tabs unless the core helper hid them; -1 for an
  // empty or unknown slot.
  int PageTabIndex(int slot) const;
  // PIDX_bLanguage as stored (0 when there is no printer object).
  BYTE ReadUILanguage() const;
  // Tells the document sheet that its first page applied (CPSFUNC_SET_RESULT).
  void ReportApplyResult();
  // The orientation before the call: 0 portrait, 1 landscape. With set
  // non-zero and a new value (0 or 1 only) different from it, selects the
  // new orientation through the option bridge.
  int SwitchOrientation(int newValue, int set);
  int GetOrientation() { return SwitchOrientation(0, 0); }
  // The sheet's current page window, or null when no page exists.
  HWND CurrentPageWindow() const;
  // Forwarders used after a settings file was imported: 0 when the slot's
  // page is not there.
  int SelectPaperOnStocksPage(int paperId);
  int ApplyLanguageOnLanguagePage(int language);

  // Fields, in the order the plug-in's pages know them.
  CPropertyPage* m_pDocumentPages[kDocumentPageSlots] = {};  // owned by the sheet
  CPropertyPage* m_pDevicePage = nullptr;
  IPrintOemDriverUI* m_pDriverUI = nullptr;  // one reference held
  SheetContext m_deviceSheet;
  SheetContext m_documentSheet;
  CPrinter* m_pPrinter = nullptr;  // deleted with DeletePrinterHandle
  HANDLE m_hPrinter = kNoHandle;
  WCHAR m_szPrinterName[kPrinterNameChars + 1] = {};
  POEMUIOBJ m_pUIObj = nullptr;
  IPrintCoreHelper* m_pCoreHelper = nullptr;  // one reference held

  // The language the pages and dialogs show: 1 English, 0 Chinese (a stored
  // value other than 1 reads as Chinese). Read from the printer when a sheet
  // opens; the language page switches it.
  int UILanguage() const { return m_bLanguage == 1 ? 1 : 0; }
  void SetUILanguage(int language) { m_bLanguage = static_cast<BYTE>(language); }

 private:
  BYTE m_bLanguage = 0;
  volatile LONG m_lRefCount = 1;
};
