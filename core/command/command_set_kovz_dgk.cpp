// The DGK variant stores the uncompressed page graphic with the count of data
// bytes that follow in front of the usual total and row size.
#include "core/command/command_set_kovz.h"
#include "core/command/command_text.h"

int CCommandSet_KOVZ_DGK::SendGraphicHeader(DWORD totalBytes, DWORD bytesPerRow,
                                            DWORD dataBytes, BYTE zip) {
  if (zip != 0) return CCommandSet_KOVZ::SendGraphicHeader(totalBytes, bytesPerRow, dataBytes, zip);
  return command_text::WriteCommand(
      *this, command_text::Format("~DGK000.GRF,%d,%d,%d,", {dataBytes, totalBytes, bytesPerRow}));
}
