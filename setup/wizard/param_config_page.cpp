// The parameter page (see param_config_page.h).
#include "setup/wizard/param_config_page.h"

#include <algorithm>

#include "platform/base/strings.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_ui.h"
#include "setup/wizard/wizard_ids.h"

namespace setup {
namespace {

ParamPrinterFactory& Factory() {
  // Built on first use with OpenParamPrinter as the default. SetParamPrinterFactory replaces it.
  static auto* factory = new ParamPrinterFactory(&OpenParamPrinter);
  return *factory;
}

}  // namespace

void SetParamPrinterFactory(ParamPrinterFactory factory) { Factory() = std::move(factory); }

CParamConfig::CParamConfig() : mfc::CPropertyPage(IDD_PARAMCONFIG, WizardModule()) {}

BOOL CParamConfig::OnInitDialog() {
  if (mfc::CPropertySheet* sheet = GetSheet()) sheet->SetPageTitle(kPageParam, Text(u"ParamConfigCaption"));
  m_grid.SubclassDlgItem(IDC_PARAMGRID, m_hWnd);
  // 10 points at 96 pixels per inch: -(960/72) = -13 pixels. The font is deleted on WM_DESTROY.
  m_font = CreateFontW(-(10 * 96 / 72), 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, u"MS Shell Dlg");
  m_grid.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
  return TRUE;
}

BOOL CParamConfig::OnSetActive() {
  if (mfc::CPropertySheet* sheet = GetSheet()) {
    // Only Finish is enabled. Cancel is relabelled "InstallNext" and stays enabled, because
    // OnCancel on this page saves and starts another installation.
    sheet->SetWizardButtons(PSWIZB_FINISH);
    SetButtonLabels(sheet->GetSafeHwnd(), u"Back", nullptr, u"InstallNext", u"Help");
    SetWindowTextW(::GetDlgItem(sheet->GetSafeHwnd(), kIdFinish), Text(u"Finish").c_str());
    ::EnableWindow(::GetDlgItem(sheet->GetSafeHwnd(), IDCANCEL), TRUE);
  }
  // The grid is built only after a printer has been supplied, through SetPrinterInfo or a non-zero
  // kSiblingInstalled.
  if (m_initGrid) InitPropertyGrid();
  return TRUE;
}

LRESULT CParamConfig::OnQuerySiblings(WPARAM code, LPARAM lParam) {
  CSetupLogger& log = GetSetupLogger();
  // The model and GPD names arrive as pointers to std::u16string, the printer name as a char16_t
  // string. A null lParam leaves these untouched.
  if (code == kSiblingModelName && lParam) {
    m_model = *reinterpret_cast<const std::u16string*>(lParam);
    log.Trace(u"Param Config--- PrinterName:%s", m_model.c_str());
  } else if (code == kSiblingPrinterName && lParam) {
    m_printerName = reinterpret_cast<const char16_t*>(lParam);
    log.Trace(u"Param Config---Setup Finish PrinterName:%s", m_printerName.c_str());
  } else if (code == kSiblingInstalled) {
    m_initGrid = lParam != 0;
  } else if (code == kSiblingGpdName && lParam) {
    m_gpdName = *reinterpret_cast<const std::u16string*>(lParam);
    log.Trace(u"Param Config---Setup Finish mGPDFileName:%s", m_gpdName.c_str());
  }
  return 0;
}

void CParamConfig::SetPrinterInfo(const std::u16string& printer, const std::u16string& gpd,
                                  const std::u16string& model) {
  m_printerName = printer;
  GetSetupLogger().Trace(u"Param Config---SetPrinterInfo--Setup Finish PrinterName:%s", printer.c_str());
  m_gpdName = gpd;
  GetSetupLogger().Trace(u"Param Config---SetPrinterInfo--Setup Finish mGPDFileName:%s", gpd.c_str());
  // m_initGrid makes the next activation of this page build the grid for this printer.
  m_initGrid = true;
  m_model = model;
}

LRESULT CParamConfig::OnMessage(UINT msg, WPARAM, LPARAM lParam, bool* handled) {
  // Property grid change notifications go to OnPropertyChanged and count as handled.
  if (msg == mfc::PropertyChangedMessage()) {
    *handled = true;
    return OnPropertyChanged(reinterpret_cast<mfc::CMFCPropertyGridProperty*>(lParam));
  }
  // On WM_DESTROY the font is released, but the message stays unhandled so the default destruction
  // still runs.
  if (msg == WM_DESTROY && m_font) {
    DeleteObject(m_font);
    m_font = nullptr;
  }
  *handled = false;
  return 0;
}

void CParamConfig::InitPropertyGrid() {
  // Each showing opens the printer anew (the previous binding is let go).
  m_printer.reset();
  if (Factory()) m_printer = Factory()(m_model, m_printerName, m_gpdName);
  // Without a factory, without a printer, or when InitDevmode fails, the binding is dropped and a
  // message is shown. The grid is not rebuilt.
  if (m_printer == nullptr || !m_printer->InitDevmode()) {
    m_printer.reset();
    const std::u16string text = Text(u"InitDevmodeFailed");
    SetupMessageBox(GetSafeHwnd(), text, Text(u"Caption"), MB_ICONINFORMATION);
    GetSetupLogger().Error(u"CParamConfig::InitPropertyGrid---Failed:%s", text.c_str());
    return;
  }
  // The size limits are read once per binding and used by ClampSize when a width or length is
  // edited.
  m_minWidth = static_cast<int32_t>(m_printer->ReadProperty(kPropMinWidth));
  m_maxWidth = static_cast<int32_t>(m_printer->ReadProperty(kPropMaxWidth));
  m_minLength = static_cast<int32_t>(m_printer->ReadProperty(kPropMinLength));
  m_maxLength = static_cast<int32_t>(m_printer->ReadProperty(kPropMaxLength));
  m_grid.RemoveAll();
  m_grid.SetLeftColumnWidth(240);
  // The new binding knows the forms the page read on its last showing.
  m_printer->SetKnownForms(m_forms);
  InitPaperGroup();
  m_forms = m_printer->SpoolerForms();
  InitAdvanceGroup();
  InitOtherGroup();
}

void CParamConfig::InitPaperGroup() {
  m_stocks = m_printer->Stocks();
  GetSetupLogger().Trace(u"CParamConfig::InitPaperGroup---nStocksCount:%d", static_cast<int>(m_stocks.size()));
  m_choices.paper = m_printer->DefaultStock();
  const ParamPaper& p = m_choices.paper;
  auto* group = new mfc::CMFCPropertyGridProperty(Text(u"Param_Paper"));
  auto* name = new mfc::CMFCPropertyGridProperty(Text(u"Param_FormName"), mfc::PropertyValue::Text(p.name),
                                                 Text(u"Param_FormName_Info"), kRowFormName);
  std::vector<std::u16string> names;
  for (const ParamPaper& s : m_stocks)
    if (std::find(names.begin(), names.end(), s.name) == names.end()) names.push_back(s.name);
  for (const auto& n : names) name->AddOption(n);
  // The name can be typed, so a name not in the list becomes a new paper when saved.
  name->AllowEdit(true);
  group->AddSubItem(name);
  struct Dim {
    int id;
    const char16_t* label;
    const char16_t* info;
    int32_t value;
  } dims[] = {
      {kRowWidth, u"Param_FormWidth", u"Param_FormWidth_Info", p.width},
      {kRowLength, u"Param_FormHeight", u"Param_FormHeight_Info", p.height},
      {kRowLeft, u"Param_LeftMargin", u"Param_LeftMargin_Info", p.left},
      {kRowRight, u"Param_RightMargin", u"Param_RightMargin_Info", p.right},
      {kRowTop, u"Param_TopMargin", u"Param_TopMargin_Info", p.top},
      {kRowBottom, u"Param_BottomMargin", u"Param_BottomMargin_Info", p.bottom},
  };
  for (const Dim& d : dims) {
    auto* row = new mfc::CMFCPropertyGridProperty(Text(d.label), mfc::PropertyValue::Int(d.value), Text(d.info),
                                                  static_cast<DWORD_PTR>(d.id));
    row->AllowEdit(false);
    group->AddSubItem(row);
  }
  m_grid.AddProperty(group);
  m_grid.SetCurSel(name);
  // A user-defined paper starts with width and length editable and margins read-only. Other papers
  // start with every dimension read-only.
  if (p.name == kUserDefinedPaperName) SetDimensionsEditable(true, false);
}

void CParamConfig::InitAdvanceGroup() {
  const uint32_t modeMask = m_printer->ReadProperty(kPropOperationModeMask);
  // Only the low byte of each stored value is kept.
  m_choices.paperOutMode = static_cast<int>(m_printer->ReadProperty(kPropOperationMode) & 0xFF);
  m_commandSet = static_cast<int>(m_printer->ReadProperty(kPropCommandSet) & 0xFF);
  const TextLookup lookup = [this](const std::u16string& key) { return Text(key); };
  m_paperOutModes = PaperOutEntries(lookup, m_commandSet);
  auto makeRow = [&](int id, const char16_t* label, const char16_t* info, const std::vector<OptionEntry>& entries,
                     uint32_t mask, int stored) {
    // The options offered come from the entries filtered by the printer's mask. The row shows the
    // text of the currently stored value.
    const std::vector<OfferedOption> offered = OfferedOptions(entries, mask);
    auto* row = new mfc::CMFCPropertyGridProperty(Text(label), mfc::PropertyValue::Text(OptionTextOf(offered, stored)),
                                                  Text(info), static_cast<DWORD_PTR>(id));
    for (const OfferedOption& o : offered) row->AddOption(o.text);
    row->AllowEdit(false);
    return row;
  };
  auto* modeRow = makeRow(kRowPaperOutMode, u"Param_PaperOutMode", u"Param_PaperOutMode_Info", m_paperOutModes,
                          modeMask, m_choices.paperOutMode);
  const uint32_t thermalMask = m_printer->ReadProperty(kPropThermalMask);
  m_choices.mediaType = static_cast<int>(m_printer->ReadProperty(kPropThermal) & 0xFF);
  m_mediaTypes = MediaTypeEntries(lookup);
  auto* mediaRow = makeRow(kRowMediaType, u"Param_MediaType", u"Param_MediaType_Info", m_mediaTypes, thermalMask,
                           m_choices.mediaType);
  const uint32_t paperTypeMask = m_printer->ReadProperty(kPropPaperTypeMask);
  m_choices.paperType = static_cast<int>(m_printer->ReadProperty(kPropPaperType) & 0xFF);
  m_paperTypes = PaperTypeEntries(lookup);
  auto* typeRow = makeRow(kRowPaperType, u"Param_PaperType", u"Param_PaperType_Info", m_paperTypes, paperTypeMask,
                          m_choices.paperType);
  // Each advanced row is shown only when the model's setting for it is 1.
  const UINT showMode = ReadSetupInt(m_model.c_str(), u"PaperOutMode", 0);
  const UINT showMedia = ReadSetupInt(m_model.c_str(), u"MediaType", 0);
  const UINT showType = ReadSetupInt(m_model.c_str(), u"PaperType", 0);
  auto* group = new mfc::CMFCPropertyGridProperty(Text(u"Param_Advance"));
  // A row the group does not take is dropped with it.
  std::unique_ptr<mfc::CMFCPropertyGridProperty> keepMode(modeRow), keepMedia(mediaRow), keepType(typeRow);
  if (showMode == 1) group->AddSubItem(keepMode.release());
  if (showMedia == 1) group->AddSubItem(keepMedia.release());
  if (showType == 1) group->AddSubItem(keepType.release());
  // The group is added when any of the three settings is non-zero, otherwise it is deleted.
  if (showMode != 0 || showMedia != 0 || showType != 0)
    m_grid.AddProperty(group);
  else
    delete group;
}

void CParamConfig::InitOtherGroup() {
  m_choices.enableTray = static_cast<int>(ReadSetupInt(m_model.c_str(), u"EnableTray", 0));
  m_trayChoices = {Text(u"Tray_Uninstall"), Text(u"Tray_Install")};
  auto* row = new mfc::CMFCPropertyGridProperty(Text(u"Param_InstallTray"), mfc::PropertyValue::Text(u""),
                                                Text(u"Param_InstallTray_Info"), kRowTray);
  for (const auto& c : m_trayChoices) row->AddOption(c);
  row->AllowEdit(false);
  const UINT ports = ReadSetupInt(m_model.c_str(), u"SupportLMonitorPort", 0);
  const std::u16string port = m_printer->PortName();
  // The tray row is enabled for a "TUUSBC_" port with bit 8 of SupportLMonitorPort, or a "USB_"
  // port with bit 16. With ports = 8 and port "USB_001" it stays disabled.
  const bool enabled = (port.find(u"TUUSBC_") != std::u16string::npos && (ports & 8)) ||
                       (port.find(u"USB_") != std::u16string::npos && (ports & 16));
  row->Enable(enabled);
  // A disabled row or a value other than 0 or 1 falls back to 0, which keeps the index into
  // m_trayChoices in range.
  if (!enabled || m_choices.enableTray < 0 || m_choices.enableTray > 1) m_choices.enableTray = 0;
  row->SetValue(mfc::PropertyValue::Text(m_trayChoices[static_cast<std::size_t>(m_choices.enableTray)]));
  // The tray row is shown only when the package's monitor is newer, else it is deleted.
  // m_choices.enableTray keeps the value chosen above.
  if (m_printer->PackageMonitorIsNewer()) {
    auto* group = new mfc::CMFCPropertyGridProperty(Text(u"Param_Other"));
    group->AddSubItem(row);
    m_grid.AddProperty(group);
  } else {
    delete row;
    GetSetupLogger().Trace(u"InitOtherGroup:: hide tray");
  }
}

void CParamConfig::SetDimensionsEditable(bool sizes, bool margins) {
  for (int id : {kRowLength, kRowWidth})
    if (auto* r = Row(id)) r->AllowEdit(sizes);
  for (int id : {kRowLeft, kRowRight, kRowTop, kRowBottom})
    if (auto* r = Row(id)) r->AllowEdit(margins);
}

int32_t CParamConfig::RowInt(int id) const {
  auto* r = Row(id);
  // A missing row reads as 0.
  return r ? static_cast<int32_t>(r->GetValue().number) : 0;
}

void CParamConfig::SetRowInt(int id, int32_t value) {
  if (auto* r = Row(id)) r->SetValue(mfc::PropertyValue::Int(value));
}

LRESULT CParamConfig::OnPropertyChanged(mfc::CMFCPropertyGridProperty* row) {
  if (row == nullptr) return 0;
  ParamPaper& paper = m_choices.paper;
  // Rows are told apart by the id stored as their data when they were created.
  switch (static_cast<int>(row->GetData())) {
    case kRowFormName: {
      std::u16string name = row->GetValue().text;
      auto isForm = [&](const std::u16string& n) {
        return std::any_of(m_forms.begin(), m_forms.end(), [&](const ParamPaper& f) { return f.name == n; });
      };
      // A user-defined name allows editing the sizes, a spooler form allows nothing, and any other
      // typed name allows editing sizes and margins. Such a name is cut to kMaxFormNameChars, with
      // a message.
      if (name == kUserDefinedPaperName) {
        SetDimensionsEditable(true, false);
      } else if (isForm(name)) {
        SetDimensionsEditable(false, false);
      } else {
        SetDimensionsEditable(true, true);
        if (name.size() > kMaxFormNameChars) {
          name.resize(kMaxFormNameChars);
          row->SetValue(mfc::PropertyValue::Text(name));
          const std::u16string text = Text(u"IDS_ERR_FormNameLen31");
          SetupMessageBox(GetSafeHwnd(), text, Text(u"Caption"), MB_ICONINFORMATION);
          GetSetupLogger().Error(u"%s", text.c_str());
        }
      }
      paper.name = name;
      // A name matching a stock fills the rows from that stock and takes its paperID. Otherwise
      // the rows keep their values and paperID stays that of the paper chosen before.
      for (const ParamPaper& s : m_stocks) {
        if (s.name != name) continue;
        SetRowInt(kRowLength, s.height);
        SetRowInt(kRowWidth, s.width);
        SetRowInt(kRowLeft, s.left);
        SetRowInt(kRowRight, s.right);
        SetRowInt(kRowTop, s.top);
        SetRowInt(kRowBottom, s.bottom);
        paper.paperID = s.paperID;
        break;
      }
      paper.height = RowInt(kRowLength);
      paper.width = RowInt(kRowWidth);
      paper.left = RowInt(kRowLeft);
      paper.right = RowInt(kRowRight);
      paper.top = RowInt(kRowTop);
      paper.bottom = RowInt(kRowBottom);
      break;
    }
    case kRowLength:
      // A length or width is clamped into the limits the printer reported.
      SetRowInt(kRowLength, ClampSize(RowInt(kRowLength), m_minLength, m_maxLength));
      paper.height = RowInt(kRowLength);
      break;
    case kRowWidth:
      SetRowInt(kRowWidth, ClampSize(RowInt(kRowWidth), m_minWidth, m_maxWidth));
      paper.width = RowInt(kRowWidth);
      break;
    case kRowLeft:
      // Each margin is clamped against its dimension and the opposite margin, using the values
      // held in m_choices.paper.
      SetRowInt(kRowLeft, ClampMargin(RowInt(kRowLeft), paper.width, paper.right));
      paper.left = RowInt(kRowLeft);
      break;
    case kRowRight:
      SetRowInt(kRowRight, ClampMargin(RowInt(kRowRight), paper.width, paper.left));
      paper.right = RowInt(kRowRight);
      break;
    case kRowTop:
      SetRowInt(kRowTop, ClampMargin(RowInt(kRowTop), paper.height, paper.bottom));
      paper.top = RowInt(kRowTop);
      break;
    case kRowBottom:
      SetRowInt(kRowBottom, ClampMargin(RowInt(kRowBottom), paper.height, paper.top));
      paper.bottom = RowInt(kRowBottom);
      break;
    case kRowPaperOutMode:
      // The picked text is mapped back to a stored value through the entries built in
      // InitAdvanceGroup. A default text (prefix + "0") and the current value are passed along
      // with it.
      m_choices.paperOutMode = StoredOfPick(m_paperOutModes, Text(PaperOutPrefix(m_commandSet) + u"0"),
                                            row->GetValue().text, m_choices.paperOutMode);
      break;
    case kRowMediaType:
      m_choices.mediaType =
          StoredOfPick(m_mediaTypes, Text(u"MediaType_Default"), row->GetValue().text, m_choices.mediaType);
      break;
    case kRowPaperType:
      m_choices.paperType =
          StoredOfPick(m_paperTypes, Text(u"PaperType_Default"), row->GetValue().text, m_choices.paperType);
      break;
    case kRowTray:
      // The tray choice is the index of the matching text. No match leaves it unchanged.
      for (std::size_t i = 0; i < m_trayChoices.size(); ++i)
        if (m_trayChoices[i] == row->GetValue().text) m_choices.enableTray = static_cast<int>(i);
      break;
  }
  m_grid.Redraw();
  return 0;
}

bool CParamConfig::SaveAllOption() {
  if (m_printer == nullptr) return true;  // never bound: nothing to write
  const ParamPaper& paper = m_choices.paper;
  const bool newPaper =
      std::none_of(m_stocks.begin(), m_stocks.end(), [&](const ParamPaper& s) { return s.name == paper.name; });
  // Only a paper whose name is not among the stocks has its margins checked. Failing that check
  // keeps the wizard on the page.
  if (newPaper && !MarginsLeaveRoom(paper.width, paper.height, paper.left, paper.top, paper.right, paper.bottom)) {
    const std::u16string text = Text(u"IDS_ERR_PaperMargins");
    SetupMessageBox(GetSafeHwnd(), text, Text(u"Caption"), MB_ICONINFORMATION);
    GetSetupLogger().Error(u"%s", text.c_str());
    return false;
  }
  if (m_printer->Save(m_choices) == SaveOutcome::kPaperNotMade) {
    // The printer keeps the paper the number stands for (a typed paper
    // carries the number of the one chosen before it), else the first.
    auto kept = std::find_if(m_stocks.begin(), m_stocks.end(),
                             [&](const ParamPaper& s) { return s.paperID == paper.paperID; });
    // With no stock of that number, the first stock is named. With no stocks at all, the name is
    // empty.
    if (kept == m_stocks.end()) kept = m_stocks.begin();
    const std::u16string keptName = kept != m_stocks.end() ? kept->name : std::u16string();
    const std::u16string text = Format(Text(u"IDS_ERR_PaperNotMade").c_str(), paper.name.c_str(), keptName.c_str());
    SetupMessageBox(GetSafeHwnd(), text, Text(u"Caption"), MB_ICONINFORMATION);
    GetSetupLogger().Error(u"%s", text.c_str());
  }
  // The binding is released after saving, so the next showing opens the printer again. Any outcome
  // after the margin check answers true.
  m_printer.reset();
  return true;
}

}  // namespace setup
