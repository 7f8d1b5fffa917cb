// DeviceCapabilitiesW, answered by the handler registered for the printer
// (or the provider), and the rule for the paper lists a caller fetches into
// buffers its count query sized.
#include "platform/spooler/devcaps.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/ddk/unidrv_ui.h"

namespace {

struct Registration {
  std::u16string printer;
  kov::DeviceCapabilitiesHandler handler;
  const void* owner;
};

std::mutex& HandlersLock() {
  static std::mutex lock;
  return lock;
}

std::atomic<kov::DeviceCapabilitiesProvider> g_provider{nullptr};

std::vector<Registration>& Handlers() {
  static std::vector<Registration> handlers;
  return handlers;
}

// The paper lists, with the bytes of one entry: one entry a paper in each,
// so a count query of one sizes the buffers of all three.
struct PaperList {
  WORD capability;
  std::size_t entryBytes;
};
constexpr PaperList kPaperLists[] = {
    {DC_PAPERS, sizeof(WORD)},
    {DC_PAPERSIZE, 2 * sizeof(LONG)},
    {DC_PAPERNAMES, 64 * sizeof(WCHAR)},
};

const PaperList* PaperListOf(WORD capability) {
  for (const PaperList& list : kPaperLists)
    if (list.capability == capability) return &list;
  return nullptr;
}

// A thread's last count query of a printer's papers: the forms it was
// answered from and the count it gave.
struct PaperCount {
  std::u16string printer;
  std::shared_ptr<const std::vector<kov::Form>> forms;
  int count = -1;
};

// Each thread's own, one a printer: a caller counts and fetches on one thread.
std::vector<PaperCount>& ThreadPaperCounts() {
  thread_local std::vector<PaperCount> counts;
  return counts;
}

PaperCount* FindPaperCount(std::u16string_view printer) {
  for (PaperCount& c : ThreadPaperCounts())
    if (kov::U16EqualNoCase(c.printer, printer)) return &c;
  return nullptr;
}

}  // namespace

int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR, WORD fwCapability, LPWSTR pOutput,
                        const DEVMODEW* pDevMode) {
  const std::u16string_view name(pDevice ? pDevice : u"", kov::U16Len(pDevice));
  kov::DeviceCapabilitiesHandler handler;
  {
    std::lock_guard<std::mutex> guard(HandlersLock());
    for (const Registration& r : Handlers())
      if (kov::U16EqualNoCase(r.printer, name)) handler = r.handler;
  }
  const kov::DeviceCapabilitiesProvider provider = handler ? nullptr : g_provider.load();
  if (!handler && provider == nullptr) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return -1;
  }
  // Called outside the lock: the handler may ask again for another capability.
  const auto answer = [&](std::vector<BYTE>* output, const std::vector<kov::Form>* forms) {
    return handler ? handler(fwCapability, output, pDevMode, forms)
                   : provider(name, fwCapability, output, pDevMode, forms);
  };
  const PaperList* list = PaperListOf(fwCapability);
  std::vector<BYTE> entries;
  if (list == nullptr) {
    const int result = answer(pOutput != nullptr ? &entries : nullptr, nullptr);
    if (pOutput != nullptr && result > 0) std::memcpy(pOutput, entries.data(), entries.size());
    return result;
  }
  if (pOutput == nullptr) {
    // A count query: the forms it is answered from are kept for the fetches.
    auto forms = std::make_shared<const std::vector<kov::Form>>(kov::ListForms());
    const int count = answer(nullptr, forms.get());
    PaperCount* kept = FindPaperCount(name);
    if (kept == nullptr) kept = &ThreadPaperCounts().emplace_back();
    *kept = PaperCount{std::u16string(name), std::move(forms), count};
    return count;
  }
  // A fetch: from the forms of the thread's count query, and never longer
  // than the count it gave (whatever the answer made meanwhile).
  PaperCount counted;
  if (const PaperCount* kept = FindPaperCount(name)) counted = *kept;
  const int result = answer(&entries, counted.forms.get());
  if (result <= 0) return result;
  const int given = counted.count >= 0 ? std::min(result, counted.count) : result;
  std::memcpy(pOutput, entries.data(), std::min(entries.size(), list->entryBytes * static_cast<std::size_t>(given)));
  return given;
}

namespace kov {

void SetDeviceCapabilitiesProvider(DeviceCapabilitiesProvider provider) { g_provider = provider; }

void SetDeviceCapabilitiesHandler(std::u16string_view printerName, DeviceCapabilitiesHandler handler,
                                  const void* owner) {
  std::lock_guard<std::mutex> guard(HandlersLock());
  std::vector<Registration>& all = Handlers();
  std::erase_if(all,
                [&](const Registration& r) { return r.owner == owner && U16EqualNoCase(r.printer, printerName); });
  if (handler) all.push_back({std::u16string(printerName), std::move(handler), owner});
}

}  // namespace kov
