/*
 * Plays both remote ends of a sign-in on threads of their own, so the test thread can block in
 * StartSocialLogin meanwhile. The service records each session request and answers with the reply
 * set last, and mu_ guards that shared state.
 */
#include "auth/testing/fake_sign_in.h"

#include <chrono>

#include "auth/callback.h"

namespace tavelund::auth::testing {

FakeSignInService::FakeSignInService() {
  server_.Post("/api/auth/native/session", [this](const httplib::Request& req,
                                                  httplib::Response& res) {
    std::lock_guard lock(mu_);
    bodies_.push_back(req.body);
    content_types_.push_back(req.get_header_value("Content-Type"));
    res.status = status_;
    res.set_content(body_, content_type_.c_str());
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  // The port is bound before this thread starts, so port_ is already final. The loop below holds
  // the constructor until the server runs, so neither a first request nor stop() can come too
  // early.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::yield();
}

FakeSignInService::~FakeSignInService() {
  server_.stop();
  thread_.join();
}

void FakeSignInService::Reply(int status, std::string body, std::string content_type) {
  std::lock_guard lock(mu_);
  status_ = status;
  body_ = std::move(body);
  content_type_ = std::move(content_type);
}

std::vector<std::string> FakeSignInService::Bodies() const {
  std::lock_guard lock(mu_);
  return bodies_;
}

std::vector<std::string> FakeSignInService::ContentTypes() const {
  std::lock_guard lock(mu_);
  return content_types_;
}

std::string QueryValue(const std::string& url, const std::string& key) {
  const std::size_t question = url.find('?');
  if (question == std::string::npos) return {};
  return FirstValue(ParseQuery(std::string_view(url).substr(question + 1)), key);
}

FollowingBrowser::~FollowingBrowser() { (void)Finish(); }

core::Error FollowingBrowser::Open(std::string_view url) {
  opened_url_ = std::string(url);
  const std::string redirect = QueryValue(opened_url_, "redirect_uri");
  const std::string query = make_query_(QueryValue(opened_url_, "state"));
  // The launch policy forces a real thread, since a deferred visit would not start until Finish().
  // The strings are captured by copy, so the visit does not depend on the caller's URL.
  visit_ = std::async(std::launch::async, [redirect, query] {
    // http://127.0.0.1:PORT/callback
    const std::string host_port = redirect.substr(std::string("http://").size());
    const std::size_t colon = host_port.find(':');
    const int port = std::stoi(host_port.substr(colon + 1));
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5);
    auto res = client.Get(("/callback?" + query).c_str());
    return res ? res->status : 0;
  });
  return {};
}

// get() empties the future, so a second call gives 0 and the destructor has nothing left to wait
// for.
int FollowingBrowser::Finish() { return visit_.valid() ? visit_.get() : 0; }

}  // namespace tavelund::auth::testing
