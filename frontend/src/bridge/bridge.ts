// The one bound object the interface uses: the native window's injected `window.tavelund`, or in
// serve mode (nothing injected) an HTTP implementation created here on first use.
import { createHttpBridge } from './http-bridge';
import { takeServeToken } from './token';
import type { TavelundBridge } from './types';

let cached: TavelundBridge | null = null;

function sessionStorageOrNull(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

export function getBridge(): TavelundBridge {
  if (window.tavelund) return window.tavelund;
  if (cached === null) {
    const token = takeServeToken(window.location, sessionStorageOrNull(), window.history) ?? '';
    cached = createHttpBridge({ token });
  }
  return cached;
}

/** True in the native window, whose shell offers window controls for the title bar. */
export function hasShellControls(): boolean {
  return window.tavelund?.Shell !== undefined;
}

/** For tests: forget the HTTP bridge made earlier. */
export function resetBridgeForTests(): void {
  cached = null;
}
