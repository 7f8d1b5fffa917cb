// The generator interface: language codes, the unsupported operations, the
// write path to the spooler, binding and SendFile.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "tests/command/command_test_support.h"
#include "tests/support/temp_folder.h"

using namespace std::string_literals;

namespace {

// Each generator kind must report its language code and its resident font count: 1 and 92 for the
// three KOVZ kinds, 2 and 136 for the two KOVA kinds, 0 and 0 for the null set.
TEST(CommandSet, ReportsLanguageAndResidentFontCount) {
  struct Row {
    SetKind set;
    BYTE type;
    DWORD fonts;
  };
  const Row rows[] = {
      {SetKind::kKovz, 1, 92},  {SetKind::kKovzDgk, 1, 92},  {SetKind::kKovzHvn, 1, 92},
      {SetKind::kKova, 2, 136}, {SetKind::kKovaRwo, 2, 136}, {SetKind::kNull, 0, 0},
  };
  for (size_t row = 0; row < std::size(rows); ++row) {
    auto set = MakeSet(rows[row].set);
    EXPECT_EQ(set->GetCommandSetType(), rows[row].type) << "row " << row;
    EXPECT_EQ(set->GetDeviceFontNumber(), rows[row].fonts) << "row " << row;
  }
  // The shared null instance must answer the same language code 0 as a freshly made null set.
  EXPECT_EQ(SharedNullCommandSet().GetCommandSetType(), 0);
}

// Arguments for calling every operation with one set of values.
struct Args {
  // One value feeds every parameter of its type: b every BYTE, u every DWORD, l every LONG, d
  // every double and data every text pointer.
  BYTE b;
  DWORD u;
  LONG l;
  double d;
  const char* data;
};

// Bit flags where kBoth is kZ | kA, so AND-ing an operation's flags with a family's language tells
// whether that family implements it.
enum Language { kZ = 1, kA = 2, kBoth = 3 };

struct Operation {
  const char* name;
  int languages;
  // Forwards the Args fields to the named member and returns its status code, so all 43 rows can
  // be called the same way.
  int (*call)(CCommandSetBase&, const Args&);
};
// Stringizes the member name for failure messages and wraps the call in a captureless lambda,
// which converts to the plain function pointer in Operation; a is maybe_unused because
// parameterless operations never read it. In the rows the literal 1 is the data length, matching
// the one-byte "x".
#define OPERATION(languages, name, ...) \
  Operation { #name, languages, [](CCommandSetBase& s, [[maybe_unused]] const Args& a) { return s.name(__VA_ARGS__); } }

// Every command operation in interface order, with the languages that have it.
const Operation kOperations[] = {
    OPERATION(kBoth, SendInitSequence),
    OPERATION(kZ, SendFormatDelimiter, a.b),
    OPERATION(kZ, SendLabelHome),
    OPERATION(kZ, SendFieldOrigin, a.l, a.l),
    OPERATION(kZ, SendFieldTypeset, a.l, a.l),
    OPERATION(kBoth, SetMediaTracking, a.b),
    OPERATION(kBoth, SetMediaType, a.b, a.u, a.u),
    OPERATION(kBoth, SetPrintMode, a.b, a.u, a.u, a.u),
    OPERATION(kBoth, SetPrintOrientation, a.b),
    OPERATION(kBoth, SetLabelReverse, a.b, a.u, a.u),
    OPERATION(kBoth, SetMirrorImage, a.b),
    OPERATION(kBoth, SetPrintSpeed, a.b),
    OPERATION(kBoth, SetDarkness, a.b),
    OPERATION(kZ, SetBackfeed, a.b),
    OPERATION(kZ, SendPause, a.b),
    OPERATION(kBoth, SetPrintQuantity, a.u, a.b, a.u, a.u, a.u, a.b),
    OPERATION(kZ, SelectCharacterSet),
    OPERATION(kZ, SetDotsPerMillimeter),
    OPERATION(kBoth, SetLabelTop, a.d, a.u),
    OPERATION(kBoth, SetTearOffAdjust, a.d, a.u),
    OPERATION(kBoth, SetLabelShift, a.d, a.u, a.u),
    OPERATION(kBoth, SetPrintWidth, a.u, a.u, a.u),
    OPERATION(kBoth, SetLabelLength, a.u, a.d, a.d, a.b, a.u),
    OPERATION(kZ, SendGraphicBox, a.u, a.u, a.u),
    OPERATION(kZ, SendGraphicHeader, a.u, a.u, a.u, a.b),
    OPERATION(kZ, DeleteStoredGraphic),
    OPERATION(kBoth, SendSetupCommit),
    OPERATION(kBoth, RecallPageGraphic),
    OPERATION(kZ, SendFieldSeparator),
    OPERATION(kBoth, SendTextField, a.l, a.l, a.b, a.b, a.u, a.u, 1, a.data),
    OPERATION(kBoth, SendBarcode1D, a.b, a.l, a.l, a.b, a.d, a.u, a.b, a.b, 1, a.data, a.b),
    OPERATION(kBoth, SendPDF417, a.l, a.l, a.b, a.b, a.b, a.b, a.b, a.b, a.b, 1, a.data),
    OPERATION(kZ, SendDataMatrix, a.l, a.l, a.b, a.b, a.b, a.b, a.b, a.b, 1, a.data),
    OPERATION(kBoth, SendMaxiCode, a.l, a.l, a.b, 1, a.data),
    OPERATION(kBoth, SendQRCode, a.l, a.l, a.b, a.b, a.b, a.b, 1, a.data),
    OPERATION(kZ, SendCancelAll, a.b),
    OPERATION(kA, SetErrorReprint, a.b),
    OPERATION(kA, SendJobEnd),
    OPERATION(kA, BeginImageField),
    OPERATION(kA, SetPaperUnit, a.u),
    OPERATION(kA, SetStopPosition, a.u),
    OPERATION(kA, SetFeedAfterJob, a.u),
    OPERATION(kA, SetFeedAfterJobMm, a.d, a.u, a.u),
};
// The count has to change together with the table; a row added or dropped without updating it
// stops the build.
static_assert(std::size(kOperations) == 43);

// For every family, each operation outside its language is called with three argument sets (zeros,
// ones, and extremes 255, 0xFFFFFFFF, -1 and NaN) and must return kNotSupported without writing.
// The null family has language 0, so all 43 operations are checked on it.
TEST(CommandSet, OperationsALanguageLacksAnswerMinusOneForAnyArgumentsAndWriteNothing) {
  const Args argumentSets[] = {
      {0, 0, 0, 0.0, "x"},
      {1, 1, 1, 1.0, "x"},
      {255, 0xFFFFFFFF, -1, std::numeric_limits<double>::quiet_NaN(), "x"},
  };
  struct Family {
    SetKind set;
    int language;  // 0: none
  };
  const Family families[] = {
      {SetKind::kKovz, kZ}, {SetKind::kKovzDgk, kZ}, {SetKind::kKovzHvn, kZ},
      {SetKind::kKova, kA}, {SetKind::kKovaRwo, kA}, {SetKind::kNull, 0},
  };
  for (const Family& family : families) {
    auto set = MakeSet(family.set);
    RecordingSink sink;
    sink.Bind(*set);
    for (size_t op = 0; op < std::size(kOperations); ++op) {
      // Skips operations the family implements; for the null family the AND is always 0, so
      // nothing is skipped.
      if (kOperations[op].languages & family.language) continue;
      for (size_t a = 0; a < std::size(argumentSets); ++a) {
        EXPECT_EQ(kOperations[op].call(*set, argumentSets[a]), kNotSupported)
            << "set " << static_cast<int>(family.set) << " " << kOperations[op].name
            << " arguments " << a;
      }
    }
    // Checked once per family after all refused calls, so any single stray write fails it.
    EXPECT_TRUE(sink.writes.empty()) << "set " << static_cast<int>(family.set);
  }
}

// Write must pass the buffer to the sink unchanged in one call, including the embedded NUL,
// because the count 4 and not a terminator bounds it.
TEST(CommandSet, WriteHandsTheBytesToTheSinkInOneCall) {
  CCommandSet_Null set;
  RecordingSink sink;
  sink.Bind(set);
  EXPECT_EQ(set.Write("ab\0c", 4), kOk);
  EXPECT_EQ(set.Write("", 0), kOk);  // a zero count still reaches the sink
  ASSERT_EQ(sink.writes.size(), 2u);
  // The s suffix builds a four-byte string; a plain literal would stop at the NUL.
  EXPECT_EQ(sink.writes[0], "ab\0c"s);
  EXPECT_EQ(sink.writes[1], "");
}

// Write needs both the context and the callback; each field is set directly, one at a time, to
// show that either alone still gives kMissingPointer and never calls the sink.
TEST(CommandSet, WriteAnswersMinusTwoUntilBothContextAndCallbackAreBound) {
  CCommandSet_Null set;
  RecordingSink sink;
  EXPECT_EQ(set.Write("a", 1), kMissingPointer);
  set.m_pfnWriteSpoolBuf = &RecordingSink::Proc;  // no context yet
  EXPECT_EQ(set.Write("a", 1), kMissingPointer);
  set.m_pfnWriteSpoolBuf = nullptr;
  set.m_pDevObj = &sink;  // no callback
  EXPECT_EQ(set.Write("a", 1), kMissingPointer);
  EXPECT_TRUE(sink.writes.empty());
}

// ShortSink takes only half the bytes, yet Write still returns kOk, so only a negative sink answer
// counts as failure. A sink answering -5 gives kWriteFailed even though the bytes reached it once.
TEST(CommandSet, WriteReportsANegativeSinkAnswerAndIgnoresShortWrites) {
  struct ShortSink {
    static LONG Proc(void*, void*, DWORD count) { return static_cast<LONG>(count / 2); }
  };
  CCommandSet_Null set;
  int context = 0;
  set.BindWriteSpoolBuf(&context, &ShortSink::Proc);
  EXPECT_EQ(set.Write("abcd", 4), kOk);

  RecordingSink failing;
  failing.answer = -5;
  failing.Bind(set);
  EXPECT_EQ(set.Write("abcd", 4), kWriteFailed);
  EXPECT_EQ(failing.writes.size(), 1u);
}

// A bind with a null callback is ignored as a whole, context included: the first
// SendFieldSeparator still lands in first, and second receives only the write made after its own
// full bind.
TEST(CommandSet, BindingWithoutACallbackKeepsThePreviousSink) {
  CCommandSet_KOVZ set;
  RecordingSink first;
  RecordingSink second;
  first.Bind(set);
  set.BindWriteSpoolBuf(&second, nullptr);
  EXPECT_EQ(set.SendFieldSeparator(), kOk);
  second.Bind(set);
  EXPECT_EQ(set.SendFieldSeparator(), kOk);
  EXPECT_EQ(first.writes.size(), 1u);
  EXPECT_EQ(second.writes.size(), 1u);
}

// Each test gets a fresh temporary folder; m_path names a file inside it that exists only after
// Create, and TearDown deletes the whole folder.
class SendFileTest : public testing::Test {
 protected:
  void SetUp() override {
    m_folder = test_support::NewTempFolder("command_send_file");
    m_path = (m_folder / "file").string();
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }
  void Create(const std::string& content) {
    std::ofstream(m_path, std::ios::binary) << content;
  }
  std::filesystem::path m_folder;
  std::string m_path;
};

// Both a path with no file behind it and a null path give kWriteFailed, and no write reaches the
// sink.
TEST_F(SendFileTest, MissingFileAnswersMinusEightAndWritesNothing) {
  CCommandSet_KOVA set;
  RecordingSink sink;
  sink.Bind(set);
  EXPECT_EQ(set.SendFile(m_path.c_str()), kWriteFailed);
  EXPECT_EQ(set.SendFile(nullptr), kWriteFailed);
  EXPECT_TRUE(sink.writes.empty());
}

// An empty file is still sent, as one write call of zero bytes.
TEST_F(SendFileTest, EmptyFileIsOneWriteOfZeroBytes) {
  Create("");
  CCommandSet_KOVA set;
  RecordingSink sink;
  sink.Bind(set);
  EXPECT_EQ(set.SendFile(m_path.c_str()), kOk);
  ASSERT_EQ(sink.writes.size(), 1u);
  EXPECT_EQ(sink.writes[0], "");
}

TEST_F(SendFileTest, FileGoesOutWholeAndUnchangedInOneWrite) {
  // CR LF, an embedded NUL and 0xFF check that the file travels byte for byte; the s suffix keeps
  // the bytes after the NUL.
  const std::string content = "^XA\r\n\0\xFF^XZ"s;
  Create(content);
  CCommandSet_KOVZ set;
  EXPECT_EQ(set.SendFile(m_path.c_str()), kMissingPointer);  // read, but not bound
  RecordingSink sink;
  sink.Bind(set);
  EXPECT_EQ(set.SendFile(m_path.c_str()), kOk);
  ASSERT_EQ(sink.writes.size(), 1u);
  EXPECT_EQ(sink.writes[0], content);
  // A negative sink answer turns a readable, bound file into kWriteFailed.
  sink.answer = -1;
  EXPECT_EQ(set.SendFile(m_path.c_str()), kWriteFailed);
}

}  // namespace
