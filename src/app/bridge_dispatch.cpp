/*
 * Picks an App method by comparing the method name and wraps what comes back as a value or failure
 * reply. The inner function does the choosing and may throw. The noexcept outer one catches, logs
 * and still returns a reply.
 */
#include "app/bridge_dispatch.h"

#include <fmt/format.h>

#include <exception>

#include "core/json.h"
#include "core/log.h"

namespace tavelund::app {

namespace {

platform::BridgeReply Dispatch(const App& app, const platform::BridgeCall& call) {
  using platform::BridgeReply;
  if (call.method == "GetAppInfo") return BridgeReply::Value(json::Write(app.GetAppInfo()));
  if (call.method == "GetModules") return BridgeReply::Value(json::Write(app.GetModules()));
  if (call.method == "InvokeModule") {
    // The count is checked first because the indexes below run up to 2.
    if (call.args.size() != 3) {
      return BridgeReply::Failure(core::Error::Wrapping(
          fmt::format("InvokeModule에는 moduleId, operation, payload 세 인자가 필요합니다 (받은 인자 {}개)",
                      call.args.size()),
          {platform::ErrBridgeArguments}));
    }
    core::Partial<std::string> answer = app.InvokeModule(call.args[0], call.args[1], call.args[2]);
    if (answer.error) {
      std::optional<std::string> result;
      // An empty text counts as no result, so the reply then has no result field; output that came
      // with an error travels beside its message.
      if (!answer.value.empty()) result = std::move(answer.value);
      return BridgeReply::Failure(answer.error, std::move(result));
    }
    return BridgeReply::Value(json::Write(answer.value));
  }
  return platform::UnknownMethodReply(call.method);
}

}  // namespace

platform::BridgeReply AnswerBridgeCall(const App& app, const platform::BridgeCall& call) noexcept {
  // Exceptions never cross a module boundary by design; should one slip through, the caller's
  // promise must still settle rather than the process end.
  try {
    return Dispatch(app, call);
  } catch (const std::exception& error) {
    core::Logf("bridge call {} threw: {}", call.method, error.what());
    return platform::InternalErrorReply(error.what());
  } catch (...) {
    core::Logf("bridge call {} threw", call.method);
    return platform::InternalErrorReply({});
  }
}

}  // namespace tavelund::app
