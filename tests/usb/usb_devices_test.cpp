// The simulated machine's USB devices: plugging printers in, the SetupDi
// view of them, the printers' answers and the commands they take, and the
// OEM INF folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/usb_devices.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/registry/registry.h"

namespace {

using kov::UsbDriverKind;
using kov::UsbPrinterToPlug;

// A refusal fails the test with its error text, and a default record is still returned so the
// caller can go on.
kov::UsbDeviceRecord Plug(const std::string& model, const std::string& lang, int dpi,
                          UsbDriverKind kind, std::optional<std::string> name = std::nullopt) {
  UsbPrinterToPlug printer;
  printer.model = model;
  printer.language = lang;
  printer.dpi = dpi;
  printer.kind = kind;
  printer.name = name;
  std::string error;
  auto r = kov::PlugUsbPrinter(printer, &error);
  EXPECT_TRUE(r.has_value()) << error;
  return r.value_or(kov::UsbDeviceRecord{});
}

// Holds one devnode's first hardware id and its service name; either stays empty where the
// property can't be read.
struct Node {
  std::u16string firstHardwareId;
  std::u16string service;
};

// The loop ends when enumeration fails. The last error must then be ERROR_NO_MORE_ITEMS, so a
// failure for any other reason shows up.
std::vector<Node> ListNodes(const GUID* guid, DWORD flags) {
  std::vector<Node> out;
  HDEVINFO set = SetupDiGetClassDevsW(guid, nullptr, nullptr, flags);
  EXPECT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
    Node n;
    char16_t buf[512] = {};
    // The hardware id property is a multi-string; building the u16string from the buffer stops at
    // the first NUL, which keeps only the first id.
    if (SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_HARDWAREID, nullptr,
                                          reinterpret_cast<BYTE*>(buf), sizeof buf, nullptr))
      n.firstHardwareId = buf;
    // The buffer is cleared so that a failed service read can't pick up hardware id text.
    std::memset(buf, 0, sizeof buf);
    if (SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_SERVICE, nullptr,
                                          reinterpret_cast<BYTE*>(buf), sizeof buf, nullptr))
      n.service = buf;
    out.push_back(n);
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  SetupDiDestroyDeviceInfoList(set);
  return out;
}

// Writes the query and takes a single read's answer. A zero or negative count gives an empty
// string.
std::string Exchange(const std::string& id, const std::string& query) {
  EXPECT_TRUE(kov::UsbPrinterWrite(id, query.data(), query.size()));
  char buf[2048];
  const long n = kov::UsbPrinterRead(id, buf, sizeof buf);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

TEST(UsbDevices, PluggedPrintersShowAsDevnodesWithTheirDriversIdsAndInterface) {
  kov::TestMachineRoot machine;
  const auto api = Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Api);
  const auto cls = Plug("TLX-R102", "KOVA", 300, UsbDriverKind::Class);
  // The first API printer gets index 0, and the first class printer gets number 1 in its name and
  // port 1.
  EXPECT_EQ(api.apiIndex, 0);
  EXPECT_EQ(cls.className, "TLX-R102(KOVA)(USB) 1");
  EXPECT_EQ(cls.portNumber, 1u);

  const std::vector<Node> all = ListNodes(nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  ASSERT_EQ(all.size(), 3u);  // the API device; the class device and its printer devnode
  EXPECT_EQ(all[0].firstHardwareId, u"USB\\VID_3C2A&PID_0101&REV_0100");
  EXPECT_EQ(all[0].service, u"TUPUSB");
  EXPECT_EQ(all[1].firstHardwareId, u"USB\\VID_3C2A&PID_0231&REV_0100");
  EXPECT_EQ(all[1].service, u"usbprint");
  EXPECT_EQ(all[2].firstHardwareId.rfind(u"USBPRINT\\TAVR_TLX-R102(KOVA)(USB)", 0), 0u);
  // The printer devnode's id has exactly four more characters after the prefix.
  EXPECT_EQ(all[2].firstHardwareId.size(), std::u16string(u"USBPRINT\\TAVR_TLX-R102(KOVA)(USB)").size() + 4);
  // Only the printer devnode belongs to the printer class.
  EXPECT_EQ(ListNodes(&GUID_DEVCLASS_PRINTER, DIGCF_PRESENT).size(), 1u);

  // The class device's printer interface, and its port values where Windows keeps them.
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  SP_DEVICE_INTERFACE_DATA iface{};
  iface.cbSize = sizeof iface;
  ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, 0, &iface));
  // Index 1 fails, so exactly one interface is present.
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, 1, &iface));
  ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, 0, &iface));
  DWORD needed = 0;
  // A size query with no buffer fails with ERROR_INSUFFICIENT_BUFFER and sets needed.
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &iface, nullptr, 0, &needed, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(needed);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buf.data());
  detail->cbSize = 6;  // the 32-bit size is refused here
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, needed, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  // With the proper cbSize the call succeeds and fills info with the devnode behind the interface,
  // which the property query below uses.
  ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, needed, nullptr, &info));
  const std::u16string path(detail->DevicePath);
  EXPECT_EQ(path, u"\\\\?\\usb#vid_3c2a&pid_0231#kov000002#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
  BYTE small[8];
  DWORD required = 0;
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_HARDWAREID, nullptr, small,
                                                 sizeof small, &required));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Required counts the whole multi-string: 30 characters plus NUL, 21 plus NUL, and a final NUL
  // make 54 characters, which is 108 bytes of char16_t.
  EXPECT_EQ(required, (std::u16string(u"USB\\VID_3C2A&PID_0231&REV_0100").size() + 1 +
                       std::u16string(u"USB\\VID_3C2A&PID_0231").size() + 1 + 1) * 2);
  SetupDiDestroyDeviceInfoList(set);

  const std::u16string key =
      u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\"
      u"##?#USB#vid_3c2a&pid_0231#kov000002#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\#\\Device Parameters";
  HKEY hkey = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hkey), ERROR_SUCCESS);
  char16_t description[64] = {};
  DWORD size = sizeof description, type = 0, port = 0;
  EXPECT_EQ(RegQueryValueExW(hkey, u"Port Description", nullptr, &type,
                             reinterpret_cast<BYTE*>(description), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(description), u"TAVR TLX-R102(KOVA)(USB) 1");
  size = sizeof port;
  EXPECT_EQ(RegQueryValueExW(hkey, u"Port Number", nullptr, &type, reinterpret_cast<BYTE*>(&port),
                             &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(port, 1u);
  RegCloseKey(hkey);

  // Unplugged: gone from the present lists, still known, and its numbers free again
  // (but the port number stays with the old device).
  ASSERT_TRUE(kov::UnplugUsbDevice(cls.id));
  // Only the API device stays present. Without DIGCF_PRESENT, all three nodes still list.
  EXPECT_EQ(ListNodes(nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES).size(), 1u);
  EXPECT_EQ(ListNodes(nullptr, DIGCF_ALLCLASSES).size(), 3u);
  // Name number 1 is free again, but port 1 stays with the unplugged device, so the new printer
  // gets port 2.
  const auto again = Plug("TLX-R102", "KOVA", 300, UsbDriverKind::Class);
  EXPECT_EQ(again.className, "TLX-R102(KOVA)(USB) 1");
  EXPECT_EQ(again.portNumber, 2u);
  EXPECT_FALSE(kov::UsbPrinterWrite(cls.id, "x", 1));  // an absent device takes nothing
}

TEST(UsbDevices, RefusesWhatNoPrinterCouldBe) {
  kov::TestMachineRoot machine;
  // The rows are an empty model, an unknown language, a dpi of 400 and a model holding a newline.
  // Each must be refused with a message.
  const struct {
    const char* model;
    const char* lang;
    int dpi;
  } rows[] = {{"", "KOVZ", 203}, {"TLX-R102", "PCL", 203}, {"TLX-R102", "KOVZ", 400},
              {"TLX\nR102", "KOVZ", 203}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    UsbPrinterToPlug printer;
    printer.model = rows[i].model;
    printer.language = rows[i].lang;
    printer.dpi = rows[i].dpi;
    std::string error;
    EXPECT_FALSE(kov::PlugUsbPrinter(printer, &error)) << "row " << i;
    EXPECT_FALSE(error.empty()) << "row " << i;
  }
  // The machine is fresh and the refused rows plugged nothing, so these eight API printers fill
  // the bus and the ninth is refused with an error that names the limit.
  for (int i = 0; i < 8; ++i) Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Api);
  UsbPrinterToPlug ninth;
  ninth.model = "TLX-R102";
  std::string error;
  EXPECT_FALSE(kov::PlugUsbPrinter(ninth, &error));
  EXPECT_NE(error.find("eight"), std::string::npos) << error;
}

TEST(UsbDevices, PrintersAnswerTheIdentificationQueriesAsTheirModelOrTheScript) {
  kov::TestMachineRoot machine;
  const std::string kType = "\x1A\x44\x02", kDpi = "\x1A\x44\x01";
  const std::string kNameUsb = "~WN00@ini,r,PrinterNameUSB\r\n", kName = "~WN00@ini,r,PrinterName\r\n";
  const std::string kPos = std::string("\x1E\x01\x49\x00\x03", 5);
  const std::string longName(1024, 'N');
  // Rows without answerKey use the model's own answers for its language and dpi. Only a POS
  // printer answers kPos, with its name. A scripted answer replaces the model's answer, and an
  // empty one gives no reply (row 10). A 1024-character name fits the 2048-byte read. Row 13 shows
  // two queries in one write answered in order, and plain job bytes get no reply.
  const struct {
    const char* lang;
    int dpi;
    const char* answerKey;  // null: the model's own answers
    std::string answer;
    std::string query;
    std::string reply;
  } rows[] = {
      /* 0*/ {"KOVZ", 203, nullptr, "", kType, std::string("\x10\x00", 2)},
      /* 1*/ {"KOVA", 300, nullptr, "", kType, std::string("\x08\x00", 2)},
      /* 2*/ {"KOVZ", 203, nullptr, "", kDpi, std::string("\x00\x14", 2)},
      /* 3*/ {"KOVA", 300, nullptr, "", kDpi, std::string("\x00\x1E", 2)},
      /* 4*/ {"KOVZ", 600, nullptr, "", kDpi, std::string("\x00\x3C", 2)},
      /* 5*/ {"KOVZ", 203, nullptr, "", kNameUsb, "LBL\r\n"},
      /* 6*/ {"KOVZ", 203, nullptr, "", kName, "LBL\r\n"},
      /* 7*/ {"KOVZ", 203, nullptr, "", kPos, ""},
      /* 8*/ {"POS", 203, nullptr, "", kPos, "LBL"},
      /* 9*/ {"KOVZ", 203, "PrinterNameUSB", "\r\n", kNameUsb, "\r\n"},
      /*10*/ {"KOVZ", 203, "PrinterNameUSB", "", kNameUsb, ""},
      /*11*/ {"KOVZ", 203, "PrinterName", longName, kName, longName},
      /*12*/ {"KOVA", 203, "CommandType", std::string("\x18\x00", 2), kType, std::string("\x18\x00", 2)},
      /*13*/ {"KOVZ", 203, nullptr, "", kType + kDpi, std::string("\x10\x00\x00\x14", 4)},
      /*14*/ {"KOVZ", 203, nullptr, "", "job bytes", ""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Each printer is named LBL, which the name queries return followed by "\r\n".
    auto r = Plug("TLX-R102", rows[i].lang, rows[i].dpi, UsbDriverKind::Api, "LBL");
    if (rows[i].answerKey) {
      r.answers[rows[i].answerKey] = rows[i].answer;
      // Saving the record is what makes the simulated printer use the scripted answer.
      ASSERT_TRUE(kov::SaveUsbDevice(&r));
    }
    EXPECT_EQ(Exchange(r.id, rows[i].query), rows[i].reply) << "row " << i;
    // The received bytes are exactly the query, whether it was answered or not.
    EXPECT_EQ(kov::UsbPrinterReceived(r.id), rows[i].query) << "row " << i;
    // Unplugging on each round keeps the fifteen rows under the eight-device limit.
    kov::UnplugUsbDevice(r.id);
  }
}

TEST(UsbDevices, PrintersTakeLanguageAndIdCommandsAndKeepEveryByte) {
  kov::TestMachineRoot machine;
  auto r = Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Api);
  const std::string kova("\x02\x48\x0D", 3);
  const std::string textId = "~WN00@eep,w,34,3,12,14";
  const std::string goodId("\x1B\x73\x42\x45KVID \x05", 10);
  const std::string badId("\x1B\x73\x42\x45XXXX \x06", 10);
  // The writes are a switch to KOVA, text id 3, a job, binary id 5, and a binary id with the wrong
  // code.
  const std::string writes[] = {kova, textId, "^XA^XZ", goodId, badId};
  std::string all;
  for (const std::string& w : writes) {
    ASSERT_TRUE(kov::UsbPrinterWrite(r.id, w.data(), w.size()));
    all += w;
  }
  // Every byte is kept in order, the refused command included.
  EXPECT_EQ(kov::UsbPrinterReceived(r.id), all);
  EXPECT_EQ(kov::UsbPrinterCommands(r.id),
            (std::vector<std::string>{"language KOVA", "id 3 text", "id 5 binary",
                                      "id 6 refused (wrong code)"}));
  // There is one transfer per write, sized as written. For example, the text id command is 22
  // bytes and each binary id is 10.
  EXPECT_EQ(kov::UsbPrinterTransfers(r.id), (std::vector<std::size_t>{3, 22, 6, 10, 10}));
  {
    // A mangled log line is passed over, not thrown on.
    FILE* log = std::fopen((kov::MachineRoot() + "/devices/usb/" + r.id + "/transfers.log").c_str(), "a");
    ASSERT_NE(log, nullptr);
    // This appends a blank line, a word and a negative number before a valid 7; only the 7 is read
    // back.
    std::fputs("\nlots\n-4\n7\n", log);
    std::fclose(log);
    EXPECT_EQ(kov::UsbPrinterTransfers(r.id), (std::vector<std::size_t>{3, 22, 6, 10, 10, 7}));
  }
  const auto after = kov::LoadUsbDevice(r.id);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->language, "KOVA");
  // The last accepted id was binary 5, and the refused 6 left it unchanged.
  EXPECT_EQ(after->internalId, 5);
  // The switched printer answers as a KOVA printer now.
  EXPECT_EQ(Exchange(r.id, "\x1A\x44\x02"), std::string("\x08\x00", 2));
}

TEST(UsbDevices, OemInfsLeaveTheInfFolderUnlessADeviceStillUsesThem) {
  kov::TestMachineRoot machine;
  // AddOemInf numbers the files oem0, oem1 in the order they are added.
  const std::u16string first = kov::AddOemInf("[Version]\n");
  const std::u16string second = kov::AddOemInf("[Version]\n");
  EXPECT_EQ(first, u"oem0.inf");
  EXPECT_EQ(second, u"oem1.inf");
  auto r = Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Class);
  // The name is in upper case, yet row 2 still finds oem1 in use, so the match ignores case.
  r.driverInf = u"OEM1.INF";
  ASSERT_TRUE(kov::SaveUsbDevice(&r));

  const auto exists = [](const char16_t* name) {
    const std::u16string path = kov::InfFolder() + u"\\" + name;
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  // A full path is refused as an invalid parameter, and a missing oem7 is not found. Oem1 is
  // refused while a device uses it, until SUOI_FORCEDELETE is given. Oem0 is unused and goes.
  const struct {
    const char16_t* name;
    DWORD flags;
    BOOL result;
    DWORD error;
  } rows[] = {
      /*0*/ {u"C:\\Windows\\INF\\oem0.inf", 0, FALSE, ERROR_INVALID_PARAMETER},
      /*1*/ {u"oem7.inf", 0, FALSE, ERROR_FILE_NOT_FOUND},
      /*2*/ {u"oem1.inf", 0, FALSE, ERROR_INF_IN_USE_BY_DEVICES},
      /*3*/ {u"oem0.inf", 0, TRUE, 0},
      /*4*/ {u"oem1.inf", SUOI_FORCEDELETE, TRUE, 0},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Clearing the error first means a stale code can't pass the check.
    SetLastError(0);
    EXPECT_EQ(SetupUninstallOEMInfW(rows[i].name, rows[i].flags, nullptr), rows[i].result) << "row " << i;
    if (!rows[i].result) {
      EXPECT_EQ(GetLastError(), rows[i].error) << "row " << i;
    }
  }
  EXPECT_FALSE(exists(u"oem0.inf"));
  // Removing oem0.inf leaves no .pnf of that name either.
  EXPECT_FALSE(exists(u"oem0.pnf"));
  EXPECT_FALSE(exists(u"oem1.inf"));
}

}  // namespace

// A link planted at a printer's received.bin or transfers.log: the write is
// refused and the link's target keeps its bytes; nothing of the write
// reaches the printer's other file either.
TEST(UsbDevices, AWriteThroughALinkPlantedInTheDeviceFolderIsRefused) {
  const struct {
    const char* file;      // the link's name
    const char* received;  // what received.bin holds afterwards
  } rows[] = {
      /*0*/ {"received.bin", ""},  // the link is not read through either
      /*1*/ {"transfers.log", ""},     // the bytes are cut back off
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Each row gets a fresh machine, so each plants its link in a new device folder.
    kov::TestMachineRoot machine;
    auto r = Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Api);
    const std::string folder = machine.Path() + "/devices/usb/" + r.id;
    const std::string outside = machine.Path() + "/outside.txt";
    {
      FILE* f = std::fopen(outside.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fputs("kept", f);
      std::fclose(f);
    }
    // symlink succeeds only where no file exists yet, so a freshly plugged printer has created
    // neither file.
    ASSERT_EQ(::symlink(outside.c_str(), (folder + "/" + rows[i].file).c_str()), 0) << "row " << i;
    EXPECT_FALSE(kov::UsbPrinterWrite(r.id, "^XA^XZ", 6)) << "row " << i;
    FILE* f = std::fopen(outside.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[64] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    // The outside file still holds its four bytes.
    EXPECT_EQ(std::string(buf, n), "kept") << "row " << i;
    EXPECT_EQ(kov::UsbPrinterReceived(r.id), rows[i].received) << "row " << i;
    // No command is logged from the refused write.
    EXPECT_TRUE(kov::UsbPrinterCommands(r.id).empty()) << "row " << i;
  }
}
