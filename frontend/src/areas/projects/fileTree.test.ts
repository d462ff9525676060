import { describe, expect, it } from 'vitest';
import type { FileNode } from './api';
import { keepExisting, keyAction, targetFolder, toggled, visibleRows, withBuildOutput } from './fileTree';

const dir = (path: string, children?: FileNode[]): FileNode => ({
  name: path.split('/').pop() as string,
  path,
  isDir: true,
  children,
});
const file = (path: string): FileNode => ({ name: path.split('/').pop() as string, path, isDir: false, size: 3 });

// assets/ (empty), src/ { lib/ { a.ts }, App.tsx }, README.md
const tree: FileNode = dir('', [
  dir('assets'),
  dir('src', [dir('src/lib', [file('src/lib/a.ts')]), file('src/App.tsx')]),
  file('README.md'),
]);
const paths = (expanded: string[]) => visibleRows(tree, new Set(expanded)).map((r) => r.node.path);

describe('visibleRows', () => {
  it('shows only the children of expanded folders, in the order given, with their depth', () => {
    expect(paths([])).toEqual(['assets', 'src', 'README.md']);
    expect(paths(['src'])).toEqual(['assets', 'src', 'src/lib', 'src/App.tsx', 'README.md']);
    // A folder inside a collapsed one stays hidden even when it is itself expanded.
    expect(paths(['src/lib'])).toEqual(['assets', 'src', 'README.md']);
    const rows = visibleRows(tree, new Set(['src', 'src/lib']));
    expect(rows.map((r) => r.depth)).toEqual([1, 1, 2, 3, 2, 1]);
    expect(rows.find((r) => r.node.path === 'src')?.expanded).toBe(true);
  });

  it('is empty before the tree has loaded or for an empty project', () => {
    expect(visibleRows(null, new Set())).toEqual([]);
    expect(visibleRows(dir(''), new Set())).toEqual([]);
  });
});

describe('withBuildOutput', () => {
  const dist = dir('', [dir('css', [file('css/a.css')]), file('index.html')]);

  it('puts dist after the other folders with project-relative paths, marked as build output', () => {
    const merged = withBuildOutput(tree, dist);
    const rows = visibleRows(merged, new Set(['dist', 'dist/css']));
    expect(rows.map((r) => r.node.path)).toEqual([
      'assets', 'src', 'dist', 'dist/css', 'dist/css/a.css', 'dist/index.html', 'README.md',
    ]);
    expect(rows.filter((r) => r.buildOutput).map((r) => r.node.name)).toEqual(['dist', 'css', 'a.css', 'index.html']);
  });

  it('leaves the tree alone without a dist and never lists dist twice', () => {
    expect(withBuildOutput(tree, null).children).toEqual(tree.children);
    const twice = withBuildOutput(withBuildOutput(tree, dist), dist);
    expect(twice.children?.filter((n) => n.path === 'dist')).toHaveLength(1);
    expect(withBuildOutput(dir(''), dir('')).children?.map((n) => n.path)).toEqual(['dist']);
  });
});

describe('expanded folders', () => {
  it('toggles without changing the given set', () => {
    const start = new Set(['src']);
    expect([...toggled(start, 'assets')].sort()).toEqual(['assets', 'src']);
    expect([...toggled(start, 'src')]).toEqual([]);
    expect([...start]).toEqual(['src']);
  });

  it('forgets folders that disappeared and files never count as folders', () => {
    expect([...keepExisting(tree, new Set(['src/lib', 'gone', 'README.md']))]).toEqual(['src/lib']);
  });

  it('new entries go into the selected folder or the selected file’s folder', () => {
    const rows = visibleRows(tree, new Set(['src', 'src/lib']));
    expect(targetFolder(rows, null)).toBe('');
    expect(targetFolder(rows, 'src/lib')).toBe('src/lib');
    expect(targetFolder(rows, 'src/lib/a.ts')).toBe('src/lib');
    expect(targetFolder(rows, 'README.md')).toBe('');
  });
});

describe('keyAction', () => {
  const rows = visibleRows(tree, new Set(['src']));
  it.each([
    ['assets', 'ArrowDown', { kind: 'focus', path: 'src' }],
    ['assets', 'ArrowUp', { kind: 'none' }],
    ['README.md', 'ArrowDown', { kind: 'none' }],
    ['src/App.tsx', 'Home', { kind: 'focus', path: 'assets' }],
    ['assets', 'End', { kind: 'focus', path: 'README.md' }],
    ['src', 'ArrowRight', { kind: 'focus', path: 'src/lib' }],
    ['src/lib', 'ArrowRight', { kind: 'toggle', path: 'src/lib' }],
    ['assets', 'ArrowRight', { kind: 'toggle', path: 'assets' }],
    ['src', 'ArrowLeft', { kind: 'toggle', path: 'src' }],
    ['src/App.tsx', 'ArrowLeft', { kind: 'focus', path: 'src' }],
    ['README.md', 'ArrowLeft', { kind: 'none' }],
    ['src/App.tsx', 'Enter', { kind: 'open', path: 'src/App.tsx' }],
    ['src/lib', ' ', { kind: 'toggle', path: 'src/lib' }],
    ['gone', 'ArrowDown', { kind: 'focus', path: 'assets' }],
  ])('%s + %j', (current, key, action) => {
    expect(keyAction(rows, current, key)).toEqual(action);
  });
});
