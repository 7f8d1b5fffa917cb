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

// Sixteen pixels (48 bytes) a step: three loads, then three stores, each
// output vector gathered from the input vectors by byte shuffles. No load
// reads what an earlier store wrote, so in == out costs nothing more (an
// overlapping store would stall the next load). Returns the bytes done.
__attribute__((target("ssse3"))) inline size_t SwapRedBlueSsse3(const uint8_t* in, uint8_t* out,
                                                               size_t bytes) {
  constexpr char Z = -128;  // a shuffle index that gives 0
  const __m128i a0 = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, Z);
  const __m128i a1 = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 1);
  const __m128i b0 = _mm_setr_epi8(Z, 15, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z);
  const __m128i b1 = _mm_setr_epi8(0, Z, 4, 3, 2, 7, 6, 5, 10, 9, 8, 13, 12, 11, Z, 15);
  const __m128i b2 = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 0, Z);
  const __m128i c1 = _mm_setr_epi8(14, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z);
  const __m128i c2 = _mm_setr_epi8(Z, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13);
  size_t x = 0;
  for (; x + 48 <= bytes; x += 48) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 32));
    const __m128i p = _mm_or_si128(_mm_shuffle_epi8(a, a0), _mm_shuffle_epi8(b, a1));
    const __m128i q = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, b0), _mm_shuffle_epi8(b, b1)),
                                   _mm_shuffle_epi8(c, b2));
    const __m128i r = _mm_or_si128(_mm_shuffle_epi8(b, c1), _mm_shuffle_epi8(c, c2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), p);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 16), q);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 32), r);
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
