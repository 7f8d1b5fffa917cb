// Locale-free building of one printer command: a small printf subset that
// both command languages share, and the millimetre-to-dot conversion.
//
// The formats are the printers' own command texts ("^FO%d,%d", "%cJY%04d%c"),
// kept as data in the command tables. Only the conversions the languages use
// exist: %d, %02d, %03d, %04d (zero-padded, sign first, longer numbers whole),
// %c (the low byte of an integer), %.1f and %%. Numbers are formatted by hand
// and doubles through std::to_chars, so the process locale never changes a
// decimal point.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/command/command_set_base.h"

namespace command_text {

// One argument as C's default promotions hand it to printf: every integer
// arrives as a signed 32-bit int (an unsigned count above INT_MAX prints
// negative through %d, as the printers have always been sent it), doubles
// stay doubles.
struct Arg {
  constexpr Arg(int value) : integer(value) {}
  constexpr Arg(unsigned value) : integer(static_cast<int32_t>(value)) {}
  constexpr Arg(unsigned char value) : integer(value) {}
  constexpr Arg(char value) : integer(static_cast<unsigned char>(value)) {}
  constexpr Arg(double value) : isDouble(true), real(value) {}

  bool isDouble = false;
  int32_t integer = 0;
  double real = 0.0;
};

// Appends `format` filled with `args` to `out`. A conversion whose argument
// is missing or of the other kind is left out: every format of the tables is
// exercised by the command tests, so a mismatch shows there.
void AppendFormat(std::string& out, std::string_view format, std::initializer_list<Arg> args);

inline std::string Format(std::string_view format, std::initializer_list<Arg> args) {
  std::string out;
  AppendFormat(out, format, args);
  return out;
}

// Dots of a millimetre value at `dpi`: (dpi / 25.4) * mm in double precision,
// truncated toward zero. False for a NaN or for a result whose magnitude does
// not fit a signed 32-bit int: no printer position is that large, and the
// conversion to int would be undefined.
bool MmToDots(double mm, uint32_t dpi, int32_t& dots);

// Hands one whole command to the generator's sink in one write.
inline int WriteCommand(CCommandSetBase& set, const std::string& command) {
  return set.Write(command.data(), static_cast<DWORD>(command.size()));
}

// Field data goes out exactly as given, zero bytes included. A null pointer
// is accepted only with no bytes.
inline bool FieldDataPresent(const char* data, DWORD length) {
  return data != nullptr || length == 0;
}
inline void AppendFieldData(std::string& out, const char* data, DWORD length) {
  if (length != 0) out.append(data, length);
}

}  // namespace command_text
