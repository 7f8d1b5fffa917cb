// Loaded by the loader tests: two exports and a use of the C library, so a
// C library name must not pass for an export of this library.
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int KovProbeAdd(int a, int b) { return a + b; }

extern "C" __attribute__((visibility("default"))) void* KovProbeAlloc(unsigned n) {
  return std::malloc(n);
}
