// Escaped command text from a document's settings: the decoder must never
// read past its input nor produce more bytes than it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/command/escaped_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string decoded = DecodeCommandEscapes(text.data(), text.size());
  if (decoded.size() > size) std::abort();
  return 0;
}
