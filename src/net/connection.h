// One connection of a LoopbackServer (internal to src/net): reads a request head within a
// deadline and under the size limit, asks the handler to admit it before reading any body,
// writes the handler's response within a deadline, and goes back to waiting for the next
// request. All of it runs on the server's one I/O thread; only a Deferred answer runs on a
// worker thread.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "net/connection_shedding.h"
#include "net/http_message.h"
#include "net/loopback_server.h"
#include "net/refusal_log.h"

namespace tavelund::net {

class Connection;

// What every connection of one server shares. Touched on the I/O thread only, except `handler`
// and `workers`, which are safe from any thread.
struct ServerShared {
  const Handler& handler;
  Limits limits;
  boost::asio::thread_pool* workers = nullptr;  // null when the handler never defers
  RefusalLogBudget refusals;
  std::unordered_map<std::uint64_t, std::weak_ptr<Connection>> open;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(boost::asio::ip::tcp::socket socket, ServerShared& shared, std::uint64_t id);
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
  void Answer();
  // The head as the handler sees it (empty before the head is read).
  Request Head() const;
  // Answers `status` through the handler and closes: the rest of the request stays unread.
  void Refuse(int status, std::string_view reason);
  void Send(Response response, bool keep_alive);
  void SendHeadThenFile();
  void SendFile();
  void AfterResponse();
  // Ends a connection whose request may not have been read in full (see the definition).
  void Linger();
  void Drain();
  void Close();

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  ServerShared& shared_;
  std::uint64_t id_;
  ConnectionPhase phase_ = ConnectionPhase::kReadingHead;
  std::chrono::steady_clock::time_point since_;
  bool served_one_ = false;
  bool keep_alive_ = false;
  std::uint64_t drained_ = 0;
  // The response being written: its head, and its body as owned text or as lasting bytes.
  std::string out_head_;
  std::string out_body_;
  std::span<const char> out_bytes_;
  // A file body being sent: its descriptor, how far it is sent, and the response's deadline.
  FileBody file_;
  std::int64_t file_offset_ = 0;
  bool file_waiting_ = false;
  boost::asio::steady_timer file_deadline_;
};

}  // namespace tavelund::net
