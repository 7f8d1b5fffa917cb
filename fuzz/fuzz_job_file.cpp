// kovprint's outside input: job INI text and the BMP files it names. The
// first byte chooses which reader gets the rest; either may only answer a
// JobError, never crash or read outside its input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (data[0] & 1) {
      static const std::string path = "/tmp/fuzz_job_file_" + std::to_string(::getpid()) + ".bmp";
      FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr) return 0;
      std::fwrite(rest.data(), 1, rest.size(), f);
      std::fclose(f);
      kovhost::SourceImage image = kovhost::LoadBmp(path, "fuzz");
      kovhost::PageSpec page;
      page.hasImage = true;
      page.image = image;
      for (uint16_t depth : {1, 8, 24}) kovhost::MakeBand(page, 64, 48, depth);
    } else {
      kovhost::ParseJobText(rest, "fuzz.ini", "/nonexistent-fuzz-folder");
    }
  } catch (const kovhost::JobError&) {
  }
  return 0;
}
