// The window events the preview reloads on: a finished build (sent by the build panel) and a file
// saved in the editor (sent by the project view). Each names the project it concerns.

export { BUILD_FINISHED_EVENT } from '../build/buildRun';
export const FILE_SAVED_EVENT = 'tavelund:file-saved';

export interface ProjectEventDetail {
  slug: string;
  path?: string;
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

/** What the panel says after the preview was handed to a browser. */
export function openedMessage(chrome: boolean): string {
  return chrome ? 'Chrome에서 열었습니다' : '기본 브라우저에서 열었습니다';
}
