// The USB device table under the machine root and the scripted printers
// behind its devices: records, plugging and unplugging, and the printer's
// side of every transfer.
#include "platform/devices/usb_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/registry/registry.h"

namespace kov {

namespace {

constexpr char16_t kUsbPrintInterfaceGuid[] = u"{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
constexpr char16_t kDeviceClassesKey[] =
    u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\";
constexpr int kMaxApiDevices = 8;      // TuUsbInt's device indices 0 to 7
constexpr int kMaxClassPerModel = 4;   // a model's class printers are numbered 1 to 4

// ---- the queries and commands the firmware understands ----

constexpr BYTE kQueryCommandType[] = {0x1A, 0x44, 0x02};
constexpr BYTE kQueryResolution[] = {0x1A, 0x44, 0x01};
constexpr char kQueryNameUsb[] = "~WN00@ini,r,PrinterNameUSB\r\n";
constexpr char kQueryName[] = "~WN00@ini,r,PrinterName\r\n";
constexpr BYTE kQueryPosName[] = {0x1E, 0x01, 0x49, 0x00, 0x03};
constexpr BYTE kSwitchToKova[] = {0x02, 0x48, 0x0D};  // STX "H" CR
constexpr char kSetIdTextPrefix[] = "~WN00@eep,w,34,";
constexpr char kSetIdTextSuffix[] = ",12,14";
constexpr BYTE kSetIdBinaryPrefix[] = {0x1B, 0x73, 0x42, 0x45};  // ESC "s" "B" "E"
constexpr std::size_t kSetIdBinarySize = 10;

// ---- files ----

std::string DevicesFolder() {
  // An empty machine root yields an empty path here, and every caller takes an empty path to mean
  // there is no table and touches no file.
  const std::string root = MachineRoot();
  return root.empty() ? std::string() : root + "/devices/usb";
}

// The empty base is passed on as empty, so an id is never joined onto a bare "/".
std::string DeviceFolder(std::string_view id) {
  const std::string base = DevicesFolder();
  return base.empty() ? std::string() : base + "/" + std::string(id);
}

// An id is a folder name this table made: digits only.
bool ValidId(std::string_view id) {
  // Digits only rules out ".", "..", and any separator, so an id never leads outside the devices
  // folder. Nine digits at most keeps std::stol on an id within range. When the highest id is
  // 999999999, the next one has ten digits, and SaveUsbDevice refuses it.
  return !id.empty() && id.size() < 10 &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Values are stored with every control byte, '%' and DEL written as "%XX",
// so texts and answers keep every byte and a line is always one value.
std::string Escape(std::string_view bytes) {
  // Example: a newline becomes "%0A" and a '%' becomes "%25". Bytes from 0x80 up pass through
  // unchanged, so UTF-8 text stays readable.
  std::string out;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == '%' || u == 0x7F) {
      char buf[4];
      // "%%%02X" writes '%' and two upper-case hex digits. That is three characters plus the
      // terminator, exactly the four bytes of buf.
      std::snprintf(buf, sizeof buf, "%%%02X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// Returns -1 for anything that is not a hex digit, so Unescape can tell a real escape from a stray
// '%'.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses Escape: "%0A" becomes a newline. A '%' without two hex digits after it is kept as a
// plain '%'.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Example: "%41" as the last three characters has i + 2 equal to size - 1, so it still decodes
    // to 'A'.
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Joins the values with NUL bytes. Escape later turns each NUL into "%00", so the whole list fits
// on one record line.
std::string JoinMulti(const std::vector<std::u16string>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += '\0';
    out += Utf16ToUtf8(values[i]);
  }
  return out;
}

// An empty string gives an empty list. "a\0b" gives {"a", "b"}, and a trailing NUL gives a final
// empty element.
std::vector<std::u16string> SplitMulti(const std::string& joined) {
  std::vector<std::u16string> out;
  if (joined.empty()) return out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t end = joined.find('\0', pos);
    // When no NUL is left, end is npos and end - pos wraps to a huge count, which substr clamps to
    // the rest of the string.
    out.push_back(Utf8ToUtf16(joined.substr(pos, end - pos)));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return out;
}

// Writes one "Key=value" line per field with every value escaped. The answer overrides follow as
// "Answer.<query key>" lines, in the map's sorted key order.
std::string FormatRecord(const UsbDeviceRecord& r) {
  std::string t;
  auto add = [&t](const std::string& key, std::string_view value) {
    t += key + "=" + Escape(value) + "\n";
  };
  add("InstanceId", Utf16ToUtf8(r.instanceId));
  add("HardwareIds", JoinMulti(r.hardwareIds));
  add("Service", Utf16ToUtf8(r.service));
  add("PrinterHardwareIds", JoinMulti(r.printerHardwareIds));
  add("InterfacePath", Utf16ToUtf8(r.interfacePath));
  add("PortDescription", Utf16ToUtf8(r.portDescription));
  add("PortNumber", std::to_string(r.portNumber));
  add("Present", r.present ? "1" : "0");
  add("VendorId", std::to_string(r.vendorId));
  add("ProductId", std::to_string(r.productId));
  add("DriverInf", Utf16ToUtf8(r.driverInf));
  // Every kind other than Api is written as "class".
  add("Kind", r.kind == UsbDriverKind::Api ? "api" : "class");
  add("Model", r.model);
  add("Language", r.language);
  add("Dpi", std::to_string(r.dpi));
  add("Name", r.name);
  add("ApiIndex", std::to_string(r.apiIndex));
  add("InternalId", std::to_string(r.internalId));
  add("ClassName", r.className);
  for (const auto& [key, value] : r.answers) add("Answer." + key, value);
  return t;
}

// strtol must consume the whole text, so "12x" or "" gives the fallback. A sign is accepted, which
// lets "-1" come back for ApiIndex.
long ToLong(const std::string& s, long fallback) {
  if (s.empty()) return fallback;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  return *end == 0 ? v : fallback;
}

// A key given twice keeps its last value, and a line without '=' is skipped. Only InstanceId is
// required. Every other missing field gets its default, because kv[] yields "" and ToLong("")
// returns the fallback.
bool ParseRecord(const std::string& text, UsbDeviceRecord* r) {
  std::map<std::string, std::string> kv;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + pos, end - pos);
    // When the last line has no newline, end is size, so pos passes size and the loop stops.
    pos = end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    kv[std::string(line.substr(0, eq))] = Unescape(line.substr(eq + 1));
  }
  if (kv.find("InstanceId") == kv.end()) return false;
  r->instanceId = Utf8ToUtf16(kv["InstanceId"]);
  r->hardwareIds = SplitMulti(kv["HardwareIds"]);
  r->service = Utf8ToUtf16(kv["Service"]);
  r->printerHardwareIds = SplitMulti(kv["PrinterHardwareIds"]);
  r->interfacePath = Utf8ToUtf16(kv["InterfacePath"]);
  r->portDescription = Utf8ToUtf16(kv["PortDescription"]);
  r->portNumber = static_cast<DWORD>(ToLong(kv["PortNumber"], 0));
  // Presence defaults to true: only the exact text "0" unplugs. Likewise, only "class" makes a
  // class device.
  r->present = kv["Present"] != "0";
  r->vendorId = static_cast<WORD>(ToLong(kv["VendorId"], 0));
  r->productId = static_cast<WORD>(ToLong(kv["ProductId"], 0));
  r->driverInf = Utf8ToUtf16(kv["DriverInf"]);
  r->kind = kv["Kind"] == "class" ? UsbDriverKind::Class : UsbDriverKind::Api;
  r->model = kv["Model"];
  r->language = kv["Language"];
  r->dpi = static_cast<int>(ToLong(kv["Dpi"], 203));
  r->name = kv["Name"];
  r->apiIndex = static_cast<int>(ToLong(kv["ApiIndex"], -1));
  r->internalId = static_cast<int>(ToLong(kv["InternalId"], 0));
  r->className = kv["ClassName"];
  for (const auto& [key, value] : kv)
    if (key.rfind("Answer.", 0) == 0) r->answers[key.substr(7)] = value;
  return true;
}

// Lists only entries with digit-only names. Sorting by length first gives numeric order ("9"
// before "10"), so back() is the highest id.
std::vector<std::string> DeviceIds() {
  std::vector<std::string> ids;
  const std::string base = DevicesFolder();
  if (base.empty()) return ids;
  DIR* d = kov::detail::OpenStoreFolder(base);
  if (d == nullptr) return ids;
  while (dirent* e = readdir(d))
    if (ValidId(e->d_name)) ids.emplace_back(e->d_name);
  closedir(d);
  std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return ids;
}

// Appends whole or not at all, never through a link (a planted link would
// take the printer's data out of the machine root).
bool AppendFile(const std::string& path, std::string_view data) { return detail::AppendWhole(path, data); }

// Windows' four-digit suffix of a USBPRINT hardware id: a checksum of the
// maker and model texts (here CRC-16/CCITT, upper-case hex).
std::string UsbPrintSuffix(std::string_view text) {
  // Each byte is folded into the high eight bits and shifted out bit by bit. The masks keep the
  // value at 16 bits, and "%04X" pads it to four digits.
  unsigned crc = 0xFFFF;
  for (char c : text) {
    crc ^= static_cast<unsigned char>(c) << 8;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", crc);
  return buf;
}

// Example: 0x0101 gives "0101" either way. The upper and lower forms differ only in the letters A
// to F.
std::u16string Hex4(WORD v, bool upper) {
  char buf[8];
  std::snprintf(buf, sizeof buf, upper ? "%04X" : "%04x", v);
  return Utf8ToUtf16(buf);
}

// The bounds test comes before memcmp, so a pattern that would run past the end of the data never
// matches and never reads out of range.
bool StartsWith(std::string_view data, std::size_t at, const void* pattern, std::size_t size) {
  return at + size <= data.size() && std::memcmp(data.data() + at, pattern, size) == 0;
}

// Holds a device's lock file while a transfer reads and rewrites its files,
// so a program reading answers and another writing a job (each its own
// process on one machine root) do not lose each other's bytes. A lock file
// that cannot be opened or locked (the file layer names it) is not held, and
// its caller touches none of the device's files.
class DeviceLock {
 public:
  explicit DeviceLock(const std::string& folder)
      : m_fd(detail::OpenRegularForWriting(folder + "/lock", O_RDWR)) {
    // If the lock cannot be taken, the descriptor is closed and m_fd set to -1, so ok() reports
    // the lock as not held.
    if (m_fd >= 0 && !detail::FlockWaiting(m_fd, LOCK_EX, folder + "/lock")) {
      close(m_fd);
      m_fd = -1;
    }
  }
  ~DeviceLock() {
    if (m_fd >= 0) close(m_fd);  // closing releases the lock
  }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  bool ok() const { return m_fd >= 0; }

 private:
  int m_fd;
};

std::string AnswerFor(const UsbDeviceRecord& r, UsbQuery q) {
  // kUsbQueryKeys is indexed by the enum value, so the two must list the queries in the same
  // order. An override wins even when it is empty, answering nothing.
  const auto it = r.answers.find(kUsbQueryKeys[static_cast<int>(q)]);
  return it != r.answers.end() ? it->second : UsbModelAnswer(r, q);
}

// Maps a resolution to its answer code. Example: 300 dpi gives 0x1E, which is 30 tens of dots.
constexpr std::pair<int, char> kResolutionAnswers[] = {{203, 0x14}, {300, 0x1E}, {600, 0x3C}};

}  // namespace

std::string UsbModelAnswer(const UsbDeviceRecord& r, UsbQuery query) {
  const bool pos = r.language == "POS";
  switch (query) {
    case UsbQuery::CommandType: {
      // Status byte: 0x08 the KOVA language, 0x10 KOVZ, 0x01 POS; second byte reserved.
      const char type = r.language == "KOVA" ? 0x08 : r.language == "KOVZ" ? 0x10 : 0x01;
      // The brace list builds a two-byte string that keeps the NUL, which constructing from a char
      // pointer would cut off.
      return std::string{type, '\0'};
    }
    case UsbQuery::Resolution: {
      // Second byte: the resolution in tens of dots an inch.
      char code = 0x14;
      for (const auto& [dpi, answer] : kResolutionAnswers)
        if (r.dpi == dpi) code = answer;
      return std::string{'\0', code};
    }
    case UsbQuery::NameUsb:
    case UsbQuery::Name:
      // POS printers answer the text name queries with nothing. Other printers answer with the
      // name and CRLF.
      return pos ? std::string() : r.name + "\r\n";
    case UsbQuery::PosName:
      return pos ? r.name : std::string();
  }
  // Reached only for a value outside the enum's five queries.
  return std::string();
}

std::vector<UsbDeviceRecord> LoadUsbDevices() {
  std::vector<UsbDeviceRecord> out;
  // Folders whose record cannot be read or parsed are skipped without notice.
  for (const std::string& id : DeviceIds())
    if (auto r = LoadUsbDevice(id)) out.push_back(std::move(*r));
  return out;
}

std::optional<UsbDeviceRecord> LoadUsbDevice(std::string_view id) {
  if (!ValidId(id)) return std::nullopt;
  std::string text;
  if (!detail::ReadWholeFile(DeviceFolder(id) + "/device.ini", &text)) {
    // A file or FIFO where the device's folder should be is no device
    // that is simply not there.
    if (errno == ENOTDIR) detail::NoteNonFolderOnTheWay(DeviceFolder(id));
    return std::nullopt;
  }
  UsbDeviceRecord r;
  if (!ParseRecord(text, &r)) return std::nullopt;
  r.id = std::string(id);
  return r;
}

bool SaveUsbDevice(UsbDeviceRecord* record) {
  const std::string base = DevicesFolder();
  if (base.empty() || !detail::MakeDirs(base)) return false;
  // A new id is the highest existing id plus one, or "1" for an empty table. Example: ids {"1",
  // "2", "10"} give "11". Unplugged folders stay, so their ids are never handed out again.
  if (record->id.empty()) {
    const std::vector<std::string> ids = DeviceIds();
    record->id = std::to_string(ids.empty() ? 1 : std::stol(ids.back()) + 1);
  }
  // An id the caller supplied must pass the same digit check as a generated one.
  if (!ValidId(record->id)) return false;
  const std::string folder = DeviceFolder(record->id);
  return detail::MakeDirs(folder) &&
         detail::WriteFileAtomic(folder + "/device.ini", FormatRecord(*record));
}

std::string UsbClassPrinterModelText(std::string_view modelWithLanguage) {
  return std::string(modelWithLanguage) + "(USB)";
}

std::u16string UsbClassPrinterHardwareId(std::string_view modelWithLanguage) {
  const std::string m = UsbClassPrinterModelText(modelWithLanguage);
  return Utf8ToUtf16("USBPRINT\\" + std::string(kUsbBrandWord) + "_" + m + UsbPrintSuffix(std::string(kUsbBrandWord) + m));
}

std::string UsbClassPrinterName(std::string_view modelWithLanguage, int number) {
  return UsbClassPrinterModelText(modelWithLanguage) + " " + std::to_string(number);
}

std::u16string UsbInterfaceParametersKey(std::u16string_view interfacePath) {
  // "\\?\usb#vid_..." is kept as "##?#USB#vid_..." (the first eight
  // characters give way to Windows' own prefix).
  const std::u16string_view rest = interfacePath.size() > 8 ? interfacePath.substr(8) : u"";
  return std::u16string(kDeviceClassesKey) + u"##?#USB#" + std::u16string(rest) +
         u"\\#\\Device Parameters";
}

std::optional<UsbDeviceRecord> PlugUsbPrinter(const UsbPrinterToPlug& printer, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return std::nullopt;
  };
  if (DevicesFolder().empty()) return fail("no machine root (KOV_ROOT is not set)");
  if (printer.model.empty() || printer.model.find_first_of("\r\n") != std::string::npos)
    return fail("a printer needs a model name on one line");
  // These three are the languages UsbModelAnswer answers for.
  if (printer.language != "KOVZ" && printer.language != "KOVA" && printer.language != "POS")
    return fail("unknown printer language \"" + printer.language + "\" (KOVZ, KOVA or POS)");
  if (printer.dpi != 203 && printer.dpi != 300 && printer.dpi != 600)
    return fail("unknown resolution " + std::to_string(printer.dpi) + " (203, 300 or 600)");

  // From the read of the table to the new device's record, so two printers
  // plugged in at once get two ids, ports and names.
  const detail::StoreLock guard(MachineRoot(), "devices");
  if (!guard.ok()) return fail("cannot take the lock of the device table (" + MachineRoot() + "/locks/devices.lock)");
  // Read under the table lock, so the choices below see every device that other processes have
  // plugged in.
  const std::vector<UsbDeviceRecord> devices = LoadUsbDevices();
  UsbDeviceRecord r;
  r.kind = printer.kind;
  r.model = printer.model;
  r.language = printer.language;
  r.dpi = printer.dpi;
  r.name = printer.name.value_or(printer.model);
  r.internalId = printer.internalId;
  r.vendorId = printer.vendorId.value_or(kUsbMakerVendorId);
  const bool api = printer.kind == UsbDriverKind::Api;
  r.productId = printer.productId.value_or(api ? kUsbApiProductId : kUsbClassProductId);
  r.service = api ? u"TUPUSB" : u"usbprint";

  if (api) {
    // Only present API devices hold an index, so an unplugged one frees its index again.
    std::set<int> used;
    for (const UsbDeviceRecord& d : devices)
      if (d.present && d.kind == UsbDriverKind::Api) used.insert(d.apiIndex);
    // The loop stops once an index is set, so the lowest free index is taken. Example: with {0, 1,
    // 3} in use, the new device gets 2.
    for (int i = 0; i < kMaxApiDevices && r.apiIndex < 0; ++i)
      if (!used.count(i)) r.apiIndex = i;
    if (r.apiIndex < 0) return fail("eight printers already use the package's USB driver");
  } else {
    // Example: model "TLX-R102" with language "KOVZ" gives "TLX-R102(KOVZ)".
    const std::string mdl =
        printer.classModel.empty() ? printer.model + "(" + printer.language + ")" : printer.classModel;
    if (mdl.find_first_of("\r\n") != std::string::npos) return fail("a printer needs a model name on one line");
    std::set<std::string> names;
    std::set<DWORD> ports;
    for (const UsbDeviceRecord& d : devices) {
      if (d.kind != UsbDriverKind::Class) continue;
      ports.insert(d.portNumber);  // a port number stays with its device
      // Only present devices hold a name, so an unplugged printer's name can be reused while its
      // port number cannot.
      if (d.present) names.insert(d.className);
    }
    // The candidate contains the model text, so only printers of the same model compete. Example:
    // with "...(USB) 1" taken, the new printer gets "...(USB) 2".
    for (int k = 1; k <= kMaxClassPerModel && r.className.empty(); ++k) {
      const std::string candidate = UsbClassPrinterName(mdl, k);
      if (!names.count(candidate)) r.className = candidate;
    }
    if (r.className.empty()) return fail("four printers of this model already use the class driver");
    // Takes the lowest port number that no class device has ever held. Example: with {1, 2, 4}
    // taken, the new device gets 3. The set is finite, so the loop always ends.
    for (DWORD n = 1; r.portNumber == 0; ++n)
      if (!ports.count(n)) r.portNumber = n;
    // The description holds the printer's whole name as Tranzo gives it, so
    // that the installer, which looks for that name's first 15 characters,
    // finds a printer whose name is shorter too ("RQ301(USB) 1").
    r.portDescription = Utf8ToUtf16(std::string(kUsbBrandWord) + " " + r.className);
    r.printerHardwareIds = {UsbClassPrinterHardwareId(mdl)};
  }

  // The first save gives the record its id, which the serial, instance id and interface path below
  // are built from. The second save writes them.
  if (!SaveUsbDevice(&r)) return fail("cannot write the device table under the machine root");
  char serial[16];
  // Example: id "7" gives "KOV000007". Nine digits at most leaves 12 characters, which fits in
  // serial.
  std::snprintf(serial, sizeof serial, "KOV%06d", static_cast<int>(std::stol(r.id)));
  const std::u16string vidPid = u"VID_" + Hex4(r.vendorId, true) + u"&PID_" + Hex4(r.productId, true);
  r.instanceId = u"USB\\" + vidPid + u"\\" + Utf8ToUtf16(serial);
  // Most specific first: the id with the revision, then without it.
  r.hardwareIds = {u"USB\\" + vidPid + u"&REV_0100", u"USB\\" + vidPid};
  if (!api) {
    // The interface path uses lower-case hex and a lower-case serial, for example "kov000007",
    // while the instance id keeps upper case.
    std::string lowerSerial = serial;
    for (char& c : lowerSerial) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.interfacePath = u"\\\\?\\usb#vid_" + Hex4(r.vendorId, false) + u"&pid_" +
                      Hex4(r.productId, false) + u"#" + Utf8ToUtf16(lowerSerial) + u"#" +
                      kUsbPrintInterfaceGuid;
    const std::u16string key = UsbInterfaceParametersKey(r.interfacePath);
    // The port values go into the registry before the final save, and a failure here returns
    // before that save.
    if (!RegWriteString(HKEY_LOCAL_MACHINE, key, u"Port Description", r.portDescription) ||
        !RegWriteDword(HKEY_LOCAL_MACHINE, key, u"Port Number", r.portNumber))
      return fail("cannot write the port values into the registry");
  }
  if (!SaveUsbDevice(&r)) return fail("cannot write the device table under the machine root");
  return r;
}

bool UnplugUsbDevice(std::string_view id) {
  // Under the device's lock: a transfer rewriting the record meanwhile (an id
  // the printer was sent) would otherwise plug it back in.
  if (!ValidId(id) || DevicesFolder().empty()) return false;
  const DeviceLock lock(DeviceFolder(id));
  if (!lock.ok()) return false;
  std::optional<UsbDeviceRecord> r = LoadUsbDevice(id);
  if (!r) return false;
  r->present = false;
  // Only the presence flag changes. The folder, its logs and its pending answers are kept.
  return SaveUsbDevice(&*r);
}

bool UsbPrinterWrite(std::string_view id, const void* data, std::size_t size) {
  if (!ValidId(id) || DevicesFolder().empty()) {
    SetLastError(ERROR_NOT_READY);
    return false;
  }
  // Lock before loading, so the record read here and any save at the end cannot interleave with
  // another transfer on this device.
  const DeviceLock lock(DeviceFolder(id));
  if (!lock.ok()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  std::optional<UsbDeviceRecord> r = LoadUsbDevice(id);
  if (!r || !r->present) {
    SetLastError(ERROR_NOT_READY);
    return false;
  }
  const std::string folder = DeviceFolder(id);
  // Null data counts as zero bytes. A zero-length write still appends a "0" line to the transfer
  // log.
  const std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
  // The bytes and their log line go in together or not at all: bytes whose
  // line cannot be logged are cut back off (the device's lock keeps other
  // writers out meanwhile).
  const std::string received = folder + "/received.bin";
  struct stat before {};
  // Size before appending. A missing file counts as 0, so cutting back empties it.
  const off_t had = detail::StatStoreEntry(received, &before) ? before.st_size : 0;
  if (!AppendFile(received, bytes)) {
    SetLastError(detail::ErrorFromErrno(errno));
    return false;
  }
  if (!AppendFile(folder + "/transfers.log", std::to_string(bytes.size()) + "\n")) {
    // errno is saved first because the open, truncate and close below may overwrite it.
    const int error = errno;
    const int fd = detail::OpenRegularForWriting(received, O_WRONLY);
    if (fd >= 0) {
      // ftruncate is retried only while a signal interrupts it.
      while (::ftruncate(fd, had) != 0 && errno == EINTR) {
      }
      ::close(fd);
    }
    SetLastError(detail::ErrorFromErrno(error));
    return false;
  }

  std::string answers;
  std::vector<std::string> commands;
  bool changed = false;
  auto answer = [&](UsbQuery q) { answers += AnswerFor(*r, q); };
  std::size_t i = 0;
  // At each offset the patterns are tried in turn. A match consumes its length, and no match
  // advances one byte, so queries inside job data are still found. The text patterns use sizeof -
  // 1 to drop the string terminator.
  while (i < bytes.size()) {
    if (StartsWith(bytes, i, kQueryCommandType, sizeof kQueryCommandType)) {
      answer(UsbQuery::CommandType);
      i += sizeof kQueryCommandType;
    } else if (StartsWith(bytes, i, kQueryResolution, sizeof kQueryResolution)) {
      answer(UsbQuery::Resolution);
      i += sizeof kQueryResolution;
    } else if (StartsWith(bytes, i, kQueryNameUsb, sizeof kQueryNameUsb - 1)) {
      answer(UsbQuery::NameUsb);
      i += sizeof kQueryNameUsb - 1;
    } else if (StartsWith(bytes, i, kQueryName, sizeof kQueryName - 1)) {
      answer(UsbQuery::Name);
      i += sizeof kQueryName - 1;
    } else if (StartsWith(bytes, i, kQueryPosName, sizeof kQueryPosName)) {
      answer(UsbQuery::PosName);
      i += sizeof kQueryPosName;
    } else if (StartsWith(bytes, i, kSwitchToKova, sizeof kSwitchToKova)) {
      r->language = "KOVA";
      commands.push_back("language KOVA");
      changed = true;
      i += sizeof kSwitchToKova;
    } else if (StartsWith(bytes, i, kSetIdTextPrefix, sizeof kSetIdTextPrefix - 1)) {
      // Reads up to three digits. Example: "~WN00@eep,w,34,42,12,14" sets the internal id to 42.
      // With four digits, the suffix check fails on the fourth.
      std::size_t j = i + sizeof kSetIdTextPrefix - 1;
      int value = 0, digits = 0;
      while (j < bytes.size() && digits < 3 && bytes[j] >= '0' && bytes[j] <= '9') {
        value = value * 10 + (bytes[j++] - '0');
        ++digits;
      }
      if (digits > 0 && StartsWith(bytes, j, kSetIdTextSuffix, sizeof kSetIdTextSuffix - 1)) {
        r->internalId = value;
        commands.push_back("id " + std::to_string(value) + " text");
        changed = true;
        i = j + sizeof kSetIdTextSuffix - 1;
      } else {
        // When the text command is malformed, only one byte is skipped, so the bytes after it are
        // still scanned.
        ++i;
      }
    } else if (StartsWith(bytes, i, kSetIdBinaryPrefix, sizeof kSetIdBinaryPrefix) &&
               i + kSetIdBinarySize <= bytes.size() && bytes[i + 8] == ' ') {
      const int value = static_cast<unsigned char>(bytes[i + 9]);
      if (std::memcmp(bytes.data() + i + 4, kUsbSetIdCode, 4) == 0) {
        r->internalId = value;
        commands.push_back("id " + std::to_string(value) + " binary");
        changed = true;
      } else {
        // A wrong code is logged but not applied, and its ten bytes are still consumed.
        commands.push_back("id " + std::to_string(value) + " refused (wrong code)");
      }
      i += kSetIdBinarySize;
    } else {
      ++i;
    }
  }
  // Answers are appended after any earlier unread ones, so reads return them in the order asked.
  if (!answers.empty() && !AppendFile(folder + "/pending.bin", answers)) return false;
  std::string log;
  for (const std::string& c : commands) log += c + "\n";
  if (!log.empty() && !AppendFile(folder + "/commands.log", log)) return false;
  // The record is saved only when a command changed the language or the id, and still under the
  // device's lock.
  return !changed || SaveUsbDevice(&*r);
}

long UsbPrinterRead(std::string_view id, void* buffer, std::size_t max) {
  if (!ValidId(id) || DevicesFolder().empty()) return -1;
  const DeviceLock lock(DeviceFolder(id));
  if (!lock.ok()) return -1;
  std::optional<UsbDeviceRecord> r = LoadUsbDevice(id);
  // A null buffer is allowed only with max 0, which then returns 0 without touching the pending
  // answers.
  if (!r || !r->present || (buffer == nullptr && max > 0)) return -1;
  const std::string path = DeviceFolder(id) + "/pending.bin";
  std::string pending;
  if (!detail::ReadWholeFile(path, &pending)) return 0;
  const std::size_t n = std::min(max, pending.size());
  if (n == 0) return 0;
  std::memcpy(buffer, pending.data(), n);
  // The unread remainder is written back. Example: 5 pending bytes with max 2 return 2 and leave 3
  // for the next read.
  if (!detail::WriteFileAtomic(path, std::string_view(pending).substr(n))) return -1;
  return static_cast<long>(n);
}

std::string UsbPrinterReceived(std::string_view id) {
  std::string data;
  // Read without the device's lock. An invalid id or a missing file gives an empty string.
  if (ValidId(id)) detail::ReadWholeFile(DeviceFolder(id) + "/received.bin", &data);
  return data;
}

namespace {
// A trailing newline adds no empty last line: "a\nb\n" gives {"a", "b"}, while "a\n\nb" keeps the
// empty middle line.
std::vector<std::string> ReadLines(std::string_view id, const char* file) {
  std::vector<std::string> out;
  std::string text;
  if (!ValidId(id) || !detail::ReadWholeFile(DeviceFolder(id) + "/" + file, &text)) return out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}
}  // namespace

std::vector<std::string> UsbPrinterCommands(std::string_view id) {
  return ReadLines(id, "commands.log");
}

std::vector<std::size_t> UsbPrinterTransfers(std::string_view id) {
  std::vector<std::size_t> out;
  // A line that is not a plain count (a mangled or hand-edited log) is
  // skipped rather than thrown on.
  for (const std::string& line : ReadLines(id, "transfers.log")) {
    // The leading digit test rejects "-1" and " 5", which strtol alone would accept.
    const long n = line.empty() || line[0] < '0' || line[0] > '9' ? -1 : ToLong(line, -1);
    if (n >= 0) out.push_back(static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace kov
