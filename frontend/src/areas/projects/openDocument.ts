// The file open in the editor: the text last saved and the text being edited. Kept per project
// outside the components so unsaved edits survive leaving the projects area and coming back.
import type { FileGuard } from './fileGuard';

export interface OpenDocument {
  path: string;
  saved: string;
  text: string;
  /** Set when the file must not be changed (binary, not UTF-8): it is then never saved. */
  guard: FileGuard | null;
}

export const isDirty = (doc: OpenDocument | null): boolean => !!doc && !doc.guard && doc.text !== doc.saved;

/** Whether the document may be written back to its file. */
export const canSave = (doc: OpenDocument | null): doc is OpenDocument => !!doc && !doc.guard;

export const opened = (path: string, content: string, guard: FileGuard | null = null): OpenDocument => ({
  path,
  saved: content,
  text: content,
  guard,
});

/** A guarded document's text never changes, whatever reaches it. */
export const edited = (doc: OpenDocument, text: string): OpenDocument => (doc.guard ? doc : { ...doc, text });

/** After a save of `text` succeeded; edits made while the save was on its way stay unsaved. */
export const savedAs = (doc: OpenDocument, text: string): OpenDocument => ({ ...doc, saved: text });

export interface ProjectSession {
  doc: OpenDocument | null;
  expanded: string[];
}

const sessions = new Map<string, ProjectSession>();
let lastSlug: string | null = null;

export function recallSession(slug: string): ProjectSession {
  return sessions.get(slug) ?? { doc: null, expanded: [] };
}

export function rememberSession(slug: string, session: ProjectSession): void {
  sessions.set(slug, session);
}

export function forgetSession(slug: string): void {
  sessions.delete(slug);
  if (lastSlug === slug) lastSlug = null;
}

/** The project that was open when the area was last left, to reopen it on return. */
export const lastOpenProject = (): string | null => lastSlug;
export const setLastOpenProject = (slug: string | null): void => {
  lastSlug = slug;
};

/** Whether any project has edits not yet saved (for the page's leave warning). */
export function anyUnsaved(): boolean {
  return [...sessions.values()].some((s) => isDirty(s.doc));
}
