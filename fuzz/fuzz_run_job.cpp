// Whole jobs through kovprint's path: a job text read by ParseJobText (from
// memory, as ParseJobFile reads a file's) and printed by RunJob through the
// built plug-in on a machine root made once, its [Settings] applied through
// the printer core (the number conversions and the byte-text escapes), a
// custom command sent from a file, a page image and a text run. The input is
// cut at 0xFF 0xFE pairs into: the [Settings] lines, the custom-command
// file's bytes, the page image's bytes (no image when empty) and the text
// run's line ("x,y,height,face,text"). The first byte picks KOVZ or KOVA.
// The one end-to-end target; the readers have their own targets.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "host/print/job.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/kernel/machine.h"

namespace {

std::vector<std::string> Parts(std::string_view input, size_t count) {
  std::vector<std::string> parts;
  while (parts.size() + 1 < count) {
    const size_t cut = input.find("\xFF\xFE");
    if (cut == std::string_view::npos) break;
    parts.emplace_back(input.substr(0, cut));
    input.remove_prefix(cut + 2);
  }
  parts.emplace_back(input);
  parts.resize(count);
  return parts;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return true;
}

}  // namespace

// libFuzzer keeps the coverage counters of every library loaded into the
// process; one unloaded after a job would leave them pointing at unmapped
// memory. So nothing is unloaded here, as in a spooler process that keeps
// its drivers loaded: FreeLibrary's dlclose is a no-op in this program.
extern "C" int dlclose(void*) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // A folder of this process alone (a name it could guess may be a planted
  // link), gone as the process ends.
  static kov::TemporaryFolderRemoval removal;
  static const std::string dir = removal.folder = kov::MakeTemporaryFolder("fuzz_run_job");
  static const bool made = !dir.empty() && std::system(("mkdir -p '" + dir + "/root'").c_str()) == 0;
  if (!made) return 0;
  const std::vector<std::string> parts =
      Parts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 4);
  if (!WriteFile(dir + "/command.bin", parts[1])) return 0;
  std::string job = std::string("[Printer]\nDriver=") +
                    ((data[0] & 1) ? "TLX-R102(KOVA)" : "TLX-R102(KOVZ)") +
                    "\n[Document]\nResolution=203\nPaperWidthMm=10\nPaperLengthMm=8\n"
                    "[Settings]\nPIDX_bDocStart=1\nPIDX_cDocStartCommand=" + dir +
                    "/command.bin\n" + parts[0] + "\n[Page1]\n";
  if (!parts[2].empty()) {
    if (!WriteFile(dir + "/page.bmp", parts[2])) return 0;
    job += "Image=page.bmp\n";
  }
  if (!parts[3].empty()) job += "Text1=" + parts[3] + "\n";
  try {
    const std::string file = dir + "/job.ini";
    const kovhost::JobContents contents = kovhost::ParseJobText(kovhost::DecodeJobText(job, file), file, dir);
    kovhost::RunOptions options;
    options.runtimeDir = KOV_RUNTIME_DIR;
    options.machineRoot = dir + "/root";
    kovhost::RunJob(contents, options);
  } catch (const std::exception&) {
    // A job the host refuses (JobError) or cannot run ends here.
  }
  return 0;
}
