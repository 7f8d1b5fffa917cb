// Copies a model's driver files to where Windows needs them: the spooler's
// driver directory and its "\3" folder, the system directory, the
// driver-log folder; the Unidrv core files come from Windows itself (the
// driver store, or on older systems the driver cache's cabinets).
#pragma once

#include <string>
#include <vector>

#include "setup/app/setup_texts.h"

namespace setup {

// Destination types of CopyDriverFile.
enum DestinationType : int {
  kDestDriverDir = 66000,        // the printer-driver directory (made when missing)
  kDestSystemNative = 66002,     // the system directory, native on a 64-bit system
  kDestSystemIfAbsent = 66003,   // the system directory, only when the file is not there
  kDestWbem = 66004,             // the system directory's "wbem" folder
  kDestDriverLog = 888,          // "<drive of Windows>\TAVRDriverlog"
  kDestDriverVersionDir = 999,   // the printer-driver directory + "\3"
};

// CopyDriverFile results beside 1 and 0: the target is in use.
constexpr int kCopyInUseSharing = 32;
constexpr int kCopyInUseAccess = 5;

struct DriverFileList {
  std::u16string driverPath, dataFile, configFile, helpFile, dataFileDll, dataOemuniDll, dataOemuniIni,
      dataOemuiDll, controlFontFile, usbInternalId, driverLogIni, printerMapName, driverLogViewer;
  std::u16string rcLists[4];  // Compress, BarCode, BitMap, Language
};

// A file of the package's driver folder and where it is copied to.
struct PackageFile {
  std::u16string name;
  int type;  // DestinationType
};

class CPrinterFileManager {
 public:
  // The package's files copyAllFile copies, in its order (the required ones
  // even when unset).
  static std::vector<PackageFile> PackageFiles(const DriverFileList& list);
  // The paths in the package of the model's files for a port of the type.
  static std::vector<std::u16string> PackagePaths(const std::u16string& model, int portType);
  // 1 copied (or present where the type allows), 0 failed (text set, or not
  // for a name that is "0"), 32 / 5 the target is in use (text unchanged).
  // prefixed: the target is "n" followed by the name.
  int CopyDriverFile(std::u16string name, int type, int prefixed, std::u16string* text);
  int copyAllFile(const std::u16string& model, int portType, std::u16string* text);
  int copyCommonFile(const std::u16string& model, int portType, std::u16string* text);
  void CopyDriverLogTools();
  static void ReadDriverFileList(const std::u16string& model, DriverFileList* list, int portType);
  bool IsDdkFileSetEnabled(const std::u16string& model, int portType);
  bool ExtractFilesFromCAB();
  std::vector<std::u16string> ListDriverCacheCabs();

  const DriverFileList& FileList() const { return m_list; }
  // Removes the files copyAllFile and copyCommonFile made where no file
  // stood (what an installation that failed staged), the last made first:
  // those of the driver directory always, and those of its version folder
  // and the driver-log folder unless the driver they belong to was
  // registered. Files that were there before the copies stay.
  void RemoveStagedFiles(bool driverRegistered);
  // Starts an installation: no file is staged yet.
  void ForgetStagedFiles() { m_staged.clear(); }

 private:
  struct StagedFile {
    std::u16string path;
    int type;  // DestinationType
  };
  // The Unidrv core files from the driver store (or the driver cache).
  int CopyUnidrvFile(const std::u16string& name, std::u16string* text, bool* fallBack);
  int CopyPackageFile(const std::u16string& name, int type, int prefixed, std::u16string* text);
  // A copy to target made (1): noted as staged while staging when nothing
  // stood there before it.
  int Staged(const std::u16string& target, int type, bool stood);
  // Notes the files made while it lives.
  struct StagingScope {
    explicit StagingScope(CPrinterFileManager* m) : manager(m) { manager->m_staging = true; }
    ~StagingScope() { manager->m_staging = false; }
    StagingScope(const StagingScope&) = delete;
    StagingScope& operator=(const StagingScope&) = delete;
    CPrinterFileManager* manager;
  };

  DriverFileList m_list;
  bool m_extractPending = true;  // the driver cache is still to be extracted
  bool m_staging = false;        // copyAllFile or copyCommonFile runs: new files are noted
  std::vector<StagedFile> m_staged;
  CMyString m_texts;
};

// The system's message for an error code ("" when it has none).
std::u16string SystemMessage(DWORD error);

}  // namespace setup
