#include "host/print/job.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "core/devmode/record_tables.h"
#include "host/print/model_names.h"
#include "host/print/pidx_names.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/gdi/rgb_rows.h"

namespace kovhost {
namespace {

// Largest page the host renders, in dots (keeps a mistyped size from asking
// for gigabytes).
constexpr int64_t kMaxPageDots = 200'000'000;

// Limits on a job file, so a hostile one is refused at once (see the README).
constexpr uint64_t kMaxJobFileBytes = 16u << 20;  // 16 MiB
constexpr size_t kMaxLineBytes = 1u << 20;        // 1 MiB a line
constexpr size_t kMaxPages = 9999;                 // [PageN] sections (N is 1 to 9999)
constexpr size_t kMaxKeysPerSection = 10000;
// An image is at most this large: the largest page at 24 bits a dot with
// its row padding and header.
constexpr uint64_t kMaxImageBytes = 640u << 20;  // 640 MiB
// Header and palette of a BMP are read from at most this much of its start.
constexpr size_t kMaxBmpHeadBytes = 64u << 10;

// Blocks up to this size come from the heap when it is kept warm.
constexpr int kWarmHeapLimit = 32 << 20;

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

long long ParseInteger(const std::string& text, long long lo, long long hi, const std::string& where) {
  std::string t = kov::TrimBlanks(text);
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(t.c_str(), &end, 10);
  if (!t.empty() && *end == '\0' && errno == ERANGE)
    throw JobError(where + ": '" + EchoValue(text) + "' is too large (" + std::to_string(lo) +
                   " to " + std::to_string(hi) + ")");
  if (t.empty() || *end != '\0')
    throw JobError(where + ": '" + EchoValue(text) + "' is not a whole number");
  if (v < lo || v > hi)
    throw JobError(where + ": " + EchoValue(t) + " is out of range (" + std::to_string(lo) + " to " +
                   std::to_string(hi) + ")");
  return v;
}

double ParseDecimal(const std::string& text, double lo, double hi, const std::string& where) {
  std::string t = kov::TrimBlanks(text);
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(t.c_str(), &end);
  if (!t.empty() && *end == '\0' && (errno == ERANGE || std::isinf(v)))
    throw JobError(where + ": '" + EchoValue(text) + "' is too large");
  if (t.empty() || *end != '\0' || !std::isfinite(v))
    throw JobError(where + ": '" + EchoValue(text) + "' is not a number");
  if (v < lo || v > hi)
    throw JobError(where + ": " + EchoValue(t) + " is out of range");
  return v;
}

struct IniEntry {
  std::string key;
  std::string value;
  int line = 0;
};
struct IniSection {
  std::string name;
  std::vector<IniEntry> entries;
};

// Sections and keys in file order; duplicates (without case) are errors.
// Linear in the size of the text: names are found through hash sets.
std::vector<IniSection> ParseIni(const std::string& text, const std::string& file) {
  std::vector<IniSection> sections;
  std::unordered_set<std::string> sectionNames;
  std::unordered_set<std::string> keyNames;  // of the current section
  size_t pages = 0;
  int line = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    ++line;
    const std::string at = file + ":" + std::to_string(line);
    if (end - pos > kMaxLineBytes)
      throw JobError(at + ": the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
    std::string raw = text.substr(pos, end - pos);
    pos = end + 1;
    if (line == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    std::string s = kov::TrimBlanks(raw);
    if (s.empty() || s[0] == ';' || s[0] == '#') continue;
    if (s[0] == '[') {
      if (s.back() != ']' || s.size() < 3)
        throw JobError(at + ": malformed section header '" + EchoValue(s) + "'");
      std::string name = kov::TrimBlanks(s.substr(1, s.size() - 2));
      if (!sectionNames.insert(kov::AsciiLower(name)).second)
        throw JobError(at + ": section [" + EchoValue(name) + "] appears twice");
      if (name.size() > 4 && EqualNoCase(name.substr(0, 4), "Page") && ++pages > kMaxPages)
        throw JobError(at + ": more than " + std::to_string(kMaxPages) + " [PageN] sections");
      sections.push_back({name, {}});
      keyNames.clear();
      continue;
    }
    size_t eq = s.find('=');
    if (eq == std::string::npos)
      throw JobError(at + ": expected key=value, found '" + EchoValue(s) + "'");
    if (sections.empty()) throw JobError(at + ": key outside of any section");
    IniEntry entry{kov::TrimBlanks(s.substr(0, eq)), kov::TrimBlanks(s.substr(eq + 1)), line};
    if (entry.key.empty()) throw JobError(at + ": empty key");
    if (!keyNames.insert(kov::AsciiLower(entry.key)).second)
      throw JobError(JobPlace(file, sections.back().name, EchoValue(entry.key)) + ": key appears twice");
    if (sections.back().entries.size() == kMaxKeysPerSection)
      throw JobError(JobPlace(file, sections.back().name, "") + ": more than " +
                     std::to_string(kMaxKeysPerSection) + " keys");
    sections.back().entries.push_back(entry);
  }
  return sections;
}

// "; did you mean 'A'?" with the names close to a mistyped one, or "".
std::string Suggesting(const std::string& typed, const std::vector<std::string>& names) {
  const std::string near = DidYouMean(ClosestNames(typed, names));
  return near.empty() ? near : "; " + near;
}

// The message on a key a section does not have.
std::string UnknownKey(const std::string& where, const std::string& key, const std::vector<std::string>& keys) {
  return where + ": unknown key" + Suggesting(key, keys);
}

// "x,y,height,face,text": the text is everything after the fourth comma.
TextRun ParseTextRun(const std::string& value, const std::string& where) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = value.find(',', start);
    if (comma == std::string::npos)
      throw JobError(where + ": expected x,y,height,face,text");
    parts.push_back(kov::TrimBlanks(value.substr(start, comma - start)));
    start = comma + 1;
  }
  TextRun run;
  run.x = static_cast<int32_t>(ParseInteger(parts[0], 0, 100000, where + " (x)"));
  run.y = static_cast<int32_t>(ParseInteger(parts[1], 0, 100000, where + " (y)"));
  run.height = static_cast<int32_t>(ParseInteger(parts[2], 1, 100000, where + " (height)"));
  if (parts[3].empty()) throw JobError(where + ": empty face name");
  run.face = kov::Utf8ToUtf16(parts[3]);
  run.text = kov::Utf8ToUtf16(value.substr(start));
  if (run.text.empty()) throw JobError(where + ": empty text");
  return run;
}

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// BMP compression values.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4,
                   kBiPng = 5, kBiAlphaBitfields = 6;

// A colour's gray, as everywhere in the host: (299 R + 587 G + 114 B) / 1000.
uint8_t Luminance(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint8_t>((r * 299 + g * 587 + b * 114) / 1000);
}

// The channel masks of a 32-bit dot; alpha 0: opaque.
struct ColorMasks {
  uint32_t red = 0, green = 0, blue = 0, alpha = 0;

  static bool EightBits(uint32_t mask) {
    if (mask == 0) return false;
    uint32_t low = mask >> std::countr_zero(mask);
    return low == 0xFF;
  }
  bool Valid() const {
    return EightBits(red) && EightBits(green) && EightBits(blue) &&
           (alpha == 0 || EightBits(alpha)) && ((red & green) | (red & blue) | (green & blue) |
                                                 (alpha & (red | green | blue))) == 0;
  }
  static uint32_t Channel(uint32_t dot, uint32_t mask) {
    return (dot & mask) >> std::countr_zero(mask);
  }
  // Red, green, blue of the dot over a white background.
  void ToRgbOnWhite(uint32_t dot, uint8_t* rgb) const {
    const uint32_t a = alpha ? Channel(dot, alpha) : 255;
    const uint32_t c[3] = {Channel(dot, red), Channel(dot, green), Channel(dot, blue)};
    for (int i = 0; i < 3; ++i)
      rgb[i] = static_cast<uint8_t>((c[i] * a + 255 * (255 - a) + 127) / 255);
  }
};


// Where a BMP's rows lie and how its palette maps to gray, from its headers;
// fileSize is the size of the whole file, head its first bytes (at least the
// headers and the palette, or the whole file).
struct BmpLayout {
  uint32_t offset = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool bottomUp = true;
  uint16_t bits = 0;
  uint64_t stride = 0;
  uint8_t gray[256] = {};
  // 32-bit images: the channel masks; for BI_RGB the fourth byte is alpha
  // only when some dot's is not 0 (LoadBmp looks).
  ColorMasks masks;
  bool alphaByteMayBeOpaque = false;
  // The depth the image has once loaded: 4-bit images become 8-bit gray,
  // 32-bit ones 24-bit colour.
  uint16_t LoadedBits() const { return bits == 32 ? 24 : bits == 4 ? 8 : bits; }
};

BmpLayout ReadBmpLayout(const kov::detail::FileBytes& head, uint64_t fileSize,
                        const std::function<JobError(const std::string&)>& bad) {
  BmpLayout l;
  if (head.size() < 54 || head[0] != 'B' || head[1] != 'M') throw bad("not a BMP file");
  l.offset = U32(&head[10]);
  uint32_t headerSize = U32(&head[14]);
  if (headerSize < 40 || uint64_t{14} + headerSize > fileSize) throw bad("bad header size");
  l.width = static_cast<int32_t>(U32(&head[18]));
  int32_t rawHeight = static_cast<int32_t>(U32(&head[22]));
  l.bits = U16(&head[28]);
  uint32_t compression = U32(&head[30]);
  uint32_t colorsUsed = U32(&head[46]);
  if (compression == kBiRle8 || compression == kBiRle4)
    throw bad(std::string(compression == kBiRle8 ? "RLE8" : "RLE4") +
              " compression is not supported; save the image uncompressed");
  if (compression == kBiJpeg || compression == kBiPng)
    throw bad(std::string(compression == kBiJpeg ? "JPEG" : "PNG") +
              " data inside a BMP is not supported; save the image as an uncompressed BMP");
  const bool bitfields = compression == kBiBitfields || compression == kBiAlphaBitfields;
  if (compression != kBiRgb && !bitfields)
    throw bad("compression " + std::to_string(compression) +
              " is not supported; save the image uncompressed");
  if (bitfields && l.bits != 32)
    throw bad(std::to_string(l.bits) +
              "-bit images with colour masks are not supported; save the image with 24 bits");
  if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 24 && l.bits != 32)
    throw bad(std::to_string(l.bits) +
              "-bit images are not supported (1, 4, 8, 24 and 32 bits are); save the image with "
              "24 bits");
  if (l.width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) throw bad("bad image size");
  l.bottomUp = rawHeight > 0;
  l.height = l.bottomUp ? rawHeight : -rawHeight;
  if (int64_t{l.width} * l.height > kMaxPageDots) throw bad("image too large");
  l.stride = (uint64_t{static_cast<uint32_t>(l.width)} * l.bits + 31) / 32 * 4;
  if (l.offset > fileSize || l.stride * static_cast<uint64_t>(l.height) > fileSize - l.offset)
    throw bad("pixel data is truncated");
  // Palette luminance for 1, 4 and 8-bit images.
  if (l.bits <= 8) {
    uint32_t entries = colorsUsed ? colorsUsed : (1u << l.bits);
    uint64_t paletteAt = uint64_t{14} + headerSize;
    if (entries > (1u << l.bits) || paletteAt + uint64_t{entries} * 4 > l.offset ||
        paletteAt + uint64_t{entries} * 4 > head.size())
      throw bad("bad palette");
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* q = &head[paletteAt + i * 4];  // blue, green, red, reserved
      l.gray[i] = Luminance(q[2], q[1], q[0]);
    }
  }
  // The colour masks of a 32-bit image: in the header from the version-4
  // header on, else the three (four) values after a 40-byte header.
  if (l.bits == 32 && bitfields) {
    uint64_t at = headerSize >= 52 ? 14 + 40 : uint64_t{14} + headerSize;
    bool alpha = compression == kBiAlphaBitfields || headerSize >= 56;
    if (at + (alpha ? 16 : 12) > l.offset || at + (alpha ? 16 : 12) > head.size())
      throw bad("the colour masks are missing");
    l.masks = {U32(&head[at]), U32(&head[at + 4]), U32(&head[at + 8]), alpha ? U32(&head[at + 12]) : 0};
    if (!l.masks.Valid())
      throw bad("the colour masks are not 8 contiguous bits each; save the image with 24 bits");
  } else if (l.bits == 32) {
    // BI_RGB: blue, green, red and a fourth byte that many programs use for
    // alpha.
    l.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    l.alphaByteMayBeOpaque = true;
  }
  return l;
}

}  // namespace

// The spooler's rule for local printer names, with '/' added: the name
// becomes a folder of the machine root.
void CheckPrinterName(const std::u16string& name, const std::string& where) {
  constexpr size_t kMaxPrinterName = 220;
  bool control = std::any_of(name.begin(), name.end(), [](char16_t c) { return c < 0x20 || c == 0x7f; });
  if (name.size() > kMaxPrinterName || control ||
      name.find_first_of(u",\\/!") != std::u16string::npos)
    throw JobError(where + ": a printer name may not hold ',', '\\', '/', '!' or control "
                           "characters and has at most 220 characters");
}

namespace {

// A driver's name is a name, never a path: it becomes the driver's registry
// key and the folder its logs go to.
void CheckDriverName(const std::u16string& name, const std::string& where) {
  const bool control = std::any_of(name.begin(), name.end(), [](char16_t c) { return c < 0x20 || c == 0x7f; });
  if (control || name.find_first_of(u"\\/") != std::u16string::npos)
    throw JobError(where + ": a driver name may not hold '\\', '/' or control characters");
}

}  // namespace

void ParseSettingKey(const std::string& key, const std::string& where, SettingOverride* out) {
  std::string name = key;
  out->index = 0;
  size_t open = key.find('[');
  if (open != std::string::npos) {
    if (key.back() != ']') throw JobError(where + ": malformed table index");
    name = kov::TrimBlanks(key.substr(0, open));
  }
  if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit)) {
    out->id = static_cast<int>(ParseInteger(name, 1, 99999, where));
  } else {
    out->id = PropertyIdByName(name);
    if (out->id == 0) {
      std::vector<std::string> names;
      for (const PidxName& entry : kPidxNames) names.push_back(entry.name);
      throw JobError(where + ": unknown property name '" + EchoValue(name) + "'" + Suggesting(name, names));
    }
  }
  if (open == std::string::npos) return;
  // A table's field takes the index of one of the table's records.
  const RecordTableOfId table = RecordTableOf(out->id);
  const std::string index = key.substr(open + 1, key.size() - open - 2);
  out->index = table.records > 0
                   ? static_cast<int>(ParseInteger(index, 0, table.records - 1,
                                                   where + " (the index of a record of the " + table.name + ")"))
                   : static_cast<int>(ParseInteger(index, 0, 1000, where + " (index)"));
}

int32_t JobContents::PaperWidthDots() const {
  return static_cast<int32_t>(std::lround(paperWidthMm * resolution / 25.4));
}
int32_t JobContents::PaperLengthDots() const {
  return static_cast<int32_t>(std::lround(paperLengthMm * resolution / 25.4));
}

namespace {
bool g_warmHeap = false;
}  // namespace

void KeepHeapWarm() {
  mallopt(M_MMAP_THRESHOLD, kWarmHeapLimit);  // glibc's largest; bigger blocks are mapped alone
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  g_warmHeap = true;
}

void PrefaultHeap(uint64_t bytes) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  if (!g_warmHeap || bytes < 4 * page) return;
  bytes = std::min<uint64_t>(bytes, kWarmHeapLimit - (1u << 20));
  char* block = static_cast<char*>(std::malloc(bytes));
  if (block == nullptr) return;
  uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  uintptr_t last = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  // Huge pages where the block holds whole ones: on this kind of virtual
  // machine the first touch of each page from the program costs some
  // microseconds even when the kernel made it present (a 600-dpi colour
  // page is 6,300 small pages, about 100 ms; 13 huge ones). A kernel that
  // offers none keeps small pages.
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t hugeFirst = (first + kHuge - 1) & ~(kHuge - 1), hugeLast = last & ~(kHuge - 1);
  if (hugeLast > hugeFirst)
    madvise(reinterpret_cast<void*>(hugeFirst), hugeLast - hugeFirst, MADV_HUGEPAGE);
  // A kernel without MADV_POPULATE_WRITE refuses it: the pages then fault in
  // on first touch as usual.
  madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
  std::free(block);
}

std::string EchoValue(const std::string& value) {
  constexpr size_t kShown = 80;
  size_t chars = 0, at = 0;
  while (at < value.size() && chars < kShown) {
    ++at;
    while (at < value.size() && (static_cast<unsigned char>(value[at]) & 0xC0) == 0x80) ++at;
    ++chars;
  }
  if (at == value.size()) return value;
  return value.substr(0, at) + "... (" + std::to_string(value.size()) + " bytes)";
}

int PropertyIdByName(const std::string& name) {
  for (const PidxName& entry : kPidxNames)
    if (name == entry.name) return entry.id;
  return 0;
}

SourceImage ReadBmpHeader(const std::string& path, const std::string& where) {
  kov::detail::FileBytes head;
  uint64_t fileSize = 0;
  std::string failure = kov::detail::ReadRegularFile(path, kMaxImageBytes, kMaxBmpHeadBytes, &head, &fileSize);
  if (!failure.empty())
    throw JobError(where + ": cannot open image '" + EchoValue(path) + "': " + failure);
  auto bad = [&](const std::string& why) {
    return JobError(where + ": image '" + EchoValue(path) + "': " + why);
  };
  BmpLayout l = ReadBmpLayout(head, fileSize, bad);
  SourceImage image;
  image.path = path;
  image.width = l.width;
  image.height = l.height;
  image.bitCount = l.LoadedBits();
  return image;
}

namespace {

// The image's rows stay in the file's buffer where they are.
void KeepFileRows(uint32_t offset, uint64_t stride, bool bottomUp, kov::detail::FileBytes file,
                  SourceImage* image) {
  image->firstRow = offset + (bottomUp ? stride * static_cast<uint64_t>(image->height - 1) : 0);
  image->rowStep = bottomUp ? -static_cast<int64_t>(stride) : static_cast<int64_t>(stride);
  image->pixels = std::move(file);
}

}  // namespace

SourceImage LoadBmp(const std::string& path, const std::string& where) {
  kov::detail::FileBytes file;
  uint64_t fileSize = 0;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) <= kMaxImageBytes)
    PrefaultHeap(static_cast<uint64_t>(st.st_size));
  std::string failure = kov::detail::ReadRegularFile(path, kMaxImageBytes, 0, &file, &fileSize);
  if (!failure.empty())
    throw JobError(where + ": cannot open image '" + EchoValue(path) + "': " + failure);
  auto bad = [&](const std::string& why) {
    return JobError(where + ": image '" + EchoValue(path) + "': " + why);
  };
  BmpLayout l = ReadBmpLayout(file, file.size(), bad);
  const uint32_t offset = l.offset;
  const int32_t width = l.width, height = l.height;
  const uint16_t bits = l.bits;
  const bool bottomUp = l.bottomUp;
  const uint64_t stride = l.stride;
  const uint8_t* gray = l.gray;
  if (l.alphaByteMayBeOpaque) {
    // An image whose fourth bytes are all 0 is opaque.
    bool anyAlpha = false;
    for (int32_t y = 0; y < height && !anyAlpha; ++y) {
      const uint8_t* row = &file[offset + stride * static_cast<uint64_t>(y)];
      for (int32_t x = 0; x < width && !anyAlpha; ++x) anyAlpha = row[x * 4 + 3] != 0;
    }
    if (!anyAlpha) l.masks.alpha = 0;
  }
  SourceImage image;
  image.path = path;
  image.width = width;
  image.height = height;
  image.bitCount = l.LoadedBits();
  const size_t rowBytes = image.RowBytes();
  if (bits == 1) {
    // The file's rows are kept where they are, each mapped in place: a set
    // bit is white when palette entry 1 is light; entry 0 light flips them;
    // both light or both dark give a flat row.
    const bool white0 = gray[0] >= 128, white1 = gray[1] >= 128;
    const uint8_t tail = width % 8 ? static_cast<uint8_t>(0xFF >> (width % 8)) : 0;
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = &file[offset + stride * static_cast<uint64_t>(y)];
      if (white0 == white1)
        std::memset(row, white1 ? 0xFF : 0x00, rowBytes);
      else if (!white1)
        for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
      row[rowBytes - 1] |= tail;
    }
    KeepFileRows(offset, stride, bottomUp, std::move(file), &image);
    return image;
  }
  if (bits == 24) {
    // The file's rows too, each turned from blue-green-red in place.
    for (int32_t y = 0; y < height; ++y)
      kov::SwapRedBlueRow(&file[offset + stride * static_cast<uint64_t>(y)],
                          &file[offset + stride * static_cast<uint64_t>(y)], static_cast<size_t>(width));
    KeepFileRows(offset, stride, bottomUp, std::move(file), &image);
    return image;
  }
  PrefaultHeap(uint64_t{rowBytes} * static_cast<uint64_t>(height));
  image.pixels.resize(rowBytes * static_cast<size_t>(height));
  image.rowStep = static_cast<int64_t>(rowBytes);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = &file[offset + stride * static_cast<uint64_t>(bottomUp ? height - 1 - y : y)];
    uint8_t* out = &image.pixels[static_cast<size_t>(y) * rowBytes];
    if (bits == 32) {
      for (int32_t x = 0; x < width; ++x) l.masks.ToRgbOnWhite(U32(&row[x * 4]), &out[x * 3]);
    } else if (bits == 4) {
      for (int32_t x = 0; x < width; ++x)
        out[x] = gray[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F];
    } else {
      for (int32_t x = 0; x < width; ++x) out[x] = gray[row[x]];
    }
  }
  return image;
}

namespace {

// The dots of the band an image covers, [x0, x1) and [y0, y1), and the first
// image column used.
struct Covered {
  int64_t x0, x1, y0, y1;
  size_t sx0;
  size_t Count() const { return static_cast<size_t>(x1 - x0); }
};

bool CoveredPart(const PageContents& page, const SourceImage& img, int32_t width, int32_t height,
                 Covered* c) {
  c->x0 = std::max<int64_t>(page.imageX, 0);
  c->x1 = std::min<int64_t>(int64_t{page.imageX} + img.width, width);
  c->y0 = std::max<int64_t>(page.imageY, 0);
  c->y1 = std::min<int64_t>(int64_t{page.imageY} + img.height, height);
  c->sx0 = static_cast<size_t>(c->x0 - page.imageX);
  return c->x0 < c->x1 && c->y0 < c->y1;
}

// A 1-bit image dot: white when its bit is set.
uint8_t MonoDot(const uint8_t* src, size_t i) {
  return static_cast<uint8_t>((src[i >> 3] >> (7 - (i & 7))) & 1 ? 255 : 0);
}

// Unidrv's own rendering of a gray or colour image row into a 1-bit band
// row: black below half gray.
void PlaceRowOnMonoBand(const SourceImage& img, const uint8_t* src, const Covered& c, uint8_t* row) {
  for (size_t i = 0; i < c.Count(); ++i) {
    const size_t sx = c.sx0 + i;
    const uint8_t g = img.bitCount == 8 ? src[sx]
                                        : Luminance(src[sx * 3], src[sx * 3 + 1], src[sx * 3 + 2]);
    if (g < 128) {
      const size_t x = static_cast<size_t>(c.x0) + i;
      row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    }
  }
}

// A 1-bit image row onto a 1-bit band row: dot x of the band is bit
// (x - imageX) of the image row. The row is read through a copy with a white
// byte on either side (padded: RowBytes() + 2 bytes), so each band byte is
// one 16-bit window of it shifted into place; only the covered dots change,
// and only to black.
void PlaceMonoRow(const SourceImage& img, const uint8_t* src, const Covered& c, int32_t imageX,
                  uint8_t* padded, uint8_t* row) {
  std::memcpy(&padded[1], src, img.RowBytes());
  const int64_t first = c.x0 / 8, last = (c.x1 - 1) / 8;
  // Image bit of band byte b's first dot, +8 for the pad: b * 8 + delta.
  const int64_t delta = 8 - int64_t{imageX};
  // Band byte b takes the copy's bytes b + lead and the next, shifted; both
  // lie within the copy for every b from first to last.
  const unsigned shift = static_cast<unsigned>(delta & 7);
  const int64_t lead = delta >> 3;  // rounds down
  const uint8_t* in = padded;
  auto dotsAt = [&](int64_t b) {
    return static_cast<uint8_t>((in[b + lead] << shift) | (in[b + lead + 1] >> (8 - shift)));
  };
  auto edge = [&](int64_t b) {
    int64_t lo = std::max(c.x0, b * 8), hi = std::min(c.x1, b * 8 + 8);
    uint8_t mask = static_cast<uint8_t>((0xFF >> (lo - b * 8)) & (0xFF << (b * 8 + 8 - hi)));
    row[b] &= static_cast<uint8_t>(dotsAt(b) | ~mask);
  };
  edge(first);
  if (shift == 0) {
    for (int64_t b = first + 1; b < last; ++b) row[b] &= in[b + lead];
  } else {
    for (int64_t b = first + 1; b < last; ++b) row[b] &= dotsAt(b);
  }
  if (last != first) edge(last);
}

void PlaceRowOnGrayBand(const SourceImage& img, const uint8_t* src, const Covered& c, uint8_t* row) {
  uint8_t* out = &row[c.x0];
  if (img.bitCount == 8) {
    std::memcpy(out, &src[c.sx0], c.Count());
  } else if (img.bitCount == 24) {
    for (size_t i = 0; i < c.Count(); ++i) {
      const uint8_t* rgb = &src[(c.sx0 + i) * 3];
      out[i] = Luminance(rgb[0], rgb[1], rgb[2]);
    }
  } else {
    for (size_t i = 0; i < c.Count(); ++i) out[i] = MonoDot(src, c.sx0 + i);
  }
}

void PlaceRowOnColorBand(const SourceImage& img, const uint8_t* src, const Covered& c, uint8_t* row) {
  uint8_t* out = &row[c.x0 * 3];
  if (img.bitCount == 24) {
    std::memcpy(out, &src[c.sx0 * 3], c.Count() * 3);
    return;
  }
  for (size_t i = 0; i < c.Count(); ++i)
    out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] =
        img.bitCount == 1 ? MonoDot(src, c.sx0 + i) : src[c.sx0 + i];
}

BandImage WhiteBand(int32_t width, int32_t height, uint16_t bitCount) {
  BandImage band;
  band.width = width;
  band.height = height;
  band.bitCount = bitCount;
  band.bits.assign(band.RowsBytes() + BandImage::kHeaderRoom, 0xFF);
  return band;
}

// Whether the image's rows are the band's rows as they lie in its buffer:
// a 24-bit image covering a 24-bit band exactly, rows of the band's stride,
// the buffer large enough for the rows and the room past them.
bool RowsAreTheBand(const PageContents& page, const SourceImage& img, int32_t width, int32_t height,
                    uint16_t bitCount) {
  if (!page.hasImage || img.pixels.empty() || bitCount != 24 || img.bitCount != 24 ||
      page.imageX != 0 || page.imageY != 0 || img.width != width || img.height != height)
    return false;
  const uint64_t stride = (static_cast<uint64_t>(width) * 24 + 31) / 32 * 4;
  const uint64_t step = img.rowStep < 0 ? uint64_t(-img.rowStep) : uint64_t(img.rowStep);
  if (step != stride) return false;
  const uint64_t start = img.rowStep < 0 ? img.firstRow - stride * uint64_t(height - 1) : img.firstRow;
  return img.pixels.size() >= stride * uint64_t(height) + BandImage::kHeaderRoom &&
         start + stride * uint64_t(height) <= img.pixels.size();
}

// The band made of the image's own buffer: its rows moved to the start, put
// top row first, their padding white.
BandImage BandOfImageRows(SourceImage* img) {
  BandImage band;
  band.width = img->width;
  band.height = img->height;
  band.bitCount = 24;
  const size_t stride = band.Stride(), rows = static_cast<size_t>(img->height);
  const size_t start =
      img->rowStep < 0 ? img->firstRow - stride * (rows - 1) : img->firstRow;
  band.bits = std::move(img->pixels);
  img->pixels.clear();
  uint8_t* at = band.bits.data();
  std::memmove(at, at + start, stride * rows);
  if (img->rowStep < 0)
    for (size_t y = 0; y < rows / 2; ++y)
      std::swap_ranges(at + y * stride, at + (y + 1) * stride, at + (rows - 1 - y) * stride);
  const size_t used = static_cast<size_t>(img->width) * 3;
  if (used < stride)
    for (size_t y = 0; y < rows; ++y) std::memset(at + y * stride + used, 0xFF, stride - used);
  band.bits.resize(stride * rows + BandImage::kHeaderRoom);
  std::memset(at + stride * rows, 0xFF, BandImage::kHeaderRoom);
  return band;
}

}  // namespace

BandImage MakeBand(const PageContents& page, int32_t width, int32_t height, uint16_t bitCount) {
  return MakeBand(page, page.image, width, height, bitCount);
}

BandImage MakeBand(const PageContents& page, const SourceImage& img, int32_t width, int32_t height,
                   uint16_t bitCount) {
  BandImage band = WhiteBand(width, height, bitCount);
  // An image whose pixels were not loaded (headers only) draws nothing.
  Covered c{};
  if (!page.hasImage || img.pixels.empty() || !CoveredPart(page, img, width, height, &c)) return band;
  const uint32_t stride = band.Stride();
  std::vector<uint8_t> padded;
  if (band.bitCount == 1 && img.bitCount == 1) padded.assign(img.RowBytes() + 2, 0xFF);
  for (int64_t y = c.y0; y < c.y1; ++y) {
    uint8_t* row = &band.bits[static_cast<size_t>(y) * stride];
    const uint8_t* src = img.Row(static_cast<int32_t>(y - page.imageY));
    if (band.bitCount == 1 && img.bitCount == 1)
      PlaceMonoRow(img, src, c, page.imageX, padded.data(), row);
    else if (band.bitCount == 1)
      PlaceRowOnMonoBand(img, src, c, row);
    else if (band.bitCount == 8)
      PlaceRowOnGrayBand(img, src, c, row);
    else
      PlaceRowOnColorBand(img, src, c, row);
  }
  return band;
}

BandImage MakeBandTakingImage(const PageContents& page, SourceImage* img, int32_t width,
                              int32_t height, uint16_t bitCount) {
  if (RowsAreTheBand(page, *img, width, height, bitCount)) return BandOfImageRows(img);
  return MakeBand(page, *img, width, height, bitCount);
}

namespace {

// Where a section's entry lies, for messages.
struct SectionPlace {
  const std::string& file;
  const std::string& section;
  std::string operator()(const IniEntry& e) const { return JobPlace(file, section, e.key); }
};

void ReadPrinterSection(const IniSection& section, const SectionPlace& where, JobContents* job,
                        bool* haveDriver) {
  for (const IniEntry& e : section.entries) {
    if (e.value.empty()) throw JobError(where(e) + ": empty value");
    if (EqualNoCase(e.key, "Name")) {
      job->printerName = kov::Utf8ToUtf16(e.value);
      CheckPrinterName(job->printerName, where(e));
    }
    else if (EqualNoCase(e.key, "Driver")) { job->model = kov::Utf8ToUtf16(e.value); *haveDriver = true; }
    else if (EqualNoCase(e.key, "DriverName")) {
      job->driverName = kov::Utf8ToUtf16(e.value);
      CheckDriverName(job->driverName, where(e));
    }
    else if (EqualNoCase(e.key, "Port")) job->portName = kov::Utf8ToUtf16(e.value);
    else throw JobError(UnknownKey(where(e), e.key, {"Name", "Driver", "DriverName", "Port"}));
  }
}

void ReadDocumentSection(const IniSection& section, const SectionPlace& where, JobContents* job) {
  for (const IniEntry& e : section.entries) {
    if (EqualNoCase(e.key, "Resolution"))
      job->resolution = static_cast<int>(ParseInteger(e.value, 100, 1200, where(e))), job->resolutionGiven = true;
    else if (EqualNoCase(e.key, "Orientation")) {
      if (EqualNoCase(e.value, "portrait")) job->orientation = 1;
      else if (EqualNoCase(e.value, "landscape")) job->orientation = 2;
      else throw JobError(where(e) + ": '" + EchoValue(e.value) + "' is neither portrait nor landscape");
    } else if (EqualNoCase(e.key, "Copies"))
      job->copies = static_cast<int>(ParseInteger(e.value, 1, 32767, where(e))), job->copiesGiven = true;
    else if (EqualNoCase(e.key, "PaperWidthMm"))
      job->paperWidthMm = ParseDecimal(e.value, 1.0, 3000.0, where(e)), job->paperGiven = true;
    else if (EqualNoCase(e.key, "PaperLengthMm"))
      job->paperLengthMm = ParseDecimal(e.value, 1.0, 3000.0, where(e)), job->paperGiven = true;
    else if (EqualNoCase(e.key, "Name"))
      job->documentName = kov::Utf8ToUtf16(e.value);
    else
      throw JobError(UnknownKey(where(e), e.key,
                                {"Resolution", "Orientation", "Copies", "PaperWidthMm", "PaperLengthMm", "Name"}));
  }
}

void ReadSettingsSection(const IniSection& section, const SectionPlace& where, JobContents* job) {
  for (const IniEntry& e : section.entries) {
    SettingOverride s;
    ParseSettingKey(e.key, where(e), &s);
    s.key = e.key;
    s.value = e.value;
    job->settings.push_back(s);
  }
}

void ReadGpdSection(const IniSection& section, const SectionPlace& where, JobContents* job) {
  for (const IniEntry& e : section.entries) {
    static const char* const kFeatures[] = {"ColorMode", "Halftone", "SpotOption", "Orientation"};
    const char* feature = nullptr;
    for (const char* f : kFeatures)
      if (EqualNoCase(e.key, f)) feature = f;
    if (feature == nullptr)
      throw JobError(UnknownKey(where(e), e.key, {std::begin(kFeatures), std::end(kFeatures)}));
    job->gpdOptions[feature] = static_cast<int>(ParseInteger(e.value, 1, 99, where(e)));
  }
}

PageContents ReadPageSection(const IniSection& section, const SectionPlace& where,
                             const std::string& baseDir) {
  PageContents page;
  page.number = static_cast<int>(ParseInteger(section.name.substr(4), 1, 9999,
                                              JobPlace(where.file, section.name, "")));
  for (const IniEntry& e : section.entries) {
    if (EqualNoCase(e.key, "Image")) {
      if (e.value.empty()) throw JobError(where(e) + ": empty value");
      std::filesystem::path p(e.value);
      if (p.is_relative() && !baseDir.empty()) p = std::filesystem::path(baseDir) / p;
      // Only the headers now: the pixels are loaded when the page prints.
      page.image = ReadBmpHeader(p.string(), where(e));
      page.imageWhere = where(e);
      page.hasImage = true;
    } else if (EqualNoCase(e.key, "ImageX")) {
      page.imageX = static_cast<int32_t>(ParseInteger(e.value, -100000, 100000, where(e)));
    } else if (EqualNoCase(e.key, "ImageY")) {
      page.imageY = static_cast<int32_t>(ParseInteger(e.value, -100000, 100000, where(e)));
    } else if (e.key.size() > 4 && EqualNoCase(e.key.substr(0, 4), "Text")) {
      ParseInteger(e.key.substr(4), 1, 9999, where(e) + " (key number)");
      TextRun run = ParseTextRun(e.value, where(e));
      run.key = e.key;
      page.texts.push_back(run);
    } else {
      throw JobError(UnknownKey(where(e), e.key, {"Image", "ImageX", "ImageY", "Text1"}));
    }
  }
  return page;
}

// The page's dots at the job's resolution: at least one each way, at most
// kMaxPageDots in all.
void CheckPageDots(const JobContents& job) {
  int64_t dots = int64_t{job.PaperWidthDots()} * job.PaperLengthDots();
  if (dots > kMaxPageDots || job.PaperWidthDots() < 1 || job.PaperLengthDots() < 1)
    throw JobError(JobPlace(job.file, "Document", "") + ": the page is too large or too small at this resolution");
}

// After the sections: the driver's name, the page's size, the pages in
// order and each number once, and a blank page for a job without one.
void FinishJob(const std::string& file, bool haveDriver, ModelSource source, JobContents* job) {
  if (!haveDriver && source == ModelSource::kJob)
    throw JobError(JobPlace(file, "Printer", "Driver") + ": missing (the model name; kovprint --models lists them)");
  if (job->driverName.empty()) job->driverName = job->model;
  CheckPageDots(*job);
  std::vector<PageContents>& pages = job->pages;
  std::sort(pages.begin(), pages.end(),
            [](const PageContents& a, const PageContents& b) { return a.number < b.number; });
  for (size_t i = 1; i < pages.size(); ++i)
    if (pages[i].number == pages[i - 1].number)
      throw JobError(JobPlace(file, "Page" + std::to_string(pages[i].number), "") +
                     ": page number appears twice");
  if (pages.empty()) {
    PageContents blank;
    blank.number = 1;
    pages.push_back(blank);
    job->warnings.push_back(file + ": no [PageN] section; one blank label printed");
  }
}

}  // namespace

std::string ResolutionRefusal(int64_t dpi, int modelDpi, const std::u16string& model) {
  if (dpi == modelDpi) return {};
  return std::to_string(modelDpi) + ", the resolution of the model " + kov::Utf16ToUtf8(model);
}

void TakePrinterResolution(JobContents* job, int printerResolution) {
  if (job->resolutionGiven && !ResolutionRefusal(job->resolution, printerResolution, job->model).empty())
    throw JobError(JobPlace(job->file, "Document", "Resolution") + ": " + std::to_string(job->resolution) +
                   " dpi is not the resolution of the model " + kov::Utf16ToUtf8(job->model) + ", " +
                   std::to_string(printerResolution) + " dpi (name that or none)");
  job->resolution = printerResolution;
  CheckPageDots(*job);
}

JobContents ParseJobText(const std::string& text, const std::string& file, const std::string& baseDir,
                     ModelSource source) {
  JobContents job;
  job.file = file;
  bool haveDriver = false;
  for (const IniSection& section : ParseIni(text, file)) {
    const std::string& sec = section.name;
    const SectionPlace where{file, sec};
    if (EqualNoCase(sec, "Printer"))
      ReadPrinterSection(section, where, &job, &haveDriver);
    else if (EqualNoCase(sec, "Document"))
      ReadDocumentSection(section, where, &job);
    else if (EqualNoCase(sec, "Settings"))
      ReadSettingsSection(section, where, &job);
    else if (EqualNoCase(sec, "GPD"))
      ReadGpdSection(section, where, &job);
    else if (sec.size() > 4 && EqualNoCase(sec.substr(0, 4), "Page"))
      job.pages.push_back(ReadPageSection(section, where, baseDir));
    else
      throw JobError(JobPlace(file, sec, "") + ": unknown section" +
                     Suggesting(sec, {"Printer", "Document", "Settings", "GPD", "Page1"}));
  }
  FinishJob(file, haveDriver, source, &job);
  return job;
}

std::string DecodeJobText(const std::string& bytes, const std::string& file) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const bool little = bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE;
  const bool big = bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF;
  if (little || big) {
    if (bytes.size() % 2 != 0) throw JobError(file + ": UTF-16 text with an odd number of bytes");
    std::u16string units;
    units.reserve(bytes.size() / 2 - 1);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(little ? at(i) | at(i + 1) << 8 : at(i) << 8 | at(i + 1)));
    if (units.find(u'\0') != std::u16string::npos)
      throw JobError(file + ": the job file holds a NUL character");
    return kov::Utf16ToUtf8(units);
  }
  size_t nul = bytes.find('\0');
  if (nul != std::string::npos) {
    // Every other byte 0 in the first line: UTF-16 that lost its mark.
    bool wide = bytes.size() >= 4 && (at(0) == 0 || at(1) == 0) && (at(2) == 0 || at(3) == 0);
    throw JobError(file + (wide ? ": the job file looks like UTF-16 without a byte-order mark; save "
                                  "it as UTF-8, or as UTF-16 with a byte-order mark"
                                : ": the job file holds a NUL byte at offset " + std::to_string(nul) +
                                      " (a job file is UTF-8 or UTF-16 text)"));
  }
  return bytes;
}

std::string JobPlace(const std::string& file, const std::string& section, const std::string& key) {
  std::string w = file + ": [" + EchoValue(section) + "]";
  if (!key.empty()) w += " " + EchoValue(key);
  return w;
}

JobContents ParseJobFile(const std::string& path, ModelSource source) {
  std::string bytes;
  uint64_t size = 0;
  std::string failure = kov::detail::ReadRegularFile(path, kMaxJobFileBytes, 0, &bytes, &size);
  if (!failure.empty()) throw JobError(path + ": cannot open the job file: " + failure);
  std::string base = std::filesystem::path(path).parent_path().string();
  return ParseJobText(DecodeJobText(bytes, path), path, base, source);
}

}  // namespace kovhost
