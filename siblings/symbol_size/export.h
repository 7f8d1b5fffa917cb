// The one visible symbol kind of a calculator library: a C export.
#pragma once

#include <type_traits>

#define KOV_SIBLING_EXPORT extern "C" __attribute__((visibility("default")))

// An export's definition must have exactly the type the renderer calls it
// through (size_records.h): a call through another type is undefined.
#define KOV_SIBLING_EXPORT_TYPE(name, type) \
  static_assert(std::is_same_v<decltype(&name), type>, #name " is not a " #type)
