/*
 * Provides the separate steps of showing a page in the system browser. One checks whether a
 * browser can be shown, one writes a redirect page that holds the real address, and one starts
 * xdg-open. They do not call one another, so the order is up to the caller.
 */
#include "app/serve/open_browser.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace tavelund::app::serve {

namespace {

// The URL is ours (digits, hex and punctuation), but escape it anyway: it lands in HTML.
std::string HtmlEscape(const std::string& text) {
  // One pass over the input, so the ampersands written here are not escaped again.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

core::Result<std::filesystem::path> WriteRedirectPage(const std::string& url) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An empty variable counts as unset.
  std::filesystem::path base = runtime != nullptr && *runtime != '\0'
                                   ? std::filesystem::path(runtime)
                                   : std::filesystem::temp_directory_path();
  std::string folder = (base / "tavelund-serve-XXXXXX").string();
  // mkdtemp replaces the X's in place, so folder holds the real name afterwards.
  if (mkdtemp(folder.data()) == nullptr) {
    return core::Error::New(fmt::format("{}: {}", folder, std::strerror(errno)));
  }
  const std::filesystem::path page = std::filesystem::path(folder) / "open.html";
  // O_EXCL refuses a file that already exists, and O_CLOEXEC keeps the descriptor out of programs
  // started meanwhile.
  const int fd = open(page.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return core::Error::New(fmt::format("{}: {}", page.string(), std::strerror(errno)));
  const std::string escaped = HtmlEscape(url);
  const std::string html = fmt::format(
      "<!doctype html>\n<html lang=\"ko\">\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"refresh\" content=\"0;url={0}\">\n<title>타벨룬드 에디터</title>\n"
      "<p><a href=\"{0}\">타벨룬드 에디터 열기</a></p>\n</html>\n",
      escaped);
  const bool written = write(fd, html.data(), html.size()) == static_cast<ssize_t>(html.size());
  close(fd);
  if (!written) return core::Error::New(fmt::format("{}: 쓰기 실패", page.string()));
  return page;
}

core::Error OpenWithXdgOpen(const std::string& target) {
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so errno is not read here.
  const int status =
      posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (status != 0) {
    return core::Error::Wrapping(fmt::format("{} (xdg-open: {})", ErrNoBrowserHere.message(), std::strerror(status)),
                                 {ErrNoBrowserHere});
  }
  // Waiting in a detached thread avoids a zombie without blocking the caller; the pid is captured
  // by value because this function may return first.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return {};
}

core::Error CheckBrowserReachable(const EnvLookup& env) {
  const bool can_show = !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty() ||
                        !env("BROWSER").empty();
  if (!can_show) return ErrNoBrowserHere;
  const std::string path = env("PATH");
  std::size_t start = 0;
  // With /a::/b the passes try /a, then the current folder for the empty entry, then /b; start is
  // then 7, past the size of 6, and the loop ends. The <= gives an empty PATH one pass, over the
  // current folder.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = end > start ? path.substr(start, end - start) : ".";
    if (::access((dir + "/xdg-open").c_str(), X_OK) == 0) return {};
    start = end + 1;
  }
  return ErrNoBrowserHere;
}

}  // namespace tavelund::app::serve
