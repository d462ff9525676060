// Reads back the archives ZipWriter makes, for tests: every entry's header fields as stored in
// the central directory, and its content inflated and checked against the stored CRC.
#pragma once

#include <libdeflate.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavelund::deploy::testing {

// crc_ok stays false unless the content inflated to its stated size and matched the CRC.
// extra_length adds up the lengths of the extra field and the entry comment.
struct ReadEntry {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint16_t extra_length = 0;
  std::uint32_t external_attributes = 0;
  std::string content;
  bool crc_ok = false;
};

// Reads the bytes least significant first by starting at the last one: bytes 50 4b give 0x4b50. at
// + width must stay inside bytes, and width is at most 4 to fit the result.
inline std::uint32_t Le(std::string_view bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The entries in central-directory order; empty when the archive's end record is missing.
inline std::vector<ReadEntry> ReadZip(std::string_view zip) {
  std::vector<ReadEntry> entries;
  // The end record is 22 bytes long when the archive has no comment, as ZipWriter writes it, so it
  // is looked for only at that distance from the end.
  if (zip.size() < 22 || Le(zip, zip.size() - 22, 4) != 0x06054b50) return entries;
  const std::size_t eocd = zip.size() - 22;
  const std::uint32_t count = Le(zip, eocd + 10, 2);
  std::size_t at = Le(zip, eocd + 16, 4);
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  // A directory cut short ends the loop early, so callers should compare the number of entries.
  for (std::uint32_t i = 0; i < count && at + 46 <= zip.size(); ++i) {
    ReadEntry entry;
    entry.flags = static_cast<std::uint16_t>(Le(zip, at + 8, 2));
    entry.method = static_cast<std::uint16_t>(Le(zip, at + 10, 2));
    entry.time = static_cast<std::uint16_t>(Le(zip, at + 12, 2));
    entry.date = static_cast<std::uint16_t>(Le(zip, at + 14, 2));
    // CRC and sizes come from the central directory because ZipWriter leaves them zero in the
    // local header.
    const std::uint32_t crc = Le(zip, at + 16, 4);
    const std::uint32_t compressed = Le(zip, at + 20, 4);
    const std::uint32_t size = Le(zip, at + 24, 4);
    const std::uint32_t name_length = Le(zip, at + 28, 2);
    entry.extra_length = static_cast<std::uint16_t>(Le(zip, at + 30, 2) + Le(zip, at + 32, 2));
    entry.external_attributes = Le(zip, at + 38, 4);
    const std::uint32_t local = Le(zip, at + 42, 4);
    entry.name = std::string(zip.substr(at + 46, name_length));
    // The content follows the local header's 30 fixed bytes, name and extra field: a first entry
    // named index.html has its data at 0 + 30 + 10 + 0 = 40.
    const std::size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
    entry.content.resize(size);
    std::size_t actual = 0;
    if (libdeflate_deflate_decompress(inflater, zip.data() + data, compressed, entry.content.data(),
                                      size, &actual) == LIBDEFLATE_SUCCESS && actual == size) {
      entry.crc_ok = libdeflate_crc32(0, entry.content.data(), size) == crc;
    }
    entries.push_back(std::move(entry));
    at += 46 + name_length + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
  }
  libdeflate_free_decompressor(inflater);
  return entries;
}

}  // namespace tavelund::deploy::testing
