// What a failed run says it changed: each row changes a fresh machine
// through the file layer and the registry, and kov::host::ChangesMadeIn must
// name exactly what it left, by what the machine keeps at each path.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/host_machine.h"
#include "platform/kernel/machine.h"
#include "platform/registry/registry.h"

namespace {

namespace fs = std::filesystem;

// What stands in the machine before the run (written past the file layer,
// so it is no change of this process): path under the root, and what the
// file holds ("/" at the end: a folder).
struct Before {
  const char* path;
  const char* holds;
};

// The changes as a command says them: "verb: item, item; verb: item".
std::string Said(const std::string& root) {
  std::string said, verb;
  for (const kov::host::MachineChange& c : kov::host::ChangesMadeIn(root)) {
    said += c.verb == verb ? ", " : (said.empty() ? "" : "; ") + c.verb + ": ";
    verb = c.verb;
    said += c.item;
  }
  return said;
}

constexpr char16_t kPrinters[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers";
constexpr char16_t kDrivers[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";
constexpr char16_t kLocalPorts[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";

TEST(MachineChanges, ARunNamesWhatItLeftByWhatTheMachineKeepsThere) {
  using kov::detail::RemoveStoreFile;
  using kov::detail::RemoveStoreTree;
  using kov::detail::WriteFileAtomic;
  const struct {
    std::vector<Before> before;
    std::function<void(const std::string& root)> run;
    std::string said;
  } rows[] = {
      // A file written again with the bytes it held is no change; other
      // bytes are, as is a new file and one removed.
      /* 0*/ {{{"c/Users/Public/same.txt", "A"}},
              [](const std::string& r) { WriteFileAtomic(r + "/c/Users/Public/same.txt", "A"); }, ""},
      /* 1*/ {{{"c/Users/Public/x.txt", "A"}, {"c/Users/Public/old.txt", "O"}},
              [](const std::string& r) {
                WriteFileAtomic(r + "/c/Users/Public/x.txt", "B");
                WriteFileAtomic(r + "/c/Users/Public/b.drvs", "settings");
                RemoveStoreFile(r + "/c/Users/Public/old.txt");
              },
              "added and left: the file C:\\Users\\Public\\b.drvs; removed: the file C:\\Users\\Public\\old.txt; "
              "stored: the file C:\\Users\\Public\\x.txt"},
      // What a run made and took away again, and a folder it made with
      // what is in it: the folder alone.
      /* 2*/ {{},
              [](const std::string& r) {
                WriteFileAtomic(r + "/c/Users/Public/t.txt", "T");
                RemoveStoreFile(r + "/c/Users/Public/t.txt");
                kov::detail::MakeDirs(r + "/c/logs/TLX");
                WriteFileAtomic(r + "/c/logs/TLX/DrvLog.log", "log");
              },
              "added and left: the folder C:\\logs"},
      // The machine's own records and folders are no change.
      /* 3*/ {{},
              [](const std::string& r) {
                WriteFileAtomic(r + "/locks/x.lock", "");
                kov::detail::AppendWhole(r + "/launch.log", "launched\n");
                kov::detail::MakeDirs(r + "/spool/sinks");
                kov::detail::AppendWhole(r + "/spool/sinks/LPT1.prn", "^XA^XZ");
                WriteFileAtomic(r + "/c/Windows/Temp/P_EN.ini", "[x]");
                WriteFileAtomic(r + "/c/TAVRSetupLog/setup.log", "log");
              },
              ""},
      // A printer the run made: its settings and record go with it.
      /* 4*/ {{},
              [](const std::string& r) {
                kov::detail::MakeDirs(r + "/spool/printers/7");
                WriteFileAtomic(r + "/spool/printers/7/printer.ini", "Name=Kept\nPort=LPT1:\n");
                WriteFileAtomic(r + "/spool/printers/7/devmode_user.bin", "DM");
              },
              "added and left: the printer \"Kept\""},
      // A printer that was there: what changed of it, by its record's name.
      /* 5*/ {{{"spool/printers/2/printer.ini", "Name=Old\nPort=LPT1:\n"},
               {"spool/printers/2/devmode.bin", "P"},
               {"spool/printers/2/devmode_user.bin", "U"}},
              [](const std::string& r) {
                WriteFileAtomic(r + "/spool/printers/2/printer.ini", "Name=Old\nPort=LPT1:\n");
                WriteFileAtomic(r + "/spool/printers/2/devmode.bin", "P");
                WriteFileAtomic(r + "/spool/printers/2/devmode_user.bin", "U2");
              },
              "stored: the settings of the printer \"Old\" (the user's)"},
      /* 6*/ {{{"spool/printers/2/printer.ini", "Name=Old\nPort=LPT1:\n"}, {"spool/printers/2/devmode.bin", "P"}},
              [](const std::string& r) {
                WriteFileAtomic(r + "/spool/printers/2/printer.ini", "Name=Old\nPort=COM1:\n");
                RemoveStoreFile(r + "/spool/printers/2/devmode.bin");
              },
              "removed: the settings of the printer \"Old\" (the printer's); stored: the record of the printer "
              "\"Old\""},
      // The registry's items: a printer and its driver added (their files
      // go with the driver), a port added, a port's settings changed; a key
      // made and deleted again is nothing.
      /* 7*/ {{},
              [](const std::string& r) {
                kov::RegWriteString(HKEY_LOCAL_MACHINE, std::u16string(kPrinters) + u"\\Kept", u"Name", u"Kept");
                kov::RegWriteString(HKEY_LOCAL_MACHINE, std::u16string(kDrivers) + u"\\TLX-R102(KOVZ)", u"Driver",
                                    u"UNIDRV.DLL");
                WriteFileAtomic(r + "/c/Windows/system32/spool/drivers/x64/3/UNIDRV.DLL", "dll");
                kov::RegWriteString(HKEY_LOCAL_MACHINE, kLocalPorts, u"LPT9:", u"");
                kov::RegWriteString(HKEY_LOCAL_MACHINE, kLocalPorts, u"COM1:", u"9600,n,8,1,x");
                kov::RegWriteString(HKEY_LOCAL_MACHINE, std::u16string(kPrinters) + u"\\Gone", u"Name", u"Gone");
                RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::u16string(kPrinters) + u"\\Gone").c_str());
              },
              "added and left: the printer \"Kept\", the printer driver \"TLX-R102(KOVZ)\", the port \"LPT9:\"; "
              "stored: the settings of the port \"COM1:\""},
      // A USB printer plugged in is its device; what it received is its own.
      /* 8*/ {{{"devices/usb/1/received.bin", ""}},
              [](const std::string& r) {
                kov::detail::MakeDirs(r + "/devices/usb/3");
                WriteFileAtomic(r + "/devices/usb/3/device.ini", "id=3");
                kov::detail::AppendWhole(r + "/devices/usb/1/received.bin", "~HS");
                RemoveStoreTree(r + "/devices/usb/1");
              },
              "added and left: the USB device 3; removed: the USB device 1"},
      // Unplugged, a device keeps its record, marked so; its driver set up,
      // the record holds it.
      /* 9*/ {{{"devices/usb/1/device.ini", "Service=\nPresent=1\n"},
               {"devices/usb/2/device.ini", "Service=\nPresent=1\n"}},
              [](const std::string& r) {
                WriteFileAtomic(r + "/devices/usb/1/device.ini", "Service=\nPresent=0\n");
                WriteFileAtomic(r + "/devices/usb/2/device.ini", "Service=TUPUSB\nPresent=1\n");
              },
              "removed: the USB device 1; stored: the settings of the USB device 2"},
      // A file too large to compare by its bytes: refused a write (it could
      // not be read), it is the same file; appended to, it changed.
      /*10*/ {{},
              [](const std::string& r) {
                const std::string big = r + "/c/Users/Public/big.bin";
                std::ofstream(big, std::ios::binary) << std::string(kov::detail::kStateBytes + 1, 'x');
                std::string text;
                EXPECT_FALSE(kov::detail::ReadWholeFile(big, &text, nullptr, 16));
                EXPECT_FALSE(WriteFileAtomic(big, "A"));
              },
              ""},
      /*11*/ {{},
              [](const std::string& r) {
                const std::string big = r + "/c/Users/Public/big.bin";
                std::ofstream(big, std::ios::binary) << std::string(kov::detail::kStateBytes + 1, 'x');
                EXPECT_TRUE(kov::detail::AppendWhole(big, "more"));
              },
              "stored: the file C:\\Users\\Public\\big.bin"},
      // A service added is said; one started or stopped is how the machine
      // runs, no change a user keeps.
      /*12*/ {{{"services/Spooler.ini", "[Service]\nState=1\n"}},
              [](const std::string& r) {
                WriteFileAtomic(r + "/services/Spooler.ini", "[Service]\nState=4\n");
                WriteFileAtomic(r + "/services/TUPUSB.ini", "[Service]\nState=1\n");
              },
              "added and left: the service \"TUPUSB\""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    kov::TestMachineRoot machine;
    const std::string root = machine.Path();
    kov::detail::RecordChangesIn(root);
    std::vector<Before> before = rows[i].before;
    // The hive as init leaves it: a port of the local monitor.
    before.push_back({"registry/HKLM.reg",
                      "; registry hive\n[SOFTWARE]\n[SOFTWARE\\Microsoft]\n[SOFTWARE\\Microsoft\\Windows NT]\n"
                      "[SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n"
                      "[SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports]\n\"COM1:\"=sz:\"9600,n,8,1\"\n"});
    for (const Before& b : before) {
      const fs::path at = fs::path(root) / b.path;
      fs::create_directories(at.parent_path());
      std::ofstream(at, std::ios::binary) << b.holds;
    }
    ASSERT_EQ(Said(root), "") << "row " << i << ": the machine's own making is no change of the run";
    rows[i].run(root);
    EXPECT_EQ(Said(root), rows[i].said) << "row " << i;
    // A root named with the "/" a folder may end in is the same machine.
    EXPECT_EQ(Said(root + "/"), rows[i].said) << "row " << i << ", the root ending in /";
  }
}

}  // namespace
