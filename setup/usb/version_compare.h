// Comparing version texts ("1.0.3.4", "1.10.0.0") as versions.
#pragma once

#include <string_view>

// Compares two version texts part by part: the parts are separated by '.'
// (or ',', as some version resources write them), each part is the decimal
// number at its start (blanks before it skipped, anything after its digits
// ignored, a part without digits is 0), and missing parts count as 0, so
// "1.9" < "1.10" and "2.0" == "2.0.0.0". Answers -1, 0 or 1.
int CompareVersionTexts(std::u16string_view a, std::u16string_view b);
// Whether every part is 0 ("0.0.0.0", "", "0").
bool IsZeroVersion(std::u16string_view v);
