// One serve-mode connection: reads a request head within a deadline and under the size limits,
// checks it (request_guard.h, request_limits.h) before reading any body, serves a packed asset
// or hands a bound call to the call pool, writes the response within a deadline, and goes back
// to waiting for the next request. All of it runs on the server's one I/O thread; only the bound
// call itself runs on a pool thread.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/app.h"
#include "app/serve/connection_shedding.h"
#include "app/serve/refusal_log.h"
#include "app/serve/request_limits.h"

namespace tavelund::app::serve {

// The whole time a client has for one request head, counted from when the connection starts
// waiting for it (so it is also how long an idle keep-alive connection is kept).
inline constexpr std::chrono::seconds kHeadDeadline{10};
// The whole time for a body (64 MiB takes well under a second on loopback) and for a response.
inline constexpr std::chrono::seconds kBodyDeadline{60};
inline constexpr std::chrono::seconds kWriteDeadline{60};

class Connection;

// What every connection of one server shares. Touched on the I/O thread only, except `app`
// and `calls`, which are safe from any thread.
struct ServeShared {
  const App& app;
  std::string token;
  int port = 0;
  boost::asio::thread_pool& calls;
  RefusalLogBudget refusals;
  std::unordered_map<std::uint64_t, std::weak_ptr<Connection>> open;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(boost::asio::ip::tcp::socket socket, ServeShared& shared, std::uint64_t id);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Start();
  ConnectionView view() const { return {phase_, since_}; }
  // Closes the connection to make room for another; it leaves the open table at once.
  void Shed();

 private:
  void Enter(ConnectionPhase phase);
  void ReadHead();
  void OnHead(boost::beast::error_code ec);
  void ReadBody();
  void OnBody(boost::beast::error_code ec);
  void ServeAsset();
  void RunCall();
  // Answers `status` with a short body and closes: the rest of the request stays unread.
  void Refuse(int status, std::string_view reason);
  template <typename Response>
  void Send(std::shared_ptr<Response> response, bool keep_alive);
  // Ends a connection whose request may not have been read in full (see the definition).
  void Linger();
  void Drain();
  void Close();

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  ServeShared& shared_;
  std::uint64_t id_;
  ConnectionPhase phase_ = ConnectionPhase::kReadingHead;
  std::chrono::steady_clock::time_point since_;
  bool served_one_ = false;
  std::uint64_t drained_ = 0;
  bool bridge_ = false;
  std::string method_ = "-";
};

}  // namespace tavelund::app::serve
