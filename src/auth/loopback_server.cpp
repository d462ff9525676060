#include "auth/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <string>

#include "auth/errors.h"
#include "core/unique_fd.h"

namespace tavelund::auth {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kReadTimeout = std::chrono::seconds(10);
constexpr auto kWriteTimeout = std::chrono::seconds(10);
// The browser needs one connection (two with a favicon request); more at once are refused.
constexpr std::size_t kMaxConnections = 4;
// A redirect's request head is small; anything longer is not a browser coming back.
constexpr std::size_t kMaxRequestHead = 16 * 1024;

// Waits for `events` on `fd` until `deadline`; false on time-out, on the wake descriptor or on
// an error.
bool WaitFor(int fd, short events, int wake, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(fds, 2, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || fds[1].revents) return false;
    return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Error";
  }
}

std::string Response(int status, std::string_view content_type, std::string_view body) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(ReasonPhrase(status));
  out += "\r\nContent-Type: ";
  out += content_type;
  out += "\r\nContent-Length: " + std::to_string(body.size());
  // The callback address carries the code and state: never pass it on as a referrer, never keep
  // the page in a cache.
  out += "\r\nReferrer-Policy: no-referrer\r\nCache-Control: no-store";
  if (status == 405) out += "\r\nAllow: GET";
  out += "\r\nConnection: close\r\n\r\n";
  out += body;
  return out;
}

// Reads one request head; empty when the client was too slow, too long-winded or went away.
std::string ReadHead(int fd, int wake) {
  const auto deadline = Clock::now() + kReadTimeout;
  std::string head;
  char buf[2048];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > kMaxRequestHead || !WaitFor(fd, POLLIN, wake, deadline)) return {};
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return {};
    head.append(buf, static_cast<std::size_t>(n));
  }
  return head;
}

void WriteAll(int fd, int wake, std::string_view bytes) {
  const auto deadline = Clock::now() + kWriteTimeout;
  while (!bytes.empty()) {
    if (!WaitFor(fd, POLLOUT, wake, deadline)) return;
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

struct LoopbackServer::Serving {
  std::shared_ptr<OutcomeSlot> slot;
  std::string expected_state;
  std::string expected_nonce;

  // Answers one connection: GET /callback is judged, everything else refused.
  void Answer(int fd, int wake) const {
    const std::string head = ReadHead(fd, wake);
    if (head.empty()) return;
    const std::string_view line = std::string_view(head).substr(0, head.find("\r\n"));
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = line.find(' ', sp1 == std::string_view::npos ? sp1 : sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos) {
      WriteAll(fd, wake, Response(400, "text/plain; charset=utf-8", "400 Bad Request\n"));
      return;
    }
    const std::string_view method = line.substr(0, sp1);
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    if (path != "/callback") {
      WriteAll(fd, wake, Response(404, "text/plain; charset=utf-8", "404 page not found\n"));
      return;
    }
    if (method != "GET") {
      WriteAll(fd, wake, Response(405, "text/plain; charset=utf-8", "405 method not allowed\n"));
      return;
    }
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    CallbackAnswer answer = JudgeCallback(query, expected_state, expected_nonce);
    // The outcome is handed over before the page is written, so a browser slow to read the page
    // cannot hold up the sign-in.
    if (answer.result) {
      slot->Offer(std::move(*answer.result));
    } else {
      slot->Offer(std::move(answer.error));
    }
    // The page is written even while the server closes (within the write time-out): the
    // teacher should see how the sign-in ended.
    WriteAll(fd, /*wake=*/-1, Response(answer.status, "text/html; charset=utf-8", answer.page));
  }
};

LoopbackServer::LoopbackServer(core::UniqueFd listener, core::UniqueFd wake_read,
                               core::UniqueFd wake_write, int port)
    : listener_(std::move(listener)),
      wake_read_(std::move(wake_read)),
      wake_write_(std::move(wake_write)),
      port_(port) {}

LoopbackServer::~LoopbackServer() { (void)Close(); }

core::Result<std::unique_ptr<LoopbackServer>> LoopbackServer::Start(int port) {
  auto bind_error = [port](int err) {
    std::string reason = std::strerror(err);
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(reason[0]));
    return core::Errorf("{}: listen tcp 127.0.0.1:{}: bind: {}", ErrLoopbackBind, port, reason);
  };
  if (port < 0 || port > 65535) return bind_error(EINVAL);
  core::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener.valid()) return bind_error(errno);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener.get(), 16) != 0) {
    return bind_error(errno);
  }
  socklen_t len = sizeof addr;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      addr.sin_family != AF_INET) {
    return core::Errorf("{}: could not resolve tcp addr", ErrLoopbackBind);
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return bind_error(errno);
  return std::unique_ptr<LoopbackServer>(new LoopbackServer(
      std::move(listener), core::UniqueFd(wake[0]), core::UniqueFd(wake[1]), ntohs(addr.sin_port)));
}

core::Result<CallbackResult> LoopbackServer::WaitForCallback(const core::Context& ctx,
                                                             std::string_view expected_state,
                                                             std::string_view expected_nonce) {
  auto serving = std::make_shared<Serving>(Serving{std::make_shared<OutcomeSlot>(),
                                                   std::string(expected_state),
                                                   std::string(expected_nonce)});
  {
    std::lock_guard lock(mu_);
    if (closed_ || serving_.joinable()) return core::Error::New("http: Server closed");
    serving_ = std::thread([serving, listener = listener_.get(), wake = wake_read_.get()] {
      struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
      };
      std::list<Connection> connections;
      for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          serving->slot->Offer(core::Errorf("accept tcp 127.0.0.1: {}", std::strerror(errno)));
          break;
        }
        if (fds[1].revents) break;
        for (auto it = connections.begin(); it != connections.end();) {
          if (it->done->load()) {
            it->thread.join();
            it = connections.erase(it);
          } else {
            ++it;
          }
        }
        core::UniqueFd conn(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!conn.valid()) continue;  // the client gave up before we took it
        if (connections.size() >= kMaxConnections) continue;  // closed unanswered
        auto done = std::make_shared<std::atomic<bool>>(false);
        connections.push_back({std::thread([serving, wake, done, fd = std::move(conn)] {
                                 serving->Answer(fd.get(), wake);
                                 done->store(true);
                               }),
                               done});
      }
      for (Connection& connection : connections) connection.thread.join();
    });
  }
  core::Result<CallbackResult> outcome = serving->slot->Wait(ctx);
  (void)Close();
  return outcome;
}

core::Error LoopbackServer::Close() {
  std::lock_guard lock(mu_);
  if (closed_) return {};
  closed_ = true;
  const char byte = 1;
  (void)!::write(wake_write_.get(), &byte, 1);
  if (serving_.joinable()) serving_.join();
  listener_.Reset();
  return {};
}

}  // namespace tavelund::auth
