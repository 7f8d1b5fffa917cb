#include "core/base/singleton.h"

#include <algorithm>
#include <vector>

#include "core/base/thread_locker.h"

namespace kov_detail {
namespace {

struct TeardownStep {
  TeardownRank rank;
  void (*destroy)();
};

// Runs the registered steps when the library's static objects are destroyed.
class TeardownList {
 public:
  ~TeardownList() {
    std::vector<TeardownStep> steps;
    {
      LockGuard hold(m_lock);
      steps.swap(m_steps);
    }
    std::stable_sort(steps.begin(), steps.end(), [](const TeardownStep& a, const TeardownStep& b) {
      return static_cast<int>(a.rank) < static_cast<int>(b.rank);
    });
    for (const TeardownStep& step : steps) step.destroy();
  }
  void Add(TeardownStep step) {
    LockGuard hold(m_lock);
    m_steps.push_back(step);
  }

 private:
  CThreadLocker m_lock;
  std::vector<TeardownStep> m_steps;
};

TeardownList& List() {
  static TeardownList list;
  return list;
}

// Constructed during static initialisation, so its destructor runs after every
// static that is constructed later (the model registry, the null objects).
[[maybe_unused]] TeardownList& g_constructEarly = List();

}  // namespace

void RegisterTeardown(TeardownRank rank, void (*destroy)()) { List().Add({rank, destroy}); }

}  // namespace kov_detail
