// The packed interface: the files of the built front end, compiled into the executable.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tavelund::app {

struct PackedAsset {
  std::string_view path;       // "/index.html", "/assets/index-3f2a.js", ...
  std::string_view mime_type;  // "text/html; charset=utf-8", ...
  std::span<const unsigned char> bytes;
};

// The asset served at `path` ("/" means "/index.html"), or nullptr when there is none.
const PackedAsset* FindPackedAsset(std::string_view path);

// Every packed asset, for tests and diagnostics.
std::span<const PackedAsset> AllPackedAssets();

}  // namespace tavelund::app
