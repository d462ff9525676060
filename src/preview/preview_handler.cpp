#include "preview/preview_handler.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// `relative` beneath `dir_fd` as a path handle (O_PATH: nothing is opened for reading, so a FIFO
// or a device is never touched), with its status; invalid fd when missing or refused.
Opened OpenPath(int dir_fd, std::string_view relative) {
  Opened out;
  const int fd = core::OpenBeneath(dir_fd, relative, O_PATH);
  if (fd < 0) return out;
  out.fd.Reset(fd);
  if (::fstat(fd, &out.st) != 0) out.fd.Reset();
  return out;
}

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

// The served file opened for reading, when it is still the regular file `path` named.
core::UniqueFd OpenForReading(int folder_fd, std::string_view relative, const struct stat& seen) {
  // O_NONBLOCK: were it swapped for a FIFO since, the open must not wait for a writer.
  const int fd = core::OpenBeneath(folder_fd, relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  core::UniqueFd file(fd);
  struct stat now {};
  if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_ino != seen.st_ino ||
      now.st_dev != seen.st_dev) {
    return {};
  }
  return file;
}

std::string Listing(const std::string& shown_path, int folder_fd) {
  std::vector<std::pair<std::string, bool>> entries;
  const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
}

net::Response PreviewHandler::WithHeaders(int status) const {
  net::Response res{.status = status};
  res.headers.reserve(9);
  res.Set("Access-Control-Allow-Origin", own_origin_);
  res.Set("Access-Control-Allow-Methods", "GET, HEAD, OPTIONS");
  res.Set("Cache-Control", "no-cache, no-store, must-revalidate");
  res.Set("Pragma", "no-cache");
  res.Set("Expires", "0");
  res.Set("Cross-Origin-Resource-Policy", "same-origin");
  res.Set("X-Content-Type-Options", "nosniff");
  return res;
}

net::Response PreviewHandler::Text(int status, std::string_view text) const {
  net::Response res = WithHeaders(status);
  res.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = std::string(text);
  return res;
}

net::Admission PreviewHandler::Admit(const net::Request& head) const {
  const std::vector<std::string_view> host = head.Values("Host");
  const std::string suffix = ":" + std::to_string(port_);
  if (host.size() != 1 ||
      (host.front() != "127.0.0.1" + suffix && host.front() != "localhost" + suffix)) {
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
  // Afresh for every request: a build that finishes is served at once.
  Opened folder;
  if (IsRegular(OpenPath(root.get(), "dist/index.html"))) folder = OpenPath(root.get(), "dist");
  if (!IsFolder(folder)) folder = OpenPath(root.get(), "");
  if (!IsFolder(folder)) return Text(404, "not found\n");

  Opened target = OpenPath(folder.fd.get(), path.relative);
  std::string relative = path.relative;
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
    if (!OnVisiblePath(folder.fd.get(), target.fd.get())) return Text(404, "not found\n");
    Opened index = OpenPath(target.fd.get(), "index.html");
    if (!IsRegular(index)) {
      net::Response res = WithHeaders(200);
      res.Set("Content-Type", "text/html; charset=utf-8");
      res.body = Listing("/" + path.relative + (path.relative.empty() ? "" : "/"), target.fd.get());
      return res;
    }
    relative = path.relative.empty() ? "index.html" : path.relative + "/index.html";
    target = std::move(index);
  }
  if (!IsRegular(target) || (path.trailing_slash && relative == path.relative)) {
    return Text(404, "not found\n");
  }
  if (!OnVisiblePath(folder.fd.get(), target.fd.get())) return Text(404, "not found\n");
  core::UniqueFd file = OpenForReading(folder.fd.get(), relative, target.st);
  if (!file.valid()) return Text(404, "not found\n");
  net::Response res = WithHeaders(200);
  res.Set("Content-Type", std::string(ContentTypeFor(relative)));
  res.body = net::FileBody{.fd = std::move(file), .size = static_cast<std::uint64_t>(target.st.st_size)};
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
