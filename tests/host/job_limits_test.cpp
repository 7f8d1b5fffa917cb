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

#include "host/job.h"
#include "host/unidrv_host.h"

namespace {

namespace fs = std::filesystem;
using kovhost::JobError;

struct Folder {
  Folder() {
    dir = fs::temp_directory_path() / ("kovlimits_test_" + std::to_string(::getpid()) + "_" +
                                       std::to_string(counter++));
    fs::create_directories(dir);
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
  static inline int counter = 0;
};

// The message of the JobError the job raises, or "" when it prints.
std::string JobFailure(const std::string& text) {
  try {
    kovhost::JobSpec job = kovhost::ParseJobText(text, "job.ini", "");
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
  const std::string huge(2 << 20, 'n');
  std::string failure = JobFailure("[Printer]\nDriver=TLX-R102(KOVZ)\n[Settings]\nPIDX_iCopies=" + huge + "\n");
  EXPECT_LT(failure.size(), 300u);
  EXPECT_NE(failure.find(std::string(80, 'n') + "... (2097152 bytes)"), std::string::npos);
  EXPECT_EQ(kovhost::EchoValue("short"), "short");
  // Cut at whole characters: 80 two-byte characters and no broken one.
  std::string twoByte;
  for (int i = 0; i < 100; ++i) twoByte += "\xC3\xA9";
  EXPECT_EQ(kovhost::EchoValue(twoByte), twoByte.substr(0, 160) + "... (200 bytes)");
}

}  // namespace
