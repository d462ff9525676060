// The request a loopback server hands its handler and the response the handler gives back. Plain
// values: a handler is tested by building a Request and reading the Response, without a socket.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/unique_fd.h"

namespace tavelund::net {

// One request. Its views point into the server's buffers and last until the handler returns
// (a deferred answer copies what it keeps).
struct Request {
  std::string_view method;  // as sent ("GET", "POST", ...)
  std::string_view target;  // as sent: path, query and anything after them
  unsigned version = 11;    // 10 or 11
  std::size_t field_count = 0;
  std::optional<std::uint64_t> content_length;  // when declared
  bool chunked = false;
  std::string body;  // empty while the head is checked (Handler::Admit)

  // Every value of the header `name` (any case), in the order sent.
  std::vector<std::string_view> Values(std::string_view name) const;

  // Set by the server; tests may set `headers` instead.
  const void* fields = nullptr;
  std::vector<std::pair<std::string_view, std::string_view>> headers;
};

// A file the server streams from an open descriptor: `size` bytes from offset 0. The server
// closes it when the response is sent.
struct FileBody {
  core::UniqueFd fd;
  std::uint64_t size = 0;
};

// One response header. The name is always a text that outlives the response (a literal); the
// value is either such a text too (`fixed`, not copied) or owned. CR and LF never reach the wire.
struct Header {
  std::string_view name;
  std::string_view fixed;
  std::string owned;
  std::string_view value() const { return owned.empty() ? fixed : std::string_view(owned); }
};

struct Response {
  int status = 200;
  // Sent in this order. Content-Length and Connection are the server's.
  std::vector<Header> headers;
  // Text, bytes that outlive the server (packed assets), or a file.
  std::variant<std::string, std::span<const char>, FileBody> body;
  // HEAD: the headers with the length the body would have, and no body.
  bool head_only = false;

  void Set(std::string_view name, std::string value) {
    headers.push_back({.name = name, .owned = std::move(value)});
  }
  // `value` must outlive the response (a literal, or a text the handler keeps).
  void SetFixed(std::string_view name, std::string_view value) {
    headers.push_back({.name = name, .fixed = value});
  }
  // The value of the first header `name` (exact case), or "".
  std::string_view Get(std::string_view name) const {
    for (const Header& header : headers) {
      if (header.name == name) return header.value();
    }
    return {};
  }
};

// What the handler says of a request once its head is read and before any body is.
struct Admission {
  int status = 0;                // 0: read the body (if any) and answer; else refuse with it
  std::uint64_t body_limit = 0;  // bytes the body may have, declared or chunked
  std::string_view reason;       // short English text for the log line when refused
};

// An answer that may wait (on a build, the network): run on one of the server's worker threads.
using Deferred = std::function<Response()>;
using Reply = std::variant<Response, Deferred>;

// What a server does with requests. Called on the server's I/O thread (Deferred on a worker), so
// every function must return quickly and may not block on the file system's slow corners.
class Handler {
 public:
  virtual ~Handler() = default;
  // The head's verdict, before any body is read.
  virtual Admission Admit(const Request& head) const = 0;
  // The answer to an admitted request whose body has arrived.
  virtual Reply Answer(Request&& request) const = 0;
  // The answer to a refused request: by Admit, or by the server itself (400 unreadable, 413 body
  // over the limit, 431 head too large). `head` is empty when the head could not be read.
  virtual Response Refusal(int status, const Request& head) const = 0;
  // One word for the log line of a refusal ("page", "bridge", ...).
  virtual std::string_view Kind(const Request&) const { return "page"; }
};

}  // namespace tavelund::net
