// The job's [Settings] written into the DEVMODE's private record through the
// printer core, as the UI plug-in would have written them, and checked
// against the core's settings rules.
#include "host/unidrv/job/job_settings.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/printer/printer.h"
#include "core/property/property.h"
#include "host/unidrv/store/property_text.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/strings.h"

namespace kovhost {
namespace {

// One [Settings] value parsed for its property's class: the integer or the
// floating-point value; a failure names why.
struct ParsedSetting {
  bool isDouble = false;
  long long integer = 0;
  double real = 0.0;
  std::string failure;
};

ParsedSetting ParseSettingValue(const SettingOverride& s, int width, int group) {
  ParsedSetting p;
  const std::string shown = "'" + EchoValue(s.value) + "'";
  try {
    size_t used = 0;
    if (group == 4000 || group == 5000) {
      p.isDouble = true;
      p.real = group == 4000 ? std::stof(s.value, &used) : std::stod(s.value, &used);
    } else {
      p.integer = std::stoll(s.value, &used, 0);
    }
    if (used != s.value.size()) p.failure = shown + " is not a number";
  } catch (const std::out_of_range&) {
    p.failure = shown + " is too large for the property";
  } catch (const std::exception&) {
    p.failure = shown + " is not a number";
  }
  if (p.failure.empty() && !p.isDouble) {
    long long lo = width == 8 ? INT64_MIN : -(1LL << (width * 8 - 1));
    long long hi = width == 8 ? INT64_MAX : (1LL << (width * 8)) - 1;
    if (p.integer < lo || p.integer > hi)
      p.failure = shown + " is too large for the property's " + std::to_string(width * 8) + " bits";
  }
  return p;
}

// Writes each setting into the record; the first failure, naming the job
// file and key, or empty. parsed gets each numeric value as parsed.
std::string WriteSettings(CPrinter* printer, const JobContents& job, std::vector<ParsedSetting>* parsed) {
  std::string failure;
  for (size_t i = 0; i < job.settings.size(); ++i) {
    const SettingOverride& s = job.settings[i];
    std::string where = JobPlace(job.file, "Settings", s.key);
    int width = PropertyWidth(s.id);
    int group = PropertyGroup(s.id);
    int rc = 0;
    if (group == 44000) {
      std::u16string text = kov::Utf8ToUtf16(s.value);
      rc = printer->SetPropertyString(s.id, text.data(),
                                      static_cast<int>((text.size() + 1) * sizeof(WCHAR)), s.index);
    } else if (group == 45000) {
      std::string bytes = UnescapeBytes(s.value);
      rc = printer->SetPropertyString(s.id, bytes.data(), static_cast<int>(bytes.size()), s.index);
    } else if (width > 0) {
      ParsedSetting& p = (*parsed)[i];
      p = ParseSettingValue(s, width, group);
      if (!p.failure.empty()) return where + ": " + p.failure;
      if (group == 4000) {
        float v = static_cast<float>(p.real);
        rc = printer->SetPropertyData(s.id, &v, s.index);
      } else if (group == 5000) {
        double v = p.real;
        rc = printer->SetPropertyData(s.id, &v, s.index);
      } else {
        uint8_t raw[8] = {};
        std::memcpy(raw, &p.integer, static_cast<size_t>(width));  // little-endian low bytes
        rc = printer->SetPropertyData(s.id, raw, s.index);
      }
    } else {
      return where + ": property " + std::to_string(s.id) + " has no value to set";
    }
    if (rc == kNoDevMode) {
      failure = where + ": the printer's driver '" + EchoValue(kov::Utf16ToUtf8(job.driverName)) +
                "' is unknown to the printer core (no model of that name)";
    } else if (rc == kNotHandled) {
      failure = where + ": not a setting of this printer's language";
    } else if (rc != 0) {
      failure = where + ": the printer core refused the value (code " + std::to_string(rc) + ")";
    }
    if (!failure.empty()) return failure;
  }
  return failure;
}

// Checks every written value against the rules, with the record as the whole
// [Settings] section left it as the values' context; the first failure or
// empty.
std::string CheckSettingRules(CPrinter* printer, const JobContents& job,
                              const std::vector<ParsedSetting>& parsed) {
  for (size_t i = 0; i < job.settings.size(); ++i) {
    const SettingOverride& s = job.settings[i];
    const int group = PropertyGroup(s.id);
    if (PropertyWidth(s.id) == 0) continue;
    // The job prints at its resolution, the model's once the printer's is
    // taken.
    const std::string allowed = RuleRefusal(printer, {job.model, job.resolution}, s.id, group == 4000 || group == 5000,
                                            parsed[i].integer, parsed[i].real);
    if (!allowed.empty())
      return JobPlace(job.file, "Settings", s.key) + ": '" + EchoValue(s.value) +
             "' is not allowed (allowed: " + allowed + ")";
  }
  return std::string();
}

}  // namespace

void ApplySettings(const JobContents& job, DEVMODEW* publicDM, void* privateDM) {
  if (job.settings.empty()) return;
  CPrinter* printer = GetPrinterHandle(job.printerName.c_str(), job.driverName.c_str());
  if (printer == nullptr) throw HostError("the printer core cannot open the printer");
  printer->InitDataPublicDM(publicDM);
  printer->InitDataPrivateDM(privateDM);
  std::vector<ParsedSetting> parsed(job.settings.size());
  std::string failure = WriteSettings(printer, job, &parsed);
  if (failure.empty()) failure = CheckSettingRules(printer, job, parsed);
  DeletePrinterHandle(printer);
  if (!failure.empty()) throw JobError(failure);
}

}  // namespace kovhost
