// The spooler's forms as papers of a printer, for DeviceCapabilitiesW: they
// follow the data file's papers, as Unidrv lists them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ddk/gpd_file.h"
#include "platform/spooler/forms.h"

namespace kovhost {

// The model's paper limits in 0.1 mm (the plug-in's DC_MINEXTENT and
// DC_MAXEXTENT: width in the low word, length in the high word).
struct PaperLimits {
  int32_t minWidth = 0, minLength = 0, maxWidth = 0, maxLength = 0;
};
PaperLimits LimitsFromExtents(DWORD minExtent, DWORD maxExtent);

// The forms whose size lies within the limits, in the spooler's order, each
// named as its form and sized in 0.1 mm (truncated). A form's paper id is its
// number on the machine (its place in the list plus 1 where it has none), so
// it stays when other forms are deleted; a number that is 256 (the
// user-defined paper), an id in takenIds (the data file's papers) or another
// form's takes the next free id above every form's number, so no id is given
// twice; forms whose id would pass 32767 (the DEVMODE's largest) are left out.
std::vector<kov::GpdPaper> FormPapers(const std::vector<kov::Form>& forms, const PaperLimits& limits,
                                      const std::vector<uint16_t>& takenIds);

}  // namespace kovhost
