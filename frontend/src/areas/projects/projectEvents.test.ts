// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { announceBuildFinished, BUILD_FINISHED_EVENT, concernsProject, dispatchFileSaved, FILE_SAVED_EVENT } from './projectEvents';

describe('project events', () => {
  it('concern only the project they name', () => {
    const of = (detail: unknown) => new CustomEvent(BUILD_FINISHED_EVENT, { detail });
    expect(concernsProject(of({ slug: 'a' }), 'a')).toBe(true);
    expect(concernsProject(of({ slug: 'b' }), 'a')).toBe(false);
    expect(concernsProject(of(null), 'a')).toBe(false);
    expect(concernsProject(of('a'), 'a')).toBe(false);
    expect(concernsProject(new Event(BUILD_FINISHED_EVENT), 'a')).toBe(false);
  });

  it('a save and a build are announced with their project', () => {
    const seen: Event[] = [];
    const listener = (event: Event) => seen.push(event);
    window.addEventListener(FILE_SAVED_EVENT, listener);
    window.addEventListener(BUILD_FINISHED_EVENT, listener);
    dispatchFileSaved('a', 'index.html');
    announceBuildFinished('bunsu');
    window.removeEventListener(FILE_SAVED_EVENT, listener);
    window.removeEventListener(BUILD_FINISHED_EVENT, listener);
    expect(seen.map((e) => (e as CustomEvent).detail)).toEqual([{ slug: 'a', path: 'index.html' }, { slug: 'bunsu' }]);
  });
});
