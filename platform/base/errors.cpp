/*
 * Keeps a last-error code for each thread and answers FormatMessageW from a fixed table of system
 * message texts. kov::ErrorReason turns the same table into lower-case reasons for command
 * messages. FormatMessageW records each of its failures through SetLastError. It and ErrorReason
 * both search kSystemTexts linearly by code and use the first matching entry.
 */
#include "platform/base/errors.h"

#include <string_view>

namespace {
thread_local DWORD t_lastError = 0;
}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

namespace {

struct SystemText {
  DWORD code;
  const char16_t* text;
};
// The system's texts of the errors the programs here meet.
constexpr SystemText kSystemTexts[] = {
    {0, u"The operation completed successfully."},
    {1, u"Incorrect function."},
    {2, u"The system cannot find the file specified."},
    {3, u"The system cannot find the path specified."},
    {5, u"Access is denied."},
    {6, u"The handle is invalid."},
    {8, u"Not enough memory resources are available to process this command."},
    {21, u"The device is not ready."},
    {32, u"The process cannot access the file because it is being used by another process."},
    {50, u"The request is not supported."},
    {53, u"The network path was not found."},
    {80, u"The file exists."},
    {87, u"The parameter is incorrect."},
    {112, u"There is not enough space on the disk."},
    {122, u"The data area passed to a system call is too small."},
    {124, u"The system call level is not correct."},
    {223, u"The file size exceeds the limit allowed and cannot be saved."},
    {126, u"The specified module could not be found."},
    {183, u"Cannot create a file when that file already exists."},
    {1056, u"An instance of the service is already running."},
    {1058, u"The service cannot be started, either because it is disabled or because it has no enabled devices "
           u"associated with it."},
    {1060, u"The specified service does not exist as an installed service."},
    {1062, u"The service has not been started."},
    {1168, u"Element not found."},
    {1722, u"The RPC server is unavailable."},
    {1796, u"The specified port is unknown."},
    {1797, u"The printer driver is unknown."},
    {1801, u"The printer name is invalid."},
    {1802, u"The printer already exists."},
    {1804, u"The specified datatype is invalid."},
    {1905, u"The printer has been deleted."},
    {3000, u"The specified print monitor is unknown."},
    {3001, u"The specified printer driver is currently in use."},
    {3006, u"The specified print monitor has already been installed."},
    {3008, u"The specified print monitor is currently in use."},
};

}  // namespace

DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD, LPWSTR lpBuffer, DWORD nSize,
                     void* Arguments) {
  // FORMAT_MESSAGE_IGNORE_INSERTS is neither required nor rejected, and the language id is
  // ignored.
  const DWORD unsupported =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE |
      FORMAT_MESSAGE_ARGUMENT_ARRAY;
  if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (dwFlags & unsupported) != 0 || lpSource != nullptr ||
      Arguments != nullptr || lpBuffer == nullptr) {
    // Any unsupported request fails with 87, the code whose table text is "The parameter is
    // incorrect."
    SetLastError(87);
    return 0;
  }
  for (const SystemText& t : kSystemTexts) {
    if (t.code != dwMessageId) continue;
    const std::u16string_view text(t.text);
    // Room is needed for the text, "\r\n" and the terminator: "Access is denied." is 17 units, so
    // nSize must be at least 20, and 19 fails with 122.
    if (text.size() + 3 > nSize) {
      SetLastError(122);
      return 0;
    }
    // copy writes no terminator, so the three units after the text are set by hand.
    text.copy(lpBuffer, text.size());
    lpBuffer[text.size()] = u'\r';
    lpBuffer[text.size() + 1] = u'\n';
    lpBuffer[text.size() + 2] = u'\0';
    // The count leaves out the terminator, so the example returns 19.
    return static_cast<DWORD>(text.size() + 2);
  }
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}

namespace kov {

// A full disk is checked before the table, so it always reads "the disk is full".
std::string ErrorReason(DWORD error) {
  if (error == static_cast<DWORD>(ERROR_DISK_FULL)) return "the disk is full";
  const std::string code = "error " + std::to_string(error);
  for (const SystemText& t : kSystemTexts) {
    // Code 0 is skipped, so success comes out as "error 0" and not as its text.
    if (t.code != error || error == 0) continue;
    std::string text;
    // Narrowing each unit to char keeps a text intact only while it is ASCII.
    for (const char16_t* c = t.text; *c != u'\0'; ++c) text += static_cast<char>(*c);  // ASCII texts
    if (!text.empty() && text.back() == '.') text.pop_back();
    // This lower-cases the first letter by shifting it out of 'A'..'Z', which is right because
    // every table text starts with a capital: "Access is denied." becomes "access is denied (error
    // 5)".
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text + " (" + code + ")";
  }
  return code;
}

}  // namespace kov
