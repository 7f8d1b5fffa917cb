// A step that could block for ever (a lock taken twice, a file open that
// waits for a writer), run so that a fault fails the test instead of hanging
// it.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace kovtest {

// Runs work on a thread of its own and waits at most limit for it. True when
// it returned in time. A step that never returns keeps its thread (detached:
// the process ends with it), so work must own what it uses (capture by value
// or through a shared_ptr), never the caller's locals.
inline bool FinishesWithin(std::chrono::milliseconds limit, std::function<void()> work) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([done, work = std::move(work)] {
    work();
    done->set_value();
  }).detach();
  return finished.wait_for(limit) == std::future_status::ready;
}

}  // namespace kovtest
