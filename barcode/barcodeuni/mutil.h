// The renderer's small utility namespace: the growable byte buffer in which
// text drawn in device fonts is collected, the exceptions it throws on a bad
// argument, and two free helpers.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace mutil {

class MClassBase {};

// Thrown by pointer (throw new ...): whoever catches it owns it and deletes it.
class MException : public std::exception, public MClassBase {
 public:
  MException(const std::string& function, const std::string& message, int line);
  ~MException() override = default;
  const char* what() const noexcept override { return m_strWhat.c_str(); }

  int m_nErrorCode = 0;
  std::string m_strFunction;
  std::string m_strMessage;
  int m_nLine = 0;
  std::string m_strWhat;  // "[function(line)] message"
};

class MArgumentException : public MException {
 public:
  MArgumentException(const std::string& function, int line);
};

// Copies count bytes; a negative count means strlen(source) + 1. Nothing is
// copied when destination is null or count is 0. Returns the count used.
int32_t MemCopy(void* destination, const void* source, int32_t count);

// printf-style text; "<Error>" when formatting fails or the result would need
// 2001 bytes or more.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

class MByteBuffer {
 public:
  MByteBuffer() = default;
  MByteBuffer(const MByteBuffer& other);
  ~MByteBuffer() { clear(); }

  // Writes one byte at index, growing the block as needed. A negative index
  // throws MArgumentException* and leaves the buffer unchanged.
  MByteBuffer& set(int32_t index, uint8_t byte);
  // Copies count bytes from source to index. A negative index or count
  // throws; a null source or count below 1 changes nothing.
  MByteBuffer& set(int32_t index, const void* source, int32_t count);
  void clear();
  // Reallocates to exactly capacity bytes, keeping what fits; the length is
  // cut to the new capacity when it was longer.
  void reserve(int32_t capacity);
  // Makes this buffer a copy of other (exact-length mode) and returns a
  // further copy by value.
  MByteBuffer operator=(const MByteBuffer& other);

  const uint8_t* data() const { return m_pData; }
  int32_t length() const { return m_nLength; }
  int32_t capacity() const { return m_nCapacity; }

  // 1: the length becomes the end of the last write; 0: it only grows.
  uint32_t m_bExactLength = 1;

 private:
  void grow(int64_t needed);
  void updateLength(int64_t end);
  void copyFrom(const MByteBuffer& other);

  uint8_t* m_pData = nullptr;
  int32_t m_nLength = 0;
  int32_t m_nCapacity = 0;
};

}  // namespace mutil
