// Row-band worker threads. A heavy stage splits its rows into at most four
// bands, runs one std::thread per band and joins all of them, in start order,
// before it returns: no worker outlives its stage and nothing is pooled.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

namespace rastrum {

// How a stage's rows become bands; count = WorkerCount().
enum class BandRule : int32_t {
  // Rows 0 .. rows-1, band = ceil(rows / count); worker k gets
  // [k*band, min((k+1)*band, rows)). All count workers start (a band past the
  // end is empty). Gray conversion.
  kCeil,
  // Interior rows 1 .. rows-2 of a rows-high image, band = ceil(rows / count);
  // worker k gets [1 + k*band, min(1 + (k+1)*band, rows-1)). 3 x 3 sharpening.
  kCeilInterior,
  // As kCeil, but starting stops at the first empty band. Wavelet steps.
  kCeilNonEmpty,
  // band = floor(rows / count); worker k gets [k*band, (k+1)*band), the last
  // one's end raised to rows. Local adaptive binarisation.
  kFloorRemainder,
};

// A half-open range [first, end) of rows in visual order.
struct RowBand {
  int32_t first;
  int32_t end;
  bool operator==(const RowBand&) const = default;
};

// min(logical processors, 4), at least 1, read at every call.
int32_t WorkerCount();

// The bands RunRowBands starts for a rule, a row count and a worker count.
std::vector<RowBand> ComputeRowBands(BandRule rule, int32_t rows, int32_t count);

using RowBandFn = void (*)(void* context, int32_t first, int32_t end);

// Starts one thread per band (ComputeRowBands with WorkerCount()) running
// fn(context, first, end), joins every started thread in start order and
// returns RASTRUM_OK, RASTRUM_ERR_THREAD when a thread cannot be started or
// RASTRUM_ERR_MEMORY when the thread list cannot be allocated. Throws nothing.
int32_t RunRowBands(BandRule rule, int32_t rows, RowBandFn fn, void* context);

// Convenience form for a callable taking (int32_t first, int32_t end). The
// callable must not throw.
template <class Work>
int32_t RunRowBands(BandRule rule, int32_t rows, Work&& work) {
  using W = std::remove_reference_t<Work>;
  return RunRowBands(
      rule, rows,
      [](void* context, int32_t first, int32_t end) { (*static_cast<W*>(context))(first, end); },
      const_cast<void*>(static_cast<const void*>(&work)));
}

// Test hooks (process-wide, not for production callers):
// pretend the machine has this many logical processors (0 = the real count);
void SetProcessorCountForTesting(int32_t processors);
// make the k-th thread (0-based) that each RunRowBands call starts fail to
// start, as if the system refused it (-1 = none).
void SetThreadStartFailureForTesting(int32_t k);

}  // namespace rastrum
