// The model list of kovprint and the suggestions for an unknown model name.
#include "host/print/model_names.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <regex>

#include "core/models/model_catalogue.h"
#include "platform/base/strings.h"

namespace kovhost {
namespace {

constexpr size_t kMostSuggestions = 5;

// Levenshtein distance of two texts when it is at most limit; some number
// above limit otherwise (the work ends once every path is past it).
size_t EditDistance(const std::string& a, const std::string& b, size_t limit) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    size_t least = row[0];
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
      least = std::min(least, row[j]);
    }
    if (least > limit) return limit + 1;
  }
  return row[b.size()];
}

}  // namespace

int ResolutionInName(const std::string& name) {
  static const std::regex kDpi(R"(\((\d{3})(DPI)?\))");
  std::smatch m;
  return std::regex_search(name, m, kDpi) ? std::stoi(m[1].str()) : 0;
}

std::string FormatModelList() {
  std::string out;
  for (const ModelRow& row : kModelCatalogue) {
    std::string name = kov::Utf16ToUtf8(row.name);
    out += name + "\t" + (LanguageOf(row.commandSet) == 2 ? "KOVA" : "KOVZ");
    if (const int dpi = ResolutionInName(name); dpi != 0) out += "\t" + std::to_string(dpi) + " dpi";
    out += "\n";
  }
  return out;
}

std::vector<std::string> ClosestNames(const std::string& name, const std::vector<std::string>& candidates,
                                      size_t most) {
  const std::string wanted = kov::AsciiLower(name);
  struct Candidate {
    int rank;          // 0 same but for case, 1 holds or is held, 2 near
    size_t distance;
    std::string name;
  };
  std::vector<Candidate> found;
  for (const std::string& candidate : candidates) {
    std::string lower = kov::AsciiLower(candidate);
    // Texts whose lengths differ by n are at least n edits apart, and one
    // that holds the other exactly n: only names of about the same length
    // need the full distance, so a long mistyped name costs no more than
    // reading it.
    const size_t apart = lower.size() > wanted.size() ? lower.size() - wanted.size() : wanted.size() - lower.size();
    const size_t near = std::max<size_t>(3, wanted.size() / 3);
    size_t distance = apart;
    int rank = 3;
    if (lower == wanted) rank = 0;
    else if (wanted.size() >= 3 && (lower.find(wanted) != std::string::npos ||
                                    wanted.find(lower) != std::string::npos))
      rank = 1;
    else if (apart <= near && (distance = EditDistance(wanted, lower, near)) <= near)
      rank = 2;
    if (rank < 3) found.push_back({rank, distance, candidate});
  }
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.distance < b.distance;
  });
  // A name equal but for case stands alone; near names only within one edit
  // of the nearest.
  std::vector<std::string> out;
  size_t nearest = SIZE_MAX;
  for (const Candidate& c : found)
    if (c.rank == 2) nearest = std::min(nearest, c.distance);
  for (const Candidate& c : found) {
    if (out.size() == most || (c.rank > 0 && !out.empty() && found[0].rank == 0)) break;
    if (c.rank == 2 && c.distance > nearest + 1) continue;
    out.push_back(c.name);
  }
  return out;
}

std::string DidYouMean(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    text += i == 0 ? "did you mean '" : i + 1 == names.size() ? "' or '" : "', '";
    text += names[i];
  }
  return names.empty() ? text : text + "'?";
}

std::vector<std::string> SuggestModels(const std::string& name) {
  std::vector<std::string> models;
  for (const ModelRow& row : kModelCatalogue) models.push_back(kov::Utf16ToUtf8(row.name));
  return ClosestNames(name, models, kMostSuggestions);
}

std::string UnknownModelMessage(const std::string& name) {
  const std::string near = DidYouMean(SuggestModels(name));
  return "unknown model '" + name + "'" + (near.empty() ? "" : "; " + near) + " (kovprint --models lists all " +
         std::to_string(kModelCount) + ")";
}

}  // namespace kovhost
