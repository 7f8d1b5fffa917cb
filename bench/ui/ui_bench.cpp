// Window-engine speed: one message through two subclass procedures into a
// kit window's message map, and a 30-control dialog created from its
// template, shown and painted into a PNG.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "barcode/barcodeui/window/window_kit.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"

namespace {

// A window whose map sends BN_CLICKED from control 10 to OnTen; the three other rows all lead to
// the empty OnTwenty.
class MappedWindow : public CWnd {
 public:
  const MessageMap* GetMessageMap() const override {
    static const MessageMapEntry kEntries[] = {
        CommandRow(BN_CLICKED, 10, &MappedWindow::OnTen),
        CommandRow(BN_CLICKED, 20, &MappedWindow::OnTwenty),
        CommandRow(EN_CHANGE, 30, &MappedWindow::OnTwenty),
        CommandRow(CBN_SELCHANGE, 40, &MappedWindow::OnTwenty),
        EndRow(),
    };
    // The map chains to RootMessageMap as its parent; both are function statics, so each call
    // returns the same map.
    static const MessageMap kMap{&RootMessageMap, kEntries};
    return &kMap;
  }
  // Counting hits lets the benchmark check that the message really reached the map.
  void OnTen() { ++hits; }
  void OnTwenty() {}
  long hits = 0;
};

// Each holds the procedure its subclass replaced: Inner forwards to g_inner, Outer to g_outer.
WNDPROC g_inner = nullptr;
WNDPROC g_outer = nullptr;
LRESULT Inner(HWND h, UINT m, WPARAM w, LPARAM l) { return CallWindowProcW(g_inner, h, m, w, l); }
LRESULT Outer(HWND h, UINT m, WPARAM w, LPARAM l) { return CallWindowProcW(g_outer, h, m, w, l); }

// Two subclasses stack on the attached window: Outer, installed last, runs first and passes to
// Inner, which passes to the procedure that was in place before either.
void BM_MessageThroughSubclassesAndMap(benchmark::State& state) {
  kov::ui::ResetEngine();
  HWND h = CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MappedWindow w;
  w.Attach(h);
  // SetWindowLongPtrW returns the previous procedure, here the one present after Attach.
  g_inner = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Inner)));
  // This call returns Inner, so g_outer leads from Outer into Inner.
  g_outer = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Outer)));
  // WM_COMMAND with control id 10 in the low word and BN_CLICKED in the high word, the row that
  // reaches OnTen.
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageW(h, WM_COMMAND, MAKEWPARAM(10, BN_CLICKED), 0));
  if (w.hits == 0) state.SkipWithError("the handler was not reached");
  DestroyWindow(h);
}
BENCHMARK(BM_MessageThroughSubclassesAndMap);

// Returns nonzero only for WM_INITDIALOG and zero for every other message.
INT_PTR Quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

void BM_DialogOfThirtyControlsToPng(benchmark::State& state) {
  // In a folder of this run alone, never at a name a link could be planted at.
  kov::TemporaryFolderRemoval folder;
  folder.folder = kov::MakeTemporaryFolder("kov_bench_dialog");
  if (folder.folder.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string png = folder.folder + "/dialog.png";
  for (auto _ : state) {
    // The engine is reset inside the timed loop, so each dialog is created on a fresh engine and
    // the reset is counted too.
    kov::ui::ResetEngine();
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(300), nullptr, Quiet, 0);
    ShowWindow(dlg, SW_SHOW);
    if (!kov::gdi::RenderWindow(dlg, png)) state.SkipWithError("render failed");
    DestroyWindow(dlg);
  }
}
BENCHMARK(BM_DialogOfThirtyControlsToPng)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// The same dialog painted into a pixel buffer that is dropped each iteration, so the PNG row minus
// this one gives the file's cost.
void BM_DialogOfThirtyControlsPainted(benchmark::State& state) {
  for (auto _ : state) {
    kov::ui::ResetEngine();
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(300), nullptr, Quiet, 0);
    ShowWindow(dlg, SW_SHOW);
    int w, h;
    std::vector<std::uint32_t> px;
    kov::gdi::RenderWindowPixels(dlg, &w, &h, &px);
    DestroyWindow(dlg);
  }
}
BENCHMARK(BM_DialogOfThirtyControlsPainted)->Unit(benchmark::kMillisecond);
// Creation, showing and destruction only; the painted row minus this one gives the painting's
// cost.
void BM_DialogOfThirtyControlsCreated(benchmark::State& state) {
  for (auto _ : state) {
    kov::ui::ResetEngine();
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(300), nullptr, Quiet, 0);
    ShowWindow(dlg, SW_SHOW);
    DestroyWindow(dlg);
  }
}
BENCHMARK(BM_DialogOfThirtyControlsCreated)->Unit(benchmark::kMillisecond);
}  // namespace
