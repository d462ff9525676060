// The script put into every page before the page's own scripts: `window.tavelund`, whose calls
// cross to the back end through the "tavelund" message handler and come back as promises.
#pragma once

#include <string_view>

namespace tavelund::platform::gtk {

inline constexpr std::string_view kBridgeHandlerName = "tavelund";

inline constexpr std::string_view kBridgeScript = R"JS((() => {
  'use strict';
  const port = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.tavelund;
  if (!port || window.tavelund) return;
  const call = (method, args) =>
    port.postMessage(JSON.stringify({ method, args })).then((text) => {
      const reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      const error = new Error(reply.message);
      if (typeof reply.result === 'string') error.result = reply.result;
      throw error;
    });
  const text = (value) => (value === undefined || value === null ? '' : String(value));
  const shell = Object.freeze({
    Minimise: () => call('Shell.Minimise', []),
    ToggleMaximise: () => call('Shell.ToggleMaximise', []),
    Close: () => call('Shell.Close', []),
    StartDrag: () => call('Shell.StartDrag', []),
  });
  Object.defineProperty(window, 'tavelund', {
    value: Object.freeze({
      GetAppInfo: () => call('GetAppInfo', []),
      GetModules: () => call('GetModules', []),
      InvokeModule: (moduleId, operation, payload) =>
        call('InvokeModule', [text(moduleId), text(operation), text(payload)]),
      Shell: shell,
    }),
    enumerable: true,
  });
})();
)JS";

}  // namespace tavelund::platform::gtk
