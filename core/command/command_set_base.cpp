// The shared part of every command generator: the -1 stubs, the one write
// path to the spooler and the file sender.
#include "core/command/command_set_base.h"

#include "platform/kernel/files.h"

#include <memory>
#include <new>

// Deleting a generator through a CCommandSetBase pointer runs the derived destructor, because the
// destructor is virtual; the base itself owns nothing, as the sink pointers are only borrowed.
CCommandSetBase::~CCommandSetBase() = default;

// The null generator inherits this 0 for property 3019, while KOVA overrides it with its 136
// resident fonts.
DWORD CCommandSetBase::GetDeviceFontNumber() const { return 0; }

// The operations a language does not have: nothing written, whatever the
// arguments.
int CCommandSetBase::SendInitSequence() { return kNotSupported; }
int CCommandSetBase::SendFormatDelimiter(BYTE) { return kNotSupported; }
int CCommandSetBase::SendLabelHome() { return kNotSupported; }
int CCommandSetBase::SendFieldOrigin(LONG, LONG) { return kNotSupported; }
int CCommandSetBase::SendFieldTypeset(LONG, LONG) { return kNotSupported; }
int CCommandSetBase::SetMediaTracking(BYTE) { return kNotSupported; }
int CCommandSetBase::SetMediaType(BYTE, DWORD, DWORD) { return kNotSupported; }
int CCommandSetBase::SetPrintMode(BYTE, DWORD, DWORD, DWORD) { return kNotSupported; }
int CCommandSetBase::SetPrintOrientation(BYTE) { return kNotSupported; }
int CCommandSetBase::SetLabelReverse(BYTE, DWORD, DWORD) { return kNotSupported; }
int CCommandSetBase::SetMirrorImage(BYTE) { return kNotSupported; }
int CCommandSetBase::SetPrintSpeed(BYTE) { return kNotSupported; }
int CCommandSetBase::SetDarkness(BYTE) { return kNotSupported; }
int CCommandSetBase::SetBackfeed(BYTE) { return kNotSupported; }
int CCommandSetBase::SendPause(BYTE) { return kNotSupported; }
// Only KOVA overrides this, and it uses just the copy count; the mode, cutter group, interval,
// page number and pause arguments exist for other languages and are ignored here.
int CCommandSetBase::SetPrintQuantity(DWORD, BYTE, DWORD, DWORD, DWORD, BYTE) {
  return kNotSupported;
}
int CCommandSetBase::SelectCharacterSet() { return kNotSupported; }
int CCommandSetBase::SetDotsPerMillimeter() { return kNotSupported; }
int CCommandSetBase::SetLabelTop(double, DWORD) { return kNotSupported; }
int CCommandSetBase::SetTearOffAdjust(double, DWORD) { return kNotSupported; }
int CCommandSetBase::SetLabelShift(double, DWORD, DWORD) { return kNotSupported; }
int CCommandSetBase::SetPrintWidth(DWORD, DWORD, DWORD) { return kNotSupported; }
int CCommandSetBase::SetLabelLength(DWORD, double, double, BYTE, DWORD) { return kNotSupported; }
int CCommandSetBase::SendGraphicBox(DWORD, DWORD, DWORD) { return kNotSupported; }
int CCommandSetBase::SendGraphicHeader(DWORD, DWORD, DWORD, BYTE) { return kNotSupported; }
int CCommandSetBase::DeleteStoredGraphic() { return kNotSupported; }
int CCommandSetBase::SendSetupCommit() { return kNotSupported; }
int CCommandSetBase::RecallPageGraphic() { return kNotSupported; }
int CCommandSetBase::SendFieldSeparator() { return kNotSupported; }
int CCommandSetBase::SendTextField(LONG, LONG, BYTE, BYTE, DWORD, DWORD, DWORD, const char*) {
  return kNotSupported;
}
int CCommandSetBase::SendBarcode1D(BYTE, LONG, LONG, BYTE, double, DWORD, BYTE, BYTE, DWORD,
                                   const char*, BYTE) {
  return kNotSupported;
}
int CCommandSetBase::SendPDF417(LONG, LONG, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, DWORD,
                                const char*) {
  return kNotSupported;
}
int CCommandSetBase::SendDataMatrix(LONG, LONG, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, DWORD,
                                    const char*) {
  return kNotSupported;
}
int CCommandSetBase::SendMaxiCode(LONG, LONG, BYTE, DWORD, const char*) { return kNotSupported; }
int CCommandSetBase::SendQRCode(LONG, LONG, BYTE, BYTE, BYTE, BYTE, DWORD, const char*) {
  return kNotSupported;
}
int CCommandSetBase::SendCancelAll(BYTE) { return kNotSupported; }
int CCommandSetBase::SetErrorReprint(BYTE) { return kNotSupported; }
int CCommandSetBase::SendJobEnd() { return kNotSupported; }
int CCommandSetBase::BeginImageField() { return kNotSupported; }
int CCommandSetBase::SetPaperUnit(DWORD) { return kNotSupported; }
int CCommandSetBase::SetStopPosition(DWORD) { return kNotSupported; }
int CCommandSetBase::SetFeedAfterJob(DWORD) { return kNotSupported; }
int CCommandSetBase::SetFeedAfterJobMm(double, DWORD, DWORD) { return kNotSupported; }

int CCommandSetBase::Write(const void* bytes, DWORD count) {
  // Both the procedure and the device object must be set, so a generator that has never been bound
  // answers -2 without calling anything.
  if (m_pfnWriteSpoolBuf == nullptr || m_pDevObj == nullptr) return kMissingPointer;
  // Unidrv's prototype takes a non-const buffer but only reads it.
  const LONG written = m_pfnWriteSpoolBuf(m_pDevObj, const_cast<void*>(bytes), count);
  // Any non-negative answer counts as success, so a sink that takes 3 of 10 bytes still yields 0;
  // only a negative count becomes -8.
  return written < 0 ? kWriteFailed : kOk;
}

int CCommandSetBase::SendFile(LPCSTR path) {
  // A null path answers -8, not -2, so callers see the same result as for a file that cannot be
  // opened.
  if (path == nullptr) return kWriteFailed;
  // Share mode 0 asks for exclusive access, so the open fails while another handle holds the file.
  HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return kWriteFailed;
  // The file goes out in one write, so only its low 32 bits of size count;
  // the invalid-size value is a failure only with an error pending (a file
  // of exactly 4 GiB - 1 bytes is not).
  SetLastError(ERROR_SUCCESS);
  const DWORD size = GetFileSize(file, nullptr);
  if (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
    CloseHandle(file);
    return kWriteFailed;
  }
  // An empty file still gets a one-byte buffer, so the array allocation never has size zero. Its
  // ReadFile then asks for 0 bytes and reads 0, and Write is called once with a count of 0. The
  // nothrow form turns a failed allocation into a null buffer, which answers -8 instead of
  // throwing.
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size != 0 ? size : 1]);
  DWORD read = 0;
  // Comparing read with size catches a short read, for example a file that shrinks between
  // GetFileSize and ReadFile.
  if (buffer == nullptr || !ReadFile(file, buffer.get(), size, &read, nullptr) || read != size) {
    CloseHandle(file);
    return kWriteFailed;
  }
  // The handle is closed before the sink is called, so the file is not held open while the spooler
  // takes the bytes.
  CloseHandle(file);
  return Write(buffer.get(), size);
}

// The function-local static is built on the first call; every model without a language gets this
// same object. A sink bound through one caller is therefore the sink every other caller sees.
CCommandSet_Null& SharedNullCommandSet() {
  static CCommandSet_Null instance;
  return instance;
}
