// A zip archive written in memory whose bytes depend only on the entries' names, contents and
// order: every entry Deflate-compressed and streamed with a trailing data descriptor, no times
// (DOS time and date zero), no extra fields, attributes or comments. Names that need it (any
// byte outside printable ASCII, "~" and "\" included) carry the UTF-8 flag when they are valid
// UTF-8. Archives needing ZIP64 (4 GiB or 65535 entries) are refused rather than written wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/result.h"

namespace tavelund::deploy {

inline const core::Error ErrZipTooLarge =
    core::Error::Sentinel("ErrZipTooLarge", "zip: archive too large (more than 4 GiB or 65535 entries)");

class ZipWriter {
 public:
  ZipWriter() = default;

  // Appends the entry `name` holding `content`. Errors: ErrZipTooLarge; a name longer than
  // 65535 bytes ("zip: name too long"); Add after Finish ("zip: write to closed archive").
  core::Error Add(std::string_view name, std::string_view content);

  // Writes the central directory and returns the archive's bytes; the writer is closed after.
  core::Result<std::string> Finish();

 private:
  struct CentralEntry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
  };

  std::string out_;
  std::string central_;
  std::size_t entries_ = 0;
  bool closed_ = false;
};

}  // namespace tavelund::deploy
