// kovmachine: shows what a simulated machine holds.
//
//   kovmachine --root DIR list printers|drivers|ports|monitors|forms|jobs|launches
//
// One item a line, fields separated by tabs. Exit codes: 0 done; 1 usage;
// 2 the root is not a machine folder.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/machine_lists.h"

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitRoot = 2;

void Usage() {
  std::string lists;
  for (const std::string& name : kovhost::MachineListNames())
    lists += (lists.empty() ? "" : "|") + name;
  std::fprintf(stderr, "usage: kovmachine --root DIR list %s\n", lists.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string root, list;
  bool listing = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (arg == "list" && i + 1 < argc && !listing) {
      listing = true;
      list = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      Usage();
      return 0;
    } else {
      std::fprintf(stderr, "kovmachine: unexpected argument '%s'\n", arg.c_str());
      Usage();
      return kExitUsage;
    }
  }
  if (root.empty() || !listing) {
    Usage();
    return kExitUsage;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    std::fprintf(stderr, "kovmachine: %s: no such machine folder\n", root.c_str());
    return kExitRoot;
  }
  setenv("KOV_ROOT", std::filesystem::absolute(root).string().c_str(), 1);
  std::vector<std::string> lines;
  if (!kovhost::MachineList(list, &lines)) {
    std::fprintf(stderr, "kovmachine: unknown list '%s'\n", list.c_str());
    Usage();
    return kExitUsage;
  }
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}
