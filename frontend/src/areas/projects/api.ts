// Typed calls of the workspace module's project, file and terminal operations. Every call goes
// through invokeModule, so failures arrive as InvokeError with the teacher-facing explanation.
import { invokeModule } from '../../api/invoke';
import type { CommandDecision } from '../../api/command-decision';

export interface Project {
  name: string;
  slug: string;
  template: string;
  path: string;
  createdAt: string;
  updatedAt: string;
  /** Only from createProject: what this computer lacks to build the project, in Korean. */
  notice?: string;
}

export interface TemplateInfo {
  id: string;
  name: string;
  description: string;
  category: string;
  icon: string;
  recommendedBuildCmd: string;
  /** What this computer lacks to build the template, in Korean (e.g. Go is not installed). */
  notice?: string;
}

export interface FileNode {
  name: string;
  path: string;
  isDir: boolean;
  size?: number;
  children?: FileNode[];
}

export interface TerminalResult {
  command: string;
  output: string;
  exitCode: number;
  cwd: string;
  durationMs: number;
  error?: string;
  /** The time limit stopped the command. */
  timedOut?: boolean;
}

const call = <T>(operation: string, payload?: unknown) => invokeModule<T>('workspace', operation, payload);

export const listProjects = () => call<Project[]>('listProjects');
export const listTemplates = () => call<TemplateInfo[]>('listTemplates');
export const createProject = (name: string, slug: string, template: string) =>
  call<Project>('createProject', { name, slug, template });
export const renameProject = (slug: string, name: string) => call<Project>('renameProject', { slug, name });
export const getProject = (slug: string) => call<Project>('getProject', { slug });
export const deleteProject = (slug: string) => call<unknown>('deleteProject', { slug });
export const openProjectFolder = (slug: string) => call<unknown>('openProjectFolder', { slug });

export const getTree = (slug: string) => call<FileNode>('getTree', { slug });
/** The tree below an absolute folder; used for the build output, which the project tree leaves out. */
export const getTreeAt = (root: string) => call<FileNode>('getTree', { root });
export const readFile = (slug: string, path: string) =>
  call<{ content: string }>('readFile', { slug, path }).then((r) => r.content);
/** A file's bytes as Base64, for pictures the view draws; readFile's limit and checks apply. */
export const readFileBytes = (slug: string, path: string) =>
  call<{ base64: string; size: number }>('readFileBytes', { slug, path });
export const writeFile = (slug: string, path: string, content: string) =>
  call<unknown>('writeFile', { slug, path, content });
export const createFile = (slug: string, path: string) => call<unknown>('createFile', { slug, path });
export const createFolder = (slug: string, path: string) => call<unknown>('createFolder', { slug, path });

/**
 * Runs a command in the project folder. `approved` says the teacher agreed to a command the policy
 * asks about; the back end runs such a command only with it, and it is sent only when true.
 */
export const runTerminal = (slug: string, command: string, approved = false) =>
  call<TerminalResult>('runTerminal', approved ? { slug, command, approved: true } : { slug, command });
/** The policy's verdict on a command, without running it. */
export const evaluateCommand = (command: string) => call<CommandDecision>('evaluateCommand', { command });
