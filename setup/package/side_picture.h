// The wizard's side picture (DRVCONFIG/Left.bmp) for a package that brings
// none of its own: a plain drawing made here, so no artwork is copied in.
#pragma once

#include <filesystem>

namespace kovpkg {

// Pixels of the picture: the size of the introduction page's frame in the
// wizard's font, so the stretch there keeps the drawing's proportions.
constexpr int kSidePictureWidth = 150;
constexpr int kSidePictureHeight = 324;

// Writes a 24-bit BMP file; false when it cannot be written.
bool WriteSidePicture(const std::filesystem::path& file);

}  // namespace kovpkg
