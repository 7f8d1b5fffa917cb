/*
 * Reads job files into a JobSpec and renders page images into bands. DecodeJobText turns the raw
 * bytes (UTF-8, or UTF-16 with a byte-order mark) into UTF-8 text. ParseIni splits that text into
 * sections of trimmed key=value entries and refuses duplicates. ParseJobText then maps the
 * [Printer], [Document], [Settings], [GPD] and [PageN] sections onto the spec, loading each page's
 * BMP through LoadBmp into gray, 1-bit or RGB rows. MakeBand later paints a page's image into a
 * white band of 1, 8 or 24 bits. Every refusal is a JobError whose text names the file, section
 * and key; KeepHeapWarm must run before PrefaultHeap does anything.
 */
#include "host/job.h"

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
#include <sstream>

#include "platform/base/strings.h"

namespace kovhost {
namespace {

// One entry of the name-to-id table that PropertyIdByName searches.
struct PidxName {
  const char* name;
  int id;
};
// Generated from core/property/pidx.h at build time.
constexpr PidxName kPidxNames[] = {
#include "pidx_names.inc"
};

// Largest page the host renders, in dots (keeps a mistyped size from asking
// for gigabytes).
constexpr int64_t kMaxPageDots = 200'000'000;

// Blocks up to this size come from the heap when it is kept warm.
constexpr int kWarmHeapLimit = 32 << 20;

// Builds the place prefix of an error message; an empty key leaves the key out. Example:
// Where("job.ini", "Page1", "Image") gives "job.ini: [Page1] Image".
std::string Where(const std::string& file, const std::string& section, const std::string& key) {
  std::string w = file + ": [" + section + "]";
  if (!key.empty()) w += " " + key;
  return w;
}

// Strips spaces, tabs, CR and LF from both ends. A string made only of these gives an empty
// string, because find_first_not_of answers npos.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Compares byte by byte through tolower on unsigned char, so the sizes must match first; only
// single-byte letters fold.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The whole trimmed text must be one base-10 number, with an optional sign. The empty check is
// needed because strtoll on "" returns 0 with end at the terminator. ERANGE refuses values beyond
// long long, and lo and hi are inclusive. Example: " 42 " with 1..99 gives 42; "4x" is not a whole
// number.
long long ParseInteger(const std::string& text, long long lo, long long hi, const std::string& where) {
  std::string t = Trim(text);
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(t.c_str(), &end, 10);
  if (t.empty() || *end != '\0' || errno == ERANGE)
    throw JobError(where + ": '" + text + "' is not a whole number");
  if (v < lo || v > hi)
    throw JobError(where + ": " + t + " is out of range (" + std::to_string(lo) + " to " +
                   std::to_string(hi) + ")");
  return v;
}

// Like ParseInteger, but strtod also accepts "inf", "nan" and hex forms, which isfinite and the
// range check turn away. ERANGE also refuses underflow, so "1e-400" is not a number here.
double ParseDecimal(const std::string& text, double lo, double hi, const std::string& where) {
  std::string t = Trim(text);
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(t.c_str(), &end);
  if (t.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
    throw JobError(where + ": '" + text + "' is not a number");
  if (v < lo || v > hi)
    throw JobError(where + ": " + t + " is out of range");
  return v;
}

// A trimmed key and value, with the 1-based line they came from.
struct IniEntry {
  std::string key;
  std::string value;
  int line = 0;
};
// A section's trimmed name and its entries in file order.
struct IniSection {
  std::string name;
  std::vector<IniEntry> entries;
};

// Reads the text line by line. A UTF-8 byte-order mark is dropped from the first line only. After
// trimming, blank lines and lines starting with ';' or '#' are skipped. Section names and keys are
// unique without regard to case within their scope. The value is everything after the first '=',
// so it may itself hold '='.
std::vector<IniSection> ParseIni(const std::string& text, const std::string& file) {
  std::vector<IniSection> sections;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    if (line == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    std::string s = Trim(raw);
    if (s.empty() || s[0] == ';' || s[0] == '#') continue;
    if (s[0] == '[') {
      // "[" and "[]" are refused, but "[ ]" passes and gives an empty name, which ParseJobText
      // then reports as an unknown section.
      if (s.back() != ']' || s.size() < 3)
        throw JobError(file + ":" + std::to_string(line) + ": malformed section header '" + s + "'");
      std::string name = Trim(s.substr(1, s.size() - 2));
      for (const IniSection& other : sections)
        if (EqualNoCase(other.name, name))
          throw JobError(file + ":" + std::to_string(line) + ": section [" + name +
                         "] appears twice");
      sections.push_back({name, {}});
      continue;
    }
    size_t eq = s.find('=');
    if (eq == std::string::npos)
      throw JobError(file + ":" + std::to_string(line) + ": expected key=value, found '" + s + "'");
    if (sections.empty())
      throw JobError(file + ":" + std::to_string(line) + ": key outside of any section");
    IniEntry entry{Trim(s.substr(0, eq)), Trim(s.substr(eq + 1)), line};
    if (entry.key.empty()) throw JobError(file + ":" + std::to_string(line) + ": empty key");
    for (const IniEntry& other : sections.back().entries)
      if (EqualNoCase(other.key, entry.key))
        throw JobError(Where(file, sections.back().name, entry.key) + ": key appears twice");
    sections.back().entries.push_back(entry);
  }
  return sections;
}

// "PIDX_name", "PIDX_name[3]", "2000" or "2000[3]".
void ParseSettingKey(const std::string& key, const std::string& where, SettingOverride* out) {
  // Splits an optional trailing "[n]" index from the key. Example: "PIDX_x [3]" gives name
  // "PIDX_x" and index 3, while "a[]" fails because the empty index is not a number.
  std::string name = key;
  out->index = 0;
  size_t open = key.find('[');
  if (open != std::string::npos) {
    if (key.back() != ']') throw JobError(where + ": malformed table index");
    out->index = static_cast<int>(
        ParseInteger(key.substr(open + 1, key.size() - open - 2), 0, 1000, where + " (index)"));
    name = Trim(key.substr(0, open));
  }
  // An all-digit name is taken as the id itself (1 to 99999); any other name must be in the table,
  // where 0 means not found.
  if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit)) {
    out->id = static_cast<int>(ParseInteger(name, 1, 99999, where));
  } else {
    out->id = PropertyIdByName(name);
    if (out->id == 0) throw JobError(where + ": unknown property name '" + name + "'");
  }
}

// "x,y,height,face,text": the text is everything after the fourth comma.
TextRun ParseTextRun(const std::string& value, const std::string& where) {
  // Takes four comma-separated fields, and then the rest of the value as the text, which may hold
  // commas. Example: "10,20,24,Arial,Hello, world" gives x 10, y 20, height 24, face "Arial" and
  // text "Hello, world".
  std::vector<std::string> parts;
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = value.find(',', start);
    if (comma == std::string::npos)
      throw JobError(where + ": expected x,y,height,face,text");
    parts.push_back(Trim(value.substr(start, comma - start)));
    start = comma + 1;
  }
  TextRun run;
  run.x = static_cast<int32_t>(ParseInteger(parts[0], 0, 100000, where + " (x)"));
  run.y = static_cast<int32_t>(ParseInteger(parts[1], 0, 100000, where + " (y)"));
  run.height = static_cast<int32_t>(ParseInteger(parts[2], 1, 100000, where + " (height)"));
  if (parts[3].empty()) throw JobError(where + ": empty face name");
  run.face = kov::Utf8ToUtf16(parts[3]);
  // The text is not trimmed, apart from the trim ParseIni applied to the end of the whole value.
  run.text = kov::Utf8ToUtf16(value.substr(start));
  if (run.text.empty()) throw JobError(where + ": empty text");
  return run;
}

// Little-endian reads; the caller makes sure 4 (or 2) bytes exist. p[3] is widened before the
// 24-bit shift so that the top byte never shifts into int's sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// BMP compression values.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4,
                   kBiPng = 5, kBiAlphaBitfields = 6;

// A colour's gray, as everywhere in the host: (299 R + 587 G + 114 B) / 1000.
uint8_t Luminance(uint32_t r, uint32_t g, uint32_t b) {
  // The weights sum to 1000, so white (255, 255, 255) stays 255 and the result always fits a byte.
  // Example: pure red gives 76245 / 1000 = 76.
  return static_cast<uint8_t>((r * 299 + g * 587 + b * 114) / 1000);
}

// The channel masks of a 32-bit dot; alpha 0: opaque.
struct ColorMasks {
  // An alpha of 0 means no alpha channel: ToRgbOnWhite then treats every dot as fully opaque.
  uint32_t red = 0, green = 0, blue = 0, alpha = 0;

  // The mask shifted down to its lowest set bit must be exactly 0xFF, that is eight contiguous
  // bits. Example: 0x1FE00 passes, 0xF0F0 fails. Zero is refused first because countr_zero(0) is
  // 32, and a 32-bit shift by 32 is undefined.
  static bool EightBits(uint32_t mask) {
    if (mask == 0) return false;
    uint32_t low = mask >> std::countr_zero(mask);
    return low == 0xFF;
  }
  // Each colour channel has 8 contiguous bits, alpha is absent or 8 bits, and no two masks share a
  // bit.
  bool Valid() const {
    return EightBits(red) && EightBits(green) && EightBits(blue) &&
           (alpha == 0 || EightBits(alpha)) && ((red & green) | (red & blue) | (green & blue) |
                                                 (alpha & (red | green | blue))) == 0;
  }
  // Yields 0..255 for a mask that passed Valid.
  static uint32_t Channel(uint32_t dot, uint32_t mask) {
    return (dot & mask) >> std::countr_zero(mask);
  }
  // Red, green, blue of the dot over a white background.
  void ToRgbOnWhite(uint32_t dot, uint8_t* rgb) const {
    // Blends the channel over white with rounding: (c·a + 255·(255−a) + 127) / 255. Example: c 0
    // with a 128 gives 32512 / 255 = 127, a 0 gives 255, and a 255 gives c.
    const uint32_t a = alpha ? Channel(dot, alpha) : 255;
    const uint32_t c[3] = {Channel(dot, red), Channel(dot, green), Channel(dot, blue)};
    for (int i = 0; i < 3; ++i)
      rgb[i] = static_cast<uint8_t>((c[i] * a + 255 * (255 - a) + 127) / 255);
  }
};

// The whole file in one read where its size is known; false when it cannot be
// opened.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  // A read error ends the growth loop just as the end of file does, and the bytes read so far are
  // kept. A non-regular file starts from a size of 0 and grows from there.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  struct stat st {};
  size_t size = 0;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<size_t>(st.st_size);
  out->resize(size + 1);  // one more byte notices a file that grew
  // A 100-byte file fills 100 of the 101 bytes, so the loop is skipped and the buffer is cut back
  // to 100.
  size_t got = std::fread(out->data(), 1, out->size(), f);
  while (got == out->size()) {
    out->resize(out->size() * 2 + 4096);
    got += std::fread(out->data() + got, 1, out->size() - got, f);
  }
  out->resize(got);
  std::fclose(f);
  return true;
}

// The spooler's rule for local printer names, with '/' added: the name
// becomes a folder of the machine root.
void CheckPrinterName(const std::u16string& name, const std::string& where) {
  // An empty name passes this check; ParseJobText refuses empty [Printer] values before it gets
  // here. The length counts UTF-16 units.
  constexpr size_t kMaxPrinterName = 220;
  bool control = std::any_of(name.begin(), name.end(), [](char16_t c) { return c < 0x20; });
  if (name.size() > kMaxPrinterName || control ||
      name.find_first_of(u",\\/!") != std::u16string::npos)
    throw JobError(where + ": a printer name may not hold ',', '\\', '/', '!' or control "
                           "characters and has at most 220 characters");
}

}  // namespace

// Millimetres to dots, rounded half away from zero. Example: 10 mm at 203 dpi is 2030 / 25.4 =
// 79.92, which gives 80.
int32_t JobSpec::PaperWidthDots() const {
  return static_cast<int32_t>(std::lround(paperWidthMm * resolution / 25.4));
}
// Example: 8 mm at 203 dpi is 63.94, which gives 64.
int32_t JobSpec::PaperLengthDots() const {
  return static_cast<int32_t>(std::lround(paperLengthMm * resolution / 25.4));
}

namespace {
// Set only by KeepHeapWarm; PrefaultHeap does nothing until then.
bool g_warmHeap = false;
}  // namespace

// With trimming effectively off, memory freed at the top of the heap is never handed back to the
// kernel. Blocks of up to 32 MiB come from that heap and reuse pages that were already faulted in.
void KeepHeapWarm() {
  mallopt(M_MMAP_THRESHOLD, kWarmHeapLimit);  // glibc's largest; bigger blocks are mapped alone
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  g_warmHeap = true;
}

// Mallocs a block as large as the coming buffer, faults its whole pages in, then frees it. With
// trimming off, those pages stay in the heap for the caller's next allocation. The cap of 1 MiB
// below the threshold keeps the block on the heap rather than in its own mapping. Requests under
// four pages are skipped.
void PrefaultHeap(uint64_t bytes) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  if (!g_warmHeap || bytes < 4 * page) return;
  bytes = std::min<uint64_t>(bytes, kWarmHeapLimit - (1u << 20));
  char* block = static_cast<char*>(std::malloc(bytes));
  if (block == nullptr) return;
  // Only the whole pages inside the block are populated. Example with 4 KiB pages, a block at
  // 0x1010 of 0x5000 bytes: first 0x2000, last 0x6000, so four pages.
  uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  uintptr_t last = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  // A kernel without MADV_POPULATE_WRITE refuses it: the pages then fault in
  // on first touch as usual.
  madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
  std::free(block);
}

// A linear, case-sensitive search; 0 means the name is unknown.
int PropertyIdByName(const std::string& name) {
  for (const PidxName& entry : kPidxNames)
    if (name == entry.name) return entry.id;
  return 0;
}

SourceImage LoadBmp(const std::string& path, const std::string& where) {
  // Prefaults for the read buffer when the size is known; a failed size query only skips this
  // step.
  std::error_code sizeError;
  uintmax_t fileSize = std::filesystem::file_size(path, sizeError);
  if (!sizeError) PrefaultHeap(fileSize);
  std::vector<uint8_t> file;
  if (!ReadWholeFile(path, &file)) throw JobError(where + ": cannot open image '" + path + "'");
  auto bad = [&](const std::string& why) {
    return JobError(where + ": image '" + path + "': " + why);
  };
  // 54 bytes are the 14-byte file header plus the smallest, 40-byte, info header.
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') throw bad("not a BMP file");
  // Fields at their BMP offsets: pixel data offset, info header size, width, signed height
  // (negative for top-down), bit count, compression and colours used.
  uint32_t offset = U32(&file[10]);
  uint32_t headerSize = U32(&file[14]);
  // The sum is done in 64 bits, so that a huge header size cannot wrap past the file-size check.
  if (headerSize < 40 || uint64_t{14} + headerSize > file.size()) throw bad("bad header size");
  int32_t width = static_cast<int32_t>(U32(&file[18]));
  int32_t rawHeight = static_cast<int32_t>(U32(&file[22]));
  uint16_t bits = U16(&file[28]);
  uint32_t compression = U32(&file[30]);
  uint32_t colorsUsed = U32(&file[46]);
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
  if (bitfields && bits != 32)
    throw bad(std::to_string(bits) +
              "-bit images with colour masks are not supported; save the image with 24 bits");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    throw bad(std::to_string(bits) +
              "-bit images are not supported (1, 4, 8, 24 and 32 bits are); save the image with "
              "24 bits");
  // INT32_MIN is refused because its negation does not fit an int32_t.
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) throw bad("bad image size");
  bool bottomUp = rawHeight > 0;
  int32_t height = bottomUp ? rawHeight : -rawHeight;
  if (int64_t{width} * height > kMaxPageDots) throw bad("image too large");
  // Rows are padded to 4 bytes. Example: width 10 at 24 bits gives (240 + 31) / 32 × 4 = 32 bytes;
  // at 1 bit it gives 4.
  uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4;
  // Checking offset first keeps file.size() − offset from wrapping, and the 64-bit product keeps
  // stride × height from overflowing.
  if (offset > file.size() || stride * static_cast<uint64_t>(height) > file.size() - offset)
    throw bad("pixel data is truncated");
  // Palette luminance for 1, 4 and 8-bit images.
  uint8_t gray[256] = {};
  if (bits <= 8) {
    // The palette lies between the headers and the pixel data, 4 bytes per entry, with at most
    // 2^bits entries. Entries past colorsUsed keep gray 0, so dots that use them read as black.
    uint32_t entries = colorsUsed ? colorsUsed : (1u << bits);
    uint64_t paletteAt = uint64_t{14} + headerSize;
    if (entries > (1u << bits) || paletteAt + uint64_t{entries} * 4 > offset)
      throw bad("bad palette");
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* q = &file[paletteAt + i * 4];  // blue, green, red, reserved
      gray[i] = Luminance(q[2], q[1], q[0]);
    }
  }
  // The colour masks of a 32-bit image: in the header from the version-4
  // header on, else the three (four) values after a 40-byte header.
  ColorMasks masks;
  if (bits == 32) {
    if (bitfields) {
      // Headers of 52 bytes or more hold the masks at their byte 40 (file offset 54); shorter
      // headers are followed by them. An alpha mask is read for ALPHABITFIELDS or for headers of
      // 56 bytes or more.
      uint64_t at = headerSize >= 52 ? 14 + 40 : uint64_t{14} + headerSize;
      bool alpha = compression == kBiAlphaBitfields || headerSize >= 56;
      if (at + (alpha ? 16 : 12) > offset) throw bad("the colour masks are missing");
      masks = {U32(&file[at]), U32(&file[at + 4]), U32(&file[at + 8]), alpha ? U32(&file[at + 12]) : 0};
      if (!masks.Valid())
        throw bad("the colour masks are not 8 contiguous bits each; save the image with 24 bits");
    } else {
      // BI_RGB: blue, green, red and a fourth byte that many programs use
      // for alpha; an image whose fourth bytes are all 0 is opaque.
      masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
      bool anyAlpha = false;
      // Stops at the first nonzero fourth byte. If none is found, alpha is cleared: an alpha of 0
      // on every dot would otherwise blend each one to white.
      for (int32_t y = 0; y < height && !anyAlpha; ++y) {
        const uint8_t* row = &file[offset + stride * static_cast<uint64_t>(y)];
        for (int32_t x = 0; x < width; ++x)
          if (row[x * 4 + 3] != 0) { anyAlpha = true; break; }
      }
      if (!anyAlpha) masks.alpha = 0;
    }
  }
  SourceImage image;
  image.path = path;
  image.width = width;
  image.height = height;
  // 32-bit input becomes 24-bit RGB and 4-bit input becomes 8-bit gray; 1, 8 and 24 bits stay as
  // they are.
  image.bitCount = bits == 32 ? 24 : bits == 4 ? 8 : bits;
  const size_t rowBytes = image.RowBytes();
  if (bits == 1) {
    // The file's rows are kept where they are, each mapped in place: a set
    // bit is white when palette entry 1 is light; entry 0 light flips them;
    // both light or both dark give a flat row.
    const bool white0 = gray[0] >= 128, white1 = gray[1] >= 128;
    // The unused low bits of the last byte that holds dots are set, so padding reads as white.
    // Example: width 10 gives 0xFF >> 2 = 0x3F.
    const uint8_t tail = width % 8 ? static_cast<uint8_t>(0xFF >> (width % 8)) : 0;
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = &file[offset + stride * static_cast<uint64_t>(y)];
      if (white0 == white1)
        std::memset(row, white1 ? 0xFF : 0x00, rowBytes);
      else if (!white1)
        for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
      row[rowBytes - 1] |= tail;
    }
    // The file buffer becomes the pixels. A bottom-up file starts at its last stored row and steps
    // back. Example: offset 62, stride 4, height 3 gives firstRow 70 and rowStep −4.
    image.firstRow = offset + (bottomUp ? stride * static_cast<uint64_t>(height - 1) : 0);
    image.rowStep = bottomUp ? -static_cast<int64_t>(stride) : static_cast<int64_t>(stride);
    image.pixels = std::move(file);
    return image;
  }
  // Prefaults for the converted buffer, which is allocated on the next line.
  PrefaultHeap(uint64_t{rowBytes} * static_cast<uint64_t>(height));
  image.pixels.resize(rowBytes * static_cast<size_t>(height));
  image.rowStep = static_cast<int64_t>(rowBytes);
  for (int32_t y = 0; y < height; ++y) {
    // Output row y is stored row height−1−y when the file is bottom-up.
    const uint8_t* row = &file[offset + stride * static_cast<uint64_t>(bottomUp ? height - 1 - y : y)];
    uint8_t* out = &image.pixels[static_cast<size_t>(y) * rowBytes];
    if (bits == 24) {
      for (int32_t x = 0; x < width; ++x) {
        // BMP stores blue, green, red; the output is red, green, blue.
        out[x * 3 + 0] = row[x * 3 + 2];
        out[x * 3 + 1] = row[x * 3 + 1];
        out[x * 3 + 2] = row[x * 3 + 0];
      }
    } else if (bits == 32) {
      for (int32_t x = 0; x < width; ++x) masks.ToRgbOnWhite(U32(&row[x * 4]), &out[x * 3]);
    } else if (bits == 4) {
      // The high nibble holds the first dot. Example: byte 0x3A gives palette entries 3 and then
      // 10.
      for (int32_t x = 0; x < width; ++x)
        out[x] = gray[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F];
    } else {
      for (int32_t x = 0; x < width; ++x) out[x] = gray[row[x]];
    }
  }
  return image;
}

// The band starts all white and only the part the image covers is painted. Without an image, or
// when the image lies wholly outside the band, the band stays blank.
BandImage MakeBand(const PageSpec& page, int32_t width, int32_t height, uint16_t bitCount) {
  BandImage band;
  band.width = width;
  band.height = height;
  band.bitCount = bitCount;
  uint32_t stride = band.Stride();
  band.bits.assign(static_cast<size_t>(stride) * height, 0xFF);  // white
  if (!page.hasImage) return band;
  const SourceImage& img = page.image;
  // The dots of the band the image covers, [x0, x1) and [y0, y1).
  const int64_t x0 = std::max<int64_t>(page.imageX, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{page.imageX} + img.width, width);
  const int64_t y0 = std::max<int64_t>(page.imageY, 0);
  const int64_t y1 = std::min<int64_t>(int64_t{page.imageY} + img.height, height);
  if (x0 >= x1 || y0 >= y1) return band;
  const size_t rowBytes = img.RowBytes();
  const size_t sx0 = static_cast<size_t>(x0 - page.imageX);  // first image column used
  const size_t count = static_cast<size_t>(x1 - x0);
  std::vector<uint8_t> padded;
  // Used only by the 1-bit to 1-bit path: the row plus one white byte on either side.
  if (band.bitCount == 1) padded.assign(rowBytes + 2, 0xFF);
  // A 1-bit image dot: white when its bit is set.
  auto monoDot = [](const uint8_t* src, size_t i) {
    // Bits are read most significant first: dot i is bit 7 − i%8 of byte i/8.
    return static_cast<uint8_t>((src[i >> 3] >> (7 - (i & 7))) & 1 ? 255 : 0);
  };
  for (int64_t y = y0; y < y1; ++y) {
    uint8_t* row = &band.bits[static_cast<size_t>(y) * stride];
    const uint8_t* src = img.Row(static_cast<int32_t>(y - page.imageY));
    // Only bits are cleared, so the band's white ground shows wherever gray is 128 or above.
    if (band.bitCount == 1 && img.bitCount != 1) {
      // Unidrv's own rendering of a gray or colour image into a 1-bit band:
      // black below half gray.
      for (size_t i = 0; i < count; ++i) {
        const size_t sx = sx0 + i;
        const uint8_t g = img.bitCount == 8 ? src[sx]
                                            : Luminance(src[sx * 3], src[sx * 3 + 1], src[sx * 3 + 2]);
        if (g < 128) {
          const size_t x = static_cast<size_t>(x0) + i;
          row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
        }
      }
    } else if (band.bitCount == 8) {
      uint8_t* out = &row[x0];
      if (img.bitCount == 8) {
        std::memcpy(out, &src[sx0], count);
      } else if (img.bitCount == 24) {
        for (size_t i = 0; i < count; ++i) {
          const uint8_t* c = &src[(sx0 + i) * 3];
          out[i] = Luminance(c[0], c[1], c[2]);
        }
      } else {
        for (size_t i = 0; i < count; ++i) out[i] = monoDot(src, sx0 + i);
      }
    } else if (band.bitCount == 24 && img.bitCount == 1) {
      uint8_t* out = &row[x0 * 3];
      for (size_t i = 0; i < count; ++i) out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = monoDot(src, sx0 + i);
    } else if (band.bitCount == 1) {
      // Dot x of the band is bit (x - imageX) of the image row. The row is
      // read through a copy with a white byte on either side, so each band
      // byte is one 16-bit window of it shifted into place; only the covered
      // dots change, and only to black.
      std::memcpy(&padded[1], src, rowBytes);
      // The band bytes that hold the first and the last covered dot.
      const int64_t first = x0 / 8, last = (x1 - 1) / 8;
      // Image bit of band byte b's first dot, +8 for the pad: b * 8 + delta.
      const int64_t delta = 8 - int64_t{page.imageX};
      // Band byte b takes the copy's bytes b + lead and the next, shifted;
      // both lie within the copy for every b from first to last.
      const unsigned shift = static_cast<unsigned>(delta & 7);
      // An arithmetic shift, so that lead can go negative. Example: imageX 10 gives delta −2,
      // shift 6 and lead −1. Band byte 1 then takes copy byte 0, which is the white pad, and copy
      // byte 1.
      const int64_t lead = delta >> 3;  // rounds down
      const uint8_t* in = padded.data();
      // Example: imageX 3 gives shift 5 and lead 0, so band byte b is in[b] << 5 | in[b+1] >> 3,
      // which are image bits 8b−3 to 8b+4.
      auto dotsAt = [&](int64_t b) {
        return static_cast<uint8_t>((in[b + lead] << shift) | (in[b + lead + 1] >> (8 - shift)));
      };
      auto edge = [&](int64_t b) {
        int64_t lo = std::max(x0, b * 8), hi = std::min(x1, b * 8 + 8);
        // Selects the covered dots lo..hi−1 of byte b. Example: b 1, x0 10, x1 20 gives (0xFF >>
        // 2) & 0xFF = 0x3F. Dots outside the mask are ANDed with 1 and keep their value.
        uint8_t mask = static_cast<uint8_t>((0xFF >> (lo - b * 8)) & (0xFF << (b * 8 + 8 - hi)));
        row[b] &= static_cast<uint8_t>(dotsAt(b) | ~mask);
      };
      edge(first);
      // When aligned, each inner band byte is simply one copy byte.
      if (shift == 0) {
        for (int64_t b = first + 1; b < last; ++b) row[b] &= in[b + lead];
      } else {
        for (int64_t b = first + 1; b < last; ++b) row[b] &= dotsAt(b);
      }
      // When the covered dots fit in one byte, the single edge call has already masked both ends.
      if (last != first) edge(last);
    } else if (img.bitCount == 24) {
      std::memcpy(&row[x0 * 3], &src[sx0 * 3], count * 3);
    } else {
      // In the remaining case, each gray dot fills all three bytes of its band dot.
      uint8_t* out = &row[x0 * 3];
      for (size_t i = 0; i < count; ++i) out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = src[sx0 + i];
    }
  }
  return band;
}

JobSpec ParseJobText(const std::string& text, const std::string& file, const std::string& baseDir) {
  JobSpec job;
  job.file = file;
  // Driver is the only key the job must have.
  bool haveDriver = false;
  for (const IniSection& section : ParseIni(text, file)) {
    const std::string& sec = section.name;
    auto where = [&](const IniEntry& e) { return Where(file, sec, e.key); };
    if (EqualNoCase(sec, "Printer")) {
      for (const IniEntry& e : section.entries) {
        // In [Printer], every value must be non-empty.
        if (e.value.empty()) throw JobError(where(e) + ": empty value");
        if (EqualNoCase(e.key, "Name")) {
          job.printerName = kov::Utf8ToUtf16(e.value);
          CheckPrinterName(job.printerName, where(e));
        }
        else if (EqualNoCase(e.key, "Driver")) { job.model = kov::Utf8ToUtf16(e.value); haveDriver = true; }
        else if (EqualNoCase(e.key, "DriverName")) job.driverName = kov::Utf8ToUtf16(e.value);
        else if (EqualNoCase(e.key, "Port")) job.portName = kov::Utf8ToUtf16(e.value);
        else throw JobError(where(e) + ": unknown key");
      }
    } else if (EqualNoCase(sec, "Document")) {
      for (const IniEntry& e : section.entries) {
        // Values from 100 to 1200.
        if (EqualNoCase(e.key, "Resolution"))
          job.resolution = static_cast<int>(ParseInteger(e.value, 100, 1200, where(e)));
        else if (EqualNoCase(e.key, "Orientation")) {
          // Portrait is stored as 1 and landscape as 2, matched without regard to case.
          if (EqualNoCase(e.value, "portrait")) job.orientation = 1;
          else if (EqualNoCase(e.value, "landscape")) job.orientation = 2;
          else throw JobError(where(e) + ": '" + e.value + "' is neither portrait nor landscape");
        } else if (EqualNoCase(e.key, "Copies"))
          job.copies = static_cast<int>(ParseInteger(e.value, 1, 32767, where(e)));
        else if (EqualNoCase(e.key, "PaperWidthMm"))
          job.paperWidthMm = ParseDecimal(e.value, 1.0, 3000.0, where(e));
        else if (EqualNoCase(e.key, "PaperLengthMm"))
          job.paperLengthMm = ParseDecimal(e.value, 1.0, 3000.0, where(e));
        else if (EqualNoCase(e.key, "Name"))
          job.documentName = kov::Utf8ToUtf16(e.value);
        else throw JobError(where(e) + ": unknown key");
      }
    } else if (EqualNoCase(sec, "Settings")) {
      // The values stay text here; only the key is parsed into an id and an index.
      for (const IniEntry& e : section.entries) {
        SettingOverride s;
        ParseSettingKey(e.key, where(e), &s);
        s.key = e.key;
        s.value = e.value;
        job.settings.push_back(s);
      }
    } else if (EqualNoCase(sec, "GPD")) {
      for (const IniEntry& e : section.entries) {
        // Only these four features are accepted, each with a value from 1 to 99. A value is stored
        // under the table's spelling, so "colormode" is kept as "ColorMode".
        static const char* const kFeatures[] = {"ColorMode", "Halftone", "SpotOption", "Orientation"};
        const char* feature = nullptr;
        for (const char* f : kFeatures)
          if (EqualNoCase(e.key, f)) feature = f;
        if (feature == nullptr) throw JobError(where(e) + ": unknown key");
        job.gpdOptions[feature] = static_cast<int>(ParseInteger(e.value, 1, 99, where(e)));
      }
    } else if (sec.size() > 4 && EqualNoCase(sec.substr(0, 4), "Page")) {
      PageSpec page;
      // strtoll accepts a sign and leading zeros, so "Page01" and "Page+1" are both page 1.
      // Sections named this way pass ParseIni's duplicate check and are caught after sorting.
      page.number = static_cast<int>(ParseInteger(sec.substr(4), 1, 9999, Where(file, sec, "")));
      for (const IniEntry& e : section.entries) {
        if (EqualNoCase(e.key, "Image")) {
          if (e.value.empty()) throw JobError(where(e) + ": empty value");
          std::filesystem::path p(e.value);
          // An empty baseDir leaves a relative path relative to the working directory.
          if (p.is_relative() && !baseDir.empty()) p = std::filesystem::path(baseDir) / p;
          // The image is read and checked during parsing, so a bad image makes the whole job fail
          // here.
          page.image = LoadBmp(p.string(), where(e));
          page.hasImage = true;
        } else if (EqualNoCase(e.key, "ImageX")) {
          page.imageX = static_cast<int32_t>(ParseInteger(e.value, -100000, 100000, where(e)));
        } else if (EqualNoCase(e.key, "ImageY")) {
          page.imageY = static_cast<int32_t>(ParseInteger(e.value, -100000, 100000, where(e)));
        } else if (e.key.size() > 4 && EqualNoCase(e.key.substr(0, 4), "Text")) {
          // The number is only checked; run.key keeps the key text.
          ParseInteger(e.key.substr(4), 1, 9999, where(e) + " (key number)");
          TextRun run = ParseTextRun(e.value, where(e));
          run.key = e.key;
          page.texts.push_back(run);
        } else {
          throw JobError(where(e) + ": unknown key");
        }
      }
      job.pages.push_back(std::move(page));
    } else {
      throw JobError(Where(file, sec, "") + ": unknown section");
    }
  }
  if (!haveDriver) throw JobError(Where(file, "Printer", "Driver") + ": missing (the model name)");
  if (job.driverName.empty()) job.driverName = job.model;
  // Uses the parsed resolution and paper size, or JobSpec's defaults where they were not given.
  // Example: 10 × 8 mm at 203 dpi is 80 × 64 = 5120 dots.
  int64_t dots = int64_t{job.PaperWidthDots()} * job.PaperLengthDots();
  if (dots > kMaxPageDots || job.PaperWidthDots() < 1 || job.PaperLengthDots() < 1)
    throw JobError(Where(file, "Document", "") + ": the page is too large or too small at this resolution");
  // After sorting, a repeated number sits next to its twin. Pages print in number order whatever
  // their order in the file.
  std::sort(job.pages.begin(), job.pages.end(),
            [](const PageSpec& a, const PageSpec& b) { return a.number < b.number; });
  for (size_t i = 1; i < job.pages.size(); ++i)
    if (job.pages[i].number == job.pages[i - 1].number)
      throw JobError(Where(file, "Page" + std::to_string(job.pages[i].number), "") +
                     ": page number appears twice");
  if (job.pages.empty()) {
    // Page 1, no image, offset 0, 0 and no texts.
    job.pages.push_back(PageSpec{1, false, {}, 0, 0, {}});
    job.warnings.push_back(file + ": no [PageN] section; one blank label printed");
  }
  return job;
}

std::string DecodeJobText(const std::string& bytes, const std::string& file) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // The byte-order mark decides the byte order: FF FE is little-endian and FE FF is big-endian.
  const bool little = bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE;
  const bool big = bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF;
  if (little || big) {
    if (bytes.size() % 2 != 0) throw JobError(file + ": UTF-16 text with an odd number of bytes");
    std::u16string units;
    units.reserve(bytes.size() / 2 - 1);
    // Starts after the mark. Example: FF FE 41 00 gives "A".
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(little ? at(i) | at(i + 1) << 8 : at(i) << 8 | at(i + 1)));
    if (units.find(u'\0') != std::u16string::npos)
      throw JobError(file + ": the job file holds a NUL character");
    return kov::Utf16ToUtf8(units);
  }
  // Text without a mark goes through as bytes; any NUL byte refuses it.
  size_t nul = bytes.find('\0');
  if (nul != std::string::npos) {
    // Every other byte 0 in the first line: UTF-16 that lost its mark.
    bool wide = bytes.size() >= 4 && (at(0) == 0 || at(1) == 0) && (at(2) == 0 || at(3) == 0);
    throw JobError(file + (wide ? ": the job file looks like UTF-16 without a byte-order mark; save "
                                  "it as UTF-8, or as UTF-16 with a byte-order mark"
                                : ": the job file holds a NUL byte at offset " + std::to_string(nul) +
                                      " (a job file is UTF-8 or UTF-16 text)"));
  }
  // Returned unchanged; the UTF-8 is not checked here.
  return bytes;
}

// Like Where, but without the colon after the file name. Example: "job.ini [Page2] Text1".
std::string WarningPlace(const std::string& file, const std::string& section,
                         const std::string& key) {
  return file + " [" + section + "]" + (key.empty() ? "" : " " + key);
}

JobSpec ParseJobFile(const std::string& path) {
  // Read as binary, so DecodeJobText sees the exact bytes, byte-order mark included.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw JobError(path + ": cannot open the job file");
  std::stringstream text;
  text << in.rdbuf();
  // The job's own folder resolves relative image paths; a bare file name gives an empty base, and
  // images then resolve against the working directory.
  std::string base = std::filesystem::path(path).parent_path().string();
  return ParseJobText(DecodeJobText(text.str(), path), path, base);
}

}  // namespace kovhost
