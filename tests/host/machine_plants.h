// What the store tests plant on a machine and how they read it back: the
// kinds of trouble that can stand where a file or folder of the machine
// should be, what stands at a path, every file under a folder with a digest
// of what it holds, and the machines the commands start from.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "tests/host/host_commands.h"
#include "tests/host/kept_machine.h"

namespace host_test {

namespace plants {

namespace fs = std::filesystem;

// Each plant: at the name, "outside" a folder beside the machine root that
// no command may reach, "was" what stood at the name (moved aside), which a
// folder link out takes along.
inline void Fifo(const fs::path& f, const fs::path&, const fs::path&) { ::mkfifo(f.c_str(), 0600); }
inline void ZeroLink(const fs::path& f, const fs::path&, const fs::path&) { fs::create_symlink("/dev/zero", f); }
inline void LinkOut(const fs::path& f, const fs::path& outside, const fs::path&) {
  fs::create_symlink(outside / "kept.txt", f);
}
inline void Dangling(const fs::path& f, const fs::path& outside, const fs::path&) {
  fs::create_symlink(outside / "missing", f);
}
inline void Folder(const fs::path& f, const fs::path&, const fs::path&) { fs::create_directory(f); }
inline void File(const fs::path& f, const fs::path&, const fs::path&) {
  std::ofstream(f, std::ios::binary) << "A FILE";
}
// A file or folder its user cannot read: planted readable, its mode taken
// away once the machine is that user's (the command runs as that user:
// permission bits stop no reader running as root).
inline void Unreadable(const fs::path& f, const fs::path&, const fs::path&) {
  std::ofstream(f, std::ios::binary) << "UNREADABLE";
}
inline void UnreadableFolder(const fs::path& f, const fs::path&, const fs::path&) { fs::create_directory(f); }
// The folder moved out of the machine with what it holds, a link to it in
// its place.
inline void FolderOut(const fs::path& f, const fs::path& outside, const fs::path& was) {
  std::error_code ec;
  fs::create_directories(outside / "moved", ec);
  if (fs::is_directory(fs::symlink_status(was, ec))) fs::copy(was, outside / "moved", fs::copy_options::recursive, ec);
  fs::create_directory_symlink(outside / "moved", f);
}

}  // namespace plants

// What stands at a path, to see that a planted file is left as it was.
inline std::string Standing(const std::filesystem::path& p) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (fs::is_symlink(st)) return "link to " + fs::read_symlink(p, ec).string();
  if (fs::is_fifo(st)) return "FIFO";
  if (fs::is_directory(st)) return fs::is_empty(p, ec) ? "empty folder" : "folder with files";
  if (fs::is_regular_file(st)) return "file of " + std::to_string(fs::file_size(p, ec)) + " bytes";
  return "nothing";
}

// Every name under a folder (relative to it) with what stands there and, for
// a regular file, a digest of what it holds (a folder is "folder": what it
// holds is listed by its own names); links are not followed.
inline std::map<std::string, std::string> Contents(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> all;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const bool link = it->is_symlink(ec);
    std::string what = !link && it->is_directory(ec) ? "folder" : Standing(it->path());
    if (!link && it->is_regular_file(ec)) what += " " + std::to_string(std::hash<std::string>{}(ReadFile(it->path())));
    all[it->path().lexically_relative(folder).string()] = what;
  }
  return all;
}

// The same as one text, a line a name.
inline std::string Inventory(const std::filesystem::path& folder) {
  std::string all;
  for (const auto& [name, what] : Contents(folder)) all += name + " " + what + "\n";
  return all;
}

// The machines the commands start from. MakeMachine: as the README makes
// it (a printer installed on a TCP/IP port and printed to, a setting
// changed), a USB printer plugged, a print of a job naming its driver
// (withJob), the scripts of a settings import and export, and a settings
// file exported to import. MakeUsbMachine: that machine with the USB
// printer installed too, for the uninstaller (without the job's own
// printer, whose driver would keep the files the installed one shares with
// it from the uninstaller).
inline void MakeMachine(const KeptMachine& m, bool withJob = true) {
  Outcome r = m.Run(kKovmachine, "init --arch 9");
  ASSERT_EQ(r.code, 0) << r.err;
  r = m.Run(kKovsetup, "--install \"TLX-R102(KOVZ)\" --port TUIP_lab --ip 192.0.2.15 --default -o " + m.path +
                           "/setup.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  r = m.Run(kKovui, "--printer \"TLX-R102(KOVZ)(E)\" --set PIDX_iCopies=7");
  ASSERT_EQ(r.code, 0) << r.err;
  r = m.Run(kKovmachine, "usb add --model TLX-R102 --lang KOVZ --dpi 203");
  ASSERT_EQ(r.code, 0) << r.err;
  // Another model than the installed printer's, so the job's own driver
  // leaves the installed one as the installer made it.
  m.File("job.ini", "[Printer]\nDriver=TLX-R112(203DPI)(KOVZ)\n[Document]\nPaperWidthMm=50\nPaperLengthMm=30\n"
                    "[Page1]\nText1=10,10,40,#CODE128,OK123\n");
  m.File("printer_job.ini", "[Document]\nPaperWidthMm=50\nPaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,HELLO\n");
  m.File("import.ini", "[Printer]\nName=TLX-R102(KOVZ)(E)\n[Sheet]\nKind=document\nLanguage=en\n"
                       "[Step1]\ntab=Import/Export\n[Step2]\nanswer=IDOK\n[Step3]\nfile=C:\\Users\\Public\\a.drvs\n"
                       "[Step4]\nclick=IDC_IMPORT_BUTTON_IMPORT\n[Step5]\nok\n");
  m.File("export.ini", "[Printer]\nName=TLX-R102(KOVZ)(E)\n[Sheet]\nKind=document\nLanguage=en\n"
                       "[Step1]\ntab=Import/Export\n[Step2]\nfile=C:\\Users\\Public\\b\n"
                       "[Step3]\nclick=IDC_IMPORT_BUTTON_EXPORT\n[Step4]\nok\n");
  if (withJob) {
    r = m.Run(kKovprint, m.path + "/job.ini -o " + m.path + "/job.kovz");
    ASSERT_EQ(r.code, 0) << r.err;
  }
  r = m.Run(kKovprint, "--printer \"TLX-R102(KOVZ)(E)\" " + m.path + "/printer_job.ini");
  ASSERT_EQ(r.code, 0) << r.err;
  m.File("c/Users/Public/a.drvs", "");
}

inline void MakeUsbMachine(const KeptMachine& m) {
  ASSERT_NO_FATAL_FAILURE(MakeMachine(m, false));
  const Outcome r = m.Run(kKovsetup, "--install-usb -o " + m.path + "/setup3.txt");
  ASSERT_EQ(r.code, 0) << r.err;
}

}  // namespace host_test
