// The TuUsbInt and Tranzo bindings: commands on the wire, chunked writes,
// enumeration, and bindings that are incomplete.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/kernel/loader.h"
#include "setup/usb/usb_libraries.h"
#include "siblings/tranzo/tranzo.h"
#include "tests/usb/usb_fixture.h"

namespace {

using kov::UsbDriverKind;

class UsbLibraries : public UsbMachineTest {};

// Ids 1 and 8 are the ends of the accepted range. Form 1 gives the text command and forms 0 and 2
// the binary one, and both carry the id as n−1, so 1 becomes 0 and 8 becomes 7. Ids 0 and 9 fall
// outside the range and give an empty string.
TEST(UsbCommands, SetIdCommandsAreTheBytesTheFirmwareTakes) {
  const struct {
    int n, form;
    std::string bytes;
  } rows[] = {
      /*0*/ {1, 1, "~WN00@eep,w,34,0,12,14"},
      /*1*/ {8, 1, "~WN00@eep,w,34,7,12,14"},
      /*2*/ {1, 0, std::string("\x1B\x73\x42\x45KVID \x00", 10)},
      /*3*/ {8, 2, std::string("\x1B\x73\x42\x45KVID \x07", 10)},
      /*4*/ {0, 1, ""},
      /*5*/ {9, 0, ""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(SetPrinterIdCommand(rows[i].n, rows[i].form), rows[i].bytes) << "row " << i;
}

TEST_F(UsbLibraries, TuUsbIntWritesInPiecesOf1024AndSendsCommandsByInternalId) {
  std::vector<kov::UsbDeviceRecord> devices;
  // Four API printers are plugged with last arguments 10 to 13, and then the first three are
  // unplugged so that a gap opens in the names.
  for (int i = 0; i < 4; ++i) devices.push_back(Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Api, {}, 10 + i));
  for (int i = 0; i < 3; ++i) kov::UnplugUsbDevice(devices[i].id);
  const kov::UsbDeviceRecord& only = devices[3];  // the one device left, at index 3

  CTuUsbIntDll& dll = CTuUsbIntDll::Instance();
  ASSERT_EQ(dll.BindResult(), 1);
  std::string names;
  int32_t ids[2] = {-7, -7};
  // Only the fourth device is present, so one name comes back. It is TUUSB-3, keeping its index
  // after the others left. Only ids[0] is filled, with 13, and ids[1] keeps its -7.
  EXPECT_EQ(dll.Enumerate(&names, ids, 2), 1);
  EXPECT_EQ(names, "TUUSB-3@");
  EXPECT_EQ(ids[0], 13);
  EXPECT_EQ(ids[1], -7);
  int32_t untouched = -7;
  EXPECT_EQ(dll.Enumerate(&names, &untouched, 0), 1);  // no room for ids: none written
  EXPECT_EQ(untouched, -7);

  // Index 2 belonged to an unplugged device, so opening it gives 0.
  EXPECT_EQ(dll.OpenByName("TUUSB-2"), 0);
  ASSERT_GT(dll.OpenByName("TUUSB-3"), 0);
  const std::string job(2500, 'j');
  EXPECT_TRUE(dll.Write(job.data(), job.size()));
  // The 2500 bytes go out as two full 1024-byte pieces and then the remaining 2500 − 2048 = 452.
  EXPECT_EQ(kov::UsbPrinterTransfers(only.id), (std::vector<std::size_t>{1024, 1024, 452}));
  EXPECT_EQ(dll.GetInternalId(), 13);
  EXPECT_TRUE(dll.Close());

  // Ids outside 1 to 8 are refused before anything reaches the printer, as the unchanged transfer
  // count shows.
  EXPECT_FALSE(dll.SetPrinterId(0, 1, 13));
  EXPECT_FALSE(dll.SetPrinterId(9, 1, 13));
  EXPECT_EQ(kov::UsbPrinterTransfers(only.id).size(), 3u);  // nothing sent
  EXPECT_FALSE(dll.SwitchLanguage(99));                     // no printer with that id
  // Language and id commands address the printer by its internal id, 13 here, not through the open
  // handle, which was closed above.
  EXPECT_TRUE(dll.SwitchLanguage(13));
  // Id 3 in form 0 goes out as binary id 2. That makes 2 the printer's internal id, so the next
  // call has to address it by 2.
  EXPECT_TRUE(dll.SetPrinterId(3, 0, 13));
  EXPECT_TRUE(dll.SetPrinterId(5, 1, 2));  // the printer's id is 2 now
  EXPECT_EQ(kov::UsbPrinterCommands(only.id),
            (std::vector<std::string>{"language KOVA", "id 2 binary", "id 4 text"}));
}

TEST_F(UsbLibraries, TranzoListsOpensAndRetriesAnEmptyRead) {
  const auto first = Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Class);
  const auto second = Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Class);
  CTranzoDll& dll = CTranzoDll::Instance();
  ASSERT_EQ(dll.BindResult(), 1);
  char list[1024];
  // Two class printers list as names numbered 1 and 2, each ended by '@'. An 8-byte buffer can't
  // hold that list, so the call gives a negative result.
  EXPECT_EQ(dll.EnumUSBPrinter(list, sizeof list), 2);
  EXPECT_STREQ(list, "TLX-R102(KOVZ)(USB) 1@TLX-R102(KOVZ)(USB) 2@");
  char tiny[8];
  EXPECT_LT(dll.EnumUSBPrinter(tiny, sizeof tiny), 0);

  // Only two printers exist, so name 3 fails with -1.
  EXPECT_EQ(dll.Open("TLX-R102(KOVZ)(USB) 3"), -1);
  const int32_t handle = dll.Open("TLX-R102(KOVZ)(USB) 2");
  ASSERT_GT(handle, 0);
  {
    // The binding turns the status answers' split mode off on every open.
    HMODULE tranzo = LoadLibraryW(u"C:\\Package\\Resource\\Tranzo.dll");
    ASSERT_NE(tranzo, nullptr);
    // The mode is read through the library's own export, using the handle the binding just opened.
    const auto mode = reinterpret_cast<PFN_TranzoSplitMode>(GetProcAddress(tranzo, "TranzoSplitMode"));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode(handle), 0);
    FreeLibrary(tranzo);
  }
  int32_t written = 0, count = -1;
  EXPECT_TRUE(dll.Write("\x1A\x44\x01", 3, &written));
  EXPECT_EQ(written, 3);
  char reply[30];
  // The query went only to the second printer. Its two-byte reply holds a zero byte, so the string
  // is sized by count, not by a terminator.
  EXPECT_TRUE(dll.Read(reply, sizeof reply, &count));
  EXPECT_EQ(std::string(reply, count), std::string("\x00\x14", 2));
  EXPECT_FALSE(dll.Read(reply, sizeof reply, &count));  // nothing twice: false
  EXPECT_TRUE(dll.Close());
  // The first printer got nothing from the write on the second printer's handle.
  EXPECT_EQ(kov::UsbPrinterReceived(first.id), "");

  EXPECT_TRUE(dll.SwitchLanguage("TLX-R102(KOVZ)(USB) 1"));
  // Addressed by name, id 2 in form 1 logs as "id 1 text". Id 9 is outside the range and sends
  // nothing.
  EXPECT_TRUE(dll.SetPrinterId("TLX-R102(KOVZ)(USB) 1", 2, 1));
  EXPECT_FALSE(dll.SetPrinterId("TLX-R102(KOVZ)(USB) 1", 9, 1));
  EXPECT_FALSE(dll.SwitchLanguage("no such printer"));
  EXPECT_EQ(kov::UsbPrinterCommands(first.id), (std::vector<std::string>{"language KOVA", "id 1 text"}));
}

// Only a name "TUUSB-" followed by an index 0 to 7 reaches OpenDeviceX; once
// an open has failed, no call reaches the library with its -1.
TEST_F(UsbLibraries, TuUsbIntIsCalledOnlyWithIndicesAndHandlesItGave) {
  // A recording library is copied into the package so that every call into it is logged for
  // comparison.
  std::filesystem::copy_file(RECORDING_TUUSBINT, m_machine.Host("C:\\Package\\Resource\\Recorder.dll"));
  HMODULE recorder = LoadLibraryW(u"C:\\Package\\Resource\\Recorder.dll");
  ASSERT_NE(recorder, nullptr);
  const auto calls = reinterpret_cast<const char* (*)()>(GetProcAddress(recorder, "RecordedCalls"));
  const auto forget = reinterpret_cast<void (*)()>(GetProcAddress(recorder, "ForgetCalls"));
  ASSERT_TRUE(calls != nullptr && forget != nullptr);
  // '8' sits just past the accepted digits and '/' just before '0', so both edges are probed. The
  // other rows check a missing digit and wrong prefixes. Handle 102 is what the recorder gives for
  // index 2; the other indices have no device and give 0.
  const struct {
    const char* name;
    int32_t handle;
    const char* calls;
  } rows[] = {
      /*0*/ {"TUUSB-2", 102, "OpenDeviceX(2)\n"},
      /*1*/ {"TUUSB-5", 0, "OpenDeviceX(5)\n"},  // no device there
      /*2*/ {"TUUSB-0", 0, "OpenDeviceX(0)\n"},
      /*3*/ {"TUUSB-7", 0, "OpenDeviceX(7)\n"},
      /*4*/ {"TUUSB-8", 0, ""},
      /*5*/ {"TUUSB-/", 0, ""},
      /*6*/ {"TUUSB-", 0, ""},
      /*7*/ {"NOUSB-2", 0, ""},
      /*8*/ {"ABCDEF2", 0, ""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Each row gets a fresh binding, and forget() runs after binding, so the log holds only that
    // row's OpenByName call.
    CTuUsbIntDll dll(u"C:\\Package\\Resource\\Recorder.dll");
    ASSERT_EQ(dll.BindResult(), 1);
    forget();
    EXPECT_EQ(dll.OpenByName(rows[i].name), rows[i].handle) << "row " << i;
    EXPECT_EQ(std::string(calls()), rows[i].calls) << "row " << i;
  }
  // After a failed open nothing is current: no call goes in with its -1.
  CTuUsbIntDll dll(u"C:\\Package\\Resource\\Recorder.dll");
  // Index 5 has no device, which leaves the binding with no current handle.
  ASSERT_EQ(dll.OpenByName("TUUSB-5"), 0);
  forget();
  char buffer[8];
  int32_t count = 0;
  EXPECT_FALSE(dll.Write("x", 1));
  EXPECT_FALSE(dll.SetTimeouts(100));
  EXPECT_FALSE(dll.Read(buffer, sizeof buffer, &count));
  EXPECT_EQ(dll.GetInternalId(), 0);
  EXPECT_FALSE(dll.Close());
  // None of the five calls reached the recorder, because each one failed inside the binding.
  EXPECT_EQ(std::string(calls()), "");
  FreeLibrary(recorder);
}

TEST_F(UsbLibraries, AnIncompleteBindingFailsWithoutCallingIn) {
  // No library at all, and a library that lacks the exports (Tranzo is no TuUsbInt).
  for (const char16_t* path : {u"C:\\Package\\Resource\\Missing.dll", u"C:\\Package\\Resource\\Tranzo.dll"}) {
    // A device is plugged on each round, so the failures come from the binding and not from an
    // empty bus.
    Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Api);
    CTuUsbIntDll dll(path);
    EXPECT_EQ(dll.BindResult(), -1);
    // Even unbound, Enumerate clears the stale name string and returns 0.
    std::string names = "stale";
    EXPECT_EQ(dll.Enumerate(&names, nullptr, 0), 0);
    EXPECT_EQ(names, "");
    EXPECT_EQ(dll.OpenByName("TUUSB-0"), 0);
    EXPECT_FALSE(dll.Write("x", 1));
    EXPECT_FALSE(dll.SwitchLanguage(0));
    EXPECT_FALSE(dll.SetPrinterId(1, 1, 0));
    EXPECT_EQ(dll.GetInternalId(), 0);
  }
  // Here the reverse holds: TuUsbInt lacks Tranzo's exports, so this binding fails too, and each
  // call returns its failure value.
  CTranzoDll tranzo(u"C:\\Package\\Resource\\TuUsbInt.dll");
  EXPECT_EQ(tranzo.BindResult(), -1);
  char list[16];
  EXPECT_LT(tranzo.EnumUSBPrinter(list, sizeof list), 0);
  EXPECT_EQ(tranzo.Open("x"), -1);
  EXPECT_FALSE(tranzo.SwitchLanguage("x"));
}

}  // namespace
