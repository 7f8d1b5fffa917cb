#include "barcode/barcodeuni/kova1d/kova_1d_width.h"

#include <cmath>
#include <cstring>

namespace {

// Code 39 full ASCII (ISO/IEC 16388, full ASCII table): each byte 0-127 as
// itself or as a shift character ('$', '%', '/', '+') and a letter.
constexpr const char* kCode39FullAscii[128] = {
    "%U", "$A", "$B", "$C", "$D", "$E", "$F", "$G",  // NUL-BEL
    "$H", "$I", "$J", "$K", "$L", "$M", "$N", "$O",  // BS-SI
    "$P", "$Q", "$R", "$S", "$T", "$U", "$V", "$W",  // DLE-ETB
    "$X", "$Y", "$Z", "%A", "%B", "%C", "%D", "%E",  // CAN-US
    " ",  "/A", "/B", "/C", "/D", "/E", "/F", "/G",  // space ! " # $ % & '
    "/H", "/I", "/J", "/K", "/L", "-",  ".",  "/O",  // ( ) * + , - . /
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",
    "8",  "9",  "/Z", "%F", "%G", "%H", "%I", "%J",  // 8 9 : ; < = > ?
    "%V", "A",  "B",  "C",  "D",  "E",  "F",  "G",   // @ A-G
    "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",
    "X",  "Y",  "Z",  "%K", "%L", "%M", "%N", "%O",  // X Y Z [ \ ] ^ _
    "%W", "+A", "+B", "+C", "+D", "+E", "+F", "+G",  // ` a-g
    "+H", "+I", "+J", "+K", "+L", "+M", "+N", "+O",
    "+P", "+Q", "+R", "+S", "+T", "+U", "+V", "+W",
    "+X", "+Y", "+Z", "%P", "%Q", "%R", "%S", "%T",  // x y z { | } ~ DEL
};

// Code 93 full ASCII: the Code 93 shift symbols ($), (%), (/) and (+) are
// written as the bytes 'a', 'b', 'c' and 'd'; the data characters '$', '%',
// '/', '+', '-', '.' and space stand as themselves.
constexpr const char* kCode93FullAscii[128] = {
    "bU", "aA", "aB", "aC", "aD", "aE", "aF", "aG",  // NUL-BEL
    "aH", "aI", "aJ", "aK", "aL", "aM", "aN", "aO",  // BS-SI
    "aP", "aQ", "aR", "aS", "aT", "aU", "aV", "aW",  // DLE-ETB
    "aX", "aY", "aZ", "bA", "bB", "bC", "bD", "bE",  // CAN-US
    " ",  "cA", "cB", "cC", "$",  "%",  "cF", "cG",  // space ! " # $ % & '
    "cH", "cI", "cJ", "+",  "cL", "-",  ".",  "/",   // ( ) * + , - . /
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",
    "8",  "9",  "cZ", "bF", "bG", "bH", "bI", "bJ",  // 8 9 : ; < = > ?
    "bV", "A",  "B",  "C",  "D",  "E",  "F",  "G",   // @ A-G
    "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",
    "X",  "Y",  "Z",  "bK", "bL", "bM", "bN", "bO",  // X Y Z [ \ ] ^ _
    "bW", "dA", "dB", "dC", "dD", "dE", "dF", "dG",  // ` a-g
    "dH", "dI", "dJ", "dK", "dL", "dM", "dN", "dO",
    "dP", "dQ", "dR", "dS", "dT", "dU", "dV", "dW",
    "dX", "dY", "dZ", "bP", "bQ", "bR", "bS", "bT",  // x y z { | } ~ DEL
};

// The EAN/UPC family: digits only, a fixed module count, no ratio. A data
// length of 0 answers -3 where `emptyIsWrong`; a digit at a position above
// `maxPosition` answers -4; a length other than the listed ones -3 (no length
// test when both are 0).
struct FixedDigitRule {
  int32_t code;
  bool emptyIsWrong;
  DWORD maxPosition;
  DWORD length1, length2;
  DWORD modules;  // width = modules x n
};
constexpr FixedDigitRule kFixedDigitRules[] = {
    {kKova1DEan8, true, 9, 7, 8, 67},
    {kKova1DEan13, true, 13, 12, 13, 102},  // 102, not the 95 of the bars alone
    {kKova1DUpcA, false, 12, 0, 0, 95},
    {kKova1DUpcE, true, 7, 6, 7, 51},
    {kKova1DUpc2, true, 2, 2, 2, 20},
    {kKova1DUpc5, true, 5, 5, 5, 47},
};

bool IsDigit(BYTE b) { return b >= '0' && b <= '9'; }
bool IsLower128(BYTE b) { return b >= 96 && b <= 127; }
bool IsControl128(BYTE b) { return b < 32; }

bool IsCode39Char(BYTE b) {
  return IsDigit(b) || (b >= 'A' && b <= 'Z') || b == '-' || b == '.' || b == ' ' ||
         b == '$' || b == '/' || b == '+' || b == '%';
}

bool AllDigits(const BYTE* data, DWORD length) {
  for (DWORD i = 0; i < length; ++i) {
    if (!IsDigit(data[i])) return false;
  }
  return true;
}

// Widths and ratio of one call. w = trunc(n x r + 0.5).
struct Modules {
  uint64_t n = 0;
  uint64_t w = 0;
};

// -2 when the ratio is out of range: n is 0, w < 2n, or (unless lowerOnly)
// w > 3n. A ratio that is not a finite number, or a wide width beyond 32 bits,
// is out of range as well.
int32_t CheckRatio(const BarcodeEncIn& in, bool lowerOnly, Modules& m) {
  m.n = in.dwNarrow;
  const double wide = static_cast<double>(in.dwNarrow) * in.dbRatio + 0.5;
  if (!(wide >= 0.0 && wide < 4294967296.0)) return kKova1DBadRatio;
  m.w = static_cast<uint64_t>(wide);
  if (m.n == 0 || m.w < 2 * m.n) return kKova1DBadRatio;
  if (!lowerOnly && m.w > 3 * m.n) return kKova1DBadRatio;
  return kKova1DOk;
}

// Digit count of ITF25 and TRANSPORT: always even, one more for the check
// digit.
uint64_t InterleavedDigits(DWORD length, bool check) {
  if (check) return (length % 2 != 0) ? length + 1ull : length + 2ull;
  return (length % 2 == 0) ? length : length + 1ull;
}

// Codabar character values; -1 for a byte outside the set.
int CodabarValue(BYTE b) {
  if (IsDigit(b)) return b - '0';
  switch (b) {
    case '-': return 10;
    case '$': return 11;
    case ':': return 12;
    case '/': return 13;
    case '.': return 14;
    case '+': return 15;
    case 'A': case 'T': return 16;
    case 'B': case 'N': return 17;
    case 'C': case '*': return 18;
    case 'D': case 'E': return 19;
    default: return -1;
  }
}

// Checks Codabar data; counts the characters of value above 11 into t.
int32_t CheckCodabar(const BYTE* data, DWORD length, uint64_t& t) {
  if (length > 255 || length == 0) return kKova1DInvalid;
  t = 0;
  for (DWORD i = 0; i < length; ++i) {
    const BYTE b = data[i];
    const int value = CodabarValue(b);
    if (value < 0) return kKova1DUnencodable;
    const bool first = i == 0;
    const bool last = i + 1 == length;
    const bool startStop = b >= 'A' && b <= 'D';
    const bool stopOnly = b == 'T' || b == 'N' || b == '*' || b == 'E';
    if (startStop && !first && !last) return kKova1DInvalid;
    if (stopOnly && !last) return kKova1DInvalid;
    if (value > 11) ++t;
  }
  if (length < 3) return kKova1DInvalid;
  if (!(data[0] >= 'A' && data[0] <= 'D')) return kKova1DInvalid;
  const BYTE stop = data[length - 1];
  if (!((stop >= 'A' && stop <= 'D') || stop == 'T' || stop == 'N' || stop == '*' ||
        stop == 'E')) {
    return kKova1DInvalid;
  }
  return kKova1DOk;
}

// Expands data through a full-ASCII table into the work buffer.
int32_t ExpandFullAscii(const char* const (&table)[128], const BYTE* data, DWORD length,
                        Kova1DWorkBuffer& work, DWORD& expanded) {
  DWORD m = 0;
  for (DWORD i = 0; i < length; ++i) {
    if (data[i] > 127) return kKova1DInvalid;
    for (const char* p = table[data[i]]; *p != '\0'; ++p) {
      if (m >= Kova1DWorkBuffer::kCapacity) return kKova1DInvalid;
      work.bytes[m++] = static_cast<BYTE>(*p);
    }
  }
  expanded = m;
  return kKova1DOk;
}

// Symbols of an encoded Code 128 text (start letter included, check and stop
// not), or a negative result.
int32_t CountCode128Symbols(const BYTE* enc, DWORD length) {
  if (length == 0 || length > 255) return kKova1DInvalid;
  char subset = static_cast<char>(enc[0]);
  if (subset != 'A' && subset != 'B' && subset != 'C') return kKova1DUnencodable;
  int32_t symbols = 1;
  DWORD i = 1;
  while (i < length) {
    const BYTE c = enc[i];
    if (subset == 'C') {
      if (c == '&') {
        if (i + 1 >= length) return kKova1DUnencodable;
        const BYTE next = enc[i + 1];
        if (next == 'E') subset = 'B';
        else if (next == 'F') subset = 'A';
        else if (next != 'G') return kKova1DUnencodable;
        ++symbols;
        i += 2;
      } else if (IsDigit(c) && i + 1 < length && IsDigit(enc[i + 1])) {
        ++symbols;
        i += 2;
      } else {
        return kKova1DUnencodable;
      }
      continue;
    }
    if (c == '&') {
      if (i + 1 >= length) return kKova1DUnencodable;
      const BYTE next = enc[i + 1];
      if (next == 'C') {  // one-character shift: the shift and its character
        if (i + 2 >= length || enc[i + 2] > 127) return kKova1DUnencodable;
        symbols += 2;
        i += 3;
        continue;
      }
      switch (next) {
        case 'D': subset = 'C'; break;
        case 'E': subset = 'B'; break;
        case 'F': subset = 'A'; break;
        case 'A': case 'B': case 'G': case '&': break;
        default: return kKova1DUnencodable;
      }
      ++symbols;
      i += 2;
      continue;
    }
    if (c < 32 || c > 127) return kKova1DUnencodable;
    ++symbols;
    ++i;
  }
  return symbols;
}

// Appends bytes to the work buffer; false when full.
class Code128Writer {
 public:
  explicit Code128Writer(Kova1DWorkBuffer& work) : m_work(work) {}
  bool Put(BYTE b) {
    if (m_length >= Kova1DWorkBuffer::kCapacity) return false;
    m_work.bytes[m_length++] = b;
    return true;
  }
  bool Put2(BYTE a, BYTE b) { return Put(a) && Put(b); }
  // A data character in subset A or B: '&' doubled, a control character in
  // subset A as its code plus 96.
  bool PutData(BYTE b, char subset) {
    if (b == '&') return Put2('&', '&');
    if (subset == 'A' && IsControl128(b)) return Put(static_cast<BYTE>(b + 96));
    return Put(b);
  }
  DWORD Length() const { return m_length; }

 private:
  Kova1DWorkBuffer& m_work;
  DWORD m_length = 0;
};

DWORD DigitRun(const BYTE* data, DWORD length, DWORD pos) {
  DWORD r = 0;
  while (pos + r < length && IsDigit(data[pos + r])) ++r;
  return r;
}

// True when, from `pos`, a control character comes before the first lower
// character (no lower character at all counts as false).
bool ControlBeforeLower(const BYTE* data, DWORD length, DWORD pos) {
  for (DWORD i = pos; i < length; ++i) {
    if (IsControl128(data[i])) {
      for (DWORD j = i + 1; j < length; ++j) {
        if (IsLower128(data[j])) return true;
      }
      return false;
    }
    if (IsLower128(data[i])) return false;
  }
  return false;
}

// The first control-or-lower character from `pos`: 'c', 'l', or 0 for none.
char NextControlOrLower(const BYTE* data, DWORD length, DWORD pos) {
  for (DWORD i = pos; i < length; ++i) {
    if (IsControl128(data[i])) return 'c';
    if (IsLower128(data[i])) return 'l';
  }
  return 0;
}

// The subset chosen at a position: C for a run of 4 digits or more, A when a
// control character comes before the first lower one, else B.
char ChooseSubset(const BYTE* data, DWORD length, DWORD pos) {
  if (DigitRun(data, length, pos) >= 4) return 'C';
  return ControlBeforeLower(data, length, pos) ? 'A' : 'B';
}

BYTE SwitchLetter(char subset) {
  return subset == 'C' ? 'D' : (subset == 'B' ? 'E' : 'F');
}

}  // namespace

int32_t CGlobalDLL_KOVA1DBarcodeEncSize::EncodeCode128(const BYTE* data, DWORD length,
                                                       Kova1DWorkBuffer& work) {
  std::memset(work.bytes, 0, sizeof(work.bytes));
  Code128Writer out(work);
  char subset = ChooseSubset(data, length, 0);
  if (!out.Put(static_cast<BYTE>(subset))) return -1;
  DWORD i = 0;
  while (i < length) {
    const BYTE b = data[i];
    if (subset == 'C') {
      const DWORD run = DigitRun(data, length, i);
      if (run >= 2 && run % 2 == 0) {
        for (DWORD k = 0; k < run; ++k) {
          if (!out.Put(data[i + k])) return -1;
        }
        i += run;
        continue;
      }
      if (run >= 3) {  // odd run: pairs first, the last digit in a new subset
        for (DWORD k = 0; k + 1 < run; ++k) {
          if (!out.Put(data[i + k])) return -1;
        }
        i += run - 1;
      }
      subset = ChooseSubset(data, length, i);
      if (!out.Put2('&', SwitchLetter(subset))) return -1;
      continue;  // the character at i is handled in the chosen subset
    }
    if (IsDigit(b)) {
      DWORD run = DigitRun(data, length, i);
      if (run >= 4) {
        if (run % 2 != 0) {
          if (!out.Put(b)) return -1;
          ++i;
          --run;
        }
        if (!out.Put2('&', 'D')) return -1;
        for (DWORD k = 0; k < run; ++k) {
          if (!out.Put(data[i + k])) return -1;
        }
        subset = 'C';
      } else {
        for (DWORD k = 0; k < run; ++k) {
          if (!out.Put(data[i + k])) return -1;
        }
      }
      i += run;
      continue;
    }
    const bool last = i + 1 == length;
    if (subset == 'A' && IsLower128(b)) {
      if (last || NextControlOrLower(data, length, i + 1) == 'c') {
        if (!out.Put2('&', 'C') || !out.Put(b)) return -1;
      } else {
        if (!out.Put2('&', 'E') || !out.Put(b)) return -1;
        subset = 'B';
      }
    } else if (subset == 'B' && IsControl128(b)) {
      const BYTE shifted = static_cast<BYTE>(b + 96);
      if (last || NextControlOrLower(data, length, i + 1) == 'l') {
        if (!out.Put2('&', 'C') || !out.Put(shifted)) return -1;
      } else {
        if (!out.Put2('&', 'F') || !out.Put(shifted)) return -1;
        subset = 'A';
      }
    } else if (!out.PutData(b, subset)) {
      return -1;
    }
    ++i;
  }
  return static_cast<int32_t>(out.Length());
}

namespace {

// One measure: the symbology, its input, the room of the caller's buffer and
// a work buffer of this call.
struct MeasureCall {
  int32_t code;
  const BarcodeEncIn& in;
  DWORD outCapacity;
  Kova1DWorkBuffer& work;
  bool check() const { return in.dwCheckDigit == 1; }
};

// What a measure gives: the bytes to send (the input's unless the symbology
// rewrites them) and the symbol's width in dots.
struct Measured {
  const BYTE* send;
  DWORD sendLength;
  uint64_t width = 0;
};

int32_t MeasureFixedDigits(const FixedDigitRule& rule, const BarcodeEncIn& in, Measured& r) {
  const DWORD length = in.dwLength;
  if (rule.emptyIsWrong && length == 0) return kKova1DWrongCount;
  for (DWORD i = 0; i < length; ++i) {
    if (!IsDigit(in.pData[i])) return kKova1DBadRatio;
    if (i > rule.maxPosition) return kKova1DTooMany;
  }
  if (rule.length1 != 0 && length != rule.length1 && length != rule.length2) return kKova1DWrongCount;
  r.width = uint64_t{rule.modules} * in.dwNarrow;
  return kKova1DOk;
}

// Code 39: k characters of three wide and six narrow elements, a narrow gap
// between characters.
uint64_t Code39Width(uint64_t k, const Modules& m) { return 3 * k * (2 * m.n + m.w) + (k - 1) * m.n; }

int32_t MeasureCode39(const MeasureCall& c, Measured& r) {
  Modules m;
  if (const int32_t rc = CheckRatio(c.in, false, m); rc != kKova1DOk) return rc;
  for (DWORD i = 0; i < c.in.dwLength; ++i)
    if (!IsCode39Char(c.in.pData[i]) || i > 255) return kKova1DInvalid;
  r.width = Code39Width(uint64_t{c.in.dwLength} + 2 + (c.check() ? 1 : 0), m);
  return kKova1DOk;
}

int32_t MeasureFullAscii(const MeasureCall& c, Measured& r) {
  Modules m;
  if (const int32_t rc = CheckRatio(c.in, false, m); rc != kKova1DOk) return rc;
  const bool code93 = c.code == kKova1DCode93;
  if (c.in.dwLength > (code93 ? 255u : 256u)) return kKova1DInvalid;
  DWORD expanded = 0;
  const auto& table = code93 ? kCode93FullAscii : kCode39FullAscii;
  if (const int32_t rc = ExpandFullAscii(table, c.in.pData, c.in.dwLength, c.work, expanded); rc != kKova1DOk)
    return rc;
  r.send = c.work.bytes;
  r.sendLength = expanded;
  const uint64_t checks = c.check() ? 1 : 0;
  r.width = code93 ? ((expanded + 2 + 2 * checks) * 9 + 1) * m.n : Code39Width(expanded + 2 + checks, m);
  return kKova1DOk;
}

int32_t MeasureCode128(const MeasureCall& c, Measured& r) {
  Modules m;
  if (const int32_t rc = CheckRatio(c.in, false, m); rc != kKova1DOk) return rc;
  const DWORD length = c.in.dwLength;
  if (length > 255) return kKova1DInvalid;
  for (DWORD i = 0; i < length; ++i)
    if (c.in.pData[i] > 127) return kKova1DBadRatio;
  const int32_t encoded = CGlobalDLL_KOVA1DBarcodeEncSize::EncodeCode128(c.in.pData, length, c.work);
  if (encoded < 0 || static_cast<DWORD>(encoded) > c.outCapacity) return kKova1DInvalid;
  const int32_t symbols = CountCode128Symbols(c.work.bytes, static_cast<DWORD>(encoded));
  if (symbols < 0) return symbols;
  if (symbols > 253) return kKova1DInvalid;
  r.send = c.work.bytes;
  r.sendLength = static_cast<DWORD>(encoded);
  // Start and check symbols of 11 modules each, and the 13-module stop.
  r.width = (uint64_t(symbols + 2) * 11 + 2) * m.n;
  return kKova1DOk;
}

int32_t MeasureInterleaved(const MeasureCall& c, Measured& r) {
  Modules m;
  if (const int32_t rc = CheckRatio(c.in, false, m); rc != kKova1DOk) return rc;
  if (c.in.dwLength > 255) return kKova1DInvalid;
  if (!AllDigits(c.in.pData, c.in.dwLength)) return kKova1DBadRatio;
  const uint64_t d = InterleavedDigits(c.in.dwLength, c.check());
  r.width = (2 * d + 1) * m.w;
  r.width += c.code == kKova1DItf25 ? 3 * (d + 2) * m.n : (3 * d + 28) * m.n + 16;
  return kKova1DOk;
}

int32_t MeasureCodabar(const MeasureCall& c, Measured& r) {
  Modules m;
  if (const int32_t rc = CheckRatio(c.in, false, m); rc != kKova1DOk) return rc;
  uint64_t t = 0;
  if (const int32_t rc = CheckCodabar(c.in.pData, c.in.dwLength, t); rc != kKova1DOk) return rc;
  const uint64_t L = c.in.dwLength;
  r.width = (6 * L - t - 1) * m.n + (2 * L + t) * m.w;
  return kKova1DOk;
}

int32_t MeasureIndustrial25(const MeasureCall& c, Measured& r) {
  Modules m;
  if (const int32_t rc = CheckRatio(c.in, false, m); rc != kKova1DOk) return rc;
  if (c.in.dwLength > 255 || !AllDigits(c.in.pData, c.in.dwLength)) return kKova1DInvalid;
  const uint64_t k = uint64_t{c.in.dwLength} + 2;
  r.width = (7 * (k - 2) + k + 5) * m.n + 2 * k * m.w;
  return kKova1DOk;
}

int32_t MeasurePostnet(const MeasureCall& c, Measured& r) {
  const DWORD length = c.in.dwLength;
  if (length == 0 || !AllDigits(c.in.pData, length)) return kKova1DInvalid;
  if (length != 5 && length != 9 && length != 11) return kKova1DInvalid;
  r.width = (10 * uint64_t{length} + 14) * c.in.dwNarrow;
  return kKova1DOk;
}

int32_t MeasureUccEan(const MeasureCall& c, Measured& r) {
  Modules m;
  if (const int32_t rc = CheckRatio(c.in, false, m); rc != kKova1DOk) return rc;
  const DWORD length = c.in.dwLength;
  if (length > 255) return kKova1DInvalid;
  if (length == 0 || !AllDigits(c.in.pData, length) || length != 19) return kKova1DWrongCount;
  r.width = 156 * m.n;
  return kKova1DOk;
}

int32_t MeasureMatrix25(const MeasureCall& c, Measured& r) {
  Modules m;
  if (const int32_t rc = CheckRatio(c.in, true, m); rc != kKova1DOk) return rc;
  if (c.in.dwLength > 256) return kKova1DInvalid;
  const uint64_t k = uint64_t{c.in.dwLength} + 2 + (c.check() ? 1 : 0);
  r.width = c.code == kKova1DMatrix25Europe ? (3 * (k - 2) + k + 7) * m.n + 2 * (k - 1) * m.w
                                            : (3 * (k - 2) + k + 1) * m.n + 2 * k * m.w;
  return kKova1DOk;
}

int32_t MeasurePost25China(const MeasureCall& c, Measured& r) {
  Modules m;
  if (const int32_t rc = CheckRatio(c.in, false, m); rc != kKova1DOk) return rc;
  const DWORD length = c.in.dwLength;
  if (length > 255) return kKova1DInvalid;
  if (length == 0) return kKova1DWrongCount;
  if (!AllDigits(c.in.pData, length)) return kKova1DInvalid;
  if (length != 11) return kKova1DWrongCount;
  r.width = 24 * m.w + 49 * m.n;
  return kKova1DOk;
}

// The measure of each symbology outside the EAN/UPC family.
struct MeasureRow {
  int32_t code;
  int32_t (*measure)(const MeasureCall&, Measured&);
};
constexpr MeasureRow kMeasures[] = {
    {kKova1DCode39, MeasureCode39},
    {kKova1DCode39FullAscii, MeasureFullAscii},
    {kKova1DCode93, MeasureFullAscii},
    {kKova1DCode128, MeasureCode128},
    {kKova1DItf25, MeasureInterleaved},
    {kKova1DTransport, MeasureInterleaved},
    {kKova1DCodabar, MeasureCodabar},
    {kKova1DIndustrial25, MeasureIndustrial25},
    {kKova1DPostnet, MeasurePostnet},
    {kKova1DUccEan, MeasureUccEan},
    {kKova1DMatrix25Europe, MeasureMatrix25},
    {kKova1DMatrix25Japan, MeasureMatrix25},
    {kKova1DPost25China, MeasurePost25China},
};

int32_t Measure(int32_t code, const BarcodeEncIn& in, DWORD outCapacity, Kova1DWorkBuffer& work, Measured& r) {
  for (const FixedDigitRule& rule : kFixedDigitRules)
    if (rule.code == code) return MeasureFixedDigits(rule, in, r);
  for (const MeasureRow& row : kMeasures)
    if (row.code == code) return row.measure(MeasureCall{code, in, outCapacity, work}, r);
  return kKova1DInvalid;
}

}  // namespace

int32_t CGlobalDLL_KOVA1DBarcodeEncSize::EncodeWidth(int32_t code, const BarcodeEncIn* in,
                                                     BarcodeEncOut* out) const {
  if (in == nullptr || out == nullptr || out->pBuffer == nullptr) return kKova1DInvalid;
  if (in->pData == nullptr && in->dwLength != 0) return kKova1DInvalid;
  // Per-call buffer: nothing of one call is visible to another.
  Kova1DWorkBuffer work;
  Measured r{in->pData, in->dwLength};
  if (const int32_t rc = Measure(code, *in, out->dwLength, work, r); rc != kKova1DOk) return rc;
  // The widths are reported whole: a symbol wider than 32 bits of dots is a
  // bad call rather than a width wrapped round to a small number.
  if (r.width > 0xFFFFFFFFull) return kKova1DInvalid;
  if (r.sendLength > out->dwLength) return kKova1DInvalid;
  if (r.sendLength != 0) std::memcpy(out->pBuffer, r.send, r.sendLength);
  out->dwLength = r.sendLength;
  out->dwWidth = static_cast<DWORD>(r.width);
  return kKova1DOk;
}
