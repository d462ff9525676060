#include "preview/preview_handler.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/beneath.h"
#include "core/unique_fd.h"
#include "preview/request_path.h"

namespace tavelund::preview {

namespace {

// A big folder is listed in part: the listing is a convenience, not an inventory.
constexpr std::size_t kMaxListedEntries = 2000;

struct Opened {
  core::UniqueFd fd;
  struct stat st {};
};

bool IsRegular(const Opened& opened) { return opened.fd.valid() && S_ISREG(opened.st.st_mode); }
bool IsFolder(const Opened& opened) { return opened.fd.valid() && S_ISDIR(opened.st.st_mode); }

std::string LinkTarget(int fd) {
  std::string path(4096, '\0');
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(proc.c_str(), path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  return path;
}

// Whether `fd`, opened beneath the folder `folder_fd`, really lies in it on no dot-named segment:
// a link inside the project may point into .git or at .env, which the request path alone hides.
bool OnVisiblePath(int folder_fd, int fd) {
  const std::string folder = LinkTarget(folder_fd);
  const std::string file = LinkTarget(fd);
  if (folder.empty() || file.empty()) return false;
  if (file == folder) return true;
  const std::string prefix = folder == "/" ? folder : folder + "/";
  if (!file.starts_with(prefix)) return false;
  std::string_view rest = std::string_view(file).substr(prefix.size());
  while (!rest.empty()) {
    if (rest.front() == '.') return false;
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

// `relative` beneath the served folder `folder_fd`, with its status; an invalid fd when it is
// missing, leads out, or lies on a dot-named segment through a link. Opened for reading but
// never read here: O_NONBLOCK, so a FIFO does not wait for a writer (and only a regular file is
// ever read, by the caller).
Opened OpenEntry(int folder_fd, int dir_fd, std::string_view relative) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  Opened out;
  const std::string path = relative.empty() ? std::string(".") : std::string(relative);
  // Most paths hold no link at all: the kernel then proves them beneath the folder, and the
  // request path's own segments were checked already.
  open_how how{.flags = kFlags,
               .resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS};
  int fd = static_cast<int>(::syscall(SYS_openat2, dir_fd, path.c_str(), &how, sizeof how));
  if (fd < 0 && (errno == ELOOP || errno == ENOSYS || errno == EPERM || errno == E2BIG)) {
    // A link on the way (or no openat2): followed only inside the folder, and only when what it
    // reaches is not hidden.
    fd = core::OpenBeneath(dir_fd, relative, kFlags & ~O_CLOEXEC);
    if (fd < 0) return out;
    out.fd.Reset(fd);
    if (!OnVisiblePath(folder_fd, fd)) {
      out.fd.Reset();
      return out;
    }
  } else if (fd < 0) {
    return out;
  } else {
    out.fd.Reset(fd);
  }
  if (::fstat(out.fd.get(), &out.st) != 0) out.fd.Reset();
  return out;
}

std::string Listing(const std::string& shown_path, int folder_fd) {
  std::vector<std::pair<std::string, bool>> entries;
  const int fd = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (fd >= 0) {
    if (DIR* dir = ::fdopendir(fd)) {
      while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        if (entries.size() >= kMaxListedEntries) break;
        entries.emplace_back(entry->d_name, entry->d_type == DT_DIR);
      }
      ::closedir(dir);
    } else {
      ::close(fd);
    }
  }
  std::sort(entries.begin(), entries.end());
  std::string html = "<!doctype html>\n<html lang=\"ko\">\n<meta charset=\"utf-8\">\n<title>" +
                     HtmlEscape(shown_path) + "</title>\n<pre>\n";
  for (const auto& [name, folder] : entries) {
    const std::string suffix = folder ? "/" : "";
    html += "<a href=\"" + PercentEncodeSegment(name) + suffix + "\">" + HtmlEscape(name) + suffix +
            "</a>\n";
  }
  html += "</pre>\n</html>\n";
  return html;
}

}  // namespace

void PreviewHandler::set_port(int port) {
  port_ = port;
  own_origin_ = "http://127.0.0.1:" + std::to_string(port);
  own_hosts_[0] = "127.0.0.1:" + std::to_string(port);
  own_hosts_[1] = "localhost:" + std::to_string(port);
}

net::Response PreviewHandler::WithHeaders(int status) const {
  net::Response res{.status = status};
  res.headers.reserve(9);
  res.SetFixed("Access-Control-Allow-Origin", own_origin_);
  res.SetFixed("Access-Control-Allow-Methods", "GET, HEAD, OPTIONS");
  res.SetFixed("Cache-Control", "no-cache, no-store, must-revalidate");
  res.SetFixed("Pragma", "no-cache");
  res.SetFixed("Expires", "0");
  res.SetFixed("Cross-Origin-Resource-Policy", "same-origin");
  res.SetFixed("X-Content-Type-Options", "nosniff");
  return res;
}

net::Response PreviewHandler::Text(int status, std::string_view text) const {
  net::Response res = WithHeaders(status);
  res.SetFixed("Content-Type", "text/plain; charset=utf-8");
  res.body = std::string(text);
  return res;
}

net::Admission PreviewHandler::Admit(const net::Request& head) const {
  const std::vector<std::string_view> host = head.Values("Host");
  if (host.size() != 1 || (host.front() != own_hosts_[0] && host.front() != own_hosts_[1])) {
    return {.status = 403, .reason = "foreign or missing Host"};
  }
  if (head.method != "GET" && head.method != "HEAD" && head.method != "OPTIONS") {
    return {.status = 405, .reason = "method"};
  }
  if (head.chunked) return {.status = 413, .reason = "body"};
  return {.body_limit = 0};
}

net::Reply PreviewHandler::Answer(net::Request&& request) const {
  if (request.method == "OPTIONS") {
    net::Response res = WithHeaders(200);
    res.body = std::string();
    return res;
  }
  net::Response res = Serve(request);
  res.head_only = request.method == "HEAD";
  return res;
}

net::Response PreviewHandler::Serve(const net::Request& request) const {
  const RequestPath path = ParseRequestPath(request.target);
  if (path.status == 400) return Text(400, "bad request\n");
  if (path.status != 0) return Text(404, "not found\n");

  const int root_fd = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return Text(404, "not found\n");
  const core::UniqueFd root(root_fd);
  // Afresh for every request: a build that finishes is served at once. Where dist/index.html
  // leads only picks the folder; what is served is resolved beneath that folder.
  struct stat index {};
  const bool built = ::fstatat(root.get(), "dist/index.html", &index, 0) == 0 && S_ISREG(index.st_mode);
  core::UniqueFd dist;
  if (built) dist.Reset(core::OpenBeneath(root.get(), "dist", O_PATH | O_DIRECTORY));
  const int folder = dist.valid() ? dist.get() : root.get();

  Opened target = OpenEntry(folder, folder, path.relative);
  std::string_view served_name = path.relative;
  if (IsFolder(target)) {
    if (!path.trailing_slash && !path.relative.empty()) {
      // Built from the decoded segments, so "//other.example" can never become the Location.
      std::string location = "/";
      std::size_t start = 0;
      while (start <= path.relative.size()) {
        std::size_t end = path.relative.find('/', start);
        if (end == std::string::npos) end = path.relative.size();
        location += PercentEncodeSegment(std::string_view(path.relative).substr(start, end - start));
        location += '/';
        start = end + 1;
      }
      net::Response res = Text(301, "moved\n");
      res.Set("Location", std::move(location));
      return res;
    }
    Opened index_file = OpenEntry(folder, target.fd.get(), "index.html");
    if (!IsRegular(index_file)) {
      net::Response res = WithHeaders(200);
      res.SetFixed("Content-Type", "text/html; charset=utf-8");
      res.body = Listing("/" + path.relative + (path.relative.empty() ? "" : "/"), target.fd.get());
      return res;
    }
    target = std::move(index_file);
    served_name = "index.html";
  } else if (path.trailing_slash) {
    return Text(404, "not found\n");
  }
  if (!IsRegular(target)) return Text(404, "not found\n");
  net::Response res = WithHeaders(200);
  res.SetFixed("Content-Type", ContentTypeFor(served_name));
  res.body = net::FileBody{.fd = std::move(target.fd), .size = static_cast<std::uint64_t>(target.st.st_size)};
  return res;
}

net::Response PreviewHandler::Refusal(int status, const net::Request&) const {
  switch (status) {
    case 403: return Text(status, "forbidden\n");
    case 405: {
      net::Response res = Text(status, "method not allowed\n");
      res.Set("Allow", "GET, HEAD, OPTIONS");
      return res;
    }
    case 413: return Text(status, "payload too large\n");
    case 431: return Text(status, "request header fields too large\n");
    default: return Text(status, "bad request\n");
  }
}

}  // namespace tavelund::preview
