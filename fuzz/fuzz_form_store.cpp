// Feeds arbitrary bytes to the reader of the spooler's form store, and checks
// that what it keeps is written back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/forms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<kov::Form> forms = kov::detail::ParseFormStore(text);
  const std::string written = kov::detail::FormatFormStore(forms);
  if (kov::detail::FormatFormStore(kov::detail::ParseFormStore(written)) != written) std::abort();
  return 0;
}
