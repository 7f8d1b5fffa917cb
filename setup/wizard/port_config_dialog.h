// The port dialog (template 149) with its serial (151) and network (153)
// children: adds a serial or TCP/IP port, or changes an existing one.
#pragma once

#include <string>

#include "setup/engine/install_service.h"
#include "setup/wizard/wizard_common.h"

namespace setup {

// The Standard TCP/IP port monitor's record (964 bytes) as "AddPort" and
// "ConfigPort" get it: raw on 9100, SNMP off, community "public".
std::vector<BYTE> TcpPortRecord(const std::u16string& portName, const std::u16string& address);
// Checks the name and address and adds the port "<VendorPrefix>IP_<name>";
// refusals show their message box. full gets the port's name.
bool AddTcpIpPort(HWND owner, const std::u16string& model, const std::u16string& address,
                  const std::u16string& name, std::u16string* full);
// Serial settings from the combo boxes' selections: parity and flow control
// by the item's index (so the translated texts do not matter).
char16_t ParityOfIndex(int index, char16_t fallback);
char16_t FlowOfIndex(int index, char16_t fallback);

class CSerialPort : public mfc::CDialog {
 public:
  CSerialPort(int mode, const std::u16string& model);
  BOOL OnInitDialog() override;
  void Fill();
  void Read(SerialPortSettings* settings) const;

 private:
  int m_mode;
  std::u16string m_model;
};

class CNetPort : public mfc::CDialog {
 public:
  CNetPort(int mode, const std::u16string& portName);
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* message) override;
  void ShowFor();
  bool GetPortInfo();
  bool SetPortInfo(const std::u16string& name, const std::u16string& address);
  std::u16string Address() const;
  std::u16string Name() const { return GetDlgItemText(1023); }
  void SetPortName(const std::u16string& name) { m_portName = name; }

 private:
  int m_mode;
  std::u16string m_portName;
};

class CPortConfig : public mfc::CDialog {
 public:
  // mode 0 adds a port, 1 configures the port named by SetPortName.
  CPortConfig(int mode, const std::u16string& model);
  void SetPortName(const std::u16string& name) { m_portName = name; }
  const SerialPortSettings& Serial() const { return m_serial; }
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* message) override;

 private:
  void ShowKind(bool serial);
  bool AddSerialPort();

  int m_mode;
  std::u16string m_model;
  std::u16string m_portName;
  SerialPortSettings m_serial;
  CSerialPort m_serialPage;
  CNetPort m_netPage;
  CMyString m_texts{u"Setup"};
};

}  // namespace setup
