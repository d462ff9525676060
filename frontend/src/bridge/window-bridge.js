// @ts-check
// The script the native window puts into every page before the page's own scripts:
// `window.tavelund`, whose calls cross to the back end through the "tavelund" script message
// handler and come back as promises. The C++ build embeds this file as it is (see
// src/platform/gtk/bridge_script.h), so it stays a plain script: no imports, no exports.
//
// A call is the JSON text {"method": "...", "args": ["...", ...], "token": "..."}; the answer is the JSON text
// {"ok":true,"value":...} or {"ok":false,"code":"Err...","message":"...","result":"..."}: the same message serve
// mode's HTTP bridge posts and reads (http-bridge.ts).
(() => {
  'use strict';
  // Only the packed interface gets the bridge, never a page the window came to show by mistake.
  if (window.location.protocol !== 'app:' || window.location.host !== 'main') return;
  // The window's per-launch secret, written in when it installs this script. Frames of other
  // origins (a project's preview) reach the same message handler but never this closure, so
  // their calls are refused.
  const token = '__TAVELUND_BRIDGE_TOKEN__';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const port = handlers && handlers.tavelund;
  if (!port || window.tavelund) return;

  /**
   * @param {string} method
   * @param {string[]} args
   * @returns {Promise<any>}
   */
  const call = (method, args) =>
    port.postMessage(JSON.stringify({ method, args, token })).then((/** @type {unknown} */ text) => {
      const reply = JSON.parse(String(text));
      if (reply.ok) return reply.value;
      /** @type {import('./types').BridgeError} */
      const error = new Error(reply.message);
      if (typeof reply.result === 'string') error.result = reply.result;
      if (typeof reply.code === 'string') error.code = reply.code;
      throw error;
    });

  /** @param {unknown} value */
  const text = (value) => (value === undefined || value === null ? '' : String(value));

  /** @type {import('./types').ShellControls} */
  const shell = Object.freeze({
    Minimise: () => call('Shell.Minimise', []),
    ToggleMaximise: () => call('Shell.ToggleMaximise', []),
    Close: () => call('Shell.Close', []),
    StartDrag: () => call('Shell.StartDrag', []),
  });

  /** @type {import('./types').TavelundBridge} */
  const bridge = Object.freeze({
    GetAppInfo: () => call('GetAppInfo', []),
    GetModules: () => call('GetModules', []),
    InvokeModule: (/** @type {string} */ moduleId, /** @type {string} */ operation,
      /** @type {string} */ payload) =>
      call('InvokeModule', [text(moduleId), text(operation), text(payload)]),
    Shell: shell,
  });
  Object.defineProperty(window, 'tavelund', { value: bridge, enumerable: true });
})();
