// The fence at every COM method of the UI plug-in: no C++ exception may reach
// Unidrv's UI side, so each call runs inside NoThrow, which answers the
// call's failure value instead. Nothing is shown or logged.
#pragma once

#include <exception>

template <class R, class F>
R NoThrow(R failure, F&& call) {
  try {
    return call();
  } catch (...) {
    return failure;
  }
}
