// The tray icon's image: which frame of the packed ICO file is shown, and that frame as a file
// the desktop panel can read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/error.h"
#include "core/result.h"

namespace tavelund::platform {

inline const core::Error ErrInvalidIcoData = core::Error::Sentinel("ErrInvalidIcoData", "invalid ico data");
inline const core::Error ErrNoIconFrame = core::Error::Sentinel("ErrNoIconFrame", "cannot find appropriate icon frame");

struct IconFrame {
  int width = 0;  // as the directory entry gives it (0 stands for 256)
  int height = 0;
  std::span<const unsigned char> bytes;  // the frame's image data inside the ICO bytes
};

// The frame a small tray icon is made from: the 16 × 16 frame when there is one, else the last
// 32 × 32 frame, else the first. Entries that run past the end of the data are not read.
// Errors: ErrInvalidIcoData (fewer than 6 bytes), ErrNoIconFrame (no usable entry, an entry with
// offset 0 or size 0, or image data past the end).
core::Result<IconFrame> ChooseIconFrame(std::span<const unsigned char> ico);

// Writes a PNG frame to `folder`/`name` (creating the folder) and returns the file's path.
// Errors: the frame is not PNG data (old-style bitmap frames are not supported), or the file
// cannot be written.
core::Result<std::filesystem::path> WriteIconFrameFile(const IconFrame& frame,
                                                       const std::filesystem::path& folder,
                                                       std::string_view name);

}  // namespace tavelund::platform
