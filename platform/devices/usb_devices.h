// The USB devices of the simulated machine and the printers behind them.
//
// Every device plugged in is one folder under $KOV_ROOT/devices/usb/<id>/:
//   device.ini     the device's record (identity, driver, presence, and the
//                  script of the printer behind it)
//   received.bin   every byte ever written to the printer, in order
//   pending.bin    the printer's answers not read yet
//   commands.log   the id and language changes the printer took, a line each
//   transfers.log  the size of every write, a line each (as a bus analyser
//                  would show the transfers)
// Unplugging a device keeps its folder (Windows keeps a device it has seen,
// no longer present); the SetupDi calls (setupapi.h) and the package's USB
// libraries (siblings/tuusbint, siblings/tranzo) read this table.
//
// A device runs on one of two drivers: the package's own USB driver (service
// "TUPUSB", reached through TuUsbInt by a device index 0 to 7) or the
// system's USB printer class driver (service "usbprint", reached through
// Tranzo by a device name; such a device also has a printer devnode
// "USBPRINT\..." and a USB printer interface whose "Port Description" and
// "Port Number" sit in the registry under DeviceClasses, as Windows keeps
// them).
//
// The printer behind a device answers the identification queries as its
// firmware would, from its language, resolution and name; a test may set any
// answer byte for byte instead.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

namespace kov {

// USB identities of the simulated printers (their firmware's descriptors).
// The installer keeps its own list of the ids it looks for.
constexpr WORD kUsbMakerVendorId = 0x3C2A;
constexpr WORD kUsbApiProductId = 0x0101;    // a model on the package's own driver
constexpr WORD kUsbClassProductId = 0x0231;  // a model on the USB printer class driver
constexpr char kUsbBrandWord[] = "TAVR";     // first word of a class printer's description

// The 4-byte code the firmware wants in the binary set-id command.
constexpr BYTE kUsbSetIdCode[4] = {0x4B, 0x56, 0x49, 0x44};

// The identification queries a printer answers (the keys of the answer table).
enum class UsbQuery { CommandType, Resolution, NameUsb, Name, PosName };
constexpr const char* kUsbQueryKeys[] = {"CommandType", "Resolution", "PrinterNameUSB",
                                         "PrinterName", "PosName"};

enum class UsbDriverKind { Api, Class };

struct UsbDeviceRecord {
  std::string id;  // folder name, given on creation
  std::u16string instanceId;
  std::vector<std::u16string> hardwareIds;         // the USB devnode's, most specific first
  std::u16string service;                          // "TUPUSB", "usbprint" or other
  std::vector<std::u16string> printerHardwareIds;  // class printers: the USBPRINT devnode's
  std::u16string interfacePath;                    // class printers: "\\?\usb#vid_...#{...}"
  std::u16string portDescription;                  // class printers
  DWORD portNumber = 0;                            // class printers: USB00n
  bool present = true;
  WORD vendorId = 0;
  WORD productId = 0;
  std::u16string driverInf;  // the OEM INF the device's driver came from ("oem3.inf")

  // The printer.
  UsbDriverKind kind = UsbDriverKind::Api;
  std::string model;     // "TLX-R102"
  std::string language;  // "KOVZ", "KOVA" or "POS"
  int dpi = 203;         // 203, 300 or 600
  std::string name;      // what the printer reports as its name
  int apiIndex = -1;     // TuUsbInt device index (API printers)
  int internalId = 0;    // the id TuUsbInt reports; -1 unknown
  std::string className; // Tranzo device name (class printers)
  // Answers set byte for byte; a query listed here answers exactly these bytes
  // (an empty string: nothing at all).
  std::map<std::string, std::string> answers;
};

// What `usb add` asks for; the rest is filled in.
struct UsbPrinterToPlug {
  std::string model;
  std::string language = "KOVZ";
  int dpi = 203;
  // Class printers: the package's model name the firmware gives Windows
  // ("TLX-R133(300DPI)(KOVZ)", "RQ301"); empty: the model with its language.
  std::string classModel;
  std::optional<std::string> name;  // default: the model
  UsbDriverKind kind = UsbDriverKind::Api;
  int internalId = 0;
  std::optional<WORD> vendorId, productId;
};

// Every device of the machine, present or not, in the order they were added.
std::vector<UsbDeviceRecord> LoadUsbDevices();
std::optional<UsbDeviceRecord> LoadUsbDevice(std::string_view id);
// Writes the record; a record without an id gets the next free one. False
// without a machine root or on an I/O error.
bool SaveUsbDevice(UsbDeviceRecord* record);

// Plugs a printer in: the device record, its ids, its index or name on its
// driver, and for class printers the port number and the DeviceClasses
// values. Empty on failure (no root; more than 8 API printers; a model or
// language the table refuses), with the reason in *error.
std::optional<UsbDeviceRecord> PlugUsbPrinter(const UsbPrinterToPlug& printer, std::string* error);
// Unplugs a device (kept, no longer present). False when the id is unknown.
bool UnplugUsbDevice(std::string_view id);

// A class printer's firmware names itself to Windows (its IEEE 1284 model
// text) by the package's model name followed by its interface, "(USB)":
// "TLX-R102(KOVZ)(USB)"; the model name is a name of setup.ini's DEVICENAME
// list ("TLX-R133(300DPI)(KOVZ)", "RQ301"). The USBPRINT hardware id puts the
// maker's brand word before it, so the model name always stands whole between
// the maker's "_" and the last "(" of the id. Tranzo names a printer by the
// model text alone and its number, and Windows' "Port Description" is that
// name after the brand word ("TAVR RQ301(USB) 1").
std::string UsbClassPrinterModelText(std::string_view modelWithLanguage);

// The hardware id of a class printer's USBPRINT devnode for a model with its
// language ("TLX-R102(KOVZ)"): "USBPRINT\TAVR_TLX-R102(KOVZ)(USB)" and
// Windows' four-character checksum, as the package's INF and setup.ini list
// it.
std::u16string UsbClassPrinterHardwareId(std::string_view modelWithLanguage);

// Tranzo's name of the class printer of a model with its number among the
// printers of that model (1 to 4): "TLX-R102(KOVZ)(USB) 1", without the brand
// word of the port description.
std::string UsbClassPrinterName(std::string_view modelWithLanguage, int number);

// The registry key of a USB printer interface's parameters, below
// HKEY_LOCAL_MACHINE, as Windows names it from the interface path.
std::u16string UsbInterfaceParametersKey(std::u16string_view interfacePath);

// The printer side of the wire. Write keeps the bytes and acts on every query
// and command found in them (a command split across two writes is not seen,
// as the firmware's parser reads one transfer at a time). Read takes up to
// max pending answer bytes. Both fail (false / -1) for an unknown or absent
// device.
bool UsbPrinterWrite(std::string_view id, const void* data, std::size_t size);
long UsbPrinterRead(std::string_view id, void* buffer, std::size_t max);
// Everything the printer received, and the id and language changes it took.
std::string UsbPrinterReceived(std::string_view id);
std::vector<std::string> UsbPrinterCommands(std::string_view id);
std::vector<std::size_t> UsbPrinterTransfers(std::string_view id);

// The answer a printer's firmware gives to a query (no override applied).
std::string UsbModelAnswer(const UsbDeviceRecord& record, UsbQuery query);

}  // namespace kov
