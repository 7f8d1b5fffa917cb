// The private-DEVMODE services the UI plug-in gives Unidrv's UI side: DevMode
// (size, defaults, conversion and merge of the private record),
// CommonUIProp (the buffers of a property sheet) and DeviceCapabilities (the
// user-defined paper and the paper extents). The record work is the printer
// core's; these methods choose which buffers it works on.
#include <cstring>
#include <vector>

#include "barcode/barcodeui/gpd_index_callback.h"
#include "barcode/barcodeui/no_throw.h"
#include "barcode/barcodeui/oem_ui.h"
#include "barcode/barcodeui/window/value_change.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/errors.h"
#include "platform/base/strings.h"
#include "platform/spooler/spooler.h"

namespace {

// The paper the plug-in adds to Unidrv's lists.
constexpr char16_t kUserPaperName[] = u"User defined";

DWORD MakeLong(WORD low, WORD high) { return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16); }

// The printer's stored settings keep no collate flag: the label printers
// collate nothing, and a set flag makes applications send copies one by one.
// Failures leave the printer as it was; nothing is reported.
void ClearStoredCollate(HANDLE hPrinter) {
  std::vector<BYTE> buffer = ReadPrinterInfo2(hPrinter);
  if (buffer.empty()) return;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  if (info->pDevMode == nullptr || (info->pDevMode->dmFields & DM_COLLATE) == 0) return;
  info->pDevMode->dmFields &= ~DM_COLLATE;
  SetPrinterW(hPrinter, 2, buffer.data(), 0);
}

// Binds this call's private buffer. Without one the earlier call's is let go
// of: Unidrv may have freed it since, and the core keeps a binding on null.
void BindPrivateBuffer(CPrinter* printer, void* privateDM) {
  if (privateDM != nullptr)
    printer->InitDataPrivateDM(privateDM);
  else
    printer->ReleasePrivateDM();
}

}  // namespace

void COemUI::BindDevMode(DEVMODEW* publicDM, PVOID privateDM) {
  if (m_pPrinter == nullptr) return;
  m_pPrinter->InitDataPublicDM(publicDM);
  BindPrivateBuffer(m_pPrinter, privateDM);
  m_pPrinter->InitDataGetGPDIndex(this, &OemUIGPDIndexCallback);
}

HRESULT COemUI::DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) {
  if (pOemDMParam == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  return NoThrow(HRESULT{E_FAIL}, [&]() -> HRESULT {
    BindPrinter(pOemDMParam->hPrinter);
    switch (dwMode) {
      case OEMDM_SIZE:
        pOemDMParam->cbBufSize =
            m_pPrinter != nullptr ? static_cast<DWORD>(m_pPrinter->GetDevModeSize()) : 0;
        return S_OK;
      case OEMDM_DEFAULT: {
        DEVMODEW* publicDM = pOemDMParam->pPublicDMIn;
        void* privateDM = pOemDMParam->pOEMDMOut;
        if (m_pPrinter == nullptr) return S_OK;
        m_pPrinter->InitDataPublicDM(publicDM);
        BindPrivateBuffer(m_pPrinter, privateDM);
        // Without a private buffer there is nothing to default, and the
        // user paper below would be read from a record of an earlier call.
        if (privateDM == nullptr) return S_OK;
        m_pPrinter->SetDefaultDevMode(privateDM);
        if (publicDM != nullptr && publicDM->dmPaperSize == DMPAPER_USER) {
          // The model's user paper; dmFields stays as Unidrv set it.
          publicDM->dmPaperLength = ReadProperty<SHORT>(m_pPrinter, PIDX_iCustomerPaperHeight);
          publicDM->dmPaperWidth = ReadProperty<SHORT>(m_pPrinter, PIDX_iCustomerPaperWidth);
        }
        return S_OK;
      }
      case OEMDM_CONVERT:
      case OEMDM_MERGE: {
        if (m_pPrinter == nullptr) return S_OK;
        // The conversion reads the bound public DEVMODE (the resolution of
        // the preset defaults): bind this call's, never leave one of an
        // earlier call that Unidrv may have freed since.
        m_pPrinter->InitDataPublicDM(pOemDMParam->pPublicDMOut);
        // The stored record is outside input: it cannot hold more than the
        // DEVMODE's driver-extra bytes, whatever its own size word says.
        const DEVMODEW* in = pOemDMParam->pPublicDMIn;
        const int inSize = in != nullptr ? static_cast<int>(in->dmDriverExtra) : -1;
        m_pPrinter->ConvertDevMode(in, pOemDMParam->pPublicDMOut, pOemDMParam->pOEMDMIn,
                                   pOemDMParam->pOEMDMOut, inSize);
        return S_OK;
      }
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
  });
}

HRESULT COemUI::CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) {
  if (pOemCUIPParam == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  return NoThrow(HRESULT{E_FAIL}, [&]() -> HRESULT {
    BindPrinter(pOemCUIPParam->hPrinter);
    if (pOemCUIPParam->poemuiobj != nullptr) m_pUIObj = pOemCUIPParam->poemuiobj;
    BindDevMode(pOemCUIPParam->pPublicDM, pOemCUIPParam->pOEMDM);
    for (SheetContext* sheet : {&m_deviceSheet, &m_documentSheet}) {
      sheet->pOemCUIPParam = pOemCUIPParam;
      sheet->pCoreHelper = m_pCoreHelper;
      sheet->pDriverUI = m_pDriverUI;
    }
    if (dwMode == OEMCUIP_DOCPROP || dwMode == OEMCUIP_PRNPROP) return S_OK;
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  });
}

HRESULT COemUI::DeviceCapabilities(POEMUIOBJ poemuiobj, HANDLE hPrinter, PWSTR,
                                   WORD wCapability, PVOID pOutput, DEVMODEW* pPublicDM,
                                   PVOID pOEMDM, DWORD dwOld, DWORD* dwResult) {
  return NoThrow(HRESULT{E_FAIL}, [&]() -> HRESULT {
    BindPrinter(hPrinter);
    if (poemuiobj != nullptr) m_pUIObj = poemuiobj;
    BindDevMode(pPublicDM, pOEMDM);
    if (pPublicDM != nullptr && (pPublicDM->dmFields & DM_COLLATE) != 0)
      ClearStoredCollate(hPrinter);

    DWORD result = 0;
    switch (wCapability) {
      case DC_PAPERS:
        if (pOutput != nullptr) {
          const WORD paper = static_cast<WORD>(DMPAPER_USER);
          std::memcpy(static_cast<BYTE*>(pOutput) + std::size_t{dwOld} * sizeof paper, &paper,
                      sizeof paper);
        }
        result = dwOld + 1;
        break;
      case DC_PAPERSIZE:
        if (pOutput != nullptr) {
          // POINT in 0.1 mm: x the width, y the length.
          const LONG size[2] = {ReadProperty<WORD>(m_pPrinter, PIDX_iCustomerPaperWidth),
                                ReadProperty<WORD>(m_pPrinter, PIDX_iCustomerPaperHeight)};
          std::memcpy(static_cast<BYTE*>(pOutput) + std::size_t{dwOld} * sizeof size, size,
                      sizeof size);
        }
        result = dwOld + 1;
        break;
      case DC_PAPERNAMES:
        if (pOutput != nullptr) {
          WCHAR slot[kPaperNameChars] = {};
          kov::U16CopyTruncated(slot, kPaperNameChars, kUserPaperName);
          std::memcpy(static_cast<BYTE*>(pOutput) + std::size_t{dwOld} * sizeof slot, slot,
                      sizeof slot);
        }
        result = dwOld + 1;
        break;
      case DC_MAXEXTENT:
        result = MakeLong(ReadProperty<WORD>(m_pPrinter, PIDX_iMaxPaperWidth),
                          ReadProperty<WORD>(m_pPrinter, PIDX_iMaxPaperLength));
        break;
      case DC_MINEXTENT:
        result = MakeLong(ReadProperty<WORD>(m_pPrinter, PIDX_iMinPaperWidth),
                          ReadProperty<WORD>(m_pPrinter, PIDX_iMinPaperLength));
        break;
      default:
        return E_NOTIMPL;
    }
    if (dwResult != nullptr) *dwResult = result;
    return S_OK;
  });
}
