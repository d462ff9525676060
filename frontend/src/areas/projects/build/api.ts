// Typed calls of the workspace module's build operations.
import { invokeModule } from '../../../api/invoke';

export interface ArtifactSummary {
  distPath: string;
  totalBytes: number;
  fileCount: number;
  files: string[] | null;
}

/** Why a build failed, as the back end tells it: a code to key on, its Korean explanation and the
 * last lines of the program's own output. */
export interface BuildFailure {
  code: 'missing-program' | 'dependency-install' | 'build-failed' | 'no-output' | 'refused' | 'no-command' | 'needs-approval' | string;
  program?: string;
  explanation: string;
  outputTail: string;
}

export interface BuildResult {
  command: string;
  success: boolean;
  output: string;
  durationMs: number;
  artifacts?: ArtifactSummary;
  errorMessage?: string;
  failure?: BuildFailure;
}

/** Whether the next deploy, pack or check builds first, and why (Korean `message`). */
export interface BuildFreshness {
  needsBuild: boolean;
  reason: '' | 'no-output' | 'empty-output' | 'source-newer' | string;
  message: string;
  newerFile?: string;
}

const call = <T>(operation: string, payload?: unknown) => invokeModule<T>('workspace', operation, payload);

/** The command the project suggests; "" when nothing fits. */
export const detectBuild = (slug: string) => call<{ command: string }>('detectBuild', { slug }).then((r) => r.command);
/** Runs the build (the detected command when `command` is blank); a failed build rejects with its
 * result attached. `approved` is the teacher's yes to a build that needs it (failure code
 * 'needs-approval'). */
export const runBuild = (slug: string, command: string, approved = false) =>
  call<BuildResult>('runBuild', approved ? { slug, command, approved: true } : { slug, command });
export const getArtifacts = (slug: string) => call<ArtifactSummary>('getArtifacts', { slug });
export const buildFreshness = (slug: string) => call<BuildFreshness>('buildFreshness', { slug });
