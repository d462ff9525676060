import { describe, expect, it } from 'vitest';
import { openTool, tabAfterKey } from './toolTabs';

describe('tabAfterKey', () => {
  const ids = ['preview', 'build', 'git'];
  it.each([
    ['ArrowRight', 'git', 'preview'],
    ['ArrowDown', 'preview', 'build'],
    ['ArrowLeft', 'preview', 'git'],
    ['ArrowUp', 'build', 'preview'],
    ['Home', 'git', 'preview'],
    ['End', 'preview', 'git'],
    ['Enter', 'build', null],
  ])('%s from %s goes to %s', (key, from, to) => {
    expect(tabAfterKey(ids, from, key)).toBe(to);
  });

  it('moves from the first tab when the current one is gone, and nowhere without tabs', () => {
    expect(tabAfterKey(ids, 'gone', 'ArrowRight')).toBe('build');
    expect(tabAfterKey([], 'git', 'ArrowRight')).toBeNull();
  });
});

describe('openTool', () => {
  it('keeps a remembered tool only while it exists', () => {
    expect(openTool(['preview', 'git'], 'git')).toBe('git');
    expect(openTool(['preview'], 'git')).toBeNull();
    expect(openTool(['preview'], null)).toBeNull();
  });
});
