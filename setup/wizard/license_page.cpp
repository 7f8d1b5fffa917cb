// The licence page (see license_page.h).
#include "setup/wizard/license_page.h"

#include <cstdint>

#include "platform/base/strings.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/sysinfo.h"
#include "setup/app/machine_check.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/wizard/wizard_ids.h"

namespace setup {

std::u16string AgreementText(const std::vector<unsigned char>& bytes, std::size_t* bufferChars) {
  // The buffer length is the byte count rounded up to a multiple of 4. A 5-byte file gives 8
  // characters: bytes 0 to 4 fill characters 0 to 2 (character 2 only its low byte), and
  // characters 3 to 7 stay zero.
  const std::size_t chars = (bytes.size() + 3) & ~static_cast<std::size_t>(3);
  std::u16string buffer(chars, u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    buffer[i / 2] = static_cast<char16_t>(buffer[i / 2] | (static_cast<char16_t>(bytes[i]) << (8 * (i % 2))));
  if (bufferChars) *bufferChars = chars;
  // The returned text ends at its first zero character.
  return std::u16string(buffer.c_str());
}

CLicense::CLicense() : mfc::CPropertyPage(IDD_LICENSE, WizardModule()) {}

CLicense::~CLicense() {
  if (m_font) DeleteObject(m_font);
  if (m_white) DeleteObject(m_white);
}

BOOL CLicense::OnInitDialog() {
  if (mfc::CPropertySheet* sheet = GetSheet()) sheet->SetPageTitle(kPageLicense, m_texts.Read(u"LicenseCaption"));
  SetDlgItemText(IDC_ACCEPTRADIO, m_texts.Read(u"IDC_ACCEPTRADIO"));
  SetDlgItemText(IDC_REJECTRADIO, m_texts.Read(u"IDC_REJECTRADIO"));
  const std::u16string file = LicenseFile();
  // The file's own bytes, and no more than a licence can be. A missing file
  // leaves the page empty; a device or a FIFO in its place is never read, the
  // page stays empty and the run names the file at its end.
  constexpr DWORD kMaxLicenseBytes = 1 << 20;
  std::string text;
  // At most 1 MiB of the licence file is read.
  ReadPackageFile(file, kMaxLicenseBytes, &text);
  SetDlgItemText(IDC_LICENSEEDIT, AgreementText(std::vector<unsigned char>(text.begin(), text.end())));
  CheckDlgButton(IDC_REJECTRADIO, BST_CHECKED);
  // The licence text gets an -11 pixel "MS Shell Dlg" font, deleted with the page.
  m_font = CreateFontW(-11, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, u"MS Shell Dlg");
  ::SendMessageW(GetDlgItem(IDC_LICENSEEDIT), WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
  // White brush returned by OnMessage for the licence edit's background.
  m_white = CreateSolidBrush(RGB(255, 255, 255));
  return TRUE;
}

void CLicense::UpdateButtons() {
  if (mfc::CPropertySheet* sheet = GetSheet())
    sheet->SetWizardButtons(IsDlgButtonChecked(IDC_ACCEPTRADIO) == BST_CHECKED ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
}

BOOL CLicense::OnSetActive() {
  // Next keeps its current label (null key).
  if (mfc::CPropertySheet* sheet = GetSheet()) SetButtonLabels(sheet->GetSafeHwnd(), u"Back", nullptr, u"Cancel", u"Help");
  UpdateButtons();
  return TRUE;
}

BOOL CLicense::OnCommand(WPARAM wParam, LPARAM) {
  const int id = LOWORD(wParam);
  // Only the two radio buttons update the buttons. Other commands answer FALSE for normal
  // handling.
  if (id != IDC_ACCEPTRADIO && id != IDC_REJECTRADIO) return FALSE;
  UpdateButtons();
  return TRUE;
}

LRESULT CLicense::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = false;
  // Both messages are answered because a read-only edit asks with WM_CTLCOLORSTATIC.
  if ((msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLOREDIT) && reinterpret_cast<HWND>(lParam) == GetDlgItem(IDC_LICENSEEDIT)) {
    *handled = true;
    SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
    return reinterpret_cast<LRESULT>(m_white);
  }
  return 0;
}

LRESULT CLicense::OnWizardNext() {
  UpdateData(TRUE);
  if (mfc::CPropertySheet* sheet = GetSheet())
    GetSetupLogger().Trace(u"Step %d:%s", sheet->GetActiveIndex() + 1, GetWindowText().c_str());
  return 0;
}

}  // namespace setup
