// Stands in for the generated asset table until the front-end build produces one.
#include "app/assets/packed_assets.h"

namespace tavelund::app {

namespace {
constexpr unsigned char kIndex[] =
    "<!doctype html><html lang=\"ko\"><meta charset=\"utf-8\"><title>타벨룬드 에디터</title>"
    "<body><p>타벨룬드 에디터</p></body></html>";
constexpr PackedAsset kAssets[] = {
    {"/index.html", "text/html; charset=utf-8", std::span(kIndex, sizeof kIndex - 1)},
};
}  // namespace

const PackedAsset* FindPackedAsset(std::string_view path) {
  if (path == "/" || path.empty()) path = "/index.html";
  for (const PackedAsset& asset : kAssets) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

std::span<const PackedAsset> AllPackedAssets() { return kAssets; }

}  // namespace tavelund::app
