// The RWO variant commits its set-up with STX "JLS" CR.
#include "core/command/command_set_kova.h"

int CCommandSet_KOVA_RWO::SendSetupCommit() {
  static constexpr char kCommit[] = {0x02, 'J', 'L', 'S', 0x0D};
  return Write(kCommit, sizeof kCommit);
}
