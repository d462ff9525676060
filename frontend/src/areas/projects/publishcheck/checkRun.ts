// One inspection of a project and where its outcome is kept. The outcome lives in a page-wide
// store per project, not in the panel, so a check keeps running and its verdict stays when the
// teacher switches to another tool and back.
import { InvokeError, explainFailure, invokeModule, messageOf } from '../../../api/invoke';
import { keptStore, type KeptStore } from '../../../ui/common/keptState';
import { readInspectReply, type InspectReply } from './verdict';

export type CheckState =
  | { kind: 'idle' }
  | { kind: 'running'; startedAt: number }
  | { kind: 'done'; reply: InspectReply; startedAt: number; finishedAt: number }
  | { kind: 'failed'; text: string; detail: string | null; finishedAt: number };

export const UNREADABLE_REPLY_TEXT = '검사 결과를 읽을 수 없습니다. 편집기를 다시 시작한 뒤 검사해 주세요.';

export const inspectDeploy = (slug: string) => invokeModule<unknown>('workspace', 'inspectDeploy', { slug });

export function checkStore(slug: string): KeptStore<CheckState> {
  return keptStore<CheckState>(`publishcheck.${slug}`, { kind: 'idle' });
}

/** Runs the inspection once; a second call while one runs does nothing. */
export async function runCheck(store: KeptStore<CheckState>, slug: string, inspect = inspectDeploy, now = Date.now): Promise<void> {
  if (store.get().kind === 'running') return;
  const startedAt = now();
  store.set({ kind: 'running', startedAt });
  try {
    const reply = readInspectReply(await inspect(slug));
    store.set(
      reply
        ? { kind: 'done', reply, startedAt, finishedAt: now() }
        : { kind: 'failed', text: UNREADABLE_REPLY_TEXT, detail: null, finishedAt: now() },
    );
  } catch (reason) {
    const explained = reason instanceof InvokeError ? { text: reason.message, detail: reason.detail } : explainFailure(messageOf(reason));
    store.set({ kind: 'failed', text: explained.text, detail: explained.detail, finishedAt: now() });
  }
}
