// The shared part of every command generator: the -1 stubs, the one write
// path to the spooler and the file sender.
#include "core/command/command_set_base.h"

#include <cstdio>
#include <memory>
#include <new>

CCommandSetBase::~CCommandSetBase() = default;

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
  if (m_pfnWriteSpoolBuf == nullptr || m_pDevObj == nullptr) return kMissingPointer;
  // Unidrv's prototype takes a non-const buffer but only reads it.
  const LONG written = m_pfnWriteSpoolBuf(m_pDevObj, const_cast<void*>(bytes), count);
  return written < 0 ? kWriteFailed : kOk;
}

int CCommandSetBase::SendFile(LPCSTR path) {
  if (path == nullptr) return kWriteFailed;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return kWriteFailed;
  // The file goes out in one write, so its size must fit the sink's 32-bit count.
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0 || static_cast<unsigned long>(size) >= 0xFFFFFFFFul ||
      std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return kWriteFailed;
  }
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size > 0 ? size : 1]);
  if (buffer == nullptr) {
    std::fclose(file);
    return kWriteFailed;
  }
  const size_t read = size > 0 ? std::fread(buffer.get(), 1, static_cast<size_t>(size), file) : 0;
  std::fclose(file);
  if (read != static_cast<size_t>(size)) return kWriteFailed;
  return Write(buffer.get(), static_cast<DWORD>(size));
}

CCommandSet_Null& SharedNullCommandSet() {
  static CCommandSet_Null instance;
  return instance;
}
