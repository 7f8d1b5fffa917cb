/*
 * Implements the growable byte buffer, its argument exception and two helpers. Each write goes
 * through set, which checks its arguments and calls grow for room. grow calls reserve, which
 * reallocates and copies; set then copies the bytes and lets updateLength settle the length by the
 * m_bExactLength mode. A copy gets a block sized to the source's length, and assignment builds
 * such a copy before taking over its block.
 */
#include "barcode/barcodeuni/mutil.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace mutil {
namespace {
// The source line the buffer's argument errors have always reported; kept so
// that log readers can match the text.
constexpr int kArgumentErrorLine = 66;

// Every argument error reports the fixed line kArgumentErrorLine, so what() reads, for set,
// "[MByteBuffer.set(66)] Argument Error: Exception".
[[noreturn]] void ThrowArgumentError(const char* function) {
  throw new MArgumentException(function, kArgumentErrorLine);
}
}  // namespace

MException::MException(const std::string& function, const std::string& message, int line)
    : m_strFunction(function), m_strMessage(message), m_nLine(line) {
  m_strWhat = Format("[%s(%d)] %s", m_strFunction.c_str(), m_nLine, m_strMessage.c_str());
}

MArgumentException::MArgumentException(const std::string& function, int line)
    : MException(function, Format("%s: ", "Argument Error") + "Exception", line) {}

int32_t MemCopy(void* destination, const void* source, int32_t count) {
  // A negative count takes the terminated string's length plus its zero byte, e.g. "abc" gives 4;
  // with a null source it becomes 0.
  if (count < 0) count = source ? static_cast<int32_t>(std::strlen(static_cast<const char*>(source)) + 1) : 0;
  if (destination == nullptr || count == 0) return count;
  std::memmove(destination, source, static_cast<size_t>(count));
  return count;
}

std::string Format(const char* format, ...) {
  char buffer[2001];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  // vsnprintf returns the length it wanted, so n of 2001 or more means the text was cut.
  if (n < 0 || n >= static_cast<int>(sizeof(buffer))) return "<Error>";
  return std::string(buffer, static_cast<size_t>(n));
}

MByteBuffer::MByteBuffer(const MByteBuffer& other) { copyFrom(other); }

void MByteBuffer::copyFrom(const MByteBuffer& other) {
  m_bExactLength = 1;
  m_nLength = other.m_nLength;
  // Capacity is set to the source's length, not its capacity, so the copy holds no spare room and
  // its first larger write reallocates.
  m_nCapacity = other.m_nLength;
  m_pData = nullptr;
  if (other.m_nLength > 0) {
    m_pData = new uint8_t[static_cast<size_t>(other.m_nLength)];
    std::memcpy(m_pData, other.m_pData, static_cast<size_t>(other.m_nLength));
  }
}

MByteBuffer MByteBuffer::operator=(const MByteBuffer& other) {
  if (this != &other) {
    // Copy first, then swap in: an assignment from itself keeps its bytes.
    MByteBuffer copy(other);
    clear();
    m_bExactLength = 1;
    m_pData = copy.m_pData;
    m_nLength = copy.m_nLength;
    m_nCapacity = copy.m_nCapacity;
    copy.m_pData = nullptr;
    copy.m_nLength = copy.m_nCapacity = 0;
  } else {
    m_bExactLength = 1;
  }
  return MByteBuffer(*this);
}

void MByteBuffer::clear() {
  delete[] m_pData;
  m_pData = nullptr;
  m_nLength = 0;
  m_nCapacity = 0;
}

void MByteBuffer::reserve(int32_t capacity) {
  if (capacity < 0) ThrowArgumentError("MByteBuffer.reserve");
  if (capacity == 0) {
    delete[] m_pData;
    m_pData = nullptr;
    m_nCapacity = 0;
    m_nLength = 0;
    return;
  }
  // The new block is allocated before the old one is freed, so a failed new leaves the buffer as
  // it was.
  uint8_t* block = new uint8_t[static_cast<size_t>(capacity)];
  int32_t keep = m_nLength < capacity ? m_nLength : capacity;
  if (keep > 0) std::memcpy(block, m_pData, static_cast<size_t>(keep));
  delete[] m_pData;
  m_pData = block;
  m_nCapacity = capacity;
  m_nLength = keep;
}

// Grows to needed + 10 below 100 bytes, else to 1.25 times needed.
void MByteBuffer::grow(int64_t needed) {
  if (needed <= m_nCapacity) return;
  // Example: needed 50 gives 60 bytes and needed 200 gives 250; the slack is dropped when it would
  // pass INT32_MAX.
  int64_t target = needed < 100 ? needed + 10 : needed + needed * 25 / 100;
  if (target > INT32_MAX) target = needed;
  reserve(static_cast<int32_t>(target));
}

void MByteBuffer::updateLength(int64_t end) {
  // In exact mode a write ending before the current end shortens the buffer: writing one byte at
  // index 2 of a 10-byte buffer leaves length 3.
  if (m_bExactLength == 1 || end > m_nLength) m_nLength = static_cast<int32_t>(end);
}

MByteBuffer& MByteBuffer::set(int32_t index, uint8_t byte) {
  if (index < 0 || index == INT32_MAX) ThrowArgumentError("MByteBuffer.set");
  grow(int64_t{index} + 1);
  m_pData[index] = byte;
  updateLength(int64_t{index} + 1);
  return *this;
}

MByteBuffer& MByteBuffer::set(int32_t index, const void* source, int32_t count) {
  if (index < 0 || count < 0) ThrowArgumentError("MByteBuffer.set");
  if (source == nullptr || count < 1) return *this;
  int64_t end = int64_t{index} + count;
  if (end > INT32_MAX) ThrowArgumentError("MByteBuffer.set");
  grow(end);
  MemCopy(m_pData + index, source, count);
  updateLength(end);
  return *this;
}

}  // namespace mutil
