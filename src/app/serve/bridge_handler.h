// The three bound calls as serve mode's HTTP bridge answers them, apart from any socket:
// POST /__bridge/<Method> with a JSON body; the reply is JSON
//   {"ok":true,"result":<value>}                      on success
//   {"ok":false,"error":"<message>","result":"<text>"} on failure (error omitted when empty)
// where <value> is the AppInfo record, the manifest list or InvokeModule's result text.
#pragma once

#include <string>
#include <string_view>

#include "app/app.h"

namespace tavelund::app::serve {

struct BridgeResponse {
  int status = 200;  // 200 for every answered call, failed or not; 400 for an unreadable request;
                     // 404 for an unknown method; 500 for an unexpected exception
  std::string body;  // JSON
};

// Runs `method` ("GetAppInfo", "GetModules" or "InvokeModule") with the request `body`.
// InvokeModule's body is read strictly: {"moduleId":"...","operation":"...","payload":"..."}.
BridgeResponse HandleBridgeCall(const App& app, std::string_view method, std::string_view body);

}  // namespace tavelund::app::serve
