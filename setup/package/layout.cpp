// kov_package_layout: lays out the installer package under the build tree.
//
//   kov_package_layout --out DIR --runtime DIR --source DIR --setup PROGRAM
//
// DRVCONFIG/setup.ini is generated here from the model catalogue (one
// section per registered model, its data file found by the data files'
// model lines), so the catalogue stays the one table of models; the
// ".lbpm" map and the plug-in INI are generated beside the plug-ins.
// Exit codes: 0 done, 1 usage, 2 a file could not be read or written.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/printer/printer.h"
#include "platform/base/strings.h"
#include "platform/ddk/gpd_file.h"
#include "platform/devices/usb_devices.h"
#include "setup/package/package_contents.h"
#include "setup/package/side_picture.h"

namespace fs = std::filesystem;

namespace {

struct LayoutError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw LayoutError("cannot read " + p.string());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())))
    throw LayoutError("cannot write " + p.string());
}

void Copy(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) throw LayoutError("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
}

// Windows INI lines end in CR LF.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
    out += c;
  }
  return out;
}

// A licence text as the installer reads it: raw UTF-16LE with its mark.
std::string Utf16Le(const std::string& utf8) {
  const std::u16string wide = kov::Utf8ToUtf16(Crlf(utf8));
  std::string out = "\xFF\xFE";
  for (char16_t c : wide) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// The data file of every model: the file whose model lines name it.
std::map<std::string, std::string> DataFiles(const fs::path& runtime) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(runtime)) {
    if (e.path().extension() != ".gpd") continue;
    std::string error;
    auto gpd = kov::ParseGpdText(ReadText(e.path()), e.path().filename().string(), &error);
    if (!gpd) throw LayoutError(error);
    for (const std::string& m : gpd->models) out[m] = e.path().filename().string();
  }
  return out;
}

std::string SetupIni(const std::vector<std::string>& models, const std::map<std::string, std::string>& dataFiles) {
  using namespace kovpkg;
  std::string ini = "; The installer's description of the package. Generated from the model\n"
                    "; catalogue by kov_package_layout; do not edit.\n";
  ini += "[DEVICENAME]\n";
  for (const KeyValue& kv : kDeviceNameKeys) ini += std::string(kv.key) + "=" + kv.value + "\n";
  const auto preselected = std::find(models.begin(), models.end(), kDefaultModel);
  if (preselected == models.end()) throw LayoutError(std::string("no model ") + kDefaultModel + " to preselect");
  ini += "DEFAULTNAME=" + std::to_string(preselected - models.begin() + 1) + "\n";
  ini += "DEVICENUMBER=" + std::to_string(models.size()) + "\n";
  for (std::size_t i = 0; i < models.size(); ++i) ini += "DEVICENAME" + std::to_string(i + 1) + "=" + models[i] + "\n";
  ini += "\n[COMMON]\n";
  for (const KeyValue& kv : kCommonKeys) ini += std::string(kv.key) + "=" + kv.value + "\n";
  ini += "\n[MONITOR]\n";
  for (const KeyValue& kv : kMonitorKeys) ini += std::string(kv.key) + "=" + kv.value + "\n";
  for (const std::string& model : models) {
    auto data = dataFiles.find(model);
    if (data == dataFiles.end()) throw LayoutError("no data file names the model " + model);
    ini += "\n[" + model + "]\n";
    for (const char* key : kDriverNameKeys) ini += std::string(key) + "=" + model + "\n";
    ini += "GDIDataFile=" + data->second + "\nSTDDataFile=" + data->second + "\n";
    for (const KeyValue& kv : kModelKeys) ini += std::string(kv.key) + "=" + kv.value + "\n";
    // The hardware id of the model's class printers, by port number.
    const std::string hardwareId = kov::Utf16ToUtf8(kov::UsbClassPrinterHardwareId(model));
    for (int n = 1; n <= 4; ++n) ini += model + "(U)" + std::to_string(n) + "=" + hardwareId + "\n";
    ini += model + "(U)=" + hardwareId + "\n";
  }
  return Crlf(ini);
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, fs::path> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* needed : {"--out", "--runtime", "--source", "--setup"}) {
    if (!args.count(needed)) {
      std::fprintf(stderr, "usage: kov_package_layout --out DIR --runtime DIR --source DIR --setup PROGRAM\n");
      return 1;
    }
  }
  const fs::path out = args["--out"], runtime = args["--runtime"], source = args["--source"];
  try {
    using namespace kovpkg;
    std::vector<std::string> models;
    for (const std::u16string& m : GetRegisteredModelNames()) models.push_back(kov::Utf16ToUtf8(m));

    Copy(args["--setup"], out / kSetupProgram);
    fs::permissions(out / kSetupProgram, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    WriteText(out / "DRVCONFIG" / "setup.ini", SetupIni(models, DataFiles(runtime)));
    WriteText(out / "DRVCONFIG" / "Uninstall.ini", Crlf(ReadText(source / "data" / "Uninstall.ini")));
    // The wizard's side picture: the package's own when its data has one.
    if (fs::exists(source / "data" / "Left.bmp"))
      Copy(source / "data" / "Left.bmp", out / "DRVCONFIG" / "Left.bmp");
    else if (!WriteSidePicture(out / "DRVCONFIG" / "Left.bmp"))
      throw LayoutError("cannot write " + (out / "DRVCONFIG" / "Left.bmp").string());
    for (const char* lang : {"setup_EN.ini", "setup_CN.ini"})
      WriteText(out / "language" / lang, Crlf(ReadText(source / "language" / lang)));
    for (const char* lang : {"EN", "CN"})
      WriteText(out / "License" / (std::string("License_") + lang + ".txt"),
                Utf16Le(ReadText(source / "data" / (std::string("License_") + lang + ".txt"))));
    Copy(runtime / "Kelvo.dll", out / "Resource" / "Kelvo.dll");
    Copy(runtime / "Quillet.dll", out / "Resource" / "Quillet.dll");
    for (const char* usb : {"TuUsbInt.dll", "Tranzo.dll"}) Copy(runtime / usb, out / "Resource" / usb);
    WriteText(out / "Resource" / "setuplog.ini", Crlf(ReadText(source / "data" / "setuplog.ini")));

    // The driver files, the same in both folders (this build makes one
    // architecture's libraries).
    std::string map = "[PrinterMap]\n";
    for (const std::string& m : models) map += m + "=" + m + "\n";
    for (const char* arch : {"W64", "W32"}) {
      const fs::path dir = out / arch;
      for (const RuntimeFile& f : kRuntimeFiles) Copy(runtime / f.built, dir / f.packaged);
      for (const auto& e : fs::directory_iterator(runtime))
        if (e.path().extension() == ".gpd") Copy(e.path(), dir / e.path().filename());
      WriteText(dir / kPluginIni, Crlf(PluginIniText()));
      WriteText(dir / kMapFile, Crlf(map));
      for (const StandIn& s : kMonitorStandIns) WriteText(dir / s.file, s.content);
    }
    for (const StandIn& s : kOldSystemStandIns) WriteText(out / "W32" / s.file, s.content);
    for (const StandIn& s : kProgramStandIns) WriteText(out / s.file, s.content);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kov_package_layout: %s\n", e.what());
    return 2;
  }
  return 0;
}
