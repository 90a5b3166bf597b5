/*
 * Tests special_file_error and read_regular_file against real files in a temporary folder made per
 * test: a regular file, a missing file, the folder itself, a FIFO, a device, a path with an
 * embedded NUL, and files at, above and without a known size relative to the limit. SetUp creates
 * the folder and TearDown removes it with everything written into it.
 */
#include "common/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

using namespace vorlint;
namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at once apart.
    dir_ = fs::temp_directory_path() / ("vorlint_files_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path dir_;
};

TEST_F(Files, SpecialFilesAreNamedMissingOnesLeftToTheCaller) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string video = write("film.mp4", "x");
  struct Case {
    std::string path;
    std::optional<int> want;
  } cases[] = {
      {video, std::nullopt},
      {(dir_ / "missing.mp4").string(), std::nullopt},
      {dir_.string(), EISDIR},
      {fifo, EINVAL},
      {"/dev/zero", EINVAL},
      {video + std::string(1, '\0') + ".mp4", EINVAL},
  };
  for (const Case& c : cases) EXPECT_EQ(special_file_error(c.path), c.want) << c.path;
}

TEST_F(Files, ReadsUpToTheLimitAndNoFurther) {
  EXPECT_EQ(read_regular_file(write("ten", "0123456789"), 10), "0123456789");
  // One byte over the limit is refused, not cut short.
  EXPECT_EQ(read_regular_file(write("eleven", "0123456789A"), 10), std::unexpected(EFBIG));
  EXPECT_EQ(read_regular_file(write("empty", ""), 10), "");
  // The kernel's files report no size; the limit still holds for what is read.
  EXPECT_EQ(read_regular_file("/proc/self/maps", 10), std::unexpected(EFBIG));
}
