// The printer core's property names with their ids, generated at build time
// from core/property/pidx.h so the two never drift apart (kovhost's sources
// only: the generated file is in its build folder).
#pragma once

namespace kovhost {

struct PidxName {
  const char* name;
  int id;
};
inline constexpr PidxName kPidxNames[] = {
#include "pidx_names.inc"
};

}  // namespace kovhost
