#include "net/loopback_server.h"

#include <fmt/format.h>
#include <pthread.h>

#include <csignal>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <optional>
#include <vector>

#include "core/log.h"
#include "net/connection.h"
#include "net/connection_shedding.h"

namespace tavelund::net {

namespace asio = boost::asio;
using asio::ip::tcp;

struct LoopbackServer::Impl {
  Impl(const Handler& handler, Limits limits) : shared{.handler = handler, .limits = limits} {
    if (limits.worker_threads > 0) {
      workers.emplace(static_cast<std::size_t>(limits.worker_threads));
      shared.workers = &*workers;
    }
  }

  void Accept();
  void OnAccepted(boost::system::error_code ec, tcp::socket socket);
  // Closes one connection when the table is over its size; false when none may be closed.
  bool MakeRoom();

  // Declared first so that it outlives every connection (they leave it as they end).
  ServerShared shared;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer accept_pause{io};
  std::uint64_t next_id = 0;
  // Destroyed before the I/O context: waits for running answers, which are posted to it.
  std::optional<asio::thread_pool> workers;
};

void LoopbackServer::Impl::Accept() {
  acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    OnAccepted(ec, std::move(socket));
  });
}

void LoopbackServer::Impl::OnAccepted(boost::system::error_code ec, tcp::socket socket) {
  if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
  if (ec) {
    // Out of descriptors or memory: try again shortly instead of spinning on the error.
    core::Logf("{}: 연결을 받을 수 없습니다: {}", shared.limits.log_name, ec.message());
    accept_pause.expires_after(std::chrono::milliseconds(100));
    accept_pause.async_wait([this](boost::system::error_code wait_ec) {
      if (!wait_ec) Accept();
    });
    return;
  }
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  const std::uint64_t id = next_id++;
  auto connection = std::make_shared<Connection>(std::move(socket), shared, id);
  shared.open.emplace(id, connection);
  if (shared.open.size() > shared.limits.max_connections && !MakeRoom()) {
    // Every slot waits for an admitted answer: the newcomer waits for none of them.
    connection->Shed();
  } else {
    connection->Start();
  }
  Accept();
}

bool LoopbackServer::Impl::MakeRoom() {
  std::vector<std::shared_ptr<Connection>> connections;
  std::vector<ConnectionView> views;
  connections.reserve(shared.open.size());
  views.reserve(shared.open.size());
  for (const auto& [id, weak] : shared.open) {
    if (std::shared_ptr<Connection> c = weak.lock()) {
      connections.push_back(c);
      views.push_back(c->view());
    }
  }
  // The newest connection is in the table too, reading its head since just now: it goes only
  // when nothing older may.
  const std::optional<std::size_t> victim = ChooseConnectionToShed(views);
  if (!victim) return false;
  connections[*victim]->Shed();
  return true;
}

LoopbackServer::LoopbackServer(const Handler& handler, Limits limits)
    : impl_(std::make_unique<Impl>(handler, limits)) {}

LoopbackServer::~LoopbackServer() { Stop(); }

core::Error LoopbackServer::Bind(int port) {
  boost::system::error_code ec;
  tcp::acceptor& acceptor = impl_->acceptor;
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"),
                               static_cast<unsigned short>(port));
  acceptor.open(endpoint.protocol(), ec);
  // SO_REUSEADDR only: SO_REUSEPORT would let a second process (of the same user) bind the same
  // port and take a share of the connections; a taken port must fail instead.
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  // The kernel's largest backlog: a burst of connections waits for the I/O thread, not refused.
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) port_ = acceptor.local_endpoint(ec).port();
  if (ec || port_ <= 0) {
    port_ = 0;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    if (port == 0) return core::Error::New("127.0.0.1에서 빈 포트를 열 수 없습니다");
    return core::Error::New(
        fmt::format("127.0.0.1:{} 포트를 열 수 없습니다 (이미 사용 중일 수 있습니다)", port));
  }
  return {};
}

void LoopbackServer::Run() {
  if (port_ == 0 || stop_requested_) return;
  // sendfile has no MSG_NOSIGNAL: a client that goes away mid-file would raise SIGPIPE, whose
  // default action ends the whole program. Blocked on this thread, the write fails with EPIPE
  // instead; the signal left pending is taken back before the old mask returns.
  sigset_t pipe_only;
  sigset_t previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  impl_->Accept();
  impl_->io.run();
  const timespec no_wait{};
  while (sigtimedwait(&pipe_only, nullptr, &no_wait) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  const std::uint64_t held_back = impl_->shared.refusals.held_back();
  if (held_back > 0) {
    core::Logf("{}: 거부한 요청 {}건은 기록하지 않았습니다 (너무 많음)", impl_->shared.limits.log_name,
               held_back);
  }
}

void LoopbackServer::Stop() {
  stop_requested_ = true;
  // Thread-safe, and a later run() returns at once.
  impl_->io.stop();
}

}  // namespace tavelund::net
