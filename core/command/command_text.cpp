#include "core/command/command_text.h"

#include <charconv>
#include <cmath>

namespace command_text {
namespace {

// %d with a minimum width of `width`, zeros between the sign and the digits.
void AppendDecimal(std::string& out, int32_t value, int width) {
  char digits[16];
  int count = 0;
  // 64-bit magnitude so INT_MIN has a positive counterpart.
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const int signWidth = value < 0 ? 1 : 0;
  if (value < 0) out.push_back('-');
  for (int pad = width - signWidth - count; pad > 0; --pad) out.push_back('0');
  while (count > 0) out.push_back(digits[--count]);
}

// %.1f in the C locale: the same digits printf gives, "nan"/"inf" included.
void AppendFixed1(std::string& out, double value) {
  char text[512];  // DBL_MAX in fixed notation is 309 digits plus ".0"
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
  out.append(text, result.ptr);
}

}  // namespace

void AppendFormat(std::string& out, std::string_view format, std::initializer_list<Arg> args) {
  const Arg* next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out.push_back(c);
      continue;
    }
    const char directive = format[++i];
    if (directive == '%') {
      out.push_back('%');
      continue;
    }
    int width = 0;
    bool fixed1 = false;
    char conversion = directive;
    if (directive == '0' && i + 2 < format.size()) {  // %02d, %03d, %04d
      width = format[i + 1] - '0';
      conversion = format[i + 2];
      i += 2;
    } else if (directive == '.' && i + 2 < format.size()) {  // %.1f
      fixed1 = true;
      conversion = format[i + 2];
      i += 2;
    }
    if (next == args.end()) continue;
    const Arg& arg = *next++;
    if (fixed1 && conversion == 'f' && arg.isDouble) {
      AppendFixed1(out, arg.real);
    } else if (conversion == 'd' && !arg.isDouble) {
      AppendDecimal(out, arg.integer, width);
    } else if (conversion == 'c' && !arg.isDouble && width == 0) {
      out.push_back(static_cast<char>(static_cast<unsigned char>(arg.integer)));
    }
  }
}

bool MmToDots(double mm, uint32_t dpi, int32_t& dots) {
  const double exact = std::trunc(static_cast<double>(dpi) / 25.4 * mm);
  // Symmetric, so the magnitude of a negative value fits too; NaN fails both.
  if (!(exact >= -2147483647.0 && exact <= 2147483647.0)) return false;
  dots = static_cast<int32_t>(exact);
  return true;
}

}  // namespace command_text
