/*
 * The KOVZ hook turns Unidrv's job events into KOVZ label commands, written through the PDEV's
 * command set. Each event also calls Unidrv's own handler through a stored pointer: document start
 * and page start write their commands before that call, while SendPage and NextBand call Unidrv
 * first and then write the page end. Across calls the hook shares the page counter, the page
 * graphic's width and height (reset at page start), and the records that text drawing leaves in
 * m_Store. The bZip property sets where the label opens: at page start when it is 1, at page end
 * otherwise.
 */
#include "barcode/barcodeuni/hooks/ddi_hook_kovz.h"

#include <string>

#include "barcode/barcodeuni/drv_log.h"
#include "barcode/barcodeuni/fields/kovz_fields.h"
#include "barcode/barcodeuni/page/oem_uni_impl.h"
#include "core/command/command_set_base.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"

namespace {

// Tag that starts every log line of this hook; the WQ hook uses its own.
constexpr const char kHook[] = "CDDIHook_KOVZ";

// Compressed mode: the page graphic is sent inline inside the label opened at
// page start; any other value stores it in the printer during the page and
// recalls it at the page end.
bool CompressedMode(const OEMPDEV* pdev) { return ReadProperty<BYTE>(pdev, PIDX_bZip) == 1; }

}  // namespace

CDDIHook_KOVZ::CDDIHook_KOVZ(OEMPDEV* pdev) : CDDIHookBase(pdev), m_Store(pdev) {}

DWORD CDDIHook_KOVZ::PageOffset() const {
  // Orientation 1 gives the top margin; every other value, 2 included, gives the right margin.
  return ReadProperty<SHORT>(m_PDEV, PIDX_iOrientation) == 1 ? m_PDEV->m_stStocks.dwTop
                                                             : m_PDEV->m_stStocks.dwRight;
}

BOOL CDDIHook_KOVZ::OEMTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                               RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                               BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  // Every text call goes to the store with this hook's tag; the page end reads back what the store
  // keeps through Records().
  return m_Store.TextOut(kHook, pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque,
                         pptlOrg, mix);
}

PIFIMETRICS CDDIHook_KOVZ::OEMQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace,
                                        ULONG_PTR* pid) {
  return m_Store.QueryFont(dhpdev, iFile, iFace, pid);
}

void CDDIHook_KOVZ::SendCustomCommand(int modeId, int textId, int lengthId) {
  // This hook uses kPlain framing everywhere, for custom commands and for command-font texts
  // alike.
  SendCustomCommandPlace(m_PDEV, modeId, textId, lengthId, CommandFraming::kPlain);
}

void CDDIHook_KOVZ::SendDocumentSetup(DWORD log) {
  CCommandSetBase* c = PdevCommandSet(m_PDEV);
  // The kDocStart and kDocStart2 custom commands bracket the whole set-up format, which itself
  // opens with delimiter 0 and closes with delimiter 1.
  SendCustomCommand(kDocStart.mode, kDocStart.text, kDocStart.length);
  auto logValue = [&](const char* name, int value) {
    DrvLogPrintf(log, "[%s] [OEMStartDoc] Print Driver %s = %d", kHook, name, value);
  };
  const BYTE cancel = ReadProperty<BYTE>(m_PDEV, PIDX_bCancelBeforePrint);
  c->SendCancelAll(cancel);
  logValue("PIDX_bCancelBeforePrint", cancel);
  c->SendInitSequence();
  c->SendFormatDelimiter(0);
  const double tearOff = ReadProperty<double>(m_PDEV, PIDX_dbAdjustTearOff);
  c->SetTearOffAdjust(tearOff, m_PDEV->m_dwDPI);
  DrvLogPrintf(log, "[%s] [OEMStartDoc] Print Driver PIDX_dbAdjustTearOff = %f", kHook, tearOff);
  logValue("m_dwDPI", static_cast<int>(m_PDEV->m_dwDPI));
  const BYTE backFeed = ReadProperty<BYTE>(m_PDEV, PIDX_bBackFeed);
  c->SetBackfeed(backFeed);
  logValue("PIDX_bBackFeed", backFeed);
  const double top = ReadProperty<double>(m_PDEV, PIDX_dbAdjustTop);
  c->SetLabelTop(top, m_PDEV->m_dwDPI);
  DrvLogPrintf(log, "[%s] [OEMStartDoc] Print Driver PIDX_dbAdjustTop = %f", kHook, top);
  const BYTE paperType = ReadProperty<BYTE>(m_PDEV, PIDX_bPaperType);
  c->SetMediaTracking(paperType);
  logValue("PIDX_bPaperType", paperType);
  const BYTE thermal = ReadProperty<BYTE>(m_PDEV, PIDX_bThermal);
  c->SetMediaType(thermal, 0, 0);
  logValue("PIDX_bThermal", thermal);
  const BYTE rotate = ReadProperty<BYTE>(m_PDEV, PIDX_bRote180);
  c->SetPrintOrientation(rotate);
  logValue("PIDX_bRote180", rotate);
  const BYTE mirror = ReadProperty<BYTE>(m_PDEV, PIDX_bMirror);
  c->SetMirrorImage(mirror);
  logValue("PIDX_bMirror", mirror);
  c->SendLabelHome();
  c->SetDotsPerMillimeter();
  // The printer's speed codes start at 2; the stored 255 (the printer's own
  // setting) becomes 1, which the command set refuses: no speed is sent.
  const BYTE speed = static_cast<BYTE>(ReadProperty<BYTE>(m_PDEV, PIDX_bSpeed) + 2);
  c->SetPrintSpeed(speed);
  // The log shows the code that was sent, not the stored value: a stored 3 logs 5.
  logValue("PIDX_bSpeed", speed);
  const BYTE darkness = ReadProperty<BYTE>(m_PDEV, PIDX_bDarkness);
  c->SetDarkness(darkness);
  logValue("PIDX_bDarkness", darkness);
  c->SendSetupCommit();
  // Reverse printing itself is the reverse box at each page end.
  const BYTE reverse = ReadProperty<BYTE>(m_PDEV, PIDX_bReverse);
  // Both 0 and 1 leave reverse off for the set-up; any other stored value sends no reverse command
  // at all.
  if (reverse == 0 || reverse == 1) c->SetLabelReverse(0, 0, 0);
  logValue("PIDX_bReverse", reverse);
  c->SelectCharacterSet();
  c->SendFormatDelimiter(1);
  SendCustomCommand(kDocStart2.mode, kDocStart2.text, kDocStart2.length);
}

BOOL CDDIHook_KOVZ::OEMStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  const uint32_t log = m_PDEV->m_bLogEnable;
  DrvLogPrintf(log, "[%s] [OEMStartDoc] entry!", kHook);
  // A null document name is logged as an empty string.
  const std::string docName =
      pwszDocName ? kov::Utf16ToUtf8(std::u16string_view(pwszDocName)) : std::string();
  DrvLogPrintf(log, "[%s] [OEMStartDoc] Printer Driver Doc Name = %s", kHook, docName.c_str());
  DrvLogPrintf(log, "[%s] [OEMStartDoc] Print Driver JobId = %d", kHook, static_cast<int>(dwJobId));
  // The counter restarts at 0, so the first StartPage makes it 1; SetPrintMode and
  // SetPrintQuantity are given this count.
  m_PDEV->m_dwCurPages = 0;

  SendDocumentSetup(log);
  DrvLogPrintf(log, "[%s] [OEMStartDoc] exit!", kHook);
  auto fn = m_PDEV->m_pfnDrvStartDoc;
  // The set-up is already written when Unidrv's StartDoc runs; a missing pointer returns FALSE
  // anyway.
  return fn ? fn(pso, pwszDocName, dwJobId) : FALSE;
}

BOOL CDDIHook_KOVZ::OEMStartPage(SURFOBJ* pso) {
  const uint32_t log = m_PDEV->m_bLogEnable;
  DrvLogPrintf(log, "[%s] [OEMStartPage] entry!", kHook);
  // Counting comes first, so the first page logs and sends page 1.
  m_PDEV->m_dwCurPages += 1;
  const SHORT orientation = ReadProperty<SHORT>(m_PDEV, PIDX_iOrientation);
  DrvLogPrintf(log, "[%s] [OEMStartPage] page = %u", kHook, m_PDEV->m_dwCurPages);
  PDEVOBJ pdevobj = pso ? static_cast<PDEVOBJ>(pso->dhpdev) : nullptr;
  if (pdevobj != nullptr && pdevobj->pPublicDM != nullptr) {
    const DEVMODEW* dm = pdevobj->pPublicDM;
    // The length is bounded by the array size, so a form name with no terminator cannot be read
    // past its field.
    const std::string form = kov::Utf16ToUtf8(std::u16string_view(
        dm->dmFormName, kov::U16LenBounded(dm->dmFormName, std::size(dm->dmFormName))));
    // One value a line, as the other steps log theirs.
    DrvLogPrintf(log, "[%s] [OEMStartPage] Printer Driver dmFormName = %s", kHook, form.c_str());
    DrvLogPrintf(log, "[%s] [OEMStartPage] Printer Driver dmPaperWidth = %d", kHook,
                 dm->dmPaperWidth);
    DrvLogPrintf(log, "[%s] [OEMStartPage] Printer Driver dmPaperLength = %d", kHook,
                 dm->dmPaperLength);
    DrvLogPrintf(log, "[%s] [OEMStartPage] Printer Driver dmPaperSize = %d", kHook,
                 dm->dmPaperSize);
  }
  DrvLogPrintf(log, "[%s] [OEMStartPage] Printer Driver PIDX_iOrientation = %d", kHook,
               orientation);
  // A page image that shortened the last page gives the full height back
  // before this page's label length is taken from it.
  if (m_PDEV->m_pOemUniImpl != nullptr) m_PDEV->m_pOemUniImpl->StartPage();
  // The margins start at 0 with the PDEV and a matching spooler form would
  // only set them to 0 again, so the forms are not looked up.
  const PageStocks& st = m_PDEV->m_stStocks;
  DrvLogPrintf(log, "[%s] [OEMStartPage] mergin left:%d right:%d top:%d bottom:%d", kHook,
               static_cast<int>(st.dwLeft), static_cast<int>(st.dwRight),
               static_cast<int>(st.dwTop), static_cast<int>(st.dwBottom));
  DrvLogPrintf(log, "[%s] [OEMStartPage] Stock ulHorzRes:%d ulVertRes:%d", kHook,
               static_cast<int>(st.ulHorzRes), static_cast<int>(st.ulVertRes));

  // The geometry of this page's graphic: none until the page-image object
  // sends one, so a page whose graphic fails recalls and reverses nothing.
  m_PDEV->m_lWidth = 0;
  m_PDEV->m_lHeight = 0;
  const BYTE zip = ReadProperty<BYTE>(m_PDEV, PIDX_bZip);
  if (zip == 1) {
    const DWORD offset = PageOffset();
    // The call is virtual, so the QE exchange of width and height and the WQ quiet opening also
    // apply here.
    AchieveStartPage(offset);
    // The inline graphic that the page-image object writes next starts here.
    PdevCommandSet(m_PDEV)->SendFieldOrigin(0, static_cast<LONG>(offset));
  }
  DrvLogPrintf(log, "[%s] [OEMStartPage] Printer Driver PIDX_bZip = %d", kHook, zip);
  // Clears the previous page's records so they cannot reach this page's fields.
  m_Store.Reset();
  DrvLogPrintf(log, "[%s] [OEMStartPage] exit!", kHook);
  auto fn = m_PDEV->m_pfnDrvStartPage;
  // Unidrv's StartPage runs only after any label opening has been written.
  return fn ? fn(pso) : FALSE;
}

int CDDIHook_KOVZ::AchieveStartPage(DWORD dwTop) {
  OpenLabel(dwTop, m_PDEV->m_bLogEnable);
  return 1;
}

void CDDIHook_KOVZ::OpenLabel(DWORD dwTop, DWORD log) {
  CCommandSetBase* c = PdevCommandSet(m_PDEV);
  // Order of the opening: custom command, delimiter 0, print mode, width, length, shift, second
  // custom command.
  SendCustomCommand(kPageStart.mode, kPageStart.text, kPageStart.length);
  c->SendFormatDelimiter(0);
  const BYTE mode = ReadProperty<BYTE>(m_PDEV, PIDX_bOperationMode);
  const DWORD cutter = ReadProperty<DWORD>(m_PDEV, PIDX_dwCutterGroup);
  const SHORT copies = ReadProperty<SHORT>(m_PDEV, PIDX_iCopies);
  // The copies go through int32_t, so a SHORT of -1 reaches the command set as 0xFFFFFFFF.
  c->SetPrintMode(mode, cutter, m_PDEV->m_dwCurPages,
                  static_cast<DWORD>(static_cast<int32_t>(copies)));
  auto logValue = [&](const char* name, int value) {
    DrvLogPrintf(log, "[%s] [AchieveStartPage] Printer Driver %s = %d", kHook, name, value);
  };
  logValue("PIDX_bOperationMode", mode);
  logValue("PIDX_dwCutterGroup", static_cast<int>(cutter));
  logValue("PIDX_iCopies", copies);
  const PageStocks& st = m_PDEV->m_stStocks;
  c->SetPrintWidth(st.ulHorzRes, 0, 0);
  logValue("PrintWidth", static_cast<int>(st.ulHorzRes));
  // The label length is the offset plus the page height: an offset of 0 and 1200 rows give 1200.
  c->SetLabelLength(dwTop + st.ulVertRes, 0.0, 0.0, 0, 0);
  logValue("m_stStocks.ulVertRes dwTop", static_cast<int>(dwTop));
  logValue("PrintHeight", static_cast<int>(st.ulVertRes));
  const double shift = ReadProperty<double>(m_PDEV, PIDX_dbAdjustPosition);
  c->SetLabelShift(shift, m_PDEV->m_dwDPI, 0);
  DrvLogPrintf(log, "[%s] [AchieveStartPage] Printer Driver AdjustLeftPosition = %f", kHook,
               shift);
  logValue("m_PDEV->m_dwDPI", static_cast<int>(m_PDEV->m_dwDPI));
  SendCustomCommand(kPageStart2.mode, kPageStart2.text, kPageStart2.length);
}

// Skips null slots, empty records and records that are not command fonts. A slot is cleared only
// when its send returns 1, so an unsent record is tried again in the next phase (0, 1, then 2).
void CDDIHook_KOVZ::SendCommandFonts(std::vector<DeviceFontRecord*>& records, int phase) {
  for (DeviceFontRecord*& r : records) {
    if (r == nullptr || r->length == 0 || !m_Store.IsCommandFont(r->fontId)) continue;
    if (SendCommandFontText(m_PDEV, m_Store, *r, phase, CommandFraming::kPlain) == 1) r = nullptr;
  }
}

int CDDIHook_KOVZ::AchieveSendpageAndNextband() {
  const uint32_t log = m_PDEV->m_bLogEnable;
  CCommandSetBase* c = PdevCommandSet(m_PDEV);
  DrvLogPrintf(log, "[%s] [AchieveSendpageAndNextband] entry!", kHook);
  const DWORD offset = PageOffset();
  // Uncompressed pages open their label here, after Unidrv has written the page.
  if (!CompressedMode(m_PDEV)) {
    AchieveStartPage(offset);
    // Only a graphic stored during this page is recalled.
    if (m_PDEV->m_lHeight > 0) {
      // The typeset sits below the stored graphic: an offset of 0 and a height of 800 put it at
      // 800.
      c->SendFieldTypeset(0, static_cast<LONG>(offset + static_cast<DWORD>(m_PDEV->m_lHeight)));
      c->RecallPageGraphic();
    }
  }
  // Only uncompressed pages stored a graphic, so only they ask for it to be deleted.
  SendFieldsAndCloseLabel(offset, !CompressedMode(m_PDEV));
  return 1;
}

void CDDIHook_KOVZ::SendFieldsAndCloseLabel(DWORD offset, bool deleteStoredGraphic) {
  const uint32_t log = m_PDEV->m_bLogEnable;
  CCommandSetBase* c = PdevCommandSet(m_PDEV);
  // A local copy of the pointers: nulling a slot marks it handled for the later loops and leaves
  // the store untouched.
  std::vector<DeviceFontRecord*> records = m_Store.Records();
  DrvLogPrintf(log, "[%s] [AchieveSendpageAndNextband] Printer Driver DeviceFont size = %d", kHook,
               static_cast<int>(records.size()));
  SendCommandFonts(records, 0);
  // Text fields go before barcodes, and a record taken as text is cleared, so the barcode loop
  // skips it.
  for (DeviceFontRecord*& r : records) {
    if (r == nullptr || r->length == 0 || !m_Store.IsDeviceFont(r->fontId)) continue;
    BuildTextField(m_PDEV, m_Store, r, offset);
    r = nullptr;
  }
  for (DeviceFontRecord*& r : records) {
    if (r == nullptr || r->length == 0 || !m_Store.IsBarCodeFont(r->fontId)) continue;
    // Barcode fields are given the top margin whatever the orientation, while text fields are
    // given the page offset.
    BuildBarcodeField(m_PDEV, m_Store, r, m_PDEV->m_stStocks.dwTop);
    r = nullptr;
  }
  SendCustomCommand(kPageEnd2.mode, kPageEnd2.text, kPageEnd2.length);
  SendCommandFonts(records, 1);

  const BYTE reverse = ReadProperty<BYTE>(m_PDEV, PIDX_bReverse);
  DrvLogPrintf(log, "[%s] [AchieveSendpageAndNextband] Printer Driver PIDX_bReverse = %d", kHook,
               reverse);
  // The reverse box covers this page's graphic; without one there is nothing
  // to reverse.
  if (reverse == 1 && m_PDEV->m_lWidth > 0 && m_PDEV->m_lHeight > 0) {
    // Reverse is turned on, the box is drawn at the graphic's origin with its size, the field is
    // ended, and reverse is turned off again.
    c->SetLabelReverse(1, 0, 0);
    c->SendFieldOrigin(0, static_cast<LONG>(offset));
    c->SendGraphicBox(static_cast<DWORD>(m_PDEV->m_lWidth), static_cast<DWORD>(m_PDEV->m_lHeight),
                      m_PDEV->m_dwDPI);
    c->SendFieldSeparator();
    c->SetLabelReverse(0, 0, 0);
  }

  const SHORT copies = ReadProperty<SHORT>(m_PDEV, PIDX_iCopies);
  const BYTE mode = ReadProperty<BYTE>(m_PDEV, PIDX_bOperationMode);
  const BYTE pause = ReadProperty<BYTE>(m_PDEV, PIDX_bPause);
  const DWORD cutter = ReadProperty<DWORD>(m_PDEV, PIDX_dwCutterGroup);
  const DWORD interval = ReadProperty<DWORD>(m_PDEV, PIDX_dwInterval);
  auto logValue = [&](const char* name, long long value) {
    DrvLogPrintf(log, "[%s] [AchieveSendpageAndNextband] Printer Driver %s = %lld", kHook, name,
                 value);
  };
  logValue("PIDX_iCopies", copies);
  logValue("PIDX_bOperationMode", mode);
  logValue("PIDX_bPause", pause);
  logValue("PIDX_dwCutterGroup", cutter);
  logValue("PIDX_dwInterval", interval);
  logValue("m_dwCurPages", m_PDEV->m_dwCurPages);
  // The quantity command is given the page number and the pause setting besides copies, mode,
  // cutter group and interval.
  c->SetPrintQuantity(static_cast<DWORD>(static_cast<int32_t>(copies)), mode, cutter, interval,
                      m_PDEV->m_dwCurPages, pause);
  c->SendFormatDelimiter(1);
  c->SendPause(pause);
  // Deletion follows the format end, so the label has already used the recalled graphic.
  if (deleteStoredGraphic) c->DeleteStoredGraphic();
  SendCommandFonts(records, 2);
  SendCustomCommand(kPageEnd.mode, kPageEnd.text, kPageEnd.length);
  DrvLogPrintf(log, "[%s] [AchieveSendpageAndNextband] exit!", kHook);
}

BOOL CDDIHook_KOVZ::OEMSendPage(SURFOBJ* pso) {
  auto fn = m_PDEV->m_pfnDrvSendPage;
  // The result is Unidrv's, and the page end runs even when the call failed or no pointer is set.
  const BOOL result = fn ? fn(pso) : FALSE;
  AchieveSendpageAndNextband();
  return result;
}

BOOL CDDIHook_KOVZ::OEMNextBand(SURFOBJ* pso, POINTL* pptl) {
  auto fn = m_PDEV->m_pfnDrvNextBand;
  const BOOL result = fn ? fn(pso, pptl) : FALSE;
  // Each NextBand call runs a full page end, just as SendPage does.
  AchieveSendpageAndNextband();
  return result;
}

BOOL CDDIHook_KOVZ::OEMEndDoc(SURFOBJ* pso, FLONG fl) {
  DrvLogPrintf(m_PDEV->m_bLogEnable, "[%s] [OEMEndDoc] entry.", kHook);
  // At document end kDocEnd2 goes first and kDocEnd last, the reverse of the start, where
  // kDocStart leads.
  SendCustomCommand(kDocEnd2.mode, kDocEnd2.text, kDocEnd2.length);
  SendCustomCommand(kDocEnd.mode, kDocEnd.text, kDocEnd.length);
  DrvLogPrintf(m_PDEV->m_bLogEnable, "[%s] [OEMEndDoc] exit.", kHook);
  auto fn = m_PDEV->m_pfnDrvEndDoc;
  return fn ? fn(pso, fl) : FALSE;
}
