// The bindings of the package's two USB libraries: TuUsbInt for printers on
// the package's own USB driver ("USB API") and Tranzo for printers on the
// system's USB printer class driver. Each binding loads its library from the
// program folder once, resolves every export by name, keeps one current
// device handle, and offers the printer commands that switch a printer's
// language and set its USB id. A binding whose library or any export is
// missing stays incomplete: its operations fail without calling into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "siblings/tranzo/tranzo.h"
#include "siblings/tuusbint/tuusbint.h"

// The printer commands (bytes on the wire).
constexpr BYTE kSwitchToKovaCommand[] = {0x02, 0x48, 0x0D};  // STX "H" CR
constexpr char kSetIdTextFormat[] = "~WN00@eep,w,34,%d,12,14";  // with the id n - 1
constexpr BYTE kSetIdBinaryPrefix[] = {0x1B, 0x73, 0x42, 0x45};  // ESC "s" "B" "E"
// The code the printers' firmware wants before it takes a new id.
constexpr BYTE kSetIdCode[] = {0x4B, 0x56, 0x49, 0x44};
constexpr int kSetIdTextForm = 1;  // the model's "CommandType" that takes the text form

// Builds the set-id command for printer id n (1 to 8) in the model's command
// form; empty for an id outside 1 to 8.
std::string SetPrinterIdCommand(int n, int commandForm);

class CTuUsbIntDll {
 public:
  // The process's binding, loaded from program folder + "Resource\TuUsbInt.dll"
  // on first use.
  static CTuUsbIntDll& Instance();
  // A binding of the library at that path (a Windows path or a host path).
  explicit CTuUsbIntDll(const std::u16string& libraryPath);
  ~CTuUsbIntDll();
  CTuUsbIntDll(const CTuUsbIntDll&) = delete;
  CTuUsbIntDll& operator=(const CTuUsbIntDll&) = delete;

  // 1 when the library loaded and every export resolved, else -1.
  int BindResult() const { return m_bound ? 1 : -1; }
  int32_t Handle() const { return m_handle; }

  // Opens "TUUSB-<index>" as the current device; the handle, or 0.
  int32_t OpenByName(const char* name);
  bool Close();
  // Sets both timeouts of the current device (ms).
  bool SetTimeouts(int32_t milliseconds);
  // Writes in pieces of 1024 bytes and a last piece of the rest.
  bool Write(const void* data, std::size_t length);
  bool Read(void* buffer, int32_t maximum, int32_t* count);
  // The current device's internal id; 0 when unknown.
  int32_t GetInternalId();
  // Lists the devices at indices 0 to 7: *names gets "TUUSB-<i>@" for each,
  // ids (when given) the internal id of each, at most idCapacity of them.
  // Answers the number of devices found.
  int Enumerate(std::string* names, int32_t* ids, std::size_t idCapacity);
  // Commands sent on a handle of their own, found by internal id.
  bool SwitchLanguage(int32_t internalId);
  bool SetPrinterId(int n, int commandForm, int32_t internalId);

 private:
  bool SendCommand(int32_t internalId, const std::string& command);

  HMODULE m_module = nullptr;
  bool m_bound = false;
  int32_t m_handle = 0;
  PFN_OpenDeviceX m_OpenDeviceX = nullptr;
  PFN_CloseDevice m_CloseDevice = nullptr;
  PFN_uWrite m_uWrite = nullptr;
  PFN_SetTimeouts m_SetTimeouts = nullptr;
  PFN_GetPrinterInternalID m_GetPrinterInternalID = nullptr;
  PFN_GetDescriptor m_GetDescriptor = nullptr;
  PFN_uRead m_uRead = nullptr;
  PFN_OpenDeviceByInternalID m_OpenDeviceByInternalID = nullptr;
};

// The non-empty "@"-separated entries of a device or port list.
template <typename Text>
std::vector<Text> SplitEntries(const Text& list) {
  std::vector<Text> out;
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t at = list.find(typename Text::value_type('@'), pos);
    if (at == Text::npos) at = list.size();
    if (at > pos) out.push_back(list.substr(pos, at - pos));
    pos = at + 1;
  }
  return out;
}

class CTranzoDll {
 public:
  // The process's binding, loaded from program folder + "Resource\Tranzo.dll".
  static CTranzoDll& Instance();
  explicit CTranzoDll(const std::u16string& libraryPath);
  ~CTranzoDll();
  CTranzoDll(const CTranzoDll&) = delete;
  CTranzoDll& operator=(const CTranzoDll&) = delete;

  int BindResult() const { return m_bound ? 1 : -1; }
  int32_t Handle() const { return m_handle; }

  // The class printer list ("name@name@...") into buffer of size bytes;
  // the library's result (negative on failure, also for an incomplete binding).
  int32_t EnumUSBPrinter(char* buffer, int32_t size);
  // The class printers' entries ("name@name@..."), read into one buffer of
  // kPrinterListBytes; false (and an empty list) when the library fails.
  static constexpr int32_t kPrinterListBytes = 4096;
  bool PrinterList(std::string* list);
  // Opens the named device as the current one and sets its split mode off;
  // the handle, or -1.
  int32_t Open(const char* deviceName);
  bool Close();
  bool SetTimeouts(int32_t milliseconds);
  bool Write(const void* data, std::size_t length, int32_t* written);
  // Reads once more when the first read brings nothing.
  bool Read(void* buffer, int32_t length, int32_t* count);
  bool SwitchLanguage(const char* deviceName);
  bool SetPrinterId(const char* deviceName, int n, int commandForm);

 private:
  bool SendCommand(const char* deviceName, const std::string& command);

  HMODULE m_module = nullptr;
  bool m_bound = false;
  int32_t m_handle = 0;
  PFN_EnumUSBPrinter m_EnumUSBPrinter = nullptr;
  PFN_OpenUSBPrinter m_OpenUSBPrinter = nullptr;
  PFN_WriteUSBPrinter m_WriteUSBPrinter = nullptr;
  PFN_CloseUSBPrinter m_CloseUSBPrinter = nullptr;
  PFN_SetTimeout m_SetTimeout = nullptr;
  PFN_ReadUSBPrinter m_ReadUSBPrinter = nullptr;
  PFN_SetSplitASB m_SetSplitASB = nullptr;
};
