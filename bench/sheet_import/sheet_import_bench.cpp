// A scripted kovui session that imports a settings file of 1,000 or 4,100
// papers into a fresh KOVZ printer: one form added a paper, every setting of
// the file written, and the transcript of the session (its writes, the forms
// added) kept as it goes. Each run is a kovui process on a machine made for
// it; only the session is timed.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/strings.h"
#include "platform/kernel/machine.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Run(const std::string& line) {
  const int status = std::system((line + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr char kScriptHead[] = "[Printer]\nName=P\n[Sheet]\nKind=document\nLanguage=en\n[Step1]\ntab=Import/Export\n";

// A fresh machine at dir with the printer P (TLX-R102(KOVZ)).
bool MakeMachine(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  const std::string root = " --root " + dir.string();
  return Run(std::string(KOVMACHINE_PATH) + root + " init") &&
         Run(std::string(KOVUI_PATH) + root + " --printer P --driver 'TLX-R102(KOVZ)' --set PIDX_iCopies=1");
}

// The printer's settings as exported, their papers replaced by n papers of
// names of their own, in the exported file's form (UTF-16).
std::string SettingsFileOfPapers(const fs::path& work, int n) {
  static const std::u16string exported = [&] {
    const fs::path dir = work / "export";
    if (!MakeMachine(dir)) std::abort();
    std::ofstream(dir / "export.ini") << kScriptHead
                                      << "[Step2]\nfile=C:\\Users\\Public\\base\n[Step3]\n"
                                         "click=IDC_IMPORT_BUTTON_EXPORT\n[Step4]\nok\n";
    if (!Run(std::string(KOVUI_PATH) + " --root " + dir.string() + " " + (dir / "export.ini").string() + " -o " +
             (dir / "export.txt").string()))
      std::abort();
    const std::string bytes = ReadAll(dir / "c/Users/Public/base.drvs");
    if (bytes.size() < 2 || bytes.size() % 2 != 0) std::abort();
    std::u16string text;
    for (std::size_t i = 2; i < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    return text;
  }();
  std::string text = kov::Utf16ToUtf8(exported);
  // The papers are the file's last sections.
  const std::size_t first = text.find("[Paper1]\r\n"), count = text.find("dwCount=");
  if (first == std::string::npos || count == std::string::npos) std::abort();
  text.erase(first);
  text.replace(count, text.find("\r\n", count) - count, "dwCount=" + std::to_string(n));
  for (int i = 1; i <= n; ++i) {
    const int width = 20000 + 10 * i, height = 15000 + 5 * i;
    text += "[Paper" + std::to_string(i) + "]\r\nName=Label " + std::to_string(i) + "\r\nwidth=" +
            std::to_string(width) + "\r\nheight=" + std::to_string(height) + "\r\nleft=0\r\nright=" +
            std::to_string(width) + "\r\ntop=0\r\nbottom=" + std::to_string(height) + "\r\n";
  }
  const std::u16string wide = kov::Utf8ToUtf16(text);
  std::string out = "\xFF\xFE";
  for (char16_t c : wide) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

void BM_ImportPapers(benchmark::State& state) {
  const int papers = static_cast<int>(state.range(0));
  const fs::path work = kov::MakeTemporaryFolder("kov_sheet_import");
  if (work.empty()) std::abort();
  const std::string file = SettingsFileOfPapers(work, papers);
  const fs::path dir = work / "machine";
  for (auto _ : state) {
    state.PauseTiming();
    if (!MakeMachine(dir)) std::abort();
    std::ofstream(dir / "c/Users/Public/lab.drvs", std::ios::binary) << file;
    std::ofstream(dir / "import.ini") << kScriptHead
                                      << "[Step2]\nfile=C:\\Users\\Public\\lab.drvs\n[Step3]\nanswer=IDOK\n"
                                         "[Step4]\nclick=IDC_IMPORT_BUTTON_IMPORT\n[Step5]\nok\n";
    state.ResumeTiming();
    if (!Run(std::string(KOVUI_PATH) + " --root " + dir.string() + " " + (dir / "import.ini").string() + " -o " +
             (dir / "import.txt").string()))
      std::abort();
    state.PauseTiming();
    // Every paper came in as a form, each said once in the transcript.
    const std::string transcript = ReadAll(dir / "import.txt");
    std::size_t forms = 0;
    for (std::size_t at = transcript.find("\n  form Label "); at != std::string::npos;
         at = transcript.find("\n  form Label ", at + 1))
      ++forms;
    if (forms != static_cast<std::size_t>(papers)) {
      std::fprintf(stderr, "%zu of %d papers in the transcript\n", forms, papers);
      std::abort();
    }
    state.ResumeTiming();
  }
  state.counters["papers"] = papers;
  std::error_code ec;
  fs::remove_all(work, ec);
}
BENCHMARK(BM_ImportPapers)->Arg(1000)->Arg(4100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
