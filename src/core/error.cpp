/*
 * Builds immutable error nodes and walks the tree they form through their causes. Each factory
 * fills a fresh Node and hands it over as a pointer to const, so copies of an Error can share it.
 * The accessors give an empty value when there is no node, which lets the searches and Join handle
 * success without a null check of their own.
 */
#include "core/error.h"

namespace tavelund::core {

Error Error::New(std::string message) {
  auto node = std::make_shared<Node>();
  node->message = std::move(message);
  return Error(std::move(node));
}

Error Error::Sentinel(std::string code, std::string message) {
  auto node = std::make_shared<Node>();
  node->code = std::move(code);
  node->message = std::move(message);
  return Error(std::move(node));
}

Error Error::Wrapping(std::string message, std::vector<Error> causes) {
  auto node = std::make_shared<Node>();
  node->message = std::move(message);
  node->causes = std::move(causes);
  return Error(std::move(node));
}

const std::string& Error::message() const {
  static const std::string kEmpty;
  return node_ ? node_->message : kEmpty;
}

const std::vector<Error>& Error::causes() const {
  static const std::vector<Error> kNone;
  return node_ ? node_->causes : kNone;
}

const std::string& Error::code() const {
  static const std::string kEmpty;
  return node_ ? node_->code : kEmpty;
}

const ErrorDetail* Error::detail() const { return node_ ? node_->detail.get() : nullptr; }

bool Is(const Error& err, const Error& target) {
  // Two successes match each other; a success and a failure do not.
  if (!err || !target) return err == target;
  if (err == target) return true;
  for (const Error& cause : err.causes()) {
    if (Is(cause, target)) return true;
  }
  return false;
}

namespace {
const std::string* FirstCode(const Error& err) {
  if (!err.code().empty()) return &err.code();
  for (const Error& cause : err.causes()) {
    if (const std::string* found = FirstCode(cause)) return found;
  }
  return nullptr;
}
}  // namespace

// The view may point into a node of `err`, so it must not outlive the last Error holding that
// node. Success also gives kUnclassifiedCode.
std::string_view CodeOf(const Error& err) {
  const std::string* found = FirstCode(err);
  return found ? std::string_view(*found) : kUnclassifiedCode;
}

Error Join(std::vector<Error> errors) {
  std::vector<Error> failed;
  std::string message;
  for (Error& err : errors) {
    if (!err) continue;
    if (!failed.empty()) message += '\n';
    // The text is copied before the move below, which leaves `err` empty.
    message += err.message();
    failed.push_back(std::move(err));
  }
  if (failed.empty()) return Error();
  return Error::Wrapping(std::move(message), std::move(failed));
}

}  // namespace tavelund::core
