// Hosts the CodeMirror editor, loaded on first use so the rest of the interface stays light.
import { useEffect, useRef } from 'preact/hooks';
import type { EditorHandle } from './editorSetup';
import styles from './ProjectView.module.css';

export interface EditorSeed {
  path: string;
  text: string;
  /** Shown but never changed (a file the editor must not write back). */
  readOnly?: boolean;
  /** The line (from 1) to show and put the cursor on, when the file was opened for a finding. */
  line?: number;
}

interface Props {
  /** What to show; a new seed object replaces the content, edits flow out through onChange only. */
  seed: EditorSeed;
  onChange(text: string): void;
  onSave(): void;
  /** Escape was pressed in the editor: the next Tab leaves it. */
  onEscape?(): void;
}

export function CodeEditor({ seed, onChange, onSave, onEscape }: Props) {
  const hostRef = useRef<HTMLDivElement>(null);
  const handleRef = useRef<EditorHandle | null>(null);
  const callbacks = useRef({ onChange, onSave, onEscape });
  callbacks.current = { onChange, onSave, onEscape };
  const wanted = useRef(seed);
  wanted.current = seed;

  useEffect(() => {
    let cancelled = false;
    void import('./editorSetup').then(({ createEditor }) => {
      if (cancelled || !hostRef.current) return;
      handleRef.current = createEditor(hostRef.current, {
        onChange: (text) => callbacks.current.onChange(text),
        onSave: () => callbacks.current.onSave(),
        onEscape: () => callbacks.current.onEscape?.(),
      });
      handleRef.current.load(wanted.current.path, wanted.current.text, wanted.current.readOnly, wanted.current.line);
    });
    return () => {
      cancelled = true;
      handleRef.current?.destroy();
      handleRef.current = null;
    };
  }, []);

  useEffect(() => {
    handleRef.current?.load(seed.path, seed.text, seed.readOnly, seed.line);
  }, [seed]);

  return <div ref={hostRef} class={styles.editorHost} data-testid="code-editor" />;
}
