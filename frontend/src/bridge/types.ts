// The three bound calls of the back end, as the page sees them on `window.tavelund`. The
// native window injects this object before page scripts run (window-bridge.js); serve mode does
// not, and the page then creates an HTTP implementation of the same shape (http-bridge.ts).

/** GetAppInfo's record, JSON keys in the back end's order. */
export interface AppInfo {
  version: string;
  channel: string;
  testBuild: boolean;
  /** What confines the commands the editor starts; older editors do not send it. */
  sandbox?: unknown;
}

/** One entry of GetModules: a module's manifest. */
export interface ModuleManifest {
  id: string;
  displayName: string;
  description?: string;
  category: string;
  order?: number;
  capabilities: string[] | null;
  operations?: string[] | null;
  minLauncherVersion: string;
  states: string[];
  [key: string]: unknown;
}

/** Window controls for the interface's own title bar; present only in the native window. */
export interface ShellControls {
  Minimise(): void | Promise<void>;
  ToggleMaximise(): void | Promise<void>;
  Close(): void | Promise<void>;
  StartDrag(): void | Promise<void>;
}

/**
 * The bound object. A failed call rejects with an Error whose message is the back end's error
 * message; when a result text came with the error it is on the Error as `.result`.
 */
export interface TavelundBridge {
  GetAppInfo(): Promise<AppInfo>;
  GetModules(): Promise<ModuleManifest[]>;
  InvokeModule(moduleId: string, operation: string, payload: string): Promise<string>;
  Shell?: ShellControls;
}

/** The rejection of a bridge call: the back end's message, and the result sent with it if any. */
export interface BridgeError extends Error {
  result?: string;
  /** The back end's code for the failure: the name of the error behind it ("ErrProjectNotFound"),
   * or one of the bridge's own codes when the call never reached the back end. */
  code?: string;
}

/** WebKit's script message handlers, through which the native window's script calls out. */
export interface WebKitMessageHandlers {
  [name: string]: { postMessage(message: string): Promise<unknown> } | undefined;
}

declare global {
  interface Window {
    tavelund?: TavelundBridge;
    webkit?: { messageHandlers?: WebKitMessageHandlers };
  }
}
