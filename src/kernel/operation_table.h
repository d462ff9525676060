// A module's operations as one table of rows: name, capability, how the payload is read, and the
// handler. The table gives the manifest its operation list, the capability gate its answers and
// Invoke its dispatch, so a module keeps no second list by hand.
//
// A handler is a member function of the module taking the context and the decoded request record
// (or only the context, when the payload is not read) and returning its reply record as
//   core::Result<Reply>   the reply's JSON, or the failure with no result text;
//   core::Partial<Reply>  the reply's JSON together with an error (a failed build's output), or,
//                         when built from an error alone, the failure with no result text.
// Adding an operation is one row and one handler (see src/README.md):
//
//   const kernel::OperationTable<Module>& Module::Operations() {
//     static const kernel::OperationTable<Module> table{
//         "선언되지 않은 워크스페이스 동작입니다",  // "<this>: <operation>" for unknown ones
//         {kernel::Row<&Module::GetTree>("getTree", "workspace:read", kernel::Strict())}};
//     return table;
//   }
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/json.h"
#include "core/result.h"
#include "kernel/payload.h"

namespace tavelund::kernel {

// How a row reads its payload.
struct PayloadReading {
  enum class Kind {
    kStrict,   // DecodePayload: unknown keys refused; blank or "{}" keeps the record's defaults
    kLenient,  // unknown keys ignored; an empty or non-JSON payload is refused
    kUnread,   // the payload is not looked at
    kForgiving,  // unknown keys ignored; a payload that cannot be read (blank, not JSON, a value
                 // of the wrong type) leaves the whole record at its defaults
  };
  Kind kind = Kind::kUnread;
  // For lenient reading: the text put before the reader's error ("<text>: <reason>").
  std::string_view failure_text;
};

constexpr PayloadReading Strict() { return {PayloadReading::Kind::kStrict, {}}; }
constexpr PayloadReading Lenient(std::string_view failure_text) {
  return {PayloadReading::Kind::kLenient, failure_text};
}
constexpr PayloadReading Unread() { return {PayloadReading::Kind::kUnread, {}}; }
constexpr PayloadReading Forgiving() { return {PayloadReading::Kind::kForgiving, {}}; }

namespace detail {

template <typename Handler>
struct HandlerTraits;
template <typename Owner, typename Reply, typename Request>
struct HandlerTraits<Reply (Owner::*)(const core::Context&, const Request&)> {
  using Class = Owner;
  using Req = Request;
};
template <typename Owner, typename Reply, typename Request>
struct HandlerTraits<Reply (Owner::*)(const core::Context&, const Request&) const> {
  using Class = Owner;
  using Req = Request;
};
template <typename Owner, typename Reply>
struct HandlerTraits<Reply (Owner::*)(const core::Context&)> {
  using Class = Owner;
  using Req = void;
};
template <typename Owner, typename Reply>
struct HandlerTraits<Reply (Owner::*)(const core::Context&) const> {
  using Class = Owner;
  using Req = void;
};

template <typename T>
core::Partial<std::string> Encode(core::Result<T>&& reply) {
  if (!reply) return reply.error();
  return {json::Write(*reply)};
}
template <typename T>
core::Partial<std::string> Encode(core::Partial<T>&& reply) {
  if (!reply.has_value()) return std::move(reply.error);
  return {json::Write(reply.value), std::move(reply.error)};
}

template <typename Request>
core::Error Read(std::string_view payload, const PayloadReading& reading, Request& request) {
  switch (reading.kind) {
    case PayloadReading::Kind::kStrict:
      return DecodePayload(payload, request);
    case PayloadReading::Kind::kLenient:
      if (core::Error err = json::Read(payload, request)) {
        return core::Errorf("{}: {}", reading.failure_text, err);
      }
      return {};
    case PayloadReading::Kind::kUnread:
      return {};
    case PayloadReading::Kind::kForgiving: {
      // Read into a fresh record so a half-read payload cannot leave some fields set.
      Request read{};
      if (!json::Read(payload, read)) request = std::move(read);
      return {};
    }
  }
  return {};
}

template <auto Handler>
core::Partial<std::string> Dispatch(typename HandlerTraits<decltype(Handler)>::Class& module,
                                    const core::Context& ctx, std::string_view payload,
                                    const PayloadReading& reading) {
  using Request = typename HandlerTraits<decltype(Handler)>::Req;
  if constexpr (std::is_void_v<Request>) {
    return Encode((module.*Handler)(ctx));
  } else {
    Request request;
    if (core::Error err = Read(payload, reading, request)) return err;
    return Encode((module.*Handler)(ctx, request));
  }
}

}  // namespace detail

// The reply of an operation that has nothing to tell but success: {"ok":true}.
struct Ok {
  bool ok = true;
};
constexpr auto JsonFields(std::type_identity<Ok>) { return std::tuple{json::Field("ok", &Ok::ok)}; }

// Ok, or the failure.
inline core::Result<Ok> OkOr(core::Error err) {
  if (err) return err;
  return Ok{};
}

template <typename Owner>
struct Operation {
  using Dispatcher = core::Partial<std::string> (*)(Owner&, const core::Context&,
                                                    std::string_view, const PayloadReading&);
  std::string_view name;
  std::string_view capability;  // "" when the operation needs none
  PayloadReading reading;
  Dispatcher dispatch = nullptr;
};

// A row with its handler. The capability is "" when the operation needs none.
template <auto Handler>
constexpr auto Row(std::string_view name, std::string_view capability, PayloadReading reading) {
  using Owner = typename detail::HandlerTraits<decltype(Handler)>::Class;
  return Operation<Owner>{name, capability, reading, &detail::Dispatch<Handler>};
}

template <typename Owner>
class OperationTable {
 public:
  // `unknown_operation` is the text an undeclared operation is answered with:
  // "<text>: <operation>".
  OperationTable(std::string_view unknown_operation,
                 std::initializer_list<Operation<Owner>> rows)
      : unknown_operation_(unknown_operation), rows_(rows) {}

  // Every operation name, in table order: the manifest's list.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    names.reserve(rows_.size());
    for (const auto& row : rows_) names.emplace_back(row.name);
    return names;
  }

  // The capability `operation` needs, or "" (also for an operation not in the table).
  std::string RequiredCapability(std::string_view operation) const {
    const Operation<Owner>* row = Find(operation);
    return row ? std::string(row->capability) : std::string();
  }

  // Reads the payload as the row says and calls its handler. An operation not in the table fails
  // with "<unknown_operation>: <operation>" and no result text.
  core::Partial<std::string> Invoke(Owner& module, const core::Context& ctx,
                                    std::string_view operation, std::string_view payload) const {
    const Operation<Owner>* row = Find(operation);
    if (!row) {
      return core::Error::New(std::string(unknown_operation_) + ": " + std::string(operation));
    }
    return row->dispatch(module, ctx, payload, row->reading);
  }

  const std::vector<Operation<Owner>>& rows() const { return rows_; }

 private:
  const Operation<Owner>* Find(std::string_view operation) const {
    auto it = std::find_if(rows_.begin(), rows_.end(),
                           [&](const Operation<Owner>& row) { return row.name == operation; });
    return it == rows_.end() ? nullptr : &*it;
  }

  std::string_view unknown_operation_;
  std::vector<Operation<Owner>> rows_;
};

}  // namespace tavelund::kernel
