/*
 * Checks the asset table through its two entry points, lookup by path and the listing of all
 * entries. Some tests walk the listing and look each path up again, while one walks the built
 * folder on disk and compares contents. The last ties the index page to the policy text, because a
 * browser would block inline scripts under that policy.
 */
#include "app/assets/packed_assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/assets/content_security_policy.h"

namespace tavelund::app {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The length comes from the span, so NUL bytes inside fonts or images do not cut the text short.
std::string Text(const PackedAsset& asset) {
  return {reinterpret_cast<const char*>(asset.bytes.data()), asset.bytes.size()};
}

TEST(PackedAssetsTest, RootAndIndexAreTheSamePage) {
  const PackedAsset* index = FindPackedAsset("/index.html");
  ASSERT_NE(index, nullptr);
  // Pointers are compared: both spellings must reach the same table entry, not an equal copy.
  EXPECT_EQ(FindPackedAsset("/"), index);
  EXPECT_EQ(FindPackedAsset(""), index);
  EXPECT_EQ(index->mime_type, "text/html; charset=utf-8");
  EXPECT_THAT(Text(*index), HasSubstr("<html lang=\"ko\">"));
}

TEST(PackedAssetsTest, EveryAssetHasAnAbsolutePathATypeAndBytes) {
  ASSERT_FALSE(AllPackedAssets().empty());
  for (const PackedAsset& asset : AllPackedAssets()) {
    EXPECT_THAT(std::string(asset.path), StartsWith("/"));
    EXPECT_FALSE(asset.mime_type.empty()) << asset.path;
    EXPECT_FALSE(asset.bytes.empty()) << asset.path;
    // The lookup must lead back to this very entry, so two entries sharing one path would fail
    // here.
    EXPECT_EQ(FindPackedAsset(asset.path), &asset);
  }
}

TEST(PackedAssetsTest, ScriptsAndStylesCarryTheirTypes) {
  for (const PackedAsset& asset : AllPackedAssets()) {
    const std::string_view path = asset.path;
    if (path.ends_with(".js")) {
      EXPECT_EQ(asset.mime_type, "text/javascript; charset=utf-8");
    } else if (path.ends_with(".css")) {
      EXPECT_EQ(asset.mime_type, "text/css; charset=utf-8");
    } else if (path.ends_with(".woff2")) {
      EXPECT_EQ(asset.mime_type, "font/woff2");
    }
  }
}

TEST(PackedAssetsTest, EveryFileOfTheBuiltInterfaceIsPackedByteForByte) {
  namespace fs = std::filesystem;
  const fs::path root = TAVELUND_PACKED_DIR;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Gives the served form of the path: assets/a.js under the root becomes /assets/a.js.
    const std::string path = "/" + fs::relative(entry.path(), root).generic_string();
    const PackedAsset* asset = FindPackedAsset(path);
    ASSERT_NE(asset, nullptr) << path;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A plain true-or-false check keeps whole file contents out of the failure message.
    EXPECT_TRUE(Text(*asset) == bytes) << path << " differs from the packed copy";
  }
  // The loop finds files missing from the table; equal counts also rule out entries that have no
  // file.
  EXPECT_EQ(files, AllPackedAssets().size());
}

TEST(PackedAssetsTest, UnknownAndEscapingPathsFindNothing) {
  EXPECT_EQ(FindPackedAsset("/nope.html"), nullptr);
  // Dot segments are not resolved; likewise below, a missing leading slash is not added and a
  // trailing one is not dropped.
  EXPECT_EQ(FindPackedAsset("/../index.html"), nullptr);
  EXPECT_EQ(FindPackedAsset("index.html"), nullptr);
  EXPECT_EQ(FindPackedAsset("/index.html/"), nullptr);
}

TEST(PackedAssetsTest, ThePageNeedsNothingTheContentSecurityPolicyForbids) {
  const std::string html = Text(*FindPackedAsset("/"));
  // No inline script or style: every <script> has a src, and there is no <style> element.
  std::size_t at = 0;
  while ((at = html.find("<script", at)) != std::string::npos) {
    const std::string tag = html.substr(at, html.find('>', at) - at);
    EXPECT_THAT(tag, HasSubstr("src=")) << tag;
    // Steps past this match; otherwise find would return the same position forever.
    ++at;
  }
  EXPECT_EQ(html.find("<style"), std::string::npos);
  EXPECT_THAT(std::string(kContentSecurityPolicy), HasSubstr("script-src 'self';"));
  EXPECT_THAT(std::string(kContentSecurityPolicy), HasSubstr("object-src 'none'"));
}

}  // namespace
}  // namespace tavelund::app
