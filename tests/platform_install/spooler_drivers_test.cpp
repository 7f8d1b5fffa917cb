// Printer drivers and printers in the spooler stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/base/strings.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/printer_list.h"
#include "platform/spooler/spool_store.h"
#include "platform/spooler/spooler.h"
#include "tests/platform_install/test_support.h"
#include "tests/support/files_cannot_grow.h"

namespace {

using kovtest::HasFile;
using kovtest::PutFile;

// The x64 driver directory, where SetUp stages the driver's files; an installed level-3 driver's
// copies land in its "\3" folder, and GetPrinterDriverDirectoryW must answer this path.
constexpr char kDriverDir[] = "C:\\Windows\\system32\\spool\\drivers\\x64";

// Each test gets a fresh fixture. It has the six files staged and its own machine root, and it
// holds the strings that Info3's records point into, so a record stays valid only while these
// members are left unchanged.
class DriverTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Each file's contents are its own name; an ASSERT inside the loop ends SetUp at the first
    // file that cannot be written.
    for (const char* f : {"UNIDRV.DLL", "UNIDRVUI.DLL", "UNIDRV.HLP", "TLX.GPD", "KOVZUNI.DLL", "KOVLABEL.lbpm"})
      ASSERT_TRUE(PutFile(std::string(kDriverDir) + "\\" + f, f));
  }
  // A level-3 record of the driver "TLX" (strings kept in the fixture).
  DRIVER_INFO_3W Info3(const char16_t* monitor = u"") {
    // Zero-filled, so pEnvironment and any other field not set here stays null; the "unknown
    // environment" row below fills it in.
    DRIVER_INFO_3W d{};
    // Version 3 decides where the driver goes: the registry key under "Version-3" and the file
    // copies under "\3".
    d.cVersion = 3;
    d.pName = m_name.data();
    d.pDriverPath = m_driver.data();
    d.pDataFile = m_data.data();
    d.pConfigFile = m_config.data();
    d.pHelpFile = m_help.data();
    d.pDependentFiles = m_dependent.data();
    // The monitor name is copied into the fixture before its pointer is taken, so the record does
    // not point at the caller's argument; the next call to Info3 overwrites it.
    m_monitor = monitor;
    d.pMonitorName = m_monitor.data();
    return d;
  }

  kov::TestMachineRoot machine;
  std::u16string m_name = u"TLX", m_driver = u"UNIDRV.DLL", m_data = u"TLX.GPD",
                 m_config = u"UNIDRVUI.DLL", m_help = u"UNIDRV.HLP", m_monitor;
  // A REG_MULTI_SZ list: three names, each ending in a terminator, plus a final one. That is 8 +
  // 12 + 14 + 1 = 35 units. The length is given explicitly because the literal's embedded nulls
  // would otherwise cut the string at "TLX.GPD".
  std::u16string m_dependent{u"TLX.GPD\0KOVZUNI.DLL\0KOVLABEL.lbpm\0\0", 35};
};

// Adds a printer as an administrator adds one (level 2): its handle, or
// null with the error set.
HANDLE AddPrinter(std::u16string name, std::u16string port, std::u16string driver) {
  // The strings are by-value parameters and locals, so their data() pointers stay valid until
  // AddPrinterW returns. The returned handle belongs to the caller.
  std::u16string processor = u"WinPrint";
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  info.pPrintProcessor = processor.data();
  return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

TEST_F(DriverTest, Level8CopiesTheFilesAndRegistersTheDriverAsTheCoreReadsIt) {
  DRIVER_INFO_8W d8{};
  DRIVER_INFO_3W d3 = Info3();
  // DRIVER_INFO_8W begins with the same fields as DRIVER_INFO_3W, so copying the level-3 record
  // fills that prefix; the level-8-only fields stay zero until they are set below.
  std::memcpy(&d8, &d3, sizeof d3);
  std::u16string provider = u"TAVR";
  d8.pszProvider = provider.data();
  d8.dwlDriverVersion = (3ULL << 48) | (0ULL << 32) | (1ULL << 16);
  ASSERT_TRUE(AddPrinterDriverExW(nullptr, 8, reinterpret_cast<LPBYTE>(&d8), 0)) << GetLastError();
  // Only these four are checked in the version folder here; the config and help files are checked
  // on removal in the next test.
  for (const char* f : {"UNIDRV.DLL", "TLX.GPD", "KOVZUNI.DLL", "KOVLABEL.lbpm"})
    EXPECT_TRUE(HasFile(std::string(kDriverDir) + "\\3\\" + f)) << f;
  const std::u16string key =
      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\TLX";
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
  // The buffer is 128 units (256 bytes). The query's size is in bytes, both in and out, so a full
  // list of 35 units comes back as 70.
  WCHAR list[128] = {};
  DWORD size = sizeof list, type = 0;
  ASSERT_EQ(RegQueryValueExW(h, u"Dependent Files", nullptr, &type, reinterpret_cast<LPBYTE>(list), &size), ERROR_SUCCESS);
  RegCloseKey(h);
  EXPECT_EQ(type, REG_MULTI_SZ);
  // Halving the byte count gives 35 units, so the comparison also checks both terminators at the
  // end of the stored list.
  EXPECT_EQ(std::u16string(list, size / 2), m_dependent);

  // Read back at level 8 through a printer of the driver.
  std::u16string port = u"LPT1:";
  PRINTER_INFO_2W p{};
  std::u16string printer = u"Label", processor = u"WinPrint";
  p.pPrinterName = printer.data();
  p.pPortName = port.data();
  p.pDriverName = m_name.data();
  p.pPrintProcessor = processor.data();
  // A printer of the driver is needed twice: for the handle that GetPrinterDriverW reads through,
  // and to make the first delete below refuse the driver as in use.
  HANDLE hp = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  ASSERT_NE(hp, nullptr) << GetLastError();
  DWORD count = 0;
  // The lambda gets the buffer, its size and the needed-size slot; the count slot is left unused
  // because GetPrinterDriverW has no count.
  std::vector<BYTE> buf = kovtest::TwoCalls(
      [&](BYTE* b, DWORD n, DWORD* need, DWORD*) { return GetPrinterDriverW(hp, nullptr, 8, b, n, need); }, &count);
  ASSERT_FALSE(buf.empty());
  const auto* got = reinterpret_cast<const DRIVER_INFO_8W*>(buf.data());
  EXPECT_EQ(got->cVersion, 3u);
  EXPECT_EQ(std::u16string(got->pszProvider), u"TAVR");
  EXPECT_EQ(got->dwlDriverVersion, d8.dwlDriverVersion);
  // The path reported is the copy in the version folder, not the staged file in the driver
  // directory.
  EXPECT_EQ(std::u16string(got->pDriverPath), u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\UNIDRV.DLL");
  // In use by the printer: 3001; once the printer is gone the unused files go too.
  EXPECT_FALSE(DeletePrinterDriverExW(nullptr, nullptr, m_name.data(), DPD_DELETE_UNUSED_FILES, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE));
  // Deleting the printer does not free its handle, so the handle is still closed afterwards.
  ASSERT_TRUE(DeletePrinter(hp));
  ClosePrinter(hp);
  // Unused files leave the version folder and the driver directory where
  // they were staged; a file the driver directory holds for no driver stays.
  ASSERT_TRUE(PutFile(std::string(kDriverDir) + "\\OTHER.DLL", "x"));
  // With no printer using the driver, the same call that failed above now succeeds.
  EXPECT_TRUE(DeletePrinterDriverExW(nullptr, nullptr, m_name.data(), DPD_DELETE_UNUSED_FILES, 0));
  for (const char* f : {"UNIDRV.DLL", "TLX.GPD", "KOVZUNI.DLL", "KOVLABEL.lbpm"}) {
    EXPECT_FALSE(HasFile(std::string(kDriverDir) + "\\3\\" + f)) << f;
    EXPECT_FALSE(HasFile(std::string(kDriverDir) + "\\" + f)) << f;
  }
  // OTHER.DLL is named by no driver, so removing unused files leaves it in place.
  EXPECT_TRUE(HasFile(std::string(kDriverDir) + "\\OTHER.DLL"));
  // Once removed, the driver is unknown, and a second delete fails with that code.
  EXPECT_FALSE(DeletePrinterDriverExW(nullptr, nullptr, m_name.data(), 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
}

// A driver removed with its unused files keeps those another driver of the
// machine names, in any case and in any of its roles (driver, data file,
// dependent file); the others go.
TEST_F(DriverTest, FilesAnotherDriverNamesStayWhenADriverGoes) {
  DRIVER_INFO_3W d3 = Info3();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d3))) << GetLastError();
  // "Other" names kovzuni.dll in lower case as one of its files, which shows that names match
  // regardless of case.
  ASSERT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX64, u"Other", {{u"kovzuni.dll", "other's"}}));
  const std::u16string other =
      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\Other";
  // The driver file and data file are also named in mixed case, so a file is kept in each of the
  // roles listed above.
  ASSERT_TRUE(kov::RegWriteString(HKEY_LOCAL_MACHINE, other, u"Driver", u"unidrv.dll"));
  ASSERT_TRUE(kov::RegWriteString(HKEY_LOCAL_MACHINE, other, u"Data File", u"Tlx.Gpd"));
  ASSERT_TRUE(DeletePrinterDriverExW(nullptr, nullptr, m_name.data(), DPD_DELETE_UNUSED_FILES, 0)) << GetLastError();
  for (const char* kept : {"UNIDRV.DLL", "TLX.GPD", "KOVZUNI.DLL"})
    EXPECT_TRUE(HasFile(std::string(kDriverDir) + "\\3\\" + kept)) << kept;
  // These were TLX's config file, help file and one dependent file; "Other" names none of them, so
  // they are deleted.
  for (const char* gone : {"UNIDRVUI.DLL", "UNIDRV.HLP", "KOVLABEL.lbpm"})
    EXPECT_FALSE(HasFile(std::string(kDriverDir) + "\\3\\" + gone)) << gone;
}

// A driver's data file: two label papers and one named as a built-in form.
constexpr char kPapersData[] = R"(*ModelName: "TLX"
*Feature: ColorMode
{
    *DefaultOption: Option1
    *Option: Option1
    {
        *Name: "Mono"
        *DevBPP: 1
        *IPCallbackID: 1
    }
}
*Feature: Halftone
{
    *DefaultOption: Option1
    *Option: Option1
    {
    }
}
*Feature: SpotOption
{
    *DefaultOption: Option1
    *Option: Option1
    {
    }
}
*Feature: Orientation
{
    *DefaultOption: Option1
    *Option: Option1
    {
    }
}
*Feature: PaperSize
{
    *DefaultOption: Option2
    *Option: Option1
    {
        *Name: "2x1in"
        *OptionID: 257
        *PageDimensions: PAIR(508, 254)
    }
    *Option: Option2
    {
        *Name: "4x6in"
        *OptionID: 258
        *PageDimensions: PAIR(1016, 1524)
    }
    *Option: Option3
    {
        *Name: "A6"
        *OptionID: 259
        *PageDimensions: PAIR(1000, 1400)
    }
}
)";

// Installing a driver registers its papers as printer forms with their own
// sizes; a name the machine has already keeps its form, and installing again
// adds nothing twice.
TEST_F(DriverTest, TheDriversPapersBecomePrinterForms) {
  // The staged data file is replaced with the paper list before the driver is installed, so the
  // forms come from kPapersData.
  ASSERT_TRUE(PutFile(std::string(kDriverDir) + "\\TLX.GPD", kPapersData));
  // The driver is installed twice. The second add must still succeed and must not register the
  // papers again.
  for (int round = 0; round < 2; ++round) {
    DRIVER_INFO_3W d3 = Info3();
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d3))) << GetLastError();
  }
  std::vector<std::string> added;
  const kov::Form* a6 = nullptr;
  const std::vector<kov::Form> forms = kov::ListForms();
  for (const kov::Form& f : forms) {
    if (f.name == u"A6") a6 = &f;
    // Only forms flagged FORM_PRINTER are counted, which leaves out the built-in forms, A6 among
    // them.
    if (f.flags == FORM_PRINTER)
      added.push_back(kov::Utf16ToUtf8(f.name) + " " + std::to_string(f.size.cx) + "x" +
                      std::to_string(f.size.cy) + " " + std::to_string(f.imageableArea.right) + "x" +
                      std::to_string(f.imageableArea.bottom));
  }
  // Each PageDimensions value is multiplied by 100: 508 × 254 becomes 50800 × 25400. The imageable
  // area is the whole paper.
  EXPECT_EQ(added, (std::vector<std::string>{"2x1in 50800x25400 50800x25400",
                                              "4x6in 101600x152400 101600x152400"}));
  ASSERT_NE(a6, nullptr);
  EXPECT_EQ(a6->flags, static_cast<DWORD>(FORM_BUILTIN));
  // The built-in A6 keeps its 105000 width; the driver's PAIR(1000, 1400) would have made it
  // 100000.
  EXPECT_EQ(a6->size.cx, 105000);
}

TEST_F(DriverTest, RefusalsGiveTheSystemsCodes) {
  // One row per refusal: a label for the message, a change made to the fixture and the record, the
  // level passed and the error expected.
  struct Case {
    const char* what;
    std::function<void(DriverTest&, DRIVER_INFO_3W&)> change;
    DWORD level;
    DWORD error;
  };
  const Case cases[] = {
      {"missing dependent file", [](DriverTest& t, DRIVER_INFO_3W& d) {
         // The list is kept in the fixture so the record's pointer outlives the lambda: "NOPE.DLL"
         // plus two terminators is 10 units. The change also stays for the rows after this one.
         t.m_dependent = std::u16string(u"NOPE.DLL\0\0", 10);
         d.pDependentFiles = t.m_dependent.data();
       }, 3, ERROR_FILE_NOT_FOUND},
      {"unknown language monitor", [](DriverTest&, DRIVER_INFO_3W& d) {
         d.pMonitorName = const_cast<LPWSTR>(u"TU Language Monitor");
       }, 3, ERROR_UNKNOWN_PRINT_MONITOR},
      {"level 2", [](DriverTest&, DRIVER_INFO_3W&) {}, 2, ERROR_INVALID_LEVEL},
      {"unknown environment", [](DriverTest&, DRIVER_INFO_3W& d) {
         d.pEnvironment = const_cast<LPWSTR>(u"Windows 4.0");
       }, 3, ERROR_INVALID_ENVIRONMENT},
      {"a name that is a path", [](DriverTest&, DRIVER_INFO_3W& d) {
         d.pName = const_cast<LPWSTR>(u"..\\..\\Windows\\x");
       }, 3, ERROR_INVALID_PARAMETER},
  };
  // Each row starts from a fresh Info3, but that record points at the changed m_dependent. The
  // later rows therefore also name a missing file and still expect their own errors.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    DRIVER_INFO_3W d = Info3();
    cases[i].change(*this, d);
    EXPECT_FALSE(AddPrinterDriverW(nullptr, cases[i].level, reinterpret_cast<LPBYTE>(&d))) << i;
    EXPECT_EQ(GetLastError(), cases[i].error) << "row " << i << ": " << cases[i].what;
  }
  // The switch that refuses level 8 leaves level 3 working.
  m_dependent = std::u16string(u"TLX.GPD\0\0", 9);
  // The setting refuses level 8 only; the level-3 add just after must still succeed.
  ASSERT_TRUE(kov::WriteSpoolerSettings({.refuseDriverLevel8 = true}));
  DRIVER_INFO_8W d8{};
  DRIVER_INFO_3W d3 = Info3();
  std::memcpy(&d8, &d3, sizeof d3);
  EXPECT_FALSE(AddPrinterDriverW(nullptr, 8, reinterpret_cast<LPBYTE>(&d8)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  EXPECT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d3)));
  DWORD count = 0;
  std::vector<BYTE> list = kovtest::TwoCalls(
      [](BYTE* b, DWORD n, DWORD* need, DWORD* c) { return EnumPrinterDriversW(nullptr, nullptr, 3, b, n, need, c); }, &count);
  // Exactly one driver exists, so none of the refused adds above left a record behind.
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::u16string(reinterpret_cast<DRIVER_INFO_3W*>(list.data())->pName), u"TLX");

  WCHAR dir[MAX_PATH];
  DWORD needed = 0;
  // sizeof dir passes the size in bytes, as the level-1 call expects.
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
  EXPECT_EQ(std::u16string(dir), u"C:\\Windows\\system32\\spool\\drivers\\x64");
  // needed counts bytes with the terminator: 37 characters + 1 = 38 units, which is 76 bytes.
  EXPECT_EQ(needed, (std::u16string(dir).size() + 1) * 2);
}

TEST_F(DriverTest, AddPrinterChecksNamePortAndDriverAndEnumeratesWithJobs) {
  DRIVER_INFO_3W d = Info3();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
  // Returns 0 on success, or the error the add left. The handle is closed at once, so no printer
  // handle outlives a call.
  auto add = [](const char16_t* n, const char16_t* p, const char16_t* drv) {
    HANDLE h = AddPrinter(n, p, drv);
    if (h) ClosePrinter(h);
    return h != nullptr ? DWORD{0} : GetLastError();
  };
  EXPECT_EQ(add(u"Label", u"COM1:", u"TLX"), 0u);
  // Names are compared regardless of case, so "LABEL" collides with "Label".
  EXPECT_EQ(add(u"LABEL", u"COM1:", u"TLX"), static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS));
  EXPECT_EQ(add(u"Other", u"TUIP_nowhere", u"TLX"), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
  EXPECT_EQ(add(u"Other", u"COM2:", u"No Such Driver"), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
  // A second printer on a different port; the enumeration and default checks below need two
  // printers.
  EXPECT_EQ(add(u"Second", u"LPT1:", u"TLX"), 0u);
  HKEY key = nullptr;  // the spooler keeps a key per printer
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\Label",
                          0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);

  // Sets the job count that level 2 of EnumPrintersW reports as cJobs.
  ASSERT_TRUE(kov::SetPrinterJobCount(u"Second", 3));
  // Set in lower case; GetDefaultPrinterW below answers with the stored spelling "Second".
  ASSERT_TRUE(SetDefaultPrinterW(u"second"));
  DWORD count = 0;
  std::vector<BYTE> buf = kovtest::TwoCalls(
      [](BYTE* b, DWORD n, DWORD* need, DWORD* c) { return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, n, need, c); }, &count);
  ASSERT_EQ(count, 2u);
  const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(std::u16string(p2[1].pPrinterName), u"Second");
  EXPECT_EQ(p2[1].cJobs, 3u);
  // Exactly one of the two printers carries the default attribute.
  EXPECT_NE(p2[1].Attributes & PRINTER_ATTRIBUTE_DEFAULT, 0u);
  EXPECT_EQ(p2[0].Attributes & PRINTER_ATTRIBUTE_DEFAULT, 0u);
  buf = kovtest::TwoCalls(
      [](BYTE* b, DWORD n, DWORD* need, DWORD* c) { return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, b, n, need, c); }, &count);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const PRINTER_INFO_5W*>(buf.data())[0].pPortName), u"COM1:");
  // cch counts characters, not bytes: 64 for this buffer.
  WCHAR def[64];
  DWORD cch = 64;
  ASSERT_TRUE(GetDefaultPrinterW(def, &cch));
  EXPECT_EQ(std::u16string(def), u"Second");
  // The count is the name's units with its terminator, asked for and
  // answered alike; a buffer of exactly that takes it and nothing past it.
  EXPECT_EQ(cch, 7u);
  DWORD needed = 0;
  // A null buffer fails but still reports the size needed.
  EXPECT_FALSE(GetDefaultPrinterW(nullptr, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, 7u);
  // Two more units than needed, filled with '#', so a write past the name would show up.
  std::u16string exact(needed + 2, u'#');
  // One unit short: the call fails and corrects size to the 7 needed.
  DWORD size = needed - 1;
  EXPECT_FALSE(GetDefaultPrinterW(exact.data(), &size));
  EXPECT_EQ(size, needed);
  ASSERT_TRUE(GetDefaultPrinterW(exact.data(), &size));
  EXPECT_EQ(size, needed);
  // The name and its terminator fill the first 7 units; the two '#' past them are untouched.
  EXPECT_EQ(exact, std::u16string(u"Second\0##", needed + 2));
  EXPECT_FALSE(SetDefaultPrinterW(u"Nobody"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

// A printer is added with its key in the registry, in one write of the hive
// (with the built-in ports its port's look-up adds): where that write fails
// (a process whose files may not grow) the printer is not added at all.
TEST_F(DriverTest, APrinterWhoseKeyCannotBeWrittenIsNotAdded) {
  DRIVER_INFO_3W d = Info3();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
  // The lambda reports whether the printer was added, closing the handle if it was. The hive file
  // given is the one the add must grow.
  EXPECT_TRUE(test_support::FailsWhereFilesCannotGrow(machine.Path() + "/registry/HKLM.reg", [] {
    HANDLE added = AddPrinter(u"Label", u"COM1:", u"TLX");
    if (added != nullptr) ClosePrinter(added);
    return added != nullptr;
  })) << "added";
  // Neither a printer nor its key is left behind, so the failed write leaves nothing half-added.
  EXPECT_EQ(kov::PrinterNames(), std::vector<std::u16string>{});
  EXPECT_FALSE(kov::detail::RegKeyExists(HKEY_LOCAL_MACHINE,
                                         u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\Label"));
}

}  // namespace

namespace {

// The user's Device value, in the form "name,winspool,port" as the checks below show; "(none)"
// when the value is absent.
std::u16string DefaultDevice() {
  return kov::detail::RegReadString(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
                                    u"Device")
      .value_or(u"(none)");
}

}  // namespace

// Deleting the default printer hands the default to another printer; with
// no printer left, the user's default names none.
TEST_F(DriverTest, DeletingTheDefaultPrinterMovesOrClearsTheDefault) {
  DRIVER_INFO_3W d = Info3();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
  // Captures the fixture for m_name, so every printer uses the driver installed above.
  auto add = [&](const char16_t* name, const char16_t* port) { return AddPrinter(name, port, m_name); };
  HANDLE first = add(u"Alpha", u"LPT1:"), second = add(u"Beta", u"COM1:");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(SetDefaultPrinterW(u"Beta"));
  ASSERT_TRUE(DeletePrinter(first));  // not the default: the default stays
  EXPECT_EQ(DefaultDevice(), u"Beta,winspool,COM1:");
  HANDLE third = add(u"Gamma", u"LPT1:");
  ASSERT_NE(third, nullptr);
  // Deleting the default printer hands the default to Gamma, the only printer left.
  ASSERT_TRUE(DeletePrinter(second));
  EXPECT_EQ(DefaultDevice(), u"Gamma,winspool,LPT1:");
  // With the last printer gone, the Device value is gone too, so DefaultDevice answers "(none)".
  ASSERT_TRUE(DeletePrinter(third));
  EXPECT_EQ(DefaultDevice(), u"(none)");
  WCHAR buf[64];
  DWORD size = 64;
  EXPECT_FALSE(GetDefaultPrinterW(buf, &size));
  // Every handle is closed, including those whose printers were deleted above.
  for (HANDLE h : {first, second, third}) ClosePrinter(h);
}
