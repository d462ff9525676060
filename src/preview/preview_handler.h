// What a project's preview server answers (a handler of net/loopback_server.h), bound to the
// project's absolute root.
//
// Every response carries the preview's headers: no caching (Cache-Control, Pragma, Expires),
// Access-Control-Allow-Methods "GET, HEAD, OPTIONS", and Access-Control-Allow-Origin naming the
// server's own origin only, with Cross-Origin-Resource-Policy same-origin and nosniff: a page of
// another site the teacher visits can neither read the project through CORS nor pull its files
// in as scripts or images.
//
// In order: a Host other than 127.0.0.1:PORT or localhost:PORT gets 403 (DNS rebinding); a
// method other than GET, HEAD and OPTIONS gets 405, and a body 413; OPTIONS gets 200 with no
// body, whatever the path. The served folder is chosen afresh for each request: `dist` when
// `dist/index.html` is a regular file, else the root. The path (request_path.h) is resolved
// beneath that folder on disk, links included, and must not lead into a dot-folder or dot-file
// through a link either. A regular file is sent with its content type; a folder asked without
// its "/" is redirected to it; a folder serves its index.html, or else a listing of its entries
// (names HTML-escaped, dot-entries left out). Anything else (missing, FIFO, device, socket, a
// link out) is 404, and nothing but a regular file is ever opened for reading.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "net/http_message.h"

namespace tavelund::preview {

class PreviewHandler : public net::Handler {
 public:
  explicit PreviewHandler(std::filesystem::path root) : root_(std::move(root)) {}

  // The port the server got: Host and the allowed origin are checked against it. Before Run.
  void set_port(int port);

  net::Admission Admit(const net::Request& head) const override;
  net::Reply Answer(net::Request&& request) const override;
  net::Response Refusal(int status, const net::Request& head) const override;

 private:
  net::Response WithHeaders(int status) const;
  net::Response Text(int status, std::string_view text) const;
  net::Response Serve(const net::Request& request) const;

  std::filesystem::path root_;
  int port_ = 0;
  std::string own_origin_;
  std::string own_hosts_[2];
};

}  // namespace tavelund::preview
