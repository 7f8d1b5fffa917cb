// USB printer detection: classification of the present devices, the
// identification queries over either library, model matching, and the USB
// ports of class printers.
#include "setup/usb/usb_detect.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/strings.h"
#include "platform/devices/setupapi.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/registry/registry.h"
#include "setup/app/setup_shared.h"
#include "setup/usb/usb_libraries.h"
#include "setup/usb/usb_services.h"
#include "setup/usb/usb_vendors.h"

namespace {

// The queries (bytes on the wire).
constexpr BYTE kQueryCommandType[] = {0x1A, 0x44, 0x02};
constexpr BYTE kQueryResolution[] = {0x1A, 0x44, 0x01};
// Both name queries are text and go out without the literal's terminating zero, since the writes
// use sizeof minus one, so the printer receives the text and its CR LF only.
constexpr char kQueryNameUsb[] = "~WN00@ini,r,PrinterNameUSB\r\n";
constexpr char kQueryName[] = "~WN00@ini,r,PrinterName\r\n";
// Sent only when the command-type reply decodes as POS; that path has one name query and no
// fallback.
constexpr BYTE kQueryPosName[] = {0x1E, 0x01, 0x49, 0x00, 0x03};

// Status bits of the command-type reply's first byte, in the order they are
// tested, and the language each stands for.
struct LanguageBit {
  // The mask tested against the first reply byte; a byte with several bits set takes the first
  // entry of kLanguageBits that matches.
  BYTE bit;
  int32_t commandType;
};
// Order decides mixed replies: a first byte of 0x18 gives KOVA, because 0x08 is tested before
// 0x10.
constexpr LanguageBit kLanguageBits[] = {
    {0x08, kCommandKova},
    {0x10, kCommandKovz},
    {0x01, kCommandPos},
};
// Second byte of the resolution reply: dots per millimetre times 2.5.
struct ResolutionCode {
  BYTE code;
  int32_t dpi;
};
// Any second byte outside this table, such as 0x28, decodes to -1, and IdentifyPrinter then closes
// the link without a log line.
constexpr ResolutionCode kResolutionCodes[] = {
    {0x14, kDpi203},
    {0x1E, kDpi300},
};

// With this short timeout, a drain read returns soon once no stale bytes are left, and that empty
// read ends the drain loop.
constexpr int32_t kDrainTimeout = 100;     // ms, while stale bytes are read away
constexpr int32_t kQueryTimeout = 1000;    // ms, for the queries
// Checked only after a non-empty read, so a printer that keeps sending ends the drain after the
// first read to finish past this limit.
constexpr DWORD kDrainLimit = 2000;        // ms spent reading stale bytes at most
// Bytes asked for per drain read; they are thrown away.
constexpr int32_t kDrainBlock = 128;
// The size of the resolution read on both links, and of the command-type read on the API link.
constexpr int32_t kShortReply = 2;
// The size of IdentifyPrinter's buffer, so every read, whatever its maximum, fits into it.
constexpr int32_t kNameReplySize = 1024;
constexpr std::size_t kModelCut = 15;      // characters of a model name a port description holds
constexpr std::size_t kCandidateMax = 29;  // characters of a model taken from a hardware id
// Searched for anywhere in the first hardware id by GetClassPrinterModelByHardwareId; a device
// holding neither is skipped.
constexpr char16_t kUsbPrintPrefixes[][16] = {u"USBPRINT\\TAVR_", u"USBPRINT\\Morva_"};

// Copies at most size minus one characters and always terminates: size 4 with "ABCDEF" gives
// "ABC"; size 0 writes nothing.
void CopyBounded(char* dst, std::size_t size, std::string_view text) {
  if (size == 0) return;
  const std::size_t n = std::min(size - 1, text.size());
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}


// A null line logs nothing, which is how the null entries of IdentifyTexts keep a failure out of
// the log.
void Fail(const char* line) {
  if (line) UsbLog(UsbLogLevel::Error, line);
}

// ---- links over the two libraries ----

class ApiLink : public UsbPrinterLink {
 public:
  // Holds a reference to the library singleton, so that object has to outlive the link.
  explicit ApiLink(CTuUsbIntDll& dll) : m_dll(dll) {}
  void SetTimeouts(int32_t ms) override { m_dll.SetTimeouts(ms); }
  bool Write(const void* data, std::size_t size) override { return m_dll.Write(data, size); }
  bool Read(void* buffer, int32_t maximum, int32_t* count) override {
    return m_dll.Read(buffer, maximum, count);
  }
  void Close() override { m_dll.Close(); }

 private:
  CTuUsbIntDll& m_dll;
};

class ClassLink : public UsbPrinterLink {
 public:
  explicit ClassLink(CTranzoDll& dll) : m_dll(dll) {}
  void SetTimeouts(int32_t ms) override { m_dll.SetTimeouts(ms); }
  // The written count is dropped: success is only the library's return value.
  bool Write(const void* data, std::size_t size) override {
    int32_t written = 0;
    return m_dll.Write(data, size, &written);
  }
  bool Read(void* buffer, int32_t maximum, int32_t* count) override {
    return m_dll.Read(buffer, maximum, count);
  }
  void Close() override { m_dll.Close(); }

 private:
  CTranzoDll& m_dll;
};

// One read into a buffer of maximum bytes; the count clamped to what fits.
bool ReadReply(UsbPrinterLink& link, BYTE* buffer, int32_t maximum, int32_t* count) {
  *count = 0;
  // A failed read leaves the count at 0, and the value is then clamped to 0..maximum.
  if (!link.Read(buffer, maximum, count)) return false;
  *count = std::clamp(*count, 0, maximum);
  return true;
}

// Closes the link before logging and returns -1, so each failure path of IdentifyPrinter can
// return it directly.
int Abort(UsbPrinterLink& link, const char* line) {
  link.Close();
  Fail(line);
  return -1;
}

// The first hardware id of a device (1024 bytes at most), empty when none.
std::u16string FirstHardwareId(HDEVINFO set, SP_DEVINFO_DATA* info) {
  // 513 characters are 1026 bytes while the call is allowed 1024, so the last character stays
  // zero. The string stops at the first terminator, which keeps only the first id of the
  // property's list.
  char16_t buf[513] = {};
  if (!SetupDiGetDeviceRegistryPropertyW(set, info, SPDRP_HARDWAREID, nullptr,
                                         reinterpret_cast<BYTE*>(buf), 1024, nullptr))
    return std::u16string();
  return std::u16string(buf);
}

std::u16string Service(HDEVINFO set, SP_DEVINFO_DATA* info) {
  // The same layout as FirstHardwareId: 257 characters against a 512-byte limit keep the text
  // terminated.
  char16_t buf[257] = {};
  if (!SetupDiGetDeviceRegistryPropertyW(set, info, SPDRP_SERVICE, nullptr,
                                         reinterpret_cast<BYTE*>(buf), 512, nullptr))
    return std::u16string();
  return std::u16string(buf);
}

// Always four digits, zero-padded: 0x1A2B gives "1A2B" or "1a2b", and 0x00FF gives "00FF" or
// "00ff".
std::u16string Hex4(WORD v, bool upper) {
  char buf[8];
  std::snprintf(buf, sizeof buf, upper ? "%04X" : "%04x", v);
  return UsbWide(buf);
}

// The product id written as four hex digits at position at; -1 when not.
int ProductIdAt(const std::u16string& id, std::size_t at) {
  // Four hex digits must follow at: with "0A1F" there, the loop builds 0, 10, 161, then 2591.
  if (at + 4 > id.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char16_t c = id[i];
    const int d = c >= u'0' && c <= u'9'   ? c - u'0'
                  : c >= u'A' && c <= u'F' ? c - u'A' + 10
                  : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                           : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Where the vendor's "USB\VID_xxxx&PID_" prefix (upper- or lower-case form)
// ends in a hardware id; npos when it is not there.
std::size_t AfterVendorPrefix(const std::u16string& id, WORD vendor) {
  // Only these two spellings are found: upper-case digits with "VID_"/"&PID_", or lower-case
  // digits with "Vid_"/"&Pid_".
  const std::u16string forms[] = {u"USB\\VID_" + Hex4(vendor, true) + u"&PID_",
                                  u"USB\\Vid_" + Hex4(vendor, false) + u"&Pid_"};
  for (const std::u16string& form : forms) {
    const std::size_t at = id.find(form);
    if (at != std::u16string::npos) return at + form.size();
  }
  return std::u16string::npos;
}

// A linear search of kOwnDriverProductIds; an id of -1 never reaches it, because the caller skips
// negative ids.
bool IsOwnDriverProduct(int productId) {
  return std::find(std::begin(kOwnDriverProductIds), std::end(kOwnDriverProductIds), productId) !=
         std::end(kOwnDriverProductIds);
}

}  // namespace

// The API link reads the command-type reply at the short size and logs each failure.
const IdentifyTexts kApiIdentifyTexts = {
    kShortReply,
    "usbapi send 1A 44 02 failed",
    "usbapi read commandtype failed",
    "usbapi send 1A 44 01 failed",
    "usbapi read PrinterDPI failed",
    "usbapi send query printer name failed(~WN00@ini,r,PrinterNameUSB)",
    "usbapi send query printer name failed(~WN00@ini,r,PrinterName)",
    "usbapi read  printer name failed",
    "POS usbapi send query printer name failed",
    "POS usbapi read printer name failed",
};

// The class link reads up to 30 bytes for the command type, and its null entry leaves a failed
// command-type read unlogged.
const IdentifyTexts kClassIdentifyTexts = {
    30,
    "usbprint send 1A 44 02 failed",
    nullptr,
    "usbprint send 1A 44 01 failed",
    "usbprint read PrinterDPI failed",
    "usbprint send query PrinterNameUSB failed",
    "usbprint send query PrinterName failed",
    "usbprint read printer name failed",
    "POS usbprint send query printer name failed",
    "POS usbprint read  printer name failed",
};

// Only the first byte is examined; the rest of a longer reply is ignored.
int32_t DecodeCommandType(const BYTE* reply, std::size_t size) {
  if (reply == nullptr || size < 1) return -1;
  for (const LanguageBit& l : kLanguageBits)
    if (reply[0] & l.bit) return l.commandType;
  return -1;
}

// At least two bytes are needed, because the code sits in the second.
int32_t DecodeResolution(const BYTE* reply, std::size_t size) {
  if (reply == nullptr || size < 2) return -1;
  for (const ResolutionCode& r : kResolutionCodes)
    if (reply[1] == r.code) return r.dpi;
  return -1;
}

// The reply is never read when size is 0; only a reply of exactly two bytes is compared with CR
// LF.
bool NameReplyWantsFallback(const BYTE* reply, std::size_t size) {
  return size == 0 || (size == 2 && reply[0] == '\r' && reply[1] == '\n');
}

bool DecodeNameReply(int32_t commandType, const BYTE* reply, std::size_t size, char* out,
                     std::size_t outSize) {
  // Cleared first, so every false return leaves an empty string in out.
  if (outSize > 0) out[0] = '\0';
  if (reply == nullptr || size == 0) return false;
  std::string_view text(reinterpret_cast<const char*>(reply), size);
  if (commandType == kCommandPos) {
    // Only the first byte is checked here; a POS name is not cut at CR LF, only at a zero byte and
    // the field's size.
    if (text[0] == '0') return false;
  } else {
    // A KOVZ or KOVA reply keeps its first line: "ABC\r\nxyz" becomes "ABC".
    const std::size_t end = text.find("\r\n");
    if (end != std::string_view::npos) text = text.substr(0, end);
  }
  // A reply may hold a zero byte: the name ends there, as a C text would.
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  // Cut to outSize minus one bytes and terminated.
  CopyBounded(out, outSize, text);
  return true;
}

int IdentifyPrinter(UsbPrinterLink& link, const IdentifyTexts& texts, SearchPrintData* data) {
  // Cleared first, so a failed call leaves no name from an earlier one.
  data->szPrintName[0] = '\0';
  BYTE buf[kNameReplySize];
  int32_t count = 0;

  // Stale answers of an earlier conversation would be taken for replies.
  link.SetTimeouts(kDrainTimeout);
  const DWORD start = UsbEnv().GetTickCount();
  // The loop ends on a failed read, an empty read, or once the drain limit has passed; what it
  // reads is discarded.
  while (ReadReply(link, buf, kDrainBlock, &count) && count > 0 &&
         UsbEnv().GetTickCount() - start < kDrainLimit) {
  }
  // Every query after the drain waits up to 1000 ms for its reply.
  link.SetTimeouts(kQueryTimeout);

  if (!link.Write(kQueryCommandType, sizeof kQueryCommandType))
    return Abort(link, texts.sendCommandTypeFailed);
  // Zeroed before each read; decoding looks only at the count of bytes actually read.
  std::memset(buf, 0, sizeof buf);
  if (!ReadReply(link, buf, texts.commandTypeReplySize, &count) || count == 0)
    return Abort(link, texts.readCommandTypeFailed);
  const int32_t commandType = DecodeCommandType(buf, static_cast<std::size_t>(count));
  // Bits outside kLanguageBits: the link closes with no log line.
  if (commandType < 0) return Abort(link, nullptr);

  if (!link.Write(kQueryResolution, sizeof kQueryResolution))
    return Abort(link, texts.sendResolutionFailed);
  std::memset(buf, 0, sizeof buf);
  if (!ReadReply(link, buf, kShortReply, &count) || count == 0)
    return Abort(link, texts.readResolutionFailed);
  const int32_t dpi = DecodeResolution(buf, static_cast<std::size_t>(count));
  if (dpi < 0) return Abort(link, nullptr);

  // A failed read or a reply beginning with '0' aborts with the POS read text.
  if (commandType == kCommandPos) {
    if (!link.Write(kQueryPosName, sizeof kQueryPosName)) return Abort(link, texts.sendPosNameFailed);
    if (!ReadReply(link, buf, kNameReplySize, &count) ||
        !DecodeNameReply(commandType, buf, static_cast<std::size_t>(count), data->szPrintName,
                         sizeof data->szPrintName))
      return Abort(link, texts.readPosNameFailed);
  } else {
    if (!link.Write(kQueryNameUsb, sizeof kQueryNameUsb - 1)) return Abort(link, texts.sendNameUsbFailed);
    // A failed read counts as an empty answer: the fallback query decides.
    if (!ReadReply(link, buf, kNameReplySize, &count)) count = 0;
    // A count of 0, or exactly CR LF, triggers the plain PrinterName query, whose reply replaces
    // the buffer's contents.
    if (NameReplyWantsFallback(buf, static_cast<std::size_t>(count))) {
      if (!link.Write(kQueryName, sizeof kQueryName - 1)) return Abort(link, texts.sendNameFailed);
      // A failure of this second read also leaves count 0, so DecodeNameReply returns false and
      // readNameFailed is logged.
      if (!ReadReply(link, buf, kNameReplySize, &count)) count = 0;
    }
    if (!DecodeNameReply(commandType, buf, static_cast<std::size_t>(count), data->szPrintName,
                         sizeof data->szPrintName))
      return Abort(link, texts.readNameFailed);
  }
  // Written only here, once every reply has decoded, so a failure leaves both fields unchanged.
  data->nCommandType = commandType;
  data->nDPI = dpi;
  return 0;
}

int ConnectForUSBAPI(const char* deviceName, SearchPrintData* data) {
  // Both texts are cleared, so any failure leaves them empty.
  data->szPrintName[0] = data->szInstanceName[0] = '\0';
  CTuUsbIntDll& dll = CTuUsbIntDll::Instance();
  // The prefix test runs first, so a null name or any other name fails without calling the
  // library.
  if (deviceName == nullptr || std::strncmp(deviceName, "TUUSB-", 6) != 0 ||
      dll.OpenByName(deviceName) == 0) {
    Fail("usbapi open port failed");
    return -1;
  }
  ApiLink link(dll);
  if (IdentifyPrinter(link, kApiIdentifyTexts, data) != 0) return -1;
  // Read before the library closes, and stored as decimal text.
  const int32_t id = dll.GetInternalId();
  std::snprintf(data->szInstanceName, sizeof data->szInstanceName, "%d", id);
  data->nUSBType = kUsbTypeApi;
  UsbLog(UsbLogLevel::Trace,
         UsbFormat("ConnectForUSBAPI-success, nUSBAPIId:%d,searchPrintData.nUSBType:%d,nDPI:%d,"
                "\t\tnCommandType:%d,szPrintName:%s",
                id, data->nUSBType, data->nDPI, data->nCommandType, data->szPrintName));
  // After success this function closes the device; after a failed identification Abort has already
  // closed it.
  dll.Close();
  return 0;
}

int ConnectForUSBClass(const char* deviceName, SearchPrintData* data) {
  data->szPrintName[0] = data->szInstanceName[0] = '\0';
  CTranzoDll& dll = CTranzoDll::Instance();
  // Both -1 and 0 count as failure to open.
  const int32_t handle = dll.Open(deviceName);
  if (handle == -1 || handle == 0) {
    Fail("usbprint open port failed");
    return -1;
  }
  ClassLink link(dll);
  if (IdentifyPrinter(link, kClassIdentifyTexts, data) != 0) return -1;
  // The device name itself becomes the instance name, cut to 255 characters.
  CopyBounded(data->szInstanceName, sizeof data->szInstanceName, deviceName);
  data->nUSBType = kUsbTypeClass;
  UsbLog(UsbLogLevel::Trace,
         UsbFormat("ConnectForUSBClass-success, szInstanceName:%s,nUSBType:%d,nDPI:%d,"
                "nCommandType:%d,szPrintName:%s",
                data->szInstanceName, data->nUSBType, data->nDPI, data->nCommandType,
                data->szPrintName));
  dll.Close();
  return 0;
}

bool CheckPrinter(const std::u16string& modelName) {
  // The model count comes from DEVICENUMBER in [DEVICENAME]; the models are DEVICENAME1 to
  // DEVICENAMEn.
  const int count = setup::ReadSetupCount(u"DEVICENAME", u"DEVICENUMBER");
  // A count of zero or less logs the failure and matches nothing.
  if (count <= 0) {
    Fail("获取机型数量失败");
    return false;
  }
  for (int i = 1; i <= count; ++i) {
    const std::u16string key = UsbWide(UsbFormat("DEVICENAME%d", i).c_str());
    // An exact, case-sensitive comparison; the first equal entry ends the search.
    if (setup::ReadSetupString(u"DEVICENAME", key.c_str(), u"0", 256) == modelName) return true;
  }
  return false;
}

int AutoMatchPrinter(int32_t usbType, std::u16string* modelName, const char* deviceName,
                     SearchPrintData* data) {
  // Any type other than the API one takes the class path.
  const int connected = usbType == kUsbTypeApi ? ConnectForUSBAPI(deviceName, data)
                                               : ConnectForUSBClass(deviceName, data);
  if (connected == -1) {
    Fail(UsbFormat("AutoMatchPrinter--ConnectForUSB-nErrRet:%d", connected).c_str());
    return -1;
  }
  const std::u16string reported = UsbWide(data->szPrintName);
  std::u16string candidate;
  bool listed = false;
  if (data->nCommandType == kCommandPos) {
    candidate = reported;
    listed = CheckPrinter(candidate);
    UsbLog(UsbLogLevel::Trace, UsbFormat("AutoMatchPrinter--CheckPrinter(POS)--pPrinterName:%s,bMatch:%d",
                                      UsbAnsi(candidate).c_str(), listed));
  } else if (data->nCommandType == kCommandKovz || data->nCommandType == kCommandKova) {
    // With reported "ABC", 300 dpi and KOVA, the candidates are "ABC(300DPI)(KOVA)", then
    // "ABC(KOVA)".
    const std::u16string language = data->nCommandType == kCommandKova ? u"(KOVA)" : u"(KOVZ)";
    const std::u16string resolution = data->nDPI == kDpi300 ? u"(300DPI)" : u"(203DPI)";
    // The setup section named by the reported name decides; with NameWithoutType 1 the name is
    // checked alone.
    const int withoutType = static_cast<int>(setup::ReadSetupInt(reported.c_str(), u"NameWithoutType", 0));
    UsbLog(UsbLogLevel::Trace, UsbFormat("AutoMatchPrinter--bNameWtithoutType:%d", withoutType));
    if (withoutType == 1) {
      candidate = reported;
      listed = CheckPrinter(candidate);
      UsbLog(UsbLogLevel::Trace,
             UsbFormat("AutoMatchPrinter--CheckPrinter(label)--pPrinterName(WithoutType):%s,bMatch:%d",
                    UsbAnsi(candidate).c_str(), listed));
    } else {
      candidate = reported + resolution + language;
      listed = CheckPrinter(candidate);
      if (!listed) {
        candidate = reported + language;
        listed = CheckPrinter(candidate);
      }
      UsbLog(UsbLogLevel::Trace, UsbFormat("AutoMatchPrinter--CheckPrinter(label)--pPrinterName:%s,bMatch:%d",
                                        UsbAnsi(candidate).c_str(), listed));
    }
  } else {
    return -1;
  }
  // Returns 0 with *modelName untouched; data still holds what the printer reported.
  if (!listed) {
    Fail("机型匹配失败");
    return 0;
  }
  // modelName may be null: the match is then only reported by the return value.
  if (modelName) *modelName = candidate;
  return 1;
}

// Walks all present devices: total counts every device with a prefix of either vendor, api counts
// own-driver products on the TUPUSB service, and cls counts other products on usbprint.
int32_t ClassifyUsbPrinters(int32_t* apiCount, int32_t* classCount) {
  int32_t api = 0, cls = 0, total = 0;
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  if (set != INVALID_HANDLE_VALUE) {
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
      const std::u16string id = FirstHardwareId(set, &info);
      // A device without a hardware id counts nowhere.
      if (id.empty()) continue;
      const std::size_t makerAt = AfterVendorPrefix(id, kUsbMakerVendor);
      if (makerAt != std::u16string::npos) {
        ++total;
        const int productId = ProductIdAt(id, makerAt);
        // An unreadable product id, or one at or above kFirstUnsortedProductId, adds to total
        // only.
        if (productId < 0 || productId >= kFirstUnsortedProductId) continue;
        const std::u16string service = Service(set, &info);
        // An own-driver product on any other service also counts only in total.
        if (IsOwnDriverProduct(productId)) {
          if (service == u"TUPUSB") ++api;
        } else if (service == u"usbprint") {
          ++cls;
        }
      } else if (AfterVendorPrefix(id, kUsbSecondVendor) != std::u16string::npos) {
        // Any product of the second vendor counts; only those on usbprint count as class printers.
        ++total;
        if (Service(set, &info) == u"usbprint") ++cls;
      }
    }
    SetupDiDestroyDeviceInfoList(set);
  }
  // The mapping: api 1, cls 0 gives 1; api 0, cls 1 gives 2; api 2 or api 1 with cls 1 gives 3; no
  // vendor device at all gives 0.
  int32_t result;
  if (total == 0)
    result = 0;
  else if (api == 0 && cls == 0) {
    api = 1;  // devices of the vendors on no known driver: treated as one USB API printer
    result = 1;
  } else if (api == 1 && cls == 0)
    result = 1;
  else if (api == 0 && cls == 1)
    result = 2;
  else
    result = 3;
  // Written after the adjustment above; either pointer may be null.
  if (apiCount) *apiCount = api;
  if (classCount) *classCount = cls;
  return result;
}

bool GetClassPrinterModelByHardwareId(std::u16string* modelName) {
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  if (set == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  // The walk stops at the first device whose candidate is a listed model.
  for (DWORD i = 0; !found && SetupDiEnumDeviceInfo(set, i, &info); ++i) {
    const std::u16string id = FirstHardwareId(set, &info);
    const bool ours = std::any_of(std::begin(kUsbPrintPrefixes), std::end(kUsbPrintPrefixes),
                                  [&id](const char16_t* p) { return id.find(p) != std::u16string::npos; });
    if (!ours) continue;
    // The candidate lies between the first '_' and the last '(': "USBPRINT\TAVR_ABC(X)" gives
    // "ABC".
    const std::size_t from = id.find(u'_');
    const std::size_t to = id.rfind(u'(');
    // An id with no '(', or with the '(' before the '_', is skipped.
    if (to == std::u16string::npos || to <= from) continue;
    // Capped at 29 characters.
    const std::u16string candidate = id.substr(from + 1, std::min(to - from - 1, kCandidateMax));
    if (CheckPrinter(candidate)) {
      if (modelName) *modelName = candidate;
      found = true;
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

bool GetUSBClassModePortIDEx(const char16_t* modelName, std::u16string* portList) {
  if (modelName == nullptr || portList == nullptr) {
    UsbLog(UsbLogLevel::Trace, "GetUSBClassModePortIDEx failed:name=NULL");
    return false;
  }
  // The model's first characters, as much of it as a port description holds
  // (cut on a copy: the caller's name stays whole).
  const std::u16string model = std::u16string(modelName).substr(0, kModelCut);
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) {
    Fail(UsbFormat("GetUSBClassModePortIDEx::SetupDiGetClassDevs failed:name:%s,,err=%d",
                UsbAnsi(modelName).c_str(), static_cast<int>(GetLastError())).c_str());
    return false;
  }
  // Only the SetupAPI errors set failed; a device that misses one of the later tests is just
  // skipped.
  bool appended = false, failed = false;
  SP_DEVICE_INTERFACE_DATA iface{};
  iface.cbSize = sizeof iface;
  // The walk ends when the enumeration runs out or an error sets failed; an error after earlier
  // appends still makes the result false.
  for (DWORD i = 0; !failed && SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, i, &iface); ++i) {
    DWORD needed = 0;
    // This first call only asks for the size, so it is expected to fail with
    // ERROR_INSUFFICIENT_BUFFER.
    if (!SetupDiGetDeviceInterfaceDetailW(set, &iface, nullptr, 0, &needed, nullptr) &&
        GetLastError() != static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) {
      Fail(UsbFormat("SetupDiGetDeviceInterfaceDetail interface_detail failed:err:%d",
                  static_cast<int>(GetLastError())).c_str());
      failed = true;
      break;
    }
    // At least the struct's size, plus two zero bytes so DevicePath stays terminated.
    std::vector<BYTE> detailBuf(std::max<DWORD>(needed, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) + 2, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detailBuf.data());
    // cbSize is the fixed size of the struct, as SetupAPI requires, not the size of the buffer.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    if (!SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, static_cast<DWORD>(detailBuf.size()),
                                          nullptr, &info)) {
      Fail(UsbFormat("SetupDiGetDeviceInterfaceDetail failed:err:%d", static_cast<int>(GetLastError())).c_str());
      failed = true;
      break;
    }
    char16_t idBuf[513] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_HARDWAREID, nullptr,
                                           reinterpret_cast<BYTE*>(idBuf), 1024, nullptr)) {
      Fail(UsbFormat("SetupDiGetDeviceRegistryProperty failed:err:%d", static_cast<int>(GetLastError())).c_str());
      failed = true;
      break;
    }
    std::u16string hardwareId(idBuf);
    // Upper-cased, so only the upper-case "VID_xxxx" form has to be searched.
    for (char16_t& c : hardwareId) c = kov::U16ToUpper(c);
    const UsbVendor* vendor = nullptr;
    for (const UsbVendor& v : kUsbVendors)
      if (!vendor && hardwareId.find(u"VID_" + Hex4(v.vendorId, true)) != std::u16string::npos) vendor = &v;
    if (vendor == nullptr) continue;

    // The interface path without its first eight characters names the device's registry key; a key
    // that will not open skips the device.
    const std::u16string path(detail->DevicePath);
    const std::u16string key =
        u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\##?#USB#" +
        (path.size() > 8 ? path.substr(8) : std::u16string()) + u"\\#\\Device Parameters";
    HKEY hkey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) continue;
    char16_t description[513] = {};
    DWORD size = 1024, type = 0;
    // A missing value, or one that is not REG_SZ, leaves the description empty.
    if (RegQueryValueExW(hkey, u"Port Description", nullptr, &type,
                         reinterpret_cast<BYTE*>(description), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      description[0] = u'\0';
    DWORD portNumber = 0;
    size = sizeof portNumber;
    // The port number must be a REG_DWORD of exactly four bytes, or the device is skipped.
    const bool hasPort = RegQueryValueExW(hkey, u"Port Number", nullptr, &type,
                                          reinterpret_cast<BYTE*>(&portNumber), &size) == ERROR_SUCCESS &&
                         type == REG_DWORD && size == sizeof portNumber;
    // Closed before the text tests, so each later skip has already released the key.
    RegCloseKey(hkey);
    if (!hasPort) continue;

    const std::u16string text(description);
    std::size_t skip = 0;
    // Each brand word found adds its own skip: two words with skips 4 and 6 skip 10 characters,
    // and the spaces after them are skipped too.
    for (const BrandWord& b : kBrandWords)
      if (text.find(b.word) != std::u16string::npos) skip += static_cast<std::size_t>(b.skip);
    // A vendor that needs a brand word is skipped when the description holds none.
    if (vendor->needsBrandWord && skip == 0) continue;
    while (skip < text.size() && text[skip] == u' ') ++skip;
    const std::u16string rest = skip < text.size() ? text.substr(skip) : std::u16string();
    // The model may stand anywhere in the rest of the description, not only at its start.
    if (rest.find(model) == std::u16string::npos) continue;
    *portList += UsbWide(UsbFormat("USB%03u", static_cast<unsigned>(portNumber)).c_str()) + u"@";
    UsbLog(UsbLogLevel::Trace, UsbFormat("portID:%s-----", UsbAnsi(*portList).c_str()));
    // Entries are appended after whatever portList already holds; it is never cleared here.
    appended = true;
  }
  SetupDiDestroyDeviceInfoList(set);
  // True only when no SetupAPI step failed and at least one port was appended.
  return !failed && appended;
}
