// The USB identities of the package's printers that the installer looks
// for: the vendors (the maker's first), whether a vendor's port
// descriptions begin with a brand word, and the maker's product ids that run
// on the package's own USB driver.
#pragma once

#include "platform/base/win_types.h"

struct UsbVendor {
  WORD vendorId;
  bool needsBrandWord;  // its class printers' port descriptions start with a brand word
};

constexpr UsbVendor kUsbVendors[] = {
    {0x3C2A, false},  // the maker
    {0x3C2B, true},   // second vendor (also counted by the classification)
    {0x3C2C, true},
};
constexpr WORD kUsbMakerVendor = kUsbVendors[0].vendorId;
constexpr WORD kUsbSecondVendor = kUsbVendors[1].vendorId;

// Product ids of the maker whose devices run on the package's own driver.
constexpr WORD kOwnDriverProductIds[] = {0x0101, 0x0102, 0x0103};

// Product ids from this value up are counted but never sorted to a driver.
constexpr WORD kFirstUnsortedProductId = 0x2000;

// Brand words a class printer's port description may begin with, and how
// many characters each adds to the skip (counted from the description's
// start).
struct BrandWord {
  const char16_t* word;
  int skip;
};
constexpr BrandWord kBrandWords[] = {
    {u"TULMERO", 7},
    {u"TAVR", 4},
    {u"BRUNEK", 6},
};
