// Wizard page 4: the new printer's default paper and options on a property
// grid (id 1002) in up to three groups: the paper (name, width, length and
// the four margins), the advanced options (operation mode, media type, paper
// type; each shown by its key in the model's setup.ini section), and the
// status monitor. The values come from the printer (IParamPrinter); Finish
// and "install next" write the choices back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/property/pidx.h"
#include "platform/mfc/property_grid.h"
#include "setup/wizard/param_rules.h"
#include "setup/wizard/wizard_common.h"

namespace setup {

// A paper as the page shows it; sizes in 0.1 mm, -1 not given.
struct ParamPaper {
  std::u16string name;
  int32_t width = -1;
  int32_t height = -1;
  int32_t left = -1;
  int32_t top = -1;
  int32_t right = -1;
  int32_t bottom = -1;
  uint16_t paperID = 0;
};

// What the user chose on the page.
struct ParamChoices {
  ParamPaper paper;
  int paperOutMode = 255;
  int mediaType = 255;
  int paperType = 255;
  int enableTray = 0;
};

// What a write-back did: nothing (no printer bound), all of it, or all but
// the new paper, which the spooler would not make (the printer keeps the
// paper it had).
enum class SaveOutcome { kNothingWritten, kWritten, kPaperNotMade };

// The new printer behind the page: its DEVMODE bound to the printer core,
// its papers and the spooler's forms, and the final write-back.
class IParamPrinter {
 public:
  virtual ~IParamPrinter() = default;
  // Opens the printer and binds its per-user DEVMODE; false when it cannot.
  virtual bool InitDevmode() = 0;
  // A property of the bound DEVMODE (a zeroed 32-bit value).
  virtual DWORD ReadProperty(int id) = 0;
  // The spooler's forms as the page read them on its last showing (none on
  // the first): the model's numbered papers are checked against them.
  virtual void SetKnownForms(const std::vector<ParamPaper>& /*forms*/) {}
  // Makes the forms of the model's papers, then answers the printer's paper list.
  virtual std::vector<ParamPaper> Stocks() = 0;
  // The initial paper (from the model's data file and the package's keys).
  virtual ParamPaper DefaultStock() = 0;
  virtual std::vector<ParamPaper> SpoolerForms() = 0;
  virtual std::u16string PortName() = 0;
  // The package's status monitor is newer than the installed one.
  virtual bool PackageMonitorIsNewer() = 0;
  // Writes the choices into the printer and lets it go.
  virtual SaveOutcome Save(const ParamChoices& choices) = 0;
};
using ParamPrinterFactory = std::function<std::unique_ptr<IParamPrinter>(
    const std::u16string& model, const std::u16string& printer, const std::u16string& gpd)>;
// The printers the page opens (tests give their own).
void SetParamPrinterFactory(ParamPrinterFactory factory);
// The installed printer's settings (the default factory).
std::unique_ptr<IParamPrinter> OpenParamPrinter(const std::u16string& model, const std::u16string& printer,
                                                const std::u16string& gpd);

// Row ids (the rows' user data).
enum ParamRow : int {
  kRowFormName = 1,
  kRowLength = 2,
  kRowWidth = 3,
  kRowLeft = 4,
  kRowRight = 5,
  kRowTop = 6,
  kRowBottom = 7,
  kRowPaperOutMode = 8,
  kRowMediaType = 9,
  kRowPaperType = 10,
  kRowTray = 11,
};

// Property ids the page reads through the printer core (the core's own
// numbers, under the page's names).
constexpr int kPropOperationMode = PIDX_bOperationMode;
constexpr int kPropThermal = PIDX_bThermal;
constexpr int kPropPaperType = PIDX_bPaperType;
constexpr int kPropThermalMask = PIDX_bThermalMask;
constexpr int kPropPaperTypeMask = PIDX_bPaperTypeMask;
constexpr int kPropCommandSet = PIDX_bCommandSet;
constexpr int kPropMaxLength = PIDX_iMaxPaperLength;
constexpr int kPropMaxWidth = PIDX_iMaxPaperWidth;
constexpr int kPropMinLength = PIDX_iMinPaperLength;
constexpr int kPropMinWidth = PIDX_iMinPaperWidth;
constexpr int kPropOperationModeMask = PIDX_dwOperationModeMask;

class CParamConfig : public mfc::CPropertyPage {
 public:
  CParamConfig();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnQuerySiblings(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) override;

  // The automatic installation's printer.
  void SetPrinterInfo(const std::u16string& printer, const std::u16string& gpd, const std::u16string& model);
  // Writes the page's choices into the new printer and lets it go. A new
  // paper whose margins leave nothing to print on is refused with a message
  // and nothing is written: false, the page stays. A paper the spooler would
  // not make is named in a message.
  bool SaveAllOption();
  // Builds the grid from the printer (each showing with an install behind it).
  void InitPropertyGrid();
  // The grid's notification after the user changed a row.
  LRESULT OnPropertyChanged(mfc::CMFCPropertyGridProperty* row);

  const std::u16string& PrinterName() const { return m_printerName; }
  const std::u16string& GpdName() const { return m_gpdName; }
  bool Installed() const { return m_initGrid; }
  mfc::CMFCPropertyGridCtrl& Grid() { return m_grid; }
  const ParamChoices& Choices() const { return m_choices; }

 private:
  std::u16string Text(const std::u16string& key) const { return m_texts.Read(key.c_str()); }
  void InitPaperGroup();
  void InitAdvanceGroup();
  void InitOtherGroup();
  mfc::CMFCPropertyGridProperty* Row(int id) const { return m_grid.FindItemByData(static_cast<DWORD_PTR>(id)); }
  void SetDimensionsEditable(bool sizes, bool margins);
  int32_t RowInt(int id) const;
  void SetRowInt(int id, int32_t value);

  CMyString m_texts{u"Setup"};
  mfc::CMFCPropertyGridCtrl m_grid;
  HFONT m_font = nullptr;
  std::unique_ptr<IParamPrinter> m_printer;
  std::u16string m_printerName;
  std::u16string m_gpdName;
  std::u16string m_model;
  bool m_initGrid = false;
  int32_t m_minWidth = 0, m_maxWidth = 0, m_minLength = 0, m_maxLength = 0;
  int m_commandSet = 0;
  std::vector<ParamPaper> m_stocks;
  std::vector<ParamPaper> m_forms;
  std::vector<OptionEntry> m_paperOutModes, m_mediaTypes, m_paperTypes;
  std::vector<std::u16string> m_trayChoices;
  ParamChoices m_choices;
};

}  // namespace setup
