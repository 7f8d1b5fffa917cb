// Row-band worker threads, in two forms.
//
// RunRowBands: a heavy gray-route stage splits its rows into at most four
// bands, runs one std::thread per band and joins all of them, in start order,
// before it returns.
//
// RunRowChunks: row-independent stages (ordered dither, the fixed threshold,
// the gray conversion, local binarisation) share their rows among the
// calling thread and up to three helper threads that stay parked between
// calls. The caller works too and takes over what a helper has not started,
// so a helper that is slow to be scheduled costs nothing; which rows run
// where never changes a byte.
//
// Worker counts come from the CPU affinity of the calling thread, so a
// process pinned to one CPU runs one worker.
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

// The logical processors this thread may run on (its CPU affinity mask; the
// machine's count when the mask cannot be read), at least 1.
int32_t UsableProcessorCount();

// min(UsableProcessorCount(), 4), read at every call.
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

// Rows and pixels below which RunRowChunks keeps a page on the calling
// thread: waking the helpers costs more than they save.
constexpr int64_t kChunkedMinPixels = 256 * 1024;
// The most participants RunRowChunks uses: the caller and three helpers.
constexpr int32_t kMaxChunkParticipants = 4;

// Whether the machine has a processor free for each of helpers more
// threads: the run queue's load averaged over the last minute (sysinfo) and
// the helpers together no more than the processors online. On a machine
// busier than that a helper waits for a time slice, and the caller, which
// must wait for every helper to leave its page, with it: measured ABBA, one
// CPU against four at a load of 43 to 48 on 8 processors, four were slower
// for every method and page size (bench/README.md, imaging_process).
bool RoomForHelpers(int32_t helpers);

// At most WorkerCount() participants (the caller counts as one); 1 when the
// page is too small, the machine has no processors free for the helpers
// (RoomForHelpers), or the helpers are busy with another caller's page.
// fn(context, first, end, slot) runs for disjoint ranges of the rows
// 0 .. rows-1 that together cover them, slot in 0 .. participants-1 naming
// the participant (at most one range at a time runs with a slot). Each
// participant starts on an equal share and takes it a step at a time; one
// that runs out takes the back half of the largest share left, so a helper
// that starts late gives its rows to the others, and the caller waits for a
// helper only while it runs a step. Returns when every row has run, with
// the rows each participant ran. Never fails: without helpers the caller
// does all the rows. fn must not throw. chunkRows > 0 sets the rows of a
// step (the last one may be shorter), for stages whose ranges each cost a
// start-up of their own; 0 makes about eight steps a share.
struct RowChunkStats {
  int32_t participants = 1;
  int32_t rows[kMaxChunkParticipants] = {};  // rows run by each participant, caller first
};
using RowChunkFn = void (*)(void* context, int32_t first, int32_t end, int32_t slot);
int32_t RowChunkParticipants(int32_t rows, int32_t width);
RowChunkStats RunRowChunks(int32_t rows, int32_t participants, RowChunkFn fn, void* context,
                           int32_t chunkRows = 0);

template <class Work>
RowChunkStats RunRowChunks(int32_t rows, int32_t participants, Work&& work, int32_t chunkRows = 0) {
  using W = std::remove_reference_t<Work>;
  return RunRowChunks(
      rows, participants,
      [](void* context, int32_t first, int32_t end, int32_t slot) {
        (*static_cast<W*>(context))(first, end, slot);
      },
      const_cast<void*>(static_cast<const void*>(&work)), chunkRows);
}

// Test hooks (process-wide, not for production callers):
// pretend the machine has this many logical processors (0 = the real count;
// such a machine is idle for RoomForHelpers unless a load is set);
void SetProcessorCountForTesting(int32_t processors);
// pretend the machine's load average is this (-1 = the real one);
void SetMachineLoadForTesting(int32_t load);
// make the k-th thread (0-based) that each RunRowBands call starts fail to
// start, as if the system refused it (-1 = none).
void SetThreadStartFailureForTesting(int32_t k);

}  // namespace rastrum
