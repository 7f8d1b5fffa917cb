// The plug-in side of the halftone window tests: machine, printer "P" of a
// KOVZ model with the image library in its driver folder, and a bound COemUI
// (halftone_side.cpp alone includes the COM object's header).
#pragma once

#include <memory>
#include <string>

class COemUI;
class CPrinter;

namespace halftone_test {

struct PluginSide;

class HalftoneSide {
 public:
  // withLibrary false: no image library in the driver folder; coreHelper
  // true: Unidrv's core helper published before the sheet is bound.
  explicit HalftoneSide(int language = 1, bool withLibrary = true, bool coreHelper = false);
  ~HalftoneSide();
  COemUI* Owner() const;
  CPrinter* Printer() const;
  void SetLanguage(int language);
  // The core helper's current option of a GPD feature.
  std::string CoreOption(const std::string& feature) const;

 private:
  std::unique_ptr<PluginSide> m_side;
};

}  // namespace halftone_test
