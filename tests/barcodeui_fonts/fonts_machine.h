// The fixture's machine, declared without the window engine's or the
// driver interface's headers so both kinds of file can include it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

class COemUI;
class CPrinter;

namespace fonts_test {

int& ChangedCount();
// A top-level window standing for the property sheet; it counts PSM_CHANGED.
HWND NewSheetWindow();
void ResetEngineForFixture();

// A printer "P" of the model with a defaulted, bound DEVMODE; the UI object
// is the pages' context. shell: the process is the shell; language: 1
// English, 0 Chinese.
class FontsFixture {
 public:
  explicit FontsFixture(const std::u16string& model = u"TLX-R102(KOVZ)", bool shell = true, int language = 1);
  ~FontsFixture();
  CPrinter* Printer() const;
  COemUI* Context() const;
  // The DEVMODE the pages edit in place (public part, then the private record).
  const std::vector<unsigned char>& DevModeImage() const;

  struct Machine;
  std::unique_ptr<Machine> machine;
  HWND sheet = nullptr;
};

}  // namespace fonts_test
