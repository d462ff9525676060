import { describe, expect, it } from 'vitest';
import { clampTerminalHeight, emptyHistory, remember, step, type HistoryState } from './commandHistory';

const walk = (history: HistoryState, keys: Array<'back' | 'forward'>, typed = '') => {
  let state = history;
  let text = typed;
  const shown: Array<string | null> = [];
  for (const key of keys) {
    const next = step(state, key, text);
    shown.push(next ? next.text : null);
    if (next) ({ history: state, text } = next);
  }
  return shown;
};

describe('command history', () => {
  const three = ['ls', 'npm run build', 'git status'].reduce(remember, emptyHistory);

  it('walks back to the oldest, forward again, and gives the typed line back past the newest', () => {
    expect(walk(three, ['back', 'back', 'back', 'back', 'forward', 'forward', 'forward', 'forward'], 'ech')).toEqual([
      'git status',
      'npm run build',
      'ls',
      null,
      'npm run build',
      'git status',
      'ech',
      null,
    ]);
  });

  it('keeps no repeats in a row, restarts the walk after a submit, and does nothing when empty', () => {
    const repeated = remember(remember(three, 'ls'), 'ls');
    expect(repeated.entries).toEqual(['ls', 'npm run build', 'git status', 'ls']);
    const walked = step(three, 'back', '')!.history;
    expect(remember(walked, 'pwd')).toMatchObject({ cursor: null, draft: '' });
    expect(step(emptyHistory, 'back', 'x')).toBeNull();
    expect(step(emptyHistory, 'forward', 'x')).toBeNull();
  });
});

describe('clampTerminalHeight', () => {
  it.each([
    [50, 800, 140],
    [300, 800, 300],
    [900, 800, 640],
    [300, 100, 140],
  ])('%d px of %d available → %d', (height, available, shown) =>
    expect(clampTerminalHeight(height, available)).toBe(shown));
});
