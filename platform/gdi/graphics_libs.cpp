// The graphics libraries' function table, loaded on first use.
#include "platform/gdi/graphics_libs.h"

#include <dlfcn.h>
#include <errno.h>

#include <cstdio>
#include <cstdlib>

namespace kov::gdi {

// Opens all three libraries before resolving any name, so a library that cannot load is the only
// error reported. Every listed function is still looked up, but only the first one missing goes
// into the message.
std::string LoadGraphicsLibs(const char* const (&names)[kGraphicsLibraryCount], GraphicsLibs* table) {
  void* handles[kGraphicsLibraryCount] = {};
  for (int i = 0; i < kGraphicsLibraryCount; ++i) {
    handles[i] = dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
    if (handles[i] == nullptr) {
      const char* why = dlerror();
      // Libraries opened before this one stay loaded. When dlerror gives no reason, the message
      // just names the library.
      return std::string("cannot load the graphics library ") + names[i] + (why ? std::string(": ") + why : "");
    }
  }
  std::string missing;
#define KOV_GRAPHICS_RESOLVE(library, name)                                         \
  table->name = reinterpret_cast<decltype(table->name)>(dlsym(handles[library], #name)); \
  if (table->name == nullptr && missing.empty())                                    \
    missing = std::string("the graphics library ") + names[library] + " has no function " #name;
  // Expands once per listed function, storing dlsym's result cast to that member's own pointer
  // type.
  KOV_GRAPHICS_FUNCTIONS(KOV_GRAPHICS_RESOLVE)
#undef KOV_GRAPHICS_RESOLVE
  return missing;
}

const GraphicsLibs& Graphics() {
  // A function-local static is initialised once, even when several threads call at the same time,
  // so loading happens at most once.
  static const GraphicsLibs* table = [] {
    auto* loaded = new GraphicsLibs;  // kept to the end: drawing may go on in static destructors
    std::string error = LoadGraphicsLibs(kGraphicsLibraryNames, loaded);
    if (!error.empty()) {
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
      std::fflush(nullptr);
      // _Exit skips static destructors and atexit handlers, so the flush above is what gets the
      // message out.
      std::_Exit(3);
    }
    return loaded;
  }();
  return *table;
}

}  // namespace kov::gdi
