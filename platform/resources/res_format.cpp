// Writers and checked readers of the binary resource forms (see res_format.h).
#include "platform/resources/res_format.h"

#include <cstring>

namespace kov {
namespace {

// Predefined control classes and their atoms. ClassNameOfAtom and AtomOfClassName both scan this
// table, so any atom or name missing here counts as a custom class (empty name, atom 0).
constexpr struct {
  WORD atom;
  const char16_t* name;
} kClassAtoms[] = {
    {0x80, u"Button"}, {0x81, u"Edit"}, {0x82, u"Static"},
    {0x83, u"ListBox"}, {0x84, u"ScrollBar"}, {0x85, u"ComboBox"},
};

// Appends little-endian fields to a growing byte vector. The writers below build each resource in
// one pass, and SetWord patches a length that was written earlier.
class Writer {
 public:
  std::vector<BYTE> bytes;
  // Low byte first: 0x1234 becomes 0x34, 0x12.
  void Word(WORD v) {
    bytes.push_back(static_cast<BYTE>(v));
    bytes.push_back(static_cast<BYTE>(v >> 8));
  }
  void Dword(DWORD v) {
    Word(static_cast<WORD>(v));
    Word(static_cast<WORD>(v >> 16));
  }
  // Writes one WORD per UTF-16 unit, then a zero WORD. An empty string therefore writes only the
  // terminator, which a name-or-ordinal field reads as "none".
  void Text(const std::u16string& s) {
    for (char16_t c : s) Word(c);
    Word(0);
  }
  // Pads with zero bytes to a multiple of 4, counted from the first byte of the vector. Alignment
  // is therefore relative to the start of the resource, not to memory.
  void Align4() {
    while (bytes.size() % 4) bytes.push_back(0);
  }
  // Overwrites two bytes that were already written, so at + 1 must be below size.
  void SetWord(std::size_t at, WORD v) {
    bytes[at] = static_cast<BYTE>(v);
    bytes[at + 1] = static_cast<BYTE>(v >> 8);
  }
};

// A cursor over a buffer the caller owns. Every read checks the remaining size before it touches a
// byte, and returns false when the field does not fit; a false result should end the parse.
class Reader {
 public:
  Reader(const void* data, std::size_t size) : m_p(static_cast<const BYTE*>(data)), m_size(size) {}
  bool Word(WORD* v) {
    // A field that would end past size fails, so a trailing odd byte is never read as half of a
    // WORD.
    if (m_pos + 2 > m_size) return false;
    *v = static_cast<WORD>(m_p[m_pos] | (m_p[m_pos + 1] << 8));
    m_pos += 2;
    return true;
  }
  bool Short(SHORT* v) {
    WORD w;
    if (!Word(&w)) return false;
    *v = static_cast<SHORT>(w);
    return true;
  }
  bool Dword(DWORD* v) {
    WORD lo, hi;
    if (!Word(&lo) || !Word(&hi)) return false;
    *v = lo | (static_cast<DWORD>(hi) << 16);
    return true;
  }
  bool Byte(BYTE* v) {
    if (m_pos + 1 > m_size) return false;
    *v = m_p[m_pos++];
    return true;
  }
  // Reads units up to and including a zero unit. A text with no terminator before the end fails
  // instead of returning a partial string.
  bool Text(std::u16string* s) {
    s->clear();
    for (;;) {
      WORD c;
      if (!Word(&c)) return false;
      if (c == 0) return true;
      s->push_back(static_cast<char16_t>(c));
    }
  }
  // A name or ordinal field: 0 (none), 0xFFFF + ordinal, or a text.
  bool NameOrOrdinal(std::u16string* s, WORD* ordinal, bool* isOrdinal) {
    WORD first;
    if (!Word(&first)) return false;
    *isOrdinal = false;
    if (first == 0xFFFF) {
      *isOrdinal = true;
      return Word(ordinal);
    }
    // The first unit of a text was already consumed as first, so it is put back before Text reads
    // the rest: "OK\0" gives first 'O' and rest "K".
    s->clear();
    if (first == 0) return true;
    s->push_back(static_cast<char16_t>(first));
    std::u16string rest;
    if (!Text(&rest)) return false;
    *s += rest;
    return true;
  }
  bool Align4() {
    // Rounds up to the next multiple of 4: position 10 becomes 12, and 12 stays 12. It fails when
    // the padding would run past size.
    std::size_t aligned = (m_pos + 3) & ~static_cast<std::size_t>(3);
    if (aligned > m_size) return false;
    m_pos = aligned;
    return true;
  }
  bool Bytes(std::vector<BYTE>* out, std::size_t n) {
    // Compares n with the remaining count rather than m_pos + n, which cannot wrap. m_pos never
    // exceeds m_size, because every advance is checked first.
    if (n > m_size - m_pos) return false;
    out->assign(m_p + m_pos, m_p + m_pos + n);
    m_pos += n;
    return true;
  }
  bool AtEnd() const { return m_pos >= m_size; }

 private:
  const BYTE* m_p;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

// Only the text form is written. An empty name yields the single zero WORD that means no menu or
// class.
void WriteNameOrOrdinal(Writer& w, const std::u16string& name) {
  if (name.empty()) {
    w.Word(0);
  } else {
    w.Text(name);
  }
}

}  // namespace

std::u16string ClassNameOfAtom(WORD atom) {
  for (const auto& row : kClassAtoms)
    if (row.atom == atom) return row.name;
  return {};
}

// Compares with ASCII-only case folding (A–Z shifted by 32), so "button" and "BUTTON" both give
// 0x80; any other character must match exactly. Returns 0 when no row matches, which
// WriteDialogTemplate takes as "write className as text".
WORD AtomOfClassName(const std::u16string& name) {
  for (const auto& row : kClassAtoms) {
    std::u16string n = row.name;
    if (n.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < n.size() && same; ++i) {
      char16_t a = n[i], b = name[i];
      if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
      if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
      same = a == b;
    }
    if (same) return row.atom;
  }
  return 0;
}

std::vector<BYTE> WriteDialogTemplate(const DialogTemplate& d) {
  Writer w;
  // ParseDialogTemplate rejects any header other than exactly these two words.
  w.Word(1);
  w.Word(0xFFFF);
  w.Dword(d.helpId);
  w.Dword(d.exStyle);
  w.Dword(d.style);
  // The item count is cut to 16 bits, and the reader loops over this stored count.
  w.Word(static_cast<WORD>(d.items.size()));
  w.Word(static_cast<WORD>(d.x));
  w.Word(static_cast<WORD>(d.y));
  w.Word(static_cast<WORD>(d.cx));
  w.Word(static_cast<WORD>(d.cy));
  WriteNameOrOrdinal(w, d.menu);
  WriteNameOrOrdinal(w, d.className);
  w.Text(d.title);
  // The font block is present only with this style bit. ParseDialogTemplate tests the same bit, so
  // the style and the font data must agree.
  if (d.style & 0x40) {  // DS_SETFONT
    w.Word(d.pointSize);
    w.Word(d.weight);
    w.bytes.push_back(d.italic);
    w.bytes.push_back(d.charset);
    w.Text(d.face);
  }
  for (const DialogItemTemplate& it : d.items) {
    // Each item starts on a 4-byte boundary counted from the template's start. The reader applies
    // the same Align4 before each item.
    w.Align4();
    w.Dword(it.helpId);
    w.Dword(it.exStyle);
    w.Dword(it.style);
    w.Word(static_cast<WORD>(it.x));
    w.Word(static_cast<WORD>(it.y));
    w.Word(static_cast<WORD>(it.cx));
    w.Word(static_cast<WORD>(it.cy));
    w.Dword(it.id);
    // A nonzero classAtom selects the 0xFFFF + atom form; otherwise className is written as text.
    if (it.classAtom != 0) {
      w.Word(0xFFFF);
      w.Word(it.classAtom);
    } else {
      w.Text(it.className);
    }
    if (it.titleIsOrdinal) {
      w.Word(0xFFFF);
      w.Word(it.titleOrdinal);
    } else {
      w.Text(it.title);
    }
    // The extra count is in bytes, and those bytes follow directly, with no padding.
    w.Word(static_cast<WORD>(it.extra.size()));
    w.bytes.insert(w.bytes.end(), it.extra.begin(), it.extra.end());
  }
  return w.bytes;
}

// Fills a local template and assigns *out only after every field has parsed, so *out is untouched
// when this returns false.
bool ParseDialogTemplate(const void* data, std::size_t size, DialogTemplate* out) {
  Reader r(data, size);
  DialogTemplate d;
  WORD version, signature, count;
  WORD ordinal;
  bool isOrdinal;
  if (!r.Word(&version) || !r.Word(&signature) || version != 1 || signature != 0xFFFF) return false;
  if (!r.Dword(&d.helpId) || !r.Dword(&d.exStyle) || !r.Dword(&d.style) || !r.Word(&count) ||
      !r.Short(&d.x) || !r.Short(&d.y) || !r.Short(&d.cx) || !r.Short(&d.cy))
    return false;
  if (!r.NameOrOrdinal(&d.menu, &ordinal, &isOrdinal)) return false;
  // Menu and class given as ordinals are consumed here, but only their text forms are kept.
  if (!r.NameOrOrdinal(&d.className, &ordinal, &isOrdinal)) return false;
  if (!r.Text(&d.title)) return false;
  if (d.style & 0x40) {
    if (!r.Word(&d.pointSize) || !r.Word(&d.weight) || !r.Byte(&d.italic) || !r.Byte(&d.charset) ||
        !r.Text(&d.face))
      return false;
  }
  for (WORD i = 0; i < count; ++i) {
    DialogItemTemplate it;
    if (!r.Align4()) return false;
    if (!r.Dword(&it.helpId) || !r.Dword(&it.exStyle) || !r.Dword(&it.style) || !r.Short(&it.x) ||
        !r.Short(&it.y) || !r.Short(&it.cx) || !r.Short(&it.cy) || !r.Dword(&it.id))
      return false;
    if (!r.NameOrOrdinal(&it.className, &it.classAtom, &isOrdinal)) return false;
    // NameOrOrdinal stores the ordinal only in the 0xFFFF form. Clearing classAtom otherwise keeps
    // the writer's rule that 0 means className applies.
    if (!isOrdinal) it.classAtom = 0;
    if (!r.NameOrOrdinal(&it.title, &it.titleOrdinal, &it.titleIsOrdinal)) return false;
    WORD extraCount;
    if (!r.Word(&extraCount)) return false;
    if (extraCount != 0) {
      if (!r.Bytes(&it.extra, extraCount)) return false;
    }
    d.items.push_back(std::move(it));
  }
  *out = std::move(d);
  return true;
}

// Each of the 16 slots is a length WORD followed by that many units, with no terminator. An empty
// slot is one zero WORD, so an all-empty block is 32 bytes, and "Hi" in one slot adds 4.
std::vector<BYTE> WriteStringBlock(const std::u16string (&strings)[16]) {
  Writer w;
  for (const std::u16string& s : strings) {
    w.Word(static_cast<WORD>(s.size()));
    for (char16_t c : s) w.Word(c);
  }
  return w.bytes;
}

namespace {
// Sets the popup and end bits itself instead of taking them from flags. Popup items get 0x10 and
// no id, and only the last item of each level gets 0x80, which tells ParseMenuItems where the
// level stops. A popup's children follow its text and are written recursively.
void WriteMenuItems(Writer& w, const std::vector<MenuItemTemplate>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuItemTemplate& it = items[i];
    WORD flags = it.flags;
    if (it.popup) flags |= 0x10;
    if (i + 1 == items.size()) flags |= 0x80;
    w.Word(flags);
    if (!it.popup) w.Word(it.id);
    w.Text(it.text);
    if (it.popup) WriteMenuItems(w, it.children);
  }
}

// Reads one level until an item carries the end bit, and recurses into popups. Depth above 16
// fails, so nested input cannot recurse without bound; running out of bytes before an end bit also
// fails.
bool ParseMenuItems(Reader& r, std::vector<MenuItemTemplate>* out, int depth) {
  if (depth > 16) return false;
  for (;;) {
    MenuItemTemplate it;
    WORD flags;
    if (!r.Word(&flags)) return false;
    it.popup = (flags & 0x10) != 0;
    // The popup and end bits are stripped so the flags round-trip through WriteMenuItems, which
    // sets them again.
    it.flags = static_cast<WORD>(flags & ~0x90);
    if (!it.popup && !r.Word(&it.id)) return false;
    if (!r.Text(&it.text)) return false;
    if (it.popup && !ParseMenuItems(r, &it.children, depth + 1)) return false;
    out->push_back(std::move(it));
    if (flags & 0x80) return true;
  }
}
}  // namespace

std::vector<BYTE> WriteMenuTemplate(const std::vector<MenuItemTemplate>& items) {
  Writer w;
  w.Word(0);  // version
  w.Word(0);  // header size
  WriteMenuItems(w, items);
  return w.bytes;
}

bool ParseMenuTemplate(const void* data, std::size_t size, std::vector<MenuItemTemplate>* out) {
  Reader r(data, size);
  WORD version, header;
  if (!r.Word(&version) || !r.Word(&header) || version != 0 || header != 0) return false;
  // out is cleared only after the header check; on a later failure it keeps the items parsed so
  // far.
  out->clear();
  return ParseMenuItems(r, out, 0);
}

namespace {
// Opens a block; the caller fills value and children and closes it.
std::size_t OpenBlock(Writer& w, const std::u16string& key, WORD valueLength, WORD type) {
  // Aligning before start is recorded makes every block begin on a 4-byte boundary. The key is
  // then padded as well, so the value also starts aligned.
  w.Align4();
  std::size_t start = w.bytes.size();
  // Length placeholder, patched by CloseBlock once the value and the children are written.
  w.Word(0);
  w.Word(valueLength);
  w.Word(type);
  w.Text(key);
  w.Align4();
  return start;
}
void CloseBlock(Writer& w, std::size_t start) {
  // The length runs from the block's start to the current end. It covers the value and every
  // closed child, but not padding added later by the next OpenBlock.
  w.SetWord(start, static_cast<WORD>(w.bytes.size() - start));
}
}  // namespace

std::vector<BYTE> WriteVersionResource(const VersionInfo& info) {
  Writer w;
  // The root's value length is the 52-byte fixed structure, written as 13 DWORDs in declaration
  // order.
  std::size_t root = OpenBlock(w, u"VS_VERSION_INFO", sizeof(VS_FIXEDFILEINFO), 0);
  const DWORD* fixed = reinterpret_cast<const DWORD*>(&info.fixed);
  for (std::size_t i = 0; i < sizeof(VS_FIXEDFILEINFO) / 4; ++i) w.Dword(fixed[i]);
  if (!info.stringTables.empty()) {
    std::size_t sfi = OpenBlock(w, u"StringFileInfo", 0, 1);
    for (const auto& table : info.stringTables) {
      std::size_t tb = OpenBlock(w, table.first, 0, 1);
      for (const auto& kv : table.second) {
        // For a text value, the value length counts UTF-16 units including the terminator: "1.0"
        // gives 4.
        std::size_t s = OpenBlock(w, kv.first, static_cast<WORD>(kv.second.size() + 1), 1);
        w.Text(kv.second);
        CloseBlock(w, s);
      }
      CloseBlock(w, tb);
    }
    CloseBlock(w, sfi);
  }
  if (!info.translations.empty()) {
    std::size_t vfi = OpenBlock(w, u"VarFileInfo", 0, 1);
    std::size_t var =
        OpenBlock(w, u"Translation", static_cast<WORD>(info.translations.size() * 4), 0);
    for (const auto& t : info.translations) {
      w.Word(t.first);
      w.Word(t.second);
    }
    CloseBlock(w, var);
    CloseBlock(w, vfi);
  }
  // Closed last, so its length covers every nested block.
  CloseBlock(w, root);
  return w.bytes;
}

}  // namespace kov
