// A whole installation: a stopped spooler that needs 3 s (virtual) to start,
// then "TLX-R102(KOVZ)" on a TCP/IP port, with the installer's 500 ms polls
// and 90 s limits on the virtual clock. Machine set-up is not timed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "platform/kernel/host_machine.h"
#include "host/machine/machine_init.h"
#include "platform/base/strings.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/services/services.h"
#include "platform/spooler/ports.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_ui.h"
#include "setup/engine/install_service.h"

namespace {

namespace fs = std::filesystem;

void AddTcpPort() {
  HANDLE x = nullptr;
  OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor Standard TCP/IP Port"), &x, nullptr);
  PORT_DATA_1 d{};
  kov::U16CopyTruncated(d.sztPortName, 64, u"TUIP_lab");
  d.dwVersion = 1;
  d.dwProtocol = PROTOCOL_RAWTCP_TYPE;
  d.cbSize = sizeof d;
  kov::U16CopyTruncated(d.sztHostAddress, 49, u"192.0.2.15");
  d.dwPortNumber = 9100;
  DWORD needed = 0, status = 0;
  XcvDataW(x, u"AddPort", reinterpret_cast<LPBYTE>(&d), sizeof d, nullptr, 0, &needed, &status);
  ClosePrinter(x);
}

// Each iteration builds a fresh machine outside the timing, then times the spooler start through
// the progress runner, the port's creation and the model's installation.
void BM_InstallWithSpoolerStart(benchmark::State& state) {
  kov::SetClockMode(kov::ClockMode::kVirtual);
  for (auto _ : state) {
    state.PauseTiming();
    // The machine root exists before InitMachine and the calls below, which set it up; it lives
    // until the reset further down.
    auto machine = std::make_unique<kov::TestMachineRoot>();
    kovhost::InitMachine({"--spooler-start-delay", "3000"});
    // The spooler is forced to stopped, so every iteration has StartSpoolerProc start it and wait
    // out the 3000 delay.
    kov::SetServiceState(kov::kSpoolerService, SERVICE_STOPPED);
    kov::SetCurrentProcess("kovsetup.exe", 0, true, true);
    setup::SetExeDir(kov::host::MountFolderAsDrive(KOV_PACKAGE_DIR));
    setup::GetSetupLogger().Init();
    state.ResumeTiming();

    setup::ProgressChannel channel;
    // RunWithProgress runs the lambda with the channel; any result other than kProgressDone marks
    // the row as failed.
    if (setup::RunWithProgress(channel, [](setup::ProgressChannel* c) { setup::StartSpoolerProc(c); }) !=
        setup::kProgressDone)
      state.SkipWithError("the spooler did not start");
    // The port must exist before Install, which is given its name and kPortTcp.
    AddTcpPort();
    setup::CInstallService service;
    if (service.Install(u"TLX-R102(KOVZ)", u"TUIP_lab", setup::kPortTcp, 1, nullptr, 0) != 0)
      state.SkipWithError("the installation failed");

    state.PauseTiming();
    // The machine is destroyed outside the timing, so the next iteration starts again from a
    // stopped spooler.
    machine.reset();
    state.ResumeTiming();
  }
  // Undoes the SetCurrentProcess made in each iteration.
  kov::ResetCurrentProcess();
}
BENCHMARK(BM_InstallWithSpoolerStart)->Unit(benchmark::kMillisecond)->UseRealTime();

// The command a user runs, as its own process.
void BM_KovsetupCommand(benchmark::State& state) {
  // mkdtemp replaces the trailing XXXXXX of tmpl in place with a unique name.
  char tmpl[] = "/tmp/kovsetup-bench.XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string();
  for (auto _ : state) {
    state.PauseTiming();
    // The previous iteration's machine is removed, so init starts from an empty root.
    fs::remove_all(dir / "m");
    // The machine is made by a separate kovmachine process, with its spooler stopped and a 3000
    // start delay, outside the timing.
    std::system((std::string(KOVMACHINE) + " --root " + (dir / "m").string() +
                 " init --spooler-start-delay 3000 --spooler-stopped > /dev/null").c_str());
    state.ResumeTiming();
    // The timed part is the whole kovsetup process, its start-up included.
    const int rc = std::system((setup + " --root " + (dir / "m").string() +
                                " --install 'TLX-R102(KOVZ)' --port TUIP_lab --ip 192.0.2.15 -o /dev/null > /dev/null")
                                   .c_str());
    if (rc != 0) state.SkipWithError("kovsetup failed");
  }
  // The whole temporary folder goes once all iterations are done.
  fs::remove_all(dir);
}
BENCHMARK(BM_KovsetupCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
