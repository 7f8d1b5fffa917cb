// The one visible symbol kind of a calculator library: a C export. The
// other sibling libraries check their exports' types with it too.
#pragma once

#include <type_traits>

#define KOV_SIBLING_EXPORT extern "C" __attribute__((visibility("default")))

// An export's definition must have exactly the type its callers call it
// through (size_records.h, or the library's header): a call through another
// type is undefined.
#define KOV_SIBLING_EXPORT_TYPE(name, type) \
  static_assert(std::is_same_v<decltype(&name), type>, #name " is not a " #type)
