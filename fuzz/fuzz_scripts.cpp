// Arbitrary text through the script readers of kovui (sheet sessions) and
// kovsetup (wizard runs), in memory: a script is read or refused with a
// reason, never a crash, a hang or an overrun. The first byte picks the
// reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/setup/kovsetup_wizard.h"
#include "host/sheets/sheet_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 64 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    std::string error;
    const bool ok = kovhost::CheckWizardScript(text, &error);
    if (ok == !error.empty()) std::abort();  // a refusal says why, an acceptance nothing
  } else {
    try {
      kovhost::CheckSheetScript(text, "fuzz.ini");
    } catch (const kovhost::ScriptError& e) {
      if (std::string(e.what()).rfind("fuzz.ini", 0) != 0) std::abort();  // names the script
    }
  }
  return 0;
}
