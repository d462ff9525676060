// Requests and answers as the simulator's services see them: plain values, free of the server
// library, so every service is a function from one to the other and is tested without sockets.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavelund::sim {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct SimRequest {
  std::string method;
  std::string host;   // the Host header without its port, lower-cased
  std::string path;   // percent-decoded path, without the query
  Fields query;       // decoded query parameters in order
  Fields headers;     // names lower-cased
  std::string body;
  std::string peer;   // the client's address

  // The first value of query parameter `name`, or "".
  std::string Query(std::string_view name) const;
  // The first value of header `name` (lower-case), or "".
  std::string Header(std::string_view name) const;
  // The value of cookie `name` in the Cookie header, or "".
  std::string Cookie(std::string_view name) const;
  // The token of an "Authorization: Bearer TOKEN" header, or "".
  std::string BearerToken() const;
};

struct SimResponse {
  int status = 200;
  Fields headers;
  std::string body;
  // How long the answer is held back before it is written (a fault the tests set).
  std::chrono::milliseconds delay{0};
};

SimResponse JsonResponse(int status, std::string body);
SimResponse HtmlResponse(int status, std::string body);
SimResponse RedirectResponse(std::string location);
// The error shape every service answers with, the relay's own (market::RelayErrorBody):
// {"success":false,"code":…,"error":{"code":…,"message":…}}.
SimResponse ErrorResponse(int status, std::string_view code, std::string_view message);

// URL pieces.
std::string PercentDecode(std::string_view text, bool plus_is_space);
// Form encoding of one value (blank as "+", reserved bytes as %XX).
std::string FormEncode(std::string_view text);
Fields ParseQuery(std::string_view query);
// Escapes `text` for HTML text and attribute values.
std::string HtmlEscape(std::string_view text);

}  // namespace tavelund::sim
