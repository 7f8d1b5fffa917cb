// Unidrv's side of a job in flight: what the host records while the plug-in
// prints (the run and the PDEV it belongs to), Unidrv's services and DDI
// entry points handed to the plug-in, and the helper interface it holds.
#pragma once

#include <cstdint>
#include <vector>

#include "host/print/job.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/ddk/gpd_file.h"
#include "platform/ddk/unidrv.h"
#include "platform/win.h"

namespace kovhost {

// The job as Unidrv's stubs see it: what they record into and what the
// current page draws.
struct HostRun {
  const JobContents* job = nullptr;
  JobResult* result = nullptr;
  IPrintOemUniBandSize* plugin = nullptr;
  bool bandSize = false;         // the plug-in announced SetBandSize
  bool filterGraphics = false;   // ... and FilterGraphics
  const PageContents* page = nullptr;
  SourceImage* image = nullptr;  // the page's loaded image
  bool lastUseOfImage = false;   // no later page prints it: the band may take its rows
  int32_t pageWidth = 0;         // the band of the current orientation
  int32_t pageHeight = 0;
  std::vector<std::vector<uint8_t>> fontMetrics;  // one IFIMETRICS block per face
  kov::GpdFile dataFile;         // the printer's data file, as installed
  kov::GpdColorMode colorMode;   // the band Unidrv renders this page into
  const TextRun* currentText = nullptr;         // the run GDI is drawing
  std::vector<const TextRun*> rasterTexts;      // this page's runs Unidrv rasterises
};

// Unidrv's record for the PDEV; DEVOBJ first so a PDEVOBJ finds its host.
struct HostPdev {
  DEVOBJ devobj{};
  DRVPROCS procs{};
  HostRun* run = nullptr;
};

// Ties the PDEV to the run and gives it Unidrv's services.
void AttachRun(HostPdev* pdev, HostRun* run);

// Unidrv's own DDI entry points, as EnablePDEV hands them to the plug-in.
DRVENABLEDATA UnidrvEntryPoints();

// Unidrv's helper interface: held by the plug-in, never called.
class DriverHelper final : public IPrintOemDriverUni {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPrintOemDriverUni) {
      *ppv = static_cast<IPrintOemDriverUni*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
  ULONG Release() override { return static_cast<ULONG>(--m_refs); }
  long m_refs = 1;
};

}  // namespace kovhost
