// CMyString: texts from the installer's language files.
#include "setup/app/setup_texts.h"

#include "platform/kernel/profile.h"
#include "platform/kernel/sysinfo.h"
#include "setup/app/setup_shared.h"

namespace setup {

namespace {
constexpr DWORD kTextUnits = 2048;  // at most 2047 characters come back
}  // namespace

bool ChineseSystem() { return GetSystemDefaultLangID() == kChinesePrc; }

CMyString::CMyString(const char16_t* section) : m_section(section ? section : u"Message") {
  m_path = ExePath(ChineseSystem() ? u"language\\setup_CN.ini" : u"language\\setup_EN.ini");
}

std::u16string CMyString::Read(const char16_t* key) const {
  std::u16string text(kTextUnits, u'\0');
  const DWORD n = GetPrivateProfileStringW(m_section.c_str(), key, u"", text.data(), kTextUnits, m_path.c_str());
  text.resize(n);
  // Only the first of each marker becomes a line break.
  for (const char16_t* marker : {u"\\1", u"\\2", u"\\3"}) {
    const std::size_t at = text.find(marker);
    if (at != std::u16string::npos) text.replace(at, 2, u"\r\n");
  }
  return text;
}

const CMyString& GetSetupText() {
  static const CMyString table(u"Setup");
  return table;
}

}  // namespace setup
