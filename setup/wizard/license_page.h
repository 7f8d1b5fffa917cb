// Wizard page 1: the licence agreement; Next only after Accept.
#pragma once

#include <string>
#include <vector>

#include "setup/wizard/wizard_common.h"

namespace setup {

// The agreement file's bytes as the page shows them: UTF-16LE text without
// conversion, in a zeroed buffer of ((L + 3) rounded down to a multiple of 4)
// wide characters for a file of L bytes (so the text always ends in zeros).
std::u16string AgreementText(const std::vector<unsigned char>& bytes, std::size_t* bufferChars = nullptr);

class CLicense : public mfc::CPropertyPage {
 public:
  CLicense();
  ~CLicense() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) override;

 private:
  void UpdateButtons();
  CMyString m_texts{u"Setup"};
  HFONT m_font = nullptr;
  HBRUSH m_white = nullptr;
};

}  // namespace setup
