// Unpacks a gzip-compressed tar archive (the per-user archive) beneath a folder, accepting only
// what such an archive holds: folders and regular files under relative names. Absolute names,
// "..", links of any kind, devices, FIFOs and duplicate names are refused, so nothing can be
// written outside the folder or replace what is already there.
#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"

namespace tavelund::update {

struct TarLimits {
  std::uint64_t max_total_bytes = 2ull << 30;  // of file contents, unpacked
  std::uint32_t max_entries = 20000;
};

struct TarResult {
  std::string sha256;  // "sha256:..." of the compressed bytes read (the whole file)
  std::uint32_t entries = 0;
};

// Reads the archive from `archive_fd` to its end and unpacks it beneath the empty folder open as
// `dest_fd`. Files get mode 0755 when the archive gives them any execute bit, else 0644; folders
// 0755. Errors name the entry; what was unpacked before a failure stays for the caller to remove.
core::Error ExtractTarGz(int archive_fd, int dest_fd, TarResult& result,
                         const TarLimits& limits = {});

}  // namespace tavelund::update
