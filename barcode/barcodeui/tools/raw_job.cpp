// The raw job frame and the file send of the plug-in's printer commands.
#include "barcode/barcodeui/tools/raw_job.h"

#include <new>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/spooler/jobs.h"

namespace {
// Every raw job of the plug-in carries this name, whatever it sends; the
// printer's job list shows it.
constexpr char16_t kRawJobName[] = u"Calibrate";
constexpr char16_t kRawDatatype[] = u"RAW";
}  // namespace

BOOL RunRawPrinterJob(HANDLE printer, const std::function<void(HANDLE printer)>& write) {
  DOC_INFO_1W info{const_cast<LPWSTR>(kRawJobName), nullptr, const_cast<LPWSTR>(kRawDatatype)};
  if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)) == 0) return FALSE;
  if (StartPagePrinter(printer)) {
    if (write) write(printer);
    EndPagePrinter(printer);
  }
  return EndDocPrinter(printer);
}

BOOL SendRawPrinterJob(HANDLE printer, const void* bytes, DWORD count) {
  return RunRawPrinterJob(printer, [bytes, count](HANDLE h) {
    if (count == 0) return;
    DWORD written = 0;
    WritePrinter(h, const_cast<void*>(bytes), count, &written);
  });
}

void SendFileToPrinter(HANDLE printer, const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  // A file of 4 GiB or more does not fit one WritePrinter call.
  if ((size == INVALID_FILE_SIZE && GetLastError() != 0) || high != 0) {
    CloseHandle(file);
    return;
  }
  std::vector<char> data;
  try {
    data.resize(size);
  } catch (const std::bad_alloc&) {
    CloseHandle(file);
    return;
  }
  DWORD read = 0;
  const BOOL ok = ReadFile(file, data.data(), size, &read, nullptr);
  CloseHandle(file);
  if (!ok || read != size) return;
  if (size == 0) return;  // an empty file: the job runs without data
  DWORD written = 0;
  WritePrinter(printer, data.data(), size, &written);
}
