// The files a machine root keeps, as outside input: a printer's printer.ini
// and its two stored DEVMODE images, read back through GetPrinterW (levels 2,
// 8 and 9) and through the DEVMODE object's ReadPrivateDevMode of both
// languages, and machine.ini read by ReadMachineSettings. The input is cut
// into four parts at 0xFF 0xFE pairs: printer.ini, devmode.bin,
// devmode_user.bin, machine.ini.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/devmode/devmode_base.h"
#include "core/devmode/record_tables.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/spooler.h"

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

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Asks for the size, then reads into a buffer of exactly that size.
void ReadLevel(HANDLE printer, DWORD level) {
  DWORD needed = 0;
  GetPrinterW(printer, level, nullptr, 0, &needed);
  if (needed == 0 || needed > (1u << 24)) return;
  std::vector<BYTE> buffer(needed);
  GetPrinterW(printer, level, buffer.data(), needed, &needed);
}

template <class DevMode, class BarcodeFonts>
void ReadStoredRecord(HANDLE printer) {
  DevMode dm;
  dm.m_pBarCodeFont = new BarcodeFonts(&dm);
  dm.m_pCMDFont = new CCMDFontBase(&dm);
  dm.m_pImageProcess = new CImageProcessBase(&dm);
  dm.SetPrinterHandle(printer);
  std::vector<BYTE> record;
  dm.ReadPrivateDevMode(record);
  dm.SetPrinterHandle(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kov::TestMachineRoot machine;
  static const bool installed =
      kov::InstallTestDriver(kov::kEnvironmentX64, u"FUZZ(KOVZ)", {}) &&
      kov::AddTestPrinter(u"P", u"FUZZ(KOVZ)", u"USB001:", {});
  if (!installed) return 0;
  const std::vector<std::string> parts =
      Parts(std::string_view(reinterpret_cast<const char*>(data), size), 4);
  const std::string folder = machine.Path() + "/spool/printers/1";
  // The name comes first, so that most inputs still find the printer.
  Write(folder + "/printer.ini", "Name=P\n" + parts[0]);
  Write(folder + "/devmode.bin", parts[1]);
  Write(folder + "/devmode_user.bin", parts[2]);
  Write(machine.Path() + "/machine.ini", parts[3]);

  kov::ReadMachineSettings();
  std::u16string name = u"P";
  HANDLE printer = nullptr;
  if (OpenPrinterW(name.data(), &printer, nullptr) && printer != nullptr) {
    for (DWORD level : {2u, 8u, 9u}) ReadLevel(printer, level);
    ReadStoredRecord<CDevMode_KOVZ, CBarCodeFont_KOVZ>(printer);
    ReadStoredRecord<CDevMode_KOVA, CBarCodeFont_KOVA>(printer);
    ClosePrinter(printer);
  }
  return 0;
}
