// The "usb" command of kovmachine over the machine's USB device table.
#include "host/machine/kovmachine_usb.h"

#include "host/machine/unreadable_files.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>

#include "core/models/model_catalogue.h"
#include "host/print/model_names.h"
#include "platform/base/strings.h"
#include "platform/devices/usb_devices.h"

namespace {

// The four exit codes of every usb form: only a usage error reprints the usage, a wrong value
// prints just its message, and kExitFailed covers a missing root, an unchangeable machine and a
// failed plug or unplug.
constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitValue = 2;
constexpr int kExitFailed = 3;

// A model of the package: its registration name, the name its printer
// reports (the name up to its language and resolution: "TLX-R102" of
// "TLX-R102(KOVZ)"), its language and its resolution.
struct UsbModel {
  std::string name;
  std::string reported;
  std::string language;
  int dpi = 203;
};

// Builds one entry for each catalogue row. The reported name is the name cut at its first '(', or
// the whole name when it has none. The resolution is the one ResolutionInName finds, else 203. The
// language is "KOVA" when the row's command set is language 2, else "KOVZ", so there are at most
// these two.
std::vector<UsbModel> UsbModels() {
  std::vector<UsbModel> models;
  for (const ModelRow& row : kModelCatalogue) {
    const std::string name = kov::Utf16ToUtf8(row.name);
    const int dpi = kovhost::ResolutionInName(name);
    models.push_back({name, name.substr(0, name.find('(')), LanguageOf(row.commandSet) == 2 ? "KOVA" : "KOVZ",
                      dpi != 0 ? dpi : 203});
  }
  return models;
}

// The languages and the resolutions the package's models have, in order:
// what usb add takes with --lang and --dpi, and what its usage names.
std::vector<std::string> UsbLanguages() {
  std::set<std::string> languages;
  for (const UsbModel& m : UsbModels()) languages.insert(m.language);
  // KOVZ first, as the models list it.
  std::vector<std::string> out(languages.rbegin(), languages.rend());
  return out;
}
std::vector<int> UsbResolutions() {
  std::set<int> dpis;
  for (const UsbModel& m : UsbModels()) dpis.insert(m.dpi);
  // Sorted ascending and without duplicates, because the set keeps each resolution once.
  return {dpis.begin(), dpis.end()};
}

// The values joined: "A|B|C" (a usage), or "A, B or C" (a message).
template <class T>
std::string Joined(const std::vector<T>& values, bool prose) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::ostringstream one;
    one << values[i];
    // Separators come before every value but the first. With prose and two values, "A or B"
    // results. With three, "A, B or C" results, since only the last gap is " or ".
    out += (i == 0 ? "" : !prose ? "|" : i + 1 == values.size() ? " or " : ", ") + one.str();
  }
  return out;
}

}  // namespace

std::string UsbUsageLines() {
  return "       kovmachine --root DIR usb add --model NAME [--lang " + Joined(UsbLanguages(), false) + "] [--dpi " +
         Joined(UsbResolutions(), false) +
         "]\n"
         "                                     [--name TEXT] [--api|--class] [--id N]\n"
         "                                     [--vid HEX] [--pid HEX]\n"
         "       (NAME: a model of kovprint --models, whose language and resolution\n"
         "        --lang and --dpi may repeat, or the name a printer reports, such as\n"
         "        TLX-R102, with --lang and --dpi)\n"
         "       kovmachine --root DIR usb list\n"
         "       kovmachine --root DIR usb remove ID...\n";
}

namespace {

int UsageError(std::ostream& err, const std::string& why) {
  // substr(7) drops the first line's seven leading spaces, so "usage: ", also seven characters,
  // lines it up with the following lines.
  err << "kovmachine usb: " << why << "\nusage: " << UsbUsageLines().substr(7);
  return kExitUsage;
}

// A value outside what an option takes: the message names what is allowed.
int ValueError(std::ostream& err, const std::string& why) {
  err << "kovmachine usb: " << why << "\n";
  return kExitValue;
}

// A USB id: four hex digits at most ("3C2A", "0x3c2a").
std::optional<WORD> HexId(const std::string& text) {
  // Only a lowercase or uppercase "0x" at the very start is stripped. The remaining one to four
  // digits must all be consumed by strtoul, so "3C2A" and "0x3c2a" give the same id, while "12345"
  // or "3G" give nullopt.
  std::string digits = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? text.substr(2) : text;
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  char* end = nullptr;
  const unsigned long v = std::strtoul(digits.c_str(), &end, 16);
  if (*end != '\0') return std::nullopt;
  return static_cast<WORD>(v);
}

std::optional<int> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must parse, and the ±1000000 bound keeps the cast to int in range. Callers
  // narrow further, for example to 0–255 for --id.
  if (*end != '\0' || v < -1000000 || v > 1000000) return std::nullopt;
  return static_cast<int>(v);
}

// A text shown on one line: control bytes as \xNN.
std::string Shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // Bytes below 0x20 and DEL become \xNN, so a newline in a name reads "\x0A" and cannot split a
    // list line. Bytes 0x80 and up pass unchanged.
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The model a class printer of a reported name, language and resolution
// names itself to Windows by: the one of that resolution, else the one whose
// name carries none; nullptr when there is neither.
const UsbModel* ClassModelOf(const std::vector<UsbModel>& models, const std::string& reported,
                             const std::string& language, int dpi) {
  const UsbModel* plain = nullptr;
  for (const UsbModel& m : models) {
    // Only models with the same reported name and language are candidates.
    if (m.reported != reported || m.language != language) continue;
    const bool carries = kovhost::ResolutionInName(m.name) != 0;
    // An exact resolution match wins at once. Otherwise the first candidate whose name carries no
    // resolution is kept as the fallback. For example, asking 300 dpi when only a plain name and a
    // 203-dpi name exist returns the plain one.
    if (carries && m.dpi == dpi) return &m;
    if (!carries && plain == nullptr) plain = &m;
  }
  return plain;
}

int Add(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  kov::UsbPrinterToPlug printer;
  bool haveModel = false, haveLang = false, haveDpi = false, api = false, cls = false;
  // The loop starts at 1 because args[0] is the verb "add". When an option repeats, the last value
  // is the one used.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--api") {
      api = true;
    } else if (a == "--class") {
      cls = true;
    } else if ((a == "--model" || a == "--lang" || a == "--dpi" || a == "--name" || a == "--id" ||
                a == "--vid" || a == "--pid") &&
               !hasValue) {
      return UsageError(err, a + " needs a value");
    } else if (a == "--model") {
      printer.model = args[++i];
      haveModel = true;
    } else if (a == "--lang") {
      printer.language = args[++i];
      haveLang = true;
      // --lang and --dpi are checked against the catalogue as soon as they are read, so the first
      // bad value ends the run.
      const std::vector<std::string> languages = UsbLanguages();
      if (std::find(languages.begin(), languages.end(), printer.language) == languages.end())
        return ValueError(err, "--lang takes " + Joined(languages, true) + ", not \"" + printer.language + "\"");
    } else if (a == "--dpi") {
      const auto dpi = Number(args[++i]);
      const std::vector<int> dpis = UsbResolutions();
      if (!dpi || std::find(dpis.begin(), dpis.end(), *dpi) == dpis.end())
        return ValueError(err, "--dpi takes " + Joined(dpis, true) + ", not \"" + args[i] + "\"");
      printer.dpi = *dpi;
      haveDpi = true;
    } else if (a == "--name") {
      printer.name = args[++i];
    } else if (a == "--id") {
      const auto id = Number(args[++i]);
      if (!id || *id < 0 || *id > 255) return ValueError(err, "--id takes a number 0 to 255, not \"" + args[i] + "\"");
      printer.internalId = *id;
    } else if (a == "--vid" || a == "--pid") {
      const auto id = HexId(args[++i]);
      if (!id) return ValueError(err, a + " takes a USB id of up to four hex digits, not \"" + args[i] + "\"");
      (a == "--vid" ? printer.vendorId : printer.productId) = *id;
    } else {
      return UsageError(err, "unknown option \"" + a + "\" of usb add");
    }
  }
  // These checks run only after the whole argument list is read, so an unknown or valueless option
  // is reported before a missing --model.
  if (!haveModel) return UsageError(err, "usb add needs --model");
  if (api && cls) return UsageError(err, "--api and --class exclude each other");
  const std::vector<UsbModel> models = UsbModels();
  const auto named = std::find_if(models.begin(), models.end(),
                                  [&](const UsbModel& m) { return m.name == printer.model; });
  // The whole catalogue name is tried first. Only when no model has that exact name is it treated
  // as a reported name.
  if (named != models.end()) {
    // A model of the package: the printer reports its name, language and
    // resolution; a class printer names itself by the model.
    if (haveLang && printer.language != named->language)
      return ValueError(err, "--lang " + printer.language + " is not the language of " + named->name + ", " +
                                 named->language);
    // An explicit --lang or --dpi may only repeat the named model's own values. After that the
    // printer is rewritten to report the short name, and classModel is set whether or not --class
    // was given.
    if (haveDpi && printer.dpi != named->dpi)
      return ValueError(err, "--dpi " + std::to_string(printer.dpi) + " is not the resolution of " + named->name +
                                 ", " + std::to_string(named->dpi));
    printer.model = named->reported;
    printer.language = named->language;
    printer.dpi = named->dpi;
    printer.classModel = named->name;
  } else {
    std::set<std::string> reported, all;
    // Names for suggestions come from both forms, reported and whole, but only a reported name is
    // accepted on this path.
    for (const UsbModel& m : models) reported.insert(m.reported), all.insert(m.reported), all.insert(m.name);
    if (reported.count(printer.model) == 0) {
      const std::string near =
          kovhost::DidYouMean(kovhost::ClosestNames(printer.model, {all.begin(), all.end()}));
      return ValueError(err, "--model \"" + printer.model + "\" is none of the package's " +
                                 std::to_string(models.size()) + " models" + (near.empty() ? "" : "; " + near) +
                                 " (a name of kovprint --models, or one without its language and resolution, "
                                 "such as TLX-R102, with --lang and --dpi)");
    }
    // A reported name alone does not fix a language or resolution, so both must be given.
    if (!haveLang || !haveDpi)
      return UsageError(err, "--model " + printer.model + " needs --lang and --dpi (or name the model whole, "
                             "as kovprint --models lists it)");
    if (cls) {
      // Only a class printer needs a concrete model to name itself by. An API printer on this path
      // keeps an empty classModel.
      const UsbModel* m = ClassModelOf(models, printer.model, printer.language, printer.dpi);
      if (m == nullptr)
        return ValueError(err, "no model " + printer.model + " speaks " + printer.language + " at " +
                                   std::to_string(printer.dpi) + " dpi (kovprint --models lists the models)");
      printer.classModel = m->name;
    }
  }
  printer.kind = cls ? kov::UsbDriverKind::Class : kov::UsbDriverKind::Api;
  // The machine is checked only after every argument has been validated, so a wrong argument never
  // reaches it.
  if (!kovhost::MachineChangeable("kovmachine")) return kExitFailed;
  std::string error;
  const auto device = kov::PlugUsbPrinter(printer, &error);
  if (!device) {
    err << "kovmachine usb add: " << error << "\n";
    return kExitFailed;
  }
  out << "plugged in device " << device->id << ": "
      << (cls ? "class printer \"" + device->className + "\" on USB" +
                    (device->portNumber < 10 ? "00" : device->portNumber < 100 ? "0" : "") +
                    std::to_string(device->portNumber)
              : "TUUSB-" + std::to_string(device->apiIndex))
      << "\n";
  return kExitDone;
}

int List(std::ostream& out) {
  // Prints one tab-separated line per recorded device, unplugged ones included. It shows how many
  // items the device has received and its commands joined by ';'.
  for (const kov::UsbDeviceRecord& d : kov::LoadUsbDevices()) {
    char port[16];
    // The buffer fits "USB" and any unsigned value, so snprintf never truncates here.
    std::snprintf(port, sizeof port, "USB%03u", static_cast<unsigned>(d.portNumber));
    out << d.id << "\t" << (d.present ? "present" : "unplugged") << "\t"
        << (d.kind == kov::UsbDriverKind::Api
                ? "api TUUSB-" + std::to_string(d.apiIndex)
                : "class \"" + d.className + "\" " + port)
        << "\t" << d.model << "\t" << d.language << "\t" << d.dpi << "dpi"
        << "\tname=\"" << Shown(d.name) << "\"\tinternal-id=" << d.internalId
        << "\treceived=" << kov::UsbPrinterReceived(d.id).size() << "\tcommands=";
    const std::vector<std::string> commands = kov::UsbPrinterCommands(d.id);
    for (std::size_t i = 0; i < commands.size(); ++i) out << (i ? ";" : "") << commands[i];
    out << "\n";
  }
  return kExitDone;
}

int Remove(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) return UsageError(err, "usb remove needs a device id (see usb list)");
  if (!kovhost::MachineChangeable("kovmachine")) return kExitFailed;
  int result = kExitDone;
  // Every id is tried even after one fails. Each found device is unplugged, and any unknown id
  // makes the result kExitFailed.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (kov::UnplugUsbDevice(args[i])) {
      out << "unplugged device " << args[i] << "\n";
    } else {
      err << "kovmachine usb remove: no device \"" << args[i] << "\" (see usb list)\n";
      result = kExitFailed;
    }
  }
  return result;
}

}  // namespace

int RunUsbCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // An empty argument list is a usage error even without a root. The root check comes before the
  // verb is looked at, so an unknown verb without --root reports the missing machine.
  if (args.empty()) return UsageError(err, "usb needs add, list or remove");
  if (std::getenv("KOV_ROOT") == nullptr) {
    err << "kovmachine usb: no machine (give --root DIR)\n";
    return kExitFailed;
  }
  const std::string& verb = args[0];
  if (verb == "add") return Add(args, out, err);
  // The list form accepts only the bare verb, and any extra word is a usage error.
  if (verb == "list") return args.size() == 1 ? List(out) : UsageError(err, "usb list takes no arguments");
  if (verb == "remove") return Remove(args, out, err);
  return UsageError(err, "unknown usb command \"" + verb + "\"");
}
