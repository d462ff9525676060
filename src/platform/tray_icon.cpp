/*
 * Picks one image out of an ICO file's directory and saves it as a PNG file. ChooseIconFrame reads
 * only the directory and returns a span into the caller's bytes, so those bytes must stay alive
 * until WriteIconFrameFile has written them. Whether the image really is a PNG is checked only
 * when writing.
 */
#include "platform/tray_icon.h"

#include <algorithm>
#include <fstream>
#include <string_view>
#include <system_error>

namespace tavelund::platform {

namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;

// Reads little-endian and does no bounds check: the caller makes sure that at + 1 lies inside the
// data.
std::uint32_t ReadU16(std::span<const unsigned char> data, std::size_t at) {
  return data[at] | (data[at + 1] << 8);
}

// The top byte is widened before its shift, as a byte of 0x80 or more shifted by 24 would not fit
// a signed int.
std::uint32_t ReadU32(std::span<const unsigned char> data, std::size_t at) {
  return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
         (static_cast<std::uint32_t>(data[at + 3]) << 24);
}

constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

}  // namespace

core::Result<IconFrame> ChooseIconFrame(std::span<const unsigned char> ico) {
  if (ico.size() < kHeaderSize) return ErrInvalidIcoData;
  const std::uint32_t count = ReadU16(ico, 4);

  struct Entry {
    int width = 0, height = 0;
    std::uint64_t size = 0, offset = 0;
  };
  Entry chosen;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = kHeaderSize + std::size_t{i} * kEntrySize;
    // The count is only a claim. With a count of 3 in a 6-byte file, the first entry would end at
    // byte 22, so the walk stops and `chosen` keeps its zeros, which are refused below.
    if (at + kEntrySize > ico.size()) break;
    const Entry entry{ico[at], ico[at + 1], ReadU32(ico, at + 8), ReadU32(ico, at + 12)};
    if (i == 0) chosen = entry;
    if (entry.width == 32 && entry.height == 32) chosen = entry;
    if (entry.width == 16 && entry.height == 16) {
      chosen = entry;
      break;
    }
  }
  // 64-bit sums: a hostile offset near 4 GiB must not wrap around and pass the bounds check.
  if (chosen.offset == 0 || chosen.size == 0 || chosen.offset + chosen.size > ico.size()) {
    return ErrNoIconFrame;
  }
  return IconFrame{chosen.width, chosen.height, ico.subspan(chosen.offset, chosen.size)};
}

core::Result<std::filesystem::path> WriteIconFrameFile(const IconFrame& frame,
                                                       const std::filesystem::path& folder,
                                                       std::string_view name) {
  // The length test comes first, so the comparison never reads past a short frame.
  if (frame.bytes.size() < sizeof kPngSignature ||
      !std::equal(std::begin(kPngSignature), std::end(kPngSignature), frame.bytes.begin())) {
    return core::Error::New("icon frame is not a PNG image");
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return core::Errorf("cannot create {}: {}", folder.string(), error.message());
  const std::filesystem::path file = folder / name;
  // Written beside and renamed, so a panel never reads half an image.
  const std::filesystem::path partial = folder / (std::string(name) + ".part");
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(frame.bytes.data()),
              static_cast<std::streamsize>(frame.bytes.size()));
    // Flushing brings out buffered write errors while they can still be reported. A failed open
    // also ends here, because the stream stays in its failed state.
    if (!out.flush()) return core::Errorf("cannot write {}", partial.string());
  }
  // The stream was closed at the end of the block above. Both names are in one folder, so the
  // rename replaces an older icon in one step.
  std::filesystem::rename(partial, file, error);
  if (error) return core::Errorf("cannot write {}: {}", file.string(), error.message());
  return file;
}

}  // namespace tavelund::platform
