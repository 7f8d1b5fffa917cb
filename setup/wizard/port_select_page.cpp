// The port page and the install step (see port_select_page.h).
#include "setup/wizard/port_select_page.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/base/strings.h"
#include "platform/spooler/ports.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_ui.h"
#include "setup/usb/usb_driver_setup.h"
#include "setup/usb/usb_libraries.h"
#include "setup/wizard/install_wizard.h"
#include "setup/wizard/port_config_dialog.h"
#include "setup/wizard/port_rules.h"
#include "setup/wizard/wizard_ids.h"

namespace setup {
namespace {

// The list's comparison: the rows' item data index the names.
int CALLBACK_ComparePorts(LPARAM a, LPARAM b, LPARAM context) {
  // Item data hold each row's index from before the sort, and context points at the names captured
  // in that order, so both sides are looked up there. An index outside the list compares equal.
  const auto* names = reinterpret_cast<const std::vector<std::u16string>*>(context);
  if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= names->size() || static_cast<std::size_t>(b) >= names->size())
    return 0;
  return ComparePortNames((*names)[static_cast<std::size_t>(a)], (*names)[static_cast<std::size_t>(b)]);
}

// The class printers as CTranzoDll lists them, split into entries; an empty list when the listing
// fails.
std::vector<std::u16string> ClassPrinterNames() {
  std::string list;
  if (!CTranzoDll::Instance().PrinterList(&list)) return {};
  return SplitEntries(kov::Utf8ToUtf16(list));
}

std::vector<std::u16string> DevicePorts(const std::u16string& printer) {
  std::u16string list;
  GetUSBClassModePortIDEx(printer.c_str(), &list);
  return SplitEntries(list);
}

}  // namespace

// These serial defaults hold until a COM port is configured. The baud rate is set once the model
// name arrives in OnQuerySiblings.
CPortSelect::CPortSelect() : mfc::CPropertyPage(IDD_PORTSELECT, WizardModule()) {
  m_serial.portName = u"COM1:";
  m_serial.parity = u'n';
}

// Only loading does anything. The controls are attached on the first call, and later calls keep
// those attachments.
void CPortSelect::DoDataExchange(bool save) {
  if (save) return;
  if (m_list.GetSafeHwnd() == nullptr) m_list.Attach(GetDlgItem(IDC_PORTLIST));
  if (m_info.GetSafeHwnd() == nullptr) m_info.Attach(GetDlgItem(IDC_USBINFO));
  if (m_info2.GetSafeHwnd() == nullptr) m_info2.Attach(GetDlgItem(IDC_USBINFO2));
}

BOOL CPortSelect::OnInitDialog() {
  if (mfc::CPropertySheet* sheet = GetSheet()) sheet->SetPageTitle(kPagePort, m_texts.Read(u"PortCaption"));
  SetDlgItemText(IDC_ADDPORT, m_texts.Read(u"IDC_ADDPORTBUTTON"));
  SetDlgItemText(IDC_CONFIGPORT, m_texts.Read(u"IDC_CONFIGPORTBUTTON"));
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  m_list.InsertColumn(0, m_texts.Read(u"IDC_PORTLIST_PORTNAME"), 200);
  m_list.InsertColumn(1, m_texts.Read(u"IDC_PORTLIST_PORTTYPE"), 200);
  m_list.InsertColumn(2, u"", -2);
  // Each font change takes effect only on recreation, so the size and then the bold weight are
  // each applied.
  m_info.Font().lfHeight = 14;
  m_info.RecreateFont();
  m_info.Font().lfWeight = 700;
  m_info.RecreateFont();
  m_info.SetText(m_texts.Read(u"IDC_STATIC_USBINFOREMINDER"));
  m_info2.Font().lfHeight = 12;
  m_info2.RecreateFont();
  m_info2.SetFontName(u"MS Shell Dlg");
  m_info2.SetText(m_texts.Read(u"IDC_STATIC_USBINFOREMINDER2"));
  return TRUE;
}

BOOL CPortSelect::OnSetActive() {
  if (mfc::CPropertySheet* sheet = GetSheet()) {
    sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    // Next is labelled Install because leaving this page through Next runs the installation in
    // OnWizardNext.
    SetButtonLabels(sheet->GetSafeHwnd(), u"Back", u"Install", u"Cancel", u"Help");
  }
  return TRUE;
}

LRESULT CPortSelect::OnQuerySiblings(WPARAM code, LPARAM lParam) {
  // Another page reports the chosen model. It becomes m_model and sets the baud rate from the
  // model's BaudRate entry, 9600 when absent. A make-default value other than 1 reads as 0.
  if (code == kSiblingModelName && lParam != 0) {
    m_model = *reinterpret_cast<const std::u16string*>(lParam);
    m_serial.baudRate = static_cast<int>(ReadSetupInt(m_model.c_str(), u"BaudRate", 9600));
    GetSetupLogger().Trace(u"Step---Current Printer:%s", m_model.c_str());
  } else if (code == kSiblingMakeDefault) {
    m_makeDefault = lParam == 1 ? 1 : 0;
  }
  return 0;
}

LRESULT CPortSelect::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  LRESULT brush = 0;
  *handled = CLabel::Reflect(msg, wParam, lParam, {&m_info, &m_info2}, &brush);
  if (*handled) return brush;
  // Each time the page is shown, it takes the wizard's found table and rebuilds the list, so ports
  // added since the last visit appear.
  if (msg == WM_SHOWWINDOW && wParam) {
    if (auto* wizard = dynamic_cast<CInstallWizard*>(GetSheet())) m_found = wizard->FoundTable();
    RefreshPortList();
  }
  return 0;
}

std::vector<std::u16string> CPortSelect::RowNames() const {
  std::vector<std::u16string> names;
  for (int i = 0; i < m_list.GetItemCount(); ++i) names.push_back(m_list.GetItemText(i, 0));
  return names;
}

// Names are captured in insertion order and item data set to each row's index before sorting, as
// the comparison needs. Used rows are stored as positions, so they are cleared and marked only
// after the sort. The default is chosen last, against the final rows.
void CPortSelect::RefreshPortList() {
  m_list.DeleteAllItems();
  if (!InitPortList()) return;
  std::vector<std::u16string> names = RowNames();
  for (int i = 0; i < m_list.GetItemCount(); ++i) m_list.SetItemData(i, i);
  m_list.SortItems(&CALLBACK_ComparePorts, reinterpret_cast<LPARAM>(&names));
  m_usedRows.clear();
  MarkUsedPorts();
  SelectDefaultPort();
}

bool CPortSelect::InitPortList() {
  DWORD needed = 0, count = 0;
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed + 4, 0);
  // If the filling call fails, count becomes 0 and only the installer's own ports are listed.
  if (!EnumPortsW(nullptr, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count)) count = 0;
  const bool classMonitor = IsUsbClassMonitorConfigured();
  int32_t api = 0, cls = 0;
  const int32_t kind = ClassifyUsbPrinters(&api, &cls);
  GetSetupLogger().Trace(u"Printer Type(0:none,1:api,2:class,3:more)===%d, portNum:%d", kind, static_cast<int>(count));
  const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(buffer.data());
  auto add = [&](const std::u16string& name, const std::u16string& type) {
    const int row = m_list.InsertItem(m_list.GetItemCount(), name);
    m_list.SetItemText(row, 1, type);
  };
  for (DWORD i = 0; i < count; ++i) {
    const std::u16string name = ports[i].pPortName ? ports[i].pPortName : u"";
    // With class printers present, only USB_ and TUUSBC_ ports are hidden; otherwise every port
    // containing "USB" is hidden. So "USB001" shows only when class printers exist. The
    // installer's own four-port sets are added below.
    if (cls > 0 ? (Contains(name, u"USB_") || Contains(name, u"TUUSBC_")) : Contains(name, u"USB")) continue;
    add(name, ports[i].pDescription ? ports[i].pDescription : u"");
  }
  // The four class ports are added only when the class monitor is configured and class printers
  // are present.
  if (classMonitor && cls > 0)
    for (int n = 1; n <= 4; ++n) add(UsbClassPortName(m_model, n), kUsbClassPortType);
  m_enableApiPort = static_cast<int>(ReadSetupInt(m_model.c_str(), u"EnableAPIPort", 1));
  // The four API ports are added when API printers are present, or when ClassifyUsbPrinters
  // returned 0 and EnableAPIPort (default 1) is not 0.
  if ((m_enableApiPort != 0 && kind == 0) || api > 0)
    for (int n = 1; n <= 4; ++n) add(UsbApiPortName(m_model, n), kUsbApiPortType);
  return true;
}

void CPortSelect::MarkUsedPorts() {
  std::vector<PrinterOnPort> printers;
  // If printers cannot be listed, a message is shown and no row is marked, so nothing greys out
  // and no occupancy warning follows.
  if (!ListPrinters(&printers)) {
    const std::u16string text = CMyString().Read(u"IDS_ERR_ALLOCMEMORY");
    SetupMessageBox(GetSafeHwnd(), text, m_texts.Read(u"Caption"), MB_ICONINFORMATION);
    GetSetupLogger().Trace(u"%s", text.c_str());
    return;
  }
  for (const PrinterOnPort& p : printers)
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
      const std::u16string name = m_list.GetItemText(row, 0);
      // Ports containing "USB" are never marked. A row is added once even when several printers
      // share its port.
      if (name == p.port && !Contains(name, u"USB") &&
          std::find(m_usedRows.begin(), m_usedRows.end(), row) == m_usedRows.end())
        m_usedRows.push_back(row);
    }
}

void CPortSelect::SelectDefaultPort() {
  PortChoiceInput in;
  in.model = m_model;
  int32_t api = 0, cls = 0;
  ClassifyUsbPrinters(&api, &cls);
  in.apiCount = api;
  in.classCount = cls;
  in.classMonitor = IsUsbClassMonitorConfigured();
  in.defaultPort = static_cast<int>(ReadSetupInt(m_model.c_str(), u"DEFAULTPORT", 4));
  in.ifaceUsbDevId = static_cast<int>(ReadSetupInt(m_model.c_str(), u"IFaceUSBDevID", 0));
  // The internal ids, at most 8, are read only when API printers alone are present, the case where
  // ChooseDefaultPort uses them. With any class printer present, printer names and a device-port
  // lookup are supplied instead.
  if (api > 0 && cls == 0) {
    std::string names;
    int32_t ids[8] = {};
    const int n = CTuUsbIntDll::Instance().Enumerate(&names, ids, 8);
    for (int i = 0; i < n && i < 8; ++i) in.apiIds.push_back(ids[i]);
  } else if (api + cls > 0) {
    in.classPrinters = ClassPrinterNames();
    in.devicePorts = &DevicePorts;
  }
  const std::u16string port = ChooseDefaultPort(in);
  const int row = FindPortRow(RowNames(), port);
  m_list.SelectRow(row);
}

BOOL CPortSelect::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr == nullptr || hdr->hwndFrom != m_list.GetSafeHwnd()) return FALSE;
  if (hdr->code == NM_CUSTOMDRAW) {
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
    // Asking for item notifications at prepaint lets each row be drawn separately. Rows of used
    // ports get grey text; the others keep their default colours.
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
      *result = CDRF_NOTIFYITEMDRAW;
    } else {
      if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT &&
          std::find(m_usedRows.begin(), m_usedRows.end(), static_cast<int>(cd->nmcd.dwItemSpec)) != m_usedRows.end())
        cd->clrText = RGB(192, 192, 192);
      *result = CDRF_DODEFAULT;
    }
    return TRUE;
  }
  if (hdr->code == LVN_ITEMCHANGED) {
    auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
    // Only a row that has just become selected is checked. Configure is enabled for names
    // containing "COM" or the model's VendorPrefix followed by "IP_"; any other port can only be
    // chosen.
    if ((nm->uChanged & LVIF_STATE) && (nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED)) {
      const std::u16string name = m_list.GetItemText(nm->iItem, 0);
      const std::u16string prefix = ReadSetupString(m_model.c_str(), u"VendorPrefix", u"", 65);
      const bool configurable = Contains(name, u"COM") || name.find(prefix + u"IP_") != std::u16string::npos;
      EnableDlgItem(IDC_CONFIGPORT, configurable ? TRUE : FALSE);
    }
    *result = 0;
    return TRUE;
  }
  if (hdr->code == NM_DBLCLK) {
    *result = 0;
    // A double-click acts like Install, and the sheet moves to the next page only when the install
    // succeeds.
    if (OnWizardNext() == 0) {
      UpdateData(TRUE);
      if (mfc::CPropertySheet* sheet = GetSheet()) sheet->SetActivePage(sheet->GetActiveIndex() + 1);
    }
    return TRUE;
  }
  return FALSE;
}

BOOL CPortSelect::OnCommand(WPARAM wParam, LPARAM) {
  const int id = LOWORD(wParam);
  if (id == IDC_ADDPORT) {
    GetSetupLogger().Trace(u"Step---Add Port");
    CPortConfig dialog(0, m_model);
    // The list is rebuilt only when the dialog was confirmed; focus returns to the list either
    // way.
    if (dialog.DoModal(GetSafeHwnd()) == IDOK) RefreshPortList();
    SetFocus(m_list.GetSafeHwnd());
    return TRUE;
  }
  if (id == IDC_CONFIGPORT) {
    GetSetupLogger().Trace(u"Step---Config Port");
    const int row = m_list.GetSelectionMark();
    if (row < 0) return TRUE;
    std::u16string name = m_list.GetItemText(row, 0);
    if (Contains(name, u"COM")) {
      std::u16string bare = name;
      // A COM port's configuration is read first, with the colons stripped ("COM1:" becomes
      // "COM1"). If Windows cannot describe the port, GetPortInfo is shown and no dialog opens.
      bare.erase(std::remove(bare.begin(), bare.end(), u':'), bare.end());
      BYTE config[52] = {};
      DWORD size = sizeof config;
      if (!GetDefaultCommConfigW(bare.c_str(), reinterpret_cast<LPCOMMCONFIG>(config), &size)) {
        const std::u16string text = m_texts.Read(u"GetPortInfo");
        SetupMessageBox(GetSafeHwnd(), text, m_texts.Read(u"Caption"), MB_ICONINFORMATION);
        GetSetupLogger().Error(u"%s", text.c_str());
        return TRUE;
      }
    }
    CPortConfig dialog(1, m_model);
    dialog.SetPortName(name);
    // Only COM ports keep their settings here. The dialog's serial values are stored and saved
    // under the name from "COM" onward.
    if (dialog.DoModal(GetSafeHwnd()) == IDOK && Contains(name, u"COM")) {
      m_serial = dialog.Serial();
      m_serial.portName = name.substr(name.find(u"COM"));
      GetSetupLogger().Trace(u"Start Save SerialPort Info......");
      m_service.WriteComPortSettings(&m_serial);
    }
    return TRUE;
  }
  return FALSE;
}

int CPortSelect::InstallOnPort(const std::u16string& port, const std::u16string& model, BYTE makeDefault) {
  int32_t api = 0, cls = 0;
  ClassifyUsbPrinters(&api, &cls);
  const int type = PortTypeOfName(port);
  const std::u16string caption = m_texts.Read(u"Caption");
  // A USB port is refused when two or more printers of its kind are present. A class port also
  // needs the virtual class driver. Returning -1 keeps the wizard on this page.
  if (type == kPortUsbApi) {
    if (api >= 2) {
      SetupMessageBox(GetSafeHwnd(), m_texts.Read(u"LargePrinterWarn"), caption, MB_ICONINFORMATION);
      return -1;
    }
    GetSetupLogger().Trace(u"Start Setup USBDeviceDriver......");
    SetupUSBDeviceDriver();
    GetSetupLogger().Trace(u"Setup USBDeviceDriver Finish......");
  } else if (type == kPortUsbClass) {
    if (cls >= 2) {
      SetupMessageBox(GetSafeHwnd(), m_texts.Read(u"LargeUSBClassPrinterWarn"), caption, MB_ICONINFORMATION);
      return -1;
    }
    if (InstalledVirtualClassDriver(model) != 1) {
      GetSetupLogger().Error(u"CPortSelect::OnWizardNext---InstalledVirtualClassDriver failed");
      return -1;
    }
  } else if (type == kPortSerial) {
    m_serial.portName = port.substr(port.find(u"COM"));
    GetSetupLogger().Trace(u"name:%s, baudRate:%d, dataBits:%d, stopBits:%f, parity:%c, handShake:%c",
                           m_serial.portName.c_str(), m_serial.baudRate, m_serial.dataBits, m_serial.stopBits,
                           static_cast<int>(m_serial.parity), static_cast<int>(m_serial.flowControl));
    m_service.WriteComPortSettings(&m_serial);
  }
  int id = 0;
  // The first found record of the model decides. An API record gives its instance name as the id;
  // any other record leaves it at 0.
  for (int i = 0; i < m_found.count; ++i) {
    if (std::u16string(m_found.records[i].szModelName) != model) continue;
    if (m_found.records[i].nUSBType == kUsbTypeApi) id = std::atoi(m_found.records[i].szInstanceName);
    break;
  }
  // Failing that, with exactly one API printer, the first enumerated name (the text before "@") is
  // opened and its internal id read. A failed open, or an id of -1, leaves 0.
  if (id == 0 && api == 1) {
    std::string names;
    CTuUsbIntDll& usb = CTuUsbIntDll::Instance();
    if (usb.Enumerate(&names, nullptr, 0) > 0) {
      const std::string first = names.substr(0, names.find('@'));
      if (usb.OpenByName(first.c_str()) != 0) {
        id = usb.GetInternalId();
        if (id == -1) id = 0;
        usb.Close();
      }
    }
  }
  return m_service.Install(model, port, type, makeDefault, GetSafeHwnd(), id) == 0 ? 0 : -1;
}

LRESULT CPortSelect::OnWizardNext() {
  UpdateData(TRUE);
  const std::u16string model = m_model;
  const int row = m_list.GetSelectionMark();
  // The page stays when nothing is selected, or when the user declines to install on an occupied
  // port.
  if (row < 0) return -1;
  if (std::find(m_usedRows.begin(), m_usedRows.end(), row) != m_usedRows.end() &&
      SetupMessageBox(GetSafeHwnd(), m_texts.Read(u"PortOccupyWarn"), m_texts.Read(u"Caption"),
                      MB_ICONWARNING | MB_YESNO) != IDYES)
    return -1;
  const std::u16string port = m_list.GetItemText(row, 0);
  GetSetupLogger().Trace(u"Select Port:%s", port.c_str());
  // USB polling is paused for the install and resumed whatever the result.
  UsbPoller::Instance().Pause();
  const int result = InstallOnPort(port, model, m_makeDefault);
  UsbPoller::Instance().Resume();
  m_installFailed = result != 0;
  if (result != 0) return -1;
  m_installedPrinter = m_service.PrinterName();
  m_installedGpd = m_service.DriverInfo().pDataFile ? std::u16string(m_service.DriverInfo().pDataFile) : std::u16string();
  // On success, the printer's name, the installed flag and the GPD file name go to the other
  // pages. The name and GPD values are passed as pointers into members of this page.
  QuerySiblings(kSiblingPrinterName, reinterpret_cast<LPARAM>(m_installedPrinter.c_str()));
  QuerySiblings(kSiblingInstalled, 1);
  QuerySiblings(kSiblingGpdName, reinterpret_cast<LPARAM>(&m_installedGpd));
  if (mfc::CPropertySheet* sheet = GetSheet())
    GetSetupLogger().Trace(u"step %d:%s", sheet->GetActiveIndex() + 1, GetWindowText().c_str());
  return 0;
}

}  // namespace setup
