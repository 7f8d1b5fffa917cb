// What the KOVZ and KOVA DEVMODE objects share: defaults, conversion, the
// private layers and the option bridge, each driven by the language's layout.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/devmode/devmode_base.h"
#include "core/devmode/devmode_layout.h"
#include "core/devmode/record_tables.h"
#include "core/property/pidx.h"
#include "core/property/property.h"
#include "platform/kernel/sysinfo.h"

namespace {

#define HF(id, member) DevModeField{id, offsetof(PrivateDevModeRecord, member)}

// Header and custom-command ids, the same in both layouts.
constexpr DevModeField kCommonFields[] = {
    HF(PIDX_bBarCodeFontNumber, header.bBarCodeFontNumber),
    HF(PIDX_bCMDFontNumber, header.bCMDFontNumber),
    HF(PIDX_bCommandSet, header.bCommandSet),
    HF(PIDX_bSetting2158, header.bSetting2158),
    HF(PIDX_bDocStart, docCommand.bStartMode),
    HF(PIDX_bDocEnd, docCommand.bEndMode),
    HF(PIDX_wDocStartCommandLength, docCommand.wStartLength),
    HF(PIDX_wDocEndCommandLength, docCommand.wEndLength),
    HF(PIDX_bDocStart_Data, docCommandData.bStartMode),
    HF(PIDX_bDocEnd_Data, docCommandData.bEndMode),
    HF(PIDX_wDocStartCommandLength_Data, docCommandData.wStartLength),
    HF(PIDX_wDocEndCommandLength_Data, docCommandData.wEndLength),
    HF(PIDX_bPageStart, pageCommand.bStartMode),
    HF(PIDX_bPageEnd, pageCommand.bEndMode),
    HF(PIDX_wPageStartCommandLength, pageCommand.wStartLength),
    HF(PIDX_wPageEndCommandLength, pageCommand.wEndLength),
    HF(PIDX_bPageStart_Data, pageCommandData.bStartMode),
    HF(PIDX_bPageEnd_Data, pageCommandData.bEndMode),
    HF(PIDX_wPageStartCommandLength_Data, pageCommandData.wStartLength),
    HF(PIDX_wPageEndCommandLength_Data, pageCommandData.wEndLength),
};

#define HB(id, member) DevModeBufferField{id, offsetof(PrivateDevModeRecord, member), kCustomCommandTextSize}
constexpr DevModeBufferField kCommonBuffers[] = {
    HB(PIDX_cDocStartCommand, docCommand.cStart),
    HB(PIDX_cDocEndCommand, docCommand.cEnd),
    HB(PIDX_cDocStartCommand_Data, docCommandData.cStart),
    HB(PIDX_cDocEndCommand_Data, docCommandData.cEnd),
    HB(PIDX_cPageStartCommand, pageCommand.cStart),
    HB(PIDX_cPageEndCommand, pageCommand.cEnd),
    HB(PIDX_cPageStartCommand_Data, pageCommandData.cStart),
    HB(PIDX_cPageEndCommand_Data, pageCommandData.cEnd),
};

#define HO(member) offsetof(PrivateDevModeHeader, member)

// The GPD features the option bridge mirrors, with the largest driver value
// each may select.
struct BridgeFeature {
  int id;
  const char* keyword;
  BYTE largest;
};
constexpr BridgeFeature kBridgeFeatures[] = {
    {PIDX_bColorMode, "ColorMode", 2},
    {PIDX_bHalftoneType, "Halftone", 3},
    {PIDX_bSpotDiameter, "SpotOption", 9},
};
constexpr BYTE kTypeFilterListBox = 5;     // OPTITEM type TVOT_LISTBOX
constexpr BYTE kTypeFilterAny = 0xFF;
constexpr BYTE kSelectorKeyword = 0;
constexpr BYTE kSelectorDMPubID = 2;
constexpr char kDMPubOrientation[] = "\x01";  // DMPUB_ORIENTATION in the first byte

// Farthest byte a conversion may read: the options block and every table
// record located through 16-bit size words.
constexpr std::size_t kMaxConvertReach =
    kOptionsBlockOffset + 0xFFFF +
    std::size_t{0xFFFF} * (kBarCodeFontCount + kCMDFontCount + kImageProcessCount);

WORD ReadWord(const BYTE* p) {
  WORD w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

DWORD ReadDword(const BYTE* p) {
  DWORD d;
  std::memcpy(&d, p, sizeof d);
  return d;
}

// The public part without driver data.
void CopyPublic(const DEVMODEW* publicIn, DEVMODEW* publicOut) {
  if (publicIn != nullptr && publicOut != nullptr)
    std::memmove(publicOut, publicIn, sizeof(DEVMODEW));
}

}  // namespace

int AccessField(std::span<const DevModeField> fields, BYTE* base, int id, void* value, bool bGet) {
  for (const DevModeField& f : fields)
    if (f.id == id) return CopyValue(id, value, base + f.offset, bGet);
  return kNotHandled;
}

int AccessBuffer(std::span<const DevModeBufferField> buffers, BYTE* base, int id, void* buffer,
                 int size, bool bGet) {
  for (const DevModeBufferField& f : buffers)
    if (f.id == id) return CopyBuffer(buffer, size, base + f.offset, f.capacity, bGet);
  return kNotHandled;
}

int CDevModeLanguage::GetDevModeSize() { return static_cast<int>(m_layout.recordSize); }

void CDevModeLanguage::WriteDefaults(BYTE* rec, bool clearWhole) {
  // Bytes 12..15 of a bound record are left as they were.
  BYTE kept[4];
  std::memcpy(kept, rec + 12, sizeof kept);
  std::memset(rec, 0, m_layout.recordSize);
  if (!clearWhole) std::memcpy(rec + 12, kept, sizeof kept);

  PutField<DWORD>(rec, HO(dwSize), m_layout.recordSize);
  PutField<DWORD>(rec, HO(dwSignature), kPrivateDevModeSignature);
  PutField<DWORD>(rec, HO(dwVersion), kPrivateDevModeVersion);
  PutField<WORD>(rec, HO(wBarCodeFontSize), kBarCodeFontRecordSize);
  PutField<WORD>(rec, HO(wCMDFontSize), sizeof(CMDFontRecord));
  PutField<WORD>(rec, HO(wImageProcessSize), sizeof(ImageProcessRecord));
  PutField<BYTE>(rec, HO(bSetting2158), 1);

  // Chinese texts on a system whose default language is Chinese (PRC).
  const BYTE languageByte = GetSystemDefaultLangID() == 2052 ? 0 : 1;
  m_layout.writeOptionDefaults(rec, languageByte);

  if (m_pBarCodeFont != nullptr)
    m_pBarCodeFont->ResetTable(rec + m_layout.barCodeOffset, rec + HO(bBarCodeFontNumber));
  if (m_pImageProcess != nullptr) {
    const int yResolution = m_pPublicDM != nullptr ? m_pPublicDM->dmYResolution : 0;
    for (int i = 0; i < kImageProcessCount; ++i)
      MakeImageProcessDefaults(reinterpret_cast<ImageProcessRecord*>(
                                   rec + m_layout.imageProcessOffset + sizeof(ImageProcessRecord) * i),
                               i, yResolution);
  }
}

int CDevModeLanguage::SetDefaultDevMode(void* record) {
  BYTE* target = static_cast<BYTE*>(record != nullptr ? record : m_pPrivateDM);
  if (target == nullptr) return kOk;
  WriteDefaults(target, record != nullptr);
  return kOk;
}

// The input is snapshotted first, so an in-place conversion keeps its
// settings and no write can change what is still to be read. Every copy is
// clamped to the bytes the input really holds and to the field it fills.
int CDevModeLanguage::ConvertDevMode(const DEVMODEW* publicIn, DEVMODEW* publicOut,
                                     const void* privateIn, void* privateOut, int inPrivateSize) {
  if (privateOut == nullptr) return kMissingPointer;
  BYTE* out = static_cast<BYTE*>(privateOut);
  const BYTE* in = static_cast<const BYTE*>(privateIn);

  std::vector<BYTE> src;
  if (in != nullptr && (inPrivateSize < 0 || inPrivateSize >= 4)) {
    std::size_t available = ReadDword(in);
    if (inPrivateSize >= 0) available = std::min<std::size_t>(available, inPrivateSize);
    available = std::min(available, kMaxConvertReach);
    if (available >= sizeof(PrivateDevModeHeader)) {
      try {
        src.assign(in, in + available);
      } catch (const std::bad_alloc&) {
        src.clear();
      }
    }
  }

  WriteDefaults(out, true);

  // Too short for its own header, another signature, or made for the other
  // language: the defaults stand.
  if (src.size() < sizeof(PrivateDevModeHeader)) return kOk;
  if (ReadDword(src.data() + HO(dwSignature)) != kPrivateDevModeSignature) return kOk;
  const BYTE language = src[HO(bCommandSet)];
  if (language != 0 && language != m_layout.language) return kOk;

  auto copy = [&](std::size_t to, std::size_t from, std::size_t count) {
    if (from >= src.size()) return;
    count = std::min(count, src.size() - from);
    std::memcpy(out + to, src.data() + from, count);
  };

  // Header from byte 16: counts, language, 2158. Counts above the table size
  // are taken as the table size; the record sizes are the current ones.
  copy(16, 16, sizeof(PrivateDevModeHeader) - 16);
  out[HO(bBarCodeFontNumber)] = std::min<BYTE>(out[HO(bBarCodeFontNumber)], kBarCodeFontCount);
  out[HO(bCMDFontNumber)] = std::min<BYTE>(out[HO(bCMDFontNumber)], kCMDFontCount);
  PutField<WORD>(out, HO(wBarCodeFontSize), kBarCodeFontRecordSize);
  PutField<WORD>(out, HO(wCMDFontSize), sizeof(CMDFontRecord));
  PutField<WORD>(out, HO(wImageProcessSize), sizeof(ImageProcessRecord));

  // The four custom-command blocks.
  copy(sizeof(PrivateDevModeHeader), sizeof(PrivateDevModeHeader),
       kOptionsBlockOffset - sizeof(PrivateDevModeHeader));

  // A record that ends before its options block's size word holds no
  // options and no tables.
  if (src.size() < kOptionsBlockOffset + 2) {
    CopyPublic(publicIn, publicOut);
    return kOk;
  }
  // The options block, as far as the older of the two layouts reaches.
  const std::size_t inOptions = ReadWord(src.data() + kOptionsBlockOffset);
  copy(kOptionsBlockOffset, kOptionsBlockOffset, std::min<std::size_t>(inOptions, m_layout.optionsSize));
  PutField<WORD>(out, kOptionsBlockOffset, m_layout.optionsSize);

  // The tables follow the input's options block; each record is located by
  // the input's own record size.
  std::size_t from = kOptionsBlockOffset + inOptions;
  auto copyTable = [&](std::size_t to, int records, std::size_t inSize, std::size_t outSize) {
    for (int i = 0; i < records; ++i) {
      copy(to + outSize * i, from, std::min(inSize, outSize));
      from += inSize;
    }
  };
  copyTable(m_layout.barCodeOffset, kBarCodeFontCount, ReadWord(src.data() + HO(wBarCodeFontSize)),
            kBarCodeFontRecordSize);
  copyTable(m_layout.cmdFontOffset, kCMDFontCount, ReadWord(src.data() + HO(wCMDFontSize)),
            sizeof(CMDFontRecord));
  copyTable(m_layout.imageProcessOffset, kImageProcessCount,
            ReadWord(src.data() + HO(wImageProcessSize)), sizeof(ImageProcessRecord));

  CopyPublic(publicIn, publicOut);
  return kOk;
}

int CDevModeLanguage::InitDataPrivateDM(void* record) {
  m_pPrivateDM = record;
  BYTE* r = static_cast<BYTE*>(record);
  // Unbinding the record unbinds the tables too: they must never point into
  // a record the plug-in has let go of.
  if (m_pBarCodeFont != nullptr)
    m_pBarCodeFont->BindEntries(r != nullptr ? r + m_layout.barCodeOffset : nullptr);
  if (m_pCMDFont != nullptr)
    m_pCMDFont->BindEntries(r != nullptr ? r + m_layout.cmdFontOffset : nullptr);
  if (m_pImageProcess != nullptr)
    m_pImageProcess->BindEntries(r != nullptr ? r + m_layout.imageProcessOffset : nullptr);
  return kOk;
}

template <typename Op>
int CDevModeLanguage::WithRecord(bool bGet, Op op) {
  if (m_pPrivateDM != nullptr) return op(static_cast<BYTE*>(m_pPrivateDM));
  if (!bGet || m_hPrinter == nullptr) return kNoDevMode;
  std::vector<BYTE> temp;
  if (int r = ReadPrivateDevMode(temp); r != kOk) return r;
  return op(temp.data());
}

int CDevModeLanguage::GetSetValue(int id, void* value, int index, bool bGet) {
  return WithRecord(bGet, [&](BYTE* rec) {
    if (int r = AccessField(kCommonFields, rec, id, value, bGet); r != kNotHandled) return r;
    if (int r = AccessField(m_layout.fields, rec, id, value, bGet); r != kNotHandled) return r;
    // A barcode table that cannot answer (-1 from the null table) must not
    // keep the command-font and image tables from being asked.
    int r = BarCodeFont().GetSetValue(id, value, index, bGet);
    if (r != kNotHandled && r != kNotSupported) return r;
    r = CMDFont().GetSetValue(id, value, index, bGet);
    if (r != kNotHandled) return r;
    return ImageProcess().GetSetValue(id, value, index, bGet);
  });
}

int CDevModeLanguage::GetSetBuffer(int id, void* buffer, int size, int index, bool bGet) {
  return WithRecord(bGet, [&](BYTE* rec) {
    if (int r = AccessBuffer(kCommonBuffers, rec, id, buffer, size, bGet); r != kNotHandled) return r;
    if (int r = AccessBuffer(m_layout.buffers, rec, id, buffer, size, bGet); r != kNotHandled)
      return r;
    int r = BarCodeFont().GetSetBuffer(id, buffer, size, index, bGet);
    if (r != kNotHandled) return r;
    r = CMDFont().GetSetBuffer(id, buffer, size, index, bGet);
    if (r != kNotHandled) return r;
    return ImageProcess().GetSetBuffer(id, buffer, size, index, bGet);
  });
}

// The option bridge keeps 2009, 2142 and 2157 in step with Unidrv's GPD
// features and passes orientation writes to Unidrv. A refused or missing
// callback passes the id on (-7), so the value still lands in the record.
int CDevModeLanguage::GetSetOptionValue(int id, void* value, int index, bool bGet) {
  if (m_pGPDContext == nullptr || m_pfnGetGPDIndex == nullptr) return kNotHandled;
  GPDIndexRequest request{};
  request.cbSize = sizeof(GPDIndexRequest);
  request.bSet = bGet ? 0 : 1;
  request.selector = kSelectorKeyword;
  request.typeFilter = kTypeFilterListBox;
  request.format = 0;

  for (const BridgeFeature& feature : kBridgeFeatures) {
    if (feature.id != id) continue;
    BYTE* driverValue = static_cast<BYTE*>(value);
    request.feature = feature.keyword;
    if (!bGet) request.option = std::min(*driverValue, feature.largest);
    if (m_pfnGetGPDIndex(m_pGPDContext, &request) != 0) return kNotHandled;
    // GPD options are named "Option1", "Option2", ...: the driver value is
    // the number less one (8-bit arithmetic, as the record stores it).
    if (bGet) *driverValue = static_cast<BYTE>(request.option - 1);
    // The private record mirrors what was read or asked for, even a value
    // above the largest option.
    GetSetValue(id, driverValue, 0, false);
    return kOk;
  }

  if (id == PIDX_iOrientation && !bGet) {
    SHORT orientation;
    std::memcpy(&orientation, value, sizeof orientation);
    if (index != 0) {
      request.feature = "Orientation";
    } else {
      request.selector = kSelectorDMPubID;
      request.feature = kDMPubOrientation;
    }
    request.typeFilter = kTypeFilterAny;
    request.option = static_cast<ULONG_PTR>(orientation > 1 ? orientation - 1 : 0);
    if (m_pfnGetGPDIndex(m_pGPDContext, &request) != 0) return kNotHandled;
    GetSetPublicValue(id, value, index, false);
    return kOk;
  }
  return kNotHandled;
}
