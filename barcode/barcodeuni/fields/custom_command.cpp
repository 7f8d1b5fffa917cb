#include "barcode/barcodeuni/fields/custom_command.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "barcode/barcodeuni/drv_log.h"
#include "core/command/command_set_base.h"
#include "core/command/escaped_text.h"
#include "core/property/pidx.h"
#include "platform/kernel/files.h"

namespace {

// Reserved attribute of device paths; the Windows form of "not a regular file".
constexpr DWORD kAttributeDevice = 0x00000040;

void SendCarriageReturn(const OEMPDEV* pdev, CommandFraming framing) {
  if (framing == CommandFraming::kCarriageReturn) PdevCommandSet(pdev)->Write("\r", 1);
}

// The stored text of `textId` (capacity bytes): a file path up to its first
// zero byte (cut at the buffer's end when there is none), or the first
// `length` bytes of escaped text (the length cut to the buffer).
struct StoredCommand {
  std::unique_ptr<char[]> buffer;
  int capacity = 0;
  std::string Path() const {
    return std::string(buffer.get(), strnlen(buffer.get(), static_cast<size_t>(capacity)));
  }
  std::string Decoded(uint32_t length) const {
    if (length > static_cast<uint32_t>(capacity)) length = static_cast<uint32_t>(capacity);
    return DecodeCommandEscapes(buffer.get(), length);
  }
};

StoredCommand ReadStoredCommand(const OEMPDEV* pdev, int textId, int capacity, int index) {
  StoredCommand c;
  c.capacity = capacity;
  c.buffer = std::make_unique<char[]>(static_cast<size_t>(capacity));
  ReadPropertyBuffer(pdev, textId, c.buffer.get(), capacity, index);
  return c;
}

// Sends a stored command of `mode` (1 file, 2 escaped text of `length`
// bytes); other modes send nothing. True when something was written.
bool SendStoredCommand(const OEMPDEV* pdev, BYTE mode, const StoredCommand& command,
                       uint32_t length) {
  if (mode == 2) {
    const std::string bytes = command.Decoded(length);
    return PdevCommandSet(pdev)->Write(bytes.data(), static_cast<DWORD>(bytes.size())) == 0;
  }
  if (mode == 1) return SendCommandFile(pdev, command.Path().c_str());
  return false;
}

}  // namespace

bool SendCommandFile(const OEMPDEV* pdev, const char* path) {
  const uint32_t log = pdev->m_bLogEnable;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | kAttributeDevice)) != 0) {
    DrvLogPrintf(log, "[CustomCommand] file \"%s\" is not a regular file; not sent.", path);
    return false;
  }
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DrvLogPrintf(log, "[CustomCommand] file \"%s\" cannot be opened; not sent.", path);
    return false;
  }
  LARGE_INTEGER size{};
  bool sent = false;
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 ||
      static_cast<uint64_t>(size.QuadPart) > kMaxCommandFileBytes) {
    DrvLogPrintf(log, "[CustomCommand] file \"%s\" is larger than %llu bytes; not sent.", path,
                 static_cast<unsigned long long>(kMaxCommandFileBytes));
  } else {
    const DWORD count = static_cast<DWORD>(size.QuadPart);
    std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[count != 0 ? count : 1]);
    DWORD read = 0;
    if (data == nullptr || !ReadFile(file, data.get(), count, &read, nullptr) || read != count) {
      DrvLogPrintf(log, "[CustomCommand] file \"%s\" cannot be read; not sent.", path);
    } else {
      sent = PdevCommandSet(pdev)->Write(data.get(), count) == 0;
    }
  }
  CloseHandle(file);
  return sent;
}

void SendCustomCommandPlace(const OEMPDEV* pdev, int modeId, int textId, int lengthId,
                            CommandFraming framing) {
  const BYTE mode = ReadProperty<BYTE>(pdev, modeId);
  if (mode != 1 && mode != 2) return;
  const StoredCommand command = ReadStoredCommand(pdev, textId, kCustomCommandBytes, 0);
  const WORD length = mode == 2 ? ReadProperty<WORD>(pdev, lengthId) : WORD{0};
  SendStoredCommand(pdev, mode, command, length);
  SendCarriageReturn(pdev, framing);
}

int SendCommandFontText(const OEMPDEV* pdev, const CDeviceFontStore& store,
                        const DeviceFontRecord& record, int phase, CommandFraming framing) {
  const int index = store.GetFontIndexInGroup(record.fontId);
  if (ReadProperty<BYTE>(pdev, PIDX_bCMDPosition, index) != phase) return 0;

  const BYTE prefixMode = ReadProperty<BYTE>(pdev, PIDX_bCMDPrefixType, index);
  if (prefixMode != 0) {
    const StoredCommand prefix =
        ReadStoredCommand(pdev, PIDX_strCMDPrefixData, kCommandFontTextBytes, index);
    const WORD length =
        prefixMode == 2 ? ReadProperty<WORD>(pdev, PIDX_wCMDPrefixDataLength, index) : WORD{0};
    SendStoredCommand(pdev, prefixMode, prefix, length);
    // The CR closes the prefix line whether or not its bytes could be sent
    // (a missing prefix file still ends a line), so the text starts a line.
    if (prefixMode == 1 || prefixMode == 2) SendCarriageReturn(pdev, framing);
  }
  // The text as drawn: neither decoded nor escaped.
  PdevCommandSet(pdev)->Write(record.text.data(), record.length);

  const BYTE postfixMode = ReadProperty<BYTE>(pdev, PIDX_bCMDPostfixType, index);
  if (postfixMode != 0) {
    const StoredCommand postfix =
        ReadStoredCommand(pdev, PIDX_strCMDPostfixData, kCommandFontTextBytes, index);
    const WORD length =
        postfixMode == 2 ? ReadProperty<WORD>(pdev, PIDX_wCMDPostfixDataLength, index) : WORD{0};
    SendStoredCommand(pdev, postfixMode, postfix, length);
  }
  SendCarriageReturn(pdev, framing);
  return 1;
}
