// The teacher's apps on the platform, asked for once the computer is linked. Page-wide: every
// project publishes into the same account's apps.
import { InvokeError, messageOf } from '../../../api/invoke';
import type { Explanation } from '../../../api/explanations';
import { keptStore, type KeptStore } from '../../../ui/common/keptState';
import { EMPTY_APPS_TEXT, explainAppsFailure } from './explain';
import { readCloudApps, type CloudApp } from './replies';

export type AppsState =
  | { kind: 'idle' }
  | { kind: 'loading' }
  | { kind: 'ready'; apps: CloudApp[] }
  | { kind: 'failed'; problem: Explanation };

export const appsStore = (): KeptStore<AppsState> => keptStore<AppsState>('deploy.apps', { kind: 'idle' });

export async function loadApps(store: KeptStore<AppsState>, list: () => Promise<unknown>): Promise<void> {
  if (store.get().kind === 'loading') return;
  store.set({ kind: 'loading' });
  try {
    const apps = readCloudApps(await list());
    store.set(apps ? { kind: 'ready', apps } : { kind: 'failed', problem: { text: '앱 목록을 읽을 수 없습니다. "다시 불러오기"를 눌러 주세요.', detail: null } });
  } catch (reason) {
    // A list that came with a decode error still names the apps it could read.
    if (reason instanceof InvokeError && reason.hasResult) {
      const apps = readCloudApps(reason.result);
      if (apps && apps.length > 0) {
        store.set({ kind: 'ready', apps });
        return;
      }
    }
    store.set({ kind: 'failed', problem: explainAppsFailure(reason instanceof InvokeError ? reason.rawMessage : messageOf(reason)) });
  }
}

/** The text under the app list when there is nothing to pick. */
export function emptyAppsText(state: AppsState): string | null {
  return state.kind === 'ready' && state.apps.length === 0 ? EMPTY_APPS_TEXT : null;
}
