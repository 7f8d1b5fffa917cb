// kovprint's outside input, reader by reader: the first byte chooses
//   0: job INI text (ParseJobText);
//   1: a BMP file loaded by LoadBmp and placed by MakeBand on a page whose
//      size and image offset the next bytes give (images larger than the
//      page, offsets past any edge);
//   2: a job file read by ParseJobFile;
//   3: the byte text of a byte-buffer property's value ([Settings] and the
//      commands' property text), checked against a plain reading of its
//      escapes.
// Each reader may only answer a JobError, never crash or read outside its
// input. fuzz_run_job prints whole jobs.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/print/job.h"
#include "host/unidrv/store/property_text.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/kernel/machine.h"

namespace {

const std::string& TempFile(const char* suffix) {
  // A folder of this process alone (a name it could guess may be a planted
  // link), gone as the process ends; no folder: names that cannot be
  // written, so the input is skipped.
  static kov::TemporaryFolderRemoval removal;
  static const std::string folder = removal.folder = kov::MakeTemporaryFolder("fuzz_job_file");
  static std::string bmp = folder.empty() ? "" : folder + "/job.bmp", ini = folder.empty() ? "" : folder + "/job.ini";
  return suffix[0] == 'b' ? bmp : ini;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(c | 0x20);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string ReferenceUnescape(const std::string& t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '\\' || i + 1 == t.size()) {
      out += t[i];
    } else if (t[i + 1] == 'x' && i + 3 < t.size() && HexDigit(t[i + 2]) >= 0 &&
               HexDigit(t[i + 3]) >= 0) {
      out += static_cast<char>(HexDigit(t[i + 2]) * 16 + HexDigit(t[i + 3]));
      i += 3;
    } else {
      const char c = t[++i];
      out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
  }
  return out;
}

int32_t Signed16(const std::string& s, size_t at) {
  if (at + 2 > s.size()) return 0;
  return static_cast<int16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 4) {
      case 0:
        kovhost::ParseJobText(rest, "fuzz.ini", "/nonexistent-fuzz-folder");
        break;
      case 1: {
        // Page size 1..512 dots each way and the image offset, then the BMP.
        const int32_t width = 1 + (Signed16(rest, 0) & 511), height = 1 + (Signed16(rest, 2) & 511);
        kovhost::PageContents page;
        page.imageX = Signed16(rest, 4) % 1024;
        page.imageY = Signed16(rest, 6) % 1024;
        if (!WriteFile(TempFile("bmp"), rest.size() > 8 ? rest.substr(8) : std::string())) return 0;
        page.hasImage = true;
        page.image = kovhost::LoadBmp(TempFile("bmp"), "fuzz");
        for (uint16_t depth : {1, 8, 24}) kovhost::MakeBand(page, width, height, depth);
        break;
      }
      case 2:
        if (!WriteFile(TempFile("ini"), rest)) return 0;
        kovhost::ParseJobFile(TempFile("ini"));
        break;
      default:
        // kovprint's [Settings] reader and the commands' property text agree
        // with the reference, and escaping any bytes reads back unchanged.
        if (kovhost::UnescapeSettingBytes(rest) != ReferenceUnescape(rest)) std::abort();
        if (kovhost::UnescapeBytes(rest) != ReferenceUnescape(rest)) std::abort();
        if (kovhost::UnescapeBytes(kovhost::EscapeBytes(rest)) != rest) std::abort();
        break;
    }
  } catch (const kovhost::JobError&) {
  }
  return 0;
}
