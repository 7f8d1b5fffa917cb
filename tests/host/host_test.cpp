// The host end to end: whole jobs through the plug-in's base classes, the job
// file reader, the listing, and kovprint's answers to broken job files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/print/job.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/ddk/unidrv.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using kovhost::JobError;

// Reads the whole file as raw bytes through the stream buffer, so no newline translation happens
// and embedded zero bytes are kept.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of job files and images, removed afterwards.
class Workspace {
 public:
  // Writes the three images that JobText's pages name: Page3 uses gray.bmp, Page1 uses color.bmp
  // and Page2 uses mono.bmp. Every test that parses JobText therefore needs a Workspace first.
  Workspace() {
    dir = test_support::NewTempFolder("kovhost_test");
    WriteBmp("gray.bmp", 8, 40, 24);
    WriteBmp("color.bmp", 24, 64, 48);
    WriteBmp("mono.bmp", 1, 50, 30);
  }
  // The error_code overload keeps the destructor from throwing when removal fails.
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  // Writes an uncompressed BMP with a 14-byte file header and a 40-byte info header. The pixel
  // rows follow any palette.
  void WriteBmp(const std::string& name, int bits, int w, int h) {
    // Rows are padded to a multiple of 4 bytes. For example, w=50 at 1 bit gives (50+31)/32*4 = 8
    // bytes, and w=64 at 24 bits gives 192 bytes, which is exactly 64*3.
    uint32_t stride = (static_cast<uint32_t>(w) * bits + 31) / 32 * 4;
    // 24-bit images have no palette. The 1-bit image gets 2 entries (8 bytes) and the 8-bit image
    // gets 256 entries (1024 bytes).
    uint32_t palette = bits == 24 ? 0 : (1u << bits) * 4;
    uint32_t offset = 54 + palette;
    std::string f(offset + stride * h, '\0');
    // Stores a 32-bit value little-endian, as BMP headers require.
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<uint32_t>(f.size()));
    put32(10, offset);
    // Info header fields: header size 40, then width and height. A positive height means the rows
    // are stored bottom-up.
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    // One plane at offset 26 and the bit count at offset 28. The compression field and the
    // colours-used field stay zero.
    f[26] = 1;
    f[28] = static_cast<char>(bits);
    for (uint32_t i = 0; i < palette / 4; ++i) {
      // A 1-bit palette gets entries 0 and 255 (black, white). An 8-bit palette gets a gray ramp
      // where entry i is level i.
      uint8_t g = bits == 1 ? static_cast<uint8_t>(i * 255) : static_cast<uint8_t>(i);
      f[54 + i * 4] = f[55 + i * 4] = f[56 + i * 4] = static_cast<char>(g);
    }
    // Pixel bytes follow the pattern i*7 truncated to a byte, so neighbouring dots differ.
    for (size_t i = offset; i < f.size(); ++i) f[i] = static_cast<char>(i * 7);
    std::ofstream(dir / name, std::ios::binary) << f;
  }
  fs::path dir;
};

// Three pages in total. Page1 has a colour image, two device-font texts (@1, @2) and one
// application-font text (*Arial). Page2 places the mono image at 8,4. Page3 draws text at the page
// corner with a face given by name. The first text's data, "Hello, world", keeps its comma.
std::string JobText(const std::string& model) {
  return "[Printer]\nName=Test Printer\nDriver=" + model +
         "\n\n[Document]\nResolution=203\nOrientation=portrait\nCopies=2\n"
         "PaperWidthMm=50\nPaperLengthMm=30\n\n[Settings]\nPIDX_bDarkness=12\n\n"
         "[Page1]\nImage=color.bmp\nText1=10,20,30,@1,Hello, world\nText2=10,60,24,@2,second\n"
         "Text3=10,90,24,*Arial,drawn by Unidrv\n\n"
         "[Page2]\nImage=mono.bmp\nImageX=8\nImageY=4\n\n"
         "[Page3]\nImage=gray.bmp\nText1=0,0,20,Device Font 1,third page\n";
}

// Indices into JobResult::unidrvCalls. Each one must have been called at least once over the two
// runs (without and with banding) of each model.
constexpr ULONG kHooked[] = {71, 18, 19, 13, 15, 47, 37, 68, 31, 17, 70, 53, 26, 28, 27,
                             12, 20, 69, 16, 14, 23, 74, 35, 34, 33, 32, 57, 58, 24};

// Each model is run twice, once without and once with banding. The Unidrv call counts of both runs
// are summed before the kHooked check.
TEST(HostJob, WholeJobsReachEveryUnidrvEntryPoint) {
  // Text in a device font becomes fields; only the application-font run
  // reaches Unidrv's TextOut.
  struct Model {
    const char* name;
    int unidrvTextOuts;
  };
  for (const Model& m : {Model{"TLX-R102(KOVZ)", 1}, Model{"TLX-R102(KOVA)", 1}}) {
    const char* model = m.name;
    Workspace ws;
    kovhost::JobContents job =
        kovhost::ParseJobFile(ws.Write("job.ini", JobText(model)).string());
    // Sized past the largest index in kHooked. It accumulates the counts of both banding runs.
    std::array<int, 80> calls{};
    for (bool banding : {false, true}) {
      kovhost::RunOptions options;
      options.runtimeDir = KOV_RUNTIME_DIR;
      options.banding = banding;
      kovhost::JobResult r = kovhost::RunJob(job, options);
      EXPECT_GT(r.deviceFonts, 1u) << model;
      EXPECT_EQ(r.faceNames.size(), r.deviceFonts) << model;
      // One image-processing call for each of the three pages, in both banding modes.
      EXPECT_EQ(r.imageProcessingCalls, 3) << model << ": one band a page";
      // Both languages' page images send each page's graphic.
      EXPECT_EQ(r.lastImageProcessing, S_OK) << model;
      EXPECT_EQ(r.canUnloadAfterRelease, S_OK) << model;
      EXPECT_EQ(r.unidrvCalls[INDEX_DrvTextOut], m.unidrvTextOuts) << model;
      EXPECT_EQ(r.unidrvCalls[INDEX_DrvStartDoc], 1) << model;
      EXPECT_EQ(r.unidrvCalls[INDEX_DrvEndDoc], 1) << model;
      // Without banding each page ends in SendPage; with banding it ends in NextBand. Either way
      // the count is 3, one per page.
      EXPECT_EQ(r.unidrvCalls[banding ? INDEX_DrvNextBand : INDEX_DrvSendPage], 3) << model;
      for (size_t i = 0; i < calls.size(); ++i) calls[i] += r.unidrvCalls[i];
    }
    for (ULONG index : kHooked) EXPECT_GT(calls[index], 0) << model << " function " << index;
  }
}

TEST(HostJob, RepeatedStartDocAndLandscapePagesRun) {
  Workspace ws;
  std::string text = JobText("TLX-R102(KOVZ)");
  // Replaces the 8 characters of "portrait" so the same three pages run in landscape.
  text.replace(text.find("portrait"), 8, "landscape");
  kovhost::JobContents job = kovhost::ParseJobFile(ws.Write("job.ini", text).string());
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  // repeatStartDoc makes the job call StartDoc a second time, so the test expects a count of 2.
  options.repeatStartDoc = true;
  kovhost::JobResult r = kovhost::RunJob(job, options);
  // With the base hook both calls end in Unidrv's StartDoc: the first through
  // the hook object, the repeat directly.
  EXPECT_EQ(r.unidrvCalls[INDEX_DrvStartDoc], 2);
}

// The file's identity: a rewrite (a temporary file renamed over it) changes it.
ino_t Inode(const fs::path& path) {
  // Returns 0 when stat fails, so a missing file never compares equal to an existing copy's inode.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Searches the whole tree and returns an empty path when the name is not found.
// recursive_directory_iterator throws if root itself does not exist.
fs::path FindFile(const fs::path& root, const std::string& name) {
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.path().filename() == name) return entry.path();
  return {};
}

// The runtime files are copied into a private folder so the test can change their modification
// times. machineRoot stays the same across runs, so each run finds the previous run's
// installation.
TEST(HostJob, KeptRootInstallsTheDriverOnlyWhenItChanged) {
  Workspace ws;
  fs::path runtime = ws.dir / "runtime";
  fs::create_directories(runtime);
  // Only the .dll and .gpd files are copied. That is what RunJob is expected to need from the
  // runtime folder.
  for (const auto& entry : fs::directory_iterator(KOV_RUNTIME_DIR))
    if (entry.path().extension() == ".dll" || entry.path().extension() == ".gpd")
      fs::copy_file(entry.path(), runtime / entry.path().filename());
  kovhost::JobContents job = kovhost::ParseJobFile(ws.Write("job.ini", JobText("TLX-R102(KOVZ)")).string());
  kovhost::RunOptions options;
  options.runtimeDir = runtime.string();
  options.machineRoot = (ws.dir / "root").string();
  // The first run installs the driver under machineRoot. Its output stream is the reference for
  // every later run.
  std::vector<uint8_t> first = kovhost::RunJob(job, options).bytes;
  fs::path plugin = FindFile(ws.dir / "root", "KOVZUNI.dll");
  fs::path map = FindFile(ws.dir / "root", "KOVLABEL.lbpm");
  ASSERT_FALSE(plugin.empty());
  ASSERT_FALSE(map.empty());
  // A changed inode means the file was rewritten by a rename over it. An unchanged inode means it
  // was left in place.
  ino_t pluginCopy = Inode(plugin), mapCopy = Inode(map);

  EXPECT_EQ(kovhost::RunJob(job, options).bytes, first) << "the same job, the same stream";
  EXPECT_EQ(Inode(plugin), pluginCopy) << "an unchanged driver is not copied again";
  EXPECT_EQ(Inode(map), mapCopy);

  // A rebuilt library (another modification time) is installed again.
  fs::last_write_time(runtime / "Zipwell.dll",
                      fs::last_write_time(runtime / "Zipwell.dll") + std::chrono::seconds(2));
  EXPECT_EQ(kovhost::RunJob(job, options).bytes, first);
  EXPECT_NE(Inode(plugin), pluginCopy);
  // The installed copy takes the source's modification time. This is how a later run can tell it
  // is current.
  EXPECT_EQ(fs::last_write_time(FindFile(ws.dir / "root", "Zipwell.dll")),
            fs::last_write_time(runtime / "Zipwell.dll"));
  pluginCopy = Inode(plugin);

  // So is a changed copy in the machine, and another model's map.
  fs::resize_file(plugin, 100);
  EXPECT_EQ(kovhost::RunJob(job, options).bytes, first);
  EXPECT_EQ(fs::file_size(plugin), fs::file_size(runtime / "KOVZUNI.dll"));
  // Switching the model to KOVA must rewrite the installed map with an entry for that model.
  job.model = u"TLX-R102(KOVA)";
  kovhost::RunJob(job, options);
  EXPECT_NE(ReadAll(map).find("=TLX-R102(KOVA)"), std::string::npos);
}

TEST(HostJob, UnknownFaceAndRefusedSettingsAreJobErrors) {
  Workspace ws;
  std::string text = JobText("TLX-R102(KOVZ)");
  // The 2 characters of "@2" become an unknown face. The error must name the page, the text key
  // and the face.
  text.replace(text.find("@2"), 2, "#NOSUCHFONT");
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  kovhost::JobContents job = kovhost::ParseJobFile(ws.Write("face.ini", text).string());
  try {
    kovhost::RunJob(job, options);
    FAIL() << "expected a job error";
  } catch (const JobError& e) {
    EXPECT_NE(std::string(e.what()).find("[Page1] Text2: unknown face '#NOSUCHFONT'"),
              std::string::npos)
        << e.what();
  }
  std::string settings = JobText("TLX-R102(KOVZ)");
  // 17 is the length of "PIDX_bDarkness=12". The value 300 must be refused when the job runs, not
  // when the file is parsed.
  settings.replace(settings.find("PIDX_bDarkness=12"), 17, "PIDX_bDarkness=300");
  job = kovhost::ParseJobFile(ws.Write("setting.ini", settings).string());
  EXPECT_THROW(kovhost::RunJob(job, options), JobError);
}

TEST(JobFile, ReadsEveryKey) {
  Workspace ws;
  // The third argument is the folder for images; the text names none. Page2 comes before Page1 on
  // purpose, so the test can check sorting by number.
  kovhost::JobContents job = kovhost::ParseJobText(
      "; comment\n[Printer]\nName=Line 7\nDriver=TLX-R102(KOVA)\nDriverName=KOV Driver\n"
      "[Document]\nResolution=300\nOrientation=Landscape\nCopies=3\nPaperWidthMm=25.4\n"
      "PaperLengthMm=50.8\n[Settings]\n2002=5\nPIDX_bSpeed[2]=1\n[GPD]\nHalftone=3\n"
      "[Page2]\nText1=5,6,7,#CODE128,a,b,c\n[Page1]\n",
      "mem.ini", ws.dir.string());
  EXPECT_EQ(job.printerName, u"Line 7");
  EXPECT_EQ(job.model, u"TLX-R102(KOVA)");
  EXPECT_EQ(job.driverName, u"KOV Driver");
  EXPECT_EQ(job.resolution, 300);
  // "Landscape" with a capital letter is accepted and becomes orientation 2.
  EXPECT_EQ(job.orientation, 2);
  EXPECT_EQ(job.copies, 3);
  // 25.4 mm at 300 dots per inch is exactly 300 dots, and 50.8 mm is 600.
  EXPECT_EQ(job.PaperWidthDots(), 300);
  EXPECT_EQ(job.PaperLengthDots(), 600);
  ASSERT_EQ(job.settings.size(), 2u);
  EXPECT_EQ(job.settings[0].id, 2002);
  // The name PIDX_bSpeed[2] becomes id 2000 with index 2, while the numeric key 2002 keeps its
  // number. They stay in file order.
  EXPECT_EQ(job.settings[1].id, 2000);
  EXPECT_EQ(job.settings[1].index, 2);
  EXPECT_EQ(job.gpdOptions.at("Halftone"), 3);
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_EQ(job.pages[0].number, 1) << "pages run in number order";
  ASSERT_EQ(job.pages[1].texts.size(), 1u);
  EXPECT_EQ(job.pages[1].texts[0].face, u"#CODE128");
  // Only the first four commas split fields, so a,b,c stays whole as the text.
  EXPECT_EQ(job.pages[1].texts[0].text, u"a,b,c") << "the text keeps its commas";
  EXPECT_EQ(job.pages[1].texts[0].height, 7);
}

TEST(JobFile, ErrorsNameTheFileSectionAndKey) {
  Workspace ws;
  const struct {
    std::string text;
    std::string message;
  } rows[] = {
      {"[Document]\nResolution=203\n", "j.ini: [Printer] Driver: missing"},
      {"[Printer]\nDriver=M\n[Document]\nResolution=2x3\n",
       "j.ini: [Document] Resolution: '2x3' is not a whole number"},
      {"[Printer]\nDriver=M\n[Document]\nResolution=5\n", "j.ini: [Document] Resolution: 5 is out of range"},
      {"[Printer]\nDriver=M\n[Document]\nColour=1\n", "j.ini: [Document] Colour: unknown key"},
      {"[Printer]\nDriver=M\n[Paper]\n", "j.ini: [Paper]: unknown section"},
      {"[Printer]\nDriver=M\n[Page1]\nImage=none.bmp\n", "j.ini: [Page1] Image: cannot open image"},
      {"[Printer]\nDriver=M\n[Page1]\nImage=j.ini\n", "j.ini: [Page1] Image: image"},
      {"[Printer]\nDriver=M\n[Page1]\nText1=1,2,3\n", "j.ini: [Page1] Text1: expected x,y,height,face,text"},
      {"[Printer]\nDriver=M\n[Page1]\nText1=1,2,0,F,t\n", "j.ini: [Page1] Text1 (height)"},
      {"[Printer]\nDriver=M\n[Settings]\nPIDX_bNothing=1\n",
       "j.ini: [Settings] PIDX_bNothing: unknown property name"},
      {"[Printer]\nDriver=M\n[Document]\nOrientation=sideways\n",
       "j.ini: [Document] Orientation: 'sideways' is neither portrait nor landscape"},
      {"[Printer]\nDriver=M\nDriver=N\n", "j.ini: [Printer] Driver: key appears twice"},
      {"[Printer]\nDriver=M\n[Document]\nPaperWidthMm=3000\nPaperLengthMm=3000\nResolution=1200\n",
       "j.ini: [Document]: the page is too large"},
      {"Driver=M\n", "j.ini:1: key outside of any section"},
      // A mistyped name gets the closest ones.
      {"[Printer]\nDriver=M\n[Setings]\n", "j.ini: [Setings]: unknown section; did you mean 'Settings'?"},
      {"[Printer]\nDriver=M\n[Document]\nPaperWidth=50\n",
       "j.ini: [Document] PaperWidth: unknown key; did you mean 'PaperWidthMm'?"},
      {"[Printer]\nDriver=M\n[Settings]\nPIDX_bZipp=1\n",
       "j.ini: [Settings] PIDX_bZipp: unknown property name 'PIDX_bZipp'; did you mean 'PIDX_bZip'"},
      {"[Printer]\nDrvier=M\n", "j.ini: [Printer] Drvier: unknown key; did you mean 'Driver'"},
  };
  // Gives Image=j.ini a file that exists but is not a BMP, so that row fails with an image error
  // and not "cannot open image".
  ws.Write("j.ini", "not an image");
  for (size_t i = 0; i < std::size(rows); ++i) {
    try {
      kovhost::ParseJobText(rows[i].text, "j.ini", ws.dir.string());
      ADD_FAILURE() << "row " << i << ": no error";
    } catch (const JobError& e) {
      // rfind at position 0 tests that the message starts with the expected text. Rows can
      // therefore give only a prefix and omit the detail after it.
      EXPECT_EQ(std::string(e.what()).rfind(rows[i].message, 0), 0u)
          << "row " << i << ": " << e.what();
    }
  }
}

// A BMP of the given depth whose pixel bytes follow a seed; palette entries
// are gray levels (1-bit: entry 0 then entry 1).
std::string MakeBmp(int bits, int w, int h, bool topDown, std::vector<uint8_t> palette,
                    uint32_t seed) {
  // Same row padding as WriteBmp. Here the palette size is given by the caller, not derived from
  // the depth.
  uint32_t stride = (static_cast<uint32_t>(w) * bits + 31) / 32 * 4;
  uint32_t offset = 54 + static_cast<uint32_t>(palette.size()) * 4;
  std::string f(offset + stride * static_cast<uint32_t>(h), '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(10, offset);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  // A negative height marks a top-down BMP; the cast keeps the two's-complement bits.
  put32(22, static_cast<uint32_t>(topDown ? -h : h));
  f[26] = 1;
  f[28] = static_cast<char>(bits);
  // The colours-used field records the palette's real length, including short palettes such as row
  // 5's single entry.
  put32(46, static_cast<uint32_t>(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i)
    f[54 + i * 4] = f[55 + i * 4] = f[56 + i * 4] = static_cast<char>(palette[i]);
  for (size_t i = offset; i < f.size(); ++i) {
    // A linear congruential step seeded with the row number. It gives every case its own
    // repeatable pixel bytes, and the upper bits of the state supply each byte.
    seed = seed * 1103515245u + 12345u;
    f[i] = static_cast<char>(seed >> 16);
  }
  return f;
}

// The band dot (x, y) read straight from the BMP file: a gray level for
// 1 and 8-bit images, red, green, blue for 24-bit ones; white outside it.
std::array<uint8_t, 3> FileDot(const std::string& f, int bits, int w, int h, bool topDown,
                               int64_t x, int64_t y) {
  // Coordinates are in image space. A band dot outside the image reads as white, which is what the
  // band must hold there.
  if (x < 0 || y < 0 || x >= w || y >= h) return {255, 255, 255};
  uint32_t stride = (static_cast<uint32_t>(w) * bits + 31) / 32 * 4;
  // Only the low two bytes of the offset are read. That is enough here, since offsets are at most
  // 54 + 1024.
  uint32_t offset = static_cast<uint8_t>(f[10]) | static_cast<uint8_t>(f[11]) << 8;
  const auto* row = reinterpret_cast<const uint8_t*>(f.data()) + offset +
                    stride * static_cast<uint32_t>(topDown ? y : h - 1 - y);
  // BMP stores blue, green, red; the order is reversed to return red first.
  if (bits == 24) return {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]};
  // For 1-bit images the leftmost dot is the most significant bit of its byte. For example, x=9
  // reads bit 6 of byte 1.
  int index = bits == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
  // A colours-used value of 0 means a full palette of 1<<bits entries.
  int entries = static_cast<uint8_t>(f[46]) | static_cast<uint8_t>(f[47]) << 8;
  // Row 5 has one entry, so index 1 falls past it and reads black.
  if (index >= (entries ? entries : 1 << bits)) return {0, 0, 0};  // past the palette: black
  const auto* q = reinterpret_cast<const uint8_t*>(f.data()) + 54 + index * 4;
  // Converts to gray with weights 299, 587 and 114 per thousand for red, green and blue. q[2] is
  // red because entries are stored blue first.
  uint8_t gray = static_cast<uint8_t>((q[2] * 299 + q[1] * 587 + q[0] * 114) / 1000);
  return {gray, gray, gray};
}

TEST(JobFile, BandsHoldTheImageDotForDotWhereverItIsPlaced) {
  Workspace ws;
  const struct {
    int bits, w, h;
    bool topDown;
    std::vector<uint8_t> palette;
    int imageX, imageY, bandW, bandH;
  } rows[] = {
      /* 0*/ {1, 50, 30, false, {0, 255}, 8, 4, 100, 40},       // byte-aligned
      /* 1*/ {1, 50, 30, false, {0, 255}, 3, 5, 61, 33},        // shifted, clipped right and below
      /* 2*/ {1, 37, 9, true, {255, 0}, -5, -2, 40, 12},        // inverted palette, clipped left and above
      /* 3*/ {1, 64, 8, false, {200, 130}, 11, 0, 90, 8},       // both entries light: white
      /* 4*/ {1, 16, 4, false, {10, 100}, 1, 1, 20, 6},         // both dark: black
      /* 5*/ {1, 33, 7, false, {0}, 7, 2, 47, 9},               // one entry: entry 1 is black
      /* 6*/ {1, 20, 5, false, {0, 255}, 30, 0, 25, 5},         // wholly off the band
      /* 7*/ {1, 9, 3, false, {0, 255}, 14, 1, 20, 4},          // inside one byte's reach
      /* 8*/ {8, 40, 24, false, {}, 5, 3, 50, 30},
      /* 9*/ {8, 40, 24, true, {}, -7, -1, 30, 20},
      /*10*/ {24, 64, 48, false, {}, 9, 2, 70, 45},
      /*11*/ {24, 13, 6, true, {}, -3, 4, 12, 8},
      /*12*/ {24, 64, 48, false, {}, 0, 0, 64, 48},          // covers the band exactly
      /*13*/ {24, 13, 6, true, {}, 0, 0, 13, 6},             // the same, top-down, padded rows
      /*14*/ {24, 13, 7, false, {}, 0, 0, 13, 7},            // odd height: a middle row stays
  };
  // Each row is checked at every band depth, against dots read directly from the file bytes and
  // not from LoadBmp's result.
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& r = rows[i];
    std::vector<uint8_t> palette = r.palette;
    // 8-bit rows get a reversed ramp, where entry g is 255-g, so the band must apply the palette
    // and not copy raw indices.
    if (r.bits == 8)
      for (int g = 0; g < 256; ++g) palette.push_back(static_cast<uint8_t>(255 - g));
    std::string file = MakeBmp(r.bits, r.w, r.h, r.topDown, palette, static_cast<uint32_t>(i));
    fs::path path = ws.Write("band" + std::to_string(i) + ".bmp", file);
    kovhost::PageContents page;
    page.hasImage = true;
    page.image = kovhost::LoadBmp(path.string(), "test");
    page.imageX = r.imageX;
    page.imageY = r.imageY;
    // Every band depth a colour mode may declare; other depths converted;
    // and a 24-bit band from an image no later page uses, which takes the
    // image's buffer when the rows lie in it as the band's.
    for (uint16_t depth : {1, 8, 24, 25}) {
      const bool taking = depth == 25;
      if (taking) depth = 24;
      // A fresh copy for each depth, because the taking variant may empty image.pixels.
      kovhost::SourceImage image = page.image;
      const uint8_t* buffer = image.pixels.data();
      kovhost::BandImage band = taking
          ? kovhost::MakeBandTakingImage(page, &image, r.bandW, r.bandH, depth)
          : kovhost::MakeBand(page, r.bandW, r.bandH, depth);
      // The band can reuse the image's buffer only when a 24-bit image starts at 0,0 and has
      // exactly the band's size. Rows 12 to 14 are the only rows that meet this.
      const bool covers = r.bits == 24 && r.imageX == 0 && r.imageY == 0 && r.w == r.bandW && r.h == r.bandH;
      if (taking) {
        EXPECT_EQ(band.bits.data() == buffer, covers) << "row " << i;
        EXPECT_EQ(image.pixels.empty(), covers) << "row " << i;
      }
      ASSERT_EQ(band.bitCount, depth) << "row " << i;
      // Band rows use the band's stride, and kHeaderRoom extra bytes follow them.
      ASSERT_EQ(band.bits.size(), size_t{band.Stride()} * r.bandH + kovhost::BandImage::kHeaderRoom) << "row " << i;
      int wrong = 0;
      for (int y = 0; y < r.bandH; ++y) {
        const uint8_t* line = band.bits.data() + size_t{band.Stride()} * y;
        // Runs over every dot the stride holds, so padding dots past bandW are checked as well.
        for (uint32_t x = 0; x < band.Stride() * 8 / band.bitCount; ++x) {
          // Dots past the band's width (row padding) stay white.
          std::array<uint8_t, 3> want =
              x < static_cast<uint32_t>(r.bandW)
                  ? FileDot(file, r.bits, r.w, r.h, r.topDown, x - int64_t{r.imageX}, y - int64_t{r.imageY})
                  : std::array<uint8_t, 3>{255, 255, 255};
          // A 24-bit source is reduced to gray for 1 and 8-bit bands, with the same weights as
          // FileDot. Palette images are already gray.
          const uint8_t gray =
              r.bits == 24 ? static_cast<uint8_t>((want[0] * 299 + want[1] * 587 + want[2] * 114) / 1000)
                           : want[0];
          // A 1-bit image is black or white whatever its palette's grays.
          const uint8_t level = r.bits == 1 ? (gray >= 128 ? 255 : 0) : gray;
          bool ok;
          if (depth == 1) {
            // In a 1-bit band a set bit means white, and white is expected from gray 128 upward.
            bool white = (line[x / 8] >> (7 - x % 8)) & 1;
            ok = white == (gray >= 128);
          } else if (depth == 8) {
            ok = line[x] == level;
          } else if (r.bits == 24) {
            // From a 24-bit image the band keeps the file's colours, with red, green and blue in
            // the order FileDot returns them.
            ok = line[x * 3] == want[0] && line[x * 3 + 1] == want[1] && line[x * 3 + 2] == want[2];
          } else {
            ok = line[x * 3] == level && line[x * 3 + 1] == level && line[x * 3 + 2] == level;
          }
          // wrong is reset for each depth, so each row and depth reports at most three bad dots.
          if (!ok && ++wrong <= 3) ADD_FAILURE() << "row " << i << " depth " << depth << ": dot " << x << "," << y;
        }
      }
    }
  }
}

TEST(Listing, OneLinePerWriteWithEscapesAndSummaries) {
  kovhost::JobResult r;
  std::string a = "^XA\r\n";
  std::string b(200, 'G');
  r.bytes.assign(a.begin(), a.end());
  r.bytes.insert(r.bytes.end(), b.begin(), b.end());
  r.bytes.push_back(0x02);
  // Each write is an offset and a length into bytes, giving three writes of 5, 200 and 1 bytes.
  r.writes = {{0, a.size()}, {a.size(), b.size()}, {a.size() + b.size(), 1}};
  std::string listing = kovhost::FormatListing(r);
  std::istringstream lines(listing);
  std::string line;
  std::getline(lines, line);
  // Each line holds a 4-digit write number, the length right-aligned in 6 columns, and the data.
  // CR, LF and other control bytes are shown as \x escapes.
  EXPECT_EQ(line, "0001      5: ^XA\\x0D\\x0A");
  std::getline(lines, line);
  // 13 is the length of the prefix "0002    200: ". A long write shows only its first 48 bytes,
  // followed by a summary with the total size and an FNV-1a hash.
  EXPECT_EQ(line.substr(0, 13 + 48), "0002    200: " + std::string(48, 'G'));
  EXPECT_NE(line.find("... [200 bytes, fnv1a "), std::string::npos) << line;
  std::getline(lines, line);
  EXPECT_EQ(line, "0003      1: \\x02");
}

// Runs kovprint; returns its exit code and what it wrote to stderr.
int RunKovprint(const std::string& args, std::string* err) {
  // Stderr goes to a file in a fresh temporary folder that is removed after it is read.
  const fs::path folder = test_support::NewTempFolder("kovprint_err");
  const fs::path errFile = folder / "err";
  std::string command = std::string(KOVPRINT_PATH) + " " + args + " 2>" + errFile.string();
  int status = std::system(command.c_str());
  *err = ReadAll(errFile);
  fs::remove_all(folder);
  // A run ended by a signal returns -1, which matches no expected exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Kovprint, BrokenJobFilesAnswerAClearErrorAndWriteNothing) {
  Workspace ws;
  std::string good = JobText("TLX-R102(KOVZ)");
  // Replaces the first occurrence of from in the good job, so each row breaks exactly one thing.
  auto variant = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const struct {
    std::string text;
    int code;
    std::string message;
  } rows[] = {
      {variant("mono.bmp", "missing.bmp"), 2, "[Page2] Image: cannot open image"},
      {variant("TLX-R102(KOVZ)", "TLX-NONE(KOVZ)"), 2, "[Printer] Driver: unknown model 'TLX-NONE(KOVZ)'"},
      {variant("Copies=2", "Copies=two"), 2, "[Document] Copies: 'two' is not a whole number"},
      {variant("Copies=2", "Colour=2"), 2, "[Document] Colour: unknown key"},
      {variant("@2", "#NOFONT"), 2, "[Page1] Text2: unknown face"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    fs::path job = ws.Write("bad" + std::to_string(i) + ".ini", rows[i].text);
    fs::path out = ws.dir / ("out" + std::to_string(i));
    std::string err;
    // Every broken job exits with 2, names the job file before the message, and must leave no
    // output file behind.
    EXPECT_EQ(RunKovprint(job.string() + " -o " + out.string(), &err), rows[i].code) << "row " << i;
    EXPECT_NE(err.find(job.string() + ": " + rows[i].message), std::string::npos)
        << "row " << i << ": " << err;
    EXPECT_FALSE(fs::exists(out)) << "row " << i;
  }
  std::string err;
  // Running with no arguments exits with 1, apart from job errors.
  EXPECT_EQ(RunKovprint("", &err), 1);
  // The unbroken job with --list must exit with 0 and write its output. This shows the rows above
  // failed only because of their changes.
  EXPECT_EQ(RunKovprint(ws.Write("ok.ini", good).string() + " -o " + (ws.dir / "ok.out").string() +
                            " --list",
                        &err),
            0)
      << err;
  EXPECT_TRUE(fs::exists(ws.dir / "ok.out"));
}

// The output's failures reach the user with their reason and exit 3.
TEST(Kovprint, OutputFailuresNameTheReason) {
  Workspace ws;
  fs::path job = ws.Write("ok.ini", JobText("TLX-R102(KOVZ)"));
  const struct {
    std::string out;
    std::string reason;
  } rows[] = {
      {(ws.dir / "missing" / "y.kovz").string(), "the folder " + (ws.dir / "missing").string() + " does not exist"},
      {ws.dir.string(), "a folder, not a file"},
      {"/dev/full", "No space left on device"},
  };
  // Each output path fails for a different reason: a missing parent folder, a path that is a
  // folder, and a full device. Each must exit with 3 and name the path.
  for (size_t i = 0; i < std::size(rows); ++i) {
    std::string err;
    EXPECT_EQ(RunKovprint(job.string() + " -o " + rows[i].out, &err), 3) << "row " << i;
    EXPECT_NE(err.find("kovprint: cannot write " + rows[i].out + ": " + rows[i].reason),
              std::string::npos)
        << "row " << i << ": " << err;
  }
}

}  // namespace
