# The face table finds font files through fontconfig; GDI draws with Cairo
# over FreeType (libcairo2-dev); pictures are written as PNG with libdeflate.
find_package(Fontconfig REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(KOV_CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft freetype2)
find_path(KOV_DEFLATE_INCLUDE libdeflate.h REQUIRED)
find_library(KOV_DEFLATE_LIBRARY deflate REQUIRED)
target_link_libraries(platform_gdi PUBLIC Fontconfig::Fontconfig PkgConfig::KOV_CAIRO)
target_include_directories(platform_gdi PRIVATE ${KOV_DEFLATE_INCLUDE})
list(APPEND KOV_PLATFORM_LIBS Fontconfig::Fontconfig PkgConfig::KOV_CAIRO ${KOV_DEFLATE_LIBRARY})
