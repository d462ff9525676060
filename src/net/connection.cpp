#include "net/connection.h"

#include <sys/sendfile.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>

#include <array>
#include <cerrno>
#include <limits>

#include "core/log.h"

namespace tavelund::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// After a refusal: how long and how much of the rest of the request is read and dropped.
constexpr std::chrono::seconds kLingerDeadline{2};
constexpr std::uint64_t kLingerBytes = 4u << 20;
// One sendfile call at most: other connections get their turn between calls.
constexpr std::size_t kSendfileChunk = 1u << 20;
// Files up to this size are read and sent with their head; larger ones stream with sendfile.
constexpr std::uint64_t kInlineFileBytes = 32 * 1024;

std::string_view View(beast::string_view text) { return {text.data(), text.size()}; }
beast::string_view Beast(std::string_view text) { return {text.data(), text.size()}; }

bool IsParseError(beast::error_code ec) {
  return ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// Reads a small file whole into `out`; the bytes read (fewer when it shrank meanwhile).
std::uint64_t ReadSmallFile(const FileBody& file, std::string& out) {
  out.resize(static_cast<std::size_t>(file.size));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(file.fd.get(), out.data() + done, out.size() - done,
                              static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return done;
}

}  // namespace

std::vector<std::string_view> Request::Values(std::string_view name) const {
  std::vector<std::string_view> values;
  if (fields != nullptr) {
    const auto& all = *static_cast<const http::fields*>(fields);
    const auto [begin, end] = all.equal_range(Beast(name));
    for (auto it = begin; it != end; ++it) values.push_back(View(it->value()));
    return values;
  }
  for (const auto& [key, value] : headers) {
    if (beast::iequals(Beast(key), Beast(name))) values.push_back(value);
  }
  return values;
}

Connection::Connection(asio::ip::tcp::socket socket, ServerShared& shared, std::uint64_t id)
    : stream_(std::move(socket)),
      // Room for a whole head plus one read of body bytes; the parser needs the head in one piece.
      buffer_(shared.limits.max_header_bytes + 64 * 1024),
      shared_(shared),
      id_(id),
      file_deadline_(stream_.get_executor()) {
  Enter(ConnectionPhase::kReadingHead);
}

Connection::~Connection() { shared_.open.erase(id_); }

void Connection::Start() { ReadHead(); }

void Connection::Enter(ConnectionPhase phase) {
  phase_ = phase;
  since_ = std::chrono::steady_clock::now();
}

void Connection::Shed() {
  shared_.open.erase(id_);
  Close();
}

void Connection::Close() {
  beast::error_code ignored;
  file_deadline_.cancel();
  stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  stream_.close();
}

void Connection::Linger() {
  // Closing with request bytes still unread makes the kernel reset the connection, and a reset
  // can discard the response before the client reads it: stop sending, then read and drop what
  // the client still sends, within a deadline and a byte budget.
  beast::error_code ignored;
  stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  stream_.expires_after(kLingerDeadline);
  buffer_.clear();
  Drain();
}

void Connection::Drain() {
  stream_.async_read_some(buffer_.prepare(16 * 1024),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            self->drained_ += n;
                            if (ec || self->drained_ > kLingerBytes) return self->Close();
                            self->Drain();
                          });
}

Request Connection::Head() const {
  Request head;
  if (!parser_ || !parser_->is_header_done()) {
    head.method = "-";
    return head;
  }
  const http::request<http::string_body>& req = parser_->get();
  head.method = View(req.method_string());
  head.target = View(req.target());
  head.version = req.version();
  head.field_count = static_cast<std::size_t>(std::distance(req.begin(), req.end()));
  if (parser_->content_length()) head.content_length = *parser_->content_length();
  head.chunked = parser_->chunked();
  head.fields = static_cast<const http::fields*>(&req);
  return head;
}

void Connection::ReadHead() {
  Enter(served_one_ ? ConnectionPhase::kIdle : ConnectionPhase::kReadingHead);
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(shared_.limits.max_header_bytes));
  // No body limit yet: the handler decides it once the head is admitted, and a declared length
  // is checked against it before the body is read. (Boost 1.74's parser takes an empty limit as
  // zero when it compares a declared length, hence the maximum.)
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  stream_.expires_after(shared_.limits.head_deadline);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            self->OnHead(ec);
                          });
}

void Connection::OnHead(beast::error_code ec) {
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
    parser_.reset();  // the handler sees no half-read head
    return Refuse(431, "header too large");
  }
  if (ec) {
    if (IsParseError(ec)) {
      parser_.reset();
      return Refuse(400, "malformed request");
    }
    return Close();  // closed, timed out or shed
  }
  Enter(ConnectionPhase::kReadingHead);
  const Admission admission = shared_.handler.Admit(Head());
  if (admission.status != 0) return Refuse(admission.status, admission.reason);
  // The parser compares a declared length with its limit only when the head arrives, before
  // the handler has named the limit: compare it here.
  if (parser_->content_length() && *parser_->content_length() > admission.body_limit) {
    return Refuse(413, "body too large");
  }
  parser_->body_limit(admission.body_limit);
  if (parser_->is_done()) return Answer();

  // A client that asks before sending its body (curl does above 1 KiB) is told to go on.
  const http::request<http::string_body>& req = parser_->get();
  const auto expect = req.find(http::field::expect);
  if (expect != req.end() && beast::iequals(expect->value(), "100-continue")) {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    stream_.expires_after(shared_.limits.write_deadline);
    return asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                             [self = shared_from_this()](beast::error_code write_ec, std::size_t) {
                               if (write_ec) return self->Close();
                               self->ReadBody();
                             });
  }
  ReadBody();
}

void Connection::ReadBody() {
  Enter(ConnectionPhase::kReadingBody);
  stream_.expires_after(shared_.limits.body_deadline);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) {
                     self->OnBody(ec);
                   });
}

void Connection::OnBody(beast::error_code ec) {
  if (ec == http::error::body_limit) return Refuse(413, "body too large");
  if (ec) {
    if (IsParseError(ec)) return Refuse(400, "malformed body");
    return Close();
  }
  Answer();
}

void Connection::Answer() {
  const bool keep_alive = parser_->get().keep_alive();
  Request request = Head();
  request.body = std::move(parser_->get().body());
  Reply reply = shared_.handler.Answer(std::move(request));
  if (Response* response = std::get_if<Response>(&reply)) {
    return Send(std::move(*response), keep_alive);
  }
  Enter(ConnectionPhase::kRunning);
  asio::post(*shared_.workers, [self = shared_from_this(),
                                deferred = std::move(std::get<Deferred>(reply)), keep_alive]() {
    Response response = deferred();
    // Back to the I/O thread, which alone touches the connection.
    asio::post(self->stream_.get_executor(),
               [self, response = std::move(response), keep_alive]() mutable {
                 self->Send(std::move(response), keep_alive);
               });
  });
}

void Connection::Refuse(int status, std::string_view reason) {
  const Request head = Head();
  const RefusalLogBudget::Decision log = shared_.refusals.Admit(std::chrono::steady_clock::now());
  if (log.write) {
    const std::string_view name = shared_.limits.log_name;
    if (log.held_back > 0) {
      core::Logf("{}: 거부한 요청 {}건은 기록하지 않았습니다 (너무 많음)", name, log.held_back);
    }
    core::Logf("{}: {} {} 거부 ({}): {}", name, head.method, shared_.handler.Kind(head), status,
               reason);
  }
  Response response = shared_.handler.Refusal(status, head);
  response.status = status;
  Send(std::move(response), false);
}

void Connection::Send(Response response, bool keep_alive) {
  const unsigned version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
  out_body_.clear();
  out_bytes_ = {};
  std::uint64_t length = 0;
  if (auto* text = std::get_if<std::string>(&response.body)) {
    length = text->size();
    if (!response.head_only) out_body_ = std::move(*text);
  } else if (auto* bytes = std::get_if<std::span<const char>>(&response.body)) {
    length = bytes->size();
    if (!response.head_only) out_bytes_ = *bytes;
  } else {
    FileBody& file = std::get<FileBody>(response.body);
    length = file.size;
    if (!response.head_only && file.size > 0) {
      if (file.size <= kInlineFileBytes) {
        // A small file goes out with its head in one write: one system call and one segment.
        length = ReadSmallFile(file, out_body_);
      } else {
        file_ = std::move(file);
      }
    }
  }

  // The head, written here rather than by a serializer: no allocation per header.
  std::string& head = out_head_;
  head.clear();
  const auto status = static_cast<http::status>(response.status);
  head += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  head += std::to_string(response.status);
  head += ' ';
  head += View(http::obsolete_reason(status));
  head += "\r\n";
  for (const Header& header : response.headers) {
    head += header.name;
    head += ": ";
    for (const char c : header.value()) head.push_back(c == '\r' || c == '\n' ? ' ' : c);
    head += "\r\n";
  }
  const bool bodiless = response.status < 200 || response.status == 204 || response.status == 304;
  if (!bodiless) {
    head += "Content-Length: ";
    head += std::to_string(length);
    head += "\r\n";
  }
  if (version == 10 && keep_alive) head += "Connection: keep-alive\r\n";
  if (version != 10 && !keep_alive) head += "Connection: close\r\n";
  head += "\r\n";

  Enter(ConnectionPhase::kWriting);
  keep_alive_ = keep_alive;
  if (file_.fd.valid()) return SendHeadThenFile();
  stream_.expires_after(shared_.limits.write_deadline);
  const std::array<asio::const_buffer, 2> buffers{
      asio::buffer(out_head_),
      out_bytes_.empty() ? asio::const_buffer(out_body_.data(), out_body_.size())
                         : asio::const_buffer(out_bytes_.data(), out_bytes_.size())};
  asio::async_write(stream_, buffers, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->Close();
    self->AfterResponse();
  });
}

void Connection::SendHeadThenFile() {
  file_offset_ = 0;
  file_waiting_ = false;
  // MSG_MORE holds the head back until the file's first bytes join it in one segment. The
  // socket's buffer is empty between responses, so the head nearly always goes at once.
  asio::ip::tcp::socket& socket = stream_.socket();
  if (!socket.native_non_blocking()) {
    beast::error_code ignored;
    socket.native_non_blocking(true, ignored);
  }
  ssize_t sent = 0;
  do {
    sent = ::send(socket.native_handle(), out_head_.data(), out_head_.size(), MSG_MORE | MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent == static_cast<ssize_t>(out_head_.size())) return SendFile();
  if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Close();
  out_head_.erase(0, sent > 0 ? static_cast<std::size_t>(sent) : 0);
  stream_.expires_after(shared_.limits.write_deadline);
  asio::async_write(stream_, asio::buffer(out_head_),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      if (ec) return self->Close();
                      self->SendFile();
                    });
}

void Connection::SendFile() {
  // The kernel copies the file to the socket: no buffer of ours, and no copy through user space.
  asio::ip::tcp::socket& socket = stream_.socket();
  while (static_cast<std::uint64_t>(file_offset_) < file_.size) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(file_.size - static_cast<std::uint64_t>(file_offset_), kSendfileChunk));
    off_t offset = static_cast<off_t>(file_offset_);
    const ssize_t sent = ::sendfile(socket.native_handle(), file_.fd.get(), &offset, want);
    if (sent > 0) {
      file_offset_ = offset;
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The response's deadline runs from the first time the client is waited for; a file that
      // goes out at once needs no timer.
      if (!file_waiting_) {
        file_waiting_ = true;
        file_deadline_.expires_after(shared_.limits.write_deadline);
        file_deadline_.async_wait([weak = weak_from_this()](beast::error_code wait_ec) {
          if (wait_ec) return;
          if (auto alive = weak.lock()) alive->Close();
        });
      }
      socket.async_wait(asio::ip::tcp::socket::wait_write,
                        [self = shared_from_this()](beast::error_code ec) {
                          if (ec || !self->file_.fd.valid()) return self->Close();
                          self->SendFile();
                        });
      return;
    }
    // The file shrank under us or the client went away: the promised length cannot be kept.
    file_ = {};
    return Close();
  }
  file_ = {};
  if (file_waiting_) file_deadline_.cancel();
  AfterResponse();
}

void Connection::AfterResponse() {
  if (!keep_alive_) return Linger();
  served_one_ = true;
  ReadHead();
}

}  // namespace tavelund::net
