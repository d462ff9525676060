// The version the interface shows: GetAppInfo's `version`, read once, "0.1.96" when the call
// fails or the field is not a text; and what confines the commands the editor starts (`sandbox`,
// null when the back end does not say).
import { getBridge } from '../bridge/bridge';
import type { AppInfo, ModuleManifest, TavelundBridge } from '../bridge/types';
import { readSandbox, type SandboxInfo } from './sandbox';

export const FALLBACK_VERSION = '0.1.96';

export interface ShownAppInfo {
  version: string;
  testBuild: boolean;
  sandbox: SandboxInfo | null;
}

export async function loadAppInfo(bridge: TavelundBridge = getBridge()): Promise<ShownAppInfo> {
  let info: Partial<AppInfo> | null | undefined;
  try {
    info = await bridge.GetAppInfo();
  } catch {
    info = null;
  }
  const version = info && typeof info.version === 'string' ? info.version : FALLBACK_VERSION;
  const testBuild = info ? info.testBuild === true : true;
  const sandbox = info && typeof info === 'object' ? readSandbox((info as { sandbox?: unknown }).sandbox) : null;
  return { version, testBuild, sandbox };
}

/** The registered modules for the about panel; an empty list when the call fails. */
export async function loadModules(bridge: TavelundBridge = getBridge()): Promise<ModuleManifest[]> {
  const modules = await bridge.GetModules();
  return Array.isArray(modules) ? modules : [];
}
