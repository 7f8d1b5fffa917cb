// Arbitrary bytes as a stored private DEVMODE record: the conversion of both
// languages must stay inside the bytes it is given and the record it writes,
// into a separate buffer and in place, and the converted record must be safe
// to edit through the record tables and to read and write through the
// property layers (ids, table indexes and sizes taken from the input's last
// bytes). The seeds are default records of both languages with fonts added.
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
  DEVMODEW publicDM{};
  publicDM.dmSize = sizeof(DEVMODEW);
  dm.InitDataPublicDM(&publicDM);
  // Property access: each 4 bytes from the end pick a group, an id in it, a
  // table index and read or write.
  static constexpr int kGroups[] = {2000, 3000, 4000, 5000, 33000, 34000, 36000, 44000, 45000};
  for (std::size_t k = 0; k + 4 <= size && k < 64; k += 4) {
    const std::uint8_t* q = data + size - 4 - k;
    const int group = kGroups[q[0] % std::size(kGroups)];
    const int id = group + q[1] % 200;
    const int index = static_cast<int>(q[2] % 16) - 1;
    const bool get = (q[3] & 1) != 0;
    std::uint8_t value[600] = {};
    std::memcpy(value, q, 4);
    if (group >= 44000) {
      const int sizeArg = static_cast<int>(q[3] >> 1) * 5;  // 0 .. 635, beyond the buffers too
      dm.GetSetBuffer(id, value, sizeArg > 600 ? 600 : sizeArg, index, get);
      dm.GetSetPublicBuffer(id, value, sizeArg > 600 ? 600 : sizeArg, index, get);
    } else {
      dm.GetSetValue(id, value, index, get);
      dm.GetSetPublicValue(id, value, index, get);
    }
  }
  dm.InitDataPublicDM(nullptr);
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
