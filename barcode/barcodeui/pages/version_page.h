// The version pages: the product's texts from the UI text table, closing the
// document sheet and forming the device sheet. CProperty_Version also shows
// the maker's notice lines and web address, which works as a link (hover:
// hand cursor and underline; click: the address opened by the shell).
// CProperty_VersionOEM hides the maker's lines and the link and moves the
// rest up.
#pragma once

#include "barcode/barcodeui/pages/owned_page.h"

class CProperty_Version : public COwnedPage {
 public:
  enum Control : UINT {
    kTitle = 1002,
    kNotice1 = 1003,
    kNotice2 = 1004,
    kProductHeading = 1005,
    kProduct = 1007,
    kMoreHeading = 1009,
    kLink = 1011,
    kSeparator = 1013,
    kClosingNotice = 1015,
  };

  explicit CProperty_Version(COemUI& owner);
  ~CProperty_Version() override;

  INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  bool LinkHot() const { return m_linkHot != 0; }
  // The link's hot rectangle in page client pixels, from the windows as
  // they are now.
  RECT LinkRect() const;
  int FontsMade() const { return m_fontsMade; }

 protected:
  virtual void RefreshTexts();

 private:
  void TrackLink(UINT msg, LPARAM lParam);
  void SetLinkFont(bool underlined);

  int m_linkHot = 0;
  HFONT m_linkFont = nullptr;
  int m_fontsMade = 0;
};

class CProperty_VersionOEM : public CProperty_Version {
 public:
  explicit CProperty_VersionOEM(COemUI& owner) : CProperty_Version(owner) {}

  INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void RefreshTexts() override;
};
