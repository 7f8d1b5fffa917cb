/*
 * Turns a Unidrv print job into a KOVA label printer's command stream, writing commands around
 * Unidrv's own work. OEMStartDoc sends the job setup. OEMStartPage clears the text store, opens
 * the label format and an image field, and marks the image rows pending in m_lHeight. OEMTextOut
 * keeps device-font runs in m_Store instead of drawing them. OEMSendPage and OEMNextBand turn
 * those runs into command-font text, text fields and barcode fields, then recall the label.
 * OEMEndDoc adds an optional feed and ends the job.
 */
#include "barcode/barcodeuni/hooks/ddi_hook_kova.h"

#include <string>
#include <vector>

#include "barcode/barcodeuni/fields/custom_command.h"
#include "barcode/barcodeuni/drv_log.h"
#include "barcode/barcodeuni/fields/kova_fields.h"
#include "barcode/barcodeuni/page/oem_uni_impl_kova.h"
#include "core/command/command_set_base.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"

namespace {

// Operation modes (property 2004).
constexpr BYTE kModePeelOff = 2;             // 0 Cutter, 1 Tear Off, 2 Peel Off: tear-off adjust
// Modes 4 and 5 are the only ones OEMEndDoc checks for a feed after the job. Both exceed
// kModePeelOff, so OEMStartDoc sends no tear-off adjust for them.
constexpr BYTE kModeTearOffUnconfirmed = 4;
constexpr BYTE kModePeelOffUnconfirmed = 5;
// Property 2079: the model feeds after the job in that unconfirmed mode.
constexpr BYTE kFeedAfterTearOffUnconfirmed = 0x40;
// These are bit masks, one per unconfirmed mode. With flags 0xC0 both are set; with flags 0x40
// only mode 4 feeds.
constexpr BYTE kFeedAfterPeelOffUnconfirmed = 0x80;
// Speed 255 leaves the printer's own speed; indexes 0..19 are letters A..T.
constexpr BYTE kPrinterSpeed = 255;

// Command-font output phases of the page end.
constexpr int kBeforeFields = 0;
// AchieveSendpageAndNextband passes these to SendCommandFontText in the order 0, 1, 2: before the
// text and barcode fields, after the second page-end command, and after the label recall.
constexpr int kAfterFields = 1;
constexpr int kAfterLabel = 2;

// Logs only when the PDEV's m_bLogEnable is set.
#define KOVA_LOG(pdev, ...) DrvLogPrintf((pdev)->m_bLogEnable, __VA_ARGS__)

// Packs what the field writers need about the page: printable width and height, the top and right
// margins, and the orientation read at page end.
KovaFieldPage FieldPage(const OEMPDEV* pdev, SHORT orientation) {
  KovaFieldPage page;
  page.horzRes = pdev->m_stStocks.ulHorzRes;
  page.vertRes = pdev->m_stStocks.ulVertRes;
  page.top = pdev->m_stStocks.dwTop;
  page.right = pdev->m_stStocks.dwRight;
  page.orientation = orientation;
  return page;
}

// Copies a stored record's position, font id, size and top into a field run. The byte buffer is
// viewed as char text, and the length comes from record.length.
KovaFieldText FieldText(const DeviceFontRecord& record) {
  KovaFieldText run;
  run.x = record.x;
  run.y = record.y;
  run.top = record.top;
  run.fontId = record.fontId;
  run.width = record.width;
  run.height = record.height;
  run.text = reinterpret_cast<const char*>(record.text.data());
  run.length = record.length;
  return run;
}

}  // namespace

// The text store gets the same PDEV pointer as the base class.
CDDIHook_KOVA::CDDIHook_KOVA(OEMPDEV* pdev) : CDDIHookBase(pdev), m_Store(pdev) {}

// Every custom command of this class goes out with carriage-return framing. The three ids name one
// insertion point, as kDocStart does.
void CDDIHook_KOVA::SendCustomCommand(int modeId, int textId, int lengthId) {
  SendCustomCommandPlace(m_PDEV, modeId, textId, lengthId, CommandFraming::kCarriageReturn);
}

// Sends the job setup in a fixed order: init sequence, error reprint, first custom command, media,
// tracking, rotation, width, length, mode, tear-off, mirror, then the second custom command.
// Unidrv's StartDoc runs only after all of it.
BOOL CDDIHook_KOVA::OEMStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  OEMPDEV* pdev = m_PDEV;
  CCommandSetBase* commands = PdevCommandSet(pdev);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartDoc]  entry!");
  if (pdev->m_bLogEnable) {
    // A null document name is logged as an empty string.
    std::string name = pwszDocName ? kov::Utf16ToUtf8(pwszDocName) : std::string();
    KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartDoc] Printer Driver Doc Name = %s", name.c_str());
    KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartDoc] Print Driver JobId = %d",
             static_cast<int>(dwJobId));
  }
  // OEMStartPage increments this before using it, so the first page logs as 1.
  pdev->m_dwCurPages = 0;

  commands->SendInitSequence();
  const BYTE errorReprint = ReadProperty<BYTE>(pdev, PIDX_bErrRePrint);
  commands->SetErrorReprint(errorReprint);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartDoc] Print Driver PIDX_bErrRePrint = %d", errorReprint);
  SendCustomCommand(kDocStart.mode, kDocStart.text, kDocStart.length);

  const BYTE thermal = ReadProperty<BYTE>(pdev, PIDX_bThermal);
  commands->SetMediaType(thermal, 0, 0);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartDoc] Print Driver PIDX_bThermal = %d", thermal);
  const BYTE paperType = ReadProperty<BYTE>(pdev, PIDX_bPaperType);
  commands->SetMediaTracking(paperType);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartDoc] Print Driver PIDX_bPaperType = %d", paperType);
  const BYTE rotate = ReadProperty<BYTE>(pdev, PIDX_bRote180);
  commands->SetPrintOrientation(rotate);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartDoc] Print Driver PIDX_bRote180 = %d", rotate);

  const PageStocks& stocks = pdev->m_stStocks;
  commands->SetPrintWidth(stocks.ulHorzRes, 0, 0);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartDoc] Print Driver PrintWidth = %d",
           static_cast<int>(stocks.ulHorzRes));
  // The label length comes from ulVertRes in the same way the width came from ulHorzRes. The extra
  // arguments stay 0.
  commands->SetLabelLength(stocks.ulVertRes, 0.0, 0.0, 0, 0);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartDoc] Print Driver PrintHeight = %d",
           static_cast<int>(stocks.ulVertRes));

  const BYTE mode = ReadProperty<BYTE>(pdev, PIDX_bOperationMode);
  // The tear-off value is read before the mode check but sent only when the check passes.
  // OEMEndDoc reads it again for the feed.
  const double tearOff = ReadProperty<double>(pdev, PIDX_dbAdjustTearOff);
  commands->SetPrintMode(mode, 0, 0, 0);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartDoc] Print Driver PIDX_bOperationMode = %d", mode);
  // Only the modes that stop the label at the tear bar, cutter or peeler
  // take the tear-off position.
  if (mode <= kModePeelOff) {
    // The adjust is scaled by the PDEV's DPI. Modes 0, 1 and 2 reach this line; mode 3 and above
    // do not.
    commands->SetTearOffAdjust(tearOff, pdev->m_dwDPI);
    KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartDoc] Print Driver PIDX_dbAdjustTearOff = %f",
             tearOff);
  }
  const BYTE mirror = ReadProperty<BYTE>(pdev, PIDX_bMirror);
  commands->SetMirrorImage(mirror);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartDoc] Print Driver PIDX_bMirror = %d", mirror);
  SendCustomCommand(kDocStart2.mode, kDocStart2.text, kDocStart2.length);

  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartDoc] exit!");
  return CDDIHookBase::OEMStartDoc(pso, pwszDocName, dwJobId);
}

// Opens one label. It counts the page, clears the store, sends the top, shift and commit, then
// paper unit, quantity, speed and darkness, and finally opens the image field.
BOOL CDDIHook_KOVA::OEMStartPage(SURFOBJ* pso) {
  OEMPDEV* pdev = m_PDEV;
  CCommandSetBase* commands = PdevCommandSet(pdev);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartPage] entry!");
  ++pdev->m_dwCurPages;
  const SHORT orientation = ReadProperty<SHORT>(pdev, PIDX_iOrientation);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartPage] Printer Driver CurPages = %d",
           static_cast<int>(pdev->m_dwCurPages));
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartPage] Printer Driver Orientation = %d", orientation);
  // The margins stay 0 in KOVA jobs: fields and the image are placed from
  // the label's own edge.
  const PageStocks& stocks = pdev->m_stStocks;
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartPage] Mergin left:%d right:%d top:%d bottom:%d",
           static_cast<int>(stocks.dwLeft), static_cast<int>(stocks.dwRight),
           static_cast<int>(stocks.dwTop), static_cast<int>(stocks.dwBottom));
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartPage] Stock ulHorzRes:%d ulVertRes:%d",
           static_cast<int>(stocks.ulHorzRes), static_cast<int>(stocks.ulVertRes));

  // Clearing the store here keeps runs from the previous label out of this page's fields.
  m_Store.Reset();
  SendCustomCommand(kPageStart.mode, kPageStart.text, kPageStart.length);
  const double adjustTop = ReadProperty<double>(pdev, PIDX_dbAdjustTop);
  commands->SetLabelTop(adjustTop, pdev->m_dwDPI);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartPage] Printer Driver PIDX_dbAdjustTop = %f", adjustTop);
  const double adjustPosition = ReadProperty<double>(pdev, PIDX_dbAdjustPosition);
  commands->SetLabelShift(adjustPosition, pdev->m_dwDPI, 0);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartPage] Printer Driver PIDX_dbAdjustPosition = %f",
           adjustPosition);
  commands->SendSetupCommit();  // opens the label format
  SendCustomCommand(kPageStart2.mode, kPageStart2.text, kPageStart2.length);

  const DWORD paperUnit = ReadProperty<DWORD>(pdev, PIDX_dwPaperUnit);
  commands->SetPaperUnit(paperUnit);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartPage] Printer Driver PIDX_dwPaperUnit = %d",
           static_cast<int>(paperUnit));
  const SHORT copies = ReadProperty<SHORT>(pdev, PIDX_iCopies);
  commands->SetPrintQuantity(static_cast<DWORD>(static_cast<LONG>(copies)), 0, 0, 0, 0, 0);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartPage] Printer Driver PIDX_iCopies = %d", copies);
  const BYTE speed = ReadProperty<BYTE>(pdev, PIDX_bSpeed);
  // For example, speed index 3 gives 'A' + 3 = 'D'. Index 255 skips the command, though a letter
  // is still logged.
  const BYTE speedLetter = static_cast<BYTE>(speed + 'A');
  if (speed != kPrinterSpeed) commands->SetPrintSpeed(speedLetter);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartPage] Printer Driver PIDX_bSpeed = %d", speedLetter);
  const BYTE darkness = ReadProperty<BYTE>(pdev, PIDX_bDarkness);
  commands->SetDarkness(darkness);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartPage] Printer Driver PIDX_bDarkness = %d", darkness);

  // The image field opens after every setting above, so the rows that follow land inside the label
  // format.
  commands->BeginImageField();
  // Until the page-image object has written the rows and their closing 0D.
  pdev->m_lHeight = kKovaImageRowsPending;

  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMStartPage] exit!");
  return CDDIHookBase::OEMStartPage(pso);
}

// Returns 1 and sends nothing. All page-start output happens in OEMStartPage.
int CDDIHook_KOVA::AchieveStartPage(DWORD) { return 1; }

// Writes the end of one label. It closes a still-open image field, then sends in order: command
// fonts, text fields, barcode fields, the second page-end command, more command fonts, reverse and
// recall, the last command fonts, and the final page-end command. Always returns 1.
int CDDIHook_KOVA::AchieveSendpageAndNextband() {
  OEMPDEV* pdev = m_PDEV;
  CCommandSetBase* commands = PdevCommandSet(pdev);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [AchieveSendpageAndNextband]  entry!");
  const SHORT orientation = ReadProperty<SHORT>(pdev, PIDX_iOrientation);
  const PageStocks& stocks = pdev->m_stStocks;
  // The offset given to text fields is the top margin in orientation 1 and the right margin in any
  // other orientation.
  const DWORD pageOffset = orientation == 1 ? stocks.dwTop : stocks.dwRight;

  // A page whose image was not written (no Rastrum, a failed halftone, no
  // image callback at all) leaves its image field open: without the closing
  // 0D the printer would read the fields and the label end as image rows.
  if (pdev->m_lHeight == kKovaImageRowsPending) {
    const BYTE rowsEnd = kKovaRowsEnd;
    commands->Write(&rowsEnd, 1);
    // Setting this to 0 means a second call on the same page writes no second closing byte.
    pdev->m_lHeight = 0;
    KOVA_LOG(pdev, "[CDDIHook_KOVA] [AchieveSendpageAndNextband] no page image: image field "
                   "closed empty.");
  }

  // This is a local copy of the pointers. Setting an entry to nullptr below marks it as sent for
  // the later passes and leaves the store's own list unchanged.
  std::vector<DeviceFontRecord*> records = m_Store.Records();
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [AchieveSendpageAndNextband] Printer Driver DeviceFont size = %d",
           static_cast<int>(records.size()));
  // A record is cleared only when SendCommandFontText reports it sent, so a record skipped in one
  // phase is offered again in the later phases.
  auto commandFonts = [&](int phase) {
    for (DeviceFontRecord*& record : records) {
      if (record == nullptr || record->length == 0 || !m_Store.IsCommandFont(record->fontId))
        continue;
      if (SendCommandFontText(pdev, m_Store, *record, phase, CommandFraming::kCarriageReturn))
        record = nullptr;
    }
  };

  commandFonts(kBeforeFields);
  const KovaFieldPage page = FieldPage(pdev, orientation);
  // Each device-font run becomes a text field and is cleared, so a record that matches several
  // font kinds is sent once, by the first pass that takes it.
  for (DeviceFontRecord*& record : records) {
    if (record == nullptr || record->length == 0 || !m_Store.IsDeviceFont(record->fontId))
      continue;
    SendKovaTextField(*commands, page, pageOffset, FieldText(*record));
    record = nullptr;
  }
  for (DeviceFontRecord*& record : records) {
    if (record == nullptr || record->length == 0 || !m_Store.IsBarCodeFont(record->fontId))
      continue;
    // The barcode writer receives the font's index within its group and the whole PDEV.
    SendKovaBarcodeField(pdev, *commands, page, m_Store.GetFontIndexInGroup(record->fontId),
                         FieldText(*record));
    record = nullptr;
  }
  SendCustomCommand(kPageEnd2.mode, kPageEnd2.text, kPageEnd2.length);
  commandFonts(kAfterFields);

  const BYTE reverse = ReadProperty<BYTE>(pdev, PIDX_bReverse);
  commands->SetLabelReverse(reverse, stocks.ulHorzRes, stocks.ulVertRes);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [AchieveSendpageAndNextband]  PIDX_bReverse = %d", reverse);
  commands->RecallPageGraphic();  // end of the image data and of the label: prints it
  // This pass runs after the recall, so its output follows the printed label.
  commandFonts(kAfterLabel);
  SendCustomCommand(kPageEnd.mode, kPageEnd.text, kPageEnd.length);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [AchieveSendpageAndNextband]  exit!");
  return 1;
}

// Unidrv's SendPage runs first, then the KOVA label end. The return value is Unidrv's, and the
// label end is written even when that call failed.
BOOL CDDIHook_KOVA::OEMSendPage(SURFOBJ* pso) {
  const BOOL result = CDDIHookBase::OEMSendPage(pso);
  AchieveSendpageAndNextband();
  return result;
}

// Uses the same order as OEMSendPage, so the full label-end sequence, including the recall and
// page-end commands, is written after each band.
BOOL CDDIHook_KOVA::OEMNextBand(SURFOBJ* pso, POINTL* pptl) {
  const BOOL result = CDDIHookBase::OEMNextBand(pso, pptl);
  AchieveSendpageAndNextband();
  return result;
}

// Ends the job: mirror is sent again, then the second and first doc-end commands, an optional feed
// and the job end, with Unidrv's EndDoc last.
BOOL CDDIHook_KOVA::OEMEndDoc(SURFOBJ* pso, FLONG fl) {
  OEMPDEV* pdev = m_PDEV;
  CCommandSetBase* commands = PdevCommandSet(pdev);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMEndDoc]  entry.");
  const BYTE mirror = ReadProperty<BYTE>(pdev, PIDX_bMirror);
  commands->SetMirrorImage(mirror);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMEndDoc] Printer Driver PIDX_bMirror = %d", mirror);
  SendCustomCommand(kDocEnd2.mode, kDocEnd2.text, kDocEnd2.length);
  SendCustomCommand(kDocEnd.mode, kDocEnd.text, kDocEnd.length);

  const double tearOff = ReadProperty<double>(pdev, PIDX_dbAdjustTearOff);
  const BYTE mode = ReadProperty<BYTE>(pdev, PIDX_bOperationMode);
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMEndDoc] Printer Driver PIDX_bOperationMode = %d", mode);
  // The unconfirmed modes leave the last label at the print head unless the
  // model feeds it out after the job.
  if (mode == kModeTearOffUnconfirmed || mode == kModePeelOffUnconfirmed) {
    const BYTE flags = ReadProperty<BYTE>(pdev, PIDX_bUnconfirmedModeFlags);
    const bool tear = mode == kModeTearOffUnconfirmed;
    // For example, mode 5 with flags 0x80 finds kFeedAfterPeelOffUnconfirmed set and feeds using
    // PIDX_dwPeelOffUnconfirmedFeed. Mode 5 with flags 0x40 sends no feed.
    if (flags & (tear ? kFeedAfterTearOffUnconfirmed : kFeedAfterPeelOffUnconfirmed)) {
      const DWORD base = ReadProperty<DWORD>(
          pdev, tear ? PIDX_dwTearOffUnconfirmedFeed : PIDX_dwPeelOffUnconfirmedFeed);
      // The feed combines the tear-off adjust with the model's base feed, scaled by the DPI.
      commands->SetFeedAfterJobMm(tearOff, base, pdev->m_dwDPI);
    }
  }
  commands->SendJobEnd();
  KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMEndDoc]  exit.");
  return CDDIHookBase::OEMEndDoc(pso, fl);
}

// Device-font runs are kept in the store and never reach Unidrv's TextOut.
BOOL CDDIHook_KOVA::OEMTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                               RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                               BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  OEMPDEV* pdev = m_PDEV;
  // Text in any other font is Unidrv's to draw; the KOVA page keeps it in the
  // raster without marking the page.
  if (pfo != nullptr && (pfo->flFontType & DEVICE_FONTTYPE) == 0) {
    KOVA_LOG(pdev, "[CDDIHook_KOVA] [OEMTextOut]  is not DeviceFont.type:%d iFace:%d",
             static_cast<int>(pfo->flFontType), static_cast<int>(pfo->iFace));
    return CDDIHookBase::OEMTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore,
                                    pboOpaque, pptlOrg, mix);
  }
  // The store keeps the run (continuing the last record on the same line);
  // a resident-font record then gets the KOVA metrics of its font group.
  const BOOL stored = m_Store.TextOut("CDDIHook_KOVA", pso, pstro, pfo, pco, prclExtra,
                                      prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
  // A null pfo also takes the store path, since only a non-null, non-device font is forwarded.
  // Metrics are patched only when both pointers exist and the face is a resident device font.
  if (stored && pstro != nullptr && pfo != nullptr && m_Store.IsDeviceFont(pfo->iFace)) {
    DeviceFontRecord* record = m_Store.GetLastDeviceFont();
    if (record != nullptr) {
      // The metrics come from the face and the top and bottom of the background rectangle. x keeps
      // the store's value, while y, width, height and top are replaced.
      const KovaResidentMetrics metrics =
          ComputeKovaResidentMetrics(pfo->iFace, pstro->rclBkGround.top, pstro->rclBkGround.bottom);
      record->y = metrics.y;
      record->width = metrics.width;
      record->height = metrics.height;
      record->top = metrics.top;
    }
  }
  return stored;
}

PIFIMETRICS CDDIHook_KOVA::OEMQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace,
                                        ULONG_PTR* pid) {
  // The store answers font queries, so Unidrv's QueryFont is not called here.
  return m_Store.QueryFont(dhpdev, iFile, iFace, pid, false);
}
