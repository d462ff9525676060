import { describe, expect, it } from 'vitest';
import { BUILD_FINISHED_EVENT, FILE_SAVED_EVENT, concernsProject, dispatchFileSaved, openedMessage } from './previewEvents';

describe('preview events', () => {
  it('concern only the project they name', () => {
    const of = (detail: unknown) => new CustomEvent(BUILD_FINISHED_EVENT, { detail });
    expect(concernsProject(of({ slug: 'a' }), 'a')).toBe(true);
    expect(concernsProject(of({ slug: 'b' }), 'a')).toBe(false);
    expect(concernsProject(of(null), 'a')).toBe(false);
    expect(concernsProject(of('a'), 'a')).toBe(false);
    expect(concernsProject(new Event(BUILD_FINISHED_EVENT), 'a')).toBe(false);
  });

  it('a save is announced on the window with its project and path', () => {
    const seen: Event[] = [];
    const listener = (event: Event) => seen.push(event);
    window.addEventListener(FILE_SAVED_EVENT, listener);
    dispatchFileSaved('a', 'index.html');
    window.removeEventListener(FILE_SAVED_EVENT, listener);
    expect(seen).toHaveLength(1);
    expect((seen[0] as CustomEvent).detail).toEqual({ slug: 'a', path: 'index.html' });
  });

  it('says which browser opened the preview', () => {
    expect(openedMessage(true)).toBe('Chrome에서 열었습니다');
    expect(openedMessage(false)).toBe('기본 브라우저에서 열었습니다');
  });
});
