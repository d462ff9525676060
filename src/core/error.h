// Error values: an immutable, cheaply copied handle to a message and the errors it wraps.
//
// An empty Error means success. Sentinel errors are declared once as `inline const Error`
// objects made with Error::Sentinel; identity is the object, so `Is` finds a sentinel through any
// wrapping or join, and its code (the sentinel's own name) is what the interface keys on.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavelund::core {

// Holder of the typed detail an error may carry (a relay status code, an exit status, ...): any
// plain struct, found again through wrapping with `As<T>`.
class ErrorDetail {
 public:
  virtual ~ErrorDetail() = default;
};

template <typename T>
struct ErrorDetailOf final : ErrorDetail {
  explicit ErrorDetailOf(T v) : value(std::move(v)) {}
  T value;
};

class [[nodiscard]] Error {
 public:
  // Success.
  Error() = default;

  // A new error with its own identity, for one-off failures.
  static Error New(std::string message);
  // A sentinel: an error with its own identity and a stable code, its declared name
  // ("ErrProjectNotFound"), which travels to the interface beside the message.
  static Error Sentinel(std::string code, std::string message);
  // An error that prints `message` and keeps `causes` reachable for `Is` and `As`.
  static Error Wrapping(std::string message, std::vector<Error> causes);
  // An error carrying a typed detail, found again with `As<T>`.
  template <typename Detail>
  static Error WithDetail(std::string message, Detail detail, std::vector<Error> causes = {});

  bool ok() const { return node_ == nullptr; }
  explicit operator bool() const { return node_ != nullptr; }

  // The full text; empty for success.
  const std::string& message() const;
  const std::vector<Error>& causes() const;
  const ErrorDetail* detail() const;
  // The sentinel's code; "" for any other error (see CodeOf).
  const std::string& code() const;

  // Identity comparison: the same error object, not merely the same text.
  friend bool operator==(const Error& a, const Error& b) { return a.node_ == b.node_; }

 private:
  struct Node {
    std::string code;
    std::string message;
    std::vector<Error> causes;
    std::shared_ptr<const ErrorDetail> detail;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

  std::shared_ptr<const Node> node_;
};

// Whether `target` is `err` or is wrapped anywhere inside it (depth-first through joins).
bool Is(const Error& err, const Error& target);

// The first detail of type `Detail` found depth-first in `err`, or nullptr.
template <typename Detail>
const Detail* As(const Error& err) {
  if (!err) return nullptr;
  if (auto* found = dynamic_cast<const ErrorDetailOf<Detail>*>(err.detail())) return &found->value;
  for (const Error& cause : err.causes()) {
    if (auto* found = As<Detail>(cause)) return found;
  }
  return nullptr;
}

// The code of the first sentinel found depth-first in `err` (itself, then what it wraps), so a
// failure keeps its sentinel's code through any wrapping; kUnclassifiedCode when none is found.
inline constexpr std::string_view kUnclassifiedCode = "ErrUnclassified";
std::string_view CodeOf(const Error& err);

// Joins the non-empty errors; their messages separated by newlines. Success when none fails.
Error Join(std::vector<Error> errors);

namespace detail {
inline void CollectCauses(std::vector<Error>&) {}
template <typename First, typename... Rest>
void CollectCauses(std::vector<Error>& causes, const First& first, const Rest&... rest) {
  if constexpr (std::is_same_v<std::remove_cvref_t<First>, Error>) {
    if (first) causes.push_back(first);
  }
  CollectCauses(causes, rest...);
}
}  // namespace detail

// Formats a message in the manner of Go's fmt.Errorf with %w: every Error argument prints its
// message and is wrapped, so `Is` still finds it. Pass `err.message()` to print without wrapping.
template <typename... Args>
Error Errorf(fmt::format_string<Args...> format, Args&&... args) {
  std::vector<Error> causes;
  detail::CollectCauses(causes, args...);
  return Error::Wrapping(fmt::format(format, std::forward<Args>(args)...), std::move(causes));
}

template <typename Detail>
Error Error::WithDetail(std::string message, Detail detail, std::vector<Error> causes) {
  auto node = std::make_shared<Node>();
  node->message = std::move(message);
  node->causes = std::move(causes);
  node->detail = std::make_shared<const ErrorDetailOf<Detail>>(std::move(detail));
  return Error(std::move(node));
}

}  // namespace tavelund::core

template <>
struct fmt::formatter<tavelund::core::Error> : fmt::formatter<std::string_view> {
  auto format(const tavelund::core::Error& err, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(err.message(), ctx);
  }
};
