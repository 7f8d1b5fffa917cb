// kovui --render-template: draws a dialog template of a built module with
// the module's own UI texts, as a page shows it, and writes it as PNG.
//
//   kovui --render-template MODULE:ID [--lang en|zh] -o dialog.png
//   kovui --render-template MODULE --all [--lang en|zh] -o DIR
//   options: --runtime DIR (where MODULE is looked for), --root DIR
//
// The texts: the module's "RES" text resources (152 English, 150 Chinese)
// in the section named after the template (its symbolic name, recorded by
// the resource compiler); each control's key is its name in the module's
// string table (a page shown inside another dialog has no section of its
// own and takes the section that holds its keys). Edits keep their text; a
// combo box is filled with its entries' texts (keys "<name><value>") and
// shows the first.
#include "host/sheets/kovui_render.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/machine/machine_init.h"
#include "host/print/output_file.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/resources/resources.h"
#include "platform/user/user.h"

namespace kovhost {
namespace {

constexpr int kExitUsage = 1;
constexpr int kExitInput = 2;
constexpr int kExitRun = 3;

struct Options {
  std::string module;
  int id = -1;
  bool all = false;
  std::string lang = "en";
  std::string out;
  std::string runtime;
  std::string root;
};

void Usage(std::FILE* to = stderr) {
  std::fprintf(to,
               "usage: kovui --render-template MODULE:ID [--lang en|zh] [-o dialog.png]\n"
               "       kovui --render-template MODULE --all [--lang en|zh] -o DIR\n"
               "options:\n"
               "  -o FILE|DIR      the picture ('-' or no -o: standard output, unless it is a\n"
               "                   terminal), or the folder of the pictures with --all\n"
               "  --runtime DIR    folder of the built libraries (default: the build's runtime)\n"
               "  --root DIR       keep the simulated machine in DIR (default: a temporary one)\n");
}

INT_PTR QuietDialog(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

BOOL CollectDialog(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR lParam) {
  if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<int>*>(lParam)->push_back(static_cast<int>(reinterpret_cast<std::uintptr_t>(name)));
  return TRUE;
}

// The module's text resource written to a file the profile calls read.
std::u16string TextFile(HMODULE module, bool chinese, const std::string& folder) {
  const unsigned char* data = nullptr;
  DWORD size = 0;
  if (!kov::FindResourceBytes(module, MAKEINTRESOURCEW(chinese ? 150 : 152), u"RES", &data, &size)) return {};
  std::string path = folder + (chinese ? "/texts_zh.ini" : "/texts_en.ini");
  // Written as every file of the machine is (the folder may be its root):
  // whole, and never through a link planted at the name.
  if (!kov::detail::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(data), size))) return {};
  return kov::Utf8ToUtf16(path);
}

std::u16string Text(const std::u16string& file, const std::u16string& section, const std::u16string& key) {
  if (file.empty() || section.empty() || key.empty()) return {};
  WCHAR buf[512] = {};
  GetPrivateProfileStringW(section.c_str(), key.c_str(), u"", buf, 512, file.c_str());
  return buf;
}

// The names in a double-NUL-terminated list the profile calls return.
std::vector<std::u16string> Names(const std::u16string& file, const std::u16string* section) {
  std::vector<WCHAR> buf(65536);
  DWORD n = GetPrivateProfileStringW(section ? section->c_str() : nullptr, nullptr, u"", buf.data(), 65536, file.c_str());
  std::vector<std::u16string> names;
  for (DWORD i = 0; i < n;) {
    std::u16string name = buf.data() + i;
    if (name.empty()) break;
    i += static_cast<DWORD>(name.size()) + 1;
    names.push_back(name);
  }
  return names;
}

// A page shown inside another dialog (the barcode font's symbology pages)
// has no section of its own: its host's section holds its labels' keys.
std::u16string SectionHolding(const std::u16string& file, const std::u16string& section, HWND dlg, HMODULE module) {
  if (file.empty() || !Names(file, &section).empty()) return section;
  std::map<std::u16string, int> found;
  for (HWND c : kov::ui::Children(dlg)) {
    WCHAR name[256] = {};
    if (LoadStringW(module, static_cast<UINT>(GetDlgCtrlID(c)), name, 256) == 0) continue;
    for (const std::u16string& other : Names(file, nullptr))
      if (!Text(file, other, name).empty()) ++found[other];
  }
  std::u16string best = section;
  int most = 0;
  for (const auto& [name, count] : found)
    if (count > most) best = name, most = count;
  return best;
}

void ApplyTexts(HWND dlg, HMODULE module, const std::u16string& file, const std::u16string& templateSection) {
  const std::u16string section = SectionHolding(file, templateSection, dlg, module);
  std::u16string title = Text(file, templateSection, u"WINDOW_TITLE");
  if (!title.empty()) SetWindowTextW(dlg, title.c_str());
  for (HWND c : kov::ui::Children(dlg)) {
    WCHAR name[256] = {}, cls[32] = {};
    int id = GetDlgCtrlID(c);
    if (LoadStringW(module, static_cast<UINT>(id), name, 256) == 0) continue;
    GetClassNameW(c, cls, 32);
    std::u16string className = cls;
    if (className == u"Edit") continue;
    if (className == u"ComboBox") {
      // The entries the section has for this list, by value.
      std::map<int, std::u16string> entries;
      std::u16string base = name;
      for (const std::u16string& k : Names(file, &section)) {
        if (k.size() <= base.size() || k.compare(0, base.size(), base) != 0) continue;
        std::u16string rest = k.substr(base.size());
        if (rest.find_first_not_of(u"0123456789") != std::u16string::npos) continue;
        entries[std::atoi(kov::Utf16ToUtf8(rest).c_str())] = Text(file, section, k);
      }
      SendMessageW(c, CB_RESETCONTENT, 0, 0);
      for (const auto& e : entries) SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.second.c_str()));
      SendMessageW(c, CB_SETCURSEL, 0, 0);
      continue;
    }
    SetWindowTextW(c, Text(file, section, name).c_str());
  }
}

bool RenderOne(HMODULE module, int id, const std::u16string& file, const std::map<int, std::u16string>& names,
               const std::string& png) {
  kov::ui::ResetEngine();
  HWND dlg = CreateDialogParamW(module, MAKEINTRESOURCEW(static_cast<UINT>(id)), nullptr, QuietDialog, 0);
  // A child-dialog template (a page shown inside another dialog) is drawn on
  // a plain window of its size.
  HWND frame = nullptr;
  if (!dlg && FindResourceW(module, MAKEINTRESOURCEW(static_cast<UINT>(id)), RT_DIALOG)) {
    frame = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                            nullptr);
    dlg = CreateDialogParamW(module, MAKEINTRESOURCEW(static_cast<UINT>(id)), frame, QuietDialog, 0);
    RECT r{};
    if (dlg && GetWindowRect(dlg, &r)) {
      MoveWindow(frame, 0, 0, r.right - r.left, r.bottom - r.top, FALSE);
      MoveWindow(dlg, 0, 0, r.right - r.left, r.bottom - r.top, FALSE);
      ShowWindow(dlg, SW_SHOW);
    }
  }
  if (!dlg) {
    if (frame) DestroyWindow(frame);
    std::fprintf(stderr, "kovui: the module has no dialog template %d\n", id);
    return false;
  }
  auto it = names.find(id);
  if (it != names.end()) ApplyTexts(dlg, module, file, it->second);
  SetFocus(nullptr);
  const std::string why = WriteWindowPicture(frame ? frame : dlg, png);
  DestroyWindow(dlg);
  if (frame) DestroyWindow(frame);
  if (!why.empty()) std::fprintf(stderr, "kovui: cannot write %s: %s\n", OutputName(png).c_str(), why.c_str());
  return why.empty();
}

}  // namespace

std::map<int, std::u16string> DialogNames(HMODULE module) {
  std::map<int, std::u16string> names;
  const unsigned char* data = nullptr;
  DWORD size = 0;
  if (!kov::FindResourceBytes(module, MAKEINTRESOURCEW(1), u"KOVDLGNAMES", &data, &size)) return names;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    std::size_t eq = line.find('=');
    if (eq != std::string::npos) names[std::atoi(line.c_str())] = kov::Utf8ToUtf16(line.substr(eq + 1));
  }
  return names;
}

bool IsRenderTemplateCommand(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--render-template") return true;
  return false;
}

int RunRenderTemplate(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](const char* what) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kovui: %s needs a value\n", what);
        std::exit(kExitUsage);
      }
      return argv[++i];
    };
    if (a == "--render-template") {
      std::string target = next("--render-template");
      std::size_t colon = target.rfind(':');
      if (colon != std::string::npos) {
        o.module = target.substr(0, colon);
        std::string id = target.substr(colon + 1);
        char* end = nullptr;
        long v = std::strtol(id.c_str(), &end, 10);
        if (id.empty() || *end || v <= 0 || v > 0xFFFF) {
          std::fprintf(stderr, "kovui: the template id must be a number from 1 to 65535, not \"%s\"\n", id.c_str());
          return kExitInput;
        }
        o.id = static_cast<int>(v);
      } else {
        o.module = target;
      }
    } else if (a == "--all") o.all = true;
    else if (a == "--lang") o.lang = next("--lang");
    else if (a == "-o") o.out = next("-o");
    else if (a == "--runtime") o.runtime = next("--runtime");
    else if (a == "--root") o.root = next("--root");
    else if (a == "-h" || a == "--help") {
      Usage(stdout);
      return 0;  // standard output is checked as the command ends
    } else {
      std::fprintf(stderr, "kovui: unknown option %s\n", a.c_str());
      Usage();
      return kExitUsage;
    }
  }
  if (!o.all && o.out.empty()) o.out = DefaultOutput(true);
  if (o.module.empty() || o.out.empty() || (o.id < 0) == !o.all) {
    if (o.out.empty())
      std::fprintf(stderr, "kovui: -o is missing: %s\n",
                   o.all ? "the folder the pictures go to" : "the picture's file (or standard output into a file or pipe)");
    Usage();
    return kExitUsage;
  }
  if (o.lang != "en" && o.lang != "zh") {
    std::fprintf(stderr, "kovui: --lang is en or zh, not '%s'\n", o.lang.c_str());
    return kExitInput;
  }
  // A root is a machine kovmachine init made: a mistyped one is refused
  // before anything is written, never made into a folder.
  if (!o.root.empty())
    if (const int code = RefuseUnlessMachine("kovui", o.root); code != 0) return code;
  if (o.runtime.empty()) o.runtime = DefaultRuntimeDir();
  std::filesystem::path modulePath = o.module;
  if (!modulePath.has_parent_path()) modulePath = std::filesystem::path(o.runtime) / o.module;
  if (std::error_code ec; !std::filesystem::exists(modulePath, ec)) {
    std::fprintf(stderr, "kovui: no module %s\n", modulePath.string().c_str());
    return kExitInput;
  }
  // The output is checked before anything is made.
  if (const std::string why = o.all ? CheckOutputFolder(o.out) : CheckOutputFile(o.out); !why.empty()) {
    std::fprintf(stderr, "kovui: cannot write %s: %s\n", o.out.c_str(), why.c_str());
    return kExitRun;
  }
  std::error_code ec;
  // Without --root, a folder of this run alone, removed at the end.
  const std::filesystem::path work = o.root.empty() ? kov::MakeTemporaryFolder("kovui-render") : o.root;
  if (work.empty()) {
    std::fprintf(stderr, "kovui: cannot make a temporary folder: %s\n", std::strerror(errno));
    return kExitRun;
  }
  kov::TemporaryFolderRemoval temporary;
  if (o.root.empty()) temporary.folder = work.string();
  HMODULE module = LoadLibraryW(kov::Utf8ToUtf16(kov::detail::AbsolutePath(modulePath.string())).c_str());
  if (!module) {
    std::fprintf(stderr, "kovui: cannot load %s: %s\n", modulePath.string().c_str(), kov::KovLoaderError());
    return kExitInput;
  }
  std::map<int, std::u16string> names = DialogNames(module);
  std::u16string file = TextFile(module, o.lang == "zh", work.string());
  int status = 0;
  if (o.all) {
    std::vector<int> ids;
    EnumResourceNamesW(module, RT_DIALOG, CollectDialog, reinterpret_cast<LONG_PTR>(&ids));
    if (ids.empty()) {
      std::fprintf(stderr, "kovui: %s has no dialog templates\n", o.module.c_str());
      status = kExitInput;
    }
    std::filesystem::create_directories(o.out, ec);
    for (int id : ids) {
      std::string png = (std::filesystem::path(o.out) / (std::to_string(id) + "-" + o.lang + ".png")).string();
      if (!RenderOne(module, id, file, names, png)) status = kExitRun;
      else std::printf("%s\n", png.c_str());
    }
  } else if (!RenderOne(module, o.id, file, names, o.out)) {
    status = FindResourceW(module, MAKEINTRESOURCEW(static_cast<UINT>(o.id)), RT_DIALOG) ? kExitRun : kExitInput;
  }
  return status;
}

}  // namespace kovhost
