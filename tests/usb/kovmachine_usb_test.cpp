// kovmachine's usb command: plugging printers in, listing, unplugging, and
// the errors a user sees.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "host/machine/kovmachine_usb.h"
#include "platform/devices/usb_devices.h"
#include "platform/kernel/machine.h"

namespace {

// The exit code and both text streams of one run of the usb command.
struct Outcome {
  int code;
  std::string out, err;
};

// Runs the command in this process with string streams in place of the terminal, so a test can
// compare what a user would see on standard output and error byte for byte.
Outcome Usb(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = RunUsbCommand(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(KovmachineUsb, AddListRemove) {
  // Each test has a machine root of its own, which is why the first device plugged in gets id 1.
  kov::TestMachineRoot machine;
  Outcome r = Usb({"add", "--model", "TLX-R102", "--lang", "KOVZ", "--dpi", "203"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "plugged in device 1: TUUSB-0\n");
  // "--class" makes a class printer; its Windows name comes from the model and language, while
  // --name only sets the name it reports, here with a CR LF kept in it.
  r = Usb({"add", "--model", "TLX-R102", "--lang", "KOVA", "--dpi", "300", "--class", "--name", "Shelf\r\n"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "plugged in device 2: class printer \"TLX-R102(KOVA)(USB) 1\" on USB001\n");
  // Six bytes sent to device 1; the list below expects received=6 and language KOVA for it, though
  // it was added as KOVZ.
  kov::UsbPrinterWrite("1", "\x02\x48\x0D^XA", 6);

  // The ids are taken as hex with or without "0x" and stored upper-case and padded to four digits:
  // 0x3c2b gives 3C2B, 1a gives 001A.
  r = Usb({"add", "--model", "TLX-R102", "--lang", "KOVZ", "--dpi", "203", "--vid", "0x3c2b", "--pid", "1a"});
  EXPECT_EQ(r.code, 0) << r.err;
  const auto other = kov::LoadUsbDevice("3");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->hardwareIds[1], u"USB\\VID_3C2B&PID_001A");
  // A removed device stays listed as unplugged, so the comparison below stops where the line of
  // device 3 begins.
  Usb({"remove", "3"});

  r = Usb({"list"});
  EXPECT_EQ(r.code, 0);
  // Control bytes in a name are listed escaped (\x0D\x0A), while the stored device keeps them raw,
  // as checked below.
  EXPECT_EQ(r.out.substr(0, r.out.find("3\t")),
            "1\tpresent\tapi TUUSB-0\tTLX-R102\tKOVA\t203dpi\tname=\"TLX-R102\"\tinternal-id=0\treceived=6"
            "\tcommands=language KOVA\n"
            "2\tpresent\tclass \"TLX-R102(KOVA)(USB) 1\" USB001\tTLX-R102\tKOVA\t300dpi"
            "\tname=\"Shelf\\x0D\\x0A\"\tinternal-id=0\treceived=0\tcommands=\n");
  const auto named = kov::LoadUsbDevice("2");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->name, "Shelf\r\n");  // kept byte for byte

  // One good and one unknown id: device 2 is still unplugged, the unknown one is named on standard
  // error, and the run answers 3.
  r = Usb({"remove", "2", "9"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, "unplugged device 2\n");
  EXPECT_NE(r.err.find("no device \"9\""), std::string::npos);
  EXPECT_NE(Usb({"list"}).out.find("2\tunplugged"), std::string::npos);
}

// A printer plugged in by its model reports the name, language and
// resolution of that model; a class printer names itself to Windows by the
// model, also when given by the name it reports.
TEST(KovmachineUsb, PrintersOfAModelReportItAndClassPrintersNameThemselvesByIt) {
  // Each row adds one printer. A model name that carries a resolution or language in brackets
  // supplies them; without --lang and --dpi RQ301 gets KOVZ at 203 dpi.
  const struct {
    std::vector<std::string> args;
    const char* listed;  // usb list's line from the driver on, up to the name
  } rows[] = {
      /*0*/ {{"--model", "TLX-R114(600DPI)(KOVZ)", "--class"},
             "class \"TLX-R114(600DPI)(KOVZ)(USB) 1\" USB001\tTLX-R114\tKOVZ\t600dpi\tname=\"TLX-R114\""},
      /*1*/ {{"--model", "RQ302(300)", "--class", "--dpi", "300"},
             "class \"RQ302(300)(USB) 1\" USB001\tRQ302\tKOVZ\t300dpi\tname=\"RQ302\""},
      /*2*/ {{"--model", "TLX-R133(203DPI)(KOVA)"}, "api TUUSB-0\tTLX-R133\tKOVA\t203dpi\tname=\"TLX-R133\""},
      /*3*/ {{"--model", "TLX-R133", "--lang", "KOVZ", "--dpi", "300", "--class"},
             "class \"TLX-R133(300DPI)(KOVZ)(USB) 1\" USB001\tTLX-R133\tKOVZ\t300dpi\tname=\"TLX-R133\""},
      // No model of that resolution: the one whose name carries none.
      /*4*/ {{"--model", "TLX-R102", "--lang", "KOVA", "--dpi", "300", "--class"},
             "class \"TLX-R102(KOVA)(USB) 1\" USB001\tTLX-R102\tKOVA\t300dpi\tname=\"TLX-R102\""},
      /*5*/ {{"--model", "TLX-R114", "--lang", "KOVZ", "--dpi", "600", "--class"},
             "class \"TLX-R114(600DPI)(KOVZ)(USB) 1\" USB001\tTLX-R114\tKOVZ\t600dpi\tname=\"TLX-R114\""},
      /*6*/ {{"--model", "RQ301", "--class"}, "class \"RQ301(USB) 1\" USB001\tRQ301\tKOVZ\t203dpi\tname=\"RQ301\""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // A new machine for each row, so every row's device is id 1 on USB001.
    kov::TestMachineRoot machine;
    std::vector<std::string> args{"add"};
    args.insert(args.end(), rows[i].args.begin(), rows[i].args.end());
    Outcome r = Usb(args);
    ASSERT_EQ(r.code, 0) << "row " << i << ": " << r.err;
    r = Usb({"list"});
    // Only the part of the line up to the internal id is compared.
    EXPECT_EQ(r.out.substr(0, r.out.find("\tinternal-id")), "1\tpresent\t" + std::string(rows[i].listed)) << "row " << i;
  }
}

// Malformed command lines (missing, unknown or conflicting options) answer 1; values that are
// refused answer 2, and the message names the value and, for a model, the nearest known names.
TEST(KovmachineUsb, MistakesAreNamed) {
  // One machine for all rows: none of them may store a device, which the last check confirms.
  kov::TestMachineRoot machine;
  const struct {
    std::vector<std::string> args;
    int code;
    const char* says;
  } rows[] = {
      /*0*/ {{}, 1, "usb needs add, list or remove"},
      /*1*/ {{"add", "--model", "M", "--lang", "PCL", "--dpi", "203"}, 2, "--lang takes KOVZ or KOVA"},
      /*2*/ {{"add", "--model", "M", "--lang", "KOVZ", "--dpi", "450"}, 2, "--dpi takes 203, 300 or 600, not \"450\""},
      /*3*/ {{"add", "--model", "TLX-R102", "--lang", "KOVZ"}, 1, "--model TLX-R102 needs --lang and --dpi"},
      /*4*/ {{"add", "--model", "M", "--lang", "KOVZ", "--dpi", "203", "--api", "--class"}, 1, "exclude"},
      /*5*/ {{"add", "--model"}, 1, "--model needs a value"},
      /*6*/ {{"add", "--model", "M", "--lang", "KOVZ", "--dpi", "203", "--colour"}, 1, "unknown option"},
      /*7*/ {{"remove"}, 1, "needs a device id"},
      /*8*/ {{"plug"}, 1, "unknown usb command"},
      /*9*/ {{"add", "--model", "M", "--lang", "KOVZ", "--dpi", "203", "--vid", "12345"}, 2, "four hex digits, not \"12345\""},
      /*10*/ {{"add", "--model", "TLX-R1O2", "--lang", "KOVZ", "--dpi", "203"}, 2,
               " models; did you mean 'TLX-R102', "},
      /*11*/ {{"add", "--model", "M", "--lang", "KOVZ", "--dpi", "203", "--id", "256"}, 2,
               "--id takes a number 0 to 255, not \"256\""},
      /*12*/ {{"add", "--model", "TLX-R133(300DPI)(KOVZ)", "--dpi", "203"}, 2,
               "--dpi 203 is not the resolution of TLX-R133(300DPI)(KOVZ), 300"},
      /*13*/ {{"add", "--model", "RQ301", "--lang", "KOVA", "--class"}, 2, "--lang KOVA is not the language of RQ301, KOVZ"},
      /*14*/ {{"add", "--model", "TLX-R112", "--lang", "KOVA", "--dpi", "203", "--class"}, 2,
               "no model TLX-R112 speaks KOVA at 203 dpi"},
      /*15*/ {{"add", "--model", "TLX-R133", "--lang", "KOVA", "--dpi", "300", "--class"}, 2,
               "no model TLX-R133 speaks KOVA at 300 dpi"},
      /*16*/ {{"add", "--class"}, 1, "usb add needs --model"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Outcome r = Usb(rows[i].args);
    EXPECT_EQ(r.code, rows[i].code) << "row " << i;
    EXPECT_NE(r.err.find(rows[i].says), std::string::npos) << "row " << i << ": " << r.err;
  }
  // No failing add left a device behind.
  EXPECT_TRUE(kov::LoadUsbDevices().empty());
}

// A machine with an entry no run may use (a FIFO where a stored file
// belongs, away from the devices) keeps its devices plugged in: the check
// before the first change stops the removal, not a read of the device.
TEST(KovmachineUsb, RemoveOnAnUnusableMachineChangesNothing) {
  kov::TestMachineRoot machine;
  ASSERT_EQ(Usb({"add", "--model", "TLX-R102", "--lang", "KOVZ", "--dpi", "203"}).code, 0);
  // The FIFO lies under the registry folder, away from the device files, so only a check of the
  // whole machine can trip over it.
  std::filesystem::create_directories(machine.Path() + "/registry");
  ASSERT_EQ(::mkfifo((machine.Path() + "/registry/planted").c_str(), 0600), 0);
  const Outcome r = Usb({"remove", "1"});
  // Answers 3 and prints nothing on standard output: the device is still loadable and still marked
  // present.
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, "");
  const auto device = kov::LoadUsbDevice("1");
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->present);
}

}  // namespace
