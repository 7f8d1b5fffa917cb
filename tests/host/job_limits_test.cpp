// What a job file may ask for: [Settings] values checked by the core's
// rules before anything reaches the printer, and bounded work on hostile
// job files and images.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/print/job.h"
#include "host/unidrv/unidrv_host.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using kovhost::JobError;

struct Folder {
  Folder() {
    dir = test_support::NewTempFolder("kovlimits_test");
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  fs::path dir;
};

// The message of the JobError the job raises, or "" when it prints.
std::string JobFailure(const std::string& text) {
  try {
    kovhost::JobContents job = kovhost::ParseJobText(text, "job.ini", "");
    kovhost::RunOptions options;
    options.runtimeDir = KOV_RUNTIME_DIR;
    kovhost::RunJob(job, options);
    return "";
  } catch (const JobError& e) {
    return e.what();
  }
}

TEST(JobSettings, ValuesOutsideTheirRuleAreRefusedNamingKeyValueAndAllowed) {
  const struct {
    const char* model;
    const char* setting;
    const char* message;  // "" when the job prints
  } rows[] = {
      /* 0*/ {"KOVZ", "PIDX_iCopies=-1",
              "[Settings] PIDX_iCopies: '-1' is not allowed (allowed: 255 (the printer's setting) or 1 to 32767)"},
      /* 1*/ {"KOVA", "PIDX_iCopies=-1", "allowed: 255 (the printer's setting) or 1 to 9999"},
      /* 2*/ {"KOVA", "PIDX_dwPaperUnit=2147483647", "PIDX_dwPaperUnit: '2147483647' is not allowed"},
      /* 3*/ {"KOVZ", "PIDX_dbAdjustTop=99999", "PIDX_dbAdjustTop: '99999' is not allowed"},
      /* 4*/ {"KOVA", "PIDX_bErrRePrint=255", "(allowed: 0 to 1)"},
      /* 5*/ {"KOVZ", "PIDX_bXDimensions[8]=255", "PIDX_bXDimensions[8]: '255' is not allowed (allowed: 0 to 9)"},
      /* 6*/ {"KOVZ", "PIDX_dbAdjustTop=nan", "'nan' is not allowed"},
      /* 7*/ {"KOVZ", "PIDX_dbAdjustTearOff=-inf", "'-inf' is not allowed"},
      /* 8*/ {"KOVZ", "PIDX_bSpeed=32", "(allowed: 255 (the printer's setting) or 0 to 31)"},
      /* 9*/ {"KOVZ", "PIDX_iCopies=99999999999999999999", "'99999999999999999999' is too large"},
      /*10*/ {"KOVZ", "PIDX_iCopies=70000", "'70000' is too large for the property's 16 bits"},
      /*11*/ {"KOVZ", "PIDX_iCopies=x1", "'x1' is not a number"},
      /*12*/ {"KOVZ", "PIDX_dwPaperUnit=5", "PIDX_dwPaperUnit: not a setting of this printer's language"},
      /*13*/ {"KOVZ", "PIDX_iCustomerPaperWidth=10", "(allowed: 190 to 1040 (this model's limits))"},
      // Checked against the record the whole section leaves: the mode set
      // after the distance decides its limits.
      /*14*/ {"KOVA", "PIDX_dbAdjustTearOff=13\nPIDX_bOperationMode=1", "-12.38"},
      /*15*/ {"KOVA", "PIDX_dbAdjustTearOff=10\nPIDX_bOperationMode=1", ""},
      /*16*/ {"KOVZ", "PIDX_iCopies=3\nPIDX_bSpeed=255\nPIDX_dbAdjustTop=1000000", ""},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    std::string text = std::string("[Printer]\nDriver=TLX-R102(") + rows[i].model +
                       ")\n[Settings]\n" + rows[i].setting + "\n";
    std::string failure = JobFailure(text);
    if (rows[i].message[0] == '\0') {
      EXPECT_EQ(failure, "") << "row " << i;
    } else {
      EXPECT_NE(failure.find(rows[i].message), std::string::npos) << "row " << i << ": " << failure;
      EXPECT_EQ(failure.rfind("job.ini: [Settings] ", 0), 0u) << "row " << i << ": " << failure;
    }
  }
}

TEST(JobSettings, EchoedValuesAreCutTo80Characters) {
  const std::string huge(1000000, 'n');
  std::string failure = JobFailure("[Printer]\nDriver=TLX-R102(KOVZ)\n[Settings]\nPIDX_iCopies=" + huge + "\n");
  EXPECT_LT(failure.size(), 300u);
  EXPECT_NE(failure.find(std::string(80, 'n') + "... (1000000 bytes)"), std::string::npos);
  EXPECT_EQ(kovhost::EchoValue("short"), "short");
  // A number too large for its key says so.
  try {
    kovhost::ParseJobText("[Printer]\nDriver=M\n[Document]\nCopies=99999999999999999999\n", "j.ini", "");
    ADD_FAILURE() << "parsed";
  } catch (const JobError& e) {
    EXPECT_EQ(std::string(e.what()),
              "j.ini: [Document] Copies: '99999999999999999999' is too large (1 to 32767)");
  }
  // Cut at whole characters: 80 two-byte characters and no broken one.
  std::string twoByte;
  for (int i = 0; i < 100; ++i) twoByte += "\xC3\xA9";
  EXPECT_EQ(kovhost::EchoValue(twoByte), twoByte.substr(0, 160) + "... (200 bytes)");
}

// A minimal 1-bit BMP of w x h dots.
std::string Bmp(int w, int h) {
  const uint32_t stride = (static_cast<uint32_t>(w) + 31) / 32 * 4;
  std::string f(62 + stride * h, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size()));
  put32(10, 62);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  f[26] = 1;
  f[28] = 1;
  f[58] = f[59] = f[60] = static_cast<char>(0xFF);  // entry 1 white
  return f;
}

TEST(JobLimits, HugeJobFilesAreRefusedAtTheirLimits) {
  std::string pages, keys = "[Printer]\nDriver=TLX-R102(KOVZ)\n[Settings]\n";
  for (int i = 1; i <= 100000; ++i) pages += "[Page" + std::to_string(i) + "]\n";
  for (int i = 0; i < 100000; ++i) keys += "K" + std::to_string(i) + "=1\n";
  const struct {
    std::string text;
    std::string message;
  } rows[] = {
      /*0*/ {"[Printer]\nDriver=TLX-R102(KOVZ)\n" + pages, "job.ini:10002: more than 9999 [PageN] sections"},
      /*1*/ {keys, "job.ini: [Settings]: more than 10000 keys"},
      /*2*/ {"[Printer]\nName=" + std::string(2 << 20, 'p') + "\n", "job.ini:2: the line is longer than 1048576 bytes"},
      // Duplicates are still found among many names, without case.
      /*3*/ {"[Printer]\nDriver=TLX-R102(KOVZ)\n" + pages.substr(0, pages.find("[Page500]")) + "[page7]\n", "section [page7] appears twice"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    try {
      kovhost::ParseJobText(rows[i].text, "job.ini", "");
      ADD_FAILURE() << "row " << i << " parsed";
    } catch (const JobError& e) {
      EXPECT_NE(std::string(e.what()).find(rows[i].message), std::string::npos)
          << "row " << i << ": " << e.what();
    }
  }
  // Up to the limits, the sections and keys are all read.
  kovhost::JobContents job = kovhost::ParseJobText(
      "[Printer]\nDriver=TLX-R102(KOVZ)\n" + pages.substr(0, pages.find("[Page10000]")), "job.ini", "");
  EXPECT_EQ(job.pages.size(), 9999u);
}

TEST(JobLimits, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
  Folder f;
  ASSERT_EQ(::mkfifo((f.dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(f.dir / "folder");
  // A sparse file over the image size limit: nothing of it is read.
  {
    std::ofstream(f.dir / "huge.bmp") << "BM";
    fs::resize_file(f.dir / "huge.bmp", 700ull << 20);
  }
  const struct {
    std::string image;
    std::string message;
  } rows[] = {
      /*0*/ {"/dev/zero", "not a regular file"},
      /*1*/ {"/dev/urandom", "not a regular file"},
      /*2*/ {(f.dir / "fifo").string(), "not a regular file"},
      /*3*/ {(f.dir / "folder").string(), "a folder, not a file"},
      /*4*/ {(f.dir / "huge.bmp").string(), "larger than 671088640 bytes"},
      /*5*/ {(f.dir / "none.bmp").string(), "No such file or directory"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    f.Write("job.ini", "[Printer]\nDriver=TLX-R102(KOVZ)\n[Page1]\nImage=" + rows[i].image + "\n");
    try {
      kovhost::ParseJobFile((f.dir / "job.ini").string());
      ADD_FAILURE() << "row " << i << " parsed";
    } catch (const JobError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("[Page1] Image: cannot open image '" + rows[i].image + "': "), std::string::npos)
          << "row " << i << ": " << what;
      EXPECT_NE(what.find(rows[i].message), std::string::npos) << "row " << i << ": " << what;
    }
  }
  for (const std::string& job : {(f.dir / "fifo").string(), std::string("/dev/zero")}) {
    try {
      kovhost::ParseJobFile(job);
      ADD_FAILURE() << job << " parsed";
    } catch (const JobError& e) {
      EXPECT_NE(std::string(e.what()).find(job + ": cannot open the job file: not a regular file"),
                std::string::npos)
          << e.what();
    }
  }
}

// A custom command in file mode naming a FIFO is left out; the job neither
// waits for a writer nor fails.
TEST(JobLimits, CommandFileThatIsAFifoIsNotOpenedForReading) {
  Folder f;
  const std::string root = (f.dir / "root").string();
  fs::create_directories(f.dir / "root" / "c");
  ASSERT_EQ(::mkfifo((f.dir / "root" / "c" / "cmd").c_str(), 0600), 0);
  f.Write("job.ini", "[Printer]\nDriver=TLX-R102(KOVZ)\n[Settings]\nPIDX_bDocStart=1\n"
                     "PIDX_cDocStartCommand=C:\\cmd\\x00\n");
  kovhost::JobContents job = kovhost::ParseJobFile((f.dir / "job.ini").string());
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  options.machineRoot = root;
  EXPECT_FALSE(kovhost::RunJob(job, options).bytes.empty());
}

// Pages share one image and load it only when they print: the job holds
// the headers, and each page draws the file's dots.
TEST(JobLimits, PageImagesAreLoadedWhenThePagePrints) {
  Folder f;
  f.Write("a.bmp", Bmp(64, 32));
  std::string text = "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nPaperWidthMm=20\nPaperLengthMm=10\n";
  for (int p = 1; p <= 3; ++p) text += "[Page" + std::to_string(p) + "]\nImage=a.bmp\n";
  kovhost::JobContents job = kovhost::ParseJobText(text, "job.ini", f.dir.string());
  ASSERT_EQ(job.pages.size(), 3u);
  for (const kovhost::PageContents& page : job.pages) {
    EXPECT_TRUE(page.hasImage);
    EXPECT_TRUE(page.image.pixels.empty()) << "headers only until the page prints";
    EXPECT_EQ(page.image.width, 64);
    EXPECT_EQ(page.image.bitCount, 1);
  }
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  kovhost::JobResult result = kovhost::RunJob(job, options);
  EXPECT_EQ(result.imageProcessingCalls, 3);
  // The image changed on disk after parsing into something that is no BMP:
  // the page that loads it names the file.
  f.Write("a.bmp", "garbage");
  try {
    kovhost::RunJob(job, options);
    ADD_FAILURE() << "printed a broken image";
  } catch (const JobError& e) {
    EXPECT_NE(std::string(e.what()).find("job.ini: [Page1] Image: image"), std::string::npos) << e.what();
  }
}

}  // namespace
