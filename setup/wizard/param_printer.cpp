// The parameter page's printer over the new printer's settings (the
// DEVMODE bound to the printer core, papers, forms and the write-back).
#include <memory>

#include "setup/engine/new_printer_settings.h"
#include "setup/wizard/param_config_page.h"

namespace setup {
namespace {

// Adapts CNewPrinterSettings to the IParamPrinter interface the parameter page uses, copying
// papers field by field between its StockInfo and the page's ParamPaper. Each call forwards to the
// one settings object, and the list calls rebuild that object's own vectors before copying them
// out, so the page and the settings work from the same lists. Forms given to SetKnownForms sit in
// m_vecForms when a later Stocks call runs AddModelStocks. Save copies every choice into the
// settings before its single write-back.
ParamPaper FromStock(const StockInfo& s) {
  return ParamPaper{s.paperName, s.width, s.height, s.left, s.top, s.right, s.bottom, s.paperID};
}
StockInfo ToStock(const ParamPaper& p) {
  StockInfo s;
  s.paperName = p.name;
  s.width = p.width;
  s.height = p.height;
  s.left = p.left;
  s.top = p.top;
  s.right = p.right;
  s.bottom = p.bottom;
  s.paperID = p.paperID;
  return s;
}
std::vector<ParamPaper> FromStocks(const std::vector<StockInfo>& list) {
  std::vector<ParamPaper> out;
  for (const StockInfo& s : list) out.push_back(FromStock(s));
  return out;
}

class SettingsPrinter : public IParamPrinter {
 public:
  SettingsPrinter(const std::u16string& model, const std::u16string& printer, const std::u16string& gpd)
      : m_settings(model, printer, gpd) {}
  bool InitDevmode() override { return m_settings.InitDevmode(); }
  DWORD ReadProperty(int id) override { return m_settings.ReadProperty(id); }
  // The list is replaced, not appended to, so forms from an earlier showing do not pile up.
  void SetKnownForms(const std::vector<ParamPaper>& forms) override {
    m_settings.m_vecForms.clear();
    for (const ParamPaper& f : forms) m_settings.m_vecForms.push_back(ToStock(f));
  }
  // Clearing first keeps papers from an earlier call out of the list the page receives.
  std::vector<ParamPaper> Stocks() override {
    m_settings.m_vecStocks.clear();
    m_settings.AddModelStocks();
    m_settings.GetStocksInfo(&m_settings.m_vecStocks);
    return FromStocks(m_settings.m_vecStocks);
  }
  ParamPaper DefaultStock() override {
    m_settings.SetDefStock();
    return FromStock(m_settings.m_CurPaper);
  }
  std::vector<ParamPaper> SpoolerForms() override {
    // Fills the same vector SetKnownForms writes, so the settings object sees the forms the page
    // is shown.
    m_settings.GetSpoolerForms(&m_settings.m_vecForms);
    return FromStocks(m_settings.m_vecForms);
  }
  std::u16string PortName() override { return m_settings.PortName(); }
  bool PackageMonitorIsNewer() override { return m_settings.PackageMonitorIsNewer(); }
  SaveOutcome Save(const ParamChoices& c) override {
    m_settings.m_CurPaper = ToStock(c.paper);
    // Stored option values are bit numbers or 255, all of which fit in a BYTE.
    m_settings.m_btPaperOutMode = static_cast<BYTE>(c.paperOutMode);
    m_settings.m_btMediaType = static_cast<BYTE>(c.mediaType);
    m_settings.m_btPaperType = static_cast<BYTE>(c.paperType);
    m_settings.m_nEnableTray = c.enableTray;
    // A failed write-back reports nothing written; otherwise PaperRefused tells a full write from
    // one where only the new paper was not made.
    if (!m_settings.SaveAllOption()) return SaveOutcome::kNothingWritten;
    return m_settings.PaperRefused() ? SaveOutcome::kPaperNotMade : SaveOutcome::kWritten;
  }

 private:
  CNewPrinterSettings m_settings;
};

}  // namespace

// The default factory: each call makes a new settings object bound to the given model, printer and
// GPD.
std::unique_ptr<IParamPrinter> OpenParamPrinter(const std::u16string& model, const std::u16string& printer,
                                                const std::u16string& gpd) {
  return std::make_unique<SettingsPrinter>(model, printer, gpd);
}

}  // namespace setup
