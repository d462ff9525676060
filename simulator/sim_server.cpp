#include "simulator/sim_server.h"

// Asio's awaitable header uses std::exchange without including <utility> in Boost 1.74.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>

#include "core/log.h"
#include "core/strings.h"

namespace tavelund::sim {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

// Given separately to reading a request, which includes the idle wait on a kept-alive connection,
// and to writing its answer.
constexpr auto kRequestDeadline = std::chrono::seconds(60);
// Shared by both listeners, not a limit for each.
constexpr int kMaxConnections = 256;

std::string ToString(beast::string_view text) { return std::string(text.data(), text.size()); }

// Copies the parsed message into the form the handlers use, with header names and host in lower
// case so that lookups need not care about case.
SimRequest ToSimRequest(const http::request<http::string_body>& req, std::string peer) {
  SimRequest out;
  out.method = ToString(req.method_string());
  const std::string target = ToString(req.target());
  const std::size_t question = target.find('?');
  // The target is split at the first question mark before decoding, so an encoded %3F stays part
  // of the path. Without a question mark, question is npos and substr returns the whole target.
  out.path = PercentDecode(target.substr(0, question), false);
  if (question != std::string::npos) out.query = ParseQuery(target.substr(question + 1));
  for (const auto& field : req) {
    out.headers.emplace_back(core::ToLowerAscii(ToString(field.name_string())),
                             ToString(field.value()));
  }
  std::string host = core::ToLowerAscii(ToString(req[http::field::host]));
  // Drops the port: "auth.velmora.test:8443" becomes "auth.velmora.test". A host with a closing
  // bracket, such as "[::1]:8443", is left whole, because its colons also belong to the address.
  if (const std::size_t colon = host.rfind(':');
      colon != std::string::npos && host.find(']') == std::string::npos) {
    host.resize(colon);
  }
  out.host = std::move(host);
  out.body = req.body();
  out.peer = std::move(peer);
  return out;
}

http::response<http::string_body> ToBeastResponse(const SimResponse& sim, bool keep_alive) {
  http::response<http::string_body> res;
  res.result(static_cast<unsigned>(sim.status));
  res.version(11);
  res.set(http::field::server, "tavelund-platform-sim");
  res.set(http::field::cache_control, "no-store");
  // Set after the defaults so that a handler can replace them, Cache-Control for example. Since
  // set replaces, a name listed twice keeps its last value.
  for (const auto& [name, value] : sim.headers) res.set(name, value);
  res.body() = sim.body;
  res.keep_alive(keep_alive);
  // Derives Content-Length from the body, so it must follow the assignment of the body.
  res.prepare_payload();
  return res;
}

}  // namespace

// The io_context is declared first and therefore destroyed last, after the acceptors that refer to
// it. Its hint of 1 says that a single thread will run it.
struct SimServer::Impl {
  asio::io_context io{1};
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor services{io};
  tcp::acceptor control{io};
  RequestHandler services_handler;
  RequestHandler control_handler;
  // Raised and lowered by ServeTls and ServePlain, and read by Accept to enforce kMaxConnections.
  std::atomic<int> connections{0};

  core::Error Bind(tcp::acceptor& acceptor, int port);
  asio::awaitable<void> Accept(tcp::acceptor& acceptor, bool tls_listener);
  template <typename Stream>
  asio::awaitable<void> Serve(Stream& stream, beast::tcp_stream& lowest, const RequestHandler& handler,
                              std::size_t body_limit, std::string peer);
  asio::awaitable<void> ServeTls(tcp::socket socket);
  asio::awaitable<void> ServePlain(tcp::socket socket);
};

// Each step runs only if the one before it succeeded. On failure the acceptor is closed again, so
// the port getters report 0 and Run passes over it. The port must lie in 0..65535, as ParsePort
// ensures, because the cast keeps just 16 bits.
core::Error SimServer::Impl::Bind(tcp::acceptor& acceptor, int port) {
  boost::system::error_code ec;
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"),
                               static_cast<unsigned short>(port));
  acceptor.open(endpoint.protocol(), ec);
  // Has to precede bind to take effect; it lets a restarted simulator reuse a fixed port whose old
  // connections are still in TIME_WAIT.
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    return core::Errorf("127.0.0.1:{}: {}", port, ec.message());
  }
  return {};
}

asio::awaitable<void> SimServer::Impl::Accept(tcp::acceptor& acceptor, bool tls_listener) {
  while (acceptor.is_open()) {
    boost::system::error_code ec;
    tcp::socket socket(io);
    // Carries the outcome out of the try block, because co_await is not allowed inside a catch
    // handler and the pause below needs it.
    bool accepted = false;
    try {
      socket = co_await acceptor.async_accept(asio::use_awaitable);
      accepted = true;
    } catch (const boost::system::system_error& e) {
      // Reported when the acceptor is closed or cancelled, which ends the loop; other errors are
      // logged and retried.
      if (e.code() == asio::error::operation_aborted) co_return;
      core::Logf("sim: 연결을 받을 수 없습니다: {}", e.what());
    }
    if (!accepted) {
      // Out of descriptors or memory: try again shortly instead of spinning on the error.
      asio::steady_timer pause(io, std::chrono::milliseconds(100));
      co_await pause.async_wait(asio::use_awaitable);
      continue;
    }
    // Over the limit the client is accepted and closed at once, rather than left waiting in the
    // listen queue.
    if (connections.load() >= kMaxConnections) {
      socket.close(ec);
      continue;
    }
    socket.set_option(tcp::no_delay(true), ec);
    if (tls_listener) {
      asio::co_spawn(io, ServeTls(std::move(socket)), asio::detached);
    } else {
      asio::co_spawn(io, ServePlain(std::move(socket)), asio::detached);
    }
  }
}

// Serves requests on one connection until the client asks to close or an operation throws; the
// caller catches the error and closes the socket. Deadlines are set on lowest, because the timer
// belongs to the TCP stream and not to the TLS layer above it.
template <typename Stream>
asio::awaitable<void> SimServer::Impl::Serve(Stream& stream, beast::tcp_stream& lowest,
                                             const RequestHandler& handler, std::size_t body_limit,
                                             std::string peer) {
  // Lives across requests, since a read can already pick up the first bytes of the next one.
  beast::flat_buffer buffer;
  while (true) {
    lowest.expires_after(kRequestDeadline);
    // A Beast parser handles a single message, so each round needs a new one. Exceeding either
    // limit makes async_read throw.
    http::request_parser<http::string_body> parser;
    parser.header_limit(32 * 1024);
    parser.body_limit(body_limit);
    co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
    const http::request<http::string_body>& req = parser.get();
    SimResponse answer = handler(ToSimRequest(req, peer));
    if (answer.delay.count() > 0) {
      // A delay may be longer than the request deadline, so the deadline is lifted while waiting
      // and set afresh for the write. The timer suspends only this coroutine, and other
      // connections go on.
      lowest.expires_never();
      asio::steady_timer timer(io, answer.delay);
      co_await timer.async_wait(asio::use_awaitable);
    }
    lowest.expires_after(kRequestDeadline);
    const bool keep_alive = req.keep_alive();
    http::response<http::string_body> res = ToBeastResponse(answer, keep_alive);
    co_await http::async_write(stream, res, asio::use_awaitable);
    if (!keep_alive) co_return;
  }
}

asio::awaitable<void> SimServer::Impl::ServeTls(tcp::socket socket) {
  ++connections;
  boost::system::error_code ec;
  // Read before the socket is moved into the stream, which leaves the old object without a
  // connection.
  std::string peer = socket.remote_endpoint(ec).address().to_string();
  beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), tls);
  try {
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(10));
    co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
    co_await Serve(stream, beast::get_lowest_layer(stream), services_handler, kServiceBodyLimit,
                   std::move(peer));
    // Bounds the closing handshake, which otherwise waits for a client that may never answer it.
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(2));
    co_await stream.async_shutdown(asio::use_awaitable);
  } catch (const boost::system::system_error&) {
    // A client that leaves, times out or fails the handshake (say, one without our CA) ends
    // its own connection only.
  }
  // Placed after the catch block so that a normal end and a caught error both close the socket and
  // give back the connection slot.
  beast::get_lowest_layer(stream).close();
  --connections;
}

asio::awaitable<void> SimServer::Impl::ServePlain(tcp::socket socket) {
  ++connections;
  boost::system::error_code ec;
  std::string peer = socket.remote_endpoint(ec).address().to_string();
  beast::tcp_stream stream(std::move(socket));
  try {
    // A plain TCP stream is its own lowest layer, hence the same object twice.
    co_await Serve(stream, stream, control_handler, kControlBodyLimit, std::move(peer));
  } catch (const boost::system::system_error&) {
  }
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  stream.close();
  --connections;
}

SimServer::SimServer() : impl_(std::make_unique<Impl>()) {}
SimServer::~SimServer() = default;

core::Error SimServer::BindServices(int port, const IssuedCertificates& certificates,
                                    RequestHandler handler) {
  boost::system::error_code ec;
  // Leaves TLS 1.2 and later for clients to negotiate.
  impl_->tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                             asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                             asio::ssl::context::no_tlsv1_1,
                         ec);
  impl_->tls.use_certificate_chain(asio::buffer(certificates.server_certificate_pem), ec);
  // Loaded after the certificate, so that OpenSSL can check that the key matches it.
  if (!ec) impl_->tls.use_private_key(asio::buffer(certificates.server_key_pem),
                                      asio::ssl::context::pem, ec);
  if (ec) return core::Errorf("TLS setup: {}", ec.message());
  impl_->services_handler = std::move(handler);
  return impl_->Bind(impl_->services, port);
}

core::Error SimServer::BindControl(int port, RequestHandler handler) {
  impl_->control_handler = std::move(handler);
  return impl_->Bind(impl_->control, port);
}

// Asks the socket for its address, so a bind to port 0 yields the port the system picked. Returns
// 0 when the listener isn't open.
int SimServer::services_port() const {
  boost::system::error_code ec;
  return impl_->services.is_open() ? impl_->services.local_endpoint(ec).port() : 0;
}

int SimServer::control_port() const {
  boost::system::error_code ec;
  return impl_->control.is_open() ? impl_->control.local_endpoint(ec).port() : 0;
}

// Blocks until the io_context is stopped. The pending signal wait counts as work and keeps run()
// from returning even with no listener open. A stopped context is not restarted here, so Run
// serves once per object, and a Stop that comes first makes it return immediately.
void SimServer::Run() {
  asio::signal_set signals(impl_->io, SIGINT, SIGTERM);
  signals.async_wait([this](boost::system::error_code ec, int) {
    if (!ec) impl_->io.stop();
  });
  if (impl_->services.is_open()) asio::co_spawn(impl_->io, impl_->Accept(impl_->services, true), asio::detached);
  if (impl_->control.is_open()) asio::co_spawn(impl_->io, impl_->Accept(impl_->control, false), asio::detached);
  impl_->io.run();
}

// io_context::stop may be called from other threads. It doesn't wait for requests in progress.
void SimServer::Stop() { impl_->io.stop(); }

}  // namespace tavelund::sim
