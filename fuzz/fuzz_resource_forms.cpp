// The readers of resource bytes a module carries: dialog templates, menu
// templates and version blocks (VerQueryValueW walks the block's own lengths).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/resources/res_format.h"
#include "platform/resources/version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kov::DialogTemplate dialog;
  kov::ParseDialogTemplate(data, size, &dialog);
  std::vector<kov::MenuItemTemplate> menu;
  kov::ParseMenuTemplate(data, size, &menu);
  // A version block states its own length in its first WORD; the copy is
  // that long (zero-padded), as GetFileVersionInfoW hands it out.
  if (size >= 2) {
    std::size_t stated = data[0] | (data[1] << 8);
    std::vector<std::uint8_t> block(stated > size ? stated : size, 0);
    for (std::size_t i = 0; i < size; ++i) block[i] = data[i];
    void* value = nullptr;
    UINT len = 0;
    for (const char16_t* path : {u"\\", u"\\StringFileInfo\\040904b0\\ProductName", u"\\VarFileInfo\\Translation"})
      VerQueryValueW(block.data(), path, &value, &len);
  }
  return 0;
}
