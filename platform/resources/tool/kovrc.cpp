// kovrc: compiles a module's resource script into a C++ source that carries
// the resources' bytes and registers them when the module is loaded.
//
//   kovrc SCRIPT.rc -o OUT.cpp [-d OUT.d] [-I DIR]... [-s SYMBOL]
//
// -s names a global the generated source defines; code of a static library
// that refers to it keeps the resources linked into every program that uses
// that code.
//
// The script language is a subset of the Windows resource-script syntax:
//   #define NAME value        (also from #include "x.h"; other # lines are skipped)
//   LANGUAGE a, b             (ignored: every resource is language neutral)
//   name DIALOGEX x, y, cx, cy [, help]   (DIALOG too)
//     STYLE expr  EXSTYLE expr  CAPTION "t"  FONT size, "face"[, weight, italic, charset]
//     CLASS "c"  MENU name
//     BEGIN controls END: CONTROL "t", id, "class", style, x, y, cx, cy[, exstyle]
//       LTEXT RTEXT CTEXT PUSHBUTTON DEFPUSHBUTTON CHECKBOX AUTOCHECKBOX RADIOBUTTON
//       AUTORADIOBUTTON GROUPBOX "t", id, x, y, cx, cy[, style[, exstyle]]
//       EDITTEXT COMBOBOX LISTBOX id, x, y, cx, cy[, style[, exstyle]]
//   STRINGTABLE BEGIN id[,] "text" ... END
//   name MENU BEGIN POPUP "t" BEGIN MENUITEM "t", id[, GRAYED|CHECKED|MENUBARBREAK]
//                                   MENUITEM SEPARATOR END END
//   name BITMAP "file.bmp"     (stored without its 14-byte file header)
//   name VERSIONINFO FILEVERSION a,b,c,d PRODUCTVERSION a,b,c,d FILEFLAGSMASK n
//     FILEFLAGS n FILEOS n FILETYPE n FILESUBTYPE n
//     BEGIN BLOCK "StringFileInfo" BEGIN BLOCK "040904b0" BEGIN VALUE "k", "v" ... END END
//           BLOCK "VarFileInfo" BEGIN VALUE "Translation", lang, cp END END
//   name RT_MANIFEST "file"    (an application manifest, the file's bytes)
//   name TYPE "file"           (a custom type such as RES: the file's bytes)
// Dialogs named by a #define also get their symbolic name recorded, in one
// resource of type KOVDLGNAMES (id 1): "id=NAME" lines, UTF-8.
// A name #defined to a number is an integer id, any other name a string
// (upper-cased). Texts are UTF-8 in the script and UTF-16 in the module;
// "" and \" stand for a quote, \n \t \\ for the usual characters. Files are
// relative to the script's folder. Styles are expressions of the platform's
// style names and numbers joined by |, with NOT to remove a default style.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/resources/res_format.h"
#include "platform/user/user_types.h"

namespace {

// Style names a script may use.
#define KOV_STYLE(n) {#n, n}
const std::map<std::string, DWORD> kStyleNames = {
    KOV_STYLE(WS_OVERLAPPED), KOV_STYLE(WS_POPUP), KOV_STYLE(WS_CHILD), KOV_STYLE(WS_VISIBLE),
    KOV_STYLE(WS_DISABLED), KOV_STYLE(WS_CLIPSIBLINGS), KOV_STYLE(WS_CLIPCHILDREN),
    KOV_STYLE(WS_CAPTION), KOV_STYLE(WS_BORDER), KOV_STYLE(WS_DLGFRAME), KOV_STYLE(WS_VSCROLL),
    KOV_STYLE(WS_HSCROLL), KOV_STYLE(WS_SYSMENU), KOV_STYLE(WS_THICKFRAME), KOV_STYLE(WS_GROUP),
    KOV_STYLE(WS_TABSTOP), KOV_STYLE(WS_MINIMIZEBOX), KOV_STYLE(WS_MAXIMIZEBOX),
    KOV_STYLE(WS_EX_DLGMODALFRAME), KOV_STYLE(WS_EX_NOPARENTNOTIFY), KOV_STYLE(WS_EX_TOPMOST),
    KOV_STYLE(WS_EX_TRANSPARENT), KOV_STYLE(WS_EX_CLIENTEDGE), KOV_STYLE(WS_EX_STATICEDGE),
    KOV_STYLE(WS_EX_CONTROLPARENT), KOV_STYLE(DS_ABSALIGN), KOV_STYLE(DS_SYSMODAL),
    KOV_STYLE(DS_LOCALEDIT), KOV_STYLE(DS_SETFONT), KOV_STYLE(DS_MODALFRAME),
    KOV_STYLE(DS_NOIDLEMSG), KOV_STYLE(DS_SETFOREGROUND), KOV_STYLE(DS_3DLOOK),
    KOV_STYLE(DS_FIXEDSYS), KOV_STYLE(DS_NOFAILCREATE), KOV_STYLE(DS_CONTROL),
    KOV_STYLE(DS_CENTER), KOV_STYLE(DS_CENTERMOUSE), KOV_STYLE(DS_CONTEXTHELP),
    KOV_STYLE(DS_SHELLFONT), KOV_STYLE(ES_LEFT), KOV_STYLE(ES_CENTER), KOV_STYLE(ES_RIGHT),
    KOV_STYLE(ES_MULTILINE), KOV_STYLE(ES_UPPERCASE), KOV_STYLE(ES_LOWERCASE),
    KOV_STYLE(ES_PASSWORD), KOV_STYLE(ES_AUTOVSCROLL), KOV_STYLE(ES_AUTOHSCROLL),
    KOV_STYLE(ES_NOHIDESEL), KOV_STYLE(ES_READONLY), KOV_STYLE(ES_WANTRETURN),
    KOV_STYLE(ES_NUMBER), KOV_STYLE(BS_PUSHBUTTON), KOV_STYLE(BS_DEFPUSHBUTTON),
    KOV_STYLE(BS_CHECKBOX), KOV_STYLE(BS_AUTOCHECKBOX), KOV_STYLE(BS_RADIOBUTTON),
    KOV_STYLE(BS_3STATE), KOV_STYLE(BS_AUTO3STATE), KOV_STYLE(BS_GROUPBOX),
    KOV_STYLE(BS_AUTORADIOBUTTON), KOV_STYLE(BS_OWNERDRAW), KOV_STYLE(BS_LEFTTEXT),
    KOV_STYLE(BS_LEFT), KOV_STYLE(BS_RIGHT), KOV_STYLE(BS_CENTER), KOV_STYLE(BS_MULTILINE),
    KOV_STYLE(BS_FLAT), KOV_STYLE(SS_LEFT), KOV_STYLE(SS_CENTER), KOV_STYLE(SS_RIGHT),
    KOV_STYLE(SS_ICON), KOV_STYLE(SS_BLACKRECT), KOV_STYLE(SS_GRAYRECT), KOV_STYLE(SS_WHITERECT),
    KOV_STYLE(SS_BLACKFRAME), KOV_STYLE(SS_GRAYFRAME), KOV_STYLE(SS_WHITEFRAME),
    KOV_STYLE(SS_SIMPLE), KOV_STYLE(SS_LEFTNOWORDWRAP), KOV_STYLE(SS_OWNERDRAW),
    KOV_STYLE(SS_BITMAP), KOV_STYLE(SS_ETCHEDHORZ), KOV_STYLE(SS_ETCHEDVERT),
    KOV_STYLE(SS_ETCHEDFRAME), KOV_STYLE(SS_NOPREFIX), KOV_STYLE(SS_NOTIFY),
    KOV_STYLE(SS_CENTERIMAGE), KOV_STYLE(SS_SUNKEN), KOV_STYLE(CBS_SIMPLE),
    KOV_STYLE(CBS_DROPDOWN), KOV_STYLE(CBS_DROPDOWNLIST), KOV_STYLE(CBS_OWNERDRAWFIXED),
    KOV_STYLE(CBS_AUTOHSCROLL), KOV_STYLE(CBS_SORT), KOV_STYLE(CBS_HASSTRINGS),
    KOV_STYLE(CBS_NOINTEGRALHEIGHT), KOV_STYLE(LBS_NOTIFY), KOV_STYLE(LBS_SORT),
    KOV_STYLE(LBS_NOINTEGRALHEIGHT), KOV_STYLE(LBS_HASSTRINGS), KOV_STYLE(LBS_STANDARD),
    KOV_STYLE(UDS_WRAP), KOV_STYLE(UDS_SETBUDDYINT), KOV_STYLE(UDS_ALIGNRIGHT),
    KOV_STYLE(UDS_ALIGNLEFT), KOV_STYLE(UDS_AUTOBUDDY), KOV_STYLE(UDS_ARROWKEYS),
    KOV_STYLE(UDS_HORZ), KOV_STYLE(UDS_NOTHOUSANDS), KOV_STYLE(TBS_AUTOTICKS),
    KOV_STYLE(TBS_VERT), KOV_STYLE(TBS_BOTH), KOV_STYLE(TBS_NOTICKS), KOV_STYLE(LVS_ICON),
    KOV_STYLE(LVS_REPORT), KOV_STYLE(LVS_SMALLICON), KOV_STYLE(LVS_LIST),
    KOV_STYLE(LVS_SINGLESEL), KOV_STYLE(LVS_SHOWSELALWAYS), KOV_STYLE(LVS_NOSORTHEADER),
    KOV_STYLE(TCS_TABS), KOV_STYLE(TCS_MULTILINE), KOV_STYLE(PBS_SMOOTH),
    KOV_STYLE(MF_GRAYED), KOV_STYLE(MF_CHECKED), KOV_STYLE(MF_DISABLED),
    {"IDOK", IDOK}, {"IDCANCEL", IDCANCEL}, {"IDC_STATIC", 0xFFFFFFFFu},
    {"GRAYED", MF_GRAYED}, {"CHECKED", MF_CHECKED}, {"INACTIVE", MF_DISABLED},
    {"MENUBARBREAK", MF_MENUBARBREAK},
    {"VS_FF_DEBUG", 0x1}, {"VOS_NT_WINDOWS32", 0x40004}, {"VOS__WINDOWS32", 0x4},
    {"VFT_APP", 1}, {"VFT_DLL", 2}, {"VFT_DRV", 3}, {"VFT2_UNKNOWN", 0},
    {"VFT2_DRV_PRINTER", 1},
};
#undef KOV_STYLE

struct Token {
  enum Kind { kEnd, kName, kNumber, kString, kPunct } kind = kEnd;
  std::string text;  // name, punctuation, or the string's UTF-8 contents
  long long number = 0;
  int line = 0;
};

class Script {
 public:
  Script(std::string file, std::vector<std::string> includeDirs)
      : m_file(std::move(file)), m_includeDirs(std::move(includeDirs)) {}

  void Load() { LoadFile(m_file, true); }

  std::string Folder() const {
    std::size_t slash = m_file.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : m_file.substr(0, slash);
  }
  const std::vector<Token>& Tokens() const { return m_tokens; }
  const std::map<std::string, long long>& Defines() const { return m_defines; }
  std::set<std::string> dependencies;

 private:
  [[noreturn]] void Fail(const std::string& file, int line, const std::string& what) {
    throw std::runtime_error(file + ":" + std::to_string(line) + ": " + what);
  }

  std::string Resolve(const std::string& from, const std::string& name) {
    std::size_t slash = from.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : from.substr(0, slash);
    std::vector<std::string> dirs{dir};
    dirs.insert(dirs.end(), m_includeDirs.begin(), m_includeDirs.end());
    for (const std::string& d : dirs) {
      std::string p = d + "/" + name;
      if (std::ifstream(p).good()) return p;
    }
    return {};
  }

  void LoadFile(const std::string& path, bool tokens) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    dependencies.insert(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::size_t pos = 0;
    int line = 1;
    auto peek = [&](std::size_t k) { return pos + k < text.size() ? text[pos + k] : '\0'; };
    bool lineStart = true;
    while (pos < text.size()) {
      char c = text[pos];
      if (c == '\n') {
        ++line;
        ++pos;
        lineStart = true;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') {
        ++pos;
        continue;
      }
      if (c == '/' && peek(1) == '/') {
        while (pos < text.size() && text[pos] != '\n') ++pos;
        continue;
      }
      if (c == '/' && peek(1) == '*') {
        pos += 2;
        while (pos < text.size() && !(text[pos] == '*' && peek(1) == '/')) {
          if (text[pos] == '\n') ++line;
          ++pos;
        }
        pos += 2;
        continue;
      }
      if (c == '#' && lineStart) {
        std::size_t end = text.find('\n', pos);
        std::string directive = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end;
        Directive(path, line, directive);
        continue;
      }
      lineStart = false;
      Token t;
      t.line = line;
      if (c == '"' || (c == 'L' && peek(1) == '"')) {
        if (c == 'L') ++pos;
        ++pos;
        t.kind = Token::kString;
        for (;;) {
          if (pos >= text.size() || text[pos] == '\n') Fail(path, line, "unterminated text");
          char d = text[pos++];
          if (d == '"') {
            if (pos < text.size() && text[pos] == '"') {
              t.text.push_back('"');
              ++pos;
              continue;
            }
            break;
          }
          if (d == '\\' && pos < text.size()) {
            char e = text[pos++];
            t.text.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == '0' ? '\0' : e);
            continue;
          }
          t.text.push_back(d);
        }
      } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
        std::size_t start = pos;
        if (c == '-') ++pos;
        while (pos < text.size() && std::isalnum(static_cast<unsigned char>(text[pos]))) ++pos;
        std::string num = text.substr(start, pos - start);
        while (!num.empty() && (num.back() == 'L' || num.back() == 'l' || num.back() == 'U' || num.back() == 'u'))
          num.pop_back();
        char* endp = nullptr;
        t.number = std::strtoll(num.c_str(), &endp, 0);
        if (endp == nullptr || *endp != '\0') Fail(path, line, "bad number " + num);
        t.kind = Token::kNumber;
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        std::size_t start = pos;
        while (pos < text.size() && (std::isalnum(static_cast<unsigned char>(text[pos])) || text[pos] == '_')) ++pos;
        t.kind = Token::kName;
        t.text = text.substr(start, pos - start);
      } else {
        t.kind = Token::kPunct;
        t.text = std::string(1, c);
        ++pos;
      }
      if (tokens) m_tokens.push_back(t);
    }
  }

  void Directive(const std::string& path, int line, const std::string& d) {
    std::istringstream in(d.substr(1));
    std::string word;
    in >> word;
    if (word == "define") {
      std::string name, value;
      in >> name;
      std::getline(in, value);
      std::size_t a = value.find_first_not_of(" \t");
      if (a == std::string::npos) return;
      value = value.substr(a);
      std::size_t cut = value.find("//");
      if (cut != std::string::npos) value = value.substr(0, cut);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\t')) value.pop_back();
      char* endp = nullptr;
      long long v = std::strtoll(value.c_str(), &endp, 0);
      if (endp != nullptr && *endp == '\0') {
        m_defines[name] = v;
      } else if (m_defines.count(value)) {
        m_defines[name] = m_defines[value];
      }
    } else if (word == "include") {
      std::string rest;
      std::getline(in, rest);
      std::size_t a = rest.find('"'), b = rest.rfind('"');
      if (a == std::string::npos || b <= a) return;  // <system> headers are not needed
      std::string file = Resolve(path, rest.substr(a + 1, b - a - 1));
      if (file.empty()) Fail(path, line, "cannot find " + rest.substr(a + 1, b - a - 1));
      bool isScript = file.size() > 3 && file.compare(file.size() - 3, 3, ".rc") == 0;
      LoadFile(file, isScript);
    }
  }

  std::string m_file;
  std::vector<std::string> m_includeDirs;
  std::vector<Token> m_tokens;
  std::map<std::string, long long> m_defines;
};

struct Resource {
  WORD typeId = 0;
  std::u16string typeName;
  WORD nameId = 0;
  std::u16string nameName;
  std::vector<BYTE> data;
};

std::u16string Upper(const std::string& s) {
  std::u16string u = kov::Utf8ToUtf16(s);
  for (char16_t& c : u) c = kov::U16ToUpper(c);
  return u;
}

class Compiler {
 public:
  explicit Compiler(Script& script) : m_script(script), m_t(script.Tokens()) {}

  std::vector<Resource> Run() {
    while (!AtEnd()) Statement();
    if (!m_dialogNames.empty()) {
      // The symbolic names of the dialogs, "id=NAME" lines: a template's UI
      // text section is named after it, and tools look the name up here.
      Resource r;
      r.typeName = u"KOVDLGNAMES";
      r.nameId = 1;
      for (const auto& n : m_dialogNames) {
        std::string line = std::to_string(n.first) + "=" + n.second + "\n";
        r.data.insert(r.data.end(), line.begin(), line.end());
      }
      m_out.push_back(std::move(r));
    }
    for (auto& block : m_strings) {
      Resource r;
      r.typeId = 6;
      r.nameId = static_cast<WORD>(block.first + 1);
      r.data = kov::WriteStringBlock(block.second.s);
      m_out.push_back(std::move(r));
    }
    return m_out;
  }

 private:
  struct Block16 {
    std::u16string s[16];
  };

  bool AtEnd() const { return m_pos >= m_t.size(); }
  const Token& Peek() const {
    static const Token end;
    return m_pos < m_t.size() ? m_t[m_pos] : end;
  }
  const Token& Next() {
    if (AtEnd()) Fail("unexpected end of script");
    return m_t[m_pos++];
  }
  [[noreturn]] void Fail(const std::string& what) const {
    int line = m_pos < m_t.size() ? m_t[m_pos].line : (m_t.empty() ? 0 : m_t.back().line);
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
  }
  bool IsName(const char* word) const {
    return Peek().kind == Token::kName && Peek().text == word;
  }
  bool IsPunct(const char* p) const { return Peek().kind == Token::kPunct && Peek().text == p; }
  void SkipComma() {
    if (IsPunct(",")) ++m_pos;
  }
  void ExpectComma() {
    if (!IsPunct(",")) Fail("',' expected");
    ++m_pos;
  }
  bool IsBegin() const { return IsName("BEGIN") || IsPunct("{"); }
  bool IsEnd() const { return IsName("END") || IsPunct("}"); }
  void ExpectBegin() {
    if (!IsBegin()) Fail("BEGIN expected");
    ++m_pos;
  }
  std::u16string Text() {
    const Token& t = Next();
    if (t.kind != Token::kString) Fail("a text in quotes expected");
    return kov::Utf8ToUtf16(t.text);
  }
  // A number, a #defined name, a style name, or a parenthesised expression.
  long long Atom() {
    const Token& t = Next();
    if (t.kind == Token::kNumber) return t.number;
    if (t.kind == Token::kPunct && t.text == "(") {
      long long v = Expr();
      if (!IsPunct(")")) Fail("')' expected");
      ++m_pos;
      return v;
    }
    if (t.kind == Token::kPunct && t.text == "-") return -Atom();
    if (t.kind == Token::kName) {
      auto d = m_script.Defines().find(t.text);
      if (d != m_script.Defines().end()) return d->second;
      auto s = kStyleNames.find(t.text);
      if (s != kStyleNames.end()) return s->second;
      Fail("unknown name " + t.text);
    }
    Fail("a number expected");
  }
  long long Number() { return Atom(); }
  // expr: [NOT] atom { (|, +) [NOT] atom }; NOT removes bits from what is
  // there so far (and from the statement's defaults, through `removed`).
  long long Expr(DWORD* removed = nullptr) {
    long long v = 0;
    for (;;) {
      bool negate = false;
      if (IsName("NOT")) {
        ++m_pos;
        negate = true;
      }
      long long a = Atom();
      if (negate) {
        v &= ~a;
        if (removed) *removed |= static_cast<DWORD>(a);
      } else {
        v |= a;
      }
      if (IsPunct("|") || IsPunct("+")) {
        ++m_pos;
        continue;
      }
      return v;
    }
  }
  void NameOf(Resource* r) {
    const Token& t = Next();
    m_lastSymbol.clear();
    if (t.kind == Token::kNumber) {
      r->nameId = static_cast<WORD>(t.number);
    } else if (t.kind == Token::kName) {
      auto d = m_script.Defines().find(t.text);
      if (d != m_script.Defines().end()) {
        r->nameId = static_cast<WORD>(d->second);
        m_lastSymbol = t.text;
      } else
        r->nameName = Upper(t.text);
    } else if (t.kind == Token::kString) {
      r->nameName = Upper(t.text);
    } else {
      Fail("resource name expected");
    }
  }
  std::vector<BYTE> FileBytes(const std::string& name) {
    std::string path = m_script.Folder() + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    m_script.dependencies.insert(path);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  void Statement() {
    if (IsName("LANGUAGE")) {
      ++m_pos;
      Number();
      ExpectComma();
      Number();
      return;
    }
    if (IsName("STRINGTABLE")) {
      ++m_pos;
      while (!IsBegin()) Next();  // options such as DISCARDABLE
      ++m_pos;
      while (!IsEnd()) {
        long long id = Number();
        SkipComma();
        std::u16string text = Text();
        if (id < 0 || id > 0xFFFF) Fail("string id out of range");
        m_strings[static_cast<int>(id >> 4)].s[id & 15] = text;
      }
      ++m_pos;
      return;
    }
    Resource r;
    NameOf(&r);
    const Token& kind = Next();
    if (kind.kind != Token::kName) Fail("resource type expected");
    if (kind.text == "DIALOGEX" || kind.text == "DIALOG") {
      r.typeId = 5;
      if (!m_lastSymbol.empty()) m_dialogNames.emplace_back(r.nameId, m_lastSymbol);
      r.data = kov::WriteDialogTemplate(Dialog());
    } else if (kind.text == "MENU" || kind.text == "MENUEX") {
      r.typeId = 4;
      ExpectBegin();
      r.data = kov::WriteMenuTemplate(MenuItems());
    } else if (kind.text == "BITMAP") {
      r.typeId = 2;
      std::vector<BYTE> file = FileBytes(kov::Utf16ToUtf8(Text()));
      if (file.size() < 14 || file[0] != 'B' || file[1] != 'M') Fail("not a BMP file");
      r.data.assign(file.begin() + 14, file.end());
    } else if (kind.text == "VERSIONINFO") {
      r.typeId = 16;
      r.data = kov::WriteVersionResource(Version());
    } else if (kind.text == "RT_MANIFEST") {
      r.typeId = 24;
      r.data = FileBytes(kov::Utf16ToUtf8(Text()));
    } else {
      r.typeName = Upper(kind.text);
      if (kind.text == "RCDATA") {
        r.typeName.clear();
        r.typeId = 10;
      }
      r.data = FileBytes(kov::Utf16ToUtf8(Text()));
    }
    m_out.push_back(std::move(r));
  }

  kov::DialogTemplate Dialog() {
    kov::DialogTemplate d;
    d.x = static_cast<SHORT>(Number());
    ExpectComma();
    d.y = static_cast<SHORT>(Number());
    ExpectComma();
    d.cx = static_cast<SHORT>(Number());
    ExpectComma();
    d.cy = static_cast<SHORT>(Number());
    if (IsPunct(",")) {
      ++m_pos;
      d.helpId = static_cast<DWORD>(Number());
    }
    d.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    bool styleGiven = false;
    while (!IsBegin()) {
      const Token& t = Next();
      if (t.text == "STYLE") {
        d.style = static_cast<DWORD>(Expr());
        styleGiven = true;
      } else if (t.text == "EXSTYLE") {
        d.exStyle = static_cast<DWORD>(Expr());
      } else if (t.text == "CAPTION") {
        d.title = Text();
        if (!styleGiven) d.style |= WS_CAPTION;
      } else if (t.text == "FONT") {
        d.pointSize = static_cast<WORD>(Number());
        ExpectComma();
        d.face = Text();
        if (IsPunct(",")) {
          ++m_pos;
          d.weight = static_cast<WORD>(Number());
          ExpectComma();
          d.italic = static_cast<BYTE>(Number());
          ExpectComma();
          d.charset = static_cast<BYTE>(Number());
        }
        d.style |= DS_SETFONT;
      } else if (t.text == "CLASS") {
        d.className = Text();
      } else if (t.text == "MENU") {
        d.menu = Upper(Next().text);
      } else {
        Fail("unknown dialog statement " + t.text);
      }
    }
    if (!d.face.empty()) d.style |= DS_SETFONT;
    ++m_pos;
    while (!IsEnd()) d.items.push_back(Control());
    ++m_pos;
    return d;
  }

  kov::DialogItemTemplate Control() {
    struct Shorthand {
      const char* word;
      WORD atom;
      DWORD style;
      bool hasText;
    };
    static const Shorthand kShorthands[] = {
        {"LTEXT", 0x82, SS_LEFT | WS_GROUP, true},
        {"RTEXT", 0x82, SS_RIGHT | WS_GROUP, true},
        {"CTEXT", 0x82, SS_CENTER | WS_GROUP, true},
        {"PUSHBUTTON", 0x80, BS_PUSHBUTTON | WS_TABSTOP, true},
        {"DEFPUSHBUTTON", 0x80, BS_DEFPUSHBUTTON | WS_TABSTOP, true},
        {"CHECKBOX", 0x80, BS_CHECKBOX | WS_TABSTOP, true},
        {"AUTOCHECKBOX", 0x80, BS_AUTOCHECKBOX | WS_TABSTOP, true},
        {"RADIOBUTTON", 0x80, BS_RADIOBUTTON, true},
        {"AUTORADIOBUTTON", 0x80, BS_AUTORADIOBUTTON, true},
        {"GROUPBOX", 0x80, BS_GROUPBOX, true},
        {"EDITTEXT", 0x81, ES_LEFT | WS_BORDER | WS_TABSTOP, false},
        {"COMBOBOX", 0x85, CBS_SIMPLE | WS_TABSTOP, false},
        {"LISTBOX", 0x83, LBS_NOTIFY | WS_BORDER, false},
    };
    kov::DialogItemTemplate it;
    const Token& word = Next();
    DWORD removed = 0;
    if (word.text == "CONTROL") {
      if (Peek().kind == Token::kString) {
        it.title = Text();
      } else {
        it.titleIsOrdinal = true;
        it.titleOrdinal = static_cast<WORD>(Number());
      }
      ExpectComma();
      it.id = static_cast<DWORD>(Number());
      ExpectComma();
      std::u16string cls = Text();
      it.classAtom = kov::AtomOfClassName(cls);
      if (it.classAtom == 0) it.className = cls;
      ExpectComma();
      it.style = static_cast<DWORD>(Expr(&removed));
      it.style |= (WS_CHILD | WS_VISIBLE) & ~removed;
      ExpectComma();
      ReadRect(&it);
      if (IsPunct(",")) {
        ++m_pos;
        it.exStyle = static_cast<DWORD>(Expr());
      }
      return it;
    }
    for (const Shorthand& s : kShorthands) {
      if (word.text != s.word) continue;
      if (s.hasText) {
        it.title = Text();
        ExpectComma();
      }
      it.id = static_cast<DWORD>(Number());
      ExpectComma();
      ReadRect(&it);
      it.classAtom = s.atom;
      DWORD style = s.style;
      if (IsPunct(",")) {
        ++m_pos;
        DWORD given = static_cast<DWORD>(Expr(&removed));
        // A given button or static kind replaces the default kind.
        if (s.atom == 0x80 && (given & BS_TYPEMASK)) style &= ~BS_TYPEMASK;
        if (s.atom == 0x85 && (given & 3)) style &= ~3u;
        style |= given;
        if (IsPunct(",")) {
          ++m_pos;
          it.exStyle = static_cast<DWORD>(Expr());
        }
      }
      it.style = (style | WS_CHILD | WS_VISIBLE) & ~removed;
      return it;
    }
    Fail("unknown control " + word.text);
  }

  void ReadRect(kov::DialogItemTemplate* it) {
    it->x = static_cast<SHORT>(Number());
    ExpectComma();
    it->y = static_cast<SHORT>(Number());
    ExpectComma();
    it->cx = static_cast<SHORT>(Number());
    ExpectComma();
    it->cy = static_cast<SHORT>(Number());
  }

  std::vector<kov::MenuItemTemplate> MenuItems() {
    std::vector<kov::MenuItemTemplate> items;
    while (!IsEnd()) {
      const Token& word = Next();
      kov::MenuItemTemplate it;
      if (word.text == "POPUP") {
        it.popup = true;
        it.text = Text();
        ExpectBegin();
        it.children = MenuItems();
      } else if (word.text == "MENUITEM") {
        if (IsName("SEPARATOR")) {
          ++m_pos;
          it.flags = 0;
        } else {
          it.text = Text();
          ExpectComma();
          it.id = static_cast<WORD>(Number());
          while (IsPunct(",")) {
            ++m_pos;
            it.flags = static_cast<WORD>(it.flags | Expr());
          }
        }
      } else {
        Fail("MENUITEM or POPUP expected");
      }
      items.push_back(std::move(it));
    }
    ++m_pos;
    return items;
  }

  void FourParts(DWORD* ms, DWORD* ls) {
    long long p[4];
    for (int i = 0; i < 4; ++i) {
      if (i) ExpectComma();
      p[i] = Number();
    }
    *ms = static_cast<DWORD>(((p[0] & 0xFFFF) << 16) | (p[1] & 0xFFFF));
    *ls = static_cast<DWORD>(((p[2] & 0xFFFF) << 16) | (p[3] & 0xFFFF));
  }

  kov::VersionInfo Version() {
    kov::VersionInfo v;
    while (!IsBegin()) {
      const Token& t = Next();
      if (t.text == "FILEVERSION") FourParts(&v.fixed.dwFileVersionMS, &v.fixed.dwFileVersionLS);
      else if (t.text == "PRODUCTVERSION") FourParts(&v.fixed.dwProductVersionMS, &v.fixed.dwProductVersionLS);
      else if (t.text == "FILEFLAGSMASK") v.fixed.dwFileFlagsMask = static_cast<DWORD>(Expr());
      else if (t.text == "FILEFLAGS") v.fixed.dwFileFlags = static_cast<DWORD>(Expr());
      else if (t.text == "FILEOS") v.fixed.dwFileOS = static_cast<DWORD>(Expr());
      else if (t.text == "FILETYPE") v.fixed.dwFileType = static_cast<DWORD>(Expr());
      else if (t.text == "FILESUBTYPE") v.fixed.dwFileSubtype = static_cast<DWORD>(Expr());
      else Fail("unknown version statement " + t.text);
    }
    ++m_pos;
    while (!IsEnd()) {
      if (!IsName("BLOCK")) Fail("BLOCK expected");
      ++m_pos;
      std::u16string block = Text();
      ExpectBegin();
      if (block == u"StringFileInfo") {
        while (!IsEnd()) {
          if (!IsName("BLOCK")) Fail("BLOCK expected");
          ++m_pos;
          std::u16string key = Text();
          ExpectBegin();
          std::vector<std::pair<std::u16string, std::u16string>> values;
          while (!IsEnd()) {
            if (!IsName("VALUE")) Fail("VALUE expected");
            ++m_pos;
            std::u16string name = Text();
            ExpectComma();
            values.emplace_back(name, Text());
          }
          ++m_pos;
          v.stringTables.emplace_back(key, std::move(values));
        }
      } else {
        while (!IsEnd()) {
          if (!IsName("VALUE")) Fail("VALUE expected");
          ++m_pos;
          Text();
          while (IsPunct(",")) {
            ++m_pos;
            WORD lang = static_cast<WORD>(Number());
            ExpectComma();
            v.translations.emplace_back(lang, static_cast<WORD>(Number()));
          }
        }
      }
      ++m_pos;
    }
    ++m_pos;
    return v;
  }

  Script& m_script;
  const std::vector<Token>& m_t;
  std::size_t m_pos = 0;
  std::vector<Resource> m_out;
  std::map<int, Block16> m_strings;
  std::string m_lastSymbol;
  std::vector<std::pair<int, std::string>> m_dialogNames;
};

std::string Literal(const std::u16string& s) {
  if (s.empty()) return "nullptr";
  std::string out = "u\"";
  char buf[16];
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out + "\"";
}

void Emit(const std::vector<Resource>& resources, const std::string& source, const std::string& symbol,
          std::ostream& out) {
  out << "// Generated by kovrc from " << source << "; do not edit.\n"
      << "#include \"platform/resources/resources.h\"\n\n";
  if (!symbol.empty()) out << "extern const int " << symbol << ";\nconst int " << symbol << " = 1;\n\n";
  out << "namespace {\n";
  for (std::size_t i = 0; i < resources.size(); ++i) {
    // A string literal, not a list of numbers: compilers read a literal
    // many times faster, which matters for the megabytes of the halftone
    // sample pictures. Every byte outside printable ASCII is a three-digit
    // octal escape, so a digit after it can never extend it. The array
    // holds one byte more than the data (the literal's terminator).
    out << "alignas(4) const unsigned char kData" << i << "[] =";
    const auto& d = resources[i].data;
    if (d.empty()) out << " \"\"";
    for (std::size_t k = 0; k < d.size(); ++k) {
      if (k % 64 == 0) out << "\n    \"";
      const unsigned char c = d[k];
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
        out << static_cast<char>(c);
      } else {
        const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                              static_cast<char>('0' + (c & 7))};
        out.write(octal, sizeof octal);
      }
      if (k % 64 == 63 || k + 1 == d.size()) out << '"';
    }
    out << ";\n";
  }
  out << "const kov::ResourceEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    out << "    {" << r.typeId << ", " << Literal(r.typeName) << ", " << r.nameId << ", "
        << Literal(r.nameName) << ", 0, kData" << i << ", " << r.data.size() << "},\n";
  }
  if (resources.empty()) out << "    {0, nullptr, 0, nullptr, 0, nullptr, 0},\n";
  out << "};\n"
      << "struct Registration {\n"
      << "  Registration() { kov::RegisterModuleResources(kEntries, kEntries, "
      << resources.size() << "); }\n"
      << "  ~Registration() { kov::UnregisterModuleResources(kEntries); }\n"
      // Before the module's other static objects, as a module's resources
      // are there before any of its code runs.
      << "};\n"
      << "Registration registration __attribute__((init_priority(200)));\n}  // namespace\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output, depfile, symbol;
  std::vector<std::string> includes;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) output = argv[++i];
    else if (a == "-d" && i + 1 < argc) depfile = argv[++i];
    else if (a == "-I" && i + 1 < argc) includes.push_back(argv[++i]);
    else if (a == "-s" && i + 1 < argc) symbol = argv[++i];
    else if (input.empty() && a[0] != '-') input = a;
    else {
      std::fprintf(stderr, "kovrc: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (input.empty() || output.empty()) {
    std::fprintf(stderr, "usage: kovrc SCRIPT.rc -o OUT.cpp [-d OUT.d] [-I DIR]...\n");
    return 2;
  }
  try {
    Script script(input, includes);
    script.Load();
    Compiler compiler(script);
    std::vector<Resource> resources = compiler.Run();
    std::ostringstream text;
    Emit(resources, input.substr(input.find_last_of('/') + 1), symbol, text);
    std::ofstream out(output, std::ios::binary);
    out << text.str();
    if (!out) throw std::runtime_error("cannot write " + output);
    if (!depfile.empty()) {
      std::ofstream dep(depfile);
      dep << output << ":";
      for (const std::string& d : script.dependencies) dep << " \\\n  " << d;
      dep << "\n";
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kovrc: %s: %s\n", input.c_str(), e.what());
    return 1;
  }
  return 0;
}
