// The fence at every COM method and drawing entry point: no C++ exception may
// reach Unidrv or the spooler, so each call runs inside NoThrow, which logs
// what escaped and answers the call's failure value instead.
#pragma once

#include <cstdint>
#include <exception>
#include <new>

#include "barcode/barcodeuni/drv_log.h"
#include "barcode/barcodeuni/mutil.h"

template <class R, class F>
R NoThrow(uint32_t logEnable, const char* where, R failure, F&& call) {
  try {
    return call();
  } catch (mutil::MException* e) {  // the buffer's exceptions are thrown by pointer
    DrvLogPrintf(logEnable, "[Interface] [%s] exception: %s", where, e ? e->what() : "");
    delete e;
  } catch (const std::bad_alloc&) {
    DrvLogPrintf(logEnable, "[Interface] [%s] out of memory.", where);
  } catch (const std::exception& e) {
    DrvLogPrintf(logEnable, "[Interface] [%s] exception: %s", where, e.what());
  } catch (...) {
    DrvLogPrintf(logEnable, "[Interface] [%s] unknown exception.", where);
  }
  return failure;
}
