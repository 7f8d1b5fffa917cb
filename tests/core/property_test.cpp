// Id groups, value widths and the buffer rule of the property chains.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "core/property/property.h"

namespace {

TEST(PropertyCopy, GroupDecidesWidth) {
  struct Case {
    int id;
    int width;  // 0: group without width, copy answers -1
  };
  const Case cases[] = {
      /* 0*/ {0, 8},     /* 1*/ {999, 8},    /* 2*/ {1000, 4},   /* 3*/ {2000, 1},
      /* 4*/ {2999, 1},  /* 5*/ {3000, 2},   /* 6*/ {3019, 2},   /* 7*/ {4001, 4},
      /* 8*/ {5003, 8},  /* 9*/ {32000, 1},  /*10*/ {33005, 2},  /*11*/ {34007, 4},
      /*12*/ {36016, 4}, /*13*/ {37000, 4},  /*14*/ {46000, 8},  /*15*/ {44000, 0},
      /*16*/ {45000, 0}, /*17*/ {6000, 0},   /*18*/ {35000, 0},  /*19*/ {-1, 8},
      /*20*/ {-1000, 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(PropertyWidth(c.id), c.width) << "row " << i;
    std::array<unsigned char, 8> field;
    field.fill(0xAB);
    std::array<unsigned char, 12> out;
    out.fill(0);
    const int result = CopyValueOut(c.id, out.data(), field.data());
    EXPECT_EQ(result, c.width == 0 ? kNotSupported : kOk) << "row " << i;
    for (int b = 0; b < 12; ++b)
      EXPECT_EQ(out[b], b < c.width ? 0xAB : 0) << "row " << i << " byte " << b;
    // And back in: exactly the width is written.
    std::array<unsigned char, 8> target;
    target.fill(0);
    const std::array<unsigned char, 8> source = {1, 2, 3, 4, 5, 6, 7, 8};
    CopyValueIn(c.id, source.data(), target.data());
    for (int b = 0; b < 8; ++b)
      EXPECT_EQ(target[b], b < c.width ? source[b] : 0) << "row " << i << " byte " << b;
  }
}

TEST(PropertyCopy, NullFieldIsMissingPointer) {
  int value = 0;
  EXPECT_EQ(CopyValueOut(2000, &value, nullptr), kMissingPointer);
  EXPECT_EQ(CopyValueIn(2000, &value, nullptr), kMissingPointer);
  // The missing field is reported before the width is looked at.
  EXPECT_EQ(CopyValueOut(44000, &value, nullptr), kMissingPointer);
}

TEST(PropertyCopy, ByteIdReadIntoWiderVariableChangesOnlyFirstByte) {
  const unsigned char field = 0x5A;
  std::uint32_t value = 0x11223344;
  ASSERT_EQ(CopyValueOut(2000, &value, &field), kOk);
  EXPECT_EQ(value, 0x1122335Au);
}

TEST(PropertyBuffer, CapacityRules) {
  constexpr int kCapacity = 64;
  struct Case {
    bool get;
    int size;
    int result;
    int bytesChanged;  // how many leading bytes of the destination change
  };
  const Case cases[] = {
      /* 0*/ {true, 63, 64, 0},    // read below capacity: the capacity, nothing copied
      /* 1*/ {true, 64, 0, 64},
      /* 2*/ {true, 200, 0, 64},   // exactly the capacity is copied
      /* 3*/ {false, 65, 65, 0},   // write above capacity: its size, nothing copied
      /* 4*/ {false, 64, 0, 64},
      /* 5*/ {false, 3, 0, 3},     // a short write keeps the rest of the field
      /* 6*/ {false, 0, 0, 0},
      /* 7*/ {false, -1, kOutOfRange, 0},  // a negative size copies nothing
      /* 8*/ {true, -1, 64, 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::array<unsigned char, 256> field;
    std::array<unsigned char, 256> buffer;
    field.fill(0x11);
    buffer.fill(0x22);
    const int result = CopyBuffer(buffer.data(), c.size, field.data(), kCapacity, c.get);
    EXPECT_EQ(result, c.result) << "row " << i;
    const auto& changed = c.get ? buffer : field;
    const unsigned char before = c.get ? 0x22 : 0x11;
    const unsigned char after = c.get ? 0x11 : 0x22;
    for (int b = 0; b < 256; ++b)
      ASSERT_EQ(changed[b], b < c.bytesChanged ? after : before) << "row " << i << " byte " << b;
  }
}

}  // namespace
