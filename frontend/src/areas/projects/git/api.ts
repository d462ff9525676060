// Typed calls of the workspace module's git operations.
import { invokeModule } from '../../../api/invoke';

export interface GitStatus {
  currentBranch: string;
  clean: boolean;
  modifiedFiles: string[] | null;
  untrackedFiles: string[] | null;
  aheadCount: number;
  behindCount: number;
  /** Nobody is named to commit yet: the Git tab asks for a name and e-mail first. */
  identityMissing?: boolean;
}

const call = <T>(operation: string, payload?: unknown) => invokeModule<T>('workspace', operation, payload);

/** The repository's state; a project without one gets one on branch feat/initial-app. */
export const gitStatus = (slug: string) => call<GitStatus>('gitStatus', { slug });
/** Stages everything and commits; a blank message gets a dated one. */
export const gitCommit = (slug: string, message: string) => call<unknown>('gitCommit', { slug, message });
/** Pushes `branch` (the current one when blank) to `remote` (origin when blank). */
export const gitPush = (slug: string, remote: string, branch: string) => call<unknown>('gitPush', { slug, remote, branch });
/** Stores who commits in this project's own repository (never the teacher's global settings). */
export const gitSetIdentity = (slug: string, name: string, email: string) => call<unknown>('gitSetIdentity', { slug, name, email });
