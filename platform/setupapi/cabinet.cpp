// SetupIterateCabinetW over libmspack's cabinet reader.
#include "platform/setupapi/cabinet.h"

#include <mspack.h>
#include <unistd.h>

#include <string>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"

namespace {

constexpr LONG kErrorInvalidData = 13;

// The file name of a cabinet entry as Windows reports it: UTF-8 names when
// the entry says so, otherwise the bytes as Latin-1.
std::u16string EntryName(const mscabd_file* f) {
  if (f->attribs & MSCAB_ATTRIB_UTF_NAME) return kov::Utf8ToUtf16(f->filename);
  std::u16string out;
  for (const char* p = f->filename; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

struct Decompressor {
  mscab_decompressor* d = mspack_create_cab_decompressor(nullptr);
  ~Decompressor() {
    if (d) mspack_destroy_cab_decompressor(d);
  }
};

}  // namespace

BOOL SetupIterateCabinetW(LPCWSTR CabinetFile, DWORD /*Reserved*/, PSP_FILE_CALLBACK_W MsgHandler,
                          PVOID Context) {
  if (CabinetFile == nullptr || MsgHandler == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string host;
  if (!kov::MapPath(std::u16string_view(CabinetFile), &host) || !kov::detail::Exists(host)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // The cabinet is read by the decompressor by its name: checked first on an
  // open descriptor, so a FIFO, a device or a link out of the machine is
  // refused instead of read (or waited on).
  {
    std::string why;
    const int checked = kov::detail::OpenRegularForReading(host, &why);
    if (checked < 0) {
      kov::detail::NoteUnreadable(host, why);
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    ::close(checked);
  }
  Decompressor dec;
  if (dec.d == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  mscabd_cabinet* cab = dec.d->open(dec.d, host.c_str());
  if (cab == nullptr) {
    SetLastError(kErrorInvalidData);
    return FALSE;
  }
  BOOL result = TRUE;
  for (mscabd_file* f = cab->files; f != nullptr; f = f->next) {
    const std::u16string name = EntryName(f);
    FILE_IN_CABINET_INFO_W info{};
    info.NameInCabinet = name.c_str();
    info.FileSize = f->length;
    info.DosDate = static_cast<WORD>(((f->date_y - 1980) << 9) | (f->date_m << 5) | f->date_d);
    info.DosTime = static_cast<WORD>((f->time_h << 11) | (f->time_m << 5) | (f->time_s / 2));
    info.DosAttribs = static_cast<WORD>(f->attribs & 0x27);
    SetLastError(ERROR_SUCCESS);
    const UINT op = MsgHandler(Context, SPFILENOTIFY_FILEINCABINET, reinterpret_cast<UINT_PTR>(&info),
                               reinterpret_cast<UINT_PTR>(CabinetFile));
    if (op == FILEOP_SKIP) continue;
    if (op != FILEOP_DOIT) {
      const DWORD e = GetLastError();
      SetLastError(e ? e : static_cast<DWORD>(ERROR_CANCELLED));
      result = FALSE;
      break;
    }
    info.FullTargetName[MAX_PATH - 1] = 0;
    std::string target;
    UINT error = ERROR_SUCCESS;
    if (!kov::MapPath(std::u16string_view(info.FullTargetName), &target)) {
      error = ERROR_PATH_NOT_FOUND;
    } else if (dec.d->extract(dec.d, f, target.c_str()) != MSPACK_ERR_OK) {
      error = kErrorInvalidData;
    }
    FILEPATHS_W paths{info.FullTargetName, CabinetFile, error, 0};
    const UINT answer = MsgHandler(Context, SPFILENOTIFY_FILEEXTRACTED, reinterpret_cast<UINT_PTR>(&paths), 0);
    if (answer != ERROR_SUCCESS) {
      SetLastError(answer);
      result = FALSE;
      break;
    }
  }
  dec.d->close(dec.d, cab);
  return result;
}
