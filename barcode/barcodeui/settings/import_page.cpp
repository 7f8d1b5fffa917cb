// The import/export page.
#include "barcode/barcodeui/settings/import_page.h"

#include <iterator>
#include <vector>

#include "barcode/barcodeui/pages/page_factory.h"
#include "barcode/barcodeui/res/dialog_ids.h"
#include "barcode/barcodeui/ui_app.h"
#include "barcode/barcodeui/window/control_helpers.h"
#include "barcode/barcodeui/window/value_change.h"
#include "platform/base/errors.h"
#include "platform/base/strings.h"
#include "platform/kernel/files.h"
#include "platform/user/commdlg.h"

namespace {

constexpr UINT kButtonExport = 1218;
constexpr UINT kButtonImport = 1219;
// Etched separator lines: no text of their own.
constexpr int kSeparators[] = {1217, 1186, 1189};

// The filters, each pair NUL-separated, the list ended by a second NUL.
constexpr char16_t kExportFilter[] = u"Config Files (*.drvs)\0*.drvs\0";
constexpr char16_t kImportFilter[] = u"Config Files (*.drvs)\0*.drvs\0Other Files (*.ds)\0*.ds\0";
// The dialog numbers its filter pairs from 1, so 2 is the "*.ds" pair of kImportFilter. A file
// picked under that filter is taken as a KOVZ file without being read (see FileCommandSet).
constexpr DWORD kDsFilterIndex = 2;
constexpr DWORD kDialogFlags = 0x202C06;

}  // namespace

// The whole buffer is cleared before the copy, so no unit past the copied path holds stale stack
// data when the dialog reads it.
void PresetPathBuffer(WCHAR (&buffer)[kSettingsPathUnits], const std::u16string& path) {
  std::fill(std::begin(buffer), std::end(buffer), u'\0');
  kov::U16CopyTruncated(buffer, kSettingsPathUnits, path);
}

// m_site is declared before m_file in the class, so it is built first. That order matters because
// m_file is constructed from it.
CDocPage_Import::CDocPage_Import(COemUI& owner)
    : COwnedPage(owner, IDD_DOC_IMPORT_KOVZ, u"IDD_DOC_IMPORT_KOVZ"), m_site(&owner), m_file(m_site) {
  // Without a title in the text table the tab keeps its own.
  if (m_texts.GetText(u"WINDOW_TITLE").empty()) SetTitle(u"Import/Export");
}

CDocPage_Import::~CDocPage_Import() { m_file.ClearEntries(); }

const MessageMap* CDocPage_Import::GetMessageMap() const {
  static const MessageMapEntry kEntries[] = {
      CommandRow(BN_CLICKED, kButtonExport, &CDocPage_Import::OnExport),
      CommandRow(BN_CLICKED, kButtonImport, &CDocPage_Import::OnImport),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

// wParam 1 means the page is being shown. The texts are reapplied on each showing, so the page
// follows the owner's current UI language.
INT_PTR CDocPage_Import::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SHOWWINDOW && wParam == 1) RefreshTexts();
  return DialogProcDefault(msg, wParam, lParam);
}

void CDocPage_Import::RefreshTexts() {
  m_texts.SetLanguage(m_site.Language());
  m_texts.ApplyChildTexts(m_hWnd, std::vector<int>(std::begin(kSeparators), std::end(kSeparators)));
}

bool CDocPage_Import::ChooseSettingsFile(bool import) {
  WCHAR file[kSettingsPathUnits];
  // The last chosen path is preset, so the dialog opens at it.
  PresetPathBuffer(file, m_settingsPath);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = m_hWnd;
  ofn.lpstrFilter = import ? kImportFilter : kExportFilter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = kSettingsPathUnits;
  ofn.nFilterIndex = 1;
  ofn.Flags = kDialogFlags;

  // The second argument is true for an export, which asks for the save dialog.
  const BOOL chosen = RunFileDialog(&ofn, !import);

  // The length is bounded by the buffer size, so a buffer the dialog left unterminated is not read
  // past its end.
  std::u16string path = chosen ? std::u16string(file, kov::U16LenBounded(file, kSettingsPathUnits))
                               : std::u16string();
  if (path.empty()) return false;
  if (!import) path = kov::settings::WithSettingsExtension(path);
  // The path is kept even for an import refused below, so it is the next dialog's preset.
  m_settingsPath = path;
  if (!import) return true;

  const int fileSet = kov::settings::FileCommandSet(path, ofn.nFilterIndex == kDsFilterIndex);
  // A .drvs file without btCommandSet reads as 255. It passes only when the printer's low byte is
  // 255 too.
  if ((fileSet & 0xFF) != m_site.CommandSet()) {
    MessageBoxW(m_hWnd, m_texts.GetText(u"MSG_IMPORT_WRONGECOMMAND").c_str(),
                m_texts.GetText(u"MSG_IMPORT_TITLE").c_str(), MB_ICONINFORMATION);
    return false;
  }
  return true;
}

void CDocPage_Import::OnExport() {
  if (!ChooseSettingsFile(false)) return;
  // On failure Export leaves the reason in the thread's last error. It is read at once, before the
  // message calls below can change it.
  if (m_file.Export(m_settingsPath)) return;
  // The user's older file is kept as it was; the box says which file and why
  // (a full disk in the system's words).
  const DWORD error = GetLastError();
  WCHAR reason[256] = {};
  // When the system has no text for the code, "Error N." is copied in. It is at most 17 ASCII
  // characters, widened unit by unit. The zero-filled buffer keeps it terminated.
  if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason,
                     256, nullptr) == 0) {
    const std::string code = "Error " + std::to_string(error) + ".";
    std::copy(code.begin(), code.end(), reason);
  }
  const std::u16string text =
      m_texts.GetText(u"MSG_IMPORT_EXPORTFAILED") + u"\r\n\r\n" + m_settingsPath + u"\r\n" + reason;
  MessageBoxW(m_hWnd, text.c_str(), m_texts.GetText(u"MSG_IMPORT_TITLE").c_str(), MB_ICONERROR);
}

void CDocPage_Import::OnImport() {
  if (MessageBoxW(m_hWnd, m_texts.GetText(u"MSG_IMPORT_TEXTWARNING").c_str(),
                  m_texts.GetText(u"MSG_IMPORT_TITLE").c_str(), MB_OKCANCEL | MB_ICONINFORMATION) !=
      IDOK)
    return;
  if (!ChooseSettingsFile(true)) return;
  m_file.Import(m_settingsPath);
  // The sheet's Apply comes on, whether or not the file changed a value.
  AnnounceChange(m_hWnd);
}
