// The toast area's store: errors and notices shown for a while in the corner of the window.
export type ToastKind = 'error' | 'info';

export interface Toast {
  id: number;
  kind: ToastKind;
  text: string;
  /** The original message behind `text`, shown folded. */
  detail: string | null;
}

type Listener = (toasts: readonly Toast[]) => void;

const AUTO_DISMISS_MS = 10_000;
const MAX_SHOWN = 3;
let nextId = 1;
let toasts: Toast[] = [];
const listeners = new Set<Listener>();

function publish(): void {
  for (const listener of listeners) listener(toasts);
}

export function showToast(text: string, kind: ToastKind = 'error', detail: string | null = null): number {
  // The same failure reported again (a retry, a refresh) is not stacked a second time.
  const same = toasts.find((t) => t.text === text && t.kind === kind && t.detail === detail);
  if (same) return same.id;
  const id = nextId++;
  toasts = [...toasts, { id, kind, text, detail }].slice(-MAX_SHOWN);
  publish();
  setTimeout(() => dismissToast(id), AUTO_DISMISS_MS);
  return id;
}

export function dismissToast(id: number): void {
  const next = toasts.filter((t) => t.id !== id);
  if (next.length === toasts.length) return;
  toasts = next;
  publish();
}

export function subscribeToasts(listener: Listener): () => void {
  listeners.add(listener);
  listener(toasts);
  return () => listeners.delete(listener);
}
