// Copying a whole file inside the kernel: the copy holds the source's bytes
// whoever's file system they come from, replaces what the destination held,
// and a source that is no regular file leaves the destination as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/file_copy.h"
#include "platform/base/host_io.h"
#include "platform/kernel/machine.h"

namespace {

namespace fs = std::filesystem;

// Bytes no two positions of which repeat at a short period, so a chunk
// copied twice or skipped shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

// The names in folder, sorted.
std::string Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& n : names) joined += n + ";";
  return joined;
}

TEST(FileCopyTest, CopyHoldsTheSourceBytesFromEitherFileSystem) {
  kov::TestMachineRoot root;
  // /dev/shm is another file system than the root's folder on most
  // machines: the kernel then copies by sendfile instead of a range copy.
  kov::TemporaryFolderRemoval inMemory;
  inMemory.folder = kov::MakeTemporaryFolder("kov_copy", /*inMemory=*/true);
  ASSERT_FALSE(inMemory.folder.empty());
  const std::string shm = inMemory.folder;
  const struct {
    std::string folder;
    size_t size;
  } rows[] = {
      /* 0*/ {root.Path(), 0},
      /* 1*/ {root.Path(), 1},
      /* 2*/ {root.Path(), 100003},
      /* 3*/ {root.Path(), (3u << 20) + 7},
      /* 4*/ {shm, 0},
      /* 5*/ {shm, 100003},
      /* 6*/ {shm, (3u << 20) + 7},
  };
  const std::string folder = root.Path() + "/copies";
  ASSERT_TRUE(kov::detail::MakeDirs(folder));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::string source = rows[i].folder + "/kov_copy_source";
    const std::string bytes = Pattern(rows[i].size);
    ASSERT_TRUE(kov::detail::WriteFileAtomic(source, bytes)) << "row " << i;
    const std::string destination = folder + "/copy.bin";
    ASSERT_TRUE(kov::detail::WriteFileAtomic(destination, std::string(50, 'o'))) << "row " << i;
    EXPECT_TRUE(kov::detail::CopyFileAtomic(source, destination)) << "row " << i;
    std::string read;
    ASSERT_TRUE(kov::detail::ReadWholeFile(destination, &read)) << "row " << i;
    EXPECT_EQ(read.size(), bytes.size()) << "row " << i;
    EXPECT_TRUE(read == bytes) << "row " << i;
    EXPECT_EQ(Names(folder), "copy.bin;") << "row " << i;  // no temporary left
    fs::remove(source);
  }
}

TEST(FileCopyTest, SourceThatIsNoRegularFileLeavesTheDestinationAsItWas) {
  kov::TestMachineRoot root;
  const std::string fifo = root.Path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string sources[] = {fifo, root.Path(), root.Path() + "/missing"};
  const std::string destination = root.Path() + "/kept.bin";
  ASSERT_TRUE(kov::detail::WriteFileAtomic(destination, "kept"));
  for (size_t i = 0; i < std::size(sources); ++i) {
    EXPECT_FALSE(kov::detail::CopyFileAtomic(sources[i], destination)) << "row " << i;
    std::string read;
    ASSERT_TRUE(kov::detail::ReadWholeFile(destination, &read)) << "row " << i;
    EXPECT_EQ(read, "kept") << "row " << i;
  }
  // A folder that does not exist takes no copy.
  const std::string bytes = Pattern(10);
  ASSERT_TRUE(kov::detail::WriteFileAtomic(root.Path() + "/source", bytes));
  EXPECT_FALSE(kov::detail::CopyFileAtomic(root.Path() + "/source", root.Path() + "/none/copy"));
}

}  // namespace
