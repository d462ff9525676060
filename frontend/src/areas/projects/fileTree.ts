// The file tree's view state as plain functions: which rows are visible for a set of expanded
// folders, and where the keyboard moves in the tree (the WAI-ARIA tree view pattern).
import type { FileNode } from './api';

export interface TreeRow {
  node: FileNode;
  depth: number;
  expanded: boolean;
  /** Set on the build output folder, which the back end's tree leaves out and we add back. */
  buildOutput: boolean;
}

export const BUILD_OUTPUT_FOLDER = 'dist';

/** Visible rows in display order; the back end already sorts folders first. */
export function visibleRows(root: FileNode | null, expanded: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (nodes: readonly FileNode[], depth: number) => {
    for (const node of nodes) {
      const open = node.isDir && expanded.has(node.path);
      const buildOutput = node.path === BUILD_OUTPUT_FOLDER || node.path.startsWith(`${BUILD_OUTPUT_FOLDER}/`);
      rows.push({ node, depth, expanded: open, buildOutput });
      if (open && node.children) walk(node.children, depth + 1);
    }
  };
  if (root?.children) walk(root.children, 1);
  return rows;
}

/**
 * The project tree with the build output folder put back at the end of the folders. `dist` is
 * fetched on its own (its root node named after the folder); its paths become project-relative.
 */
export function withBuildOutput(root: FileNode, dist: FileNode | null): FileNode {
  const children = (root.children ?? []).filter((n) => n.path !== BUILD_OUTPUT_FOLDER);
  if (!dist) return { ...root, children };
  const rebase = (node: FileNode): FileNode => ({
    ...node,
    path: node.path ? `${BUILD_OUTPUT_FOLDER}/${node.path}` : BUILD_OUTPUT_FOLDER,
    children: node.children?.map(rebase),
  });
  const output = { ...rebase(dist), name: BUILD_OUTPUT_FOLDER, isDir: true };
  const firstFile = children.findIndex((n) => !n.isDir);
  const at = firstFile < 0 ? children.length : firstFile;
  return { ...root, children: [...children.slice(0, at), output, ...children.slice(at)] };
}

export function toggled(expanded: ReadonlySet<string>, path: string): Set<string> {
  const next = new Set(expanded);
  if (!next.delete(path)) next.add(path);
  return next;
}

/** The folders that hold `path`, outermost first ("a/b/c.txt" → ["a", "a/b"]). */
export function ancestorsOf(path: string): string[] {
  const parts = path.split('/');
  return parts.slice(0, -1).map((_, i) => parts.slice(0, i + 1).join('/'));
}

/** After a refresh: keep only the expanded folders that still exist. */
export function keepExisting(root: FileNode, expanded: ReadonlySet<string>): Set<string> {
  const folders = new Set<string>();
  const walk = (nodes: readonly FileNode[] = []) => {
    for (const n of nodes) {
      if (!n.isDir) continue;
      folders.add(n.path);
      walk(n.children);
    }
  };
  walk(root.children);
  return new Set([...expanded].filter((p) => folders.has(p)));
}

/** The folder that new entries go into when `selected` is chosen: a folder itself, or a file's folder. */
export function targetFolder(rows: readonly TreeRow[], selected: string | null): string {
  if (!selected) return '';
  const row = rows.find((r) => r.node.path === selected);
  if (row?.node.isDir) return selected;
  const ancestors = ancestorsOf(selected);
  return ancestors.length ? ancestors[ancestors.length - 1] : '';
}

export type TreeAction =
  | { kind: 'focus'; path: string }
  | { kind: 'toggle'; path: string }
  | { kind: 'open'; path: string }
  | { kind: 'none' };

/** What a key press on the row `current` does. */
export function keyAction(rows: readonly TreeRow[], current: string, key: string): TreeAction {
  const index = rows.findIndex((r) => r.node.path === current);
  if (index < 0) return rows.length ? { kind: 'focus', path: rows[0].node.path } : { kind: 'none' };
  const row = rows[index];
  const focus = (i: number): TreeAction =>
    i >= 0 && i < rows.length ? { kind: 'focus', path: rows[i].node.path } : { kind: 'none' };
  switch (key) {
    case 'ArrowDown':
      return focus(index + 1);
    case 'ArrowUp':
      return focus(index - 1);
    case 'Home':
      return focus(0);
    case 'End':
      return focus(rows.length - 1);
    case 'ArrowRight':
      if (!row.node.isDir) return { kind: 'none' };
      if (!row.expanded) return { kind: 'toggle', path: current };
      return row.node.children?.length ? focus(index + 1) : { kind: 'none' };
    case 'ArrowLeft': {
      if (row.node.isDir && row.expanded) return { kind: 'toggle', path: current };
      const parents = ancestorsOf(current);
      return parents.length ? { kind: 'focus', path: parents[parents.length - 1] } : { kind: 'none' };
    }
    case 'Enter':
    case ' ':
      return row.node.isDir ? { kind: 'toggle', path: current } : { kind: 'open', path: current };
    default:
      return { kind: 'none' };
  }
}
