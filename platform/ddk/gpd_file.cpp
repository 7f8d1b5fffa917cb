// Reading the driver's data files (format in gpd_file.h): a line parser, a
// block stack of feature and option, and the checks of the features the
// plug-ins rely on.
#include "platform/ddk/gpd_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"

namespace kov {
namespace {

// Largest data file read (the real ones are a few kilobytes).
constexpr std::size_t kMaxFileBytes = 1 << 20;
constexpr int kFirstPaperId = 257;  // 256 is the user-defined paper
constexpr int kLastPaperId = 32767;
// A model's resolution when its file names none, and the ones a file may name.
constexpr int kDefaultResolution = 203;
constexpr int kLeastResolution = 100;
constexpr int kMostResolution = 1200;

// The features every file must define, in the order they are checked.
constexpr std::string_view kRequiredFeatures[] = {"ColorMode", "Halftone", "SpotOption",
                                                  "Orientation", "PaperSize"};
// Features whose options the plug-ins read back as "Option<n>".
constexpr std::string_view kNumberedFeatures[] = {"ColorMode", "Halftone", "SpotOption",
                                                  "Orientation"};

// An all-blank input gives an empty view rather than a view into the blanks.
std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// The whole trimmed text must be one number: " 42 " gives 42, but "42x", "" and values out of int
// range (from_chars then reports an error) give false.
bool ParseInt(std::string_view text, int* out) {
  text = Trim(text);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

// "PAIR(a, b)" with whole numbers.
bool ParsePair(std::string_view text, int* a, int* b) {
  // For example, "PAIR(2100, 2970)" gives a = 2100 and b = 2970. Spaces around the numbers are
  // allowed, but "PAIR (" is not.
  if (text.substr(0, 5) != "PAIR(" || text.back() != ')') return false;
  std::string_view inner = text.substr(5, text.size() - 6);
  size_t comma = inner.find(',');
  return comma != std::string_view::npos && ParseInt(inner.substr(0, comma), a) &&
         ParseInt(inner.substr(comma + 1), b);
}

// A Parser is used once: it reads the lines into m_out and then checks the result as a whole.
class Parser {
 public:
  Parser(std::string_view fileName, std::string* error) : m_file(fileName), m_error(error) {}

  std::optional<GpdFile> Run(std::string_view text) {
    if (text.size() > kMaxFileBytes) {
      Fail(0, "the file is larger than 1 MiB");
      return std::nullopt;
    }
    // A leading UTF-8 byte-order mark is dropped so that it does not become part of the first
    // line's text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int line = 0;
    // Lines are numbered from 1. A last line without a newline is still parsed, and a trailing
    // newline adds no extra empty line because the text is then empty.
    while (!text.empty()) {
      ++line;
      size_t nl = text.find('\n');
      std::string_view raw = text.substr(0, nl);
      text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
      if (!Line(Trim(raw), line)) return std::nullopt;
    }
    // The parse fails if a block is still open or if a *Feature or *Option is still waiting for
    // its '{' when the text ends.
    if (m_depth != 0 || m_pending != Pending::kNone) {
      Fail(line, "the file ends inside a block");
      return std::nullopt;
    }
    // Check runs only after the whole text has parsed, so it sees every feature and option.
    if (!Check()) return std::nullopt;
    return std::move(m_out);
  }

 private:
  enum class Pending { kNone, kFeature, kOption };

  // Sets the message; false, so a check can return it.
  bool Fail(int line, const std::string& what) {
    // Line 0: the file as a whole.
    if (m_error)
      *m_error = std::string(m_file) + (line > 0 ? ":" + std::to_string(line) : "") + ": " + what;
    // Returning false lets callers write "return Fail(...)" to stop the parse at the first error.
    return false;
  }

  bool Line(std::string_view s, int line) {
    // Blank and comment lines return before m_afterModel is reset, so they may stand between
    // *ModelName and its *ModelDPI.
    if (s.empty() || s.substr(0, 2) == "*%") return true;
    const bool afterModel = m_afterModel;  // the entry before this one was a *ModelName
    m_afterModel = false;
    if (s == "{") {
      if (m_pending == Pending::kNone) return Fail(line, "'{' without a *Feature or *Option");
      // '{' opens whichever block the previous entry announced: depth 1 after *Feature, depth 2
      // after *Option.
      m_depth = m_pending == Pending::kFeature ? 1 : 2;
      m_pending = Pending::kNone;
      return true;
    }
    // After a *Feature or *Option, the next entry that is not blank or a comment must be '{'.
    if (m_pending != Pending::kNone) return Fail(line, "expected '{'");
    if (s == "}") {
      if (m_depth == 0) return Fail(line, "'}' without an open block");
      --m_depth;
      return true;
    }
    if (s[0] != '*') return Fail(line, "expected '*Keyword: value'");
    size_t colon = s.find(':');
    if (colon == std::string_view::npos) return Fail(line, "expected '*Keyword: value'");
    // The key runs from after the '*' to the first colon, so in *Name: "A:B" the key is Name and
    // the value is A:B.
    std::string key(Trim(s.substr(1, colon - 1)));
    std::string_view value = Trim(s.substr(colon + 1));
    if (key.empty() || key.find_first_of(" \t") != std::string::npos)
      return Fail(line, "bad keyword");
    if (!value.empty() && value[0] == '"') {
      // Only one pair of outer quotes is accepted: a lone quote and quotes inside the value are
      // both rejected.
      if (value.size() < 2 || value.back() != '"' ||
          value.substr(1, value.size() - 2).find('"') != std::string_view::npos)
        return Fail(line, "unbalanced quotes");
      value = value.substr(1, value.size() - 2);
    }
    // This check comes after the quotes are stripped, so *Name: "" fails too.
    if (value.empty()) return Fail(line, "*" + key + " has no value");

    if (key == "Feature") {
      if (m_depth != 0) return Fail(line, "*Feature inside a block");
      for (const GpdFeature& f : m_out.features)
        if (f.keyword == value) return Fail(line, "feature " + f.keyword + " appears twice");
      m_out.features.push_back({std::string(value), {}, {}, {}, line});
      m_pending = Pending::kFeature;
      return true;
    }
    if (key == "Option") {
      if (m_depth != 1) return Fail(line, "*Option outside a feature");
      // Depth 1 is reached only through a *Feature's '{', so features is never empty here.
      GpdFeature& f = m_out.features.back();
      if (f.IndexOf(value) >= 0)
        return Fail(line, "option " + std::string(value) + " appears twice in " + f.keyword);
      f.options.push_back({std::string(value), {}, {}, line});
      m_pending = Pending::kOption;
      return true;
    }
    if (m_depth == 0) {
      if (key == "ModelName") {
        m_out.models.emplace_back(value);
        m_out.resolutions.push_back(kDefaultResolution);
        m_afterModel = true;
        return true;
      }
      if (key == "ModelDPI") {
        int dpi = 0;
        if (!afterModel) return Fail(line, "*ModelDPI must follow its *ModelName");
        if (!ParseInt(value, &dpi) || dpi < kLeastResolution || dpi > kMostResolution)
          return Fail(line, "*ModelDPI must be " + std::to_string(kLeastResolution) + " to " +
                                std::to_string(kMostResolution));
        m_out.resolutions.back() = dpi;
        return true;
      }
      // Unknown file-level keys are accepted and dropped.
      return true;  // other file-level entries are kept by nobody
    }
    GpdFeature& f = m_out.features.back();
    if (m_depth == 1) {
      // At feature level only *Name and *DefaultOption are kept; a repeated one overwrites the
      // earlier one, and other keys are ignored.
      if (key == "Name") f.name = value;
      else if (key == "DefaultOption") f.defaultOption = value;
      return true;
    }
    GpdOption& o = f.options.back();
    if (key == "Name") {
      o.name = value;
      return true;
    }
    // Repeated attributes are rejected, while *Name was handled just above and may repeat, the
    // last one winning.
    if (o.Value(key) != nullptr)
      return Fail(line, "*" + key + " appears twice in option " + o.keyword);
    o.attributes.push_back({key, std::string(value)});
    return true;
  }

  // The checks run in a fixed order and report only the first failure: models, required features,
  // each feature's options and default, option numbering, ColorMode attributes, then PaperSize
  // attributes.
  bool Check() {
    if (m_out.models.empty()) return Fail(0, "no *ModelName");
    for (std::string_view required : kRequiredFeatures)
      if (m_out.Feature(required) == nullptr)
        return Fail(0, "no *Feature: " + std::string(required));
    for (const GpdFeature& f : m_out.features) {
      if (f.options.empty()) return Fail(f.line, "feature " + f.keyword + " has no options");
      if (f.defaultOption.empty()) return Fail(f.line, "feature " + f.keyword + " has no *DefaultOption");
      if (f.IndexOf(f.defaultOption) < 0)
        return Fail(f.line, "the default option " + f.defaultOption + " of " + f.keyword +
                            " is not among its options");
    }
    for (std::string_view numbered : kNumberedFeatures) {
      // The required-feature check above already passed, and every numbered feature is a required
      // one, so this pointer is not null.
      const GpdFeature& f = *m_out.Feature(numbered);
      for (size_t i = 0; i < f.options.size(); ++i)
        if (GpdOptionNumber(f.options[i].keyword) != static_cast<int>(i + 1))
          return Fail(f.options[i].line, "option " + std::to_string(i + 1) + " of " + f.keyword +
                              " must be named Option" + std::to_string(i + 1));
    }
    for (const GpdOption& o : m_out.Feature("ColorMode")->options) {
      int bits = 0, id = 0;
      const std::string* b = o.Value("DevBPP");
      const std::string* c = o.Value("IPCallbackID");
      if (!b || !ParseInt(*b, &bits) || (bits != 1 && bits != 8 && bits != 24))
        return Fail(o.line, "ColorMode " + o.keyword + ": *DevBPP must be 1, 8 or 24");
      if (!c || !ParseInt(*c, &id) || id < 1 || id > 3)
        return Fail(o.line, "ColorMode " + o.keyword + ": *IPCallbackID must be 1, 2 or 3");
    }
    // The IDs seen so far are kept so that a repeated *OptionID is caught at its second
    // occurrence.
    std::vector<int> ids;
    for (const GpdOption& o : m_out.Feature("PaperSize")->options) {
      int id = 0, w = 0, l = 0;
      const std::string* i = o.Value("OptionID");
      const std::string* d = o.Value("PageDimensions");
      if (!i || !ParseInt(*i, &id) || id < kFirstPaperId || id > kLastPaperId)
        return Fail(o.line, "PaperSize " + o.keyword + ": *OptionID must be 257 to 32767");
      if (std::find(ids.begin(), ids.end(), id) != ids.end())
        return Fail(o.line, "PaperSize " + o.keyword + ": *OptionID " + *i + " appears twice");
      ids.push_back(id);
      // Each dimension is capped at 32767 tenths of a millimetre (3276.7 mm).
      if (!d || !ParsePair(*d, &w, &l) || w <= 0 || l <= 0 || w > 32767 || l > 32767)
        return Fail(o.line, "PaperSize " + o.keyword +
                            ": *PageDimensions must be PAIR(width, length) in 0.1 mm");
      if (o.name.empty()) return Fail(o.line, "PaperSize " + o.keyword + " has no *Name");
    }
    return true;
  }

  std::string_view m_file;
  std::string* m_error;
  GpdFile m_out;
  // m_pending holds what the last *Feature or *Option announced until its '{' arrives;
  // m_afterModel is true only for the entry directly after a *ModelName.
  int m_depth = 0;  // 0 file, 1 feature, 2 option
  bool m_afterModel = false;
  Pending m_pending = Pending::kNone;
};

}  // namespace

// Each of these lookups is a linear search that returns the first match.
const std::string* GpdOption::Value(std::string_view key) const {
  for (const GpdAttribute& a : attributes)
    if (a.key == key) return &a.value;
  return nullptr;
}

int GpdFeature::IndexOf(std::string_view optionKeyword) const {
  for (size_t i = 0; i < options.size(); ++i)
    if (options[i].keyword == optionKeyword) return static_cast<int>(i);
  return -1;
}

const GpdFeature* GpdFile::Feature(std::string_view keyword) const {
  for (const GpdFeature& f : features)
    if (f.keyword == keyword) return &f;
  return nullptr;
}

// A served model's resolution is never 0, since the parser stores 203 or a *ModelDPI from 100 to
// 1200.
bool GpdFile::ServesModel(std::u16string_view model) const { return ModelResolution(model) != 0; }

int GpdFile::ModelResolution(std::u16string_view model) const {
  for (size_t i = 0; i < models.size(); ++i)
    if (Utf8ToUtf16(models[i]) == model) return i < resolutions.size() ? resolutions[i] : kDefaultResolution;
  return 0;
}

std::vector<GpdColorMode> GpdFile::ColorModes() const {
  std::vector<GpdColorMode> modes;
  const GpdFeature* f = Feature("ColorMode");
  if (f == nullptr) return modes;
  for (const GpdOption& o : f->options) {
    GpdColorMode m;
    m.keyword = o.keyword;
    int v = 0;
    // An attribute that is missing or unparsable keeps the field's default of 1. A file from
    // ParseGpdText has passed Check, so every mode parses.
    if (const std::string* b = o.Value("DevBPP"); b && ParseInt(*b, &v)) m.bitsPerPixel = v;
    if (const std::string* c = o.Value("IPCallbackID"); c && ParseInt(*c, &v))
      m.callbackId = static_cast<uint32_t>(v);
    modes.push_back(m);
  }
  return modes;
}

std::vector<GpdPaper> GpdFile::Papers() const {
  std::vector<GpdPaper> papers;
  const GpdFeature* f = Feature("PaperSize");
  if (f == nullptr) return papers;
  for (const GpdOption& o : f->options) {
    GpdPaper p;
    p.keyword = o.keyword;
    p.name = o.name;
    int id = 0;
    if (const std::string* i = o.Value("OptionID"); i && ParseInt(*i, &id))
      p.id = static_cast<uint16_t>(id);
    // A missing or malformed pair leaves width and length at 0 unless ParsePair already wrote
    // them.
    if (const std::string* d = o.Value("PageDimensions")) ParsePair(*d, &p.width, &p.length);
    papers.push_back(p);
  }
  return papers;
}

GpdPaper GpdFile::DefaultPaper() const {
  const GpdFeature* f = Feature("PaperSize");
  if (f == nullptr) return {};
  // Papers() keeps option order, so the default option's index also selects the matching paper.
  // The result is an empty GpdPaper when PaperSize is absent or its default names no option.
  int index = f->IndexOf(f->defaultOption);
  std::vector<GpdPaper> papers = Papers();
  return index >= 0 ? papers[static_cast<size_t>(index)] : GpdPaper{};
}

std::optional<GpdFile> ParseGpdText(std::string_view text, std::string_view fileName,
                                    std::string* error) {
  return Parser(fileName, error).Run(text);
}

std::optional<GpdFile> ReadGpdFile(const std::string& hostPath, std::string* error) {
  // One byte past the bound is enough for the parser to say it is too large.
  std::string text;
  const std::string failure =
      kov::detail::ReadRegularFile(hostPath, UINT64_MAX, kMaxFileBytes + 1, &text);
  // ReadRegularFile reports failure with a non-empty message; the parser is reached only on
  // success.
  if (!failure.empty()) {
    if (error) *error = hostPath + ": cannot open the data file: " + failure;
    return std::nullopt;
  }
  return ParseGpdText(text, hostPath, error);
}

std::string FindModelDataFile(const std::vector<std::string>& hostPaths, std::u16string_view model,
                              std::string* error, std::optional<GpdFile>* parsed) {
  // Paths are tried in order and the first file serving the model wins. A file that cannot be read
  // or parsed ends the search, with *error already set by ReadGpdFile, even if a later file would
  // serve the model.
  for (const std::string& path : hostPaths) {
    std::optional<GpdFile> file = ReadGpdFile(path, error);
    if (!file) return std::string();
    if (!file->ServesModel(model)) continue;
    if (parsed != nullptr) *parsed = std::move(file);
    return path;
  }
  if (error) *error = "no data file serves the model " + Utf16ToUtf8(model);
  return std::string();
}

// For example, "Option12" gives 12. "Option", "Option01", "Option-1" and "option1" all give 0: the
// digits are missing, start with zero, are below 1, or the prefix case differs.
int GpdOptionNumber(std::string_view optionKeyword) {
  constexpr std::string_view kPrefix = "Option";
  if (optionKeyword.substr(0, kPrefix.size()) != kPrefix) return 0;
  int n = 0;
  std::string_view digits = optionKeyword.substr(kPrefix.size());
  if (digits.empty() || digits[0] == '0' || digits[0] == '+' || !ParseInt(digits, &n) || n < 1)
    return 0;
  return n;
}

}  // namespace kov
