// Minimal sibling libraries for the loader tests: a full and a partial KOVA
// 2D size calculator and a compressor, each answering fixed values. Each
// export has the type the renderer calls it through.
#include <cstdint>

#include "siblings/symbol_size/export.h"
#include "siblings/symbol_size/size_records.h"

using namespace kov_sibling;

#if defined(GAUGOR_FULL) || defined(GAUGOR_PARTIAL)
KOV_SIBLING_EXPORT int32_t PDF417EncodeWidthHeight(const KovaPDF417InRec*, SymbolSizeOutRec* out) {
  *out = {1, 2};
  return 0;
}
KOV_SIBLING_EXPORT int32_t QREncodeWidth(const KovaQRInRec*, int32_t* side) {
  *side = 21;
  return 0;
}
KOV_SIBLING_EXPORT_TYPE(PDF417EncodeWidthHeight, PFN_KovaPDF417Size);
KOV_SIBLING_EXPORT_TYPE(QREncodeWidth, PFN_KovaQRSize);
#endif
#if defined(GAUGOR_FULL)
KOV_SIBLING_EXPORT int32_t MaxiCodeEncodeWidthHeight(int32_t, SymbolSizeOutRec* out) {
  *out = {3, 4};
  return 0;
}
KOV_SIBLING_EXPORT_TYPE(MaxiCodeEncodeWidthHeight, PFN_MaxiCodeSize);
#endif
#if defined(ZIPWELL)
KOV_SIBLING_EXPORT int32_t GRFZipwell(const uint8_t*, uint32_t, uint32_t, uint8_t*, uint32_t* n) {
  *n = 0;
  return 0;
}
KOV_SIBLING_EXPORT int32_t QTU64Compress(const uint8_t*, uint32_t, uint8_t*, uint32_t* n) {
  *n = 0;
  return 0;
}
#endif
