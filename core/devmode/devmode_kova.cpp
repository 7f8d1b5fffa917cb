// KOVA layout of the private record: 21280 bytes, a 144-byte options block.
#include "core/devmode/devmode_base.h"
#include "core/devmode/devmode_layout.h"
#include "core/property/pidx.h"

namespace {

// Pairs a property id with its member's offset counted from the start of the whole KOVA record,
// not from the options block, because AccessField adds the offset to the record base it is given.
#define AF(id, member) DevModeField{id, offsetof(PrivateDevModeRecord_KOVA, options.member)}

// The options block's ids (offsets 4242..4360).
constexpr DevModeField kFields[] = {
    AF(PIDX_bSpeed, bSpeed),
    AF(PIDX_bSpeedUnit, bSpeedUnit),
    AF(PIDX_bDarkness, bDarkness),
    AF(PIDX_bRote180, bRote180),
    AF(PIDX_bOperationMode, bOperationMode),
    AF(PIDX_bMirror, bMirror),
    AF(PIDX_bReverse, bReverse),
    AF(PIDX_bThermal, bThermal),
    AF(PIDX_bPaperType, bPaperType),
    AF(PIDX_bColorMode, bColorMode),
    AF(PIDX_dbAdjustTop, dbAdjustTop),
    AF(PIDX_dbAdjustTearOff, dbAdjustTearOff),
    AF(PIDX_bLanguage, bLanguage),
    AF(PIDX_iCustomerPaperHeight, iCustomerPaperHeight),
    AF(PIDX_iCustomerPaperWidth, iCustomerPaperWidth),
    AF(PIDX_bErrRePrint, bErrRePrint),
    AF(PIDX_dwPaperUnit, dwPaperUnit),
    AF(PIDX_bHalftoneType, bHalftoneType),
    AF(PIDX_dbAdjustPosition, dbAdjustPosition),
    AF(PIDX_iPresetType, iPresetType),
    AF(PIDX_bSpotDiameter, bSpotDiameter),
};

#define AO(member) offsetof(PrivateDevModeRecord_KOVA, options.member)

// Called by WriteDefaults after the record is cleared and the header written, so each options
// member not set here stays zero; languageByte is 0 when the system default language ID is 2052,
// otherwise 1.
void WriteOptionDefaults(BYTE* r, BYTE languageByte) {
  // ConvertDevMode reads an input's word here to find where its tables begin, then rewrites it
  // with this size.
  PutField<WORD>(r, AO(wSize), sizeof(PrintOptionsBlock_KOVA));
  PutField<BYTE>(r, AO(bSpeed), 255);
  PutField<BYTE>(r, AO(bSpeedUnit), 1);
  PutField<BYTE>(r, AO(bDarkness), 255);
  PutField<BYTE>(r, AO(bOperationMode), 4);
  PutField<BYTE>(r, AO(bPaperType), 2);
  PutField<BYTE>(r, AO(bColorMode), 1);
  PutField<BYTE>(r, AO(bLanguage), languageByte);
  PutField<WORD>(r, AO(iCustomerPaperHeight), 1000);
  PutField<WORD>(r, AO(iCustomerPaperWidth), 800);
  PutField<BYTE>(r, AO(bErrRePrint), 1);
  PutField<DWORD>(r, AO(dwPaperUnit), 1);
  PutField<std::int32_t>(r, AO(iPresetType), -1);
}

}  // namespace

// Language 2 is the bCommandSet value ConvertDevMode accepts besides 0, so a record marked 1 keeps
// the defaults. The empty buffer list sends every buffer id past the common ones straight to the
// tables.
const DevModeLayout kDevModeLayout_KOVA = {
    2,
    sizeof(PrivateDevModeRecord_KOVA),
    sizeof(PrintOptionsBlock_KOVA),
    offsetof(PrivateDevModeRecord_KOVA, barCodeFonts),
    offsetof(PrivateDevModeRecord_KOVA, cmdFonts),
    offsetof(PrivateDevModeRecord_KOVA, imageProcess),
    kFields,
    {},
    WriteOptionDefaults,
};

CDevMode_KOVA::CDevMode_KOVA() : CDevModeLanguage(kDevModeLayout_KOVA) {}
