// The project's files as an ARIA tree: one tab stop, arrow keys move and expand, Enter opens.
import type { JSX } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { keyAction, type TreeRow } from './fileTree';
import styles from './FileTree.module.css';

interface Props {
  /** Id of the visible text that tells how the keys move in the tree. */
  describedBy?: string;
  rows: readonly TreeRow[];
  selected: string | null;
  /** The open file, marked as current. */
  openPath: string | null;
  onSelect(path: string): void;
  onToggle(path: string): void;
  onOpen(path: string): void;
}

export function FileTree({ describedBy, rows, selected, openPath, onSelect, onToggle, onOpen }: Props) {
  const [focused, setFocused] = useState<string | null>(null);
  const treeRef = useRef<HTMLUListElement>(null);
  const active = rows.some((r) => r.node.path === focused) ? focused : (selected ?? rows[0]?.node.path ?? null);
  const moveFocus = useRef(false);

  useEffect(() => {
    if (!moveFocus.current || !active) return;
    moveFocus.current = false;
    treeRef.current?.querySelector<HTMLElement>(`[data-path="${CSS.escape(active)}"]`)?.focus();
  }, [active, rows]);

  const activate = (row: TreeRow) => {
    onSelect(row.node.path);
    setFocused(row.node.path);
    if (row.node.isDir) onToggle(row.node.path);
    else onOpen(row.node.path);
  };

  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLUListElement>) => {
    if (!active) return;
    const action = keyAction(rows, active, event.key);
    if (action.kind === 'none') return;
    event.preventDefault();
    if (action.kind === 'focus') {
      moveFocus.current = true;
      setFocused(action.path);
      onSelect(action.path);
    } else if (action.kind === 'toggle') onToggle(action.path);
    else onOpen(action.path);
  };

  if (rows.length === 0) return <p class={styles.empty}>파일이 없습니다.</p>;

  return (
    <ul ref={treeRef} class={styles.tree} role="tree" aria-label="파일" aria-describedby={describedBy} onKeyDown={onKeyDown}>
      {rows.map((row) => {
        const { node } = row;
        const icon = node.isDir ? (row.expanded ? 'fi-rr-folder-open' : 'fi-rr-folder') : 'fi-rr-file';
        return (
          <li
            key={node.path}
            role="treeitem"
            data-path={node.path}
            class={styles.row}
            style={{ paddingLeft: `${(row.depth - 1) * 14 + 6}px` }}
            tabIndex={node.path === active ? 0 : -1}
            aria-level={row.depth}
            aria-expanded={node.isDir ? row.expanded : undefined}
            aria-selected={node.path === selected}
            aria-current={node.path === openPath ? 'page' : undefined}
            title={row.buildOutput && node.path === 'dist' ? '빌드 결과 폴더' : node.path}
            data-build-output={row.buildOutput || undefined}
            onClick={() => activate(row)}
            onFocus={() => setFocused(node.path)}
          >
            <i
              class={node.isDir ? (row.expanded ? 'fi-rr-angle-small-down' : 'fi-rr-angle-small-right') : styles.spacer}
              aria-hidden="true"
            />
            <i class={icon} aria-hidden="true" />
            <span class={styles.name}>{node.name}</span>
            {row.buildOutput && node.path === 'dist' && <span class={styles.badge}>빌드 결과</span>}
          </li>
        );
      })}
    </ul>
  );
}
