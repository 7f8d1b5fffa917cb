// The byte buffer and the utility functions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "barcode/barcodeuni/mutil.h"

namespace {

using mutil::MByteBuffer;

// Writing index 0 of an empty buffer needs 1 byte, and below a hundred the capacity grows to the
// need plus ten (1 + 10 = 11). Writing index 99 needs 100 bytes, so the capacity grows by a
// quarter (100 + 25 = 125).
TEST(MByteBuffer, GrowsByTenBelowAHundredThenByAQuarter) {
  MByteBuffer b;
  EXPECT_EQ(b.capacity(), 0);
  b.set(0, uint8_t{'A'});
  EXPECT_EQ(b.capacity(), 11);
  EXPECT_EQ(b.length(), 1);
  // Exact-length mode is switched off before the far write. The test then checks that the length
  // reaches the written end (100) and that the byte at index 0 survives the reallocation.
  b.m_bExactLength = 0;
  b.set(99, uint8_t{'Z'});
  EXPECT_EQ(b.capacity(), 125);
  EXPECT_EQ(b.length(), 100);
  EXPECT_EQ(b.data()[0], 'A');
}

// A zero count or a null source leaves both the ten bytes and the length as they were, even though
// the second call would otherwise write past index 3.
TEST(MByteBuffer, EmptyOrNullSourcesChangeNothing) {
  MByteBuffer b;
  b.set(0, "0123456789", 10);
  b.set(3, "xyz", 0);
  b.set(3, nullptr, 5);
  EXPECT_EQ(b.length(), 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 10), "0123456789");
  // Exact-length mode: the length becomes the end of the last write.
  b.set(0, "ab", 2);
  EXPECT_EQ(b.length(), 2);
}

// Each negative index or count throws a heap-allocated MArgumentException by pointer. The test
// takes ownership with unique_ptr and checks the message naming the throwing site, the zero error
// code and that the three bytes are untouched.
TEST(MByteBuffer, NegativeArgumentsThrowTheArgumentErrorByPointer) {
  MByteBuffer b;
  b.set(0, "abc", 3);
  for (int row = 0; row < 3; ++row) {
    std::unique_ptr<mutil::MException> caught;
    try {
      if (row == 0) b.set(-1, uint8_t{0});
      if (row == 1) b.set(-1, "x", 1);
      if (row == 2) b.set(0, "x", -1);
    } catch (mutil::MException* e) {
      caught.reset(e);
    }
    ASSERT_TRUE(caught) << "row " << row;
    EXPECT_NE(dynamic_cast<mutil::MArgumentException*>(caught.get()), nullptr);
    EXPECT_STREQ(caught->what(), "[MByteBuffer.set(66)] Argument Error: Exception") << "row " << row;
    EXPECT_EQ(caught->m_nErrorCode, 0);
    EXPECT_EQ(b.length(), 3) << "row " << row << ": the buffer is unchanged";
  }
}

// A reserve below the length truncates both the capacity and the length (10 bytes down to 4,
// keeping "0123"). A reserve of zero frees the storage, so data() is null and the length is 0.
TEST(MByteBuffer, ReserveBelowTheLengthKeepsWhatFits) {
  MByteBuffer b;
  b.set(0, "0123456789", 10);
  b.reserve(4);
  EXPECT_EQ(b.capacity(), 4);
  EXPECT_EQ(b.length(), 4);
  EXPECT_EQ(std::memcmp(b.data(), "0123", 4), 0);
  b.reserve(0);
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(b.length(), 0);
}

// Assignment gives the target its own storage, sized exactly to the source (5), and copies the
// exact-length flag over the target's cleared one. The returned reference is copied into
// `returned`. Assigning an object to itself must keep its five bytes.
TEST(MByteBuffer, AssignmentCopiesAndSelfAssignmentKeepsTheData) {
  MByteBuffer a;
  a.set(0, "hello", 5);
  MByteBuffer b;
  b.m_bExactLength = 0;
  MByteBuffer returned = (b = a);
  EXPECT_EQ(b.length(), 5);
  EXPECT_EQ(b.capacity(), 5);
  EXPECT_EQ(b.m_bExactLength, 1u);
  EXPECT_NE(b.data(), a.data());
  EXPECT_EQ(returned.length(), 5);
  MByteBuffer& self = a;
  a = self;
  ASSERT_EQ(a.length(), 5);
  EXPECT_EQ(std::memcmp(a.data(), "hello", 5), 0);
}

// A count of -1 copies the string with its terminator and reports 4. A null destination still
// reports the requested count, and a zero count copies nothing. Format accepts output of 2000
// characters but returns "<Error>" at 2001.
TEST(Mutil, MemCopyAndFormat) {
  char out[8] = {};
  EXPECT_EQ(mutil::MemCopy(out, "abc", -1), 4);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(mutil::MemCopy(nullptr, "abc", 3), 3);
  EXPECT_EQ(mutil::MemCopy(out, "abc", 0), 0);
  EXPECT_EQ(mutil::Format("%s=%d", "n", 7), "n=7");
  EXPECT_EQ(mutil::Format("%s", std::string(2000, 'x').c_str()).size(), 2000u);
  EXPECT_EQ(mutil::Format("%s", std::string(2001, 'x').c_str()), "<Error>");
}

}  // namespace
