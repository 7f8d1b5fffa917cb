// The escaped form in which the settings pages store command texts that the
// user types (custom commands, command-font prefixes and postfixes): a byte
// that cannot be typed is written as "<\x%02X>". Both plug-ins read it back
// with the decoder below; it depends on nothing but the standard library.
#pragma once

#include <cstddef>
#include <string>

// Turns escaped command text back into bytes. Every "<\xHH>" (x in either
// case, two hexadecimal digits in either case) becomes the byte 0xHH; a text
// that starts with "\xHH>" has that first escape decoded too. Anything else,
// including an incomplete escape and a "<" at the very end, is kept as typed.
// The result is never longer than the input. A null text decodes as empty.
std::string DecodeCommandEscapes(const char* text, std::size_t length);
