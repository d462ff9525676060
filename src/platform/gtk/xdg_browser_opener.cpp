/*
 * Passes an address to xdg-open once IsWebUrl accepts it, and returns a refusal or a failed start
 * as an error.
 */
#include "platform/gtk/xdg_browser_opener.h"

#include <glib.h>

#include <string>

#include "platform/navigation_policy.h"

namespace tavelund::platform::gtk {

core::Error XdgBrowserOpener::Open(std::string_view url) {
  // xdg-open also opens files and runs desktop entries; only web pages may come through here.
  if (!IsWebUrl(url)) return core::Errorf("웹 주소가 아니어서 브라우저로 열 수 없습니다: {}", url);
  // A string_view need not end in NUL, and argv needs writable, terminated text.
  std::string target(url);
  char* argv[] = {const_cast<char*>("xdg-open"), target.data(), nullptr};
  GError* error = nullptr;
  const gboolean started =
      g_spawn_async(nullptr, argv, nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                             G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, &error);
  // Success only means the program started; a later failure inside xdg-open is not reported.
  if (!started) {
    core::Error failure = core::Errorf("cannot start xdg-open: {}", error->message);
    g_error_free(error);
    return failure;
  }
  return {};
}

}  // namespace tavelund::platform::gtk
