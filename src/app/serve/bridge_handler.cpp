#include "app/serve/bridge_handler.h"

#include <exception>
#include <tuple>
#include <type_traits>

#include "core/json.h"

namespace tavelund::app::serve {

namespace {

struct InvokeRequest {
  std::string ModuleID;
  std::string Operation;
  std::string Payload;
};

constexpr auto JsonFields(std::type_identity<InvokeRequest>) {
  return std::tuple{json::Field("moduleId", &InvokeRequest::ModuleID),
                    json::Field("operation", &InvokeRequest::Operation),
                    json::Field("payload", &InvokeRequest::Payload)};
}

struct InvokeReply {
  bool Ok = false;
  std::string Error;
  std::string Result;
};

constexpr auto JsonFields(std::type_identity<InvokeReply>) {
  return std::tuple{json::Field("ok", &InvokeReply::Ok),
                    json::OmitEmpty("error", &InvokeReply::Error),
                    json::Field("result", &InvokeReply::Result)};
}

BridgeResponse Failure(int status, std::string message) {
  return {status, json::Write(InvokeReply{.Ok = false, .Error = std::move(message)})};
}

BridgeResponse Dispatch(const App& app, std::string_view method, std::string_view body) {
  if (method == "GetAppInfo") {
    return {200, "{\"ok\":true,\"result\":" + json::Write(app.GetAppInfo()) + "}"};
  }
  if (method == "GetModules") {
    return {200, "{\"ok\":true,\"result\":" + json::Write(app.GetModules()) + "}"};
  }
  if (method == "InvokeModule") {
    InvokeRequest request;
    if (core::Error err = json::ReadStrict(body, request)) {
      return Failure(400, "잘못된 브리지 요청입니다: " + err.message());
    }
    core::Partial<std::string> answer =
        app.InvokeModule(request.ModuleID, request.Operation, request.Payload);
    InvokeReply reply;
    reply.Ok = !answer.error;
    if (answer.error) reply.Error = answer.error.message();
    reply.Result = std::move(answer.value);
    return {200, json::Write(reply)};
  }
  return Failure(404, "알 수 없는 브리지 호출입니다");
}

}  // namespace

BridgeResponse HandleBridgeCall(const App& app, std::string_view method, std::string_view body) {
  try {
    return Dispatch(app, method, body);
  } catch (const std::exception& e) {
    return Failure(500, std::string("internal error: ") + e.what());
  } catch (...) {
    return Failure(500, "internal error");
  }
}

}  // namespace tavelund::app::serve
