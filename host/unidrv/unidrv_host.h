// The host: a stand-in for Unidrv and the spooler that drives the rendering
// plug-in through one print job, exactly as Unidrv would. It sets up a
// simulated machine (driver folder with the plug-in and the sibling libraries
// copied from the build's runtime folder, the driver's "Dependent Files" and
// ".lbpm" map, the printer), loads the plug-in by path and goes through the
// class factory, PublishDriverInterface, GetInfo, DevMode, EnableDriver,
// EnablePDEV, the document and its pages, EndDoc, DisablePDEV and release.
// Unidrv's own drawing entry points are recording stubs; every byte the
// plug-in hands to DrvWriteSpoolBuf is collected.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/print/job.h"
#include "platform/base/win_types.h"

namespace kovhost {

// A failure of the run itself (the plug-in cannot be loaded, a call it must
// answer failed). Job-file problems are JobError.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RunOptions {
  std::string runtimeDir;    // where KOVZUNI.dll and the sibling libraries were built
  std::string machineRoot;   // empty: a fresh temporary root, removed afterwards
  std::string logFolder;     // Windows path: turns the plug-in's log on (DrvLogSet.ini)
  // Calls the document start twice for the one document, as GDI does for
  // some applications (the plug-in must start the document only once).
  bool repeatStartDoc = false;
  // Unidrv bands the page (StartBanding/NextBand) instead of SendPage.
  bool banding = false;
  // An existing printer's stored DEVMODE (stored_printer.h): its private
  // record is the job's, in place of the job's [Settings].
  std::vector<uint8_t> storedDevMode;
  // The printer's driver was put on the machine by an installer: the host
  // installs nothing and loads this rendering plug-in (a Windows path, see
  // installed_driver.h).
  std::string installedPlugin;
  // The printer stood in the machine, on its driver, when the command found
  // it: one that is gone meanwhile is never added again, nor its driver
  // registered anew (another program removed them).
  bool printerFound = false;
};

struct SpoolWrite {
  size_t offset = 0;
  size_t length = 0;
};

struct JobResult {
  std::vector<uint8_t> bytes;       // everything written through DrvWriteSpoolBuf
  std::vector<SpoolWrite> writes;   // one entry per DrvWriteSpoolBuf call
  // Calls that reached Unidrv's own entry point, by DDI function identifier.
  std::array<int, 80> unidrvCalls{};
  std::vector<std::u16string> faceNames;  // device fonts as the plug-in reports them
  ULONG deviceFonts = 0;
  int imageProcessingCalls = 0;
  HRESULT lastImageProcessing = 0;
  HRESULT canUnloadAfterRelease = 0;
  // What the job asked for that is not in the stream, one line each naming
  // the file, section and key ("job.ini [Page1] Text3: ...").
  std::vector<std::string> warnings;
  // The libraries the driver could not load while printing, one line each
  // ("C:\...\Zipwell.dll: not a regular file"): the plug-in only logs them
  // and leaves out what they draw, so the stream is not the job's.
  std::vector<std::string> unloadedLibraries;
  // Per page: the depth of the band Unidrv rendered and the image callback
  // id it came with (the page's colour mode in the data file).
  struct BandFormat {
    uint16_t bits = 0;
    uint32_t callbackId = 0;
  };
  std::vector<BandFormat> bandFormats;
};

// The folder of the running program's build tree that holds the runtime
// libraries ("<dir of exe>/../runtime" or "<dir of exe>/runtime").
std::string DefaultRuntimeDir();

// Gives the job its printer's resolution, as the model's data file in the
// runtime folder names it (TakePrinterResolution). Throws JobError (unknown
// model, another resolution named) or HostError.
void SettleResolution(JobContents* job, const RunOptions& options);

// Runs the job. Throws JobError (bad job: unknown model, unknown face, a
// setting the printer refuses) or HostError.
JobResult RunJob(const JobContents& job, const RunOptions& options);

// Installs the job's driver (the runtime folder's libraries, its map file)
// and adds its printer when missing, in the machine KOV_ROOT names, as a run
// does before printing. Throws JobError (unknown model) or HostError.
void InstallPrinter(const JobContents& job, const RunOptions& options);

// One line per spool write: printable bytes as they are, others as \xNN;
// long writes (graphic data) summarised by their size and checksum.
std::string FormatListing(const JobResult& result);

// The bytes of a [Settings] value of a byte-buffer property (ids 45000 and
// up): \r, \n, \t and \xNN stand for their bytes, a backslash before any
// other character for that character.
std::string UnescapeSettingBytes(const std::string& text);

}  // namespace kovhost
