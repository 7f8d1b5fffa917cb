// Minimal sibling libraries for the loader tests: a full and a partial KOVA
// 2D size calculator and a compressor, each answering fixed values.
#include <cstdint>

#define EXPORT extern "C" __attribute__((visibility("default")))

#if defined(GAUGOR_FULL) || defined(GAUGOR_PARTIAL)
EXPORT int32_t PDF417EncodeWidthHeight(void*, int32_t* out) { out[0] = 1; out[1] = 2; return 0; }
EXPORT int32_t QREncodeWidth(void*, int32_t* out) { out[0] = 21; return 0; }
#endif
#if defined(GAUGOR_FULL)
EXPORT int32_t MaxiCodeEncodeWidthHeight(int32_t, int32_t* out) { out[0] = 3; out[1] = 4; return 0; }
#endif
#if defined(ZIPWELL)
EXPORT int32_t GRFZipwell(const uint8_t*, uint32_t, uint32_t, uint8_t*, uint32_t* n) { *n = 0; return 0; }
EXPORT int32_t QTU64Compress(const uint8_t*, uint32_t, uint8_t*, uint32_t* n) { *n = 0; return 0; }
#endif
