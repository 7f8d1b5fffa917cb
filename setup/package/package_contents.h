// What the installer package holds: the fixed keys of setup.ini, the
// driver's files and the stand-ins of programs and monitors that belong to
// other parts of the product. One table each; the layout program walks them
// and the tests read the same names.
#pragma once

#include <string>

namespace kovpkg {

struct KeyValue {
  const char* key;
  const char* value;
};

// The setup program's file in the package folder.
inline constexpr char kSetupProgram[] = "kovsetup";
inline constexpr char kPluginIni[] = "KOVZ.INI";
inline constexpr char kMapFile[] = "KOVLABEL.lbpm";
// The rendering plug-in's packaged name carries the driver version 3.0.1.0.
inline constexpr char kRenderingPlugin[] = "KOVZUNI30012.DLL";
inline constexpr char kUiPlugin[] = "KOVZUI.DLL";

// [DEVICENAME]: package type 0 (USB printers on the package's USB driver:
// the wizard polls for them and installs one automatically), the status
// monitor's setup program and the licence page. The preselected model
// ("DEFAULTNAME", its 1-based number in the list) is kDefaultModel's.
inline constexpr KeyValue kDeviceNameKeys[] = {
    {"InstallPackageType", "0"},
    {"SHELLEXENAME", "TUStatusMonitorSetup"},
    {"LOADLICENSE", "1"},
};

// The model the printer page preselects.
inline constexpr char kDefaultModel[] = "TLX-R102(KOVZ)";

// [COMMON]: Unidrv's own files, the plug-ins and their INI, the model map.
inline constexpr KeyValue kCommonKeys[] = {
    {"DriverPath", "UNIDRV.DLL"},
    {"ConfigFile", "UNIDRVUI.DLL"},
    {"HelpFile", "UNIDRV.HLP"},
    {"DataOemuiDLL", kUiPlugin},
    {"DataOemuniDLL", kRenderingPlugin},
    {"DataOemuniini", kPluginIni},
    {"PrinterMapName", kMapFile},
    {"DriverlogViewer", "0"},
    {"DriverlogINI", "0"},
};

// [MONITOR]: the package's port monitors (the odd key spellings are the
// package's own; lookups ignore case).
inline constexpr KeyValue kMonitorKeys[] = {
    {"COMMonitorPName", "TU Serial Port"},
    {"COMMonitorPDLLName", "tucomport.dll"},
    {"COMMonitorPUIDLLName", "tucomportui.dll"},
    {"COMMONitorVersion", "10003"},
    {"USBMONitorPName", "USB Printer Port"},
    {"USBMONitorPDLLName", "tuusbport.dll"},
    {"USBMONitorPUIDLLName", "0"},
    {"USBMONitorVersion", "10003"},
    {"USBCLASSMonitorPName", "USB Class Printer Port"},
    {"USBCLASSMonitorPDLLName", "tuclassport.dll"},
    {"USBCLASSMonitorPUIDLLName", "0"},
    {"USBCLASSMONitorVersion", "10003"},
};

// Driver names by port type: each model's driver is named as the model.
inline constexpr const char* kDriverNameKeys[] = {"DRIVERNAME", "DriverName", "DriverNameS", "DriverNameE",
                                                  "DriverNameU", "DriverNameA"};

// The keys every model section shares (its data file is written apart).
inline constexpr KeyValue kModelKeys[] = {
    {"GDIDataFileDLLName", "0"},
    {"STDDataFileDLLName", "0"},
    {"GDI2KDDKDEV", "1"},
    {"STD2KDDKDEV", "1"},
    {"ATTRIBUTES", "0"},
    {"ControlFontFile", "0"},
    {"USBInternalID", "0"},
    {"CompressRCFile", "Zipwell.dll"},
    {"BarCodeRCFile", "Gaugor.dll,Stackor.dll,Strimo.dll,Tesselo.dll,Vorne.dll"},
    {"BitMapRCFile", "Rastrum.dll"},
    {"LanguageRCFile", "0"},
    {"SupportLMonitorPort", "24"},  // language monitors on USB ports only
    {"LMonitorName", "TU Language Monitor"},
    {"LMonitorDLLName", "tulangmon.dll"},
    {"LMonitorVersion", "10001"},
    {"CLASSLMonitorName", "TU Class Language Monitor"},
    {"CLASSLMonitorDLLName", "tuclasslangmon.dll"},
    {"CLASSLMonitorVersion", "10001"},
    {"IFaceUSBDevID", "0"},
    {"CommandType", "0"},
    // The parameter page's rows: operation mode, media type and paper type
    // shown; the status monitor not installed unless chosen.
    {"PaperOutMode", "1"},
    {"MediaType", "1"},
    {"PaperType", "1"},
    {"EnableTray", "0"},
};

// Built libraries and their names in the package's W64/ and W32/ folders.
struct RuntimeFile {
  const char* built;
  const char* packaged;
};
inline constexpr RuntimeFile kRuntimeFiles[] = {
    {"KOVZUNI.dll", kRenderingPlugin}, {"KOVZUI.dll", kUiPlugin}, {"Rastrum.dll", "Rastrum.dll"},
    {"Zipwell.dll", "Zipwell.dll"},    {"Gaugor.dll", "Gaugor.dll"}, {"Stackor.dll", "Stackor.dll"},
    {"Strimo.dll", "Strimo.dll"},      {"Tesselo.dll", "Tesselo.dll"}, {"Vorne.dll", "Vorne.dll"},
};

// Files of other parts of the product that the installer only copies or
// starts; the package carries small stand-ins.
struct StandIn {
  const char* file;
  const char* content;
};
inline constexpr StandIn kMonitorStandIns[] = {
    {"tucomport.dll", "stand-in: serial port monitor\n"},
    {"tucomportui.dll", "stand-in: serial port monitor's settings dialogs\n"},
    {"tuusbport.dll", "stand-in: USB printer port monitor\n"},
    {"tuclassport.dll", "stand-in: USB class printer port monitor\n"},
    {"tulangmon.dll", "stand-in: language monitor\n"},
    {"tuclasslangmon.dll", "stand-in: class language monitor\n"},
};
// System libraries the installer adds on Windows XP (32-bit folder only).
inline constexpr StandIn kOldSystemStandIns[] = {
    {"srclient.dll", "stand-in: system restore client\n"},
    {"framedyn.dll", "stand-in: WMI framework\n"},
    {"newdev.dll", "stand-in: device installer\n"},
};
inline constexpr StandIn kProgramStandIns[] = {
    {"Utility/TUStatusMonitorSetup.exe", "stand-in: status monitor setup\n"},
    {"Resource/TUStatusMonitor.exe", "stand-in: status monitor\n"},
    {"USBDRV/Pontix.exe", "stand-in: USB driver setup\n"},
    {"W64/Install.exe", "stand-in: USB printer class driver installer\n"},
    {"W32/Install.exe", "stand-in: USB printer class driver installer\n"},
    {"W32/Vellum.inf", "; stand-in: USB printer class driver INF\r\n[Version]\r\nClass=Printer\r\n"},
    {"Guide/Guide_EN.pdf", "%PDF-1.4\n% stand-in: user guide\n"},
    {"Guide/Guide_CN.pdf", "%PDF-1.4\n% stand-in: user guide\n"},
};

// The plug-in INI Unidrv reads to find both plug-ins.
inline std::string PluginIniText() {
  return std::string("[OEMFiles]\nOEMDriverFile1=") + kRenderingPlugin + "\nOEMConfigFile1=" + kUiPlugin + "\n";
}

}  // namespace kovpkg
