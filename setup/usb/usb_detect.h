// Finding the package's USB printers and asking each who it is: the count of
// present devices by driver, the identification queries (language,
// resolution, name) and their decoding, the match against the models of
// setup.ini, and the Windows USB ports of class printers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/win_types.h"

// One USB printer found and matched to a model.
struct SearchPrintData {
  int32_t nCommandType;       // 0 KOVZ, 1 KOVA, 2 POS
  int32_t nDPI;               // 0 = 203 dpi, 1 = 300 dpi
  char szPrintName[256];      // the name the printer reported (ANSI, terminated)
  int32_t nUSBType;           // 4 USB API (TuUsbInt), 3 USB printer class (Tranzo)
  char szInstanceName[256];   // API: internal id as decimal text; class: device name
  char16_t szModelName[256];  // the model matched (written by the installer)
};

constexpr int32_t kUsbTypeClass = 3;
constexpr int32_t kUsbTypeApi = 4;
constexpr int32_t kCommandKovz = 0, kCommandKova = 1, kCommandPos = 2;
constexpr int32_t kDpi203 = 0, kDpi300 = 1;

// Replies to the identification queries, decoded. Each answers -1 for a reply
// it cannot read.
// Command type: first byte, bit 0x08 KOVA before 0x10 KOVZ before 0x01 POS.
int32_t DecodeCommandType(const BYTE* reply, std::size_t size);
// Resolution: second byte 0x14 (203 dpi) or 0x1E (300 dpi).
int32_t DecodeResolution(const BYTE* reply, std::size_t size);
// A KOVZ or KOVA name reply that asks for the fallback query: empty or
// exactly "\r\n".
bool NameReplyWantsFallback(const BYTE* reply, std::size_t size);
// A name reply into a 256-byte field: KOVZ and KOVA replies are cut at their
// first "\r\n"; every reply is cut to 255 bytes and terminated. False for a
// reply that names nothing (empty; a POS reply beginning with '0').
bool DecodeNameReply(int32_t commandType, const BYTE* reply, std::size_t size, char* out,
                     std::size_t outSize);

// The wire to one printer, as the identification uses it.
class UsbPrinterLink {
 public:
  virtual ~UsbPrinterLink() = default;
  virtual void SetTimeouts(int32_t milliseconds) = 0;
  virtual bool Write(const void* data, std::size_t size) = 0;
  // False on failure; *count 0 when nothing came.
  virtual bool Read(void* buffer, int32_t maximum, int32_t* count) = 0;
  virtual void Close() = 0;
};

// Log lines of one kind of link (null: that failure is not logged).
struct IdentifyTexts {
  int32_t commandTypeReplySize;
  const char* sendCommandTypeFailed;
  const char* readCommandTypeFailed;
  const char* sendResolutionFailed;
  const char* readResolutionFailed;
  const char* sendNameUsbFailed;
  const char* sendNameFailed;
  const char* readNameFailed;
  const char* sendPosNameFailed;
  const char* readPosNameFailed;
};
extern const IdentifyTexts kApiIdentifyTexts;
extern const IdentifyTexts kClassIdentifyTexts;

// Drains stale bytes, asks the three questions and fills nCommandType, nDPI
// and szPrintName. Closes the link on failure (0 success, -1 failure); the
// caller closes it after success.
int IdentifyPrinter(UsbPrinterLink& link, const IdentifyTexts& texts, SearchPrintData* data);

// 0 none of the vendors' devices; 1 one USB API device (or devices on no
// known driver: *apiCount is then 1); 2 one class device; 3 several or mixed.
int32_t ClassifyUsbPrinters(int32_t* apiCount, int32_t* classCount);
// Opens "TUUSB-<i>" through TuUsbInt and identifies the printer. 0 / -1.
int ConnectForUSBAPI(const char* deviceName, SearchPrintData* data);
// Opens a class printer by its Tranzo name and identifies it. 0 / -1.
int ConnectForUSBClass(const char* deviceName, SearchPrintData* data);
// 1 matched (model name in *modelName), 0 no listed model, -1 no usable answer.
int AutoMatchPrinter(int32_t usbType, std::u16string* modelName, const char* deviceName,
                     SearchPrintData* data);
// The name is one of setup.ini's [DEVICENAME] models.
bool CheckPrinter(const std::u16string& modelName);
// A present class printer whose hardware id names a listed model.
bool GetClassPrinterModelByHardwareId(std::u16string* modelName);
// Appends "USB%03d@" for every present class printer of the vendors whose port
// description names the model (its first 15 characters). True when any was
// appended.
bool GetUSBClassModePortIDEx(const char16_t* modelName, std::u16string* portList);
