// DEVMODE objects as the model constructors build them, and little-endian
// reads of record bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/devmode/devmode_base.h"
#include "core/devmode/record_tables.h"

enum class Lang { KOVZ = 1, KOVA = 2 };

// Each language pairs its own DEVMODE class with its own barcode table. Both languages use the
// base command-font and image tables, and each table gets the DEVMODE object as its owner pointer.
inline std::unique_ptr<CDevModeBase> MakeDevMode(Lang lang) {
  CDevModeBase* dm = nullptr;
  if (lang == Lang::KOVZ) {
    dm = new CDevMode_KOVZ();
    dm->m_pBarCodeFont = new CBarCodeFont_KOVZ(dm);
  } else {
    dm = new CDevMode_KOVA();
    dm->m_pBarCodeFont = new CBarCodeFont_KOVA(dm);
  }
  dm->m_pCMDFont = new CCMDFontBase(dm);
  dm->m_pImageProcess = new CImageProcessBase(dm);
  return std::unique_ptr<CDevModeBase>(dm);
}

inline const char* LangName(Lang lang) { return lang == Lang::KOVZ ? "KOVZ" : "KOVA"; }

// Unsigned little-endian value of width bytes at offset.
inline std::uint64_t ReadLE(const std::vector<std::uint8_t>& rec, std::size_t offset, int width) {
  std::uint64_t v = 0;
  // The loop walks from the highest byte down, shifting left each time. Bytes 0x45 0x00 at width 2
  // give 0x0045. at() throws if the range leaves the record.
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | rec.at(offset + static_cast<std::size_t>(i));
  return v;
}

inline void WriteLE(std::vector<std::uint8_t>& rec, std::size_t offset, int width, std::uint64_t v) {
  for (int i = 0; i < width; ++i) rec.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

// The bit pattern is used so that stored doubles are compared byte for byte, as in the check
// against DoubleBits(20.0).
inline std::uint64_t DoubleBits(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

inline std::uint32_t FloatBits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// A record of the object's size filled with its defaults.
inline std::vector<std::uint8_t> DefaultRecord(CDevModeBase& dm) {
  // The record is pre-filled with 0xCD, so any byte SetDefaultDevMode leaves alone stays visible
  // as 0xCD.
  std::vector<std::uint8_t> rec(static_cast<std::size_t>(dm.GetDevModeSize()), 0xCD);
  dm.SetDefaultDevMode(rec.data());
  return rec;
}
