// Test peers for sign-in: a sign-in service on 127.0.0.1 whose session reply the test sets, and a
// browser that follows an authorize URL straight back to its loopback redirect.
#pragma once

#include <httplib.h>

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"

namespace tavelund::auth::testing {

class FakeSignInService {
 public:
  FakeSignInService();
  ~FakeSignInService();

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The reply to POST /api/auth/native/session.
  void Reply(int status, std::string body, std::string content_type = "application/json");
  // Bodies and Content-Type headers of the session requests received so far.
  std::vector<std::string> Bodies() const;
  std::vector<std::string> ContentTypes() const;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  int status_ = 200;
  std::string body_;
  std::string content_type_;
  std::vector<std::string> bodies_;
  std::vector<std::string> content_types_;
};

// The value of query parameter `key` in `url` (form-decoded), or "".
std::string QueryValue(const std::string& url, const std::string& key);

// A browser: given the authorize URL, requests its redirect_uri with the query `make_query`
// builds from the URL's state, on a thread of its own (the loopback server serves only once the
// sign-in waits). Finish() waits for the visit and gives the page's status (0: no answer).
class FollowingBrowser {
 public:
  using MakeQuery = std::function<std::string(const std::string& state)>;
  explicit FollowingBrowser(MakeQuery make_query) : make_query_(std::move(make_query)) {}
  ~FollowingBrowser();

  core::Error Open(std::string_view url);
  int Finish();
  const std::string& opened_url() const { return opened_url_; }

 private:
  MakeQuery make_query_;
  std::string opened_url_;
  std::future<int> visit_;
};

}  // namespace tavelund::auth::testing
