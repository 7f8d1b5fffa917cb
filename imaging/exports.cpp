// The C exports of Rastrum other than ImageProcess. Each wraps its work so
// that no exception reaches the caller: allocation failure is
// RASTRUM_ERR_MEMORY like every other out-of-memory path.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "imaging/bmp.h"
#include "imaging/rastrum.h"
#include "imaging/stages/trim_resize.h"

namespace {

constexpr size_t kSavedPathChars = 260;  // one Windows path (MAX_PATH) with its NUL

// Kept for callers that hand the library two paths; nothing reads them. The
// lock only keeps two concurrent callers from tearing each other's copy.
std::mutex g_savedLock;
char g_savedFirst[kSavedPathChars];
char g_savedSecond[kSavedPathChars];

void CopyPath(char* into, const char* from) {
  into[0] = '\0';
  if (from == nullptr) return;
  const void* nul = std::memchr(from, '\0', kSavedPathChars - 1);
  const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - from) : kSavedPathChars - 1;
  std::memcpy(into, from, n);
  into[n] = '\0';
}

int32_t Resize(ImageDataRec* in, int32_t newWidth, int32_t newHeight, ImageDataRec* out) {
  if (out == nullptr) return RASTRUM_ERR_PARAM;
  rastrum::BmpInfoDataRec source;
  if (int32_t rc = rastrum::LoadBmpImage(in, &source); rc != RASTRUM_OK) return rc;
  if (in->size == 0 && out->data == nullptr) {
    rastrum::ReleaseBmpImage(&source);
    return RASTRUM_ERR_PARAM;
  }
  rastrum::BmpInfoDataRec output;
  int32_t rc = source.bitCount == 8 ? rastrum::ResizeGray(&source, newWidth, newHeight, &output)
                                    : rastrum::ResizeColor(&source, newWidth, newHeight, &output);
  if (rc == RASTRUM_OK) rc = rastrum::StoreBmpImage(&output, in->size, out);
  // A memory-mode output handed to the caller is no longer owned here, so
  // releasing both is right on every path.
  rastrum::ReleaseBmpImage(&output);
  rastrum::ReleaseBmpImage(&source);
  return rc;
}

}  // namespace

extern "C" {

RASTRUM_EXPORT int32_t RASTRUM_CALL ImageResize(ImageDataRec* in, int32_t newWidth,
                                                int32_t newHeight, ImageDataRec* out) {
  try {
    return Resize(in, newWidth, newHeight, out);
  } catch (const std::bad_alloc&) {
    return RASTRUM_ERR_MEMORY;
  } catch (...) {
    return RASTRUM_ERR_PARAM;
  }
}

RASTRUM_EXPORT int32_t RASTRUM_CALL ImageDataDestroy(void** buffer) {
  if (buffer != nullptr && *buffer != nullptr) {
    std::free(*buffer);
    *buffer = nullptr;
  }
  return 0;
}

RASTRUM_EXPORT int32_t RASTRUM_CALL ImageSaveFile(const char* first, const char* second) {
  try {
    std::lock_guard<std::mutex> lock(g_savedLock);
    CopyPath(g_savedFirst, first);
    CopyPath(g_savedSecond, second);
  } catch (...) {
    // A lock that cannot be taken leaves the buffers as they were.
  }
  return 0;
}

}  // extern "C"
