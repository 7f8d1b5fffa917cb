// The port dialogs (see port_config_dialog.h).
#include "setup/wizard/port_config_dialog.h"

#include <cstring>

#include "platform/base/strings.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/spooler.h"
#include "setup/app/printer_reads.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_ui.h"
#include "setup/engine/model_setup_info.h"
#include "setup/wizard/wizard_ids.h"

namespace setup {
namespace {

// Index order matches the baud rate combo's items, so a rate's index here is its item index.
constexpr int kBaudRates[] = {9600, 19200, 38400, 57600, 115200};

// The system's text for the error, or its number when it has none.
std::u16string ErrorText(DWORD error) {
  const std::u16string message = SystemMessage(error);
  // Falls back to "Error " plus the decimal code when the system has no text for it.
  return message.empty() ? u"Error " + kov::Utf8ToUtf16(std::to_string(error)) : message;
}

// Opens the named spooler object with administer access, sends one XcvData command, and on any
// failure shows the error text, logs it with the given format and returns false. `in` must not be
// null, since its data and size are always passed.
bool Xcv(const std::u16string& object, const char16_t* command, std::vector<BYTE>* in, BYTE* out, DWORD outSize,
         const char16_t* openFailed, const char16_t* callFailed) {
  HANDLE x = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  std::u16string name = object;
  if (!OpenPrinterW(name.data(), &x, &defaults)) {
    const std::u16string text = ErrorText(GetLastError());
    SetupMessageBox(nullptr, text, u"Information", MB_ICONINFORMATION);
    GetSetupLogger().Error(openFailed, text.c_str());
    return false;
  }
  DWORD needed = 0, status = 0;
  const BOOL ok = XcvDataW(x, command, in->data(), static_cast<DWORD>(in->size()), out, outSize, &needed, &status);
  // The handle is closed before the result is judged, so every path after the open releases it.
  ClosePrinter(x);
  if (!ok || status != 0) {
    // A call that succeeds but returns a non-zero status counts as failed with that status, which
    // is also made the last error for callers.
    const DWORD error = ok ? status : GetLastError();
    SetLastError(error);
    const std::u16string text = ErrorText(error);
    SetupMessageBox(nullptr, text, u"Information", MB_ICONINFORMATION);
    GetSetupLogger().Error(callFailed, text.c_str());
    return false;
  }
  return true;
}

bool AddNetPort(const std::u16string& full, const std::u16string& address) {
  GetSetupLogger().Trace(u"CPortConfig::AddNetPort---pPortName:%s,pIPAddress:%s", full.c_str(), address.c_str());
  std::vector<BYTE> record = TcpPortRecord(full, address);
  // AddPort's output is not read; the buffer only gives the call somewhere to write.
  BYTE out[260] = {};
  return Xcv(u",XcvMonitor Standard TCP/IP Port", u"AddPort", &record, out, sizeof out,
             u"CPortConfig::AddNetPort---OpenPrinter failed:%s", u"CPortConfig::AddNetPort---XcvData AddPort failed:%s");
}

// True only when the serial monitor's name, DLL and UI DLL are all non-empty and none begins with
// '0'.
bool IsComMonitorConfigured() {
  ModelSetupInfo info;
  MonitorRecord monitor;
  info.GetPortMonitorInfo(&monitor, kPortSerial);
  auto set = [](const std::u16string& v) { return !v.empty() && v[0] != u'0'; };
  return set(monitor.name) && set(monitor.dllName) && set(monitor.uiDllName);
}

// Tab from the first window's last tab stop (Shift+Tab: its first) moves
// the focus to the second window's first (Shift: last) tab stop. True when
// it did.
bool TabAcross(const MSG* message, HWND from, HWND to) {
  if (message->message != WM_KEYDOWN || message->wParam != VK_TAB || to == nullptr) return false;
  // A negative key state means Shift is held down, which reverses the direction of the move.
  const bool back = GetKeyState(VK_SHIFT) < 0;
  const HWND edge = FindTabStop(from, back ? TRUE : FALSE);
  const HWND focus = GetFocus();
  // Tab only crosses windows when the focus is the edge tab stop or a child of it; otherwise
  // normal dialog navigation handles the key.
  if (edge == nullptr || (focus != edge && !IsChild(edge, focus))) return false;
  const HWND target = FindTabStop(to, back ? FALSE : TRUE);
  if (target == nullptr) return false;
  SetFocus(target);
  return true;
}

}  // namespace

// Builds a raw TCP record for port 9100 with SNMP off, the strings copied truncated to the field
// sizes given, and returns its bytes for XcvData.
std::vector<BYTE> TcpPortRecord(const std::u16string& portName, const std::u16string& address) {
  PORT_DATA_1 d{};
  kov::U16CopyTruncated(d.sztPortName, 64, portName);
  d.dwVersion = 1;
  d.dwProtocol = PROTOCOL_RAWTCP_TYPE;
  d.cbSize = sizeof d;
  kov::U16CopyTruncated(d.sztHostAddress, 49, address);
  kov::U16CopyTruncated(d.sztSNMPCommunity, 33, u"public");
  d.dwDoubleSpool = 1;
  d.dwPortNumber = 9100;
  d.dwSNMPEnabled = 0;
  d.dwSNMPDevIndex = 1;
  std::vector<BYTE> bytes(sizeof d);
  std::memcpy(bytes.data(), &d, sizeof d);
  return bytes;
}

// Checks run in order, and only the first failure's message is shown. The port is named
// VendorPrefix + "IP_" + name, refused if a local port already has that name, then created through
// AddNetPort; *full receives the name only on success and only when given.
bool AddTcpIpPort(HWND owner, const std::u16string& model, const std::u16string& address, const std::u16string& name,
                  std::u16string* full) {
  const CMyString messages;
  const std::u16string prefix = ReadSetupString(model.c_str(), u"VendorPrefix", u"", 65);
  auto refuse = [&](const char16_t* key) {
    SetupMessageBox(owner, messages.Read(key), u"", MB_ICONINFORMATION);
    return false;
  };
  if (address.empty() || address == u"0.0.0.0") return refuse(u"IDS_ERR_IPADDRISNULL");
  if (name.empty()) return refuse(u"IDS_ERR_PORTNAMENULL");
  // "IP_" is not counted here: with a 10-character prefix, names up to 50 characters pass, keeping
  // the whole port name within 63 characters.
  if (prefix.size() + name.size() > 60) return refuse(u"IDS_ERR_PORTNAMELEN");
  // The name goes into ",XcvPort <name>" and into registry key names.
  if (name.find(u',') != std::u16string::npos || name.find(u'\\') != std::u16string::npos)
    return refuse(u"IDS_ERR_PORTNAMECHAR");
  const std::u16string port = prefix + u"IP_" + name;
  if (FindLocalPort(port)) {
    const std::u16string text = messages.Read(u"IDS_ERR_PORTNAMEEXIST");
    SetupMessageBox(owner, text, u"", MB_ICONINFORMATION);
    GetSetupLogger().Error(u"%s", text.c_str());
    return false;
  }
  if (!AddNetPort(port, address)) {
    const std::u16string text = messages.Read(u"IDS_ERR_ADDPORTERROR");
    SetupMessageBox(owner, text, u"", MB_ICONINFORMATION);
    GetSetupLogger().Error(u"%s", text.c_str());
    return false;
  }
  if (full) *full = port;
  return true;
}

// Maps the parity combo's item index (E, M, N, O, S, the order Fill adds them) to its letter; -1
// for no selection, or any other index out of range, keeps fallback.
char16_t ParityOfIndex(int index, char16_t fallback) {
  static const char16_t kParity[] = {u'E', u'M', u'N', u'O', u'S'};  // Even, Mark, None, Odd, Space
  return index >= 0 && index < 5 ? kParity[index] : fallback;
}

// Index 0 gives a space, not a letter; out-of-range indexes keep fallback.
char16_t FlowOfIndex(int index, char16_t fallback) {
  static const char16_t kFlow[] = {u' ', u'x', u'p'};  // None, Xon/Xoff, Hardware
  return index >= 0 && index < 3 ? kFlow[index] : fallback;
}

// ---- CSerialPort ----

CSerialPort::CSerialPort(int mode, const std::u16string& model)
    : mfc::CDialog(IDD_SERIALPORT, WizardModule()), m_mode(mode), m_model(model) {}

// Labels come from the "Setup" texts; Fill then builds the combos and picks their defaults.
BOOL CSerialPort::OnInitDialog() {
  const CMyString texts(u"Setup");
  SetDlgItemText(IDC_STATIC_BAUDRATE, texts.Read(u"IDC_STATIC_BAUDRATE"));
  SetDlgItemText(IDC_STATIC_DATABIT, texts.Read(u"IDC_STATIC_DATABIT"));
  SetDlgItemText(IDC_STATIC_STOPBIT, texts.Read(u"IDC_STATIC_STOPBIT"));
  SetDlgItemText(IDC_STATIC_PARITY, texts.Read(u"IDC_STATIC_PARITY"));
  SetDlgItemText(IDC_STATIC_FLOW, texts.Read(u"IDC_STATIC_FLOW"));
  Fill();
  return TRUE;
}

void CSerialPort::Fill() {
  const CMyString confirm(u"Confirm");
  auto combo = [&](int id) {
    mfc::CComboBox c;
    c.Attach(GetDlgItem(id));
    return c.GetSafeHwnd();
  };
  auto fill = [&](int id, std::initializer_list<std::u16string> items, int select) {
    HWND h = combo(id);
    SendMessageW(h, CB_RESETCONTENT, 0, 0);
    for (const std::u16string& item : items) SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
    ::EnableWindow(h, m_mode == 1 ? TRUE : FALSE);
  };
  // The model's BaudRate is selected when it is one of the five rates; any other value leaves
  // index 0 (9600) selected.
  const int baud = static_cast<int>(ReadSetupInt(m_model.c_str(), u"BaudRate", 9600));
  int baudItem = 0;
  for (int i = 0; i < 5; ++i)
    if (kBaudRates[i] == baud) baudItem = i;
  fill(IDC_BAUDRATE, {u"9600", u"19200", u"38400", u"57600", u"115200"}, baudItem);
  // Defaults: 8 data bits (index 3), 1 stop bit, parity None (index 2) and hardware flow control
  // (index 2).
  fill(IDC_DATABITS, {u"5", u"6", u"7", u"8"}, 3);
  fill(IDC_STOPBITS, {u"1", u"1.5", u"2"}, 0);
  fill(IDC_PARITY,
       {confirm.Read(u"Parity.Even"), confirm.Read(u"Parity.Mark"), confirm.Read(u"Parity.None"),
        confirm.Read(u"Parity.Odd"), confirm.Read(u"Parity.Space")},
       2);
  fill(IDC_FLOW, {confirm.Read(u"Protocol.None"), confirm.Read(u"Protocol.Xonoff"), confirm.Read(u"Protocol.Hardware")}, 2);
}

// Baud rate and stop bits are parsed from the selected item's text, so "1.5" gives 1.5. Data bits
// come from the item index, where index 3 gives 8. Parity and flow keep their previous values when
// nothing is selected.
void CSerialPort::Read(SerialPortSettings* s) const {
  auto sel = [&](int id) { return static_cast<int>(SendMessageW(GetDlgItem(id), CB_GETCURSEL, 0, 0)); };
  auto text = [&](int id) {
    mfc::CComboBox c;
    c.Attach(GetDlgItem(id));
    std::u16string t = c.GetLBText(c.GetCurSel());
    c.Detach();
    return t;
  };
  s->baudRate = std::atoi(kov::Utf16ToUtf8(text(IDC_BAUDRATE)).c_str());
  s->dataBits = sel(IDC_DATABITS) + 5;
  s->stopBits = std::atof(kov::Utf16ToUtf8(text(IDC_STOPBITS)).c_str());
  s->parity = ParityOfIndex(sel(IDC_PARITY), s->parity);
  s->flowControl = FlowOfIndex(sel(IDC_FLOW), s->flowControl);
}

// ---- CNetPort ----

CNetPort::CNetPort(int mode, const std::u16string& portName)
    : mfc::CDialog(IDD_NETPORT, WizardModule()), m_mode(mode), m_portName(portName) {}

BOOL CNetPort::OnInitDialog() {
  const CMyString texts(u"Setup");
  SetDlgItemText(IDC_STATIC_NETNAME, texts.Read(u"IDC_STATIC_NETNAME"));
  SetDlgItemText(IDC_STATIC_IP, texts.Read(u"IDC_STATIC_IP"));
  return TRUE;
}

// In mode 1 the existing port's name and address are loaded and the name is locked; otherwise the
// name field stays editable.
void CNetPort::ShowFor() {
  if (m_mode == 1) {
    GetPortInfo();
    EnableDlgItem(IDC_NETNAME, FALSE);
  } else {
    EnableDlgItem(IDC_NETNAME, TRUE);
  }
}

// TRUE only when TabAcross moved the focus; any other message goes on through normal processing.
BOOL CNetPort::PreTranslateMessage(MSG* message) {
  // Out of the network fields to the port dialog's own controls.
  return TabAcross(message, m_hWnd, ::GetParent(m_hWnd)) ? TRUE : FALSE;
}

// OK and Cancel raised inside this child page are forwarded to the parent, so the port dialog's
// own handlers run rather than the child closing itself.
BOOL CNetPort::OnCommand(WPARAM wParam, LPARAM) {
  const int id = LOWORD(wParam);
  if (id == IDOK || id == IDCANCEL) {
    ::SendMessageW(::GetParent(GetSafeHwnd()), WM_COMMAND, static_cast<WPARAM>(id), 0);
    return TRUE;
  }
  return FALSE;
}

std::u16string CNetPort::Address() const {
  // An address with a blank field is no address: it reads as the one the
  // dialogs refuse, not as the control's zeros in place of the blanks.
  DWORD address = 0;
  const LRESULT filled = ::SendMessageW(GetDlgItem(IDC_IPADDRESS), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
  if (filled < 4) return u"0.0.0.0";
  return GetDlgItemText(IDC_IPADDRESS);
}

// The input is 132 bytes that begin with version 1 as a DWORD. The output is read as a
// PORT_DATA_1, whose host address is shown beside the port name. Nothing is shown when the call
// fails.
bool CNetPort::GetPortInfo() {
  std::vector<BYTE> in(132, 0);
  const DWORD version = 1;
  std::memcpy(in.data(), &version, sizeof version);
  std::vector<BYTE> out(sizeof(PORT_DATA_1), 0);
  if (!Xcv(u",XcvPort " + m_portName, u"GetConfigInfo", &in, out.data(), static_cast<DWORD>(out.size()),
           u"CPortConfig::AddNetPort---OpenPrinter failed:%s", u"CPortConfig::AddNetPort---XcvData AddPort failed:%s"))
    return false;
  PORT_DATA_1 d{};
  std::memcpy(&d, out.data(), sizeof d);
  SetDlgItemText(IDC_NETNAME, m_portName);
  SetDlgItemText(IDC_IPADDRESS, std::u16string(d.sztHostAddress));
  return true;
}

bool CNetPort::SetPortInfo(const std::u16string& name, const std::u16string& address) {
  std::vector<BYTE> record = TcpPortRecord(name, address);
  // The record is built anew, so the port's other fields are reset to TcpPortRecord's values (raw
  // TCP on 9100, SNMP off).
  return Xcv(u",XcvPort " + name, u"ConfigPort", &record, nullptr, 0,
             u"CPortConfig::SetPortInfo---OpenPrinter failed:%s", u"CNetPort::SetPortInfo---XcvData ConfigPort failed:%s");
}

// ---- CPortConfig ----

CPortConfig::CPortConfig(int mode, const std::u16string& model)
    : mfc::CDialog(IDD_PORTCONFIG, WizardModule()), m_mode(mode), m_model(model), m_serialPage(mode, model),
      m_netPage(mode, u"") {
  // Read never sets the port name, and it keeps this parity when the parity combo has no
  // selection.
  m_serial.portName = u"COM1:";
  m_serial.parity = u'n';
}

BOOL CPortConfig::OnInitDialog() {
  SetWindowText(m_texts.Read(u"PortConfigCaption"));
  SetDlgItemText(IDOK, m_texts.Read(u"IDOK"));
  SetDlgItemText(IDCANCEL, m_texts.Read(u"IDCANCEL"));
  SetDlgItemText(IDC_RADIOSERIAL, m_texts.Read(u"IDC_RADIOSERIAL"));
  SetDlgItemText(IDC_RADIONET, m_texts.Read(u"IDC_RADIONET"));
  SetDlgItemText(IDC_PORTTYPE, m_texts.Read(u"IDC_PORTTYPE"));
  bool serial = true;
  if (m_mode == 1) {
    // In mode 1 the kind follows whether the port name contains "COM", and the radio buttons are
    // locked so it cannot change.
    serial = m_portName.find(u"COM") != std::u16string::npos;
    EnableDlgItem(IDC_RADIOSERIAL, FALSE);
    EnableDlgItem(IDC_RADIONET, FALSE);
  }
  CheckDlgButton(serial ? IDC_RADIOSERIAL : IDC_RADIONET, BST_CHECKED);
  // Must come before ShowKind below, because ShowFor reads the port from m_portName.
  m_netPage.SetPortName(m_portName);
  m_serialPage.Create(GetSafeHwnd());
  m_netPage.Create(GetSafeHwnd());
  RECT frame{};
  GetWindowRect(GetDlgItem(IDC_CHILDFRAME), &frame);
  MapWindowPoints(nullptr, GetSafeHwnd(), reinterpret_cast<POINT*>(&frame), 2);
  // Both pages sit inside the frame control, inset 2 pixels on each side: a frame from 10 to 210
  // gives a page at 12 that is 196 wide.
  for (HWND child : {m_serialPage.GetSafeHwnd(), m_netPage.GetSafeHwnd()})
    SetWindowPos(child, nullptr, frame.left + 2, frame.top + 2, frame.right - frame.left - 4, frame.bottom - frame.top - 4,
                 SWP_NOZORDER);
  ShowKind(serial);
  return TRUE;
}

void CPortConfig::ShowKind(bool serial) {
  ::ShowWindow(m_serialPage.GetSafeHwnd(), serial ? SW_SHOW : SW_HIDE);
  ::ShowWindow(m_netPage.GetSafeHwnd(), serial ? SW_HIDE : SW_SHOW);
  if (!serial) m_netPage.ShowFor();
  // OK is always enabled for a network port, but for a serial port only while the serial monitor
  // is configured.
  EnableDlgItem(IDOK, serial ? (IsComMonitorConfigured() ? TRUE : FALSE) : TRUE);
}

BOOL CPortConfig::PreTranslateMessage(MSG* message) {
  // Out of the dialog's own controls into the fields of the kind shown.
  const HWND shown = ::IsWindowVisible(m_serialPage.GetSafeHwnd()) ? m_serialPage.GetSafeHwnd()
                     : ::IsWindowVisible(m_netPage.GetSafeHwnd())  ? m_netPage.GetSafeHwnd()
                                                                    : nullptr;
  return TabAcross(message, m_hWnd, shown) ? TRUE : FALSE;
}

BOOL CPortConfig::OnCommand(WPARAM wParam, LPARAM) {
  const int id = LOWORD(wParam);
  if (id == IDC_RADIOSERIAL || id == IDC_RADIONET) {
    ShowKind(id == IDC_RADIOSERIAL);
    return TRUE;
  }
  return FALSE;
}

// When the installed monitor is older, the spooler restart and monitor update run on a progress
// worker, and success returns true; otherwise the worker's text is shown. A failed add shows its
// text if there is any. Every other result returns true.
bool CPortConfig::AddSerialPort() {
  CInstallService service;
  std::u16string text;
  const int result = service.InstallPortMonitor(&text, kPortSerial);
  if (result == kPortMonitorOlder) {
    ProgressChannel channel;
    channel.textKey = u"UpdateMonitor";
    std::u16string workerText;
    // workerText is filled on the worker and shown only after RunWithProgress has returned its
    // final state.
    const LONG state = RunWithProgress(channel, [&](ProgressChannel* c) {
      const int r = service.RestartSpoolerAndUpdateMonitor(&workerText, false, kPortSerial);
      if (r != 1 && !workerText.empty()) GetSetupLogger().Trace(u"errStr:%s", workerText.c_str());
      c->state = r == 1 ? kProgressDone : kProgressFailed;
    });
    if (state == kProgressDone) return true;
    SetupMessageBox(GetSafeHwnd(), workerText, m_texts.Read(u"Caption"), MB_ICONINFORMATION);
    return false;
  }
  if (result == kMonitorAddFailed) {
    if (!text.empty()) SetupMessageBox(GetSafeHwnd(), text, m_texts.Read(u"Caption"), MB_ICONINFORMATION);
    return false;
  }
  return true;
}

void CPortConfig::OnOK() {
  if (IsDlgButtonChecked(IDC_RADIOSERIAL) == BST_CHECKED) {
    // In mode 0 the dialog closes only when the serial monitor install succeeds; on failure it
    // stays open.
    if (m_mode == 0) {
      if (AddSerialPort()) {
        GetSetupLogger().Trace(u"Step---Add Serial Port========= Success");
        EndDialog(IDOK);
      } else {
        GetSetupLogger().Error(u"install com monitor failed");
      }
      return;
    }
    // Mode 1 copies the combos into m_serial; other modes close without reading them.
    if (m_mode == 1) m_serialPage.Read(&m_serial);
    EndDialog(IDOK);
    return;
  }
  if (IsDlgButtonChecked(IDC_RADIONET) == BST_CHECKED) {
    const std::u16string address = m_netPage.Address();
    if (m_mode == 0) {
      // The dialog stays open when adding fails, after AddTcpIpPort has shown its message.
      if (AddTcpIpPort(GetSafeHwnd(), m_model, address, m_netPage.Name(), nullptr)) EndDialog(IDOK);
      return;
    }
    if (m_mode == 1) {
      // The same address check AddTcpIpPort makes, repeated here because editing a port does not
      // go through it.
      if (address.empty() || address == u"0.0.0.0") {
        SetupMessageBox(GetSafeHwnd(), CMyString().Read(u"IDS_ERR_IPADDRISNULL"), u"", MB_ICONINFORMATION);
        return;
      }
      // The dialog still closes below after the failure message.
      if (!m_netPage.SetPortInfo(m_portName, address))
        SetupMessageBox(GetSafeHwnd(), CMyString().Read(u"IDS_ERR_UpdatePortParamFail"), u"", MB_ICONINFORMATION);
    }
  }
  // Reached after a mode-1 network edit, whether it worked or not, in any other mode, or when
  // neither radio button is checked.
  EndDialog(IDOK);
}

}  // namespace setup
