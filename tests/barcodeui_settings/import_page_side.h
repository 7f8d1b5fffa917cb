// The plug-in side of the import page tests: machine, printer "P" and a
// bound COemUI with document page slots filled (import_page_side.cpp, which
// alone includes the COM object's header).
#pragma once

#include <memory>
#include <string>

class COemUI;
class CPrinter;

namespace import_test {

struct PluginSide;

class ImportSide {
 public:
  explicit ImportSide(const std::u16string& model);
  ~ImportSide();
  COemUI* Owner() const;
  CPrinter* Printer() const;
  std::string Host(const std::string& windowsPath) const;
  // The sheet's UI language (0 Chinese, 1 English; English when made).
  void SetLanguage(int language);

 private:
  std::unique_ptr<PluginSide> m_side;
};

}  // namespace import_test
