// The package's INF files of a removed USB printer.
#include "setup/uninstall/uninstall_service.h"

#include <cstdio>

#include "platform/kernel/file_search.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "setup/app/printer_reads.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"

namespace setup {

bool CUninstallService::InfListsPrinter(const std::u16string& infPath, const std::u16string& quotedName) {
  const std::u16string maker = UninstallIni(u"TUPRINTER", u"MANUFACTURER", u"0", 30);
  std::vector<std::u16string> sections;
  if (maker != u"0") sections = {maker, maker + u".NTamd64"};
  else sections = {u"TULMERO", u"TAVR", u"TAVR.NTamd64", u"TULMERO.NTamd64"};
  for (const std::u16string& s : sections) {
    WCHAR value[512] = {};
    GetPrivateProfileStringW(s.c_str(), quotedName.c_str(), u"", value, 512, infPath.c_str());
    if (value[0] != 0) return true;
  }
  return false;
}

void CUninstallService::DeletePackageInfs(const std::u16string& printerName) {
  // Every INF file of the folder: one goes only when the maker's section
  // lists this printer, which no INF file of the system does. The file layer
  // neither reads nor deletes through a link, so a link planted in the folder
  // is left as it stands, and nothing outside the machine is touched.
  const std::u16string folder = GetWindowsDir() + u"\\inf\\";
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((folder + u"*.inf").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    // Logged whatever the reason, no matching file (ERROR_FILE_NOT_FOUND)
    // included: the log then says the INF files were looked for.
    const int error = static_cast<int>(GetLastError());
    GetSetupLogger().Error(u"UninstallProc:Invalid File Handle. Get Last Error reports %d", error);
    std::printf("Invalid File Handle. Get Last Error reports %d\n", error);
    std::fflush(stdout);
    return;
  }
  const std::u16string quoted = u"\"" + printerName + u"\"";
  do {
    const std::u16string path = folder + Text(found.cFileName);
    if (!InfListsPrinter(path, quoted)) continue;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
    const std::u16string compiled = path.substr(0, path.size() - 3) + u"PNF";
    SetFileAttributesW(compiled.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(compiled.c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

}  // namespace setup
