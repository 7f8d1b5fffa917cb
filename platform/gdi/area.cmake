# The face table finds font files through fontconfig.
find_package(Fontconfig REQUIRED)
target_link_libraries(platform_gdi PUBLIC Fontconfig::Fontconfig)
list(APPEND KOV_PLATFORM_LIBS Fontconfig::Fontconfig)
