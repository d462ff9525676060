// Window events that tell the project's panels what happened elsewhere in the view: a build
// finished (sent by the build tool) or a file was saved (sent by the editor). Each names the
// project it concerns, so a panel of another project ignores it.
import { useEffect } from 'preact/hooks';

export const BUILD_FINISHED_EVENT = 'tavelund:build-finished';
export const FILE_SAVED_EVENT = 'tavelund:file-saved';
/** A tool asks the editor to open a file, at a line when one is given (a check's finding). */
export const OPEN_FILE_EVENT = 'tavelund:open-file';

export interface ProjectEventDetail {
  slug: string;
  path?: string;
  line?: number;
}

/** Asks the editor of project `slug` to open `path` at `line` (from 1; 0 for the top). */
export function requestOpenFile(slug: string, path: string, line = 0, target: EventTarget = window): void {
  target.dispatchEvent(new CustomEvent<ProjectEventDetail>(OPEN_FILE_EVENT, { detail: { slug, path, line } }));
}

/** Tells the rest of the project view that `slug` has a fresh build. */
export function announceBuildFinished(slug: string, target: EventTarget = window): void {
  target.dispatchEvent(new CustomEvent<ProjectEventDetail>(BUILD_FINISHED_EVENT, { detail: { slug } }));
}

/** Tells the tools that `path` of project `slug` was saved. */
export function dispatchFileSaved(slug: string, path: string): void {
  window.dispatchEvent(new CustomEvent<ProjectEventDetail>(FILE_SAVED_EVENT, { detail: { slug, path } }));
}

/** Whether a build-finished or file-saved event concerns project `slug`. */
export function concernsProject(event: Event, slug: string): boolean {
  const detail = (event as CustomEvent<unknown>).detail;
  return typeof detail === 'object' && detail !== null && (detail as { slug?: unknown }).slug === slug;
}

/** Calls `onEvent` whenever one of `events` concerns project `slug`, while the component lives. */
export function useProjectEvents(slug: string, events: readonly string[], onEvent: () => void): void {
  const names = events.join(' ');
  useEffect(() => {
    const listener = (event: Event) => {
      if (concernsProject(event, slug)) onEvent();
    };
    for (const name of events) window.addEventListener(name, listener);
    return () => {
      for (const name of events) window.removeEventListener(name, listener);
    };
  }, [slug, names, onEvent]);
}
