/*
 * Checks the choice of icon frame and the writing of it against small ICO files built in memory.
 * MakeIco lays out the bytes, and Chosen turns the outcome into a string, either the frame's data
 * or the error text, so one table can hold good and bad cases. The frame data are mostly short
 * labels, which is enough because choosing never looks inside an image.
 */
#include "platform/tray_icon.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_home.h"
#include "support/error_matchers.h"

namespace tavelund::platform {
namespace {

struct FrameSpec {
  int size;          // width and height
  std::string data;  // image bytes
};

// An ICO file with one directory entry per frame and the frames' data after the directory.
std::vector<unsigned char> MakeIco(const std::vector<FrameSpec>& frames) {
  // The count goes into a single byte with a zero high byte, so this helper can describe at most
  // 255 frames.
  std::vector<unsigned char> ico = {0, 0, 1, 0, static_cast<unsigned char>(frames.size()), 0};
  // Image data start right after the directory: with one frame, at 6 + 16 = 22.
  std::size_t offset = 6 + 16 * frames.size();
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) ico.push_back((v >> (8 * i)) & 0xff);
  };
  for (const FrameSpec& frame : frames) {
    // A size of 256 becomes 0 here, which is how the format writes it in a one-byte field.
    ico.push_back(frame.size & 0xff);
    ico.push_back(frame.size & 0xff);
    // ChooseIconFrame does not read these six bytes, but they must be there so that the size lands
    // at byte 8 of the entry and the offset at byte 12.
    ico.insert(ico.end(), {0, 0, 1, 0, 32, 0});
    put32(frame.data.size());
    put32(offset);
    offset += frame.data.size();
  }
  // Appended in the same order as the entries, or the offsets computed above would point at the
  // wrong frames.
  for (const FrameSpec& frame : frames) ico.insert(ico.end(), frame.data.begin(), frame.data.end());
  return ico;
}

std::string Chosen(const std::vector<unsigned char>& ico) {
  core::Result<IconFrame> frame = ChooseIconFrame(ico);
  if (!frame) return "error: " + frame.error().message();
  return std::string(frame->bytes.begin(), frame->bytes.end());
}

TEST(ChooseIconFrameTest, PrefersSixteenThenThirtyTwoThenTheFirst) {
  struct Case {
    std::vector<FrameSpec> frames;
    std::string want;
  };
  const Case cases[] = {
      {{{48, "f48"}, {32, "f32"}, {16, "f16"}, {256, "f256"}}, "f16"},
      {{{48, "f48"}, {32, "f32"}, {64, "f64"}}, "f32"},
      {{{48, "f48"}, {64, "f64"}}, "f48"},
      // The walk stops at the first 16 × 16 frame; a later 32 × 32 does not replace it.
      {{{16, "first16"}, {32, "f32"}, {16, "second16"}}, "first16"},
      // The last 32 × 32 frame wins over an earlier one.
      {{{32, "a32"}, {32, "b32"}}, "b32"},
  };
  for (const Case& c : cases) EXPECT_EQ(Chosen(MakeIco(c.frames)), c.want);
}

TEST(ChooseIconFrameTest, RefusesDataItCannotUse) {
  std::vector<unsigned char> past_end = MakeIco({{16, "abcd"}});
  // The file shrinks from 26 bytes to 25, while the entry still claims 22 + 4 = 26.
  past_end.resize(past_end.size() - 1);  // the frame's data now runs past the end

  std::vector<unsigned char> zero_offset = MakeIco({{16, "abcd"}});
  // The only entry starts at byte 6 and its offset field 12 bytes later, so it fills bytes 18 to
  // 21.
  std::fill(zero_offset.begin() + 18, zero_offset.begin() + 22, 0);

  std::vector<unsigned char> wrapping = MakeIco({{16, "abcd"}});
  // In 32 bits, 0xffffffff + 4 would wrap to 3 and look as if it fitted the 26-byte file. The
  // 64-bit sum stays far above that.
  std::fill(wrapping.begin() + 18, wrapping.begin() + 22, 0xff);  // offset 4 GiB - 1

  std::vector<unsigned char> count_too_big = MakeIco({});
  count_too_big[4] = 3;  // claims three entries but holds none

  struct Case {
    std::vector<unsigned char> ico;
    std::string want;
  };
  const Case cases[] = {
      {{}, "error: invalid ico data"},
      {{0, 0, 1, 0, 1}, "error: invalid ico data"},
      {count_too_big, "error: cannot find appropriate icon frame"},
      {past_end, "error: cannot find appropriate icon frame"},
      {zero_offset, "error: cannot find appropriate icon frame"},
      {wrapping, "error: cannot find appropriate icon frame"},
      {MakeIco({{16, ""}}), "error: cannot find appropriate icon frame"},
  };
  for (const Case& c : cases) EXPECT_EQ(Chosen(c.ico), c.want);
  // The table compares only texts; this checks that the error is the sentinel itself, which
  // callers match on.
  EXPECT_THAT(ChooseIconFrame({}).error(), test_support::IsError(ErrInvalidIcoData));
}

TEST(WriteIconFrameFileTest, WritesPngFramesAndRefusesOthers) {
  // Only the eight signature bytes are checked, so the rest need not be a real image.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  const std::vector<unsigned char> ico = MakeIco({{16, png}});
  core::Result<IconFrame> frame = ChooseIconFrame(ico);
  ASSERT_TRUE(frame);
  const auto folder = test_support::TestHome() / "icons";
  core::Result<std::filesystem::path> written = WriteIconFrameFile(*frame, folder, "tray.png");
  ASSERT_TRUE(written) << written.error().message();
  std::ifstream in(*written, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), png);

  // At 15 bytes this is longer than the signature, so it is refused for its content and not for
  // its length.
  const std::vector<unsigned char> bitmap_ico = MakeIco({{16, "BM-bitmap-bytes"}});
  EXPECT_FALSE(WriteIconFrameFile(*ChooseIconFrame(bitmap_ico), folder, "bmp.png"));
}

}  // namespace
}  // namespace tavelund::platform
