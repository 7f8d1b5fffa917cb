// The installer's texts: one section of the language file that the system's
// default language selects ("language\setup_CN.ini" for 2052, Chinese PRC;
// "language\setup_EN.ini" for every other id, 1028 included).
#pragma once

#include <string>

#include "platform/base/win_types.h"

namespace setup {

// The system's default language is Chinese (PRC, 2052): the Chinese language
// file, licence and user guide; every other language gets the English ones.
constexpr LANGID kChinesePrc = 2052;
bool ChineseSystem();

class CMyString {
 public:
  CMyString() : CMyString(u"Message") {}
  explicit CMyString(const char16_t* section);
  virtual ~CMyString() = default;

  // The text of key in the section, read anew from the file each time;
  // empty when the key or the file is missing. The first "\1", "\2" and
  // "\3" each become a line break. Each caller gets its own copy, so reads
  // from several threads never spoil each other.
  std::u16string Read(const char16_t* key) const;
  const std::u16string& Path() const { return m_path; }

 private:
  std::u16string m_path;
  std::u16string m_section;
};

// The process-wide "Setup" table (captions, button labels).
const CMyString& GetSetupText();

}  // namespace setup
