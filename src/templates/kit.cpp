/*
 * Serves the kit files from the bytes packed into the program, putting a one-line comment in place
 * of a missing text file and an empty view in place of a missing font.
 */
#include "templates/kit.h"

#include "packed/tavelund_template_kit.h"

namespace tavelund::templates {

namespace {

// Absent and empty entries are treated alike. The fallback is returned as a view without a copy,
// so it must outlive the result; the callers pass string literals.
std::string_view PackedOr(std::string_view path, std::string_view fallback) {
  const std::optional<std::string_view> bytes = kit_packed::Find(path);
  return bytes && !bytes->empty() ? *bytes : fallback;
}

}  // namespace

std::string_view ClassroomUiCss() {
  return PackedOr("assets/classroom-ui.css", "/* @oskaro/classroom-ui css load error */\n");
}

std::string_view ClassroomUiJs() {
  return PackedOr("assets/classroom-ui.js", "// @oskaro/classroom-ui js load error\n");
}

std::string_view UiconsCss() {
  return PackedOr("assets/uicons.css", "/* @oskaro/classroom-ui icon css load error */\n");
}

std::string_view AppSdkJs() {
  return PackedOr("sdk/oskaro-app-sdk.js", "// @oskaro/app-sdk load error\n");
}

std::string_view UiconsFont() { return PackedOr("assets/uicons-regular-rounded.woff2", ""); }

}  // namespace tavelund::templates
