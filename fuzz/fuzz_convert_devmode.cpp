// Arbitrary bytes as a stored private DEVMODE record: the conversion of both
// languages must stay inside the bytes it is given and the record it writes,
// into a separate buffer and in place, and the converted record must be safe
// to edit through the record tables.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/devmode/devmode_base.h"
#include "core/devmode/record_tables.h"

namespace {

CDevModeBase* MakeKOVZ() {
  auto* dm = new CDevMode_KOVZ();
  dm->m_pBarCodeFont = new CBarCodeFont_KOVZ(dm);
  dm->m_pCMDFont = new CCMDFontBase(dm);
  dm->m_pImageProcess = new CImageProcessBase(dm);
  return dm;
}

CDevModeBase* MakeKOVA() {
  auto* dm = new CDevMode_KOVA();
  dm->m_pBarCodeFont = new CBarCodeFont_KOVA(dm);
  dm->m_pCMDFont = new CCMDFontBase(dm);
  dm->m_pImageProcess = new CImageProcessBase(dm);
  return dm;
}

void Exercise(CDevModeBase& dm, const std::uint8_t* data, std::size_t size) {
  const int inSize = static_cast<int>(std::min<std::size_t>(size, 1 << 24));
  const std::size_t recordSize = static_cast<std::size_t>(dm.GetDevModeSize());
  // Exactly the input's bytes, so any read past them is caught.
  std::vector<std::uint8_t> in(data, data + inSize);
  std::vector<std::uint8_t> out(recordSize);
  dm.ConvertDevMode(nullptr, nullptr, in.empty() ? nullptr : in.data(), out.data(), inSize);

  // In place: the caller's buffer holds the larger of the two.
  std::vector<std::uint8_t> inPlace(std::max<std::size_t>(recordSize, in.size()));
  if (!in.empty()) std::memcpy(inPlace.data(), in.data(), in.size());
  dm.ConvertDevMode(nullptr, nullptr, inPlace.data(), inPlace.data(), inSize);

  dm.InitDataPrivateDM(out.data());
  dm.m_pBarCodeFont->RemoveEntry(0);
  dm.m_pBarCodeFont->AddEntry();
  dm.m_pCMDFont->RemoveEntry(data != nullptr && size > 0 ? data[0] % 13 : 0);
  dm.m_pCMDFont->AddEntry();
  dm.InitDataPrivateDM(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CDevModeBase* kovz = MakeKOVZ();
  static CDevModeBase* kova = MakeKOVA();
  Exercise(*kovz, data, size);
  Exercise(*kova, data, size);
  return 0;
}
