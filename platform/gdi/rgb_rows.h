// Rows of 24-bit pixels with their first and third bytes exchanged (red-
// green-blue to blue-green-red and back), as a DIB's rows and a page image's
// rows differ. Header-only: the host and the rendering plug-in each take it.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kov {

namespace detail {

#if defined(__x86_64__) || defined(__i386__)
inline bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// Five pixels (15 bytes) a step: each step stores 16 bytes, the last one
// unchanged (or overwritten by the next step), and stops while 16 bytes of
// the row remain to read. in == out is allowed: a step reads only bytes no
// earlier step has changed. Returns the bytes done.
__attribute__((target("ssse3"))) inline size_t SwapRedBlueSsse3(const uint8_t* in, uint8_t* out,
                                                               size_t bytes) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  size_t x = 0;
  for (; x + 16 <= bytes; x += 15) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_shuffle_epi8(v, order));
  }
  return x;
}
#else
inline bool HasSsse3() { return false; }
inline size_t SwapRedBlueSsse3(const uint8_t*, uint8_t*, size_t) { return 0; }
#endif

}  // namespace detail

// out[3i] = in[3i + 2], out[3i + 1] = in[3i + 1], out[3i + 2] = in[3i] for
// the pixels of one row; in == out swaps in place.
inline void SwapRedBlueRow(const uint8_t* in, uint8_t* out, size_t pixels) {
  const size_t bytes = pixels * 3;
  size_t x = detail::HasSsse3() ? detail::SwapRedBlueSsse3(in, out, bytes) : 0;
  for (; x < bytes; x += 3) {
    const uint8_t first = in[x];
    out[x + 1] = in[x + 1];
    out[x] = in[x + 2];
    out[x + 2] = first;
  }
}

}  // namespace kov
