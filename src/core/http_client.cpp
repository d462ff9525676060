/*
 * Sends HTTP requests through libcurl, one fresh easy handle per hop, and follows redirects in its
 * own loop instead of curl's. Do fixes the deadline once, then alternates between Perform, which
 * runs a single exchange, and the checks that decide whether the next target may be requested.
 * During an exchange curl calls OnHeader, OnBody and OnProgress, which share one Transfer on
 * Perform's stack. A callback can only tell curl to stop, so it leaves the reason in the Transfer,
 * and Perform turns that into the error the caller sees. The client itself holds nothing but
 * constant options, so concurrent calls share no mutable state of its own.
 */
#include "core/http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <atomic>
#include <mutex>
#include <optional>

#include "core/build_flavour.h"
#include "core/http_redirect.h"
#include "core/settings.h"
#include "core/strings.h"

namespace tavelund::core {

namespace {

using Clock = std::chrono::steady_clock;

void GlobalInit() {
  // The constructor comes through here, so curl's global set-up is done once, before this client
  // creates any easy handle, even when several threads build clients together.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Go's url.Error operation name: "Get", "Post", ...
std::string OpName(std::string_view method) {
  std::string op = ToLowerAscii(method);
  // Upper-cases the first letter by its distance from 'a': "POST" becomes "post", then "Post". An
  // empty method has no first letter to change.
  if (!op.empty()) op[0] = static_cast<char>(op[0] - 'a' + 'A');
  return op;
}

// The cause is wrapped, not flattened to text, so callers can still test for it, as with
// ErrDeadlineExceeded or an error from their own callback.
Error UrlError(std::string_view method, std::string_view url, const Error& cause) {
  return Errorf("{} {}: {}", OpName(method), Quote(url), cause);
}

// Why a transfer stopped early: the context's own end, or the request's time-out.
Error TimedOut(const Context& ctx, bool by_context) {
  if (by_context) {
    if (Error done = ctx.Err()) return done;
    // curl's timer can fire just before the context itself reports its end; the deadline is then
    // still the right answer.
    return ErrDeadlineExceeded;
  }
  return Errorf("{} (Client.Timeout exceeded)", ErrDeadlineExceeded);
}

// Other 3xx codes, such as 304, are left out and reach the caller as ordinary answers.
bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State of one hop, handed to the curl callbacks as their user pointer. The context, the handle
// and the sink are borrowed and must outlive curl_easy_perform.
struct Transfer {
  const Context* ctx = nullptr;
  CURL* easy = nullptr;
  std::size_t body_limit = 0;
  bool body_too_large = false;
  bool discard_body = false;
  // The outcome, whereas discard_body is the wish: set when OnBody itself broke off the transfer,
  // so Perform can tell that stop from a real write error.
  bool body_discarded = false;
  long status = 0;  // of the response whose headers came last
  bool canceled = false;
  // Idle watch: the transfer ends once the byte counts stand still for stall_timeout.
  std::chrono::milliseconds stall_timeout{0};
  // No real count is -1, so the first progress call registers as movement and starts the idle
  // clock.
  curl_off_t last_down = -1;
  curl_off_t last_up = -1;
  Clock::time_point last_moved{};
  bool stalled = false;
  const std::function<Error(int, std::string_view)>* body_sink = nullptr;
  Error sink_error;
  HttpResponse response;
};

// Returning fewer bytes than were offered makes curl end the transfer with CURLE_WRITE_ERROR; that
// is how each refusal below works. Without a discard or a sink, the pieces are gathered in
// response.body.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer->discard_body) {
    // A redirect's Location is only taken once its response is complete, so its body is read
    // and dropped; any other body ends the transfer, which Perform takes as success.
    if (IsRedirectStatus(transfer->status)) return bytes;
    transfer->body_discarded = true;
    return 0;
  }
  if (transfer->body_sink != nullptr) {
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    transfer->sink_error = (*transfer->body_sink)(static_cast<int>(status), {data, bytes});
    return transfer->sink_error ? 0 : bytes;
  }
  // Tested before appending, so the stored body never exceeds the limit. With a limit of 10000, a
  // body of exactly 10000 bytes passes and one more byte is refused.
  if (transfer->body_limit > 0 && transfer->response.body.size() + bytes > transfer->body_limit) {
    transfer->body_too_large = true;
    return 0;
  }
  transfer->response.body.append(data, bytes);
  return bytes;
}

// curl calls this once per header line, without a terminating NUL. The blank line that ends the
// headers has no colon and falls through.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    transfer->response.headers.clear();  // a new response (after 100 Continue, for one)
    transfer->status = 0;
    // In "HTTP/1.1 307 Temporary Redirect" the three characters after the first space give 307. If
    // they are not a number, from_chars leaves the status at the 0 set above.
    if (const std::size_t space = line.find(' '); space != std::string_view::npos) {
      const std::string_view code = line.substr(space + 1, 3);
      std::from_chars(code.data(), code.data() + code.size(), transfer->status);
    }
    return bytes;
  }
  // Split at the first colon only, since a value such as a Location can contain more. Trimming
  // also removes the line's CR and LF.
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    transfer->response.headers.emplace_back(ToLowerAscii(TrimSpace(line.substr(0, colon))),
                                            std::string(TrimSpace(line.substr(colon + 1))));
  }
  return bytes;
}

// A non-zero return makes curl abort the transfer. The context is asked first, so a cancelled
// request is not reported as stalled. The unnamed parameters are the expected totals; only the
// bytes moved so far matter here.
int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->ctx->Done()) {
    transfer->canceled = true;
    return 1;
  }
  if (transfer->stall_timeout.count() > 0) {
    const Clock::time_point now = Clock::now();
    if (down != transfer->last_down || up != transfer->last_up) {
      transfer->last_down = down;
      transfer->last_up = up;
      transfer->last_moved = now;
    } else if (now - transfer->last_moved >= transfer->stall_timeout) {
      transfer->stalled = true;
      return 1;
    }
  }
  return 0;
}

// Adds the extra PEM certificates to the connection's trust store, beside the system's.
CURLcode OnSslContext(CURL*, void* ssl_ctx, void* user) {
  const auto* pem = static_cast<const std::string*>(user);
  // The store belongs to the SSL context and is not freed here.
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
  if (bio == nullptr) return CURLE_OUT_OF_MEMORY;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    // The store takes its own reference, so the one from PEM_read_bio_X509 must still be released.
    X509_STORE_add_cert(store, cert);  // a duplicate is harmless
    X509_free(cert);
  }
  // OpenSSL queues errors per thread; left there, this one could be taken for a failure of the
  // handshake that follows.
  ERR_clear_error();  // the end of the PEM text reads as an error
  BIO_free(bio);
  return CURLE_OK;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

Slist MakeSlist(const std::vector<std::string>& items) {
  curl_slist* list = nullptr;
  // curl copies the text, so the items may go away afterwards. No items give a null list, which
  // Perform checks for before setting CURLOPT_CONNECT_TO.
  for (const std::string& item : items) list = curl_slist_append(list, item.c_str());
  return Slist(list);
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpClientOptions options) : options_(std::move(options)) {
    GlobalInit();
  }

  Result<HttpResponse> Do(const Context& ctx, const HttpRequest& request) override {
    std::optional<Clock::time_point> deadline;
    // Fixed once for all hops: with 30 s allowed and 12 s spent on the first hop, the second gets
    // 18 s. A zero time-out leaves it empty.
    if (request.timeout.count() > 0) deadline = Clock::now() + request.timeout;

    // A copy, because each redirect may rewrite method, headers and body. The original request
    // stays as it was, and errors keep naming its method even after a POST has turned into a GET.
    RedirectHop hop_request{.method = request.method.empty() ? "GET" : request.method,
                            .url = request.url,
                            .headers = request.headers,
                            .body = request.body};
    int redirects = 0;
    while (true) {
      Result<Hop> hop = Perform(ctx, request, hop_request, deadline);
      if (!hop) return hop.error();
      if (request.redirects == RedirectMode::kRefuse || !IsRedirectStatus(hop->response.status) ||
          hop->redirect_target.empty()) {
        return std::move(hop->response);  // a redirect status without a Location is an answer
      }
      std::string target = std::move(hop->redirect_target);
      // Counted before the target is vetted. With max_redirects = 3, up to four requests go out
      // and the fourth redirect answer fails; with 0 the first one does.
      if (++redirects > request.max_redirects) {
        return UrlError(request.method, target, ErrHttpTooManyRedirects);
      }
      // Core cannot know the caller's outbound policy, so a request that did not bring one never
      // reaches an address nobody checked.
      if (!request.vet_redirect) return UrlError(request.method, target, ErrHttpRedirectUnchecked);
      if (Error refused = request.vet_redirect(target)) {
        return UrlError(request.method, target, refused);
      }
      // Decides what the next hop may carry, and can refuse, for example when a body would have to
      // be sent again to another origin.
      Result<RedirectHop> next = NextRedirectHop(hop_request, hop->response.status, target);
      if (!next) return UrlError(request.method, target, next.error());
      hop_request = std::move(*next);
    }
  }

 private:
  struct Hop {
    HttpResponse response;
    std::string redirect_target;  // absolute Location of a redirect response, else ""
  };

  // Runs one exchange: `hop` says what is sent, `request` supplies the limits, the sink and the
  // method named in errors.
  Result<Hop> Perform(const Context& ctx, const HttpRequest& request, const RedirectHop& hop,
                      std::optional<Clock::time_point> deadline) const {
    const std::string& method = hop.method;
    const std::string& url = hop.url;
    const std::string& body = hop.body;
    if (Error done = ctx.Err()) return UrlError(request.method, url, done);
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return UrlError(request.method, url, Error::New("curl_easy_init failed"));
    CURL* h = easy.get();

    Transfer transfer;
    transfer.ctx = &ctx;
    transfer.easy = h;
    transfer.body_limit = request.body_limit;
    transfer.discard_body = request.discard_body;
    transfer.stall_timeout = request.stall_timeout;
    transfer.last_moved = Clock::now();
    if (request.body_sink) transfer.body_sink = &request.body_sink;
    char error_text[CURL_ERROR_SIZE] = {};

    std::vector<std::string> header_lines;
    bool has_expect = false;
    for (const auto& [name, value] : hop.headers) {
      header_lines.push_back(name + ": " + value);
      if (ToLowerAscii(name) == "expect") has_expect = true;
    }
    // A header with no value tells curl to leave out its own. Otherwise it may add "Expect:
    // 100-continue" to larger bodies and wait for a reply before sending them.
    if (!has_expect) header_lines.push_back("Expect:");
    Slist headers = MakeSlist(header_lines);
    Slist connect_to = MakeSlist(options_.connect_to);

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Limits curl to these two schemes, so a file: URL fails instead of reading a local file.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its time-outs, which would affect the whole multi-threaded
    // process.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Do must see each redirect to vet it; CURLINFO_REDIRECT_URL, read below, also depends on curl
    // not following by itself.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_USERAGENT,
                     ("tavelund-editor/" + std::string(settings::kAppVersion)).c_str());
    // curl keeps the pointer and does not copy the list, so `headers` has to live until the
    // transfer is over.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (connect_to) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get());
    if (!options_.extra_ca_pem.empty()) {
      curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
      curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &options_.extra_ca_pem);
    }
    if (method == "GET" && body.empty()) {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      // The body is not copied either; it stays in `hop` during the transfer. The explicit size
      // lets it contain NUL bytes. These options imply POST, so another method, or a GET with a
      // body, replaces just the name.
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    // Progress calls are off by default; without this line neither cancellation nor the idle limit
    // would be noticed.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

    // The earlier of the request's own time-out and the context's deadline.
    std::optional<Clock::time_point> until = deadline;
    bool context_deadline_first = false;
    // On a tie the request's own time-out is named as the cause.
    if (auto ctx_deadline = ctx.Deadline(); ctx_deadline && (!until || *ctx_deadline < *until)) {
      until = ctx_deadline;
      context_deadline_first = true;
    }
    if (until) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now()).count();
      // Must return here: curl reads a time-out of 0 as no limit, and less than a millisecond left
      // is rounded down to 0.
      if (left <= 0) return UrlError(request.method, url, TimedOut(ctx, context_deadline_first));
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    }

    const CURLcode code = curl_easy_perform(h);
    const bool stopped_at_body = code == CURLE_WRITE_ERROR && transfer.body_discarded;
    if (code != CURLE_OK && !stopped_at_body) {
      // The recorded reasons come before curl's code, which would only say that a write failed or
      // a callback aborted.
      if (transfer.body_too_large) return UrlError(request.method, url, ErrHttpBodyTooLarge);
      if (transfer.sink_error) return UrlError(request.method, url, transfer.sink_error);
      if (transfer.stalled) return UrlError(request.method, url, ErrHttpStalled);
      if (transfer.canceled || code == CURLE_OPERATION_TIMEDOUT) {
        return UrlError(request.method, url,
                        TimedOut(ctx, transfer.canceled || context_deadline_first));
      }
      // The buffer usually has more detail than the code's general text, but curl may leave it
      // empty.
      std::string reason = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
      return UrlError(request.method, url,
                      Error::WithDetail(std::move(reason), HttpTransportFailure{.curl_code = static_cast<int>(code)}));
    }

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    transfer.response.url = url;
    Hop answered{.response = std::move(transfer.response)};
    if (IsRedirectStatus(status)) {
      char* target = nullptr;
      curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target);
      // The string belongs to the easy handle, so it is copied before that is cleaned up. It stays
      // null when the answer has no Location.
      if (target != nullptr) answered.redirect_target = target;
    }
    return answered;
  }

  const HttpClientOptions options_;
};

}  // namespace

std::string HttpResponse::Header(std::string_view name) const {
  // Stored names are already lower-case, so only the wanted one is converted.
  const std::string wanted = ToLowerAscii(name);
  for (const auto& [key, value] : headers) {
    if (key == wanted) return value;
  }
  return {};
}

std::shared_ptr<HttpClient> NewCurlHttpClient(HttpClientOptions options) {
  HttpClientOptions flavour = FlavourHttpClientOptions();
  options.connect_to.insert(options.connect_to.end(), flavour.connect_to.begin(),
                            flavour.connect_to.end());
  if (!flavour.extra_ca_pem.empty()) {
    // Keeps the next BEGIN line on a line of its own when the caller's PEM text lacks a final line
    // feed.
    if (!options.extra_ca_pem.empty()) options.extra_ca_pem += "\n";
    options.extra_ca_pem += flavour.extra_ca_pem;
  }
  return std::make_shared<CurlHttpClient>(std::move(options));
}

}  // namespace tavelund::core
