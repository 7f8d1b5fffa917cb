// KOVZ layout of the private record: 21320 bytes, a 184-byte options block.
#include "core/devmode/devmode_base.h"
#include "core/devmode/devmode_layout.h"
#include "core/property/pidx.h"

namespace {

// Offsets count from the start of the KOVZ record, because AccessField adds them to the record
// base; ids not listed here or in the common list fall through to the three tables.
#define ZF(id, member) DevModeField{id, offsetof(PrivateDevModeRecord_KOVZ, options.member)}

// The options block's ids (offsets 4242..4379).
constexpr DevModeField kFields[] = {
    ZF(PIDX_bSpeed, bSpeed),
    ZF(PIDX_bSpeedUnit, bSpeedUnit),
    ZF(PIDX_bDarkness, bDarkness),
    ZF(PIDX_bRote180, bRote180),
    ZF(PIDX_bOperationMode, bOperationMode),
    ZF(PIDX_bMirror, bMirror),
    ZF(PIDX_bReverse, bReverse),
    ZF(PIDX_bThermal, bThermal),
    ZF(PIDX_bPaperType, bPaperType),
    ZF(PIDX_bColorMode, bColorMode),
    ZF(PIDX_bHalftoneType, bHalftoneType),
    ZF(PIDX_bSpotDiameter, bSpotDiameter),
    ZF(PIDX_dbAdjustTop, dbAdjustTop),
    ZF(PIDX_dbAdjustTearOff, dbAdjustTearOff),
    ZF(PIDX_dbAdjustPosition, dbAdjustPosition),
    ZF(PIDX_dwCutterGroup, dwCutterGroup),
    ZF(PIDX_bPause, bPause),
    ZF(PIDX_bBackFeed, bBackFeed),
    ZF(PIDX_bZip, bZip),
    ZF(PIDX_bLineSubstitution, bLineSubstitution),
    ZF(PIDX_dwInterval, dwInterval),
    ZF(PIDX_bLanguage, bLanguage),
    ZF(PIDX_bCancelBeforePrint, bCancelBeforePrint),
    ZF(PIDX_iCustomerPaperHeight, iCustomerPaperHeight),
    ZF(PIDX_iCustomerPaperWidth, iCustomerPaperWidth),
    ZF(PIDX_bSetting2075, bSetting2075),
    ZF(PIDX_iPresetType, iPresetType),
};

// Two 5-byte text fields that KOVA lacks; the capacity is what AccessBuffer hands to CopyBuffer
// for each field.
constexpr DevModeBufferField kBuffers[] = {
    {PIDX_strSetting45010, offsetof(PrivateDevModeRecord_KOVZ, options.strSetting45010), 5},
    {PIDX_strSetting45011, offsetof(PrivateDevModeRecord_KOVZ, options.strSetting45011), 5},
};

#define ZO(member) offsetof(PrivateDevModeRecord_KOVZ, options.member)

// Unlike the KOVA defaults, bOperationMode, bErrRePrint and dwPaperUnit are not written here, so
// they stay at the zero WriteDefaults cleared them to.
void WriteOptionDefaults(BYTE* r, BYTE languageByte) {
  // ConvertDevMode reads an input's word here to skip to its tables, and copies at most this many
  // option bytes.
  PutField<WORD>(r, ZO(wSize), sizeof(PrintOptionsBlock_KOVZ));
  PutField<BYTE>(r, ZO(bSpeed), 255);          // printer's own speed
  PutField<BYTE>(r, ZO(bSpeedUnit), 1);
  PutField<BYTE>(r, ZO(bDarkness), 255);       // printer's own darkness
  PutField<BYTE>(r, ZO(bPaperType), 2);
  PutField<BYTE>(r, ZO(bColorMode), 1);
  PutField<DWORD>(r, ZO(dwCutterGroup), 1);
  PutField<BYTE>(r, ZO(bBackFeed), 2);
  PutField<DWORD>(r, ZO(dwInterval), 1);
  PutField<BYTE>(r, ZO(bLanguage), languageByte);
  PutField<WORD>(r, ZO(iCustomerPaperHeight), 1000);  // 0.1 mm
  PutField<WORD>(r, ZO(iCustomerPaperWidth), 800);
  PutField<std::int32_t>(r, ZO(iPresetType), -1);
}

}  // namespace

// Language 1 is matched against an input's bCommandSet, so a KOVA record (2) converts to plain
// defaults; 0 is accepted by either layout.
const DevModeLayout kDevModeLayout_KOVZ = {
    1,
    sizeof(PrivateDevModeRecord_KOVZ),
    sizeof(PrintOptionsBlock_KOVZ),
    offsetof(PrivateDevModeRecord_KOVZ, barCodeFonts),
    offsetof(PrivateDevModeRecord_KOVZ, cmdFonts),
    offsetof(PrivateDevModeRecord_KOVZ, imageProcess),
    kFields,
    kBuffers,
    WriteOptionDefaults,
};

// CDevModeLanguage keeps only a reference to this layout, so the layout must outlive the object; a
// namespace-scope constant does.
CDevMode_KOVZ::CDevMode_KOVZ() : CDevModeLanguage(kDevModeLayout_KOVZ) {}
