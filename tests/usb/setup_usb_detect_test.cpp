// Detection and identification of USB printers: the reply decoding, the
// classification of present devices, the conversations with API and class
// printers, model matching, and the USB ports of class printers.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/strings.h"
#include "platform/registry/registry.h"
#include "setup/usb/usb_detect.h"
#include "tests/usb/usb_fixture.h"

namespace {

using kov::UsbDriverKind;
using kov::UsbQuery;

// Adds nothing to UsbMachineTest; each table-driven test below unplugs every recorded device at
// the start of a row, so one row's printers never reach the next.
class UsbDetect : public UsbMachineTest {};

// Four model names sit under [DEVICENAME], with DEVICENUMBER giving their count; one base name
// appears with its language alone and with a resolution and its language, so a match has to choose
// between them by the printer's resolution and language.
const std::string kModels =
    "[DEVICENAME]\r\nDEVICENUMBER=4\r\nDEVICENAME1=TLX-R102(KOVZ)\r\nDEVICENAME2=TLX-R102(300DPI)(KOVA)\r\n"
    "DEVICENAME3=TLX-R102(KOVA)\r\nDEVICENAME4=PT-80\r\n";

// Each row pairs a raw reply with the command type and resolution expected from it, -1 where
// nothing decodes; the length is passed apart from the bytes, so row 5 shows a one-byte reply
// yields a type but no resolution, and row 6 shows an empty reply yields neither.
TEST(UsbReplies, CommandTypeAndResolutionRepliesDecodeByTheirBits) {
  const struct {
    std::string reply;
    int32_t type, dpi;
  } rows[] = {
      /*0*/ {std::string("\x18\x14", 2), kCommandKova, kDpi203},  // both language bits: KOVA first
      /*1*/ {std::string("\x10\x1E", 2), kCommandKovz, kDpi300},
      /*2*/ {std::string("\x11\x15", 2), kCommandKovz, -1},
      /*3*/ {std::string("\x01\x00", 2), kCommandPos, -1},
      /*4*/ {std::string("\x06\x14", 2), -1, kDpi203},
      /*5*/ {std::string("\x08", 1), kCommandKova, -1},  // one byte: no second byte to read
      /*6*/ {"", -1, -1},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // The replies are built with explicit lengths, so a zero byte, as in row 3, stays part of the
    // reply instead of ending it.
    const auto* p = reinterpret_cast<const BYTE*>(rows[i].reply.data());
    EXPECT_EQ(DecodeCommandType(p, rows[i].reply.size()), rows[i].type) << "row " << i;
    EXPECT_EQ(DecodeResolution(p, rows[i].reply.size()), rows[i].dpi) << "row " << i;
  }
}

// A log text from a fixed buffer ends at its first NUL, whatever follows.
TEST(UsbReplies, LogTextsEndAtTheFirstNul) {
  // The view is 15 units long and holds the zero after "TUUSB-3", the text behind it and the final
  // terminator, yet only the 7 units before the first zero come back; a control character other
  // than zero, as in the next check, is kept.
  EXPECT_EQ(UsbAnsi(std::u16string_view(u"TUUSB-3\0stale\1", 15)), "TUUSB-3");
  EXPECT_EQ(UsbAnsi(std::u16string_view(u"a\1b", 3)), "a\1b");
  EXPECT_EQ(UsbAnsi(u""), "");
}

// Each row gives the command type, the raw reply, whether the reply calls for the second name
// query, whether decoding succeeds and the name left in the record: row 0 is cut at its CR LF, row
// 3 keeps only its first line, row 4's 1024 characters are bounded to 255 plus a terminator in the
// 256-byte buffer, row 7 ends at its zero byte, and a POS reply keeps its CR LF (row 6) while "0"
// fails (row 5).
TEST(UsbReplies, NameRepliesAreCutAndBoundedIntoTheRecord) {
  const std::string longName(1024, 'N');
  const struct {
    int32_t type;
    std::string reply;
    bool fallback, ok;
    std::string name;
  } rows[] = {
      /*0*/ {kCommandKovz, "TLX-R102\r\n", false, true, "TLX-R102"},
      /*1*/ {kCommandKovz, "\r\n", true, true, ""},
      /*2*/ {kCommandKovz, "", true, false, ""},
      /*3*/ {kCommandKova, "A\r\nB\r\n", false, true, "A"},
      /*4*/ {kCommandKovz, longName, false, true, std::string(255, 'N')},
      /*5*/ {kCommandPos, "0", false, false, ""},
      /*6*/ {kCommandPos, "PT-80\r\n", false, true, "PT-80\r\n"},
      /*7*/ {kCommandKovz, std::string("AB\0CD\r\n", 7), false, true, "AB"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto* p = reinterpret_cast<const BYTE*>(rows[i].reply.data());
    char out[256];
    // Filling with 'x' exposes a missing terminator; the failing rows 2 and 5 still expect an
    // empty name, so the decoder has to write a terminator even when it returns false, and the
    // last check demands one within the 256 bytes.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(NameReplyWantsFallback(p, rows[i].reply.size()), rows[i].fallback) << "row " << i;
    EXPECT_EQ(DecodeNameReply(rows[i].type, p, rows[i].reply.size(), out, sizeof out), rows[i].ok)
        << "row " << i;
    EXPECT_EQ(std::string(out, strnlen(out, sizeof out)), rows[i].name) << "row " << i;
    EXPECT_LT(strnlen(out, sizeof out), sizeof out) << "row " << i;
  }
}

// Each row plugs some printers and expects the classifier's result with its API and class counts:
// row 4's two API printers give result 3 with counts 2 and 0, rows 10 and 11 put the range's edge
// between product ids 0x1FFF and 0x2000, row 9's vendor is counted nowhere, and rows 12 to 15 show
// the hardware id's product decides over the plugged one, with lower-case hex digits read and a
// non-hex id counted as API.
TEST_F(UsbDetect, ClassificationCountsTheVendorsDevicesByDriver) {
  struct Device {
    UsbDriverKind kind;
    WORD vendor, product;
    const char16_t* service;  // null: the kind's own
    const char16_t* hardwareId = nullptr;  // null: the plugged printer's own
  };
  const struct {
    std::vector<Device> devices;
    int32_t result, api, cls;
  } rows[] = {
      /*0*/ {{}, 0, 0, 0},
      /*1*/ {{{UsbDriverKind::Api, 0x3C2A, 0x0101, nullptr}}, 1, 1, 0},
      /*2*/ {{{UsbDriverKind::Class, 0x3C2A, 0x0231, nullptr}}, 2, 0, 1},
      /*3*/ {{{UsbDriverKind::Api, 0x3C2A, 0x0101, nullptr}, {UsbDriverKind::Class, 0x3C2A, 0x0231, nullptr}}, 3, 1, 1},
      /*4*/ {{{UsbDriverKind::Api, 0x3C2A, 0x0101, nullptr}, {UsbDriverKind::Api, 0x3C2A, 0x0102, nullptr}}, 3, 2, 0},
      /*5*/ {{{UsbDriverKind::Class, 0x3C2B, 0x0001, nullptr}}, 2, 0, 1},  // the second vendor
      /*6*/ {{{UsbDriverKind::Api, 0x3C2A, 0x0101, u"WinUSB"}}, 1, 1, 0},  // no known driver: counted as one API
      /*7*/ {{{UsbDriverKind::Api, 0x3C2A, 0x2001, nullptr}}, 1, 1, 0},    // product id above the range
      /*8*/ {{{UsbDriverKind::Api, 0x3C2A, 0x0231, nullptr}}, 1, 1, 0},    // a class product on the API driver
      /*9*/ {{{UsbDriverKind::Class, 0x3C2C, 0x0231, nullptr}}, 0, 0, 0},  // a vendor classification ignores
      /*10*/ {{{UsbDriverKind::Class, 0x3C2A, 0x2000, nullptr}}, 1, 1, 0},  // the first product id above the range
      /*11*/ {{{UsbDriverKind::Class, 0x3C2A, 0x1FFF, nullptr}}, 2, 0, 1},  // the last one in it
      // The lower-case form of the id, its hex digits a to f too.
      /*12*/ {{{UsbDriverKind::Class, 0x3C2A, 0x1ABF, nullptr, u"USB\\Vid_3c2a&Pid_1abf&Rev_0100"}}, 2, 0, 1},
      /*13*/ {{{UsbDriverKind::Api, 0x3C2A, 0x0101, nullptr, u"USB\\Vid_3c2a&Pid_0101"}}, 1, 1, 0},
      /*14*/ {{{UsbDriverKind::Class, 0x3C2A, 0x1FFF, nullptr, u"USB\\Vid_3c2a&Pid_2abf"}}, 1, 1, 0},
      /*15*/ {{{UsbDriverKind::Class, 0x3C2A, 0x1ABF, nullptr, u"USB\\Vid_3c2a&Pid_1agf"}}, 1, 1, 0},  // not hex
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    for (const kov::UsbDeviceRecord& d : kov::LoadUsbDevices()) kov::UnplugUsbDevice(d.id);
    for (const Device& d : rows[i].devices) {
      kov::UsbPrinterToPlug printer;
      printer.model = "TLX-R102";
      printer.kind = d.kind;
      printer.vendorId = d.vendor;
      printer.productId = d.product;
      std::string error;
      auto r = kov::PlugUsbPrinter(printer, &error);
      ASSERT_TRUE(r) << error;
      // Only rows with an override rewrite the stored record: SaveUsbDevice keeps the new service
      // or the single replacement hardware id, which the classifier then reads in place of what
      // PlugUsbPrinter recorded.
      if (d.service || d.hardwareId) {
        if (d.service) r->service = d.service;
        if (d.hardwareId) r->hardwareIds = {d.hardwareId};
        ASSERT_TRUE(kov::SaveUsbDevice(&*r));
      }
    }
    // Seeded with -1 so a count the classifier never writes fails the comparison; row 0, with
    // nothing plugged, expects both written as 0.
    int32_t api = -1, cls = -1;
    EXPECT_EQ(ClassifyUsbPrinters(&api, &cls), rows[i].result) << "row " << i;
    EXPECT_EQ(api, rows[i].api) << "row " << i;
    EXPECT_EQ(cls, rows[i].cls) << "row " << i;
  }
}

TEST_F(UsbDetect, AnApiPrinterIsAskedItsLanguageResolutionAndName) {
  // The sixth argument comes back as szInstanceName "6" and as nUSBAPIId in the success log line.
  auto printer = Plug("TLX-R102", "KOVZ", 300, UsbDriverKind::Api, "TLX-R102", 6);
  // Left over from an earlier conversation: must not be taken for the replies.
  ASSERT_TRUE(kov::UsbPrinterWrite(printer.id, "\x1A\x44\x01", 3));
  SearchPrintData data{};
  ASSERT_EQ(ConnectForUSBAPI("TUUSB-0", &data), 0);
  EXPECT_EQ(data.nCommandType, kCommandKovz);
  EXPECT_EQ(data.nDPI, kDpi300);
  EXPECT_STREQ(data.szPrintName, "TLX-R102");
  EXPECT_EQ(data.nUSBType, kUsbTypeApi);
  EXPECT_STREQ(data.szInstanceName, "6");
  // The received bytes keep write order: the three stale bytes, then two three-byte queries, then
  // the name query ending in CR LF.
  EXPECT_EQ(kov::UsbPrinterReceived(printer.id),
            std::string("\x1A\x44\x01\x1A\x44\x02\x1A\x44\x01~WN00@ini,r,PrinterNameUSB\r\n"));
  // The log line is matched as one exact text, its tab characters included.
  EXPECT_TRUE(g_usb.Logged("ConnectForUSBAPI-success, nUSBAPIId:6,searchPrintData.nUSBType:4,nDPI:1,"
                           "\t\tnCommandType:0,szPrintName:TLX-R102"));
  // A port index with no plugged printer and a name with a foreign prefix both return -1, and the
  // open failure is logged.
  EXPECT_EQ(ConnectForUSBAPI("TUUSB-5", &data), -1);
  EXPECT_EQ(ConnectForUSBAPI("XTUUSB-0", &data), -1);
  EXPECT_TRUE(g_usb.Logged("usbapi open port failed"));
}

// Each row overrides the answers to some queries byte for byte and expects the result, the name
// left in the record, an error log line where one is named, and whether the second name query was
// sent; an empty or bare CR LF answer to the first name query brings the second, a failing second
// answer gives -1 with its log line (rows 4 and 12), and row 2 shows the second answer bounded to
// 255 characters.
TEST_F(UsbDetect, UnusableAnswersEndTheConversationWithTheirLogLine) {
  const std::string longName(1024, 'L');
  const struct {
    UsbDriverKind kind;
    std::vector<std::pair<UsbQuery, std::string>> answers;  // set byte for byte
    int result;
    std::string name, log;
    bool fallback;  // the second name query was sent
  } rows[] = {
      /*0*/ {UsbDriverKind::Api, {{UsbQuery::NameUsb, "\r\n"}}, 0, "TLX-R102", "", true},
      /*1*/ {UsbDriverKind::Api, {{UsbQuery::NameUsb, ""}}, 0, "TLX-R102", "", true},
      /*2*/ {UsbDriverKind::Api, {{UsbQuery::NameUsb, ""}, {UsbQuery::Name, longName}}, 0,
             std::string(255, 'L'), "", true},
      /*3*/ {UsbDriverKind::Api, {{UsbQuery::NameUsb, longName}}, 0, std::string(255, 'L'), "", false},
      /*4*/ {UsbDriverKind::Api, {{UsbQuery::NameUsb, "\r\n"}, {UsbQuery::Name, ""}}, -1, "",
             "usbapi read  printer name failed", true},
      /*5*/ {UsbDriverKind::Api, {{UsbQuery::CommandType, ""}}, -1, "", "usbapi read commandtype failed", false},
      /*6*/ {UsbDriverKind::Api, {{UsbQuery::CommandType, std::string("\x40\x00", 2)}}, -1, "", "", false},
      /*7*/ {UsbDriverKind::Api, {{UsbQuery::Resolution, ""}}, -1, "", "usbapi read PrinterDPI failed", false},
      /*8*/ {UsbDriverKind::Api, {{UsbQuery::Resolution, std::string("\x00\x15", 2)}}, -1, "", "", false},
      /*9*/ {UsbDriverKind::Class, {{UsbQuery::CommandType, ""}}, -1, "", "", false},
      /*10*/ {UsbDriverKind::Class, {{UsbQuery::Resolution, ""}}, -1, "", "usbprint read PrinterDPI failed", false},
      /*11*/ {UsbDriverKind::Class, {{UsbQuery::NameUsb, "\r\n"}}, 0, "TLX-R102", "", true},
      /*12*/ {UsbDriverKind::Class, {{UsbQuery::NameUsb, "\r\n"}, {UsbQuery::Name, ""}}, -1, "",
              "usbprint read printer name failed", true},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    for (const kov::UsbDeviceRecord& d : kov::LoadUsbDevices()) kov::UnplugUsbDevice(d.id);
    g_usb.log.clear();
    auto printer = Plug("TLX-R102", "KOVZ", 203, rows[i].kind);
    for (const auto& [query, bytes] : rows[i].answers) SetAnswer(&printer, query, bytes);
    SearchPrintData data{};
    // Rows ending in -1 expect an empty name despite this 'x' fill, so a failed conversation has
    // to leave szPrintName terminated at its start.
    std::memset(data.szPrintName, 'x', sizeof data.szPrintName);
    const int result = rows[i].kind == UsbDriverKind::Api
                           ? ConnectForUSBAPI("TUUSB-0", &data)
                           : ConnectForUSBClass(printer.className.c_str(), &data);
    EXPECT_EQ(result, rows[i].result) << "row " << i;
    EXPECT_EQ(std::string(data.szPrintName, strnlen(data.szPrintName, sizeof data.szPrintName)),
              rows[i].name) << "row " << i;
    if (!rows[i].log.empty()) {
      EXPECT_TRUE(g_usb.Logged(rows[i].log)) << "row " << i;
    } else {
      // Rows naming no log line may log nothing beginning with 'E'; rows 6, 8 and 9 fail with -1
      // yet must stay quiet in that way.
      for (const std::string& l : g_usb.log) EXPECT_NE(l[0], 'E') << "row " << i << ": " << l;
    }
    // The second name query is recognized by its text among the bytes the printer received.
    EXPECT_EQ(kov::UsbPrinterReceived(printer.id).find("~WN00@ini,r,PrinterName\r\n") != std::string::npos,
              rows[i].fallback) << "row " << i;
  }
}

TEST_F(UsbDetect, MatchingTriesResolutionAndLanguageThenLanguageAlone) {
  // The appended sections add one model under a name with a space and one flagged
  // NameWithoutType=1; neither is listed in [DEVICENAME] as written, and rows 3 and 5 expect no
  // match for them.
  WriteSetupIni(kModels + "[PT-80]\r\n[TLX R102]\r\n[TLX-R103]\r\nNameWithoutType=1\r\n");
  const struct {
    const char* reported;
    const char* lang;
    int dpi;
    int result;
    std::u16string model;
  } rows[] = {
      /*0*/ {"TLX-R102", "KOVZ", 203, 1, u"TLX-R102(KOVZ)"},
      /*1*/ {"TLX-R102", "KOVA", 300, 1, u"TLX-R102(300DPI)(KOVA)"},
      /*2*/ {"TLX-R102", "KOVA", 203, 1, u"TLX-R102(KOVA)"},
      /*3*/ {"TLX R102", "KOVZ", 203, 0, u""},  // a name with a space matches nothing
      /*4*/ {"PT-80", "POS", 203, 1, u"PT-80"},
      /*5*/ {"TLX-R103", "KOVZ", 203, 0, u""},  // listed without type: only the bare name would do
  };
  // Rows 1 and 2 differ only in resolution: at 300 dpi the entry naming the resolution and
  // language wins, at 203 dpi the language-only entry does.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    for (const kov::UsbDeviceRecord& d : kov::LoadUsbDevices()) kov::UnplugUsbDevice(d.id);
    g_usb.log.clear();
    // The plugged model is "M" for every row, so only the reported name, language and resolution
    // can decide the match.
    Plug("M", rows[i].lang, rows[i].dpi, UsbDriverKind::Api, rows[i].reported);
    std::u16string model = u"unchanged";
    SearchPrintData data{};
    EXPECT_EQ(AutoMatchPrinter(kUsbTypeApi, &model, "TUUSB-0", &data), rows[i].result) << "row " << i;
    // On failure the caller's model string is left as it was.
    EXPECT_EQ(model, rows[i].result == 1 ? rows[i].model : u"unchanged") << "row " << i;
    if (rows[i].result == 0) {
      EXPECT_TRUE(g_usb.Logged("机型匹配失败")) << "row " << i;
    }
  }
  // Row 5's failed check is logged with the bare name and bMatch 0.
  EXPECT_TRUE(g_usb.Logged("AutoMatchPrinter--CheckPrinter(label)--pPrinterName(WithoutType):TLX-R103,bMatch:0"));
  std::u16string model;
  SearchPrintData data{};
  // A port index with no printer ends matching at the connection step with -1, and that error code
  // is logged.
  EXPECT_EQ(AutoMatchPrinter(kUsbTypeApi, &model, "TUUSB-7", &data), -1);
  EXPECT_TRUE(g_usb.Logged("AutoMatchPrinter--ConnectForUSB-nErrRet:-1"));

  // With DEVICENUMBER 0 there is no model to compare, so the check fails and the count failure is
  // logged.
  WriteSetupIni("[DEVICENAME]\r\nDEVICENUMBER=0\r\n");
  EXPECT_FALSE(CheckPrinter(u"TLX-R102(KOVZ)"));
  EXPECT_TRUE(g_usb.Logged("获取机型数量失败"));
}

TEST_F(UsbDetect, ClassPrintersGiveTheirUsbPortsAndModels) {
  WriteSetupIni("[DEVICENAME]\r\nDEVICENUMBER=2\r\nDEVICENAME1=TLX-R102\r\nDEVICENAME2=TLX-R102(KOVZ)\r\n");
  Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Class);
  Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Api);
  Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Class);
  Plug("TLX-R115", "KOVZ", 203, UsbDriverKind::Class);
  Plug("TLX-R102-LONGNAME", "KOVZ", 203, UsbDriverKind::Class);

  // Found ports are appended to what the string already holds, each followed by '@'.
  std::u16string ports = u"COM1@";
  EXPECT_TRUE(GetUSBClassModePortIDEx(u"TLX-R102", &ports));
  // Neither the API printer nor the printer of the other model is listed, while the long model is.
  EXPECT_EQ(ports, u"COM1@USB001@USB002@USB004@");  // the long model's name holds "TLX-R102" too
  EXPECT_TRUE(g_usb.Logged("portID:COM1@USB001@USB002@USB004@-----"));
  // A 20-character model name is looked for by its first 15 characters; the
  // caller's name stays whole.
  const std::u16string longModel = u"TLX-R102-LONGNAMEXXX";
  ports.clear();
  EXPECT_TRUE(GetUSBClassModePortIDEx(longModel.c_str(), &ports));
  EXPECT_EQ(ports, u"USB004@");
  // Confirms the name really has 20 characters, so the search had to cut it.
  EXPECT_EQ(longModel.size(), 20u);
  // Only 15: the sixteenth character differs from the plugged model's.
  ports.clear();
  EXPECT_TRUE(GetUSBClassModePortIDEx(u"TLX-R102-LONGNAXYZ", &ports));
  EXPECT_EQ(ports, u"USB004@");
  ports.clear();
  // An unknown model lists nothing and returns false; a null name returns false and is logged.
  EXPECT_FALSE(GetUSBClassModePortIDEx(u"TLX-R999", &ports));
  EXPECT_FALSE(GetUSBClassModePortIDEx(nullptr, &ports));
  EXPECT_TRUE(g_usb.Logged("GetUSBClassModePortIDEx failed:name=NULL"));

  // The hardware id names the model with its language, as the package lists it.
  std::u16string model;
  // The model read from the plugged class printers' hardware id carries its language, matching the
  // second [DEVICENAME] entry rather than the bare first one.
  EXPECT_TRUE(GetClassPrinterModelByHardwareId(&model));
  EXPECT_EQ(model, u"TLX-R102(KOVZ)");
}

// A port number the registry holds as anything but a DWORD is no port
// number: that device gives no port (a text "2" would read as USB050).
TEST_F(UsbDetect, APortNumberOfAnotherTypeGivesNoPort) {
  // Both printers are class printers of one model; the second's port number is then rewritten as
  // the text "2", so only the first printer's port comes back.
  Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Class);
  const auto second = Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Class);
  ASSERT_TRUE(kov::RegWriteString(HKEY_LOCAL_MACHINE, kov::UsbInterfaceParametersKey(second.interfacePath),
                                  u"Port Number", u"2"));
  std::u16string ports;
  EXPECT_TRUE(GetUSBClassModePortIDEx(u"TLX-R102", &ports));
  EXPECT_EQ(ports, u"USB001@");
}

// Likewise a port description held as anything but a text is no
// description: none of its characters names a model.
TEST_F(UsbDetect, APortDescriptionOfAnotherTypeNamesNoModel) {
  const auto printer = Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Class);
  const std::u16string key = kov::UsbInterfaceParametersKey(printer.interfacePath);
  std::u16string ports;
  // While the description is text, even the one-letter name "T" finds the port; rewritten as a
  // multi-string, neither the full name nor "T" finds anything and the port string stays empty.
  ASSERT_TRUE(kov::RegWriteString(HKEY_LOCAL_MACHINE, key, u"Port Description", u"TLX-R102(KOVZ)"));
  EXPECT_TRUE(GetUSBClassModePortIDEx(u"T", &ports));
  EXPECT_EQ(ports, u"USB001@");
  ASSERT_TRUE(kov::RegWriteMultiString(HKEY_LOCAL_MACHINE, key, u"Port Description", {u"TLX-R102(KOVZ)"}));
  for (const char16_t* model : {u"TLX-R102", u"T"}) {
    ports.clear();
    EXPECT_FALSE(GetUSBClassModePortIDEx(model, &ports)) << kov::Utf16ToUtf8(model);
    EXPECT_EQ(ports, u"") << kov::Utf16ToUtf8(model);
  }
}

// Two printers of the third vendor: the plain one's description starts with the model and is left
// out, while the branded one, plugged first, is listed as USB001.
TEST_F(UsbDetect, BrandWordVendorsCountOnlyWithTheirBrandWord) {
  // The third vendor's ports count only when the description starts with a brand word.
  kov::UsbPrinterToPlug printer;
  printer.model = "TLX-R102";
  printer.kind = UsbDriverKind::Class;
  printer.vendorId = 0x3C2C;
  std::string error;
  auto branded = kov::PlugUsbPrinter(printer, &error);
  auto plain = kov::PlugUsbPrinter(printer, &error);
  ASSERT_TRUE(branded && plain) << error;
  ASSERT_TRUE(kov::RegWriteString(HKEY_LOCAL_MACHINE, kov::UsbInterfaceParametersKey(plain->interfacePath),
                                  u"Port Description", u"TLX-R102(KOVZ)"));
  ASSERT_TRUE(kov::RegWriteString(HKEY_LOCAL_MACHINE, kov::UsbInterfaceParametersKey(branded->interfacePath),
                                  u"Port Description", u"BRUNEK TAVR TLX-R102"));
  std::u16string ports;
  // "BRUNEK" and "TAVR" skip 6 + 4 characters from the start; the rest still names the model.
  EXPECT_TRUE(GetUSBClassModePortIDEx(u"TLX-R102", &ports));
  EXPECT_EQ(ports, u"USB001@");
}

}  // namespace
