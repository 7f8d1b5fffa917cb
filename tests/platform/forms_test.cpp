// The spooler's forms: listing, reading, adding, changing and deleting, every
// refusal with its error code, the store under the machine root, and the
// test hooks (injected failures, call counts).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/machine.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/spooler.h"

namespace {

// Builds a level-1 form record around the caller's string without copying it, so that string must
// outlive the record; the const_cast is only there because pName is declared writable.
FORM_INFO_1W Info(const char16_t* name, LONG cx, LONG cy, RECTL area, DWORD flags = FORM_USER) {
  return {flags, const_cast<LPWSTR>(name), {cx, cy}, area};
}

// The 50 x 30 mm label with 2 mm margins.
FORM_INFO_1W Label(const char16_t* name = u"Label50x30") {
  // Sizes are in thousandths of a millimetre: 50000 x 30000 is 50 x 30 mm, and the area from 2000
  // to 48000 leaves 2 mm on each side.
  return Info(name, 50000, 30000, {2000, 2000, 48000, 28000});
}

// The form calls take the record as raw bytes, and W casts string literals to the non-const LPWSTR
// they expect.
LPBYTE Bytes(FORM_INFO_1W* info) { return reinterpret_cast<LPBYTE>(info); }
LPWSTR W(const char16_t* s) { return const_cast<LPWSTR>(s); }

// One form read the two-call way, as the paper list reads it.
struct ReadForm {
  // Stays false unless both calls in Get succeed, so a failed read can be checked with .ok alone.
  bool ok = false;
  DWORD flags = 0;
  std::u16string name;
  SIZEL size{};
  RECTL area{};
};

// Reads one form with a size query and then a sized call; any other answer to the query (success,
// or an error other than ERROR_INSUFFICIENT_BUFFER) returns ok=false right away, leaving that
// error in GetLastError for the caller.
ReadForm Get(HANDLE h, const char16_t* name) {
  ReadForm out;
  DWORD needed = 0;
  if (GetFormW(h, W(name), 1, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return out;
  std::vector<BYTE> buf(needed);
  if (!GetFormW(h, W(name), 1, buf.data(), needed, &needed)) return out;
  const auto* info = reinterpret_cast<const FORM_INFO_1W*>(buf.data());
  // pName points into buf, which is freed on return, so the name is copied into the u16string
  // here.
  out = {true, info->Flags, info->pName, info->Size, info->ImageableArea};
  return out;
}

// Lists the form names while checking the enum protocol on the way: the size query fails and
// reports zero records, a buffer one byte short still fails, and the exact size succeeds.
std::vector<std::u16string> EnumNames(HANDLE h) {
  // returned starts at 7 so that the check below proves the size query writes 0 into it rather
  // than leaving it alone.
  DWORD needed = 0, returned = 7;
  EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(returned, 0u);
  std::vector<BYTE> buf(needed);
  EXPECT_FALSE(EnumFormsW(h, 1, buf.data(), needed - 1, &needed, &returned));
  EXPECT_TRUE(EnumFormsW(h, 1, buf.data(), needed, &needed, &returned));
  std::vector<std::u16string> names;
  const auto* info = reinterpret_cast<const FORM_INFO_1W*>(buf.data());
  // The records sit as an array at the start of the buffer, so info[i] reaches the i-th form and
  // its name points further into the same buffer.
  for (DWORD i = 0; i < returned; ++i) names.push_back(info[i].pName);
  return names;
}

// Each test gets its own machine root and two printers; h is the handle to the first, and "Second"
// is there to show that forms are shared across printers.
class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears call counts and injected failures, so that one test's settings never leak into the
    // next; TearDown clears them again.
    kov::ResetFormCallsForTesting();
    ASSERT_TRUE(kov::AddTestPrinter(u"Label Printer", u"TLX", u"USB001", {}));
    ASSERT_TRUE(kov::AddTestPrinter(u"Second", u"TLX", u"USB002", {}));
    ASSERT_TRUE(OpenPrinterW(W(u"Label Printer"), &h, nullptr));
  }
  void TearDown() override {
    ClosePrinter(h);
    kov::ResetFormCallsForTesting();
  }
  // Constructed before SetUp runs; its Path() is where the tests expect to find spool/forms.txt.
  kov::TestMachineRoot machine;
  HANDLE h = nullptr;
};

// Built-in forms come first, starting with Letter; added forms follow in the order they were added
// (Zeta before Alpha), not sorted by name.
TEST_F(FormsTest, BuiltinFormsComeFirstFlaggedAndAddedFormsFollowInOrder) {
  FORM_INFO_1W a = Label(u"Zeta"), b = Label(u"Alpha");
  ASSERT_TRUE(AddFormW(h, 1, Bytes(&a)));
  ASSERT_TRUE(AddFormW(h, 1, Bytes(&b)));
  const std::vector<std::u16string> names = EnumNames(h);
  // At least Letter, A4 and the two added forms.
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[0], u"Letter");
  EXPECT_EQ(names[names.size() - 2], u"Zeta");
  EXPECT_EQ(names.back(), u"Alpha");

  // Lookup ignores case: "a4" finds the form, and the stored spelling "A4" is what comes back.
  const ReadForm a4 = Get(h, u"a4");
  ASSERT_TRUE(a4.ok);
  EXPECT_EQ(a4.name, u"A4");
  EXPECT_EQ(a4.flags, FORM_BUILTIN);
  // A4 is 210 x 297 mm, so 210000 x 297000 in thousandths of a millimetre; Letter's width of
  // 215900 is 215.9 mm.
  EXPECT_EQ(a4.size.cx, 210000);
  EXPECT_EQ(a4.size.cy, 297000);
  EXPECT_EQ(a4.area.right, 210000);
  const ReadForm letter = Get(h, u"LETTER");
  ASSERT_TRUE(letter.ok);
  EXPECT_EQ(letter.size.cx, 215900);
}

TEST_F(FormsTest, AddedFormIsAUserFormSharedByEveryPrinterAndKeptOnDisk) {
  FORM_INFO_1W f = Label();
  // Callers cannot claim built-in status; the form is stored as FORM_USER whatever flags the
  // record carries.
  f.Flags = FORM_BUILTIN;  // not taken
  ASSERT_TRUE(AddFormW(h, 1, Bytes(&f)));

  HANDLE other = nullptr;
  // A handle to a different printer sees the same form, read under a name in another case.
  ASSERT_TRUE(OpenPrinterW(W(u"Second"), &other, nullptr));
  const ReadForm r = Get(other, u"LABEL50X30");
  ClosePrinter(other);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.name, u"Label50x30");
  EXPECT_EQ(r.flags, FORM_USER);
  EXPECT_EQ(r.size.cx, 50000);
  EXPECT_EQ(r.size.cy, 30000);
  EXPECT_EQ(r.area.left, 2000);
  EXPECT_EQ(r.area.top, 2000);
  EXPECT_EQ(r.area.right, 48000);
  EXPECT_EQ(r.area.bottom, 28000);

  // The store is a text file, one tab-separated line per form: flags, width, length, left, top,
  // right, bottom, number, name; 17 is this form's number.
  std::ifstream store(machine.Path() + "/spool/forms.txt");
  std::string line;
  std::getline(store, line);
  EXPECT_EQ(line, "0\t50000\t30000\t2000\t2000\t48000\t28000\t17\tLabel50x30");
}

// Every form keeps its number for the machine: deleting one leaves the
// others', a new one takes the next above all, and a form added again is new.
TEST_F(FormsTest, FormNumbersStayWhenOthersAreDeleted) {
  // Lists every non-built-in form with its number, so the checks below see only forms added by the
  // test.
  const auto numbers = [] {
    std::vector<std::pair<std::u16string, DWORD>> out;
    for (const kov::Form& f : kov::ListForms())
      if (f.flags != FORM_BUILTIN) out.emplace_back(f.name, f.number);
    return out;
  };
  using List = std::vector<std::pair<std::u16string, DWORD>>;
  // With nothing added yet, the list is expected to be numbered from 1 (Letter) up to its own
  // size.
  const auto builtin = kov::ListForms();
  ASSERT_FALSE(builtin.empty());
  EXPECT_EQ(builtin.front().number, 1u);  // Letter
  EXPECT_EQ(builtin.back().number, builtin.size());
  for (const char16_t* name : {u"One", u"Two", u"Three"}) {
    FORM_INFO_1W f = Label(name);
    ASSERT_TRUE(AddFormW(h, 1, Bytes(&f)));
  }
  // Three adds in a row take 17, 18 and 19.
  EXPECT_EQ(numbers(), (List{{u"One", 17}, {u"Two", 18}, {u"Three", 19}}));
  ASSERT_TRUE(DeleteFormW(h, W(u"Two")));
  ASSERT_TRUE(DeleteFormW(h, W(u"One")));
  // Deleting Two and One leaves Three at 19; nothing is renumbered.
  EXPECT_EQ(numbers(), (List{{u"Three", 19}}));
  FORM_INFO_1W again = Label(u"One");
  // The re-added One gets 20, the next number above 19, rather than its old 17.
  ASSERT_TRUE(AddFormW(h, 1, Bytes(&again)));
  // SetFormW ignores the record's name, so an empty name here is not refused; the change keeps
  // Three's number and its place ahead of One.
  FORM_INFO_1W changed = Info(u"", 60000, 40000, {0, 0, 60000, 40000});
  ASSERT_TRUE(SetFormW(h, W(u"Three"), 1, Bytes(&changed)));
  EXPECT_EQ(numbers(), (List{{u"Three", 19}, {u"One", 20}}));
}

TEST_F(FormsTest, SetChangesSizeKeepingNameAndFlagsAndDeleteFreesTheName) {
  FORM_INFO_1W f = Label();
  ASSERT_TRUE(AddFormW(h, 1, Bytes(&f)));
  // The record's name "ignored" and its FORM_PRINTER flag are both dropped; only size and area are
  // taken, and the target is found through a case-insensitive name.
  FORM_INFO_1W changed = Info(u"ignored", 60000, 30000, {2000, 2000, 58000, 28000}, FORM_PRINTER);
  ASSERT_TRUE(SetFormW(h, W(u"label50X30"), 1, Bytes(&changed)));
  ReadForm r = Get(h, u"Label50x30");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.name, u"Label50x30");
  EXPECT_EQ(r.flags, FORM_USER);
  EXPECT_EQ(r.size.cx, 60000);
  EXPECT_EQ(r.area.right, 58000);
  // The name in the record was never added as a form.
  EXPECT_FALSE(Get(h, u"ignored").ok);

  ASSERT_TRUE(DeleteFormW(h, W(u"LABEL50x30")));
  EXPECT_FALSE(Get(h, u"Label50x30").ok);
  // Get returned straight after its first call, so the last error is still the one from the failed
  // lookup.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_NAME));
  // Once deleted, the name is free, and the same record can be added again.
  EXPECT_TRUE(AddFormW(h, 1, Bytes(&f)));
}

TEST_F(FormsTest, SizeQueriesAnswerFalseWithTheSizeNeeded) {
  DWORD needed = 0;
  EXPECT_FALSE(GetFormW(h, W(u"A4"), 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The size needed is the record plus the name with its terminator: sizeof(u"A4") is 3 char16_t,
  // which is 6 bytes.
  EXPECT_EQ(needed, sizeof(FORM_INFO_1W) + sizeof(u"A4"));
  std::vector<BYTE> buf(needed);
  DWORD again = 0;
  // A buffer one byte short fails again and reports the same size as the query.
  EXPECT_FALSE(GetFormW(h, W(u"A4"), 1, buf.data(), needed - 1, &again));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(again, needed);
  EXPECT_TRUE(GetFormW(h, W(u"A4"), 1, buf.data(), needed, &again));
}

// Every refusal: the call, its error, and that the forms are unchanged.
TEST_F(FormsTest, EveryRefusalAnswersItsErrorAndChangesNothing) {
  // Sets up the three kinds of names a new form may clash with: a user form, a built-in, and a
  // form added through AddPrinterForm that set and delete refuse as a printer form.
  FORM_INFO_1W user = Label(u"Mine");
  ASSERT_TRUE(AddFormW(h, 1, Bytes(&user)));
  ASSERT_TRUE(kov::AddPrinterForm({u"Driver Label", FORM_USER, {40000, 20000}, {0, 0, 40000, 20000}}));
  // Opening and then closing gives a handle that is no longer open, for the closed-handle rows.
  HANDLE closed = nullptr;
  ASSERT_TRUE(OpenPrinterW(W(u"Second"), &closed, nullptr));
  ClosePrinter(closed);

  // One character over kMaxFormName.
  const std::u16string longName(kov::kMaxFormName + 1, u'x');
  // A valid record, so the level and handle rows fail only on the argument they test.
  FORM_INFO_1W okSize = Label(u"Fresh");
  struct Row {
    const char* what;
    std::function<BOOL()> call;
    LONG error;
  };
  // The record is taken by value, so Bytes points at the lambda's own copy, which lives for the
  // whole call.
  auto add = [&](FORM_INFO_1W f) { return AddFormW(h, 1, Bytes(&f)); };
  auto set = [&](const char16_t* name, FORM_INFO_1W f) { return SetFormW(h, W(name), 1, Bytes(&f)); };
  // Names clash whatever their case, across user, built-in and printer forms; width and length
  // must be positive; the area must be non-empty (row 10: top equals bottom), start at or above 0,
  // and end within the size; set and delete refuse built-in and printer forms with
  // ERROR_ACCESS_DENIED rather than a name error.
  const Row rows[] = {
      /*  0 */ {"add a name that exists, other case", [&] { return add(Label(u"MINE")); }, ERROR_FILE_EXISTS},
      /*  1 */ {"add a built-in name", [&] { return add(Label(u"a4")); }, ERROR_FILE_EXISTS},
      /*  2 */ {"add a printer form's name", [&] { return add(Label(u"driver label")); }, ERROR_FILE_EXISTS},
      /*  3 */ {"add an empty name", [&] { return add(Label(u"")); }, ERROR_INVALID_FORM_NAME},
      /*  4 */ {"add a null name", [&] { return add(Label(nullptr)); }, ERROR_INVALID_FORM_NAME},
      /*  5 */ {"add a name too long", [&] { return add(Label(longName.c_str())); }, ERROR_INVALID_FORM_NAME},
      /*  6 */ {"add a name with a tab", [&] { return add(Label(u"a\tb")); }, ERROR_INVALID_FORM_NAME},
      /*  7 */ {"add width 0", [&] { return add(Info(u"F", 0, 30000, {0, 0, 0, 30000})); }, ERROR_INVALID_FORM_SIZE},
      /*  8 */ {"add length -5", [&] { return add(Info(u"F", 5000, -5, {0, -10, 5000, -5})); }, ERROR_INVALID_FORM_SIZE},
      /*  9 */ {"add area inverted", [&] { return add(Info(u"F", 5000, 5000, {4000, 0, 1000, 5000})); }, ERROR_INVALID_FORM_SIZE},
      /* 10 */ {"add area empty", [&] { return add(Info(u"F", 5000, 5000, {0, 2000, 5000, 2000})); }, ERROR_INVALID_FORM_SIZE},
      /* 11 */ {"add area right outside", [&] { return add(Info(u"F", 5000, 5000, {0, 0, 5001, 5000})); }, ERROR_INVALID_FORM_SIZE},
      /* 12 */ {"add area bottom outside", [&] { return add(Info(u"F", 5000, 5000, {0, 0, 5000, 5001})); }, ERROR_INVALID_FORM_SIZE},
      /* 13 */ {"add area left negative", [&] { return add(Info(u"F", 5000, 5000, {-1, 0, 5000, 5000})); }, ERROR_INVALID_FORM_SIZE},
      /* 14 */ {"add level 2", [&] { return AddFormW(h, 2, Bytes(&okSize)); }, ERROR_INVALID_LEVEL},
      /* 15 */ {"add no record", [&] { return AddFormW(h, 1, nullptr); }, ERROR_INVALID_PARAMETER},
      /* 16 */ {"add on a closed handle", [&] { return AddFormW(closed, 1, Bytes(&okSize)); }, ERROR_INVALID_HANDLE},
      /* 17 */ {"set an unknown name", [&] { return set(u"Nope", Label()); }, ERROR_INVALID_FORM_NAME},
      /* 18 */ {"set a built-in form", [&] { return set(u"letter", Label()); }, ERROR_ACCESS_DENIED},
      /* 19 */ {"set a printer form", [&] { return set(u"Driver Label", Label()); }, ERROR_ACCESS_DENIED},
      /* 20 */ {"set width 0", [&] { return set(u"Mine", Info(u"Mine", 0, 30000, {0, 0, 0, 30000})); }, ERROR_INVALID_FORM_SIZE},
      /* 21 */ {"set area outside", [&] { return set(u"Mine", Info(u"Mine", 50000, 30000, {0, 0, 50001, 30000})); }, ERROR_INVALID_FORM_SIZE},
      /* 22 */ {"set level 2", [&] { return SetFormW(h, W(u"Mine"), 2, Bytes(&okSize)); }, ERROR_INVALID_LEVEL},
      /* 23 */ {"set no name", [&] { return SetFormW(h, nullptr, 1, Bytes(&okSize)); }, ERROR_INVALID_PARAMETER},
      /* 24 */ {"delete an unknown name", [&] { return DeleteFormW(h, W(u"Nope")); }, ERROR_INVALID_FORM_NAME},
      /* 25 */ {"delete a built-in form", [&] { return DeleteFormW(h, W(u"A4")); }, ERROR_ACCESS_DENIED},
      /* 26 */ {"delete a printer form", [&] { return DeleteFormW(h, W(u"DRIVER LABEL")); }, ERROR_ACCESS_DENIED},
      /* 27 */ {"delete on a closed handle", [&] { return DeleteFormW(closed, W(u"Mine")); }, ERROR_INVALID_HANDLE},
      /* 28 */ {"get an unknown name", [&] { DWORD n = 0; return GetFormW(h, W(u"Nope"), 1, nullptr, 0, &n); }, ERROR_INVALID_FORM_NAME},
      /* 29 */ {"get level 2", [&] { DWORD n = 0; return GetFormW(h, W(u"A4"), 2, nullptr, 0, &n); }, ERROR_INVALID_LEVEL},
      /* 30 */ {"get on a closed handle", [&] { DWORD n = 0; return GetFormW(closed, W(u"A4"), 1, nullptr, 0, &n); }, ERROR_INVALID_HANDLE},
      /* 31 */ {"get without a size variable", [&] { return GetFormW(h, W(u"A4"), 1, nullptr, 0, nullptr); }, ERROR_INVALID_PARAMETER},
      /* 32 */ {"enum level 2", [&] { DWORD n = 0, r = 0; return EnumFormsW(h, 2, nullptr, 0, &n, &r); }, ERROR_INVALID_LEVEL},
      /* 33 */ {"enum without a count", [&] { DWORD n = 0; return EnumFormsW(h, 1, nullptr, 0, &n, nullptr); }, ERROR_INVALID_PARAMETER},
  };
  // A snapshot taken after the setup, against which each row is compared; EnumNames also rechecks
  // the enum protocol on every call.
  const std::vector<std::u16string> before = EnumNames(h);
  const ReadForm mineBefore = Get(h, u"Mine");
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Clears the last error first, so a stale value left by an earlier row cannot pass the error
    // check.
    SetLastError(0);
    EXPECT_FALSE(rows[i].call()) << "row " << i << ": " << rows[i].what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(rows[i].error)) << "row " << i << ": " << rows[i].what;
    // Each refusal must leave the name list and Mine's width as they were.
    EXPECT_EQ(EnumNames(h), before) << "row " << i;
    EXPECT_EQ(Get(h, u"Mine").size.cx, mineBefore.size.cx) << "row " << i;
  }
}

TEST_F(FormsTest, InjectedFailuresFailBeforeAnythingIsDoneAndCallsAreCounted) {
  // An injected failure makes the call fail with that error before it does anything, so the form
  // is not added.
  kov::SetFormCallFailure(kov::FormCall::kAdd, ERROR_ACCESS_DENIED);
  FORM_INFO_1W f = Label();
  EXPECT_FALSE(AddFormW(h, 1, Bytes(&f)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(Get(h, u"Label50x30").ok);
  // Failed calls are counted as well: the refused add counts as 1.
  EXPECT_EQ(kov::FormCallCount(kov::FormCall::kAdd), 1);
  // Injecting 0 removes the failure, and the same add then goes through.
  kov::SetFormCallFailure(kov::FormCall::kAdd, 0);
  ASSERT_TRUE(AddFormW(h, 1, Bytes(&f)));

  // A failing read fails its size query too.
  kov::SetFormCallFailure(kov::FormCall::kGet, ERROR_NOT_ENOUGH_MEMORY);
  DWORD needed = 0;
  // The failure covers the size query too, not only the sized read.
  EXPECT_FALSE(GetFormW(h, W(u"Label50x30"), 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  kov::SetFormCallFailure(kov::FormCall::kSet, ERROR_ACCESS_DENIED);
  kov::SetFormCallFailure(kov::FormCall::kDelete, ERROR_ACCESS_DENIED);
  kov::SetFormCallFailure(kov::FormCall::kEnum, ERROR_ACCESS_DENIED);
  FORM_INFO_1W wider = Info(u"Label50x30", 60000, 30000, {0, 0, 60000, 30000});
  EXPECT_FALSE(SetFormW(h, W(u"Label50x30"), 1, Bytes(&wider)));
  EXPECT_FALSE(DeleteFormW(h, W(u"Label50x30")));
  DWORD returned = 0;
  EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The refused delete still counts as one delete call.
  EXPECT_EQ(kov::FormCallCount(kov::FormCall::kDelete), 1);

  // The reset clears counts and injected failures alike: the read now succeeds, and the width of
  // 50000 shows the refused set and delete changed nothing.
  kov::ResetFormCallsForTesting();
  EXPECT_EQ(kov::FormCallCount(kov::FormCall::kAdd), 0);
  const ReadForm r = Get(h, u"Label50x30");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.size.cx, 50000);
}

// A store that cannot be written (a file size limit of one byte, in a
// child process) fails each change with ERROR_ACCESS_DENIED, whatever the
// last error was before, and keeps the forms as they were.
TEST_F(FormsTest, AStoreThatCannotBeWrittenFailsEachChangeAsDenied) {
  // Two forms, so that the store is never empty after a change.
  FORM_INFO_1W label = Label(), kept = Label(u"Kept");
  ASSERT_TRUE(AddFormW(h, 1, Bytes(&label)));
  ASSERT_TRUE(AddFormW(h, 1, Bytes(&kept)));
  // wider is a valid change to Label50x30, so in a child the only reason for it to fail is the
  // write limit.
  FORM_INFO_1W other = Label(u"Other"), wider = Info(u"Label50x30", 60000, 30000, {0, 0, 60000, 30000});
  const struct {
    const char* what;
    std::function<BOOL()> change;
  } rows[] = {
      /*0*/ {"add", [&] { return AddFormW(h, 1, Bytes(&other)); }},
      /*1*/ {"set", [&] { return SetFormW(h, W(u"Label50x30"), 1, Bytes(&wider)); }},
      /*2*/ {"delete", [&] { return DeleteFormW(h, W(u"Label50x30")); }},
  };
  // Each change runs in a forked child, so the one-byte file limit and any partial write stay
  // there; the parent then reads the store to check it was kept.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Flushes buffered output before fork, so the child does not write the same buffered bytes a
    // second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
      // child, so the call can report its result.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{1, 1};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      // A different error is set first, so exit 0 proves the failing change set
      // ERROR_ACCESS_DENIED itself.
      SetLastError(ERROR_INVALID_DATA);
      // _exit codes: 1 if the change succeeded, 2 if it failed with another error.
      if (rows[i].change()) ::_exit(1);
      ::_exit(GetLastError() == static_cast<DWORD>(ERROR_ACCESS_DENIED) ? 0 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "row " << i << " (" << rows[i].what << "): 1 it succeeded, 2 another error; status " << status;
    // The parent's read must still find Label50x30 at 50000 wide (set and delete failed) and no
    // Other (the add failed).
    const ReadForm kept = Get(h, u"Label50x30");
    EXPECT_TRUE(kept.ok) << "row " << i;
    EXPECT_EQ(kept.size.cx, 50000) << "row " << i;
    EXPECT_FALSE(Get(h, u"Other").ok) << "row " << i;
  }
}

// Eight processes adding forms at once: every form of every process is kept.
TEST_F(FormsTest, FormsAddedByConcurrentProcessesAreAllKept) {
  // 8 processes each add 10 forms, 80 in all.
  constexpr int kProcesses = 8, kFormsEach = 10;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    // Each child uses the inherited handle h and adds names of the form P<i>-<k>, for example
    // P3-7.
    const pid_t pid = fork();
    if (pid == 0) {
      bool ok = true;
      for (int k = 0; k < kFormsEach; ++k) {
        const std::string name = "P" + std::to_string(i) + "-" + std::to_string(k);
        const std::u16string wide(name.begin(), name.end());
        FORM_INFO_1W f = Label(wide.c_str());
        // Once one add fails, ok && skips the remaining adds and the child exits with 1.
        ok = ok && AddFormW(h, 1, Bytes(&f));
      }
      // _exit leaves the child without running the destructors and exit handlers of the state it
      // copied from the parent.
      _exit(ok ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Each of the 80 names must be in the final list; two writers overwriting each other's store
  // would lose some of them.
  const std::vector<kov::Form> forms = kov::ListForms();
  for (int i = 0; i < kProcesses; ++i)
    for (int k = 0; k < kFormsEach; ++k) {
      const std::string name = "P" + std::to_string(i) + "-" + std::to_string(k);
      const std::u16string wide(name.begin(), name.end());
      EXPECT_TRUE(std::any_of(forms.begin(), forms.end(),
                              [&](const kov::Form& f) { return f.name == wide; }))
          << name;
    }
}

// The store's mark tells a reader when to list the forms again: never after
// a change (this process's or another's), and not again while nothing
// changed, also right after this process's own write; a file another
// process wrote moments ago is not trusted until a clock tick has passed.
TEST_F(FormsTest, TheStoresMarkChangesWithEveryWrite) {
  // Adds a form from a forked child and reports whether the child's add succeeded.
  const auto addInChild = [&](const char16_t* name) {
    const pid_t pid = fork();
    if (pid == 0) {
      FORM_INFO_1W f = Label(name);
      _exit(AddFormW(h, 1, Bytes(&f)) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  // A mark taken before any add is sure, and two marks with nothing in between compare as
  // unchanged.
  const kov::FormsMark none = kov::MarkForms();
  EXPECT_TRUE(none.sure);
  EXPECT_FALSE(kov::FormsChanged(none, kov::MarkForms()));
  FORM_INFO_1W a = Label(u"Own");
  ASSERT_TRUE(AddFormW(h, 1, Bytes(&a)));
  // This process's own write changes the mark at once.
  EXPECT_TRUE(kov::FormsChanged(none, kov::MarkForms()));
  const kov::FormsMark own = kov::MarkForms();
  // Right after its own write the mark is already sure, so comparing it with a new one reports no
  // change.
  EXPECT_TRUE(own.sure);
  EXPECT_FALSE(kov::FormsChanged(own, kov::MarkForms()));

  ASSERT_TRUE(addInChild(u"Other"));
  EXPECT_TRUE(kov::FormsChanged(own, kov::MarkForms()));
  // After a write by another process the fresh mark is not sure, and comparing it reports a change
  // even against a mark taken right after it.
  const kov::FormsMark young = kov::MarkForms();
  EXPECT_FALSE(young.sure);
  EXPECT_TRUE(kov::FormsChanged(young, kov::MarkForms()));
  const std::filesystem::path store = machine.Path() + "/spool/forms.txt";
  // Setting the store's time back one second puts the write a clock tick in the past, so the next
  // mark is sure again.
  std::filesystem::last_write_time(store, std::filesystem::last_write_time(store) - std::chrono::seconds(1));
  const kov::FormsMark settled = kov::MarkForms();
  EXPECT_TRUE(settled.sure);
  EXPECT_FALSE(kov::FormsChanged(settled, kov::MarkForms()));
  ASSERT_TRUE(addInChild(u"Third"));
  // Even from a sure mark, a later write by another process is still reported.
  EXPECT_TRUE(kov::FormsChanged(settled, kov::MarkForms()));
}

// This process keeps the forms it read or wrote, and sees every change
// another process makes after that: an add, a change or deletion (the store
// written anew), and a store replaced in place moments after this process
// read it (same file, size and time: only its bytes tell). The forms it then
// adds take numbers above the other's, and none is lost.
TEST_F(FormsTest, AnotherProcesssChangeOfTheStoreIsSeen) {
  const std::filesystem::path store = machine.Path() + "/spool/forms.txt";
  // Runs a change in a forked child after flushing output, and reports whether the child's change
  // succeeded.
  const auto inChild = [&](const std::function<bool()>& change) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(change() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  // Returns a form's number, or 0 when no form has that name.
  const auto number = [](const char16_t* name) {
    for (const kov::Form& f : kov::ListForms())
      if (f.name == name) return f.number;
    return DWORD{0};
  };
  // Another process's bytes in place of the store's, its size and time kept.
  const auto rewriteInPlace = [&](const std::string& from, const std::string& to) {
    std::string text;
    {
      std::ifstream in(store, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_EQ(from.size(), to.size());
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, from.size(), to);
    const auto time = std::filesystem::last_write_time(store);
    // Opening with in|out does not truncate, so the same file is overwritten in place rather than
    // replaced.
    std::fstream(store, std::ios::in | std::ios::out | std::ios::binary) << text;
    std::filesystem::last_write_time(store, time);
  };
  FORM_INFO_1W first = Label(u"First"), third = Label(u"Third"), wider = Info(u"Second", 60000, 30000, {0, 0, 60000, 30000});
  ASSERT_TRUE(AddFormW(h, 1, Bytes(&first)));
  // The first user form here takes 17.
  ASSERT_EQ(number(u"First"), 17u);
  ASSERT_TRUE(inChild([&] {
    FORM_INFO_1W second = Label(u"Second");
    return AddFormW(h, 1, Bytes(&second)) != FALSE;
  }));
  // The child's add is seen, with the next number, 18.
  EXPECT_EQ(number(u"Second"), 18u) << "an add of another process";
  ASSERT_TRUE(AddFormW(h, 1, Bytes(&third)));
  // This process's next add takes 19, above the child's 18, so no number is given twice.
  EXPECT_EQ(number(u"Third"), 19u) << "the number after another process's add";
  ASSERT_TRUE(inChild([&] { return SetFormW(h, W(u"Second"), 1, Bytes(&wider)) != FALSE; }));
  EXPECT_EQ(Get(h, u"Second").size.cx, 60000) << "a change of another process";
  ASSERT_TRUE(inChild([&] { return DeleteFormW(h, W(u"First")) != FALSE; }));
  EXPECT_FALSE(Get(h, u"First").ok) << "a deletion of another process";
  // Read moments after its last write, so its time does not yet tell.
  ASSERT_TRUE(Get(h, u"Third").ok);
  // "ThirT" has the same length as "Third", so the store keeps its size.
  rewriteInPlace("\tThird\n", "\tThirT\n");
  // Only the changed bytes can reveal the rewrite, and the read must still pick it up.
  EXPECT_FALSE(Get(h, u"Third").ok) << "a store replaced in place within a clock tick";
  EXPECT_TRUE(Get(h, u"ThirT").ok);
}

// An add writes its own line at the store's end; a store whose last line
// has no end (written by hand, or cut short) is written anew, whole, so the
// new line never runs on from that one and both forms are kept.
TEST_F(FormsTest, AnAddAfterALastLineWithoutItsEndKeepsBothForms) {
  // Writes the store by hand before any add; its only line lacks the final newline.
  std::filesystem::create_directories(machine.Path() + "/spool");
  std::ofstream(machine.Path() + "/spool/forms.txt", std::ios::binary)
      << "0\t40000\t20000\t0\t0\t40000\t20000\t17\tBy hand";
  FORM_INFO_1W added = Label();
  ASSERT_TRUE(AddFormW(h, 1, Bytes(&added)));
  EXPECT_TRUE(Get(h, u"By hand").ok);
  EXPECT_TRUE(Get(h, u"Label50x30").ok);
  std::ifstream in(machine.Path() + "/spool/forms.txt", std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  // The hand-written form keeps its 17, the added one takes 18, and every line ends with a
  // newline.
  EXPECT_EQ(text,
            "0\t40000\t20000\t0\t0\t40000\t20000\t17\tBy hand\n"
            "0\t50000\t30000\t2000\t2000\t48000\t28000\t18\tLabel50x30\n");
}

// The store file is outside input: a damaged line is skipped, not trusted;
// a line without a usable number (as older stores wrote them) takes the next
// number above the lines before it, so an older store keeps its places' ids.
TEST(FormStoreTest, DamagedLinesAreSkipped) {
  struct Row {
    const char* line;
    const char* written;  // how the form is written back; null: skipped
  } rows[] = {
      /*  0 */ {"0\t50000\t30000\t0\t0\t50000\t30000\tGood", "0\t50000\t30000\t0\t0\t50000\t30000\t17\tGood"},
      /*  1 */ {"2\t50000\t30000\t0\t0\t50000\t30000\tDriver", "2\t50000\t30000\t0\t0\t50000\t30000\t18\tDriver"},
      /*  2 */ {"1\t50000\t30000\t0\t0\t50000\t30000\tClaims built-in", nullptr},
      /*  3 */ {"0\t50000\t30000\t0\t0\t50000\t30000\t", nullptr},
      /*  4 */ {"0\t50000\t30000\t0\t0\t50001\t30000\tOutside", nullptr},
      /*  5 */ {"0\t99999999999\t30000\t0\t0\t50000\t30000\tHuge", nullptr},
      /*  6 */ {"0\t50000\t30000\t0\t0\t50000\tName", nullptr},
      /*  7 */ {"0 50000 30000 0 0 50000 30000 Spaces", nullptr},
      /*  8 */ {"", nullptr},
      /*  9 */ {"0\t50000\t30000\t0\t0\t50000\t30000\tGOOD", nullptr},  // repeats row 0's name
      /* 10 */ {"0\t50000\t30000\t0\t0\t50000\t30000\t40\tNumbered", "0\t50000\t30000\t0\t0\t50000\t30000\t40\tNumbered"},
      /* 11 */ {"0\t50000\t30000\t0\t0\t50000\t30000\t40\tSame number", "0\t50000\t30000\t0\t0\t50000\t30000\t41\tSame number"},
      /* 12 */ {"0\t50000\t30000\t0\t0\t50000\t30000\t7\tA built-in's", "0\t50000\t30000\t0\t0\t50000\t30000\t42\tA built-in's"},
      /* 13 */ {"0\t50000\t30000\t0\t0\t50000\t30000\t32768\tToo far", "0\t50000\t30000\t0\t0\t50000\t30000\t43\tToo far"},
      /* 14 */ {"0\t50000\t30000\t0\t0\t50000\t30000\tx1\tNo number", "0\t50000\t30000\t0\t0\t50000\t30000\t44\tNo number"},
      /* 15 */ {"0\t50000\t30000\t0\t0\t50000\t30000\t30\tLower", "0\t50000\t30000\t0\t0\t50000\t30000\t30\tLower"},
  };
  // Parses all rows as one store and then formats each kept form on its own; kept forms must come
  // out in row order, each matching its row's written line.
  std::string text;
  for (const Row& r : rows) text += std::string(r.line) + "\n";
  const std::vector<kov::Form> forms = kov::detail::ParseFormStore(text);
  // Row 0 has no number and takes 17; row 1 takes 18; rows 11 to 14 (duplicate 40, a built-in's 7,
  // 32768, and the non-number x1, which is dropped) each take the next above the highest so far,
  // 41 to 44; row 15's 30 is kept even though it is lower.
  std::size_t next = 0;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    if (rows[i].written == nullptr) continue;
    ASSERT_LT(next, forms.size()) << "row " << i;
    EXPECT_EQ(kov::detail::FormatFormStore({forms[next]}), std::string(rows[i].written) + "\n")
        << "row " << i;
    ++next;
  }
  // Skipped rows must produce no form, so the count matches the rows that have a written line.
  EXPECT_EQ(next, forms.size());
}

}  // namespace
