/*
 * Tests of write_ass on real files. The content must land byte for byte, replacing and truncating
 * any older file. A new file's mode must follow the creation mask. Each failure must come back as
 * the "Kunde inte skriva ASS-fil" text with its OS error. The first test's cases share one path in
 * one temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "media/commands.hpp"
#include "testing/media_support.hpp"

namespace vorlint::media {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

TEST(WriteAss, WritesTheBytesExactly) {
  TempDir tmp;
  const std::string path = tmp / "vorlint_1.ass";
  struct Case {
    const char* what;
    std::string before, content;
  } cases[] = {
      {"new file", "", "[Script Info]\n"},
      {"longer old file loses its tail", std::string(5000, 'x'), "short"},
      {"empty content truncates", "old", ""},
      {"Swedish letters and CR LF unchanged", "", "Hej\r\nvärlden åäö ÅÄÖ\r\n"},
  };
  for (const auto& c : cases) {
    // An empty before keeps whatever the previous case left, so the first case creates the file
    // and later ones overwrite it.
    if (!c.before.empty()) testing::write_file(path, c.before);
    EXPECT_EQ(write_ass(c.content, path), path) << c.what;
    EXPECT_EQ(read_file(path), c.content) << c.what;
  }
}

TEST(WriteAss, NewFileFollowsTheCreationMask) {
  TempDir tmp;
  const std::string path = tmp / "new.ass";
  // open asks for mode 0666; umask 022 clears the group and other write bits, which leaves 0644.
  const mode_t old = ::umask(022);
  ASSERT_TRUE(write_ass("x", path));
  ::umask(old);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(WriteAss, Failures) {
  TempDir tmp;
  struct Case {
    std::string path, content, want;
  } cases[] = {
      {tmp / "missing/vorlint_1.ass", "x", "Kunde inte skriva ASS-fil: No such file or directory (os error 2)"},
      {"/dev/full", "[Script Info]\n", "Kunde inte skriva ASS-fil: No space left on device (os error 28)"},
      {tmp.path().string(), "x", "Kunde inte skriva ASS-fil: Is a directory (os error 21)"},
      {std::string("/tmp/a\0b.ass", 12), "x", "Kunde inte skriva ASS-fil: Invalid argument (os error 22)"},
  };
  // /dev/full accepts the open but fails the write with ENOSPC, and a path with an embedded NUL is
  // refused as EINVAL before open.
  for (const auto& c : cases) EXPECT_EQ(write_ass(c.content, c.path), std::unexpected(c.want)) << c.path;
  // A failed write must not create the missing folder.
  EXPECT_FALSE(fs::exists(tmp / "missing"));
}

}  // namespace
}  // namespace vorlint::media
