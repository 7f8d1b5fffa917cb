// The Tools page and the raw job frame: both command tables byte for byte,
// typed commands and files, the frame's failure paths, and two printers of
// different languages in one process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "barcode/barcodeui/tools/raw_job.h"
#include "barcode/barcodeui/tools/tools_page.h"
#include "platform/base/host_io.h"
#include "platform/kernel/machine.h"
#include "platform/user/commdlg.h"
#include "tests/barcodeui/page_sheet.h"
#include "tests/barcodeui_advanced/page_fixture.h"

namespace {

using page_test::PageFixture;

// Control IDs on the Tools page: the command-type list, the command-name list, Send, the command
// edit and Browse.
constexpr int kTypeList = 1122, kNameList = 1123, kSend = 1127, kEdit = 1128, kBrowse = 1129;

// One fixed command: its place as (type index, name index) and the exact bytes its job must carry.
struct CommandCase {
  int group, entry;
  std::string bytes;
};

// Sends the command at (group, entry) through the lists and the Send button.
void SendCommand(PageFixture& f, int group, int entry) {
  // The type is picked before the name because the same name index sends different bytes in each
  // type. For example, (0, 0) sends one command and (1, 0) another.
  kov::ui::PickItem(f.Item(kTypeList), group);
  kov::ui::PickItem(f.Item(kNameList), entry);
  kov::ui::Click(f.Item(kSend));
}

// Each row must add exactly one job, so a command that sends nothing, or sends twice, fails on its
// own row.
TEST(ToolsPage, EveryFixedKovzCommandIsOneCalibrateJobOfItsBytes) {
  const CommandCase cases[] = {
      {0, 0, "~JC"}, {0, 1, "~JD"},        {0, 2, "~JE"}, {0, 3, "^XA^JUF^XZ"},
      {0, 4, "~JR"}, {1, 0, "~PH"},        {1, 1, "~WC"}, {1, 2, "^XA^WD*:*.*^XZ"},
  };
  PageFixture f{u"TLX-R102(KOVZ)"};
  f.Open(new CDocPage_Tools(*f.Owner()));
  EXPECT_EQ(f.Entries(kTypeList), (std::vector<std::u16string>{u"Action", u"Print"}));
  const std::vector<std::u16string> names = f.Entries(kNameList);
  ASSERT_GT(names.size(), 3u);
  EXPECT_EQ(names[3], u"Load factory defaults");
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    SendCommand(f, cases[row].group, cases[row].entry);
    const auto jobs = f.Jobs();
    ASSERT_EQ(jobs.size(), row + 1) << "row " << row;
    EXPECT_EQ(jobs.back().name, u"Calibrate") << "row " << row;
    EXPECT_EQ(jobs.back().datatype, u"RAW") << "row " << row;
    EXPECT_EQ(jobs.back().bytes, cases[row].bytes) << "row " << row;
  }
  // Changes() counts the PSM_CHANGED lines in the sheet's log.
  EXPECT_EQ(f.Changes(), 0);  // the page writes no setting
}

TEST(ToolsPage, EveryFixedKovaCommandIsOneCalibrateJobOfItsBytes) {
  // Each string is given an explicit length so its control bytes are counted exactly. "\x02" "F"
  // is split in two because F is a hex digit and would otherwise be absorbed into the escape.
  const CommandCase cases[] = {
      {0, 0, std::string("\x02JC\r", 4)},   {0, 1, std::string("\x01#\r", 3)},
      {0, 2, std::string("\x02o\r", 3)},    {0, 3, std::string("\x02JZ1\r", 5)},
      {0, 4, std::string("\x02JZ0\r", 5)},  {1, 0, std::string("\x02" "F\r", 3)},
      {1, 1, std::string("\x02Z\r", 3)},
  };
  PageFixture f{u"TLX-R102(KOVA)"};
  f.Open(new CDocPage_Tools(*f.Owner()));
  // The KOVA name list shown for the first type has seven entries, and each of them gets a case
  // below.
  EXPECT_EQ(f.Entries(kNameList).size(), 7u);
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    SendCommand(f, cases[row].group, cases[row].entry);
    const auto jobs = f.Jobs();
    ASSERT_EQ(jobs.size(), row + 1) << "row " << row;
    EXPECT_EQ(jobs.back().bytes, cases[row].bytes) << "row " << row;
  }
}

TEST(ToolsPage, ATypedCommandIsSentAsTypedAndSurvivesAReshow) {
  PageFixture f{u"TLX-R102(KOVZ)"};
  f.Open(new CDocPage_Tools(*f.Owner()));
  // Entry 5 enables the edit and leaves Browse disabled.
  kov::ui::PickItem(f.Item(kNameList), 5);  // Send command
  EXPECT_TRUE(IsWindowEnabled(f.Item(kEdit)));
  EXPECT_FALSE(IsWindowEnabled(f.Item(kBrowse)));
  kov::ui::Click(f.Item(kSend));  // nothing typed: an empty job
  kov::ui::TypeText(f.Item(kEdit), u"^XA~HS^XZ");
  kov::ui::Click(f.Item(kSend));
  f.Reshow();  // both lists back at their first entries, the edit closed
  EXPECT_EQ(f.Selection(kNameList), 0);
  EXPECT_FALSE(IsWindowEnabled(f.Item(kEdit)));
  // After the reshow nothing is typed again, yet the third job carries the same bytes: the typed
  // command outlives the reshow even though the edit was closed.
  SendCommand(f, 0, 5);
  const auto jobs = f.Jobs();
  ASSERT_EQ(jobs.size(), 3u);
  // Sending with an empty edit still starts and ends a job, with no bytes in it.
  EXPECT_EQ(jobs[0].bytes, "");
  EXPECT_TRUE(jobs[0].ended);
  EXPECT_EQ(jobs[1].bytes, "^XA~HS^XZ");
  EXPECT_EQ(jobs[2].bytes, "^XA~HS^XZ");
}

// Another command type closes the edit and the browse button of the entry
// that opened them.
TEST(ToolsPage, ChangingTheTypeClosesTheEditAndTheBrowseButton) {
  PageFixture f{u"TLX-R102(KOVZ)"};
  f.Open(new CDocPage_Tools(*f.Owner()));
  // Entry 5 opens the edit and entry 6 opens Browse. Switching to type 1 must disable both,
  // whichever one was open.
  for (const auto& [entry, opened] : {std::pair{5, kEdit}, std::pair{6, kBrowse}}) {
    kov::ui::PickItem(f.Item(kTypeList), 0);
    kov::ui::PickItem(f.Item(kNameList), entry);
    ASSERT_TRUE(IsWindowEnabled(f.Item(opened))) << entry;
    kov::ui::PickItem(f.Item(kTypeList), 1);
    EXPECT_FALSE(IsWindowEnabled(f.Item(kEdit))) << entry;
    EXPECT_FALSE(IsWindowEnabled(f.Item(kBrowse))) << entry;
  }
}

TEST(ToolsPage, FilesAreSentWholeAndAMissingOrEmptyFileGivesAnEmptyJob) {
  PageFixture f{u"TLX-R102(KOVZ)"};
  // Host maps a Windows path to the test's host path, so the files are written there and the page
  // opens them by their Windows names.
  ASSERT_TRUE(kov::detail::MakeDirs(f.Host("C:\\labels")));
  // The file holds an embedded NUL (length 7), which shows the whole file is sent and not cut off
  // at the NUL.
  ASSERT_TRUE(kov::detail::WriteFileAtomic(f.Host("C:\\labels\\a.prn"), std::string("^XA\0^XZ", 7)));
  ASSERT_TRUE(kov::detail::WriteFileAtomic(f.Host("C:\\labels\\empty.prn"), ""));
  f.Open(new CDocPage_Tools(*f.Owner()));
  // The answers are handed out in order, one per file-dialog call: an existing file, an empty
  // file, a missing file, then a cancel. answers.at throws if a fifth dialog is opened.
  std::vector<kov::ui::FileDialogAnswer> answers = {{true, u"C:\\labels\\a.prn", 1},
                                                    {true, u"C:\\labels\\empty.prn", 1},
                                                    {true, u"C:\\labels\\missing.prn", 1},
                                                    {false, u"", 1}};
  std::size_t next = 0;
  kov::ui::SetFileDialogScript([&](const kov::ui::FileDialogCall&) { return answers.at(next++); });
  kov::ui::PickItem(f.Item(kNameList), 6);  // Send file
  EXPECT_TRUE(IsWindowEnabled(f.Item(kBrowse)));
  EXPECT_FALSE(IsWindowEnabled(f.Item(kEdit)));
  // Three rounds of Browse and Send produce jobs 0 to 2, one per chosen path.
  for (int i = 0; i < 3; ++i) {
    kov::ui::Click(f.Item(kBrowse));
    kov::ui::Click(f.Item(kSend));
  }
  kov::ui::Click(f.Item(kBrowse));  // cancelled: the edit and the path are emptied
  EXPECT_EQ(f.Text(kEdit), u"");
  // Even after the cancel, Send still produces a job, and it is empty.
  kov::ui::Click(f.Item(kSend));
  const auto jobs = f.Jobs();
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(jobs[0].bytes, std::string("^XA\0^XZ", 7));
  EXPECT_EQ(jobs[1].bytes, "");
  EXPECT_EQ(jobs[2].bytes, "");
  EXPECT_EQ(jobs[3].bytes, "");
  const auto& log = kov::ui::FileDialogLog();
  ASSERT_FALSE(log.empty());
  // The first call's log gives the flags and filter the page passes to the open-file dialog.
  EXPECT_EQ(log[0].flags, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_EXTENSIONDIFFERENT | OFN_PATHMUSTEXIST |
                              OFN_CREATEPROMPT | OFN_LONGNAMES);
  EXPECT_EQ(log[0].filter, u"*.*|*.*");
}

TEST(ToolsPage, TheTypedCommandKeepsItsTextWhenAPathWasChosenMeanwhile) {
  PageFixture f{u"TLX-R102(KOVZ)"};
  f.Open(new CDocPage_Tools(*f.Owner()));
  kov::ui::PickItem(f.Item(kNameList), 5);
  kov::ui::TypeText(f.Item(kEdit), u"~JA");
  kov::ui::SetFileDialogScript([](const kov::ui::FileDialogCall&) {
    return kov::ui::FileDialogAnswer{true, u"C:\\none.prn", 1};
  });
  // Entry 6 and Browse store a path. Going back to entry 5 shows that path in the edit, yet Send
  // still sends "~JA": the command to send is kept apart from the edit's shown text.
  kov::ui::PickItem(f.Item(kNameList), 6);
  kov::ui::Click(f.Item(kBrowse));
  kov::ui::PickItem(f.Item(kNameList), 5);  // the edit shows the path now
  EXPECT_EQ(f.Text(kEdit), u"C:\\none.prn");
  kov::ui::Click(f.Item(kSend));
  const auto jobs = f.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs.back().bytes, "~JA");
}

// The file is opened by its path in the machine's ANSI code page: a Chinese
// name opens on a UTF-8 and on a 936 machine; a 1252 machine cannot hold it,
// and the job runs empty.
TEST(ToolsPage, APathOutsideTheAnsiCodePageCannotBeOpenedAndTheJobRunsEmpty) {
  // Each row pairs a machine ANSI code page with the bytes its job must carry.
  const struct {
    UINT codePage;
    std::string bytes;
  } rows[] = {{65001, "~JC"}, {936, "~JC"}, {1252, ""}};
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    // Each row opens its own fixture and page, so Jobs() holds only that row's job.
    PageFixture f{u"TLX-R102(KOVZ)"};
    kov::MachineSettings settings = kov::ReadMachineSettings();
    settings.ansiCodePage = rows[row].codePage;
    // The code page is written before the file and the page exist, so the page's path conversion
    // uses the row's code page.
    ASSERT_TRUE(kov::WriteMachineSettings(settings));
    ASSERT_TRUE(kov::detail::WriteFileAtomic(f.Host("C:\\标签.prn"), "~JC"));
    f.Open(new CDocPage_Tools(*f.Owner()));
    kov::ui::SetFileDialogScript([](const kov::ui::FileDialogCall&) {
      return kov::ui::FileDialogAnswer{true, u"C:\\标签.prn", 1};
    });
    kov::ui::PickItem(f.Item(kNameList), 6);
    kov::ui::Click(f.Item(kBrowse));
    kov::ui::Click(f.Item(kSend));
    const auto jobs = f.Jobs();
    ASSERT_EQ(jobs.size(), 1u) << "row " << row;
    EXPECT_EQ(jobs[0].bytes, rows[row].bytes) << "row " << row;
    // The job is ended even when the file could not be opened.
    EXPECT_TRUE(jobs[0].ended) << "row " << row;
  }
}

TEST(RawJobFrame, AFileOf4GiBOrMoreIsNotSentCutToItsLowSize) {
  PageFixture f{u"TLX-R102(KOVZ)"};
  const std::string host = f.Host("C:\\big.prn");
  ASSERT_TRUE(kov::detail::WriteFileAtomic(host, "~JC"));
  std::error_code ec;
  // The new size is 2^32 + 3 = 4,294,967,299 bytes, made of "~JC" followed by zeros. Its low 32
  // bits are 3, so a frame that truncated the size would send exactly "~JC".
  std::filesystem::resize_file(host, (std::uintmax_t{1} << 32) + 3, ec);  // sparse: 4 GiB + 3 bytes
  // File systems that refuse the resize skip the test instead of failing it.
  if (ec) GTEST_SKIP() << "no sparse file here: " << ec.message();
  // RunRawPrinterJob runs SendFileToPrinter inside the raw job frame on the printer handle
  // directly, without the page.
  RunRawPrinterJob(f.PrinterHandle(), [](HANDLE printer) { SendFileToPrinter(printer, "C:\\big.prn"); });
  // The huge file is removed before the checks, so a failing assertion does not leave it behind.
  std::filesystem::remove(host, ec);
  const auto jobs = f.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].bytes, "");  // not the first 3 bytes
  EXPECT_TRUE(jobs[0].ended);
}

// A file that gives fewer bytes than its size says is not sent in part. A
// kernel attribute file reports a whole page and reads a few bytes.
TEST(RawJobFrame, AFileReadShortOfItsSizeIsNotSent) {
  // The test needs a file that stat reports as larger than 16 bytes while a read returns fewer.
  // The test is skipped where that does not hold.
  const char* kShortFile = "/sys/devices/system/cpu/online";
  struct stat st {};
  if (stat(kShortFile, &st) != 0 || st.st_size <= 16) GTEST_SKIP() << "no short-reading file here";
  PageFixture f{u"TLX-R102(KOVZ)"};
  const std::string host = f.Host("C:\\short.prn");
  std::error_code ec;
  // A symlink at the host path lets SendFileToPrinter open the short-reading file by its Windows
  // name.
  std::filesystem::create_symlink(kShortFile, host, ec);
  ASSERT_FALSE(ec) << ec.message();
  RunRawPrinterJob(f.PrinterHandle(), [](HANDLE printer) { SendFileToPrinter(printer, "C:\\short.prn"); });
  const auto jobs = f.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].bytes, "");
  EXPECT_TRUE(jobs[0].ended);
}

TEST(RawJobFrame, AStartDocFailureEndsNothingAndAStartPageFailureStillEndsTheDocument) {
  PageFixture f{u"TLX-R102(KOVZ)"};
  // If StartDoc fails, SendRawPrinterJob returns false and makes no StartPage and no EndDoc call.
  kov::SetJobCallFailure(kov::JobCall::kStartDoc, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SendRawPrinterJob(f.PrinterHandle(), "~JC", 3));
  EXPECT_EQ(kov::JobCallCount(kov::JobCall::kStartPage), 0);
  EXPECT_EQ(kov::JobCallCount(kov::JobCall::kEndDoc), 0);
  // Setting the failure code to 0 clears the injected StartDoc failure.
  kov::SetJobCallFailure(kov::JobCall::kStartDoc, 0);
  kov::SetJobCallFailure(kov::JobCall::kStartPage, ERROR_ACCESS_DENIED);
  // If StartPage fails, the call still returns true. There is no write and no EndPage, but EndDoc
  // runs once, so the spooler holds one ended, empty job.
  EXPECT_TRUE(SendRawPrinterJob(f.PrinterHandle(), "~JC", 3));
  EXPECT_EQ(kov::JobCallCount(kov::JobCall::kWrite), 0);
  EXPECT_EQ(kov::JobCallCount(kov::JobCall::kEndPage), 0);
  EXPECT_EQ(kov::JobCallCount(kov::JobCall::kEndDoc), 1);
  const auto jobs = f.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].bytes, "");
  EXPECT_TRUE(jobs[0].ended);
}

TEST(ToolsPage, ALanguageWithoutATableGivesEmptyListsAndNoJob) {
  PageFixture f{u"TLX-R102(KOVZ)"};
  // The command-set value is stored before Open; with it, both lists stay empty and Send creates
  // no job.
  f.Set<BYTE>(PIDX_bCommandSet, 3);
  f.Open(new CDocPage_Tools(*f.Owner()));
  EXPECT_TRUE(f.Entries(kTypeList).empty());
  EXPECT_TRUE(f.Entries(kNameList).empty());
  kov::ui::Click(f.Item(kSend));
  EXPECT_TRUE(f.Jobs().empty());
}

TEST(ToolsPage, TwoPrintersOfDifferentLanguagesEachShowTheirOwnCommands) {
  PageFixture kovz{u"TLX-R102(KOVZ)"};
  kovz.Open(new CDocPage_Tools(*kovz.Owner()));
  // A second printer's page in the same process, of the other language.
  COemUI* other = page_test::NewSecondOwner(u"P", u"TLX-R102(KOVA)");
  CDocPage_Tools* second = new CDocPage_Tools(*other);
  HWND sheet = ui_test::OpenPageSheet(second);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(second->PrinterLanguage(), 2);
  // After the second page exists, the first page is shown again and must still list its own seven
  // KOVZ names, while the second page's table holds the KOVA labels.
  kovz.Reshow();
  const std::vector<std::u16string> names = kovz.Entries(kNameList);
  ASSERT_EQ(names.size(), 7u);
  EXPECT_EQ(names[3], u"Load factory defaults");
  const ToolTable& t = second->Table();
  ASSERT_FALSE(t.empty());
  ASSERT_GT(t[0].size(), 4u);
  EXPECT_EQ(t[0][4].label, u"Enable Printer Beeper");
  // Teardown runs sheet, then page, then owner, so the owner outlives the page that refers to it.
  DestroyWindow(sheet);
  delete second;
  page_test::ReleaseSecondOwner(other);
}

}  // namespace
