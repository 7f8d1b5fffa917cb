// The wizard's side picture (DRVCONFIG/Left.bmp) for a package that brings
// none of its own: a plain drawing made here, so no artwork is copied in.
#pragma once

#include <filesystem>

namespace kovpkg {

// Pixels of the picture; the introduction page stretches it to its frame.
constexpr int kSidePictureWidth = 164;
constexpr int kSidePictureHeight = 314;

// Writes a 24-bit BMP file; false when it cannot be written.
bool WriteSidePicture(const std::filesystem::path& file);

}  // namespace kovpkg
