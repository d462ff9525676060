#include "app/serve/serve_connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/write.hpp>

#include <limits>
#include <vector>

#include "app/assets/content_security_policy.h"
#include "app/assets/packed_assets.h"
#include "app/serve/bridge_handler.h"
#include "app/serve/request_guard.h"
#include "core/log.h"
#include "platform/bridge_protocol.h"

namespace tavelund::app::serve {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Room for a whole head plus one read of body bytes; the parser needs the head in one piece.
constexpr std::size_t kBufferBytes = kMaxHeaderBytes + 64 * 1024;
// After a refusal: how long and how much of the rest of the request is read and dropped.
constexpr std::chrono::seconds kLingerDeadline{2};
constexpr std::uint64_t kLingerBytes = 4u << 20;

std::string_view View(beast::string_view text) { return {text.data(), text.size()}; }

std::vector<std::string_view> Values(const http::fields& fields, beast::string_view name) {
  std::vector<std::string_view> values;
  const auto [begin, end] = fields.equal_range(name);
  for (auto it = begin; it != end; ++it) values.push_back(View(it->value()));
  return values;
}

// Headers of every response: nothing is sniffed or framed, and no other site sees a Referer.
// "same-origin" rather than "no-referrer": under no-referrer, browsers that follow the Fetch
// standard send "Origin: null" on the page's own POSTs, which the bridge must refuse.
template <typename Response>
void SetCommonHeaders(Response& res, std::string_view cache_control) {
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Referrer-Policy", "same-origin");
  res.set("X-Frame-Options", "DENY");
  res.set("Cross-Origin-Opener-Policy", "same-origin");
  res.set("Cross-Origin-Resource-Policy", "same-origin");
  res.set("Content-Security-Policy",
          beast::string_view(kContentSecurityPolicy.data(), kContentSecurityPolicy.size()));
  res.set(http::field::cache_control, beast::string_view(cache_control.data(), cache_control.size()));
}

// The text a refusal answers with: for the bridge a reply the interface shows, in Korean (403
// stays bare: the interface has its own text for it); for pages a word.
struct RefusalBody {
  std::string text;
  std::string_view content_type;
};

RefusalBody RefusalFor(int status, bool bridge) {
  if (status == 403) return {"forbidden\n", "text/plain; charset=utf-8"};
  if (bridge) {
    std::string message;
    switch (status) {
      case 404: message = "알 수 없는 브리지 주소입니다"; break;
      case 405: message = "브리지 호출은 POST로만 받습니다"; break;
      case 413: message = "요청 본문이 너무 큽니다 (최대 64 MiB)"; break;
      case 431: message = "요청 헤더가 너무 큽니다"; break;
      default: message = "브리지 요청을 읽지 못했습니다"; break;
    }
    return {platform::EncodeBridgeReply(platform::BridgeReply::Failure(std::move(message))),
            "application/json; charset=utf-8"};
  }
  switch (status) {
    case 404: return {"not found\n", "text/plain; charset=utf-8"};
    case 405: return {"method not allowed\n", "text/plain; charset=utf-8"};
    case 413: return {"payload too large\n", "text/plain; charset=utf-8"};
    case 431: return {"request header fields too large\n", "text/plain; charset=utf-8"};
    default: return {"bad request\n", "text/plain; charset=utf-8"};
  }
}

bool IsParseError(beast::error_code ec) {
  return ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, ServeShared& shared, std::uint64_t id)
    : stream_(std::move(socket)), buffer_(kBufferBytes), shared_(shared), id_(id) {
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

void Connection::ReadHead() {
  Enter(served_one_ ? ConnectionPhase::kIdle : ConnectionPhase::kReadingHead);
  bridge_ = false;
  method_ = "-";
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
  // No body limit yet: the route decides it once the head has passed the checks, and a declared
  // length is checked against it before the body is read (request_limits.h). (Boost 1.74's
  // parser takes an empty limit as zero when it compares a declared length, hence the maximum.)
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  stream_.expires_after(kHeadDeadline);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            self->OnHead(ec);
                          });
}

void Connection::OnHead(beast::error_code ec) {
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
    return Refuse(431, "header too large");
  }
  if (ec) {
    if (IsParseError(ec)) return Refuse(400, "malformed request");
    return Close();  // closed, timed out or shed
  }
  Enter(ConnectionPhase::kReadingHead);
  const http::request<http::string_body>& req = parser_->get();
  method_ = std::string(View(req.method_string()));
  const std::string_view target = View(req.target());
  bridge_ = TargetPath(target).starts_with(kBridgePrefix);

  const RequestFacts facts{
      .host = Values(req, "Host"),
      .origin = Values(req, "Origin"),
      .token = Values(req, beast::string_view(kTokenHeader.data(), kTokenHeader.size())),
      .bridge = bridge_,
  };
  const Verdict verdict = GuardRequest(facts, {.port = shared_.port, .token = shared_.token});
  if (verdict != Verdict::kAllow) return Refuse(403, VerdictText(verdict));

  std::optional<std::uint64_t> length;
  if (parser_->content_length()) length = *parser_->content_length();
  const HeadDecision decision = CheckRequestHead({
      .method = method_,
      .target = target,
      .field_count = static_cast<std::size_t>(std::distance(req.begin(), req.end())),
      .content_length = length,
      .chunked = parser_->chunked(),
  });
  if (decision.status != 0) return Refuse(decision.status, decision.reason);
  parser_->body_limit(decision.body_limit);
  if (parser_->is_done()) return decision.route == Route::kAsset ? ServeAsset() : RunCall();

  // A client that asks before sending its body (curl does above 1 KiB) is told to go on.
  const auto expect = req.find(http::field::expect);
  if (expect != req.end() && beast::iequals(expect->value(), "100-continue")) {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    stream_.expires_after(kWriteDeadline);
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
  stream_.expires_after(kBodyDeadline);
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
  bridge_ ? RunCall() : ServeAsset();
}

void Connection::ServeAsset() {
  const http::request<http::string_body>& req = parser_->get();
  const PackedAsset* asset = FindPackedAsset(TargetPath(View(req.target())));
  if (asset == nullptr) {
    auto res = std::make_shared<http::response<http::string_body>>(http::status::not_found,
                                                                   req.version());
    SetCommonHeaders(*res, "no-store");
    res->set(http::field::content_type, "text/plain; charset=utf-8");
    res->body() = "not found\n";
    res->prepare_payload();
    return Send(std::move(res), req.keep_alive());
  }
  // Vite names everything under /assets/ by its content hash; the rest may change.
  const bool hashed = asset->path.starts_with("/assets/");
  const std::string_view cache = hashed ? "public, max-age=31536000, immutable" : "no-cache";
  const beast::string_view type(asset->mime_type.data(), asset->mime_type.size());
  if (req.method() == http::verb::head) {
    auto res = std::make_shared<http::response<http::empty_body>>(http::status::ok, req.version());
    SetCommonHeaders(*res, cache);
    res->set(http::field::content_type, type);
    res->content_length(asset->bytes.size());
    return Send(std::move(res), req.keep_alive());
  }
  auto res =
      std::make_shared<http::response<http::span_body<const char>>>(http::status::ok, req.version());
  SetCommonHeaders(*res, cache);
  res->set(http::field::content_type, type);
  res->body() = {reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size()};
  res->prepare_payload();
  Send(std::move(res), req.keep_alive());
}

void Connection::RunCall() {
  Enter(ConnectionPhase::kRunning);
  const bool keep_alive = parser_->get().keep_alive();
  const unsigned version = parser_->get().version();
  asio::post(shared_.calls, [self = shared_from_this(), body = std::move(parser_->get().body()),
                             keep_alive, version]() mutable {
    BridgeResponse answer = HandleBridgeCall(self->shared_.app, body);
    body = {};
    // Back to the I/O thread, which alone touches the connection.
    asio::post(self->stream_.get_executor(),
               [self, answer = std::move(answer), keep_alive, version]() mutable {
                 auto res = std::make_shared<http::response<http::string_body>>(
                     static_cast<http::status>(answer.status), version);
                 SetCommonHeaders(*res, "no-store");
                 res->set(http::field::content_type, "application/json; charset=utf-8");
                 res->body() = std::move(answer.body);
                 res->prepare_payload();
                 self->Send(std::move(res), keep_alive);
               });
  });
}

void Connection::Refuse(int status, std::string_view reason) {
  const RefusalLogBudget::Decision log = shared_.refusals.Admit(std::chrono::steady_clock::now());
  if (log.write) {
    if (log.held_back > 0) {
      core::Logf("serve: 거부한 요청 {}건은 기록하지 않았습니다 (너무 많음)", log.held_back);
    }
    core::Logf("serve: {} {} 거부 ({}): {}", method_, bridge_ ? "bridge" : "page", status, reason);
  }
  RefusalBody body = RefusalFor(status, bridge_);
  const unsigned version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
  auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(status),
                                                                 version);
  SetCommonHeaders(*res, "no-store");
  res->set(http::field::content_type,
           beast::string_view(body.content_type.data(), body.content_type.size()));
  res->body() = std::move(body.text);
  res->prepare_payload();
  Send(std::move(res), false);
}

template <typename Response>
void Connection::Send(std::shared_ptr<Response> response, bool keep_alive) {
  Enter(ConnectionPhase::kWriting);
  response->keep_alive(keep_alive);
  stream_.expires_after(kWriteDeadline);
  http::async_write(stream_, *response,
                    [self = shared_from_this(), response, keep_alive](beast::error_code ec,
                                                                      std::size_t) {
                      if (ec) return self->Close();
                      if (!keep_alive) return self->Linger();
                      self->served_one_ = true;
                      self->ReadHead();
                    });
}

}  // namespace tavelund::app::serve
