// A minimal PNG writer: signature, IHDR (8-bit RGB), one IDAT of zlib data
// with every row filtered by "Sub", IEND.
#include "platform/gdi/png_writer.h"

#include <libdeflate.h>

#include <cstdio>
#include <vector>

namespace kov::gdi {
namespace {

// Appends v big-endian, most significant byte first, as PNG requires for lengths, dimensions and
// CRCs.
void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 24));
  out.push_back(static_cast<unsigned char>(v >> 16));
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

// Appends one chunk as length, type, data, then CRC. The CRC covers the type and data but not the
// length, so start is taken after the length is written. With size zero, only the four type bytes
// are checksummed.
void Chunk(std::vector<unsigned char>& out, const char type[4], const unsigned char* data, std::size_t size) {
  Put32(out, static_cast<std::uint32_t>(size));
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  Put32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

}  // namespace

bool EncodePng(const std::uint32_t* rows, int width, int height, int strideBytes, std::string* png) {
  if (width <= 0 || height <= 0) return false;
  // Each row is one filter byte plus three bytes per pixel, so a width of 4 gives 13 bytes.
  std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(width);
  std::vector<unsigned char> raw(rowBytes * height);
  for (int y = 0; y < height; ++y) {
    // Rows are located by a byte stride, so source rows may carry padding past width pixels.
    const auto* in = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const unsigned char*>(rows) + static_cast<std::size_t>(y) * strideBytes);
    unsigned char* out = raw.data() + rowBytes * y;
    out[0] = 1;  // filter: Sub (each byte minus the one a pixel to the left)
    unsigned char prev[3] = {0, 0, 0};
    for (int x = 0; x < width; ++x) {
      // Red comes from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, and the top byte is
      // dropped.
      unsigned char px[3] = {static_cast<unsigned char>(in[x] >> 16), static_cast<unsigned char>(in[x] >> 8),
                             static_cast<unsigned char>(in[x])};
      for (int c = 0; c < 3; ++c) {
        // For example, red values 200 then 210 are stored as 200 then 10. The subtraction wraps
        // modulo 256, and decoders undo it by adding.
        out[1 + 3 * x + c] = static_cast<unsigned char>(px[c] - prev[c]);
        prev[c] = px[c];
      }
    }
  }
  libdeflate_compressor* z = libdeflate_alloc_compressor(1);
  if (!z) return false;
  // The buffer is sized to the library's worst-case bound for this input, and a result of 0 means
  // compression failed.
  std::vector<unsigned char> packed(libdeflate_zlib_compress_bound(z, raw.size()));
  std::size_t n = libdeflate_zlib_compress(z, raw.data(), raw.size(), packed.data(), packed.size());
  libdeflate_free_compressor(z);
  if (n == 0) return false;
  std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> ihdr;
  Put32(ihdr, static_cast<std::uint32_t>(width));
  Put32(ihdr, static_cast<std::uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no interlace
  Chunk(file, "IHDR", ihdr.data(), ihdr.size());
  Chunk(file, "IDAT", packed.data(), n);
  Chunk(file, "IEND", nullptr, 0);
  // png is assigned only on success.
  png->assign(file.begin(), file.end());
  return true;
}

// Nothing is saved if encoding fails.
bool WritePng(const std::string& path, const std::uint32_t* rows, int width, int height, int strideBytes) {
  std::string png;
  return EncodePng(rows, width, height, strideBytes, &png) && SavePng(path, png);
}

bool SavePng(const std::string& path, const std::string& png) {
  // A path of "-" sends the bytes to standard output and flushes it.
  if (path == "-") return std::fwrite(png.data(), 1, png.size(), stdout) == png.size() && std::fflush(stdout) == 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose runs even after a short write, so the handle is released, and a close error also counts
  // as failure.
  return std::fclose(f) == 0 && ok;
}

}  // namespace kov::gdi
