// The file open in the editor: the text last saved and the text being edited. Kept per project
// outside the components so unsaved edits survive leaving the projects area and coming back.
export interface OpenDocument {
  path: string;
  saved: string;
  text: string;
}

export const isDirty = (doc: OpenDocument | null): boolean => !!doc && doc.text !== doc.saved;

export const opened = (path: string, content: string): OpenDocument => ({ path, saved: content, text: content });

export const edited = (doc: OpenDocument, text: string): OpenDocument => ({ ...doc, text });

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
