# The built-in controls are in controls/, one file per control.
file(GLOB KOV_USER_CONTROL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/user/controls/*.cpp)
target_sources(platform_user PRIVATE ${KOV_USER_CONTROL_SOURCES})
