// The style panel offers six typefaces. On a machine without the originals the
// project's fontconfig aliases must still give six different pictures: this
// burns one frame per family through libass and compares the pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "media/commands.hpp"
#include "media/process.hpp"
#include "testing/media_support.hpp"

namespace vorlint::media {
namespace {
using testing::TempDir;
using testing::write_file;

constexpr int kWidth = 480, kHeight = 96;

class Typefaces : public ::testing::Test {
 protected:
  void SetUp() override {
    // The aliases as they are in the tree, ahead of the system's own rules, as
    // the install step puts them.
    write_file(tmp_ / "fonts.conf",
               "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
               "  <include>" VORLINT_FONT_CONF "</include>\n  <include>/etc/fonts/fonts.conf</include>\n"
               "</fontconfig>\n");
    ::setenv("FONTCONFIG_FILE", (tmp_ / "fonts.conf").c_str(), 1);
  }
  void TearDown() override { ::unsetenv("FONTCONFIG_FILE"); }

  // One grey frame of white text on black in the given family.
  std::string render(const std::string& family) {
    const std::string ass = tmp_ / (family + ".ass");
    write_file(ass, testing::ass_script(kWidth, kHeight, family, "Rag Wky 1"));
    auto done = run_captured("ffmpeg",
                             {"-v", "error", "-f", "lavfi", "-i",
                              "color=black:size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                  ":duration=0.04",
                              "-vf", "subtitles='" + escape_for_filter(ass) + "'", "-frames:v", "1", "-f",
                              "rawvideo", "-pix_fmt", "gray", "pipe:1"});
    if (!done || !done->succeeded()) return {};
    return done->out;
  }

  TempDir tmp_{"typefaces"};
};

std::size_t differing_pixels(const std::string& a, const std::string& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i])) > 64) ++n;
  return n;
}

TEST_F(Typefaces, EachOfTheSixLooksDifferent) {
  const std::vector<std::string> families{"Helvetica Neue", "Inter", "Arial", "Georgia", "Courier New", "Impact"};
  std::map<std::string, std::string> frames;
  for (const auto& f : families) {
    frames[f] = render(f);
    ASSERT_EQ(frames[f].size(), static_cast<std::size_t>(kWidth * kHeight)) << f;
  }
  // A family that no alias knows shows what libass falls back to.
  const std::string fallback = render("No Such Family");
  ASSERT_EQ(fallback.size(), static_cast<std::size_t>(kWidth * kHeight));

  // Different faces change several hundred pixels clearly (the closest pair
  // measured about 670); anti-aliasing noise changes none by that much.
  constexpr std::size_t kMinimum = 150;
  for (std::size_t i = 0; i < families.size(); ++i) {
    EXPECT_GT(differing_pixels(frames[families[i]], fallback), kMinimum) << families[i] << " is the fallback font";
    for (std::size_t j = i + 1; j < families.size(); ++j)
      EXPECT_GT(differing_pixels(frames[families[i]], frames[families[j]]), kMinimum)
          << families[i] << " looks like " << families[j];
  }
}

}  // namespace
}  // namespace vorlint::media
