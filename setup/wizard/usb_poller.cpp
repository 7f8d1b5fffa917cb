// The USB polling thread (see usb_poller.h).
#include "setup/wizard/usb_poller.h"

#include <chrono>
#include <cstring>

#include "platform/base/strings.h"
#include "platform/kernel/clock.h"
#include "platform/user/user.h"
#include "setup/app/setup_logger.h"
#include "setup/usb/usb_driver_setup.h"
#include "setup/usb/usb_libraries.h"

namespace setup {
namespace {

std::string ClassPrinterList() {
  std::string list;
  CTranzoDll::Instance().PrinterList(&list);
  return list;
}

std::string ApiPrinterList() {
  std::string names;
  CTuUsbIntDll::Instance().Enumerate(&names, nullptr, 0);
  return names;
}

void CopyModel(SearchPrintData* record, const std::u16string& model) {
  kov::U16CopyTruncated(record->szModelName, 256, model);
}

}  // namespace

bool FoundPrinters::Append(const SearchPrintData& record) {
  // The table holds 64 records; later matches are left out.
  if (count >= kFoundPrinterCapacity) return false;
  records[count++] = record;
  return true;
}

UsbPoller& UsbPoller::Instance() {
  static auto* poller = new UsbPoller();
  return *poller;
}

void UsbPoller::Start(int installPackageType) {
  if (m_thread.joinable()) return;
  m_state.installPackageType = installPackageType;
  m_state.run = 1;
  // Busy until its first pass has run, so nobody settles on a thread that
  // has not looked at the bus yet.
  m_state.idle = false;
  m_thread = std::thread([this] { Loop(); });
}

void UsbPoller::SetWizard(HWND wizard) {
  {
    // Under the waiter's lock: a waiting poller either sees the window
    // before it sleeps or is woken for it, and is busy from here until the
    // pass it owes has run.
    std::lock_guard<std::mutex> guard(m_lock);
    m_state.wizard = wizard;
    if (wizard != nullptr && m_state.unsent.load() && m_state.run.load()) m_state.idle = false;
  }
  m_wake.notify_all();
}

void UsbPoller::Stop() {
  m_state.run = 0;
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  m_state.idle = true;
}

void UsbPoller::Pause() {
  if (!m_thread.joinable()) return;
  m_state.paused = false;
  m_state.pause = true;
}

void UsbPoller::Resume() {
  if (!m_thread.joinable()) return;
  m_state.pause = false;
  m_state.paused = false;
  m_wake.notify_all();
}

bool UsbPoller::Wait(DWORD ms, bool untilResume) {
  // On the virtual clock the wait ends only when someone moves the clock:
  // each move wakes it (the listener below), so it sleeps between moves
  // instead of looking at the clock every few milliseconds, and costs the
  // same however long the moves take in real time; the 100 ms of real time
  // are a backstop (a switch of clock mode), not the pace. On the real clock
  // it sleeps out the time left; a resume or a stop wakes it.
  static const int listener = kov::AddClockListener(
      [](void* context, ULONGLONG, ULONGLONG) {
        auto* self = static_cast<UsbPoller*>(context);
        // Taken once, so a waiter between its look at the clock and its
        // sleep is asleep before the signal and sees the move.
        { std::lock_guard<std::mutex> guard(self->m_lock); }
        self->m_wake.notify_all();
      },
      this);  // the one poller (Instance), which lives to the end of the process
  (void)listener;
  const DWORD start = GetTickCount();
  std::unique_lock<std::mutex> lock(m_lock);
  while (m_state.run.load()) {
    const DWORD now = GetTickCount();
    // A change owed to a wizard whose window now exists ends a wait between
    // passes (not a pause).
    const bool owed = !untilResume && m_state.unsent.load() && m_state.wizard.load() != nullptr;
    if (now - start >= ms || (untilResume && !m_state.pause.load()) || owed) {
      // Busy again before the clock it saw is published, so nobody takes the
      // pass about to run for one that has run.
      m_state.idle = false;
      m_state.seenTick = now;
      break;
    }
    m_state.seenTick = now;
    m_state.idle = true;
    const bool virtualClock = kov::CurrentClockMode() == kov::ClockMode::kVirtual;
    m_wake.wait_for(lock, std::chrono::milliseconds(virtualClock ? 100 : ms - (now - start)));
  }
  return m_state.run.load() != 0;
}

void UsbPoller::Loop() {
  while (m_state.run.load()) {
    if (m_state.pause.load()) {
      // Paused: wait for the resume; a wait that runs out acknowledges it.
      if (!Wait(100, true)) break;
      if (m_state.pause.load()) m_state.paused = true;
      continue;
    }
    m_state.idle = false;
    const bool changed = PollOnce();
    if (!changed && !Wait(1000)) break;
  }
  m_state.idle = true;
}

bool UsbPoller::PollOnce() {
  m_table = FoundPrinters{};
  int32_t api = 0, cls = 0;
  const int32_t kind = ClassifyUsbPrinters(&api, &cls);
  if (api + cls == m_state.lastDeviceCount.load()) return false;
  // Until the wizard's window exists there is nobody to tell: the change
  // is owed to it (SetWizard) instead of being used up.
  if (m_state.wizard.load() == nullptr) {
    m_state.unsent = true;
    return false;
  }
  m_state.unsent = false;
  m_state.lastDeviceCount = api + cls;
  m_firstName.clear();
  if (api > 0) SetupUSBDeviceDriver();
  const int packageType = m_state.installPackageType;
  auto matchApi = [&](const std::string& name) {
    SearchPrintData record{};
    std::u16string model;
    if (AutoMatchPrinter(kUsbTypeApi, &model, name.c_str(), &record) != 1) return;
    CopyModel(&record, model);
    m_table.Append(record);
  };
  auto matchClass = [&](const std::string& name, bool byIdentity) {
    SearchPrintData record{};
    std::u16string model;
    bool matched = false;
    if (byIdentity) {
      matched = AutoMatchPrinter(kUsbTypeClass, &model, name.c_str(), &record) == 1;
    } else {
      matched = GetClassPrinterModelByHardwareId(&model);
      record.nUSBType = kUsbTypeClass;
      std::strncpy(record.szInstanceName, name.c_str(), sizeof record.szInstanceName - 1);
    }
    if (!matched) return;
    CopyModel(&record, model);
    m_table.Append(record);
  };
  if (kind == 3) {
    for (const std::string& name : SplitEntries(ApiPrinterList())) matchApi(name);
    for (const std::string& name : SplitEntries(ClassPrinterList())) matchClass(name, packageType == 1);
    if (m_table.count > 0) m_firstName = m_table.records[0].szModelName;
  } else if (kind == 1 || kind == 2) {
    const std::vector<std::string> names = SplitEntries(kind == 1 ? ApiPrinterList() : ClassPrinterList());
    if (!names.empty()) {
      if (kind == 1) matchApi(names[0]);
      else matchClass(names[0], packageType != 0);
    }
    if (m_table.count > 0) m_firstName = m_table.records[0].szModelName;
  }
  HWND wizard = m_state.wizard.load();
  if (wizard != nullptr) {
    SendMessageW(wizard, kMsgPollModelName, 0, reinterpret_cast<LPARAM>(m_firstName.c_str()));
    SendMessageW(wizard, kMsgPollTable, static_cast<WPARAM>(m_table.count), reinterpret_cast<LPARAM>(m_table.records));
  }
  ++m_state.passes;
  return true;
}

}  // namespace setup
