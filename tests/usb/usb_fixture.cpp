// The USB test machine and the scripted services.
#include "tests/usb/usb_fixture.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/base/strings.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_ui.h"

UsbRecorder g_usb;

// Each entry starts with a two-character level prefix ("T " or "E "), so only the rest is
// compared, and an entry of two characters or fewer never matches.
bool UsbRecorder::Logged(const std::string& line) const {
  for (const std::string& l : log)
    if (l.size() > 2 && l.substr(2) == line) return true;
  return false;
}

namespace {

// Always answers IDOK, so code waiting on the user takes the OK path; a null text or caption is
// stored as empty.
int RecordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  g_usb.boxes.push_back({text ? text : u"", caption ? caption : u"", type});
  return setup::IDOK;
}

HINSTANCE RecordLaunch(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT show) {
  g_usb.launches.push_back({verb ? verb : u"", file ? file : u"", parameters ? parameters : u"", show});
  // The default of 42 is above 32, which ShellExecute callers read as success.
  return reinterpret_cast<HINSTANCE>(g_usb.launchResult);
}

HWND ScriptedWindow(LPCWSTR, LPCWSTR title) {
  if (title == nullptr || std::u16string(title) != u"Device driver setup") return nullptr;
  // Only lookups with the driver setup's title count as looks. With windowAppearsAfter 2 and
  // windowStaysFor 3, looks 0-1 find nothing, 2-4 find the window and 5 on find nothing again; a
  // negative stay keeps it found for ever.
  const int look = g_usb.windowLooks++;
  const bool shown = look >= g_usb.windowAppearsAfter &&
                     (g_usb.windowStaysFor < 0 || look < g_usb.windowAppearsAfter + g_usb.windowStaysFor);
  return shown ? reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x1234)) : nullptr;
}

// A version block of this fake: the translation (English, Unicode) and the
// FileVersion text, terminated.
DWORD VersionSize(LPCWSTR file, LPDWORD handle) {
  if (handle) *handle = 0;
  const auto it = g_usb.versions.find(file);
  return it == g_usb.versions.end() ? 0 : static_cast<DWORD>(4 + (it->second.size() + 1) * 2);
}

BOOL VersionInfo(LPCWSTR file, DWORD, DWORD size, LPVOID data) {
  const auto it = g_usb.versions.find(file);
  if (it == g_usb.versions.end() || size < 4 + (it->second.size() + 1) * 2) return FALSE;
  const WORD translation[2] = {0x0409, 0x04B0};
  std::memcpy(data, translation, 4);
  // Copies the terminator too, which QueryValue relies on to measure the text.
  std::memcpy(static_cast<BYTE*>(data) + 4, it->second.c_str(), (it->second.size() + 1) * 2);
  return TRUE;
}

BOOL QueryValue(LPCVOID block, LPCWSTR sub, LPVOID* buffer, UINT* size) {
  const std::u16string name(sub);
  auto* bytes = static_cast<BYTE*>(const_cast<void*>(block));
  if (name == u"\\VarFileInfo\\Translation") {
    *buffer = bytes;
    *size = 4;
    return TRUE;
  }
  if (name == u"\\StringFileInfo\\040904b0\\FileVersion") {
    *buffer = bytes + 4;
    *size = static_cast<UINT>(kov::U16Len(reinterpret_cast<char16_t*>(bytes + 4)) + 1);
    return TRUE;
  }
  return FALSE;
}

void FakeSleep(DWORD ms) { g_usb.clock += ms; }
DWORD FakeTicks() { return g_usb.clock; }

}  // namespace

UsbMachineTest::UsbMachineTest(const kov::MachineSettings& settings) : m_machine(settings) {}

void UsbMachineTest::SetUp() {
  // A fresh recorder per test, so counts start at zero and the clock at 1000.
  g_usb = UsbRecorder();
  // The package's Resource folder holds copies of the built libraries (the
  // machine follows no link planted in its folders).
  const std::string resource = m_machine.Host("C:\\Package\\Resource");
  std::filesystem::create_directories(resource);
  std::filesystem::create_directories(m_machine.Host("C:\\Package\\DRVCONFIG"));
  for (const char* lib : {"TuUsbInt.dll", "Tranzo.dll"})
    std::filesystem::copy_file(std::string(KOV_RUNTIME_DIR) + "/" + lib, resource + "/" + lib);

  setup::SetExeDir(kPackage);
  ResetUsbEnv();
  UsbServices& env = UsbEnv();
  env.log = [](UsbLogLevel level, const std::string& line) {
    g_usb.log.push_back((level == UsbLogLevel::Error ? "E " : "T ") + line);
  };
  // The Setup section answers a fixed caption; any other text is the key itself, so tests can
  // match on keys.
  env.text = [](const char16_t* section, const char16_t* key) {
    return std::u16string(section) == u"Setup" ? std::u16string(u"Test caption") : std::u16string(key);
  };
  env.MessageBoxW = RecordBox;
  env.ShellExecuteW = RecordLaunch;
  env.FindWindowW = ScriptedWindow;
  env.GetFileVersionInfoSizeW = VersionSize;
  env.GetFileVersionInfoW = VersionInfo;
  env.VerQueryValueW = QueryValue;
  env.Sleep = FakeSleep;
  env.GetTickCount = FakeTicks;
  env.copyDriverLogTools = [] { ++g_usb.logToolCopies; };
}

void UsbMachineTest::TearDown() {
  ResetUsbEnv();
  setup::SetExeDir(u"");
}

void UsbMachineTest::WriteSetupIni(const std::string& text) {
  std::ofstream(m_machine.Host("C:\\Package\\DRVCONFIG\\setup.ini"), std::ios::binary) << text;
}

kov::UsbDeviceRecord UsbMachineTest::Plug(const std::string& model, const std::string& lang, int dpi,
                                          kov::UsbDriverKind kind, std::optional<std::string> name,
                                          int internalId) {
  kov::UsbPrinterToPlug printer;
  printer.model = model;
  printer.language = lang;
  printer.dpi = dpi;
  printer.kind = kind;
  printer.name = name;
  printer.internalId = internalId;
  std::string error;
  auto r = kov::PlugUsbPrinter(printer, &error);
  // A failed plug fails the test with its error but returns an empty record so the test can go on.
  EXPECT_TRUE(r.has_value()) << error;
  return r.value_or(kov::UsbDeviceRecord{});
}

void UsbMachineTest::SetAnswer(kov::UsbDeviceRecord* device, kov::UsbQuery query,
                               const std::string& bytes) {
  device->answers[kov::kUsbQueryKeys[static_cast<int>(query)]] = bytes;
  ASSERT_TRUE(kov::SaveUsbDevice(device));
}
