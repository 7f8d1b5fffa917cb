// CPrinterFileManager: the driver files of a model, copied where Windows
// needs them.
#include "setup/engine/printer_file_manager.h"

#include <iterator>

#include "platform/base/strings.h"
#include "platform/kernel/file_search.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/sysinfo.h"
#include "platform/setupapi/cabinet.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/engine/model_setup_info.h"

namespace setup {

namespace {

// The Unidrv core files the cabinets of the driver cache hold (exact names).
constexpr const char16_t* kCabinetFiles[] = {u"unidrvui.dll", u"unidrv.dll",   u"unires.dll",
                                             u"unidrv.hlp",   u"stdnames.gpd", u"ttfsub.gpd"};
// A name is routed to CopyUnidrvFile when its upper-cased form contains any of these, so
// "UNIDRVUI.DLL" matches "UNIDRV" and "UNIRES.DLL" matches "UNIRES".
constexpr const char16_t* kUnidrvMarks[] = {u"UNIDRV", u"STDNAMES", u"TTFSUB", u"UNIRES"};

// GetTempPathW returns the length without the terminator, or a size larger than the buffer when
// the path does not fit; that case, like 0 for a failure, gives an empty string. The path ends in
// a backslash, so callers append names directly.
std::u16string TempDir() {
  WCHAR buf[MAX_PATH] = {};
  const DWORD n = GetTempPathW(MAX_PATH, buf);
  return std::u16string(buf, n < MAX_PATH ? n : 0);
}

// True only for a file: a missing path, one whose attributes cannot be read, and a folder all
// count as absent.
bool Exists(const std::u16string& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A copy refused because its target is in use (32, or 5 for a file that
// is loaded). A folder at the target's name refuses the copy with 5 too, and
// is no file in use: that copy failed, and no copy beside it stands in.
bool TargetInUse(DWORD error, const std::u16string& target) {
  // A target whose attributes cannot be read still counts as in use for 32 and 5; only a folder at
  // that name does not.
  if (error != 32 && error != 5) return false;
  const DWORD a = GetFileAttributesW(target.c_str());
  return a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool MakeFolder(const std::u16string& folder) {
  return kov::EnsureWindowsDirectory(kov::Utf16ToUtf8(folder));
}

// Cabinet handler: the six core files into the temporary folder.
UINT CabinetCallback(PVOID, UINT notification, UINT_PTR param1, UINT_PTR) {
  // Only FILEINCABINET notifications are acted on; every other one is answered with ERROR_SUCCESS.
  // Each cabinet entry is compared with the six names case-sensitively: a match is extracted into
  // the temporary folder under its own name, and anything else is skipped.
  if (notification != SPFILENOTIFY_FILEINCABINET) return ERROR_SUCCESS;
  auto* info = reinterpret_cast<FILE_IN_CABINET_INFO_W*>(param1);
  for (const char16_t* wanted : kCabinetFiles) {
    if (std::u16string_view(info->NameInCabinet) != wanted) continue;
    kov::U16CopyTruncated(info->FullTargetName, MAX_PATH, TempDir() + info->NameInCabinet);
    return FILEOP_DOIT;
  }
  return FILEOP_SKIP;
}

}  // namespace

// FormatMessageW returns 0 when the code has no text, which gives an empty message. The trailing
// CR and LF are stripped so callers can join the message after a "\n".
std::u16string SystemMessage(DWORD error) {
  char16_t text[512] = {};
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                 static_cast<DWORD>(std::size(text)), nullptr);
  std::u16string message(text, n);
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r')) message.pop_back();
  return message;
}

int CPrinterFileManager::CopyDriverFile(std::u16string name, int type, int prefixed, std::u16string* text) {
  // "0" is the default ReadSetupString gives for a missing key, so any name starting with '0'
  // counts as unset: it returns 0 and leaves text unchanged.
  if (name.empty() || name[0] == u'0') return 0;
  // The name comes from the package's data: a path there would copy from or
  // to anywhere, so only plain file names are copied.
  if (!IsPlainFileName(name)) {
    *text = m_texts.Read(u"IDS_ERR_COPYFIEL") + name;
    GetSetupLogger().Error(u"CopyDriverFile---not a file name:%s", name.c_str());
    return 0;
  }
  // Upper-casing makes the mark search case-insensitive. The upper-cased name is also the one both
  // copy routes use for their targets.
  for (char16_t& c : name) c = kov::U16ToUpper(c);
  // The first mark found decides. The package copy below is reached only when no mark matches or
  // when CopyUnidrvFile asked to fall back.
  for (const char16_t* mark : kUnidrvMarks) {
    if (name.find(mark) == std::u16string::npos) continue;
    bool fallBack = false;
    const int r = CopyUnidrvFile(name, text, &fallBack);
    if (!fallBack) return r;
    break;
  }
  return CopyPackageFile(name, type, prefixed, text);
}

int CPrinterFileManager::CopyUnidrvFile(const std::u16string& name, std::u16string* text, bool* fallBack) {
  CSetupLogger& log = GetSetupLogger();
  const std::u16string driverDir = GetDriverDir();
  if (driverDir.empty()) {
    *text = m_texts.Read(u"IDS_ERR_GETDRIVERDIR");
    return 0;
  }
  // GetDriverDir's result ends in a separator, so the name is appended directly.
  const std::u16string target = driverDir + name;
  const bool wide = IsWow64();
  // Checked before the copy, so Staged notes the target only when the copy created it.
  const bool stood = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
  // On systems other than class 2, the driver cache's cabinets are extracted once per manager, on
  // the first core file. A failed extraction is only logged, because the copy from the temporary
  // folder decides. If that copy fails, fallBack sends the caller on to the package's own copy.
  if (GetOsClass() != 2) {
    if (m_extractPending) {
      m_extractPending = false;
      if (!ExtractFilesFromCAB()) log.Error(u"ExtractFilesFromCAB failed");
    }
    const std::u16string source = TempDir() + name;
    if (CopyFileW(source.c_str(), target.c_str(), FALSE)) return Staged(target, kDestDriverDir, stood);
    log.Error(u"source:%s-------strPrinterDRVDir:%s", source.c_str(), driverDir.c_str());
    *fallBack = true;
    return 0;
  }
  // Only the first "ntprint*" folder of the driver store is used. Redirection is off under WOW64
  // so that the native system directory is searched and read.
  const std::u16string repository = GetSystemDir() + u"\\DriverStore\\FileRepository\\";
  WIN32_FIND_DATAW found{};
  HANDLE search;
  {
    CRedirectionOff off(wide);
    search = FindFirstFileW((repository + u"ntprint*").c_str(), &found);
  }
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    *text += m_texts.Read(u"IDS_ERR_FINDSYSFILE");
    if (!SystemMessage(e).empty()) *text += u"\n" + SystemMessage(e);
    return 0;
  }
  const std::u16string source = repository + found.cFileName + (wide ? u"\\AMD64\\" : u"\\I386\\") + name;
  BOOL copied;
  DWORD error = 0;
  {
    CRedirectionOff off(wide);
    copied = CopyFileW(source.c_str(), target.c_str(), FALSE);
    error = copied ? 0 : GetLastError();
  }
  // Under WOW64, a failed copy still counts as 1 when the file already stands at the target.
  // Otherwise, a target in use returns 32 or 5; any other error retries from the package's W32
  // folder, and the retry's error decides.
  int result = 1;
  if (!copied && wide) {
    log.Error(u"PrnterFileManager strPrinterDRVDir:%s", target.c_str());
    if (!Exists(target)) result = 0;
  } else if (!copied) {
    if (TargetInUse(error, target)) {
      result = static_cast<int>(error);
    } else {
      const std::u16string fallback = ExePath(u"\\W32\\") + name;
      copied = CopyFileW(fallback.c_str(), target.c_str(), FALSE);
      error = copied ? 0 : GetLastError();
      result = copied ? 1 : TargetInUse(error, target) ? static_cast<int>(error) : 0;
    }
  }
  // error holds the last failed copy's code, so the message describes whichever attempt came last.
  if (result == 0) {
    const std::u16string message = SystemMessage(error);
    *text = m_texts.Read(u"IDS_ERR_COPYFIEL") + name;
    if (!message.empty()) *text += u"\n" + message + source;
  }
  // Either route's successful copy is staged, even when result came from an earlier failure.
  if (copied) Staged(target, kDestDriverDir, stood);
  // A failed FindClose turns only a success into 0; a 0 or an in-use result is returned as it is.
  if (!FindClose(search) && result == 1) {
    *text = m_texts.Read(u"IDS_ERR_CLOSEHANDLE");
    return 0;
  }
  return result;
}

int CPrinterFileManager::CopyPackageFile(const std::u16string& name, int type, int prefixed, std::u16string* text) {
  const bool wide = IsWow64();
  std::u16string folder;
  switch (type) {
    case kDestDriverDir:
    case kDestDriverVersionDir:
      folder = GetDriverDir();
      if (folder.empty()) {
        *text = m_texts.Read(u"IDS_ERR_GETDRIVERDIR");
        return 0;
      }
      // GetDriverDir ends in a backslash; removing it lets "\\3" and "\\" + name join cleanly,
      // e.g. "...\\drivers\\x64\\" becomes "...\\drivers\\x64\\3".
      folder.pop_back();  // the trailing backslash
      if (type == kDestDriverVersionDir) folder += u"\\3";
      MakeFolder(folder);
      break;
    case kDestSystemNative:
    case kDestSystemIfAbsent:
    case kDestWbem:
      folder = GetSystemDir();
      if (folder.empty()) {
        *text = m_texts.Read(u"IDS_ERR_GETSYSDIR");
        return 0;
      }
      // IfAbsent returns 1 without copying when the file is already there.
      if (type == kDestSystemIfAbsent && Exists(folder + u"\\" + name)) return 1;
      if (type == kDestWbem) {
        // For wbem, a copy already in the wbem folder is enough on any system, and on class 2 a
        // copy in the system directory itself is too; otherwise the file goes into wbem.
        if ((GetOsClass() == 2 && Exists(folder + u"\\" + name)) || Exists(folder + u"\\wbem\\" + name)) return 1;
        folder += u"\\wbem";
        MakeFolder(folder);
      }
      break;
    case kDestDriverLog:
      // The first three characters of the Windows directory are its drive root, so "C:\\Windows"
      // gives "C:\\TAVRDriverlog".
      folder = GetWindowsDir().substr(0, 3) + u"TAVRDriverlog";
      MakeFolder(folder);
      break;
    default:
      *text = m_texts.Read(u"IDS_ERR_DIRTYPE");
      return 0;
  }
  const std::u16string source = ExePath(wide ? u"\\W64\\" : u"\\W32\\") + name;
  // With prefixed set, "X.DLL" is copied as "nX.DLL".
  const std::u16string target = folder + u"\\" + (prefixed ? u"n" + name : name);
  // Redirection stays off for the rest of the function, but only for the native system type under
  // WOW64.
  CRedirectionOff off(wide && type == kDestSystemNative);
  const bool stood = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
  // CopyFileW will not overwrite a read-only file, so the target's attributes are reset to archive
  // before copying.
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_ARCHIVE);
  if (CopyFileW(source.c_str(), target.c_str(), FALSE)) return Staged(target, type, stood);
  const DWORD error = GetLastError();
  // An in-use target returns its code without setting text, and the installation goes on.
  if (TargetInUse(error, target)) return static_cast<int>(error);
  const std::u16string message = SystemMessage(error);
  *text = m_texts.Read(u"IDS_ERR_COPYFIEL");
  if (!message.empty()) *text += target + u"\n" + message + m_texts.Read(u"IDS_ERR_COPYFIEL1");
  return 0;
}

// Keys missing from setup.ini read as "0", which IsSet treats as unset. The port type chooses
// between the STD and GDI keys for the data file and its DLL.
void CPrinterFileManager::ReadDriverFileList(const std::u16string& model, DriverFileList* list, int portType) {
  const kov::ProfileReadScope series;  // setup.ini looked at once for all its keys
  auto common = [](const char16_t* key) { return ReadSetupString(u"COMMON", key, u"0", 512); };
  auto modelValue = [&](const char16_t* key, DWORD size = 512) {
    return ReadSetupString(model.c_str(), key, u"0", size);
  };
  list->driverPath = common(u"DriverPath");
  list->dataFile = modelValue(portType == kPortSerial ? u"STDDataFile" : u"GDIDataFile");
  list->configFile = common(u"ConfigFile");
  list->helpFile = common(u"HelpFile");
  list->dataFileDll = modelValue(portType == kPortSerial ? u"STDDataFileDLLName" : u"GDIDataFileDLLName");
  list->dataOemuniDll = common(u"DataOemuniDLL");
  list->dataOemuniIni = common(u"DataOemuniini");
  list->dataOemuiDll = common(u"DataOemuiDLL");
  list->controlFontFile = modelValue(u"ControlFontFile");
  list->usbInternalId = modelValue(u"USBInternalID");
  list->driverLogIni = common(u"DriverlogINI");
  list->printerMapName = common(u"PrinterMapName");
  list->driverLogViewer = common(u"DriverlogViewer");
  const char16_t* rcKeys[] = {u"CompressRCFile", u"BarCodeRCFile", u"BitMapRCFile", u"LanguageRCFile"};
  // The RC keys hold lists of names, so they are read with a larger 2048-character buffer.
  for (int i = 0; i < 4; ++i) list->rcLists[i] = modelValue(rcKeys[i], 2048);
}

// The four required entries come first and are included even when unset; copyAllFile rejects unset
// ones before copying. Optional entries, each RC list's split names and the two log tools follow,
// in that order.
std::vector<PackageFile> CPrinterFileManager::PackageFiles(const DriverFileList& l) {
  struct Step {
    const std::u16string* name;
    int type;
    bool optional;
  };
  const Step steps[] = {
      {&l.configFile, kDestDriverDir, false},     {&l.dataFile, kDestDriverDir, false},
      {&l.driverPath, kDestDriverDir, false},     {&l.helpFile, kDestDriverDir, false},
      {&l.dataFileDll, kDestDriverDir, true},     {&l.dataOemuiDll, kDestDriverDir, true},
      {&l.dataOemuniDll, kDestDriverDir, true},   {&l.dataOemuniIni, kDestDriverDir, true},
      {&l.printerMapName, kDestDriverDir, true},  {&l.controlFontFile, kDestDriverVersionDir, true},
      {&l.usbInternalId, kDestDriverVersionDir, true},
  };
  std::vector<PackageFile> files;
  for (const Step& s : steps)
    if (!s.optional || IsSet(*s.name)) files.push_back({*s.name, s.type});
  for (const std::u16string& list : l.rcLists)
    if (IsSet(list))
      for (const std::u16string& f : SplitList(list)) files.push_back({f, kDestDriverDir});
  for (const std::u16string* tool : {&l.driverLogIni, &l.driverLogViewer})
    if (IsSet(*tool)) files.push_back({*tool, kDestDriverLog});
  return files;
}

std::vector<std::u16string> CPrinterFileManager::PackagePaths(const std::u16string& model, int portType) {
  DriverFileList list;
  ReadDriverFileList(model, &list, portType);
  std::vector<std::u16string> paths;
  for (const PackageFile& f : PackageFiles(list))
    if (IsSet(f.name) && IsPlainFileName(f.name)) paths.push_back(ExePath(IsWow64() ? u"\\W64\\" : u"\\W32\\") + f.name);
  return paths;
}

// Always returns 1, so callers can return its result as the success code.
int CPrinterFileManager::Staged(const std::u16string& target, int type, bool stood) {
  if (m_staging && !stood) m_staged.push_back({target, type});
  return 1;
}

void CPrinterFileManager::RemoveStagedFiles(bool driverRegistered) {
  CSetupLogger& log = GetSetupLogger();
  // Files are deleted in reverse order of copying. When the driver was registered, only the driver
  // directory's files are deleted; a file that cannot be deleted is logged, and the list is
  // cleared anyway.
  for (auto f = m_staged.rbegin(); f != m_staged.rend(); ++f) {
    if (driverRegistered && f->type != kDestDriverDir) continue;
    CRedirectionOff off(IsWow64() && f->type == kDestSystemNative);
    if (!DeleteFileW(f->path.c_str())) log.Error(u"RemoveStagedFiles---%s stays: error %d", f->path.c_str(),
                                                 static_cast<int>(GetLastError()));
  }
  m_staged.clear();
}

int CPrinterFileManager::copyAllFile(const std::u16string& model, int portType, std::u16string* text) {
  // Files created while staging lives are noted for RemoveStagedFiles. m_list is kept for
  // FileList.
  const StagingScope staging(this);
  ReadDriverFileList(model, &m_list, portType);
  const DriverFileList& l = m_list;
  // A required entry that is missing ("0") counts as lost, like an empty one.
  for (const std::u16string* required : {&l.driverPath, &l.dataFile, &l.configFile, &l.helpFile}) {
    if (!IsSet(*required)) {
      *text = m_texts.Read(u"IDS_ERR_LOSTDRIVERFILE");
      GetSetupLogger().Error(u"%s", text->c_str());
      return 0;
    }
  }
  for (const PackageFile& f : PackageFiles(l))
    if (CopyDriverFile(f.name, f.type, 0, text) == 0) return 0;  // 32 and 5 go on
  // Only on OS class 0 without WOW64 are these three system files added.
  if (GetOsClass() == 0 && !IsWow64()) {
    if (CopyDriverFile(u"srclient.dll", kDestSystemIfAbsent, 0, text) == 0 ||
        CopyDriverFile(u"framedyn.dll", kDestWbem, 0, text) == 0 ||
        CopyDriverFile(u"newdev.dll", kDestSystemIfAbsent, 0, text) == 0)
      return 0;
  }
  return 1;
}

bool CPrinterFileManager::IsDdkFileSetEnabled(const std::u16string& model, int portType) {
  // Only a value of exactly 1 enables the set; a missing key reads as 0.
  return ReadSetupInt(model.c_str(), portType == kPortSerial ? u"STD2KDDKDEV" : u"GDI2KDDKDEV", 0) == 1;
}

int CPrinterFileManager::copyCommonFile(const std::u16string& model, int portType, std::u16string* text) {
  const StagingScope staging(this);
  // The three copies' results are not checked: 1 is returned either way.
  if (IsDdkFileSetEnabled(model, portType))
    for (const char16_t* f : {u"TTFSUB.GPD", u"STDNAMES.GPD", u"UNIRES.DLL"}) CopyDriverFile(f, kDestDriverDir, 0, text);
  return 1;
}

void CPrinterFileManager::CopyDriverLogTools() {
  std::u16string ignored;
  // Runs without a StagingScope, so these copies are never noted for removal, and their error text
  // is discarded.
  for (const char16_t* key : {u"DriverlogViewer", u"DriverlogINI"}) {
    const std::u16string v = ReadSetupString(u"COMMON", key, u"0", 512);
    if (IsSet(v)) CopyDriverFile(v, kDestDriverLog, 0, &ignored);
  }
}

// Lists only the top-level .cab files of the driver cache's architecture folder; the list is empty
// when the folder or the files are missing.
std::vector<std::u16string> CPrinterFileManager::ListDriverCacheCabs() {
  std::vector<std::u16string> out;
  const std::u16string folder =
      GetWindowsDir() + (IsWow64() ? u"\\Driver Cache\\AMD64\\" : u"\\Driver Cache\\i386\\");
  WIN32_FIND_DATAW f{};
  HANDLE h = FindFirstFileW((folder + u"*.cab").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    if ((f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) out.push_back(folder + f.cFileName);
  } while (FindNextFileW(h, &f));
  FindClose(h);
  return out;
}

bool CPrinterFileManager::ExtractFilesFromCAB() {
  const std::vector<std::u16string> cabs = ListDriverCacheCabs();
  bool result = false;
  // Every cabinet is iterated, but only the last one's result is returned; an empty list gives
  // false.
  for (std::size_t i = 0; i < cabs.size(); ++i) {
    result = SetupIterateCabinetW(cabs[i].c_str(), 0, CabinetCallback, nullptr) != FALSE;
    GetSetupLogger().Trace(u"i:%d+++++++++++CABFilePath:%s++++++++ret:%d", static_cast<int>(i), cabs[i].c_str(),
                           result ? 1 : 0);
  }
  return result;  // the last cabinet's
}

}  // namespace setup
