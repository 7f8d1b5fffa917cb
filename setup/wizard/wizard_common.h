// What the wizard's pages share: the module holding their templates, the
// page indexes, the sibling query codes, and the text helpers.
#pragma once

#include <string>

#include "platform/mfc/mfc.h"
#include "setup/app/setup_texts.h"

namespace setup {

// The module of the wizard's dialog templates.
HINSTANCE WizardModule();

enum WizardPage : int {
  kPageIntroduce = 0,
  kPageLicense = 1,
  kPagePrinter = 2,
  kPagePort = 3,
  kPageParam = 4,
  kPageUninstall = 5,
};

// Codes of the pages' questions to each other (PSM_QUERYSIBLINGS wParam).
constexpr WPARAM kSiblingModelName = 0;     // lParam: const std::u16string*
constexpr WPARAM kSiblingMakeDefault = 10;  // lParam: 1 or 0
constexpr WPARAM kSiblingPrinterName = 30;  // lParam: const char16_t*
constexpr WPARAM kSiblingInstalled = 40;    // lParam: 1
constexpr WPARAM kSiblingGpdName = 50;      // lParam: const std::u16string*

// The sheet's button ids.
constexpr int kIdBack = 12323;
constexpr int kIdNext = 12324;
constexpr int kIdFinish = 12325;
constexpr int kIdHelp = 9;

// Opens the user guide in the machine's language ("Guide\Guide_CN.pdf" or
// "Guide\Guide_EN.pdf"), or brings its open window forward; a guide that
// cannot be opened is said in a message box owned by owner.
void OpenUserGuide(HWND owner);

// Sets the four button labels from section "Setup" (an empty key leaves
// that button's label).
void SetButtonLabels(HWND sheet, const char16_t* back, const char16_t* next, const char16_t* cancel,
                     const char16_t* help);
// "DRVCONFIG/setup.ini" [DEVICENAME] "LOADLICENSE" is 1.
bool LicensePageWanted();

}  // namespace setup
