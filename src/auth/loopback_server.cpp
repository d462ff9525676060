/*
 * Runs one sign-in wait on top of the shared loopback server. Start binds the port, and
 * WaitForCallback then sets the expected values, starts the serving thread and blocks on an
 * OutcomeSlot. On that thread the handler admits or refuses each request, judges the callback and
 * offers the outcome, which wakes the waiter; the waiter then closes the server and returns. Two
 * mutexes are in play: the handler's guards the expectations, the server's guards start and
 * shutdown.
 */
#include "auth/loopback_server.h"

#include <chrono>
#include <string>

#include "auth/errors.h"
#include "net/loopback_server.h"

namespace tavelund::auth {

namespace {

net::Response Page(int status, std::string content_type, std::string body) {
  net::Response response;
  response.status = status;
  response.Set("Content-Type", std::move(content_type));
  // The callback address carries the code and state: never pass it on as a referrer, never keep
  // the page in a cache.
  response.Set("Referrer-Policy", "no-referrer");
  response.Set("Cache-Control", "no-store");
  // HTTP requires a 405 answer to name the methods the resource does allow.
  if (status == 405) response.Set("Allow", "GET");
  response.body = std::move(body);
  return response;
}

// Without a "?", find gives npos and substr keeps the whole target.
std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

}  // namespace

// Judges GET /callback against the expectations of the current wait and hands the first outcome
// to it. Runs on the server's I/O thread; JudgeCallback is pure and quick.
class LoopbackServer::CallbackHandler final : public net::Handler {
 public:
  // Sets all three under one lock, so Answer cannot pair a new slot with an old state.
  void Expect(std::shared_ptr<OutcomeSlot> slot, std::string state, std::string nonce) {
    std::lock_guard lock(mu_);
    slot_ = std::move(slot);
    expected_state_ = std::move(state);
    expected_nonce_ = std::move(nonce);
  }

  // Checks the path before the method, so a POST to another path gets 404, not 405.
  net::Admission Admit(const net::Request& head) const override {
    if (PathOf(head.target) != "/callback") return {.status = 404, .reason = "not the callback"};
    if (head.method != "GET") return {.status = 405, .reason = "callback takes GET only"};
    return {.status = 0, .body_limit = 0};
  }

  net::Reply Answer(net::Request&& request) const override {
    const std::size_t question = request.target.find('?');
    const std::string_view query = question == std::string_view::npos
                                       ? std::string_view()
                                       : request.target.substr(question + 1);
    std::shared_ptr<OutcomeSlot> slot;
    CallbackAnswer answer;
    {
      // The lock covers the judging because JudgeCallback reads the expected strings through
      // views. The slot is copied out, so the offer runs without the lock and the slot stays alive
      // even if the waiter has already left.
      std::lock_guard lock(mu_);
      slot = slot_;
      answer = JudgeCallback(query, expected_state_, expected_nonce_);
    }
    if (slot) {
      if (answer.result) {
        // Every judged request makes an offer, but the slot keeps the first; a later visitor still
        // gets the page for its own query.
        slot->Offer(std::move(*answer.result));
      } else {
        slot->Offer(std::move(answer.error));
      }
    }
    return Page(answer.status, "text/html; charset=utf-8", std::move(answer.page));
  }

  net::Response Refusal(int status, const net::Request&) const override {
    std::string text = status == 404   ? "404 page not found\n"
                       : status == 405 ? "405 method not allowed\n"
                                       : std::to_string(status) + "\n";
    return Page(status, "text/plain; charset=utf-8", std::move(text));
  }

  std::string_view Kind(const net::Request&) const override { return "callback"; }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<OutcomeSlot> slot_;
  std::string expected_state_;
  std::string expected_nonce_;
};

// The port is read from server_, as the parameter is already moved from. This needs server_
// declared before port_, and the stored copy keeps Port() usable after Close drops the server.
LoopbackServer::LoopbackServer(std::unique_ptr<CallbackHandler> handler,
                               std::unique_ptr<net::LoopbackServer> server)
    : handler_(std::move(handler)), server_(std::move(server)), port_(server_->port()) {}

// A std::thread destroyed while joinable ends the program, so Close must join it first.
LoopbackServer::~LoopbackServer() { (void)Close(); }

core::Result<std::unique_ptr<LoopbackServer>> LoopbackServer::Start(int port) {
  // The server refers to the handler object on the heap, so moving the unique_ptr into the
  // LoopbackServer later leaves that reference valid.
  auto handler = std::make_unique<CallbackHandler>();
  // The browser needs a connection or two; a silent or slow local client gets 10 seconds to
  // send its request and 10 to take the answer.
  auto server = std::make_unique<net::LoopbackServer>(
      *handler, net::Limits{.head_deadline = std::chrono::seconds(10),
                            .body_deadline = std::chrono::seconds(10),
                            .write_deadline = std::chrono::seconds(10),
                            .max_connections = 16,
                            .log_name = "sign-in callback"});
  if (core::Error err = server->Bind(port)) return core::Errorf("{}: {}", ErrLoopbackBind, err);
  // The constructor is private, out of reach of make_unique, hence the plain new.
  return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(handler), std::move(server)));
}

core::Result<CallbackResult> LoopbackServer::WaitForCallback(const core::Context& ctx,
                                                             std::string_view expected_state,
                                                             std::string_view expected_nonce) {
  auto slot = std::make_shared<OutcomeSlot>();
  {
    std::lock_guard lock(mu_);
    // A joinable thread means another wait is under way. Both cases are refused under the lock, so
    // at most one serving thread is ever started.
    if (closed_ || serving_.joinable()) return core::Error::New("http: Server closed");
    // The expectations must be in place before the thread starts, as a redirect may already sit in
    // the listen queue.
    handler_->Expect(slot, std::string(expected_state), std::string(expected_nonce));
    serving_ = std::thread([server = server_.get()] { server->Run(); });
  }
  // Waits with mu_ released, since Close needs that mutex.
  core::Result<CallbackResult> outcome = slot->Wait(ctx);
  (void)Close();
  return outcome;
}

core::Error LoopbackServer::Close() {
  std::lock_guard lock(mu_);
  // A second caller blocks on the mutex until the first shutdown is complete, then finds the flag
  // set and returns.
  if (closed_) return {};
  closed_ = true;
  server_->Stop();
  // The thread holds a raw pointer to the server, so it must be joined before the reset below
  // destroys the object.
  if (serving_.joinable()) serving_.join();
  server_.reset();  // closes the listener: the port is free again
  return {};
}

}  // namespace tavelund::auth
