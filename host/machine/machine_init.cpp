// kovmachine init: machine settings, the Windows folders, the spooler's
// built-in monitors and ports, the Unidrv core files in the driver store
// (newer systems) or in the driver cache's cabinet (Windows XP and Server
// 2003), and a running spooler.
#include "host/machine/machine_init.h"

#include "platform/base/strings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "host/print/output_file.h"
#include "platform/base/host_io.h"
#include "platform/kernel/files.h"
#include "platform/kernel/host_machine.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/sysinfo.h"
#include "platform/services/services.h"
#include "platform/spooler/ports.h"

namespace kovhost {

namespace {

// The Unidrv core files the installer takes from Windows.
constexpr const char* kUnidrvFiles[] = {"UNIDRV.DLL", "UNIDRVUI.DLL", "UNIDRV.HLP",
                                        "UNIRES.DLL", "STDNAMES.GPD", "TTFSUB.GPD"};

// A decimal number from low to high, else a wrong value naming the range.
unsigned long Number(const std::string& option, const std::string& value, unsigned long low = 0,
                     unsigned long high = 0xFFFFFFFFul) {
  const bool digits = !value.empty() && value.size() <= 10 && value.find_first_not_of("0123456789") == std::string::npos;
  const unsigned long long v = digits ? std::strtoull(value.c_str(), nullptr, 10) : 0;
  if (!digits || v < low || v > high)
    throw std::domain_error(option + " " + value + ": a number from " + std::to_string(low) + " to " +
                            std::to_string(high));
  return static_cast<unsigned long>(v);
}

void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, static_cast<uint16_t>(v));
  Put16(s, static_cast<uint16_t>(v >> 16));
}

}  // namespace

std::string StoredCabinet(const std::vector<std::pair<std::string, std::string>>& files) {
  constexpr std::size_t kHeader = 36, kFolder = 8, kBlock = 32768;
  std::string stream;  // the folder's data, every file after the other
  std::string entries;
  for (const auto& [name, content] : files) {
    Put32(entries, static_cast<uint32_t>(content.size()));
    Put32(entries, static_cast<uint32_t>(stream.size()));
    Put16(entries, 0);                            // folder 0
    Put16(entries, (2020 - 1980) << 9 | 1 << 5 | 1);  // 2020-01-01
    Put16(entries, 0);
    Put16(entries, 0x20);  // archive
    entries += name;
    entries += '\0';
    stream += content;
  }
  const std::size_t blocks = (stream.size() + kBlock - 1) / kBlock;
  const std::size_t dataStart = kHeader + kFolder + entries.size();
  const std::size_t total = dataStart + blocks * 8 + stream.size();
  std::string cab = "MSCF";
  Put32(cab, 0);
  Put32(cab, static_cast<uint32_t>(total));
  Put32(cab, 0);
  Put32(cab, static_cast<uint32_t>(kHeader + kFolder));  // first file entry
  Put32(cab, 0);
  cab += '\x03';  // version 1.3
  cab += '\x01';
  Put16(cab, 1);  // folders
  Put16(cab, static_cast<uint16_t>(files.size()));
  Put16(cab, 0);  // flags
  Put16(cab, 0);  // set id
  Put16(cab, 0);  // cabinet index
  Put32(cab, static_cast<uint32_t>(dataStart));
  Put16(cab, static_cast<uint16_t>(blocks));
  Put16(cab, 0);  // stored, no compression
  cab += entries;
  for (std::size_t at = 0; at < stream.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, stream.size() - at);
    Put32(cab, 0);  // no checksum
    Put16(cab, static_cast<uint16_t>(n));
    Put16(cab, static_cast<uint16_t>(n));
    cab.append(stream, at, n);
  }
  return cab;
}

InitOptions ReadInitOptions(const std::vector<std::string>& args) {
  InitOptions init;
  kov::MachineSettings& s = init.settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& o = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw std::invalid_argument(o + " needs a value");
      return args[++i];
    };
    if (o == "--arch") {
      // The processors the system is built for: 32-bit x86, Itanium, x64.
      const std::string v = value();
      const bool known = v == "0" || v == "6" || v == "9";
      if (!known) throw std::domain_error("--arch " + v + ": 0 (x86), 6 (Itanium) or 9 (x64)");
      const unsigned long arch = Number(o, v);
      s.processorArchitecture = static_cast<WORD>(arch);
    }
    else if (o == "--wow64") s.wow64 = Number(o, value(), 0, 1) != 0;
    else if (o == "--lang") s.defaultLangId = static_cast<LANGID>(Number(o, value(), 1, 0xFFFF));
    else if (o == "--acp") {
      // The ANSI code page narrow texts convert with (936 on a Chinese system).
      const std::string v = value();
      const unsigned long codePage = Number(o, v, 1, 0xFFFF);
      if (codePage > 0xFFFF || codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP ||
          !IsValidCodePage(static_cast<UINT>(codePage)))
        throw std::domain_error("--acp " + v + ": 65001 (UTF-8), 936 (Chinese), 1252 (Western) or another code "
                                    "page iconv converts");
      s.ansiCodePage = static_cast<UINT>(codePage);
    }
    else if (o == "--build") s.buildNumber = static_cast<DWORD>(Number(o, value()));
    else if (o == "--product") s.productType = static_cast<BYTE>(Number(o, value(), 1, 3));
    else if (o == "--os") {
      const std::string v = value();
      const std::size_t dot = v.find('.');
      if (dot == std::string::npos) throw std::domain_error("--os " + v + ": give MAJOR.MINOR");
      s.majorVersion = static_cast<DWORD>(Number(o, v.substr(0, dot)));
      s.minorVersion = static_cast<DWORD>(Number(o, v.substr(dot + 1)));
    } else if (o == "--spooler-start-delay") init.spooler.startDelayMs = static_cast<DWORD>(Number(o, value()));
    else if (o == "--spooler-never-starts") init.spooler.neverStarts = true;
    else if (o == "--spooler-stopped") init.stopped = true;
    else throw std::invalid_argument("unknown option " + o);
  }
  return init;
}

namespace {

// "cannot write PATH: why" of a write of the layer that failed with error
// (the errno it left, taken before anything else could change it).
[[noreturn]] void CannotWrite(const std::string& hostPath, int error) {
  std::string why = kov::detail::LastWriteRefusal();
  if (why.empty()) why = std::strerror(error != 0 ? error : EIO);
  throw std::runtime_error("cannot write " + hostPath + ": " + why);
}

void MakeFolder(const std::string& windowsPath) {
  const std::string host = kov::HostPath(windowsPath);
  errno = 0;
  if (!kov::EnsureWindowsDirectory(windowsPath)) CannotWrite(host, errno);
}

}  // namespace

void MakeMachine(const InitOptions& init) {
  const kov::MachineSettings& s = init.settings;
  // Nothing below reads the settings this init chooses (the folders are
  // every machine's), so the settings file comes last: a folder an init
  // stopped in part-way has none, and is no machine.
  const bool wide = s.processorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                    s.processorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
  const std::string& win = s.windowsDirectory;
  // The folders every Windows has that the system's programs read or write:
  // the spooler's, the drivers' folder, the INF folder (where an uninstall
  // looks for the package's INF files), fonts, the common documents, temp,
  // the programs' folders; then the start menu's programs.
  std::vector<std::string> folders = {win + "\\system32\\spool\\drivers\\x64\\3",
                                      win + "\\system32\\spool\\drivers\\w32x86\\3",
                                      win + "\\system32\\spool\\printers",
                                      win + "\\system32\\drivers",
                                      win + "\\INF",
                                      win + "\\Fonts",
                                      s.commonDocuments, s.tempDirectory, s.programFiles};
  if (wide) folders.insert(folders.end(), {win + "\\SysWOW64", s.programFilesX86});
  for (const std::string& f : folders) MakeFolder(f);
  WCHAR programs[MAX_PATH] = {};
  errno = 0;
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS | CSIDL_FLAG_CREATE, nullptr, 0, programs)))
    CannotWrite(kov::MachineRoot() + "/c/ProgramData (the start menu's programs folder)", errno);

  auto put = [](const std::string& windowsPath, const std::string& content) {
    MakeFolder(windowsPath.substr(0, windowsPath.find_last_of('\\')));
    const std::string host = kov::HostPath(windowsPath);
    if (!kov::detail::WriteFileAtomic(host, content)) CannotWrite(host, errno);
  };
  if (s.majorVersion >= 6) {
    const std::string store = win + "\\System32\\DriverStore\\FileRepository\\" +
                              (wide ? "ntprint.inf_amd64_4fb3cd3d4fd2e9d3\\Amd64\\" : "ntprint.inf_x86_0ae5d3ad2ae58be0\\I386\\");
    for (const char* f : kUnidrvFiles) put(store + f, std::string("stand-in: Unidrv ") + f + "\n");
  } else {
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* f : kUnidrvFiles)
      files.emplace_back(kov::AsciiLower(f), std::string("stand-in: Unidrv ") + f + "\n");
    put(win + (wide ? "\\Driver Cache\\AMD64\\driver.cab" : "\\Driver Cache\\i386\\driver.cab"), StoredCabinet(files));
  }
  const std::string root = kov::MachineRoot();
  errno = 0;
  if (!kov::SetServiceSettings(kov::kSpoolerService, init.spooler)) CannotWrite(root + "/services", errno);
  errno = 0;
  kov::EnsureSpoolerBasics();
  const int basics = errno;
  // Its writes say nothing of themselves: the built-in ports are there, or
  // the hive was not written.
  if (kov::PortMonitorOf(u"LPT1:").empty()) CannotWrite(root + "/registry", basics);
  errno = 0;
  if (!kov::SetServiceState(kov::kSpoolerService,
                            init.stopped || init.spooler.neverStarts ? SERVICE_STOPPED : SERVICE_RUNNING))
    CannotWrite(root + "/services", errno);
  errno = 0;
  if (!kov::WriteMachineSettings(s)) CannotWrite(root + "/machine.ini", errno);
}

void InitMachine(const std::vector<std::string>& args) { MakeMachine(ReadInitOptions(args)); }

int RefuseUnlessMachine(const char* program, const std::string& root) {
  if (kov::host::IsMachineFolder(root)) {
    KeepOutputsOutOf(root);
    SayChangesOf(root);
    return 0;
  }
  std::fprintf(stderr, "%s: %s: not a machine folder (make one with kovmachine --root %s init)\n", program,
               root.c_str(), root.c_str());
  return kExitNotAMachine;
}

}  // namespace kovhost
