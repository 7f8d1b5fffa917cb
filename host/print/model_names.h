// The model names kovprint knows: the list for `kovprint --models`, and the
// message for a name that is none of them, with the closest names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kovhost {

// One line per model in registration order: the name, a tab, its language
// ("KOVZ" or "KOVA"), and where the name carries a resolution a tab and that
// resolution ("300 dpi").
std::string FormatModelList();

// The resolution a model's name carries ("TLX-R112(300DPI)(KOVZ)" 300,
// "RQ302(300)" 300), or 0 when it carries none.
int ResolutionInName(const std::string& name);

// Up to five model names close to name: names equal to it without regard to
// case first, then names that hold it (or that it holds), then the nearest
// by edit distance.
std::vector<std::string> SuggestModels(const std::string& name);

// Up to most of the candidates close to name, for a mistyped name: names
// equal to it without regard to case first (alone), then names that hold it
// (or that it holds), then the nearest by edit distance.
std::vector<std::string> ClosestNames(const std::string& name, const std::vector<std::string>& candidates,
                                      size_t most = 5);

// "did you mean 'A', 'B' or 'C'?", or "" for no names.
std::string DidYouMean(const std::vector<std::string>& names);

// "unknown model 'X'; did you mean 'A' or 'B'? (kovprint --models lists all 77)"
std::string UnknownModelMessage(const std::string& name);

}  // namespace kovhost
