// The terminal's command history, as a shell keeps it: ↑ walks back through earlier commands,
// ↓ walks forward, and past the newest the line the teacher was typing comes back.

export interface HistoryState {
  /** Submitted commands, oldest first, without repeats in a row. */
  entries: readonly string[];
  /** Which entry the prompt shows; null while the teacher edits their own line. */
  cursor: number | null;
  /** The line being typed before the walk began. */
  draft: string;
}

export const KEPT_COMMANDS = 100;
export const emptyHistory: HistoryState = { entries: [], cursor: null, draft: '' };

/** The history after a command was submitted; the walk starts over. */
export function remember(history: HistoryState, command: string): HistoryState {
  const { entries } = history;
  const next = entries[entries.length - 1] === command ? entries : [...entries, command].slice(-KEPT_COMMANDS);
  return { entries: next, cursor: null, draft: '' };
}

/**
 * One step of the walk from the prompt's current text: the new state and the text to show, or
 * null when there is nowhere to go (the key then does what it does in any field).
 */
export function step(
  history: HistoryState,
  direction: 'back' | 'forward',
  current: string,
): { history: HistoryState; text: string } | null {
  const { entries, cursor } = history;
  if (direction === 'back') {
    if (entries.length === 0 || cursor === 0) return null;
    const next = cursor === null ? entries.length - 1 : cursor - 1;
    const draft = cursor === null ? current : history.draft;
    return { history: { entries, cursor: next, draft }, text: entries[next] };
  }
  if (cursor === null) return null;
  if (cursor >= entries.length - 1) return { history: { entries, cursor: null, draft: '' }, text: history.draft };
  return { history: { ...history, cursor: cursor + 1 }, text: entries[cursor + 1] };
}

/** The terminal's height while the teacher drags its edge: never too small to read, never all. */
export function clampTerminalHeight(height: number, available: number): number {
  const min = 140;
  const max = Math.max(min, Math.floor(available * 0.8));
  return Math.round(Math.min(max, Math.max(min, height)));
}
