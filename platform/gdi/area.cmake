# The face table finds font files through fontconfig; GDI draws with Cairo
# over FreeType (libcairo2-dev); pictures are written as PNG with libdeflate.
# The three graphics libraries are not linked: graphics_libs.cpp loads them
# when something first draws or measures text, so a process that never does
# (a 1-bit image job) does not load them and the X11 libraries Cairo brings.
# The code takes only their headers; kov_graphics_linked is for the tests
# that read pictures with Cairo themselves.
find_package(Fontconfig REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(KOV_CAIRO REQUIRED cairo cairo-ft freetype2)
find_path(KOV_DEFLATE_INCLUDE libdeflate.h REQUIRED)
find_library(KOV_DEFLATE_LIBRARY deflate REQUIRED)
add_library(kov_graphics_headers INTERFACE)
target_include_directories(kov_graphics_headers SYSTEM INTERFACE ${KOV_CAIRO_INCLUDE_DIRS} ${Fontconfig_INCLUDE_DIRS})
add_library(kov_graphics_linked INTERFACE)
target_link_libraries(kov_graphics_linked INTERFACE ${KOV_CAIRO_LINK_LIBRARIES} ${Fontconfig_LIBRARIES})
target_link_libraries(platform_gdi PUBLIC kov_graphics_headers)
target_include_directories(platform_gdi PRIVATE ${KOV_DEFLATE_INCLUDE})
list(APPEND KOV_PLATFORM_LIBS kov_graphics_headers ${KOV_DEFLATE_LIBRARY})
