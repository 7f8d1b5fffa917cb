// A reader of KOVA printer streams for the tests, written from the printer's
// framing rather than from the command generator: control commands (STX or
// SOH, text, CR), plain lines, and label formats (opened by STX "L" or STX
// "JLS", records ending with CR, closed by the record "E"). A label's image
// field ("A2", "1Y1199900000000", four zero bytes) is read row by row back
// into dots: each row's run-length items up to FF 01, the rows up to 0D, and
// the image data closed by FF 0F before the label ends. Anything else is an
// error, so a stream that a printer would misread cannot pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kova_check {

struct Label {
  std::vector<std::string> records;  // the plain records in order, without CR
  bool image = false;                // an image field was opened
  bool imageRowsEnded = false;       // its rows ended with 0D
  bool imageClosed = false;          // FF 0F closed the image data
  std::vector<std::vector<uint8_t>> rows;  // image rows as sent, 1 = black

  size_t RowBytes() const {
    size_t n = 0;
    for (const auto& r : rows) n = r.size() > n ? r.size() : n;
    return n;
  }
  bool Dot(size_t row, size_t column) const {
    if (row >= rows.size() || column / 8 >= rows[row].size()) return false;
    return (rows[row][column / 8] >> (7 - column % 8)) & 1;
  }
  size_t Dots() const {
    size_t n = 0;
    for (const auto& r : rows)
      for (uint8_t b : r) n += static_cast<size_t>(__builtin_popcount(b));
    return n;
  }
};

struct Stream {
  std::vector<std::string> commands;  // framing byte (STX or SOH) and text, without CR
  std::vector<std::string> lines;     // plain lines outside a label, without CR
  std::vector<Label> labels;
  std::string error;                  // empty when the whole stream was read
};

namespace detail {

// One image row from `at`: run-length items up to FF 01. The row, or an
// error text.
inline std::string ReadImageRow(const std::string& s, size_t* at, std::vector<uint8_t>* row) {
  size_t i = *at;
  for (;;) {
    if (i >= s.size()) return "image row runs past the stream";
    const uint8_t b = static_cast<uint8_t>(s[i]);
    if (b == 0xFF) {
      if (i + 1 >= s.size() || static_cast<uint8_t>(s[i + 1]) != 0x01)
        return "FF inside a row not followed by 01";
      *at = i + 2;
      return "";
    }
    if (b >= 0xC2) {  // a run of b - C0 bytes
      if (i + 1 >= s.size()) return "run without its byte";
      row->insert(row->end(), b - 0xC0u, static_cast<uint8_t>(s[i + 1]));
      i += 2;
    } else if (b == 0xC1) {  // an escaped byte: only bytes above C0 need it
      if (i + 1 >= s.size()) return "escape without its byte";
      const uint8_t v = static_cast<uint8_t>(s[i + 1]);
      if (v < 0xC1) return "escaped byte that needs no escape";
      row->push_back(v);
      i += 2;
    } else {
      row->push_back(b);
      ++i;
    }
    if (row->size() > 4096) return "image row longer than any print head";
  }
}

}  // namespace detail

inline Stream Decode(const std::string& s) {
  Stream out;
  constexpr char kStx = 0x02, kSoh = 0x01, kCr = 0x0D;
  auto line = [&](size_t from, size_t* end) -> bool {
    *end = s.find(kCr, from);
    return *end != std::string::npos;
  };
  Label* label = nullptr;
  size_t at = 0;
  while (at < s.size() && out.error.empty()) {
    size_t end = 0;
    if (label == nullptr) {
      if (!line(at, &end)) {
        out.error = "bytes after the last CR at " + std::to_string(at);
        break;
      }
      const std::string text = s.substr(at, end - at);
      at = end + 1;
      if (!text.empty() && (text[0] == kStx || text[0] == kSoh)) {
        out.commands.push_back(text);
        if (text == std::string(1, kStx) + "L" || text == std::string(1, kStx) + "JLS") {
          out.labels.emplace_back();
          label = &out.labels.back();
        }
      } else {
        out.lines.push_back(text);
      }
      continue;
    }
    // Inside a label format.
    if (static_cast<uint8_t>(s[at]) == 0xFF) {
      if (at + 2 >= s.size() || s[at + 1] != 0x0F || s[at + 2] != kCr) {
        out.error = "FF in a label that does not close image data, at " + std::to_string(at);
      } else if (!label->imageRowsEnded || label->imageClosed) {
        out.error = "image data closed without an open image field";
      } else {
        label->imageClosed = true;
        at += 3;
      }
      continue;
    }
    if (!line(at, &end)) {
      out.error = "label record without CR at " + std::to_string(at);
      break;
    }
    const std::string record = s.substr(at, end - at);
    at = end + 1;
    if (record == "E") {
      if (label->image && !label->imageClosed) out.error = "label ended inside its image data";
      label = nullptr;
      continue;
    }
    if (record == "A2" && s.compare(at, 16, "1Y1199900000000\r") == 0) {
      if (label->image) {
        out.error = "second image field in one label";
        break;
      }
      at += 16;
      if (s.compare(at, 4, std::string(4, '\0')) != 0) {
        out.error = "image field without its four zero bytes";
        break;
      }
      at += 4;
      label->image = true;
      while (out.error.empty()) {
        if (at >= s.size()) {
          out.error = "image rows run past the stream";
        } else if (s[at] == kCr) {
          ++at;
          label->imageRowsEnded = true;
          break;
        } else {
          std::vector<uint8_t> row;
          out.error = detail::ReadImageRow(s, &at, &row);
          label->rows.push_back(std::move(row));
        }
      }
      continue;
    }
    label->records.push_back(record);
  }
  if (out.error.empty() && label != nullptr) out.error = "stream ends inside a label";
  return out;
}

}  // namespace kova_check
