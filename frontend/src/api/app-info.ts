// The version the interface shows: GetAppInfo's `version`, read once, "0.1.96" when the call
// fails or the field is not a text.
import { getBridge } from '../bridge/bridge';
import type { AppInfo, ModuleManifest, TavelundBridge } from '../bridge/types';

export const FALLBACK_VERSION = '0.1.96';

export interface ShownAppInfo {
  version: string;
  testBuild: boolean;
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
  return { version, testBuild };
}

/** The registered modules for the about panel; an empty list when the call fails. */
export async function loadModules(bridge: TavelundBridge = getBridge()): Promise<ModuleManifest[]> {
  const modules = await bridge.GetModules();
  return Array.isArray(modules) ? modules : [];
}
