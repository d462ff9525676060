// Typed calls of the workspace module's build operations.
import { invokeModule } from '../../../api/invoke';

export interface ArtifactSummary {
  distPath: string;
  totalBytes: number;
  fileCount: number;
  files: string[] | null;
}

export interface BuildResult {
  command: string;
  success: boolean;
  output: string;
  durationMs: number;
  artifacts?: ArtifactSummary;
  errorMessage?: string;
}

const call = <T>(operation: string, payload?: unknown) => invokeModule<T>('workspace', operation, payload);

/** The command the project suggests; "" when nothing fits. */
export const detectBuild = (slug: string) => call<{ command: string }>('detectBuild', { slug }).then((r) => r.command);
/** Runs the build (the detected command when `command` is blank); a failed build rejects with its result attached. */
export const runBuild = (slug: string, command: string) => call<BuildResult>('runBuild', { slug, command });
export const getArtifacts = (slug: string) => call<ArtifactSummary>('getArtifacts', { slug });
